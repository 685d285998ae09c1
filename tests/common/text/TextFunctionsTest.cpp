/*
 * Checks the text helpers: conversion between code page 1251 and QString, transliteration, decimal
 * rounding, trimming, tokens, integer texts and file name parts. The conversion tests take the
 * system's iconv as a second opinion wherever it has one, and fixed texts elsewhere. Most of the
 * others run a table of inputs and expected results through one function, so a new case is usually
 * a new row.
 */
#include "text/TextFunctions.h"

#include <gtest/gtest.h>

#include <ostream>

#include <iconv.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

namespace {

// Converts with the system's iconv (an independent code page implementation).
bool IconvConvert(const char* to, const char* from, const std::string& in, std::string& out) {
    // The target encoding comes first, as in this helper's own argument order.
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    // iconv takes a pointer to non-const input and moves it along, so it works on a copy.
    std::string src = in;
    char* inp = src.data();
    size_t inLeft = src.size();
    // Four output bytes for each input byte, plus some spare, hold either conversion used here, so
    // one call is enough.
    out.assign(16 + in.size() * 4, '\0');
    char* outp = out.data();
    size_t outLeft = out.size();
    const size_t r = iconv(cd, &inp, &inLeft, &outp, &outLeft);
    // Closed before the result is looked at, so the failure path does not leak the descriptor.
    iconv_close(cd);
    if (r == static_cast<size_t>(-1))
        return false;
    // iconv lowers outLeft by what it writes, so the difference is the length of the result.
    out.resize(out.size() - outLeft);
    return true;
}

TEST(CodePage1251, EveryByteAgreesWithIconvBothWays) {
    int compared = 0;
    for (int b = 0; b < 256; ++b) {
        const std::string byte(1, static_cast<char>(b));
        std::string utf8;
        if (!IconvConvert("UTF-8", "CP1251", byte, utf8)) {
            // iconv leaves 0x98 undefined; we keep it as U+0098 so it survives a round trip.
            EXPECT_EQ(b, 0x98);
            EXPECT_EQ(AtoU(byte), QString(QChar(char16_t(0x98))));
            EXPECT_EQ(UtoA(AtoU(byte)), byte);
            continue;
        }
        const QString wide = AtoU(byte);
        EXPECT_EQ(wide, QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()))) << "byte " << b;
        EXPECT_EQ(UtoA(wide), byte) << "byte " << b;
        std::string back;
        ASSERT_TRUE(IconvConvert("CP1251", "UTF-8", utf8, back));
        EXPECT_EQ(back, byte);
        ++compared;
    }
    // All 256 byte values less the one iconv refuses; a smaller count would mean that comparisons
    // had been skipped.
    EXPECT_EQ(compared, 255);
}

TEST(CodePage1251, LongTextsAndEmbeddedZerosAreConvertedWhole) {
    std::string reply;
    for (int i = 0; i < 5000; ++i)
        reply += "\xcf\xf0\xe8\xe2\xe5\xf2,"; // "Привет,"
    const QString wide = AtoU(reply);
    // Each repetition is six letters and a comma, one character for each byte.
    ASSERT_EQ(wide.size(), 5000 * 7);
    EXPECT_TRUE(wide.endsWith(QString::fromUtf8("Привет,")));
    EXPECT_EQ(UtoA(wide), reply);
    // The length is given because construction from the bare literal would stop at the zero byte.
    const std::string withZero("a\0b", 3);
    EXPECT_EQ(AtoU(withZero).size(), 3);
    // The cast picks the const char* overload; a null pointer gives an empty text.
    EXPECT_EQ(AtoU(static_cast<const char*>(nullptr)), QString());
    EXPECT_EQ(AtoU("abc"), QStringLiteral("abc"));
    EXPECT_EQ(AtoU(QByteArray("\xc0\xff")), QString::fromUtf8("Ая"));
}

