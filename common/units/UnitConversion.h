#pragma once
// Conversions between the keys of the unit table (a fixed table of 71 one-step
// conversions, a numeric formula per conversion identifier, and the search for
// a one- or two-step path) and value texts with the SI prefix that brings the
// value into 1..999.
#include <QString>

int GetModeCount(); // 71
// Row getters; index 0..70 (not checked).
QString GetModeSrc(int index);
QString GetModeDst(int index);
int GetIDByMode(int index);
bool GetModePlain(int index);
// Number of the first row with the identifier counted from 1; 72 when none has it.
int GetModeByID(int id);

// value converted by the identifier's formula; a negative identifier asks for
// the inverse. second: the imaginary part or phase (radians) of a complex
// value, the load resistance, the bandwidth or the factor, as the formula needs.
// An identifier without a formula reports and gives NaN.
long double PlainConvert(int id, double value, double second);
// value converted from one unit to another (keys or display texts).
long double PlainConvert(const QString& source, const QString& target, double value, double second);
// The one- or two-step conversion path; false when there is none (first may be set).
[[nodiscard]] bool GetConversionID(const QString& source, const QString& target, int& first, int& second);

// Splits value into a mantissa in 1..999 and a power of ten that is a multiple
// of 3 (-12..12); units in decibels, degrees, per cent, radians and kelvin keep
// the value as it is.
void CalcOptimalValue(double value, double& mantissa, int& exponent, const QString& units);
// "<mantissa> <prefix><units>", rounded to the decimals the unit table gives
// for the prefixed unit.
QString OptimalValueToString(double mantissa, int exponent, const QString& units, const QString& format,
                             bool fixedDigits);
QString CalcOptimalValueString(double value, const QString& units, const QString& format = QString(),
                               bool fixedDigits = false);
// "0." followed by digits zeros.
QString CreateFixedFloatFormat(int digits);
