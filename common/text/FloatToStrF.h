#pragma once
// Number texts in one of the five float formats the controls offer, with the
// decimal mark and the thousands separator of the user's number format.
#include "text/NumberText.h"

#include <QString>

enum TFloatFormat : unsigned char { ffGeneral, ffExponent, ffFixed, ffNumber, ffCurrency };

namespace Torvel {

// precision: significant digits (1..18). digits: for ffGeneral and
// ffExponent the least count of exponent digits (0..4), for the others the
// count of decimals (0..18).
//  ffGeneral  shortest text with up to `precision` significant digits; plain
//             while the integer part fits in `precision` digits and the value
//             is at least 1E-5, else "1,5E-7" (exponent sign only when negative)
//  ffExponent "-d,ddd...E+dddd" with `precision` digits in all
//  ffFixed    "-ddd,dd" with `digits` decimals; digits beyond `precision`
//             significant ones are zeros; a value with more integer digits
//             than `precision` falls back to ffGeneral
//  ffNumber   ffFixed with the integer part grouped in threes
//  ffCurrency as ffNumber (no currency sign: nothing here shows money)
// NaN and infinities give "NAN", "INF" and "-INF".
QString FloatToStrF(double value, TFloatFormat format, int precision, int digits);
QString FloatToStrF(double value, TFloatFormat format, int precision, int digits, const NumberFormat& f);

} // namespace Torvel