// A letter of the upper half at every place among runs of Latin text (read
// eight bytes at a time) decodes as iconv reads it.
TEST(CodePage1251, UpperHalfLettersAmongLatinRunsAgreeWithIconv) {
    // The second letter mirrors the first in a text of 36 characters: at 0 they stand at 0 and 35,
    // at 19 they stand at 19 and 16. They never meet, as the two places add up to the odd number
    // 35, and between them they visit every position.
    for (std::size_t at = 0; at < 20; ++at) {
        std::string text = "0123456789abcdefghijKLMNOPQRSTUVWXYZ";
        text[at] = '\xdf';
        text[text.size() - 1 - at] = '\xb8';
        std::string utf8;
        ASSERT_TRUE(IconvConvert("UTF-8", "CP1251", text, utf8));
        EXPECT_EQ(AtoU(text), QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()))) << at;
    }
}

// Appending decodes after what the text holds, a shared copy left as it was.
TEST(CodePage1251, AppendingDecodesAfterTheTextHeld) {
    QString text = QStringLiteral("#VERSION 3\n");
    // QString shares its data on copying, so the append has to detach before it writes; the check
    // on shared below shows whether it did.
    const QString shared = text;
    // The ten bytes are six letters, a space, 0x98, a zero byte and "!". The explicit length
    // carries the zero byte through.
    AppendAtoU(text, std::string_view("\xcf\xf0\xe8\xe2\xe5\xf2 \x98\0!", 10));
    EXPECT_EQ(text, QStringLiteral("#VERSION 3\n") + QString::fromUtf8("Привет ") + QChar(char16_t(0x98)) +
                        QChar() + QLatin1Char('!'));
    EXPECT_EQ(shared, QStringLiteral("#VERSION 3\n"));
    QString empty;
    AppendAtoU(empty, {});
    EXPECT_TRUE(empty.isEmpty());
    AppendAtoU(empty, "\xc0");
    EXPECT_EQ(empty, QString::fromUtf8("А"));
}

TEST(CodePage1251, CharactersOutsideTheCodePageBecomeQuestionMarks) {
    // The euro sign has a place in the code page, 0x88. The emoji is two UTF-16 units but gives a
    // single question mark, so the three characters that don't fit give three.
    EXPECT_EQ(UtoA(QString::fromUtf8("a€ü漢😀b")), std::string("a\x88??"
                                                              "?b"));
    // Given a QString, AtoU also reduces it to what the code page can hold.
    EXPECT_EQ(AtoU(QString::fromUtf8("Ёж漢")), QString::fromUtf8("Ёж?"));
}

TEST(CodePage1251, ConversionsOnManyThreadsDoNotDisturbEachOther) {
    const std::string cyr = "\xc0\xc1\xc2\xe0\xe1\xe2";
    const QString expected = QString::fromUtf8("АБВабв");
    std::vector<std::thread> threads;
    // The threads only count mismatches; the single check comes after the joins, when the count is
    // final.
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 2000; ++i)
                if (AtoU(cyr) != expected || UtoA(expected) != cyr)
                    ++wrong;
        });
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(wrong.load(), 0);
}

// Case matters beyond the capital letter itself: "Й" gives "I" but "й" gives "y". A soft sign
// leaves nothing, and a capital that becomes several letters keeps only the first one capital, as
// in "Shchuka".
TEST(Transliterate, TableAndAppending) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"Щука", "Shchuka"},    {"Йод йод", "Iod yod"},      {"Ёлка ёж", "Elka ezh"},    {"Объём", "Obieem"},
        {"Мальчик", "Malchik"}, {"Юлия Яна", "Iuliia Iana"}, {"Хэ-Цэ 42", "Khe-Tse 42"}, {"abc", "abc"},
    };
    for (const auto& c : cases) {
        QString target;
        Transliterate(QString::fromUtf8(c.in), target);
        EXPECT_EQ(target, QString::fromUtf8(c.out)) << c.in;
    }
    // The target is appended to, never cleared, so a caller that wants only the new text must pass
    // an empty one.
    QString twice = QStringLiteral(">");
    Transliterate(QString::fromUtf8("Жы"), twice);
    Transliterate(QString::fromUtf8("Жы"), twice);
    EXPECT_EQ(twice, QStringLiteral(">ZhyZhy"));
}

