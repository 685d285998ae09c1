#pragma once
// Number texts in the user's number format: thousands separators, both
// decimal marks, display texts of doubles, and the general number writers
// (shortest text, fixed decimals, picture formats) they are built from.
#include <QString>
#include <QStringView>
#include <string>
#include <string_view>

namespace Torvel {

// The most digits after the decimal mark any number text here writes.
inline constexpr int kMaxDecimals = 18;

// The decimal and thousands separators every number text here uses. They come
// from the system locale unless the program (or a test) sets its own.
struct NumberFormat {
    QChar decimalSeparator = QLatin1Char('.');
    QChar thousandSeparator = QLatin1Char(',');
};
NumberFormat GetNumberFormat();
void SetNumberFormat(const NumberFormat& format);
// Forgets a format set with SetNumberFormat; the system locale's is used again.
void UseSystemNumberFormat();

// Reads a decimal number (optional sign, digits with an optional decimal mark
// and fraction, an optional exponent) at the start of text. Returns the count
// of characters read, 0 when no number starts there; value is set then.
qsizetype ScanNumber(QStringView text, QChar decimalMark, double& value);
// The same over ASCII text, either mark read as the decimal mark.
qsizetype ScanNumber(std::string_view ascii, char decimalMark, char otherMark, double& value);
// True when the whole text, blanks around it aside, is such a number.
[[nodiscard]] bool TextToFloat(QStringView text, QChar decimalMark, double& value);

// Shortest general text with up to 15 significant digits: fixed form for
// 1e-5 <= |value| < 1e15, else "1,5E-7" style; "NAN", "INF", "-INF".
QString FloatToStr(double value);
QString FloatToStr(double value, const NumberFormat& format);
// The most bytes FloatToChars writes.
inline constexpr int kMaxFloatChars = 32;
// FloatToStr's text in UTF-8 into out, which has room for kMaxFloatChars;
// decimalMark is the format's mark in UTF-8 (a longer one than 4 bytes is
// written as a point); the length. A long run of numbers costs no string
// per number.
int FloatToChars(double value, std::string_view decimalMark, char* out);
// value with exactly `decimals` decimals (0..18), at most 15 significant
// digits shown (further digits are zeros); grouped in threes when asked.
QString FormatFixed(double value, int decimals, bool grouped, const NumberFormat& format);
// Picture format: "0" digit, "#" optional digit, "." decimal mark, "," grouping,
// "E+"/"E-" exponent, quoted literals, ";" sections (positive;negative;zero).
// An empty picture gives FloatToStr.
QString FormatFloat(const QString& picture, double value);
QString FormatFloat(const QString& picture, double value, const NumberFormat& format);

} // namespace Torvel

// The text without thousands separators; a blank text comes back unchanged.
QString RemoveSep(const QString& text);
// The number of text with thousands separators and as many decimals as the text
// had (trailing zeros dropped when asked). A text that is no number comes back
// unchanged.
QString AddSep(const QString& text, bool dropZeros);
// value with thousands separators and the decimals of its shortest text.
QString AddSep(double value);
// The number of text, "." and "," both read as the decimal mark. "", "-" and
// "+" give NaN; any other text that is no number gives 0. Never throws.
double StrToDouble(const QString& text);
// Display text of a number: above 1000 up to 15 significant digits with ","
// as the decimal mark; otherwise "0.############" in the user's format.
QString DoubleToText(double value);
