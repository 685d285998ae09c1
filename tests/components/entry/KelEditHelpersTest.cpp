// Free helpers of the numeric editors, with C printf and strtod as peers.
#include "entry/KelEditHelpers.h"

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include "text/NumberText.h"
#include <QStringList>
#include <ostream>

#include <locale.h>
#include <random>

namespace {

// Runs the peers in the "C" numeric locale whatever the process uses.
struct CNumericLocale {
    // Members are initialised in declaration order, so c must stay ahead of old, whose initialiser
    // hands c to uselocale.
    locale_t c = newlocale(LC_NUMERIC_MASK, "C", nullptr);
    // uselocale switches the calling thread only and returns the locale it had, which the
    // destructor needs to put back.
    locale_t old = uselocale(c);
    ~CNumericLocale() {
        // The thread leaves c before c is freed, since freeing a locale that is still in use is
        // undefined.
        uselocale(old);
        freelocale(c);
    }
};

TEST(KelEditHelpers, FormatValueWithPrefix) {
    Torvel::SetNumberFormat({QLatin1Char('.'), QLatin1Char(',')});
    struct {
        double v;
        const char* units;
        int power;
        // When set, power fixes the prefix: 1.5e7 with power 3 reads "15000 кГц". When clear, the
        // prefix follows the magnitude and the same value reads "15 МГц".
        bool usePower;
        // When clear, the text is the scaled number alone: 0.25 В becomes "250", with neither
        // prefix nor unit.
        bool append;
        const char* expected;
    } cases[] = {
        {1.5e7, "Гц", 0, false, true, "15 МГц"},    {1.5e7, "Гц", 3, true, true, "15000 кГц"},
        {5e15, "Гц", 0, false, true, "999 ТГц"},    {-5e15, "Гц", 0, false, true, "-999 ТГц"},
        {1e-15, "с", 0, false, true, "1 пс"},       {25000, "дБм", 0, false, true, "25000 дБм"},
        {0, "Гц", 0, false, true, "0 Гц"},          {0.25, "В", 0, false, false, "250"},
        {1234.5, "Гц", 0, true, true, "1234.5 Гц"},
    };
    // The -12 given to every case is the smallest prefix power. Values beyond the prefixes are
    // held at the ends: 1e-15 с reads "1 пс" and 5e15 Гц reads "999 ТГц". The unit дБм takes no
    // prefix, so 25000 stays as it is.
    for (const auto& c : cases)
        EXPECT_EQ(FormatValueWithPrefix(c.v, QString::fromUtf8(c.units), -12, c.power, c.usePower, c.append),
                  QString::fromUtf8(c.expected))
            << c.v;
}

TEST(KelEditHelpers, BuildUnitListBottomUpForTheKeypad) {
    // The "old" entry tells a list left alone from one that was cleared or rebuilt.
    std::vector<sItem> list{{"old", 1}};
    BuildUnitList(0.5, 1, 0, false, -12, "", list, false);
    EXPECT_EQ(list.size(), 1u); // empty units leave the list
    // The range 1e-9 to 1 gives four entries from power -9 up to 0, smallest first, and they
    // replace "old".
    BuildUnitList(1, 1e-9, 0, false, -12, "с", list, false);
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list.front(), (sItem{"нс", -9}));
    EXPECT_EQ(list.back(), (sItem{"с", 0}));
}

