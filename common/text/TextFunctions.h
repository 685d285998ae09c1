#pragma once
// Small text functions shared by the whole system: code page 1251 <-> wide
// text, Latin transliteration, rounding, trimming, tokens and narrow path
// pieces. Wide text is QString; 8-bit text is std::string / QByteArray.
#include <QByteArray>
#include <QString>
#include <string>
#include <string_view>

// ---- Code page 1251 ----------------------------------------------------
// Every byte is read as code page 1251 (the whole input, embedded zero bytes
// included). The conversion uses a fixed table and never touches the locale,
// so it is safe on any thread.
QString AtoU(const char* text);
QString AtoU(std::string_view text);
QString AtoU(const std::string& text);
QString AtoU(const QByteArray& text);
// Wide text passed through code page 1251 and back: characters the code page
// lacks become '?'.
QString AtoU(const QString& text);
// Appends the code page 1251 text to out, decoded in place: no string of
// its own is made besides out (a line of a hundred megabytes costs only
// what out grows by).
void AppendAtoU(QString& out, std::string_view text);
// Wide text written in code page 1251; a character the code page lacks
// becomes '?' (one per character, surrogate pairs included).
std::string UtoA(const QString& text);
std::string UtoA(QStringView text);

// Appends the Latin form of source to target.
void Transliterate(const QString& source, QString& target);

// ---- Rounding ----------------------------------------------------------
enum EDigitRoundMode : int { edrmNearest = 0, edrmFloor = 1, edrmCeil = 2 };

// value rounded to a multiple of 10^power (power -3: thousandths). Nearest
// rounds halves away from zero; NaN comes back unchanged; an unknown mode gives 0.
double round_to(double value, int power, EDigitRoundMode mode);
// value rounded to the given number of significant figures; 0 and NaN come back.
double round_to_SignificantFigures(double value, int figures);

// ---- Standard-string helpers ------------------------------------------
QString TrimLeftChars(const QString& text, const QString& chars);
QString TrimRightChars(const QString& text, const QString& chars);
QString TrimChars(const QString& text, const QString& chars);
// The text without blanks, tabs, CR and LF at its ends (no other white space,
// unlike QString::trimmed).
QStringView TrimBlanks(QStringView text);
// Upper case of the plain Latin letters a..z only; every other character stays.
QString UpperCaseW(const QString& text);

// The n-th field (from 0) of text split at separator; empty beyond the last.
std::string GetToken(const std::string& text, char separator, int n);
QString GetToken(const QString& text, QChar separator, int n);
// Number of separators plus one (1 for an empty text).
int GetTokenCount(const std::string& text, char separator);
int GetTokenCount(const QString& text, QChar separator);

// value in the radix (2..36, lower-case digits); a negative value has a minus
// sign in radix 10 and is read as unsigned 32-bit in any other radix.
std::string NarrowIntToStr(int value, int radix);

// File name without folders and extension, the extension without its point,
// and both joined (no point when there is no extension).
std::string NarrowFileTitle(const std::string& path);
std::string NarrowFileExt(const std::string& path);
std::string NarrowFileName(const std::string& path);
