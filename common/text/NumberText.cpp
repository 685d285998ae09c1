/*
 * Converts doubles to text and back, with separators from process-wide atomics or the system
 * locale. On the way out, Shortest makes the digits, Rounded cuts them to a count, and FixedParts
 * or FloatChars lays them out; the digits stand for the absolute value, so signs are added
 * separately. Picture formats are split by Sections, parsed by ReadPicture and filled by
 * ApplyPicture. On the way in, ScanNumberIn collects plain characters for std::from_chars, and
 * TextToFloat accepts a text only if the scan used all of it. The functions outside the namespace
 * build on these.
 */
#include "text/NumberText.h"

#include <QLocale>
#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

namespace Torvel {
namespace {

// While this is false the two characters below are ignored. It is stored last with release order
// and loaded first with acquire order, so a thread that sees true also sees the separators stored
// before it.
std::atomic<bool> g_formatSet{false};
std::atomic<char16_t> g_decimal{u'.'};
std::atomic<char16_t> g_thousand{u','};

NumberFormat SystemNumberFormat() {
    // Initialised once, on first use, which the language makes thread-safe; a later change of the
    // system locale is not picked up.
    static const NumberFormat system = [] {
        NumberFormat f;
        const QLocale locale = QLocale::system();
        const QString dec = locale.decimalPoint();
        const QString group = locale.groupSeparator();
        // A separator is one QChar here, so just the first code unit of the locale's text is
        // taken; an empty text leaves the default of NumberFormat in place.
        if (!dec.isEmpty())
            f.decimalSeparator = dec[0];
        if (!group.isEmpty())
            f.thousandSeparator = group[0];
        return f;
    }();
    return system;
}

// A double carries any decimal of 15 significant digits faithfully, so rounding to 15 hides binary
// noise: 0.1 + 0.2 has the shortest text 0.30000000000000004 and is shown as 0.3.
constexpr int kMaxSignificant = 15;

// Decimal digits of a value: the `size` digits "d0 d1 d2 ..." without
// leading zeros (a zero byte after them) stand for d0.d1d2... x 10^exponent;
// zero is "0" with exponent 0. In place: numbers are written by the million.
struct Digits {
    char digits[24] = "0"; // a double's shortest text has 17 digits at most
    int size = 1;
    int exponent = 0;
};

// The shortest digits that read back as |value| (value must be finite).
Digits Shortest(double value) {
    Digits d;
    const double a = std::fabs(value);
    if (a == 0)
        return d;
    char buf[64];
    // Without a precision argument to_chars gives the shortest text that reads back the same:
    // 1234.5 becomes "1.2345e+03", stored as "12345" with exponent 3.
    const auto r = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific);
    const char* p = buf;
    // The default Digits already holds one "0", which the digits collected here must overwrite.
    d.size = 0;
    for (; p < r.ptr && *p != 'e'; ++p)
        if (*p != '.')
            d.digits[d.size++] = *p;
    d.digits[d.size] = '\0';
    // The exponent: "e", a sign, digits.
    if (p + 2 < r.ptr) {
        for (const char* e = p + 2; e < r.ptr; ++e)
            d.exponent = d.exponent * 10 + (*e - '0');
        if (p[1] == '-')
            d.exponent = -d.exponent;
    }
    return d;
}

// Rounds to `keep` significant digits, halves away from zero (keep <= 0
// rounds at a position left of the first digit).
Digits Rounded(Digits d, int keep) {
    // This also guards the read of digits[keep] below, which needs keep to be less than size.
    if ((d.size == 1 && d.digits[0] == '0') || keep >= d.size)
        return d;
    // The first digit lies at least two places right of the last kept place, so the value is under
    // a tenth of a unit there: 0.004 at one decimal has keep -1 and becomes zero.
    if (keep < 0)
        return Digits{};
    const bool up = d.digits[keep] >= '5';
    d.size = keep;
    if (up) {
        int i = keep - 1;
        while (i >= 0 && d.digits[i] == '9')
            d.digits[i--] = '0';
        if (i >= 0) {
            ++d.digits[i];
        } else {
            // All nines: a one and zeros, a place higher.
            d.digits[0] = '1';
            // The size is 0 here when keep was 0: 0.06 at one decimal has exponent -2, so keep is
            // 0, the 6 rounds up, and the result is "1" with exponent -1, which is 0.1.
            d.size = std::max(d.size, 1);
            ++d.exponent;
        }
    } else if (keep == 0) {
        return Digits{};
    }
    // Restores the rule that digits have no trailing zeros; FloatChars relies on it when it
    // compares the size with the exponent to decide whether a decimal mark is needed.
    while (d.size > 1 && d.digits[d.size - 1] == '0')
        --d.size;
    d.digits[d.size] = '\0';
    return d;
}

bool AllZero(std::string_view s) {
    // Characters other than 1 to 9 are passed over, so an empty text counts as zero too;
    // ApplyPicture needs that once it has cleared the integer part.
    return std::all_of(s.begin(), s.end(), [](char c) { return c < '1' || c > '9'; });
}

// Integer and fraction digits of |value| with exactly `decimals` decimals,
// at most 15 significant digits (zeros after them).
void FixedParts(double value, int decimals, std::string& integer, std::string& fraction) {
    decimals = std::clamp(decimals, 0, kMaxDecimals);
    const Digits shortest = Shortest(value);
    // The count is the integer digits plus the decimals, up to the cap: 1234.567 at 2 decimals has
    // exponent 3, keeps 3 + 1 + 2 = 6 digits and becomes 1234.57.
    const Digits d = Rounded(shortest, std::min(shortest.exponent + 1 + decimals, kMaxSignificant));
    // Gives '0' for any place the stored digits do not reach, on either side. In 1234.57 the place
    // -2 is index 3 + 2 = 5, the 7.
    auto digitAt = [&d](int position) { // position: power of ten
        const int k = d.exponent - position;
        return k >= 0 && k < d.size ? d.digits[k] : '0';
    };
    integer.clear();
    // Starting no lower than place 0 gives values below one their single integer "0".
    for (int pos = std::max(d.exponent, 0); pos >= 0; --pos)
        integer.push_back(digitAt(pos));
    fraction.clear();
    for (int i = 1; i <= decimals; ++i)
        fraction.push_back(digitAt(-i));
}

QString Grouped(const std::string& integer, bool grouped, QChar separator) {
    QString out;
    out.reserve(static_cast<qsizetype>(integer.size() + integer.size() / 3));
    const std::size_t n = integer.size();
    for (std::size_t i = 0; i < n; ++i) {
        // Counts the digits still to come, so groups are formed from the right: in "1234567"
        // separators fall before index 1 (six left) and index 4 (three left).
        if (grouped && i > 0 && (n - i) % 3 == 0)
            out += separator;
        out += QLatin1Char(integer[i]);
    }
    return out;
}

QString NonFinite(double value) {
    if (std::isnan(value))
        return QStringLiteral("NAN");
    return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
}

bool IsBlank(QChar c) {
    // Covers the space and the control characters below it; a no-break space is not blank.
    return c.unicode() <= u' ';
}

// One section of a picture format, read once.
struct Picture {
    // The prefix is the literal text before the first placeholder. Literal text found later, even
    // between two placeholders, is gathered in the suffix and printed after the whole number.
    QString prefix, suffix;
    int minInt = 0;  // "0" before the decimal mark
    int minFrac = 0; // "0" after it
    int maxFrac = 0; // "0" and "#" after it
    bool grouped = false;
    bool hasDigits = false;
    bool scientific = false;
    bool expPlus = false; // "E+": the exponent always has a sign
    QChar expLetter;
    int expDigits = 0;
    QString literal; // a section without digit placeholders
};

Picture ReadPicture(const QString& section) {
    // One pass over the section, with `text` collecting literals until the first placeholder or
    // decimal mark turns them into the prefix. What is left at the end is the suffix, or the
    // literal of a section that shows no number.
    Picture p;
    bool afterPoint = false;
    bool digitsSeen = false;
    QString text; // literal text seen so far, before or after the digits
    for (qsizetype i = 0; i < section.size(); ++i) {
        const QChar c = section[i];
        if (c == u'"' || c == u'\'') {
            const qsizetype end = section.indexOf(c, i + 1);
            // An unclosed quote makes the rest of the section literal. Setting i to the closing
            // quote lets the loop's own increment step over it.
            const qsizetype stop = end < 0 ? section.size() : end;
            text += section.mid(i + 1, stop - i - 1);
            i = stop;
            continue;
        }
        // An "E" starts an exponent only after a placeholder and directly before a sign; otherwise
        // it is literal text. Once the exponent is read, further "0" and "#" are literal as well.
        if ((c == u'E' || c == u'e') && i + 1 < section.size() &&
            (section[i + 1] == u'+' || section[i + 1] == u'-') && digitsSeen && !p.scientific) {
            p.scientific = true;
            p.expLetter = c;
            p.expPlus = section[i + 1] == u'+';
            i += 2;
            while (i < section.size() && section[i] == u'0') {
                ++p.expDigits;
                ++i;
            }
            // The inner loop stopped on the first character that is not part of the exponent;
            // stepping back lets the outer increment land on it.
            --i;
            continue;
        }
        if ((c == u'0' || c == u'#') && !p.scientific) {
            if (!digitsSeen) {
                p.prefix = text;
                text.clear();
            }
            digitsSeen = true;
            if (afterPoint) {
                ++p.maxFrac;
                // A "0" makes the "#" places before it mandatory too: "0.#0" gives minFrac 2 and
                // maxFrac 2.
                if (c == u'0')
                    p.minFrac = p.maxFrac;
            } else if (c == u'0') {
                ++p.minInt;
            }
            continue;
        }
        if (c == u'.' && !afterPoint && !p.scientific) {
            afterPoint = true;
            // A picture such as ".00" starts with the mark, which then ends the prefix as a
            // placeholder would and makes the section a numeric one.
            if (!digitsSeen) {
                p.prefix = text;
                text.clear();
                digitsSeen = true;
            }
            continue;
        }
        if (c == u',' && !p.scientific) {
            // A comma turns grouping on wherever it stands before the exponent, and its position
            // has no effect; a quoted comma is literal text.
            p.grouped = true;
            continue;
        }
        text += c;
    }
    p.hasDigits = digitsSeen;
    if (digitsSeen)
        p.suffix = text;
    else
        p.literal = text;
    return p;
}

QString ApplyPicture(const Picture& p, double value, bool withSign, const NumberFormat& f) {
    if (!p.hasDigits)
        return p.literal;
    QString body;
    double a = std::fabs(value);
    int exponent = 0;
    if (p.scientific && a != 0) {
        // One integer digit at least; the exponent moves the rest.
        const int intDigits = std::max(1, p.minInt);
        // The exponent is taken from the rounded digits, so a carry moves it: 9.996 in "0.00E+0"
        // rounds to 10 with exponent 1, is scaled to 0.9996 and prints "1.00E+1" instead of
        // "10.00E+0".
        const Digits sci = Rounded(Shortest(a), std::min(kMaxSignificant, intDigits + p.maxFrac));
        exponent = sci.exponent - (intDigits - 1);
        a = a / std::pow(10.0, exponent);
    }
    std::string integer, fraction;
    FixedParts(a, std::min(p.maxFrac, kMaxDecimals), integer, fraction);
    // FixedParts gave maxFrac decimals; zeros are dropped down to the mandatory ones, so 1.5 in
    // "0.0##" goes from "500" to "5".
    while (static_cast<int>(fraction.size()) > p.minFrac && !fraction.empty() && fraction.back() == '0')
        fraction.pop_back();
    // Without a "0" before the mark the integer zero is not shown: 0.5 in "#.##" prints ".5".
    if (integer == "0" && p.minInt == 0)
        integer.clear();
    while (static_cast<int>(integer.size()) < p.minInt)
        integer.insert(integer.begin(), '0');
    // Judged on the digits to be printed, so -0.001 in "0.00" prints "0.00" without a minus.
    const bool zero = AllZero(integer) && AllZero(fraction);
    // The minus goes before the prefix: -5 in "x0" prints "-x5".
    if (withSign && value < 0 && !zero)
        body += QLatin1Char('-');
    body += p.prefix;
    body += Grouped(integer, p.grouped, f.thousandSeparator);
    if (!fraction.empty()) {
        body += f.decimalSeparator;
        body += QLatin1String(fraction.c_str());
    }
    if (p.scientific) {
        body += p.expLetter;
        if (exponent < 0)
            body += QLatin1Char('-');
        else if (p.expPlus)
            body += QLatin1Char('+');
        QString e = QString::number(std::abs(exponent));
        while (e.size() < p.expDigits)
            e.prepend(QLatin1Char('0'));
        body += e;
    }
    body += p.suffix;
    return body;
}

// Splits at ";" outside quotes.
QStringList Sections(const QString& picture) {
    // Quotes stay in the pieces because ReadPicture interprets them. The last piece is added even
    // when empty, so the list has at least one entry and FormatFloat can read sections[0].
    QStringList out;
    QString cur;
    QChar quote;
    for (const QChar c : picture) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == u'"' || c == u'\'') {
            quote = c;
        } else if (c == u';') {
            out << cur;
            cur.clear();
            continue;
        }
        cur += c;
    }
    out << cur;
    return out;
}

} // namespace