// Precision counts significant digits: 123456789012 has twelve and stays plain, while
// 1234567890123 needs thirteen and turns to "1.23456789012E12". Small values stay plain down to
// 0.00001, and exponents carry neither a plus sign nor padding zeros.
TEST(KelEditHelpers, FloatToStrGeneral) {
    Torvel::SetNumberFormat({QLatin1Char('.'), QLatin1Char(',')});
    struct {
        double v;
        int precision;
        const char* expected;
    } cases[] = {
        {0, 12, "0"},
        {0.13, 12, "0.13"},
        {1.5, 12, "1.5"},
        {-2.25, 12, "-2.25"},
        {1e20, 12, "1E20"},
        {1e-7, 12, "1E-7"},
        {0.00001, 12, "0.00001"},
        {123456789012.0, 12, "123456789012"},
        {1234567890123.0, 12, "1.23456789012E12"},
        {1.0 / 3, 12, "0.333333333333"},
        {2.5e-6, 12, "2.5E-6"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FloatToStrGeneral(c.v, c.precision), QString(c.expected)) << c.v;
}

// Numbers read before the stop are kept and later ones are ignored: "1 2,5 3" gives 1 and 2,
// ending at the comma. "0x10" yields its leading 0 and stops at the x, and inf and nan do not
// count as numbers, although strtod would read them.
TEST(KelEditHelpers, ValueListParseStopsAtTheFirstNonNumber) {
    struct {
        const char* text;
        std::vector<double> expected;
    } cases[] = {
        {"1 2 5 10", {1, 2, 5, 10}},
        {"  1\t2\n3 ", {1, 2, 3}},
        {"1 2,5 3", {1, 2}},
        {"1e3 -2.5 +4 .5", {1000, -2.5, 4, 0.5}},
        {"", {}},
        {"x 1", {}},
        {"1 inf nan 2", {1}},
        {"1 0x10", {1, 0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ValueListParse(c.text), c.expected) << c.text;
}

TEST(KelEditHelpers, ValueListFormatAndParseAgreeWithPrintfAndStrtod) {
    CNumericLocale cLocale;
    // The fixed seed repeats the same thousand values in each run, so a failure can be reproduced.
    std::mt19937_64 rng(20261214);
    std::uniform_real_distribution<double> mantissa(-10, 10);
    std::uniform_int_distribution<int> exponent(-20, 20);
    std::vector<double> values;
    for (int i = 0; i < 1000; ++i)
        values.push_back(mantissa(rng) * std::pow(10.0, exponent(rng)));
    // These sit around the points where %g changes form: 100000 and 0.0001 stay plain, 1e6 and
    // 0.00001234 take an exponent, and 1234567 is rounded to six digits.
    values.insert(values.end(), {0.0, 1e6, 1234567.0, 2.5, 100000.0, 0.0001, 0.00001234});

    const QString text = ValueListFormat(values);
    const QStringList items = text.split(' ');
    // Both counts are asserted because the loop below indexes items and parsed by the position in
    // values.
    ASSERT_EQ(items.size(), qsizetype(values.size()));
    const std::vector<double> parsed = ValueListParse(text);
    ASSERT_EQ(parsed.size(), values.size());
    for (size_t i = 0; i < values.size(); ++i) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%g", values[i]);
        EXPECT_EQ(items[qsizetype(i)], QString(buf)) << values[i];
        // The peer is strtod on the printed text, not values[i], since %g has already rounded the
        // value to six significant digits.
        EXPECT_EQ(parsed[i], std::strtod(buf, nullptr)) << buf;
    }
    EXPECT_EQ(ValueListFormat({2.5, 1e6, 1234567}), "2.5 1e+06 1.23457e+06");
}

// Each Cyrillic letter here is paired with the Latin one on the same physical key of the Russian
// and US layouts, and both give one power: "Т" and "N" are 12, "г" and "u" are -6. The prefix is
// therefore found whichever layout is active. Case matters: "M" is 6 but "m" is -3.
TEST(KelEditHelpers, PrefixKeyTable) {
    struct {
        const char* key;
        int power;
    } cases[] = {
        {"Т", 12},  {"N", 12},  {"T", 12},  {"Е", 12},  {"Г", 9},           {"U", 9},           {"G", 9},
        {"П", 9},   {"М", 6},   {"V", 6},   {"M", 6},   {"Ь", 6},           {"к", 3},           {"r", 3},
        {"k", 3},   {"л", 3},   {"м", -3},  {"v", -3},  {"m", -3},          {"ь", -3},          {"ч", -6},
        {"x", -6},  {"u", -6},  {"г", -6},  {"н", -9},  {"y", -9},          {"n", -9},          {"т", -9},
        {"п", -12}, {"g", -12}, {"p", -12}, {"з", -12}, {"f", kFemtoPower}, {"а", kFemtoPower},
    };
    for (const auto& c : cases) {
        const auto k = FindPrefixKey(QString::fromUtf8(c.key));
        ASSERT_TRUE(k.has_value()) << c.key;
        EXPECT_EQ(k->Power, c.power) << c.key;
    }
    // Capital "K" and "R" find nothing although "k" and "r" mean 3, and a text must be exactly one
    // character long.
    for (const char* none : {"K", "R", "a", "1", "", "kk", "Ж", " "})
        EXPECT_FALSE(FindPrefixKey(QString::fromUtf8(none)).has_value()) << none;
}

} // namespace
