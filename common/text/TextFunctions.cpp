/*
 * Converts text between code page 1251 and UTF-16, and holds small helpers for transliteration,
 * rounding, trimming, splitting, integer formatting and file names. One table drives both
 * directions of the code page: decoding indexes it by byte, encoding searches a sorted copy of it
 * built on first use. That copy is the only state kept between calls, and it does not change once
 * built. The AtoU overloads end in one decoding loop, and rounding to significant figures goes
 * through round_to. The file name functions first cut the path down with one shared helper, so
 * they agree on where the name begins.
 */
#include "text/TextFunctions.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

namespace {

// Code page 1251, bytes 0x80..0xFF. 0x98 has no character of its own; it maps
// to U+0098 both ways so that no byte is lost on a round trip.
constexpr std::array<char16_t, 128> kCp1251High = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A,
    0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x0098, 0x2122,
    0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6,
    0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456,
    0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457, 0x0410,
    0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, 0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D,
    0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427, 0x0428, 0x0429, 0x042A,
    0x042B, 0x042C, 0x042D, 0x042E, 0x042F, 0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F, 0x0440, 0x0441, 0x0442, 0x0443, 0x0444,
    0x0445, 0x0446, 0x0447, 0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F};

// (character, byte) for the upper half, sorted by character for the reverse lookup.
struct ReverseEntry {
    char16_t ch;
    unsigned char byte;
};
// Built once, on the first call; the language makes that initialisation of a local static
// thread-safe. The order by character must hold, because EncodeCp1251 finds entries by binary
// search.
const std::array<ReverseEntry, 128>& ReverseTable() {
    static const std::array<ReverseEntry, 128> table = [] {
        std::array<ReverseEntry, 128> t{};
        for (int i = 0; i < 128; ++i)
            t[i] = {kCp1251High[i], static_cast<unsigned char>(0x80 + i)};
        std::sort(t.begin(), t.end(),
                  [](const ReverseEntry& a, const ReverseEntry& b) { return a.ch < b.ch; });
        return t;
    }();
    return table;
}

// ASCII maps to itself and skips the search. A lone surrogate is not in the table, so it ends as
// '?' like other characters without a byte. Example: U+0410 is found with byte 0xC0.
char EncodeCp1251(char32_t c) {
    if (c < 0x80)
        return static_cast<char>(c);
    if (c > 0xFFFF)
        return '?';
    const auto& t = ReverseTable();
    auto it = std::lower_bound(t.begin(), t.end(), c,
                               [](const ReverseEntry& e, char32_t v) { return char32_t(e.ch) < v; });
    if (it != t.end() && char32_t(it->ch) == c)
        return static_cast<char>(it->byte);
    return '?';
}

// Writes exactly size characters, one per byte, so dst must have room for that many. No terminator
// is written.
void DecodeCp1251(const char* data, std::size_t size, QChar* dst) {
    std::size_t i = 0;
    while (i < size) {
        // Eight ASCII bytes at a time are widened as they are (a long Latin
        // text decodes at the speed of a copy).
        if (size - i >= 8) {
            std::uint64_t w;
            // Copying into w avoids a misaligned read, since data + i may be at any address.
            std::memcpy(&w, data + i, 8);
            // The mask picks the top bit of each of the eight bytes, so zero means all are below
            // 0x80, whatever the byte order of the machine. Otherwise one byte goes through the
            // table and the test is tried again from the next position.
            if ((w & 0x8080808080808080ull) == 0) {
                for (std::size_t k = 0; k < 8; ++k)
                    dst[i + k] = QChar(char16_t(static_cast<unsigned char>(data[i + k])));
                i += 8;
                continue;
            }
        }
        const auto b = static_cast<unsigned char>(data[i]);
        dst[i] = QChar(b < 0x80 ? char16_t(b) : kCp1251High[b - 0x80]);
        ++i;
    }
}

QString DecodeCp1251(const char* data, std::size_t size) {
    // The characters start out uninitialised, which is fine only because the decoder fills every
    // one of them.
    QString out(static_cast<qsizetype>(size), Qt::Uninitialized);
    DecodeCp1251(data, size, out.data());
    return out;
}

// Latin forms of А..я (U+0410..U+044F), then Ё and ё.
constexpr const char* kTranslitUpper[32] = {"A",  "B",  "V",  "G",    "D",  "E", "Zh", "Z", "I",  "I", "K",
                                            "L",  "M",  "N",  "O",    "P",  "R", "S",  "T", "U",  "F", "Kh",
                                            "Ts", "Ch", "Sh", "Shch", "Ie", "Y", "",   "E", "Iu", "Ia"};
// Indexed like the upper-case table, by distance from the first letter of the range. The empty
// entry is the soft sign, which leaves no trace in the Latin text.
constexpr const char* kTranslitLower[32] = {"a",  "b",  "v",  "g",    "d",  "e", "zh", "z", "i",  "y", "k",
                                            "l",  "m",  "n",  "o",    "p",  "r", "s",  "t", "u",  "f", "kh",
                                            "ts", "ch", "sh", "shch", "ie", "y", "",   "e", "iu", "ia"};