NumberFormat GetNumberFormat() {
    if (!g_formatSet.load(std::memory_order_acquire))
        return SystemNumberFormat();
    NumberFormat f;
    f.decimalSeparator = QChar(g_decimal.load(std::memory_order_relaxed));
    f.thousandSeparator = QChar(g_thousand.load(std::memory_order_relaxed));
    return f;
}

void SetNumberFormat(const NumberFormat& format) {
    g_decimal.store(format.decimalSeparator.unicode(), std::memory_order_relaxed);
    g_thousand.store(format.thousandSeparator.unicode(), std::memory_order_relaxed);
    g_formatSet.store(true, std::memory_order_release);
}

void UseSystemNumberFormat() {
    // The stored separators stay as they are but are not read again until SetNumberFormat raises
    // the flag.
    g_formatSet.store(false, std::memory_order_release);
}

namespace {

char16_t CodeUnit(QChar c) {
    return c.unicode();
}
char16_t CodeUnit(char c) {
    // Going through unsigned char keeps bytes from 0x80 up from being sign-extended. Text and
    // marks are converted the same way, so they compare equal.
    return static_cast<unsigned char>(c);
}

// A number's characters for the converter: the first ones in place, a longer
// mantissa (however long: a cut one would change the value) on the heap.
class NumberChars {
public:
    void Put(char c) {
        // m_size counts all characters wherever they are stored, and View uses it to pick the
        // storage.
        if (m_size < sizeof m_short)
            m_short[m_size] = c;
        else
            Long().push_back(c);
        ++m_size;
    }
    std::string_view View() const {
        return m_size <= sizeof m_short ? std::string_view(m_short, m_size) : std::string_view(m_long);
    }

private:
    std::string& Long() {
        // The first character past the array moves the 48 stored ones over, so from then on m_long
        // holds the complete text and m_short is no longer read.
        if (m_long.empty())
            m_long.assign(m_short, sizeof m_short);
        return m_long;
    }
    char m_short[48];
    std::size_t m_size = 0;
    std::string m_long;
};

// ScanNumber over any text of characters; isMark tells the decimal mark.
template <class Text, class IsMark> qsizetype ScanNumberIn(Text text, IsMark isMark, double& value) {
    const auto n = static_cast<qsizetype>(text.size());
    const auto at = [&text](qsizetype k) { return CodeUnit(text[k]); };
    const auto isDigit = [&at](qsizetype k) { return at(k) >= u'0' && at(k) <= u'9'; };
    // Returns how many characters the number takes from the start, or 0 with `value` untouched
    // when there is none. "-12.5e3x" with mark '.' returns 7 and sets -12500.
    qsizetype i = 0;
    NumberChars buf;
    bool negative = false;
    if (i < n && (at(i) == u'+' || at(i) == u'-')) {
        // The sign is kept out of the buffer and applied at the end, so "-0" gives negative zero.
        negative = at(i) == u'-';
        ++i;
    }
    qsizetype digits = 0;
    qsizetype intDigits = 0;
    while (i < n && isDigit(i)) {
        buf.Put(static_cast<char>(at(i)));
        ++i;
        ++digits;
        ++intDigits;
    }
    if (i < n && isMark(at(i))) {
        qsizetype j = i + 1;
        qsizetype frac = 0;
        while (j < n && isDigit(j)) {
            ++j;
            ++frac;
        }
        // A mark counts if there is a digit on at least one side: "5." and ".5" are numbers, a
        // lone "." is not. For "5." no '.' goes into the buffer.
        if (digits + frac > 0) {
            if (frac > 0)
                buf.Put('.');
            for (qsizetype k = i + 1; k < j; ++k)
                buf.Put(static_cast<char>(at(k)));
            digits += frac;
            i = j;
        }
    }
    if (digits == 0)
        return 0;
    long long exponentValue = 0;
    if (i < n && (at(i) == u'e' || at(i) == u'E')) {
        qsizetype j = i + 1;
        bool expNegative = false;
        if (j < n && (at(j) == u'+' || at(j) == u'-')) {
            expNegative = at(j) == u'-';
            ++j;
        }
        const qsizetype start = j;
        while (j < n && isDigit(j)) {
            // Stops adding digits once the value reaches 100000, far beyond the range of a double,
            // so a long exponent cannot overflow the integer; the remaining digits are still
            // consumed.
            if (exponentValue < 100000)
                exponentValue = exponentValue * 10 + (at(j) - u'0');
            ++j;
        }
        if (j > start) { // an "e" without digits is not part of the number
            if (expNegative)
                exponentValue = -exponentValue;
            buf.Put('e');
            char e[24];
            const auto written = std::to_chars(e, e + sizeof e, exponentValue);
            for (const char* c = e; c < written.ptr; ++c)
                buf.Put(*c);
            i = j;
        }
    }
    const std::string_view chars = buf.View();
    double v = 0;
    const auto r = std::from_chars(chars.data(), chars.data() + chars.size(), v);
    if (r.ec == std::errc::result_out_of_range) {
        // Too large gives infinity, too small zero (a mantissa of zeros is zero anyway).
        const bool overflow = exponentValue + intDigits > 0 && !AllZero(chars);
        // On a range error from_chars leaves v unchanged and does not say which end was passed, so
        // the size is estimated: "1e400" gives 400 + 1, above zero, hence infinity; "1e-400" gives
        // -399, hence zero.
        v = overflow ? std::numeric_limits<double>::infinity() : 0.0;
    }
    value = negative ? -v : v;
    return i;
}

} // namespace

