/*
 * Checks converting values between measurement units and choosing a readable scale for them. A
 * conversion is a signed number: the positive one runs a table row's formula, the negative one
 * runs it backwards where that is possible. GetConversionID turns a pair of unit names into one or
 * two such numbers, and PlainConvert works either from a number or from the names, with a second
 * argument for formulas that need one, such as a resistance. Failures show up as message boxes, so
 * a PromptScript must exist and hold its replies before the failing call, and its requests are
 * counted afterwards.
 */
#include "units/UnitConversion.h"

#include "core/KelMessageBox.h"
#include "text/NumberText.h"
#include "PromptScript.h"
#include "core/Translate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <ostream>

namespace {

using Torvel::PromptScript;
const double kConversionNaN = std::nan("");
const double kPi = std::numbers::pi;

TEST(ConversionTable, RowsAndIdentifiers) {
    EXPECT_EQ(GetModeCount(), 71);
    EXPECT_EQ(GetModeSrc(0), QStringLiteral("dB(P)"));
    EXPECT_EQ(GetModeDst(0), QStringLiteral("tms(P)"));
    EXPECT_EQ(GetIDByMode(70), 112);
    EXPECT_FALSE(GetModePlain(70));
    EXPECT_TRUE(GetModePlain(9));
    EXPECT_EQ(GetModeSrc(28), QStringLiteral("dB(U)"));
    // GetModeByID goes from identifier to row, the opposite of GetIDByMode, so identifiers need
    // not follow row order: 301 sits in row 1 and 212 in row 8.
    EXPECT_EQ(GetModeByID(301), 1);
    EXPECT_EQ(GetModeByID(212), 8);
    // An unknown identifier gives 72, not -1. Valid rows are 0 to 70, so a caller has to test the
    // result against the row count before using it as an index.
    EXPECT_EQ(GetModeByID(999), 72);
    int notPlain = 0;
    for (int i = 0; i < GetModeCount(); ++i)
        notPlain += GetModePlain(i) ? 0 : 1;
    EXPECT_EQ(notPlain, 9);
}

TEST(PlainConvert, FormulaRows) {
    // Many rows pin a limit rather than the bare formula. Identifier 103 computes (1 + v) / (1 -
    // v): 0.5 gives 1.5 / 0.5 = 3, while 0.9 would give 19 and is held at 17, as are 1, 5 and the
    // NaN given to 35. Identifier 106 wraps degrees into the range above -180 up to and including
    // 180, so 540 becomes 180 and 181 becomes -179. Logarithms of zero end at a finite floor, -300
    // for 208 and -1000 for 300.
    const struct {
        int id;
        double v, p;
        double expected;
    } cases[] = {
        {7, kPi, 0, 180},
        {-7, 180, 0, kPi},
        {103, 0.5, 0, 3},
        {103, 0.9, 0, 17},
        {103, 1, 0, 17},
        {103, 5, 0, 17},
        {35, kConversionNaN, 0, 17},
        {106, -190, 0, 170},
        {106, 540, 0, 180},
        {106, 181, 0, -179},
        {106, 90, 0, 90},
        {101, 0, 0, 0},
        {101, 0, 1, 90},
        {101, -1, 0, 180},
        {104, 3, 4, 5},
        {104, 0, 0, 1e-10},
        {113, 3, 4, 20 * std::log10(5.0)},
        {208, 0, 0, -300},
        {300, 0, 0, -1000},
        {208, 1, 0, 0},
        {-208, 10, 0, 10},
        {209, 20, 0, 100},
        {-209, 100, 0, 20},
        {211, 1, 0, -30},
        {212, 1500, 0, 1.5},
        {-212, 1.5, 0, 1500},
        {16, 2, 0, 2000},
        {200, 20, 50, 1},
        {-200, 1, 50, 20},
        {201, 20, 50, 1000},
        {202, 20, 50, 1e6},
        {203, 20, 50, 1e9},
        {204, 1000, 50, 20},
        {205, 20, 50, 0},
        {206, 20, 50, 60},
        {207, 20, 50, 120},
        {-205, 0, 50, 20},
        {-206, 60, 50, 20},
        {-207, 120, 50, 20},
        {301, 10, 0, 10},
        {303, 2, 0, 290},
        {-303, 290, 0, 2},
        {2, 0, 0, 0},
        {5, 290, 0, 2},
        {6, 290, 0, 10 * std::log10(2.0)},
        {310, 10, 0, 20},
        {311, 20, 0, 10},
        {24, 0, 0, 17},
        {43, -20, 0, 1.1 / 0.9},
        {26, 0.5, 0, 3},
        {302, 11, 0, 10},
        {213, 2, 5, 10},
        {210, 100, 10, 10},
        {37, 2, kPi / 2, 2},
        {38, 2, 0, 2},
        {110, 4, 9, 4},
        {0, 4, 9, 4},
        {33, 4, 9, 4},
        {223, 4, 9, 4},
        {111, 4, 9, 9},
        {36, 4, kPi, 180},
        {220, 1, 0, 0},
    };
    // The rows from 200 to 207 take milliwatts and ohms: 20 mW into 50 ohms is sqrt(0.02 * 50) = 1
    // V, hence 1000, 1e6 and 1e9 in the smaller units, and 0, 60 and 120 on the decibel scales.
    PromptScript script; // no formula here raises a report
    for (const auto& c : cases) {
        const double r = static_cast<double>(PlainConvert(c.id, c.v, c.p));
        // The tolerance is relative above 1 and absolute below it. At 1e-12 it still tells the
        // 1e-10 floor of identifier 104 from a plain zero.
        EXPECT_NEAR(r, c.expected, 1e-12 * std::max(1.0, std::fabs(c.expected)))
            << "id " << c.id << " v " << c.v;
    }
    // These two formulas let NaN through, unlike 35 above, which turns it into the limit 17.
    // Neither case raises a message.
    EXPECT_TRUE(std::isnan(static_cast<double>(PlainConvert(208, kConversionNaN, 0))));
    EXPECT_TRUE(std::isnan(static_cast<double>(PlainConvert(310, kConversionNaN, 0))));
    EXPECT_EQ(script.Count(), 0);
}

TEST(PlainConvert, IdentifiersWithoutFormulaReportAndGiveNaN) {
    // The last entry is a reversed conversion: 213 works forwards in the table above, but -213 has
    // no inverse and gets a message naming the conversion instead of the unknown-type text.
    for (int id : {102, 105, 108, 112, 120, 999, -213}) {
        // A fresh script for each identifier keeps the count at exactly one request per call.
        PromptScript script;
        script.Reply(IDNO);
        EXPECT_TRUE(std::isnan(static_cast<double>(PlainConvert(id, 1, 1)))) << id;
        ASSERT_EQ(script.Count(), 1) << id;
        const QString text = script.Last().text;
        EXPECT_TRUE(text.contains(QStringLiteral("UnitConvert"))) << id;
        if (id == -213)
            EXPECT_TRUE(text.contains(QString::fromUtf8("Преобразование dBсHz_to_mW невозможно")));
        else
            EXPECT_TRUE(text.contains(QString::fromUtf8("false\r\n(Неизвестный тип преобразования)")) ||
                        text.contains(QString::fromUtf8("(Неизвестный тип преобразования)")))
                << text.toStdString();
    }
    // A bandwidth that is not positive is reported; the computation goes on.
    PromptScript script;
    script.Reply(IDNO);
    // The zero reaches the division after the report, so 1 / 0 comes out as infinity instead of
    // the NaN an unknown identifier gives.
    EXPECT_TRUE(std::isinf(static_cast<double>(PlainConvert(210, 1, 0))));
    ASSERT_EQ(script.Count(), 1);
    EXPECT_TRUE(script.Last().text.contains(QStringLiteral("param2 > 0")));
}

TEST(GetConversionID, OneAndTwoStepPaths) {
    Torvel::UseLanguage("ru");
    // A second number of 0 means one step is enough. dBm to V has no direct row and goes through
    // milliwatts, 209 and then 200. W to mW uses row 212 backwards, hence -212. Russian and
    // English unit names are both accepted.
    const struct {
        const char* source;
        const char* target;
        bool found;
        int first, second;
    } cases[] = {
        {"tms(P)", "dB(P)", true, 300, 0}, {"mW", "dBm", true, 208, 0},   {"W", "mW", true, -212, 0},
        {"dBm", "V", true, 209, 200},      {"мВт", "дБВт", true, 211, 0}, {"dBW", "mW", true, -211, 0},
        {"phase", "rad", true, -7, 0},     {"Hz", "W", false, 212, 0},    {"dB(P)", "K", true, 2, 0},
    };
    PromptScript script;
    for (const auto& c : cases) {
        // Starting from -1 proves that both outputs are written, even when the expected second
        // step is 0. Hz to W also shows that the first number can be set on failure, so only the
        // returned flag says whether a path exists.
        int first = -1, second = -1;
        EXPECT_EQ(GetConversionID(QString::fromUtf8(c.source), QString::fromUtf8(c.target), first, second),
                  c.found)
            << c.source << " -> " << c.target;
        EXPECT_EQ(first, c.first) << c.source << " -> " << c.target;
        EXPECT_EQ(second, c.second) << c.source << " -> " << c.target;
    }
    // The failed Hz to W lookup counts here too: with both units known, a missing path is returned
    // as false without a message.
    EXPECT_EQ(script.Count(), 0);
}

TEST(GetConversionID, UnknownUnitsAndMissingPathsAreReported) {
    PromptScript script;
    script.Reply(IDNO).Reply(IDNO);
    // Conversion by name hands the value back unchanged when it fails, here 5, whereas an unknown
    // identifier gives NaN.
    EXPECT_EQ(static_cast<double>(PlainConvert(QStringLiteral("furlong"), QStringLiteral("mW"), 5, 0)), 5);
    ASSERT_EQ(script.Count(), 2);
    EXPECT_TRUE(script.Requests()[0].text.contains(QString::fromUtf8("Неизвестная величина furlong")));
    EXPECT_TRUE(
        script.Requests()[1].text.contains(QString::fromUtf8("Преобразование из furlong в mW невозможно")));

    PromptScript ok;
    // 10 dBm becomes 10 mW in the first step, and 0.01 W into 50 ohms is about 0.707 V.
    EXPECT_NEAR(static_cast<double>(PlainConvert(QStringLiteral("dBm"), QStringLiteral("V"), 10, 50)),
                std::sqrt(0.01 * 50), 1e-12);
    EXPECT_NEAR(static_cast<double>(PlainConvert(QStringLiteral("W"), QStringLiteral("mW"), 1.5, 0)), 1500,
                1e-9);
    EXPECT_EQ(ok.Count(), 0);
}

TEST(OptimalValue, MantissaAndExponent) {
    // Exponents move in steps of three between -12 and 12. Outside that span the mantissa is
    // pinned: 5e20 gives 999 at 12, and 1e-15 is raised to 1 at -12 with its sign kept. Units such
    // as K, %, degrees and the decibel ones are never scaled here, so 12345 K stays as it is.
    const struct {
        double v;
        const char* units;
        double mantissa;
        int exponent;
    } cases[] = {
        {1234567.891, "Гц", 1.234567891, 6},
        {0.0005, "с", 500, -6},
        {-3, "дБм", -3, 0},
        {5e20, "Гц", 999, 12},
        {1e-15, "с", 1, -12},
        {-1e-15, "с", -1, -12},
        {0, "Гц", 0, 0},
        {999, "В", 999, 0},
        {1000, "В", 1, 3},
        {12345, "K", 12345, 0},
        {1e6, "%", 1e6, 0},
        {0.5, "рад", 0.5, 0},
        {2e6, "°", 2e6, 0},
        {2e6, "dBc", 2e6, 0},
        {-2.5e-7, "В", -250, -9},
    };
    for (const auto& c : cases) {
        double m = -1;
        int e = -1;
        CalcOptimalValue(c.v, m, e, QString::fromUtf8(c.units));
        EXPECT_NEAR(m, c.mantissa, 1e-12 * std::fabs(c.mantissa)) << c.v << " " << c.units;
        EXPECT_EQ(e, c.exponent) << c.v << " " << c.units;
    }
    double m = 0;
    // The 5 must be overwritten: a NaN value resets the exponent to 0 as well.
    int e = 5;
    CalcOptimalValue(kConversionNaN, m, e, QStringLiteral("Гц"));
    EXPECT_TRUE(std::isnan(m));
    EXPECT_EQ(e, 0);
}

TEST(OptimalValue, Texts) {
    Torvel::UseLanguage("ru");
    Torvel::SetNumberFormat({QLatin1Char(','), QChar(char16_t(0xA0))});
    // Watts are shown without decimals, so 1500 W scales to 1.5 and rounds to "2 кВт". The fixed
    // flag keeps trailing zeros; without it even the format "0.00" yields "2,5".
    const struct {
        double v;
        const char* units;
        const char* format;
        bool fixed;
        const char* expected;
    } cases[] = {
        {1234567.891, "Гц", "", false, "1,2345679 МГц"},
        {1e9, "Гц", "", false, "1 ГГц"},
        {0.0000015, "с", "", false, "1,5 мкс"},
        {-3.14159, "дБм", "", false, "-3,142 дБм"},
        {1500, "Вт", "", false, "2 кВт"},
        {0, "Гц", "", false, "0 Гц"},
        {2.5e6, "Гц", "", true, "2,5000000 МГц"},
        {2.5e6, "Гц", "#;(#.00)", true, "2,5000000 МГц"},
        {-2.5e6, "Гц", "#;(#.00)", true, "(2,5000000 МГц"},
        {12.5, "В", "", true, "12,500000 В"},
        {2.5e6, "Гц", "0.00", false, "2,5 МГц"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(
            CalcOptimalValueString(c.v, QString::fromUtf8(c.units), QString::fromUtf8(c.format), c.fixed),
            QString::fromUtf8(c.expected))
            << c.v << " " << c.units;
    // Undoes the comma format set above, so that it does not carry over to code run later in this
    // process. The checks before it do not abort the test, so this line is reached even if one
    // fails.
    Torvel::UseSystemNumberFormat();
    EXPECT_EQ(CreateFixedFloatFormat(3), QStringLiteral("0.000"));
    // The decimal point stays even with no digits after it, and a negative count is treated as
    // zero.
    EXPECT_EQ(CreateFixedFloatFormat(0), QStringLiteral("0."));
    EXPECT_EQ(CreateFixedFloatFormat(-2), QStringLiteral("0."));
}

} // namespace
