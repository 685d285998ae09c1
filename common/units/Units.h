#pragma once
// Measurement units and SI prefixes: the prefix table (letters in either
// keyboard layout), the unit table (display texts, quantity names, display
// precision and scale) and StringToValue, the reader of every numeric reply
// and every typed value.
#include <QString>
#include <QStringView>

// The number at the start of text with an optional SI prefix and the literal
// unit suffix `units` (compared exactly, case-sensitive), in the base unit.
// Without a prefix the value is scaled by 10^power when the text carries no
// unit, by 1 when it does. NaN when no number starts the text or the prefix
// or unit does not fit; 0 for a number that reads as zero whatever follows.
long double StringToValue(QStringView text, QStringView units, int power = 0);
inline long double StringToValue(const QString& text, const QString& units, int power = 0) {
    return StringToValue(QStringView(text), QStringView(units), power);
}

// Decimal exponent of a prefix (translated Cyrillic, Latin, or a letter on the
// same key of the other keyboard layout); 0 for the empty text, -1 for no prefix.
int KelFactorBySubMultiplyUnit(QStringView prefix);
inline int KelFactorBySubMultiplyUnit(const QString& prefix) {
    return KelFactorBySubMultiplyUnit(QStringView(prefix));
}
// Translated Cyrillic prefix of exactly that exponent (12, 9, ..., -12); empty otherwise.
QString KelSubMultiplyUnitByFactor(int power);

// Characters before the first blank, or the whole length without one.
int DigitCount(const QString& text);

// Unit table look-ups by key (case-sensitive; the last row with the key wins).
QString GetUnitsString(const QString& key);    // translated Russian text; the key when unknown
QString GetEnUnitsString(const QString& key);  // translated English text; the key when unknown
QString GetExUnitsString(const QString& key);  // second-component text; empty when unknown
QString GetQuantityString(const QString& key); // translated quantity; the key when unknown
int GetUnitsFractionSize(const QString& key);  // display decimals; 6 when unknown
int GetUnitsFSM(const QString& key);           // decimal exponent; 0 when unknown
// "Quantity [unit]", or whichever of the two is not empty.
QString GetDescriptionString(const QString& key);
// Key of the unit named by a key or a display text (the last row wins); empty for none.
QString GetUnitsNotation(const QString& text);
int GetUnitsCount();
// The translated "дБ" for any text containing it ("дБм", "дБмкВ"); others unchanged.
QString TrimDecibels(const QString& units);

namespace Torvel {
// Display decimals of the last unit-table row whose translated Russian text is
// text ("МГц" 7, "мкс" 6); 0 when no row has it.
int FractionSizeOfUnitText(const QString& text);
} // namespace Torvel