qsizetype ScanNumber(QStringView text, QChar decimalMark, double& value) {
    return ScanNumberIn(
        text, [decimalMark](char16_t c) { return c == decimalMark.unicode(); }, value);
}

qsizetype ScanNumber(std::string_view ascii, char decimalMark, char otherMark, double& value) {
    // Either mark is accepted, but just one of them in a number, as the scan looks for a mark
    // once.
    return ScanNumberIn(
        ascii,
        [decimalMark, otherMark](char16_t c) {
            return c == CodeUnit(decimalMark) || c == CodeUnit(otherMark);
        },
        value);
}

bool TextToFloat(QStringView text, QChar decimalMark, double& value) {
    qsizetype b = 0, e = text.size();
    while (b < e && IsBlank(text[b]))
        ++b;
    while (e > b && IsBlank(text[e - 1]))
        --e;
    const QStringView core = text.mid(b, e - b);
    double v = 0;
    // The scan must reach the end of the trimmed text, so "12 3" fails, and so does "1,234" with
    // '.' as the mark. `value` is written only on success.
    if (core.isEmpty() || ScanNumber(core, decimalMark, v) != core.size())
        return false;
    value = v;
    return true;
}

QString FloatToStr(double value) {
    return FloatToStr(value, GetNumberFormat());
}

