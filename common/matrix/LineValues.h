#pragma once
// Number texts of the measurement data files: values written like printf's
// "%g" in the C locale whatever the user's locale, and the values of a text
// line read from its start.
#include "text/NumberText.h"

#include <QString>
#include <QStringView>
#include <charconv>
#include <climits>
#include <cmath>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

namespace Torvel::LineValues {

// What is trimmed from both ends of a line.
inline const QString kBlanks = QStringLiteral(" \t\r\n");

// value as printf's "%.<precision>g" in the C locale; non-finite values as
// "nan", "inf" and "-inf".
inline void AppendGeneral(std::string& out, double value, int precision) {
    if (std::isnan(value)) {
        out += "nan";
        return;
    }
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, precision);
    out.append(buf, r.ptr);
}

inline char16_t Unit(QChar c) {
    return c.unicode();
}
inline char16_t Unit(char c) {
    return static_cast<unsigned char>(c);
}

inline bool IsBlank(char16_t u) {
    return u == u' ' || u == u'\t' || u == u'\r' || u == u'\n' || u == u'\v' || u == u'\f';
}
inline bool IsBlank(QChar c) {
    return IsBlank(c.unicode());
}

// The number at the start of text (the point the decimal mark) as
// ScanNumber reads it: the characters used, 0 for none. The usual forms
// ("-12.5e-3") go to the converter as they stand, which gives the value
// ScanNumber gives; the rest (a "+", "1.", a long or missing exponent, a
// value out of range) go through ScanNumber.
// With convert false the value is left out where the extent alone is
// known (a plain number's extent is its grammar's, whatever its value).
inline qsizetype ScanValue(QStringView text, double& value, bool /*convert*/) {
    return ScanNumber(text, QLatin1Char('.'), value);
}
inline qsizetype ScanValue(std::string_view text, double& value, bool convert) {
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    const auto digit = [](char c) { return static_cast<unsigned char>(c - '0') < 10; };
    const char* p = begin != end && *begin == '-' ? begin + 1 : begin;
    const char* const intStart = p;
    while (p != end && digit(*p))
        ++p;
    bool plain = p != intStart;
    if (p != end && *p == '.') {
        const char* const fracStart = ++p;
        while (p != end && digit(*p))
            ++p;
        plain = p != fracStart;
    }
    if (plain && p != end && (*p == 'e' || *p == 'E')) {
        const char* q = p + 1;
        if (q != end && (*q == '-' || *q == '+'))
            ++q;
        const char* const expStart = q;
        while (q != end && digit(*q))
            ++q;
        plain = q != expStart && q - expStart <= 5;
        p = q;
    }
    if (plain && !convert)
        return p - begin;
    if (plain) {
        const auto r = std::from_chars(begin, p, value);
        if (r.ec == std::errc() && r.ptr == p)
            return p - begin;
    }
    return ScanNumber(text, '.', '.', value);
}

template <class View, class Store>
unsigned ForEachIn(View line, bool nonFiniteWords, Store& store, unsigned limit, bool convert) {
    unsigned count = 0;
    qsizetype i = 0;
    const auto n = static_cast<qsizetype>(line.size());
    const auto at = [&line](qsizetype k) { return Unit(line.data()[k]); };
    while (count < limit) {
        while (i < n && IsBlank(at(i)))
            ++i;
        if (i >= n)
            break;
        double v = 0;
        qsizetype used = ScanValue(View(line.data() + i, static_cast<std::size_t>(n - i)), v, convert);
        // A point belongs to a number only with digits after it: "1. 2" is
        // the value 1 followed by text that is no number.
        if (used > 1 && at(i + used - 1) == u'.')
            --used;
        if (used == 0 && nonFiniteWords) {
            for (auto [word, value] :
                 {std::pair{"nan", NAN}, std::pair{"inf", INFINITY}, std::pair{"-inf", -INFINITY}}) {
                const auto w = static_cast<qsizetype>(std::char_traits<char>::length(word));
                qsizetype k = 0;
                while (k < w && k < n - i && at(i + k) == Unit(word[k]))
                    ++k;
                if (k == w && (i + w == n || IsBlank(at(i + w)))) {
                    used = w;
                    v = value;
                    break;
                }
            }
        }
        if (used == 0)
            break;
        store(count, v);
        ++count;
        i += used;
    }
    return count;
}

// Reads the values of line from its start, separated by blanks, up to the
// first text that is no number (optional sign, digits, optional fraction:
// a point and digits, optional exponent); with nonFiniteWords also the whole words
// "nan", "inf" and "-inf". Calls store(index, value) for each; returns the
// count. Stops after limit values: a caller that caps the values of a line
// passes one more than its cap and need not read the rest of a long line.
template <class Store>
unsigned ForEach(QStringView line, bool nonFiniteWords, Store&& store, unsigned limit = UINT_MAX) {
    return ForEachIn(line, nonFiniteWords, store, limit, true);
}
// The same over ASCII text.
template <class Store>
unsigned ForEach(std::string_view line, bool nonFiniteWords, Store&& store, unsigned limit = UINT_MAX) {
    return ForEachIn(line, nonFiniteWords, store, limit, true);
}
// The count ForEach gives, the values not all worked out.
inline unsigned Count(std::string_view line, bool nonFiniteWords, unsigned limit = UINT_MAX) {
    const auto none = [](unsigned, double) {};
    return ForEachIn(line, nonFiniteWords, none, limit, false);
}

} // namespace Torvel::LineValues