// The gap from |x| to the next larger double, used as the unit of tolerance below. For 0 it is the
// smallest denormal, far too small to allow any real error.
double Ulp(double x) {
    return std::nextafter(std::fabs(x), std::numeric_limits<double>::infinity()) - std::fabs(x);
}

TEST(RoundTo, ModesAndPowers) {
    const struct {
        double x;
        int power;
        int mode;
        double expected;
    } cases[] = {
        {2.5, 0, 0, 3},
        {-2.5, 0, 0, -3},
        {2.45, -1, 1, 2.4},
        {2.41, -1, 2, 2.5},
        {-2.41, -1, 1, -2.5},
        {-2.49, -1, 2, -2.4},
        {1234.5678, -2, 0, 1234.57},
        {1234.5678, 2, 0, 1200},
        {1250, 2, 0, 1300},
        {-1250, 2, 0, -1300},
        {0.49999999999999994, 0, 0, 0},
        {1e9 + 0.4, 3, 1, 1e9},
        {123456789.0, -3, 0, 123456789.0},
        {7, 0, 3, 0},
        {7, 0, -1, 0},
    };
    for (const auto& c : cases) {
        const double r = round_to(c.x, c.power, static_cast<EDigitRoundMode>(c.mode));
        EXPECT_NEAR(r, c.expected, 2 * Ulp(c.expected) + 1e-300)
            << c.x << " power " << c.power << " mode " << c.mode;
    }
    const double zero = round_to(0.0, 0, edrmNearest);
    EXPECT_EQ(zero, 0.0);
    // Zero comes back as negative zero, which compares equal to 0.0, so the sign needs a check of
    // its own.
    EXPECT_TRUE(std::signbit(zero));
    EXPECT_TRUE(std::isnan(round_to(std::nan(""), -2, edrmNearest)));
    // NaN wins over an unknown mode, which for an ordinary number gives 0.
    EXPECT_TRUE(std::isnan(round_to(std::nan(""), 0, static_cast<EDigitRoundMode>(5))));
}