namespace {

// FloatToStr's text with '.' for the decimal mark, into out; its length.
int FloatChars(double value, char* out) {
    // The buffer must hold kMaxFloatChars. No zero byte follows the text, so the returned length
    // is its only end.
    int k = 0;
    const auto put = [out, &k](char c) { out[k++] = c; };
    const auto putAll = [&put](const char* s) {
        while (*s)
            put(*s++);
    };
    if (!std::isfinite(value)) {
        putAll(std::isnan(value) ? "NAN" : value < 0 ? "-INF" : "INF");
        return k;
    }
    if (value == 0) {
        put('0');
        return k;
    }
    // Rounding comes before the form is chosen: 999999999999999.9 becomes 1 with exponent 15 and
    // is written "1E15".
    const Digits d = Rounded(Shortest(value), kMaxSignificant);
    if (value < 0)
        put('-');
    const int e = d.exponent;
    const int n = d.size;
    // Values from 1E-5 up to, but not including, 1E15 are written plainly: 0.00001 stays as it is,
    // 0.000001 becomes "1E-6".
    if (e < -5 || e >= kMaxSignificant) {
        put(d.digits[0]);
        if (n > 1) {
            put('.');
            putAll(d.digits + 1);
        }
        put('E');
        return static_cast<int>(std::to_chars(out + k, out + kMaxFloatChars, e).ptr - out);
    }
    if (e >= 0) {
        for (int i = 0; i <= e; ++i)
            put(i < n ? d.digits[i] : '0');
        if (n > e + 1) {
            put('.');
            putAll(d.digits + e + 1);
        }
    } else {
        put('0');
        put('.');
        for (int i = 0; i < -e - 1; ++i)
            put('0');
        putAll(d.digits);
    }
    return k;
}

} // namespace