// Callers pass the magnitude of the power and choose between multiplying and dividing, because
// fractions such as 0.001 have no exact double.
double Pow10(int power) {
    return std::pow(10.0, power);
}

} // namespace

// This overload stops at the first zero byte, as it has no length to go by; the others take the
// size from their argument. Null gives a null string.
QString AtoU(const char* text) {
    return text ? AtoU(std::string_view(text)) : QString();
}
QString AtoU(std::string_view text) {
    return DecodeCp1251(text.data(), text.size());
}
QString AtoU(const std::string& text) {
    return DecodeCp1251(text.data(), text.size());
}
QString AtoU(const QByteArray& text) {
    return DecodeCp1251(text.constData(), static_cast<std::size_t>(text.size()));
}
// The result can be shorter than the input: a surrogate pair comes back as a single '?'.
QString AtoU(const QString& text) {
    return AtoU(UtoA(text));
}

void AppendAtoU(QString& out, std::string_view text) {
    const qsizetype at = out.size();
    out.resize(at + static_cast<qsizetype>(text.size()));
    // The pointer is taken after the resize, which may move the buffer; the old length marks where
    // the new characters go.
    DecodeCp1251(text.data(), text.size(), out.data() + at);
}

std::string UtoA(const QString& text) {
    return UtoA(QStringView(text));
}

std::string UtoA(QStringView text) {
    std::string out;
    out.reserve(static_cast<std::size_t>(text.size()));
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        // A pair is one character in two units, so both are consumed for one '?'. Without the
        // extra step it would give two.
        if (c.isHighSurrogate() && i + 1 < n && text[i + 1].isLowSurrogate()) {
            out.push_back('?');
            ++i;
            continue;
        }
        out.push_back(EncodeCp1251(c.unicode()));
    }
    return out;
}

void Transliterate(const QString& source, QString& target) {
    // Two Latin letters per source character is only an estimate; the string still grows if longer
    // forms such as "Shch" need more. Text already in target is kept.
    target.reserve(target.size() + source.size() * 2);
    for (const QChar c : source) {
        const char16_t u = c.unicode();
        if (u >= 0x0410 && u <= 0x042F)
            target += QLatin1String(kTranslitUpper[u - 0x0410]);
        else if (u >= 0x0430 && u <= 0x044F)
            target += QLatin1String(kTranslitLower[u - 0x0430]);
        else if (u == 0x0401)
            target += QLatin1Char('E');
        else if (u == 0x0451)
            target += QLatin1Char('e');
        else
            target += c;
    }
}

// Scales so that the wanted digit becomes the units digit, rounds to a whole number and scales
// back. Example: 2.36 with power -1 becomes 23.6, then 24, then 2.4; 1250 with power 2 becomes
// 12.5, then 13, then 1300.
double round_to(double value, int power, EDigitRoundMode mode) {
    if (std::isnan(value))
        return value;
    // Scaling by an exact power of ten (and dividing back for negative powers)
    // keeps results such as 2.4 the nearest double to the decimal.
    const bool fraction = power < 0;
    const double scale = Pow10(fraction ? -power : power);
    const double q = fraction ? value * scale : value / scale;
    double r;
    switch (mode) {
    case edrmNearest:
        // Halves away from zero; zero itself comes back as negative zero.
        r = value == 0 ? -0.0 : std::round(q);
        break;
    case edrmFloor:
        // Floor goes towards minus infinity, not towards zero: -2.35 with power -1 gives -2.4.
        r = std::floor(q);
        break;
    case edrmCeil:
        r = std::ceil(q);
        break;
    default:
        return 0;
    }
    return fraction ? r / scale : r * scale;
}

double round_to_SignificantFigures(double value, int figures) {
    // Zero and infinity must leave here, since their logarithm is not finite and could not be cast
    // to int.
    if (value == 0 || !std::isfinite(value))
        return value;
    // e is the number of decimal places to shift so that the wanted figures stand before the
    // decimal point. For 1234.5 and 2 figures the logarithm rounds up to 4, so e is -2: 12.345
    // rounds to 12 and returns as 1200. For 0.01234, e is 3 and the result is 0.012.
    const int e = figures - static_cast<int>(std::ceil(std::log10(std::fabs(value))));
    const double scale = Pow10(std::abs(e));
    const double scaled = e >= 0 ? value * scale : value / scale;
    const double r = round_to(scaled, 0, edrmNearest);
    return e >= 0 ? r / scale : r * scale;
}

// chars is a set of single characters, not a prefix; an empty set trims nothing.
QString TrimLeftChars(const QString& text, const QString& chars) {
    qsizetype i = 0;
    while (i < text.size() && chars.contains(text[i]))
        ++i;
    return text.mid(i);
}

