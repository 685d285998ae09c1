/*
 * Checks the conversions between numbers and their texts: grouping and ungrouping typed text,
 * reading with either decimal mark, and writing in plain, general or picture form. The fixture
 * installs a Russian format before each of its tests and puts the system's back afterwards; a test
 * that needs the English one switches to it in its body, and it stays in force until the next
 * switch. The scanner tests at the end are given the decimal mark as an argument and do without
 * the fixture.
 */
#include "text/NumberText.h"

#include <gtest/gtest.h>

#include <ostream>

#include <cmath>
#include <limits>

namespace {

// Named because it can't be told from a plain space in the source. The installed format and the
// expected texts from Ru() both use it, so they can't drift apart.
const QChar kNbsp(char16_t(0x00A0));

// Every case runs under a fixed number format; the system's is put back after.
class NumberTextTest : public ::testing::Test {
protected:
    void UseRussian() { Torvel::SetNumberFormat({QLatin1Char(','), kNbsp}); }
    void UseEnglish() { Torvel::SetNumberFormat({QLatin1Char('.'), QLatin1Char(',')}); }
    void SetUp() override { UseRussian(); }
    void TearDown() override { Torvel::UseSystemNumberFormat(); }
    static QString Ru(const char* s) {
        QString t = QString::fromUtf8(s);
        t.replace(QLatin1Char('_'), kNbsp); // "_" stands for the non-breaking space
        return t;
    }
};

// A point is accepted as typed and comes out as the format's mark. An exponent is written out, and
// digits past the fifteenth are rounded to zeros, as the last row shows.
TEST_F(NumberTextTest, AddSepKeepsTheTypedDecimals) {
    const struct {
        const char* text;
        // When true, trailing zeros of the fraction go, and so does a mark left bare: "1,500"
        // gives "1,5", "1000,000" gives "1_000" and "12," gives "12". When false, the typed
        // decimals stay as they are.
        bool drop;
        const char* expected;
    } cases[] = {
        {"1234567", false, "1_234_567"},
        {"1234567,891", false, "1_234_567,891"},
        {"1234567.891", true, "1_234_567,891"},
        {"-1234,5", false, "-1_234,5"},
        {"12,", false, "12,"},
        {"12,", true, "12"},
        {"1,500", false, "1,500"},
        {"1,500", true, "1,5"},
        {"1000,000", true, "1_000"},
        {"0,05", true, "0,05"},
        {"999", false, "999"},
        {"1e6", false, "1_000_000"},
        {"  42  ", false, "42"},
        {"12345678901234567890", false, "12_345_678_901_234_600_000"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AddSep(QString::fromUtf8(c.text), c.drop), Ru(c.expected)) << c.text << " drop " << c.drop;
}

// Text that isn't one whole number must come back exactly as typed, so a half-typed entry such as
// "-" or "1e" is not lost. A second decimal mark or a trailing unit is enough to make it a
// non-number.
TEST_F(NumberTextTest, BlankAndNonNumberTextsComeBackUnchanged) {
    for (const char* t : {"", "   ", "abc", "1,2,3", "12 MHz", "-", "1e"})
        EXPECT_EQ(AddSep(QString::fromUtf8(t), true), QString::fromUtf8(t)) << t;
    for (const char* t : {"", "  ", "\t"})
        EXPECT_EQ(RemoveSep(QString::fromUtf8(t)), QString::fromUtf8(t)) << t;
}

TEST_F(NumberTextTest, RemoveSepUndoesAddSep) {
    // "1234," checks that a decimal mark with nothing after it survives both directions.
    for (const char* t : {"1234567,891", "-1000", "5", "1234,", "98765432,1"}) {
        const QString text = QString::fromUtf8(t);
        EXPECT_EQ(RemoveSep(AddSep(text, false)), text) << t;
    }
    // Blanks around the number go as well as the group marks.
    EXPECT_EQ(RemoveSep(Ru(" 1_234_567,5 ")), QStringLiteral("1234567,5"));
    // The comma now changes its role from decimal mark to group mark, so the same character that
    // was kept above must be removed here.
    UseEnglish();
    EXPECT_EQ(RemoveSep(QStringLiteral("1,234,567.5")), QStringLiteral("1234567.5"));
    EXPECT_EQ(AddSep(QStringLiteral("1234567.5"), false), QStringLiteral("1,234,567.5"));
}

// Unlike the general format, this never turns to an exponent in the table: 1.5e-7 is written with
// all its zeros and 1e20 with all its digits, in groups.
TEST_F(NumberTextTest, AddSepOfValueUsesItsShortestDecimals) {
    const struct {
        double v;
        const char* expected;
    } cases[] = {
        {1234567.0, "1_234_567"},
        {1234.5, "1_234,5"},
        {0.125, "0,125"},
        {-98765.4321, "-98_765,4321"},
        {1.5e-7, "0,00000015"},
        {0, "0"},
        {1e20, "100_000_000_000_000_000_000"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AddSep(c.v), Ru(c.expected)) << c.v;
}

// Failures are told apart: a lone sign gives NaN, other unreadable text gives 0, and a number too
// large for a double gives HUGE_VAL. So a result of 0 does not prove that the text held a zero.
TEST_F(NumberTextTest, StrToDoubleReadsBothMarks) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* text;
        double expected;
    } cases[] = {
        {"1.5", 1.5}, {"1,5", 1.5}, {"-2,25e3", -2250}, {" 7 ", 7},          {"+3", 3},
        {".5", 0.5},  {"5.", 5},    {"", nan},          {"-", nan},          {"+", nan},
        {"abc", 0},   {"1,2.3", 0}, {"1e", 0},          {"1e999", HUGE_VAL},
    };
    // The Russian pass must come first: it relies on the format from SetUp, and nothing switches
    // back after the English one.
    for (const bool english : {false, true}) {
        if (english)
            UseEnglish();
        for (const auto& c : cases) {
            const double r = StrToDouble(QString::fromUtf8(c.text));
            // NaN compares unequal to itself, so EXPECT_EQ could not check these rows.
            if (std::isnan(c.expected))
                EXPECT_TRUE(std::isnan(r)) << c.text;
            else
                EXPECT_EQ(r, c.expected) << c.text << (english ? " english" : " russian");
        }
    }
}

// No groups are written. Under the English format the positive rows above 1000 with a fraction
// still take a comma, while -1234.5 and the smaller values take the point. Fractions stop at
// twelve decimals, so 1e-13 gives "0", and neither -1e-13 nor -0.0 keeps its sign.
TEST_F(NumberTextTest, DoubleToText) {
    const struct {
        double v;
        const char* russian;
        const char* english;
    } cases[] = {
        {1000, "1000", "1000"},
        {1000.5, "1000,5", "1000,5"},
        {1234567.125, "1234567,125", "1234567,125"},
        {1e11, "100000000000", "100000000000"},
        {2501, "2501", "2501"},
        {0.1, "0,1", "0.1"},
        {999.123456789012345, "999,123456789012", "999.123456789012"},
        {-1234.5, "-1234,5", "-1234.5"},
        {-0.0, "0", "0"},
        {1e-13, "0", "0"},
        {-1e-13, "0", "0"},
        {123.0000000000004, "123", "123"},
    };
    for (const auto& c : cases) {
        UseRussian();
        EXPECT_EQ(DoubleToText(c.v), QString::fromUtf8(c.russian)) << c.v;
        UseEnglish();
        EXPECT_EQ(DoubleToText(c.v), QString::fromUtf8(c.english)) << c.v;
    }
    EXPECT_EQ(DoubleToText(std::nan("")), QStringLiteral("NAN"));
}

// At most fifteen significant digits are written: 123456789012345 has fifteen and stays plain,
// while 1e15 needs sixteen and turns to "1E15". On the small side 1e-5 is still plain and 1.5e-6
// is not.
TEST_F(NumberTextTest, FloatToStrShortestGeneral) {
    const struct {
        double v;
        const char* expected;
    } cases[] = {
        {0, "0"},
        {1.5, "1,5"},
        {0.1, "0,1"},
        {1e-5, "0,00001"},
        {1.5e-6, "1,5E-6"},
        {1e15, "1E15"},
        {123456789012345.0, "123456789012345"},
        {-2.5e20, "-2,5E20"},
        {1.0 / 3, "0,333333333333333"},
        {100, "100"},
        {std::numeric_limits<double>::infinity(), "INF"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Torvel::FloatToStr(c.v), QString::fromUtf8(c.expected)) << c.v;
}

// Pictures are written with a point and a comma whatever the format; the output takes the format's
// own marks, so "#,##0.00" gives "1_234_567,89" here. A "0" forces a digit and a "#" drops it when
// not needed, even before the mark: 0.5 under "#.##" gives ",5". Sections parted by semicolons
// serve positive, negative and zero values.
TEST_F(NumberTextTest, FormatFloatPictures) {
    const struct {
        const char* picture;
        double v;
        const char* expected;
    } cases[] = {
        {"0.000", 1.5, "1,500"},
        {"0.###", 1.5, "1,5"},
        {"0.###", 2, "2"},
        {"#,##0.00", 1234567.891, "1_234_567,89"},
        {"#.##", 0.5, ",5"},
        {"0", -0.4, "0"},
        {"0", 2.5, "3"},
        {"0.00", -1.005, "-1,01"},
        {"000", 7, "007"},
        {"0.00E+00", 12345, "1,23E+04"},
        {"0.0E-0", 0.00012, "1,2E-4"},
        {"0.0;(0.0)", -2.5, "(2,5)"},
        {"0.0;(0.0);zero", 0, "zero"},
        {"\"x=\"0.0", 3, "x=3,0"},
        {"0.0 MHz", 3, "3,0 MHz"},
        {"", 0.25, "0,25"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Torvel::FormatFloat(QString::fromUtf8(c.picture), c.v), Ru(c.expected))
            << c.picture << " " << c.v;
}

// The scan returns how many characters the number takes, 0 when there is none. An exponent without
// digits isn't part of it: "1e+" has length 1 and value 1.
TEST(NumberScan, LeadingNumberAndWholeText) {
    const struct {
        const char* text;
        qsizetype length;
        double value;
    } cases[] = {
        {"1.5e3xyz", 5, 1500}, {"-.5", 3, -0.5}, {"1e", 1, 1}, {"1e+", 1, 1},   {"2E-2", 4, 0.02},
        {".", 0, 0},           {"-", 0, 0},      {"e5", 0, 0}, {"+7 Hz", 2, 7}, {"00012", 5, 12},
    };
    for (const auto& c : cases) {
        // No row expects -99, so a scan that reports a length without storing a value is caught.
        double v = -99;
        EXPECT_EQ(Torvel::ScanNumber(QString::fromUtf8(c.text), QLatin1Char('.'), v), c.length) << c.text;
        if (c.length) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
    double v = 0;
    EXPECT_TRUE(Torvel::TextToFloat(u" 1,5 ", QLatin1Char(','), v));
    EXPECT_EQ(v, 1.5);
    // Only the mark passed in counts, so a point is refused when the comma is asked for.
    EXPECT_FALSE(Torvel::TextToFloat(u"1.5", QLatin1Char(','), v));
    EXPECT_FALSE(Torvel::TextToFloat(u"", QLatin1Char(','), v));
}

// Texts far longer than any value needs still read as the number they spell.
TEST(NumberScan, LongTextsKeepEveryDigit) {
    // Long enough to run past any short fixed buffer. In the last row the 1 stands at the 153rd
    // decimal, 1e-153, and the exponent of 100 brings it to 1e-53, so the zeros must be counted in
    // full.
    const std::string zeros(200, '0');
    const struct {
        std::string text;
        double value;
    } cases[] = {
        {"0." + zeros + "5", 5e-201},
        {"1" + zeros, 1e200},
        {zeros + "7.25", 7.25},
        {"-0." + std::string(152, '0') + "1e100", -1e-53},
    };
    for (const auto& c : cases) {
        double v = 0;
        const QString text = QString::fromStdString(c.text);
        EXPECT_EQ(Torvel::ScanNumber(text, QLatin1Char('.'), v), text.size()) << c.text;
        EXPECT_DOUBLE_EQ(v, c.value) << c.text;
    }
}

} // namespace