QString FloatToStr(double value, const NumberFormat& f) {
    char chars[kMaxFloatChars];
    const int n = FloatChars(value, chars);
    QString out(n, Qt::Uninitialized);
    QChar* o = out.data();
    // FloatChars writes '.' only as the decimal mark, so exchanging it character by character is
    // enough. The loop also fills the whole string, which was created uninitialised.
    for (int i = 0; i < n; ++i)
        o[i] = chars[i] == '.' ? f.decimalSeparator : QLatin1Char(chars[i]);
    return out;
}

int FloatToChars(double value, std::string_view decimalMark, char* out) {
    char chars[kMaxFloatChars];
    const int n = FloatChars(value, chars);
    const auto mark = static_cast<const char*>(std::memchr(chars, '.', static_cast<std::size_t>(n)));
    // Texts without a mark, such as "NAN" or "12", are copied as they are; a mark of more than 4
    // bytes is not used and '.' stays. With a 4-byte mark, `out` needs three bytes more than the
    // plain text.
    if (!mark || decimalMark.size() > 4) {
        std::memcpy(out, chars, static_cast<std::size_t>(n));
        return n;
    }
    const auto before = static_cast<std::size_t>(mark - chars);
    const auto after = static_cast<std::size_t>(n) - before - 1;
    std::memcpy(out, chars, before);
    std::memcpy(out + before, decimalMark.data(), decimalMark.size());
    std::memcpy(out + before + decimalMark.size(), mark + 1, after);
    return static_cast<int>(before + decimalMark.size() + after);
}

