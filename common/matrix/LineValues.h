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

inline bool IsBlank(QChar c) {
    const char16_t u = c.unicode();
    return u == u' ' || u == u'\t' || u == u'\r' || u == u'\n' || u == u'\v' || u == u'\f';
}

// Reads the values of line from its start, separated by blanks, up to the
// first text that is no number (optional sign, digits, optional fraction:
// a point and digits, optional exponent); with nonFiniteWords also the whole words
// "nan", "inf" and "-inf". Calls store(index, value) for each; returns the
// count. Stops after limit values: a caller that caps the values of a line
// passes one more than its cap and need not read the rest of a long line.
template <class Store>
unsigned ForEach(QStringView line, bool nonFiniteWords, Store&& store, unsigned limit = UINT_MAX) {
    unsigned count = 0;
    qsizetype i = 0;
    const qsizetype n = line.size();
    while (count < limit) {
        while (i < n && IsBlank(line[i]))
            ++i;
        if (i >= n)
            break;
        double v = 0;
        qsizetype used = ScanNumber(line.mid(i), QLatin1Char('.'), v);
        // A point belongs to a number only with digits after it: "1. 2" is
        // the value 1 followed by text that is no number.
        if (used > 1 && line[i + used - 1] == u'.')
            --used;
        if (used == 0 && nonFiniteWords) {
            const QStringView rest = line.mid(i);
            for (auto [word, value] :
                 {std::pair{u"nan", NAN}, std::pair{u"inf", INFINITY}, std::pair{u"-inf", -INFINITY}}) {
                const QStringView w(word);
                if (rest.startsWith(w) && (rest.size() == w.size() || IsBlank(rest[w.size()]))) {
                    used = w.size();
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

} // namespace Torvel::LineValues
