// The five float formats: significant digits, exponent digits, decimals,
// grouping, rounding of halves and the user's decimal mark.
#include "text/FloatToStrF.h"

#include <QString>
#include <cmath>
#include <gtest/gtest.h>
#include <initializer_list>
#include <limits>
#include <ostream>

namespace {

struct FormatCase {
    double value;
    TFloatFormat format;
    // For general and exponent, digits is the least number of exponent digits; for fixed, number
    // and currency it is the number of decimals.
    int precision, digits;
    const char* expected;
};

// The number format is a setting that outlives a test, so the fixture puts the system's back after
// each one and no table's marks leak into other tests.
class FloatToStrFTest : public ::testing::Test {
protected:
    void TearDown() override { Torvel::UseSystemNumberFormat(); }
    // Installs the format first, since Check works under whatever format is in force. In the
    // braces at the calls the decimal mark comes first, then the group mark.
    static void CheckTable(const Torvel::NumberFormat& format, std::initializer_list<FormatCase> cases) {
        Torvel::SetNumberFormat(format);
        for (const auto& c : cases)
            Check(c);
    }
    // Uses EXPECT, so one failing row does not hide the rows after it; the message names the row
    // by its inputs.
    static void Check(const FormatCase& c) {
        EXPECT_EQ(Torvel::FloatToStrF(c.value, c.format, c.precision, c.digits),
                  QString::fromUtf8(c.expected))
            << c.value << " format " << int(c.format) << " precision " << c.precision << " digits "
            << c.digits;
    }
};

// Rounding works on decimal digits, not on the binary value: 1.005 is stored slightly below 1.005,
// yet fixed with two decimals gives 1.01. Precision is applied before the decimals: 123.456 at
// precision 4 becomes 123.5 and is then padded to 123.500. Rounding can also change the form:
// 99999.6 at precision 5 becomes 100000, six digits, and so 1E5. A value rounded to zero loses its
// minus sign.
TEST_F(FloatToStrFTest, EnglishNumberFormat) {
    CheckTable({QLatin1Char('.'), QLatin1Char(',')},
               {
                   // general: shortest text, scientific beyond the precision or below 1E-5
                   {0, ffGeneral, 12, 0, "0"},
                   {1.5, ffGeneral, 12, 0, "1.5"},
                   {-2.25, ffGeneral, 12, 0, "-2.25"},
                   {1.0 / 3, ffGeneral, 4, 0, "0.3333"},
                   {2.0 / 3, ffGeneral, 4, 0, "0.6667"},
                   {0.125, ffGeneral, 2, 0, "0.13"},
                   {999.96, ffGeneral, 4, 0, "1000"},
                   {99999.6, ffGeneral, 5, 0, "1E5"},
                   {123456789012.0, ffGeneral, 12, 0, "123456789012"},
                   {1234567890123.0, ffGeneral, 12, 0, "1.23456789012E12"},
                   {1e20, ffGeneral, 12, 0, "1E20"},
                   {1e20, ffGeneral, 12, 4, "1E0020"},
                   {1e-7, ffGeneral, 12, 12, "1E-0007"}, // at most four exponent digits
                   {2.5e-6, ffGeneral, 12, 2, "2.5E-06"},
                   {0.00001, ffGeneral, 12, 0, "0.00001"},
                   {1.0 / 3, ffGeneral, 0, 0, "0.3"}, // precision at least 1
                                                      // exponent: all `precision` digits, signed exponent
                   {1234.5678, ffExponent, 4, 2, "1.235E+03"},
                   {-0.00012, ffExponent, 3, 0, "-1.20E-4"},
                   {0, ffExponent, 3, 2, "0.00E+00"},
                   {1e300, ffExponent, 2, 4, "1.0E+0300"},
                   {1e300, ffExponent, 2, 2, "1.0E+300"},
                   {9.99, ffExponent, 2, 1, "1.0E+1"},
                   // fixed: `digits` decimals, zeros beyond the precision
                   {3.14159, ffFixed, 15, 2, "3.14"},
                   {2.5, ffFixed, 15, 0, "3"},
                   {1.005, ffFixed, 15, 2, "1.01"},
                   {-0.004, ffFixed, 15, 2, "0.00"},
                   {-1.5, ffFixed, 15, 1, "-1.5"},
                   {0, ffFixed, 15, 3, "0.000"},
                   {1.0 / 3, ffFixed, 4, 6, "0.333300"},
                   {123.456, ffFixed, 4, 3, "123.500"},
                   {12345.6, ffFixed, 4, 2, "1.235E4"}, // more integer digits than the precision
                                                        // number and currency: fixed with groups of three
                   {1234567.891, ffNumber, 15, 2, "1,234,567.89"},
                   {-1234.5, ffNumber, 15, 0, "-1,235"},
                   {999.5, ffNumber, 15, 0, "1,000"},
                   {12.5, ffNumber, 15, 2, "12.50"},
                   {1234.5, ffCurrency, 15, 2, "1,234.50"},
               });
}

// Only the two marks differ from the English table; digits, rounding and exponent form stay the
// same. The group mark is the no-break space, written as an escape in the expected text because it
// looks like a plain space.
TEST_F(FloatToStrFTest, RussianNumberFormat) {
    CheckTable({QLatin1Char(','), QChar(char16_t(0xA0))},
               {
                   {1.5, ffGeneral, 12, 0, "1,5"},
                   {1.5e-7, ffGeneral, 12, 0, "1,5E-7"},
                   {1234.5678, ffExponent, 4, 2, "1,235E+03"},
                   {2.5, ffFixed, 15, 2, "2,50"},
                   {1234567.891, ffNumber, 15, 2, "1\u00A0234\u00A0567,89"},
               });
}

// No format is installed here, because these words hold neither a decimal nor a group mark.
// Precision and digits have no effect on them either.
TEST_F(FloatToStrFTest, NonFiniteValuesInEveryFormat) {
    const double inf = std::numeric_limits<double>::infinity();
    for (TFloatFormat format : {ffGeneral, ffExponent, ffFixed, ffNumber, ffCurrency}) {
        Check({std::nan(""), format, 12, 2, "NAN"});
        Check({inf, format, 12, 2, "INF"});
        Check({-inf, format, 12, 2, "-INF"});
    }
}

} // namespace