QString FormatFixed(double value, int decimals, bool grouped, const NumberFormat& f) {
    if (!std::isfinite(value))
        return NonFinite(value);
    decimals = std::clamp(decimals, 0, kMaxDecimals);
    std::string integer, fraction;
    FixedParts(value, decimals, integer, fraction);
    QString out;
    // The sign depends on the digits shown: -0.004 at 2 decimals gives "0.00".
    if (value < 0 && !(AllZero(integer) && AllZero(fraction)))
        out += QLatin1Char('-');
    out += Grouped(integer, grouped, f.thousandSeparator);
    if (decimals > 0) {
        out += f.decimalSeparator;
        out += QLatin1String(fraction.c_str());
    }
    return out;
}

QString FormatFloat(const QString& picture, double value) {
    return FormatFloat(picture, value, GetNumberFormat());
}

QString FormatFloat(const QString& picture, double value, const NumberFormat& f) {
    if (!std::isfinite(value))
        return NonFinite(value);
    if (picture.isEmpty())
        return FloatToStr(value, f);
    const QStringList sections = Sections(picture);
    // Sections stand for positive, negative and zero values in that order, and an empty or absent
    // one falls back to the first. The choice uses the value before rounding.
    if (value == 0 && sections.size() >= 3 && !sections[2].isEmpty())
        return ApplyPicture(ReadPicture(sections[2]), value, false, f);
    // The negative section gets no automatic minus, since its own text marks the sign: -2.5 in
    // "0.0;(0.0)" prints "(2.5)".
    if (value < 0 && sections.size() >= 2 && !sections[1].isEmpty())
        return ApplyPicture(ReadPicture(sections[1]), value, false, f);
    return ApplyPicture(ReadPicture(sections[0]), value, true, f);
}

} // namespace Torvel

using Torvel::NumberFormat;

namespace {

QString PlatformTrim(const QString& text) {
    qsizetype b = 0, e = text.size();
    while (b < e && text[b].unicode() <= u' ')
        ++b;
    while (e > b && text[e - 1].unicode() <= u' ')
        --e;
    return text.mid(b, e - b);
}

// The text with every "." and "," that is not the decimal separator made one.
QString UnifyDecimalMarks(const QString& text, QChar decimal) {
    QString s = text;
    // A text with both marks ends up with two decimal marks: with '.' as the separator "1,234.5"
    // becomes "1.234.5", which TextToFloat rejects.
    for (QChar& c : s)
        if ((c == u'.' || c == u',') && c != decimal)
            c = decimal;
    return s;
}

} // namespace

