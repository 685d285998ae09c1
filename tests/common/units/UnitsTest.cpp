/*
 * Checks reading numbers with units from text and looking up units in a fixed table. StringToValue
 * takes a number, an optional scale prefix and the expected unit, and answers NaN when the text
 * does not fit; the tests feed it rows of ValueCase through ExpectValue. The prefix helpers are
 * tested in both directions, from letter to exponent and back. The table lookups each have their
 * own answer for an unknown key, and those answers are pinned as well.
 */
#include "units/Units.h"

#include "core/Translate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

namespace {

const double kUnitsNaN = std::nan("");

struct ValueCase {
    const char* text;
    const char* units;
    // Power of ten used when the text has neither unit nor prefix: with 6, "10" reads as 1e7 but
    // "10 Hz" stays 10. It has no effect when the expected unit is empty, so "3" with 9 is still
    // 3.
    int power;
    double expected; // NaN: no value
};

void ExpectValue(const ValueCase& c) {
    const long double r = StringToValue(QString::fromUtf8(c.text), QString::fromUtf8(c.units), c.power);
    // NaN compares unequal to everything, itself included, so this case needs its own branch.
    if (std::isnan(c.expected)) {
        EXPECT_TRUE(std::isnan(r)) << '"' << c.text << "\" in \"" << c.units << "\" gave "
                                   << static_cast<double>(r);
    } else {
        // The tolerance shrinks to nothing for an expected zero, so such a case must match
        // exactly.
        EXPECT_NEAR(static_cast<double>(r), c.expected, std::fabs(c.expected) * 1e-15)
            << '"' << c.text << "\" in \"" << c.units << '"';
        // A difference check cannot tell -0 from 0, so the sign is compared separately; "-0.0 KHz"
        // has to come back as positive zero.
        EXPECT_FALSE(std::signbit(static_cast<double>(r)) != std::signbit(c.expected)) << c.text;
    }
}

TEST(StringToValue, WorkedCases) {
    // Either a comma or a point marks the decimals, and unit names are case-sensitive. A prefix
    // may stand without its unit, as in "1.5M". Zero is accepted whatever unit follows it, and a
    // space ends the number, so "1 000" reads as 1.
    const ValueCase cases[] = {
        {"+1.00000000E+09", "Hz", 0, 1e9},
        {"1,5 MHz", "Hz", 0, 1.5e6},
        {"1.5M", "Hz", 0, 1.5e6},
        {"10", "Hz", 6, 1e7},
        {"10 Hz", "Hz", 6, 10},
        {"10 hz", "Hz", 0, kUnitsNaN},
        {"-3 dBm", "dBm", 0, -3},
        {"5 ms", "s", 0, 0.005},
        {"2 МГц", "Гц", 0, 2e6},
        {"7x", "Hz", 0, 7e-6},
        {"0 xyz", "Hz", 0, 0},
        {"1 000", "", 0, 1},
    };
    for (const auto& c : cases)
        ExpectValue(c);
}

TEST(StringToValue, RepliesThatAreNoNumber) {
    // Apart from the pinned cases near the end, a nonzero number is refused as soon as its unit or
    // prefix is not recognised: "5 KHz" fails because only the small k means a thousand, and "5
    // dBm" is not accepted where dB is expected.
    const ValueCase cases[] = {
        {"", "Hz", 0, kUnitsNaN},
        {" \t\r\n", "", 0, kUnitsNaN},
        {"Hz", "Hz", 0, kUnitsNaN},
        {"ERR 5", "", 0, kUnitsNaN},
        {"M5", "Hz", 0, kUnitsNaN},
        {"ERR 5", "Hz", 0, kUnitsNaN},
        {"5 KHz", "Hz", 0, kUnitsNaN},
        {"5 HZ", "Hz", 0, kUnitsNaN},
        {"5 Q", "", 0, kUnitsNaN},
        {"5 dBm", "dB", 0, kUnitsNaN},
        {"5 Hz", "", 0, kUnitsNaN},
        {"1e5 zz", "Hz", 0, kUnitsNaN},
        // Pinned reader behaviour: an exponent mark without digits is not part of
        // the number (and "e" never counts as a prefix or unit letter).
        {"1e", "", 0, 1},
        {"1e+", "", 0, 1},
        {".", "", 0, kUnitsNaN},
        {"-", "", 0, kUnitsNaN},
        {"-.5", "", 0, -0.5},
        {"5.", "", 0, 5},
        {"0", "Hz", 0, 0},
        {"-0.0 KHz", "Hz", 0, 0},
    };
    for (const auto& c : cases)
        ExpectValue(c);
}

TEST(StringToValue, PrefixesInBothLayoutsAndDefaultPower) {
    // A prefix typed in the wrong keyboard layout still counts, by the key it sits on. The key for
    // Russian "п" gives Latin "g", so "1 gHz" is 1e-12, and "U" shares its key with "Г" and means
    // 1e9. "f" and "а" share a key and carry no scale of their own, so the default power applies:
    // "3 f" with 6 is 3e6.
    const ValueCase cases[] = {
        {"1 GHz", "Hz", 0, 1e9},         {"1 gHz", "Hz", 0, 1e-12}, {"1 UHz", "Hz", 0, 1e9},
        {"1 ГГц", "Гц", 0, 1e9},         {"1 ПГц", "Гц", 0, 1e9},   {"1 TV", "V", 0, 1e12},
        {"1 NV", "V", 0, 1e12},          {"2 ЕВ", "В", 0, 2e12},    {"3 mV", "V", 0, 3e-3},
        {"3 vV", "V", 0, 3e-3},          {"3 ьВ", "В", 0, 3e-3},    {"3 мкВ", "В", 0, 3e-6},
        {"3 ns", "s", 0, 3e-9},          {"3 ps", "s", 0, 3e-12},   {"3 kHz", "Hz", 0, 3e3},
        {"3 rHz", "Hz", 0, 3e3},         {"3 лГц", "Гц", 0, 3e3},   {"3 fHz", "Hz", 0, 3},
        {"3 аГц", "Гц", 0, 3},           {"3", "Hz", -3, 3e-3},     {"3 m", "Hz", 6, 3e-3},
        {"3 f", "Hz", 6, 3e6},           {"3", "", 9, 3},           {"-2,5e3 k", "", 0, -2.5e6},
        {"\t100 MHz\r\n", "Hz", 0, 1e8}, {"3 %", "%", 0, 3},        {"3%", "%", 0, 3},
        {"12 Vpp", "Vpp", 0, 12},        {"1 V2", "V", 0, 1},
    };
    for (const auto& c : cases)
        ExpectValue(c);
}

TEST(Prefixes, FactorsAndTexts) {
    // Unknown prefixes give -1, which cannot be mistaken for a real result because the valid
    // exponents here are 0 or multiples of three. An empty or blank prefix is valid and gives 0.
    const struct {
        const char* prefix;
        int exponent;
    } cases[] = {{"G", 9},  {"g", -12}, {"f", 0},  {"а", 0},  {"", 0},  {" ", 0},  {"K", -1}, {"мк", -6},
                 {"x", -6}, {"T", 12},  {"Т", 12}, {"N", 12}, {"M", 6}, {"m", -3}, {"n", -9}, {"MM", -1}};
    for (const auto& c : cases)
        EXPECT_EQ(KelFactorBySubMultiplyUnit(QString::fromUtf8(c.prefix)), c.exponent) << c.prefix;
    // The way back exists only for exponents that have a prefix; 1, 2 and 15 give an empty text.
    const struct {
        int power;
        const char* text;
    } texts[] = {{12, "Т"},  {9, "Г"},  {6, "М"},   {3, "к"}, {0, ""}, {-3, "м"},
                 {-6, "мк"}, {-9, "н"}, {-12, "п"}, {1, ""},  {2, ""}, {15, ""}};
    for (const auto& t : texts)
        EXPECT_EQ(KelSubMultiplyUnitByFactor(t.power), QString::fromUtf8(t.text)) << t.power;
}

TEST(UnitTable, Lookups) {
    Torvel::UseLanguage("ru");
    EXPECT_EQ(GetUnitsCount(), 60);
    EXPECT_EQ(GetUnitsString("MHz"), QString::fromUtf8("МГц"));
    EXPECT_EQ(GetUnitsString("nope"), QStringLiteral("nope"));
    EXPECT_EQ(GetEnUnitsString("Cmplx_Z"), QStringLiteral("Ohm"));
    EXPECT_EQ(GetEnUnitsString("nope"), QStringLiteral("nope"));
    EXPECT_EQ(GetExUnitsString("Smith"), QString::fromUtf8("°"));
    // Unlike its neighbours, this lookup answers an unknown key with an empty string instead of
    // repeating the key.
    EXPECT_EQ(GetExUnitsString("nope"), QString());
    EXPECT_EQ(GetQuantityString("ns"), QString::fromUtf8("ГВЗ"));
    EXPECT_EQ(GetQuantityString("nope"), QStringLiteral("nope"));
    EXPECT_EQ(GetUnitsFractionSize("MHz"), 7);
    EXPECT_EQ(GetUnitsFractionSize("s"), 12);
    EXPECT_EQ(GetUnitsFractionSize("nope"), 6);
    EXPECT_EQ(GetUnitsFSM("ps"), -12);
    EXPECT_EQ(GetUnitsFSM("GHz"), 9);
    EXPECT_EQ(GetUnitsFSM("nope"), 0);
    EXPECT_EQ(GetUnitsFSM("hz"), 0); // keys are case-sensitive
    EXPECT_EQ(GetDescriptionString("Hz"), QString::fromUtf8("Частота [Гц]"));
    EXPECT_EQ(GetDescriptionString("VSWR"), QString::fromUtf8("КСВН"));
    // Name and unit both fall back to the key, which is why it appears twice.
    EXPECT_EQ(GetDescriptionString("xx"), QStringLiteral("xx [xx]"));
    // The decimal separator is counted too: "12,5" makes four characters, and the space and unit
    // after it are left out.
    EXPECT_EQ(DigitCount("12,5 МГц"), 4);
    EXPECT_EQ(DigitCount("125"), 3);
    EXPECT_EQ(DigitCount(""), 0);
    EXPECT_EQ(TrimDecibels(QString::fromUtf8("дБмкВ")), QString::fromUtf8("дБ"));
    EXPECT_EQ(TrimDecibels(QString::fromUtf8("Гц")), QString::fromUtf8("Гц"));
}

TEST(UnitTable, NotationOfKeysAndDisplayTexts) {
    // Several keys can share one display text, so each row fixes which key is chosen. A text that
    // is already a key returns itself, and an empty text gives "IQ", while an unknown one gives an
    // empty key.
    const struct {
        const char* text;
        const char* key;
    } cases[] = {
        {"дБ", "CMag(dB)"},  {"дБм", "SGramHM"}, {"раз", "Polar"}, {"°", "exPhase"},
        {"Ом", "CMag(Ohm)"}, {"См", "CMag(S)"},  {"", "IQ"},       {"dBm", "dBm"},
        {"МГц", "MHz"},      {"mW", "mW"},       {"unknown", ""},  {"mhz", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetUnitsNotation(QString::fromUtf8(c.text)), QString::fromUtf8(c.key)) << c.text;
}

} // namespace