QString TrimRightChars(const QString& text, const QString& chars) {
    qsizetype n = text.size();
    while (n > 0 && chars.contains(text[n - 1]))
        --n;
    return text.left(n);
}

QString TrimChars(const QString& text, const QString& chars) {
    return TrimRightChars(TrimLeftChars(text, chars), chars);
}

// The result is a view into the caller's text and is valid only as long as that text is. A text of
// blanks alone gives an empty view, as the second loop stops at b.
QStringView TrimBlanks(QStringView text) {
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; };
    qsizetype b = 0, e = text.size();
    while (b < e && blank(text[b]))
        ++b;
    while (e > b && blank(text[e - 1]))
        --e;
    return text.mid(b, e - b);
}

QString UpperCaseW(const QString& text) {
    QString out = text;
    for (QChar& c : out)
        if (c.unicode() >= u'a' && c.unicode() <= u'z')
            c = QChar(char16_t(c.unicode() - u'a' + u'A'));
    return out;
}

// Skips n separators, then takes everything up to the next one or the end. For "a;b;c" and n = 1,
// pos moves to 2, the next separator is at 3, and the field is "b". Adjacent separators enclose an
// empty field.
std::string GetToken(const std::string& text, char separator, int n) {
    if (n < 0)
        return {};
    std::size_t pos = 0;
    for (int passed = 0; passed < n; ++passed) {
        pos = text.find(separator, pos);
        if (pos == std::string::npos)
            return {};
        // After a separator at the very end pos equals the length, which substr accepts and
        // answers with an empty field.
        ++pos;
    }
    const std::size_t end = text.find(separator, pos);
    return text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
}

QString GetToken(const QString& text, QChar separator, int n) {
    if (n < 0)
        return {};
    qsizetype pos = 0;
    for (int passed = 0; passed < n; ++passed) {
        pos = text.indexOf(separator, pos);
        if (pos < 0)
            return {};
        ++pos;
    }
    const qsizetype end = text.indexOf(separator, pos);
    // A length of -1 makes mid take the rest of the text.
    return text.mid(pos, end < 0 ? -1 : end - pos);
}

// Valid field numbers for GetToken run from 0 to this count minus one; "a;b;" has 3 fields, the
// last one empty.
int GetTokenCount(const std::string& text, char separator) {
    return static_cast<int>(std::count(text.begin(), text.end(), separator)) + 1;
}

int GetTokenCount(const QString& text, QChar separator) {
    return static_cast<int>(text.count(separator)) + 1;
}

std::string NarrowIntToStr(int value, int radix) {
    if (radix < 2 || radix > 36)
        return {};
    static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    const bool negative = radix == 10 && value < 0;
    // Negating in unsigned arithmetic also works for the smallest int, whose magnitude does not
    // fit in an int. In other radices the bit pattern is used as it is, so -1 in radix 16 gives
    // "ffffffff".
    std::uint32_t v = negative ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
    std::string out;
    // Digits come out lowest first and are reversed at the end, the sign with them. The body runs
    // at least once, so 0 gives "0".
    do {
        out.push_back(kDigits[v % static_cast<std::uint32_t>(radix)]);
        v /= static_cast<std::uint32_t>(radix);
    } while (v);
    if (negative)
        out.push_back('-');
    std::reverse(out.begin(), out.end());
    return out;
}

namespace {
// The last path component: after the last '/' or '\' (both separate folders
// in stored names), and after a drive letter's colon.
std::string_view BaseName(std::string_view path) {
    // The colon is looked at only when there is no slash, so "C:a.txt" gives "a.txt". The returned
    // view points into path, which must outlive it.
    const auto slash = path.find_last_of("/\\");
    if (slash != std::string_view::npos)
        path.remove_prefix(slash + 1);
    else if (path.size() >= 2 && path[1] == ':')
        path.remove_prefix(2);
    return path;
}
} // namespace

std::string NarrowFileTitle(const std::string& path) {
    const std::string_view name = BaseName(path);
    // The last point divides title from extension: "a.tar.gz" splits into "a.tar" and "gz", and
    // ".cfg" into an empty title and "cfg".
    const auto dot = name.rfind('.');
    return std::string(dot == std::string_view::npos ? name : name.substr(0, dot));
}

std::string NarrowFileExt(const std::string& path) {
    const std::string_view name = BaseName(path);
    const auto dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string() : std::string(name.substr(dot + 1));
}

std::string NarrowFileName(const std::string& path) {
    const std::string ext = NarrowFileExt(path);
    const std::string_view name = BaseName(path);
    // A name that ends in its point keeps it; only a missing extension adds none.
    if (ext.empty() && (name.empty() || name.back() != '.'))
        return NarrowFileTitle(path);
    // For "a." the extension is empty, yet the point is added back, giving "a." again.
    return NarrowFileTitle(path) + "." + ext;
}