QString RemoveSep(const QString& text) {
    const QString t = PlatformTrim(text);
    if (t.isEmpty())
        return text;
    QString s = t;
    s.remove(Torvel::GetNumberFormat().thousandSeparator);
    // Taking out separators can leave blanks at an end, as in "5 ,", hence the second trim.
    return PlatformTrim(s);
}

QString AddSep(const QString& text, bool dropZeros) {
    const QString trimmed = PlatformTrim(text);
    if (trimmed.isEmpty())
        return text;
    const NumberFormat f = Torvel::GetNumberFormat();
    double value = 0;
    // Text that is not a number comes back exactly as given, blanks included.
    if (!Torvel::TextToFloat(UnifyDecimalMarks(trimmed, f.decimalSeparator), f.decimalSeparator, value))
        return text;
    // Decimals: the digits after the first decimal mark, as typed.
    int decimals = 0;
    bool keepMark = false;
    const qsizetype point = trimmed.indexOf(u'.');
    const qsizetype comma = trimmed.indexOf(u',');
    // The earlier of the two marks, or the one that is present, or -1 when there is neither.
    const qsizetype first = point < 0 ? comma : comma < 0 ? point : std::min(point, comma);
    if (first >= 0) {
        qsizetype i = first + 1;
        int zeros = 0;
        while (i < trimmed.size() && trimmed[i].isDigit()) {
            // Length of the current run of zeros, so after the loop it is the count of trailing
            // ones: "1234.500" has 3 decimals and 2 zeros, and dropZeros leaves 1, giving 1,234.5
            // with ',' and '.' as separators.
            zeros = trimmed[i] == u'0' ? zeros + 1 : 0;
            ++decimals;
            ++i;
        }
        // A mark with no digits after it is put back at the end, so "1234." keeps its mark unless
        // dropZeros is set.
        keepMark = decimals == 0;
        if (dropZeros) {
            if (zeros == decimals) {
                decimals = 0;
                keepMark = false;
            } else {
                decimals -= zeros;
            }
        }
    }
    QString out = Torvel::FormatFixed(value, decimals, true, f);
    if (keepMark)
        out += f.decimalSeparator;
    return out;
}

QString AddSep(double value) {
    const NumberFormat f = Torvel::GetNumberFormat();
    if (!std::isfinite(value))
        return Torvel::FloatToStr(value, f);
    const QString s = Torvel::FloatToStr(value, f);
    int decimals = 0;
    const qsizetype mark = s.indexOf(f.decimalSeparator);
    const qsizetype exp = s.indexOf(u'E');
    if (mark >= 0)
        decimals = static_cast<int>((exp < 0 ? s.size() : exp) - mark - 1);
    if (exp >= 0) {
        const int e = s.mid(exp + 1).toInt();
        // A negative exponent adds decimals: 1.5E-7 has 1 and gets 1 + 7 = 8, printing 0.00000015.
        // A positive one is at least 15, where the 15 digits leave no fraction.
        decimals = e < 0 ? decimals - e : 0;
    }
    return Torvel::FormatFixed(value, decimals, true, f);
}

double StrToDouble(const QString& text) {
    const QChar decimal = Torvel::GetNumberFormat().decimalSeparator;
    const QString s = UnifyDecimalMarks(text, decimal);
    // Empty text or a lone sign gives NaN, while other text that is not a number gives 0. Blanks
    // are not trimmed before this test, so a text of spaces gives 0.
    if (s.isEmpty() || s == QLatin1String("-") || s == QLatin1String("+"))
        return std::numeric_limits<double>::quiet_NaN();
    double value = 0;
    if (!Torvel::TextToFloat(s, decimal, value))
        return 0;
    return value;
}

QString DoubleToText(double value) {
    if (!std::isfinite(value))
        return Torvel::FloatToStr(value);
    // Above 1000 the text has up to 15 significant digits and a comma as the mark whatever the
    // number format: 1234.5 gives "1234,5". Other finite values, including all negative ones, use
    // the current format with at most 12 decimals.
    if (value > 1000) {
        char buf[64];
        const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 15);
        QString out = QString::fromLatin1(buf, r.ptr - buf);
        out.replace(QLatin1Char('.'), QLatin1Char(','));
        return out;
    }
    return Torvel::FormatFloat(QStringLiteral("0.############"), value);
}