// Rounding may carry into a new digit: 999.7 to three figures is 1000. Zero has no leading digit
// to count from and must still give 0.
TEST(RoundTo, SignificantFigures) {
    const struct {
        double x;
        int n;
        double expected;
    } cases[] = {
        {123456, 2, 120000},
        {-0.012345, 3, -0.0123},
        {0, 3, 0},
        {100, 2, 100},
        {999.7, 3, 1000},
        {1.23456789012e10, 12, 1.23456789012e10},
        {-987654321.0, 9, -987654321.0},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(round_to_SignificantFigures(c.x, c.n), c.expected, 2 * Ulp(c.expected))
            << c.x << " " << c.n;
    EXPECT_TRUE(std::isnan(round_to_SignificantFigures(std::nan(""), 3)));
}

TEST(StandardStrings, TrimAndUpperCase) {
    const QString ws = QStringLiteral(" \t\r\n");
    EXPECT_EQ(TrimChars(QStringLiteral(" \t a b \r\n"), ws), QStringLiteral("a b"));
    EXPECT_EQ(TrimLeftChars(QStringLiteral("  a "), ws), QStringLiteral("a "));
    EXPECT_EQ(TrimRightChars(QStringLiteral("  a "), ws), QStringLiteral("  a"));
    EXPECT_EQ(TrimChars(QStringLiteral(" \n "), ws), QString());
    EXPECT_EQ(TrimChars(QString(), ws), QString());
    EXPECT_EQ(TrimChars(QStringLiteral("xxaxx"), QStringLiteral("x")), QStringLiteral("a"));
    // Only Latin letters are raised; the small Cyrillic one stays as it is.
    EXPECT_EQ(UpperCaseW(QString::fromUtf8("abz.wv Яя")), QString::fromUtf8("ABZ.WV Яя"));
}

TEST(StandardStrings, TrimBlanksDropsOnlyBlanksTabsCrLf) {
    struct TrimBlanksCase {
        const char16_t* in;
        const char16_t* out;
    };
    // Vertical tab, form feed and the no-break space are not blanks here.
    const TrimBlanksCase cases[] = {
        {u"", u""},           {u" \t\r\n", u""},
        {u"a", u"a"},         {u" \ta b\r\n", u"a b"},
        {u"\va\f", u"\va\f"}, {u"\u00a0a\u00a0", u"\u00a0a\u00a0"},
    };
    for (const TrimBlanksCase& c : cases)
        EXPECT_EQ(TrimBlanks(QStringView(c.in)), QStringView(c.out))
            << QString::fromUtf16(c.in).toStdString();
}

// Fields count from 0. An index past the end or below 0 gives an empty text, just like an empty
// field, so only GetTokenCount can tell them apart. A closing separator opens one more, empty
// field: "a;b;" has three.
TEST(StandardStrings, Tokens) {
    const struct {
        const char* text;
        int n;
        const char* field;
    } cases[] = {
        {"a;;b", 0, "a"}, {"a;;b", 1, ""}, {"a;;b", 2, "b"},  {"a;;b", 3, ""}, {"", 0, ""},
        {";x", 0, ""},    {";x", 1, "x"},  {"abc", 0, "abc"}, {"a;b;", 2, ""}, {"a;b", -1, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GetToken(std::string(c.text), ';', c.n), c.field) << c.text << " " << c.n;
        EXPECT_EQ(GetToken(QString::fromUtf8(c.text), QLatin1Char(';'), c.n), QString::fromUtf8(c.field));
    }
    EXPECT_EQ(GetTokenCount(std::string(), ';'), 1);
    EXPECT_EQ(GetTokenCount(std::string("a;;b"), ';'), 3);
    EXPECT_EQ(GetTokenCount(QStringLiteral("a;b;"), QLatin1Char(';')), 3);
}

// Base 10 is signed, while in base 16 a negative number shows its 32-bit pattern. The smallest int
// is tested because its negation does not fit an int, and a base of 1 gives an empty text.
TEST(StandardStrings, IntegerTexts) {
    EXPECT_EQ(NarrowIntToStr(0, 10), "0");
    EXPECT_EQ(NarrowIntToStr(-123, 10), "-123");
    EXPECT_EQ(NarrowIntToStr(255, 16), "ff");
    EXPECT_EQ(NarrowIntToStr(5, 2), "101");
    EXPECT_EQ(NarrowIntToStr(-1, 16), "ffffffff");
    EXPECT_EQ(NarrowIntToStr(std::numeric_limits<int>::min(), 10), "-2147483648");
    EXPECT_EQ(NarrowIntToStr(10, 1), "");
}

// Both kinds of slash end the folder part. The extension starts at the last dot of the name alone,
// so "arch.tar.gz" has "gz" and the dot in "dir.d/file" does not count.
TEST(StandardStrings, FileNameParts) {
    const struct {
        const char* path;
        const char* title;
        const char* ext;
        const char* name;
    } cases[] = {
        {"/home/u/wave.wv", "wave", "wv", "wave.wv"},
        {"C:\\data\\arch.tar.gz", "arch.tar", "gz", "arch.tar.gz"},
        {"noext", "noext", "", "noext"},
        {"dir.d/file", "file", "", "file"},
        {"trailing.", "trailing", "", "trailing."},
        {"", "", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NarrowFileTitle(c.path), c.title) << c.path;
        EXPECT_EQ(NarrowFileExt(c.path), c.ext) << c.path;
        EXPECT_EQ(NarrowFileName(c.path), c.name) << c.path;
    }
}

} // namespace
