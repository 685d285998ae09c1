/*
 * Turns a double into text in one of five formats. The public function settles NaN and infinities
 * and clamps the two counts before it picks a helper, so the helpers can index and resize digits
 * without checks of their own. Scientific, General and Fixed take their digits from Round, which
 * rounds decimal text instead of doing binary arithmetic. Fixed then leaves the layout to
 * FormatFixed, or to General when the value has too many integer digits for the precision.
 */
#include "text/FloatToStrF.h"
#include "text/NumberText.h"

#include <QVarLengthArray>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

namespace Torvel {
namespace {

constexpr int kMaxPrecision = 18;
constexpr int kMaxExponentDigits = 4;

// |value| rounded to `precision` significant digits, halves away from zero,
// starting from its shortest exact text: "d0 d1 d2 ..." stands for
// d0.d1d2... x 10^exponent, without trailing zeros (zero is "0", exponent 0).
struct Significant {
    std::string digits;
    int exponent = 0;
};

Significant Round(double value, int precision) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific);
    Significant s;
    const char* p = buf;
    for (; p < r.ptr && *p != 'e'; ++p)
        if (*p != '.')
            s.digits.push_back(*p);
    // from_chars accepts a leading minus but no leading plus, so the plus of "e+05" is stepped
    // over while "e-05" is read with its sign.
    if (p < r.ptr)
        std::from_chars(p + 1 + (p[1] == '+' ? 1 : 0), r.ptr, s.exponent);
    if (int(s.digits.size()) > precision) {
        const bool up = s.digits[size_t(precision)] >= '5';
        s.digits.resize(size_t(precision));
        int i = precision - 1;
        if (up) {
            while (i >= 0 && s.digits[size_t(i)] == '9')
                s.digits[size_t(i--)] = '0';
            if (i >= 0) {
                ++s.digits[size_t(i)];
            } else {
                // All kept digits were nines and are now zeros: 9.996 at precision 3 goes from
                // "999" to "000", then "1000", then "100", and the exponent rises from 0 to 1,
                // which makes 10.
                s.digits.insert(s.digits.begin(), '1');
                s.digits.pop_back();
                ++s.exponent;
            }
        }
    }
    while (s.digits.size() > 1 && s.digits.back() == '0')
        s.digits.pop_back();
    return s;
}

QString Exponent(int exponent, bool plus, int minDigits) {
    QString e = QString::number(std::abs(exponent));
    if (e.size() < minDigits)
        e.prepend(QString(minDigits - e.size(), QLatin1Char('0')));
    if (exponent < 0)
        return QStringLiteral("E-") + e;
    return (plus ? QStringLiteral("E+") : QStringLiteral("E")) + e;
}

QString General(double value, int precision, int expDigits, const NumberFormat& f) {
    if (value == 0)
        return QStringLiteral("0");
    const Significant s = Round(value, precision);
    const int e = s.exponent;
    const auto n = int(s.digits.size());
    // Put together on the stack and made a string once: a table of a
    // million cells formatted in turn had the heap grow each text a
    // character at a time.
    QVarLengthArray<QChar, 64> out;
    auto put = [&](char c) { out.append(QLatin1Char(c)); };
    auto putAll = [&](const char* p) {
        for (; *p; ++p)
            put(*p);
    };
    if (value < 0)
        put('-');
    // Both tests use the exponent after rounding: at precision 3, 999.6 has become 1000 with
    // exponent 3 and gives "1E3".
    if (e >= precision || e < -5) {
        put(s.digits[0]);
        if (n > 1) {
            out.append(f.decimalSeparator);
            putAll(s.digits.c_str() + 1);
        }
        return QString(out.constData(), out.size()) + Exponent(e, false, expDigits);
    }
    if (e >= 0) {
        // Places behind the last stored digit are the zeros Round stripped: 1200 is held as "12"
        // with exponent 3.
        for (int i = 0; i <= e; ++i)
            put(i < n ? s.digits[size_t(i)] : '0');
        if (n > e + 1) {
            out.append(f.decimalSeparator);
            putAll(s.digits.c_str() + e + 1);
        }
    } else {
        put('0');
        out.append(f.decimalSeparator);
        // 0.00012 has exponent -4, so three zeros go before "12".
        for (int i = 0; i < -e - 1; ++i)
            put('0');
        putAll(s.digits.c_str());
    }
    return QString(out.constData(), out.size());
}

QString Scientific(double value, int precision, int expDigits, const NumberFormat& f) {
    Significant s = Round(value, precision);
    // Puts back the zeros Round dropped, since this format shows exactly `precision` digits: 1.5
    // at precision 4 becomes "1.500".
    s.digits.resize(size_t(precision), '0');
    QString out = value < 0 ? QStringLiteral("-") : QString();
    out += QLatin1Char(s.digits[0]);
    if (s.digits.size() > 1)
        out += f.decimalSeparator + QLatin1String(s.digits.c_str() + 1);
    return out + Exponent(s.exponent, true, expDigits);
}

QString Fixed(double value, int precision, int decimals, bool grouped, const NumberFormat& f) {
    const Significant s = Round(value, precision);
    if (value != 0 && s.exponent + 1 > precision)
        return General(value, precision, 0, f);
    if (value != 0 && s.exponent + 1 + decimals > precision) {
        // The precision ends before the decimals do: the digits after it are zeros.
        const std::string text = "0." + s.digits + "e" + std::to_string(s.exponent + 1);
        // 123.456 with precision 4 and 2 decimals rounds to "1235" with exponent 2; "0.1235e3"
        // reads back as 123.5, which FormatFixed shows as 123.50. from_chars expects '.' whatever
        // the locale.
        double rounded = 0;
        std::from_chars(text.data(), text.data() + text.size(), rounded);
        value = std::copysign(rounded, value);
    }
    return FormatFixed(value, decimals, grouped, f);
}

} // namespace

QString FloatToStrF(double value, TFloatFormat format, int precision, int digits) {
    return FloatToStrF(value, format, precision, digits, GetNumberFormat());
}

QString FloatToStrF(double value, TFloatFormat format, int precision, int digits, const NumberFormat& f) {
    // Must come before any helper runs: to_chars writes "nan" or "inf" for these, and Round would
    // store the letters as digits.
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    precision = std::clamp(precision, 1, kMaxPrecision);
    switch (format) {
    case ffExponent:
        return Scientific(value, precision, std::clamp(digits, 0, kMaxExponentDigits), f);
    case ffFixed:
        return Fixed(value, precision, std::clamp(digits, 0, kMaxDecimals), false, f);
    case ffNumber:
    case ffCurrency:
        return Fixed(value, precision, std::clamp(digits, 0, kMaxDecimals), true, f);
    case ffGeneral:
    default:
        return General(value, precision, std::clamp(digits, 0, kMaxExponentDigits), f);
    }
}

} // namespace Torvel
