/*
 * Converts measured values between units and turns a value into text with an SI prefix. For a
 * conversion by name, GetConversionID reduces both names to unit keys and finds one or two rows of
 * kModes; PlainConvert then feeds their signed identifiers in turn to Convert, which holds the
 * formulas. For display, CalcOptimalValue splits a value into mantissa and exponent, and
 * OptimalValueToString joins these with the prefix, the unit and the decimals of the unit table.
 * The code here keeps no state between calls.
 */
#include "units/UnitConversion.h"

#include "core/Assert.h"
#include "text/NumberText.h"
#include "text/TextFunctions.h"
#include "core/Translate.h"
#include "units/Units.h"

#include <cmath>
#include <limits>
#include <numbers>

namespace {

// One direct conversion between two unit keys. id selects the case in Convert, so rows with the
// same arithmetic share one; plain is handed out by GetModePlain and plays no part in the path
// search or the formulas.
struct ConversionRow {
    const char* source;
    const char* target;
    int id;
    bool plain;
};

// Row order matters: GetModeByID returns the first row with an identifier, and the two-step search
// takes its middle unit from the first row that mentions the source. A new row means raising this
// bound and kModeCount together.
constexpr ConversionRow kModes[71] = {
    {"dB(P)", "tms(P)", 301, true},
    {"dB(P)", "K", 2, true},
    {"tms(P)", "dB(P)", 300, true},
    {"tms(P)", "K", 303, true},
    {"K", "tms(P)", 5, true},
    {"K", "dB(P)", 6, true},
    {"rad", "phase", 7, true},
    {"Hz", "kHz", 212, true},
    {"dBm", "mW", 209, true},
    {"mW", "dBm", 208, true},
    {"mW", "W", 212, true},
    {"mW", "dBW", 211, true},
    {"mW", "dBV", 205, true},
    {"mW", "dBmV", 206, true},
    {"mW", "dBuV", 207, true},
    {"mW", "V", 200, true},
    {"mW", "mV", 201, true},
    {"mW", "uV", 202, true},
    {"mW", "nV", 203, true},
    {"mW/tms", "dBc/Hz", 213, true},
    {"mW", "SGram", 220, true},
    {"mW", "SGramWF", 221, true},
    {"mW", "SGramHM", 222, true},
    {"SGramWF", "SGram", 223, true},
    {"SGramWF", "SGramHM", 224, true},
    {"mV", "uV", 16, true},
    {"mV", "V", 212, true},
    {"mV", "mW", 204, true},
    {"dB(U)", "tms(U)", 311, true},
    {"tms(U)", "dB(U)", 310, true},
    {"R(dB)", "R(tms)", 311, true},
    {"R(tms)", "R(dB)", 310, true},
    {"T(dB)", "T(tms)", 311, true},
    {"T(tms)", "T(dB)", 310, true},
    {"R(dB)", "VSWR", 24, true},
    {"T(dB)", "ns", 105, false},
    {"Cmplx", "CMag(tms)", 104, true},
    {"Cmplx", "CMag(dB)", 113, true},
    {"Cmplx", "VSWR", 26, true},
    {"Cmplx", "phase", 101, true},
    {"Cmplx", "Im", 111, true},
    {"Cmplx", "Re", 110, true},
    {"Cmplx", "exPhase", 112, false},
    {"Cmplx", "Smith", 108, false},
    {"Cmplx", "Polar", 108, false},
    {"Cmplx", "ns", 102, false},
    {"mW", "dBm(noise)", 210, true},
    {"Mag/Ph", "CMag(tms)", 110, true},
    {"Mag/Ph", "CMag(dB)", 310, true},
    {"Mag/Ph", "VSWR", 35, true},
    {"Mag/Ph", "phase", 36, true},
    {"Mag/Ph", "Im", 37, true},
    {"Mag/Ph", "Re", 38, true},
    {"Mag/Ph", "exPhase", 111, true},
    {"Mag/Ph", "Smith", 120, false},
    {"Mag/Ph", "Polar", 120, false},
    {"CMag(dB)", "CMag(tms)", 311, true},
    {"CMag(tms)", "CMag(dB)", 310, true},
    {"CMag(dB)", "VSWR", 43, true},
    {"CMag(tms)", "VSWR", 103, true},
    {"exPhase", "phase", 106, true},
    {"Cmplx_Z", "CMag(Ohm)", 104, true},
    {"Cmplx_Z", "phase", 101, true},
    {"Cmplx_Z", "Im(Ohm)", 111, true},
    {"Cmplx_Z", "Re(Ohm)", 114, true},
    {"Cmplx_Z", "exPhase", 112, false},
    {"Cmplx_Y", "CMag(S)", 104, true},
    {"Cmplx_Y", "phase", 101, true},
    {"Cmplx_Y", "Im(S)", 111, true},
    {"Cmplx_Y", "Re(S)", 115, true},
    {"Cmplx_Y", "exPhase", 112, false},
};

using real = long double;
constexpr real kNaN = std::numeric_limits<real>::quiet_NaN();
constexpr real kPi = std::numbers::pi_v<long double>;
constexpr int kModeCount = 71;

// f when x is below it, else x (a NaN passes through).
real Floor(real x, real f) {
    return x < f ? f : x;
}

// The caller passes its own __LINE__, so the report names the failed check and not this helper.
void Report(const char* function, int line, const QString& expression) {
    AssertFunction(__DATE__, "UnitConvert", function, line, expression);
}

// Evaluates one formula. The sign of id gives the direction, which the cases with two directions
// read from inverse, and composite conversions call Convert again. The meaning of p depends on the
// case: imaginary part, phase in radians, load resistance, bandwidth or factor.
real Convert(int id, real v, real p) {
    const bool inverse = id < 0;
    switch (inverse ? -id : id) {
    case 0:
    case 33:
    case 110:
    case 114:
    case 115:
    case 223:
    case 224:
        // Nothing to compute: either the wanted part is already in v, as with the real part of a
        // complex value, or only the unit's name changes.
        return v;
    case 2:
        // Decibels to a linear ratio, then to kelvin: 10 dB gives 10, and (10 - 1) * 290 gives
        // 2610 K.
        return Convert(303, Convert(301, v, 0), 0);
    case 5:
        return Convert(-303, v, 0);
    case 6:
        // The floor keeps the logarithm finite: -290 K or less gives -1000 dB. In the normal range
        // 2610 K gives 10 dB.
        return 10 * std::log10(Floor(v / 290 + 1, 1e-100L));
    case 7:
        return inverse ? v * kPi * (1 / 180.0L) : v * 180 * (1 / kPi);
    case 16:
        return v * 1000;
    case 24:
    case 43:
        // From decibels to a linear magnitude first: -20 dB gives 0.1, and 1.1 / 0.9 is about
        // 1.22.
        return Convert(103, std::pow(10.0L, 0.05L * v), 0);
    case 26:
        return Convert(103, Convert(104, v, p), 0);
    case 35:
    case 103:
        // A magnitude of 0.5 gives 3. The result is capped at 17, which is reached at a magnitude
        // of 16/18; from 1 upwards the quotient would divide by zero or turn negative, so the cap
        // is returned directly.
        return v < 1 ? std::min<real>((1 + v) / (1 - v), 17) : 17;
    case 36: // magnitude/phase to phase: the phase in degrees
        return p * 180 * (1 / kPi);
    case 37:
        return v * std::sin(p);
    case 38:
        return v * std::cos(p);
    case 101:
        // The zero vector is handled apart because atan2 would give 180 degrees for a real part of
        // negative zero. Otherwise real 0 and imaginary 1 give 90.
        return v == 0 && p == 0 ? 0 : std::atan2(p, v) * (1 / kPi) * 180;
    case 104:
        // The floor under the root keeps the magnitude at 1e-10 or more, so a zero vector still
        // has a logarithm: -200 dB in case 113.
        return std::sqrt(Floor(v * v + p * p, 1e-20L));
    case 106: {
        // Wraps degrees into the range above -180 up to and including 180. fmod leaves the sign of
        // v, so negatives are first moved up by a full turn: -190 becomes 170, 270 becomes -90,
        // and both 180 and -180 become 180.
        real t = std::fmod(v, 360.0L);
        if (t < 0)
            t = 360 - std::fabs(t);
        if (t > 180)
            t -= 360;
        return t;
    }
    case 111: // complex to its imaginary part
        return p;
    case 113:
        return 20 * std::log10(Floor(Convert(104, v, p), 1e-10L));
    case 200:
        // Milliwatts to volts across the load p: 1 mW into 50 ohms is sqrt(0.001 * 50), about
        // 0.224 V. The inverse squares the voltage, divides by p and returns to milliwatts.
        return inverse ? v * v / p * 1000 : std::sqrt(Floor(v * 0.001L, 1e-100L) * p);
    case 201:
        return Convert(200, v, p) * 1000;
    case 202:
        return Convert(200, v, p) * 1e6L;
    case 203:
        return Convert(200, v, p) * 1e9L;
    case 204:
        return Convert(-200, v * 0.001L, p);
    case 205:
        // The inverse has to go through volts, because the load resistance enters there. With 50
        // ohms, 1 mW gives about -13 dBV.
        return inverse ? Convert(-200, std::pow(10.0L, 0.05L * v), p) : 20 * std::log10(Convert(200, v, p));
    case 206:
        // A thousandth of a volt shifts the level by 60 dB and a millionth by 120 dB, so the -13
        // dBV of 1 mW in 50 ohms becomes about 47 here and 107 in case 207.
        return inverse ? Convert(-205, v - 60, p) : Convert(205, v, p) + 60;
    case 207:
        return inverse ? Convert(-205, v - 120, p) : Convert(205, v, p) + 120;
    case 208:
    case 220:
    case 221:
    case 222:
        if (inverse)
            return std::pow(10.0L, 0.1L * v);
        // Zero or negative power is shown as -300 dB instead of an infinity or NaN.
        return std::isnan(v) ? kNaN : 10 * std::log10(Floor(v, 1e-30L));
    case 209:
        // This is case 208 read backwards, so the two directions swap: 209 calls -208 and -209
        // calls 208.
        return Convert(inverse ? 208 : -208, v, p);
    case 210:
        // Written as a negated comparison so that a NaN parameter is reported too; p <= 0 would
        // let it pass.
        if (!(p > 0))
            Report("PlainConvert", __LINE__, QStringLiteral("param2 > 0"));
        return 10 * std::log10(Floor(v, 1e-30L) / p);
    case 211:
        return Convert(208, v, 0) - 30;
    case 212:
        // Serves Hz to kHz, mW to W and mV to V alike: down by a thousand forwards, up by a
        // thousand backwards.
        return inverse ? v * 1000 : v * 0.001L;
    case 213:
        if (inverse) {
            Report("PlainConvert", __LINE__, QString::fromUtf8("Преобразование dBсHz_to_mW невозможно"));
            return kNaN;
        }
        return std::isnan(v) ? kNaN : 10 * std::log10(Floor(v * p, 1e-20L));
    case 300:
        // The sign is dropped before the logarithm, and a zero ratio gives -1000 dB. Case 310 does
        // the same for amplitudes with the factor 20.
        return std::isnan(v) ? kNaN : 10 * std::log10(Floor(std::fabs(v), 1e-100L));
    case 301:
        return std::pow(10.0L, 0.1L * v);
    case 302:
        return std::isnan(v) ? kNaN : 10 * std::log10(Floor(std::fabs(v - 1), 1e-20L));
    case 303:
        // The ratio counts from a 290 K reference: 2 corresponds to 290 K and 1 to 0 K.
        return inverse ? v / 290 + 1 : (v - 1) * 290;
    case 310:
        return std::isnan(v) ? kNaN : 20 * std::log10(Floor(std::fabs(v), 1e-100L));
    case 311:
        return std::pow(10.0L, 0.05L * v);
    default:
        Report("PlainConvert", __LINE__,
               QStringLiteral("false\n(") + _("Неизвестный тип преобразования") + QLatin1Char(')'));
        return kNaN;
    }
}

// The part is decoded as UTF-8 because callers pass the degree sign and Cyrillic text, which
// Latin-1 would split into wrong characters.
bool Contains(const QString& text, const char* part) {
    return text.contains(QString::fromUtf8(part));
}

} // namespace

int GetModeCount() {
    return kModeCount;
}
QString GetModeSrc(int index) {
    return QString::fromLatin1(kModes[index].source);
}
QString GetModeDst(int index) {
    return QString::fromLatin1(kModes[index].target);
}
int GetIDByMode(int index) {
    return kModes[index].id;
}
bool GetModePlain(int index) {
    return kModes[index].plain;
}

// The result counts from 1 while the row getters count from 0, so subtract 1 before using it as an
// index. For a shared identifier the first row wins: 212 gives 8, the Hz to kHz row.
int GetModeByID(int id) {
    for (int i = 0; i < kModeCount; ++i)
        if (kModes[i].id == id)
            return i + 1;
    return kModeCount + 1;
}

long double PlainConvert(int id, double value, double second) {
    return Convert(id, value, second);
}

// Searches in three stages: a forward row, a reverse row, then a path through one middle unit. A
// negative identifier means the row is used backwards. Equal units have no row of their own and go
// there and back, so K to K is 5 followed by 303.
bool GetConversionID(const QString& source, const QString& target, int& first, int& second) {
    const QString s = GetUnitsNotation(source);
    if (s.isEmpty())
        Report("GetConversionID", __LINE__,
               QStringLiteral("sSource != L\"\"\n(") + _("Неизвестная величина ") + source +
                   QLatin1Char(')'));
    const QString d = GetUnitsNotation(target);
    if (d.isEmpty())
        Report("GetConversionID", __LINE__,
               QStringLiteral("sDest != L\"\"\n(") + _("Неизвестная величина ") + target + QLatin1Char(')'));
    first = 0;
    second = 0;
    auto is = [](const char* key, const QString& name) { return name == QLatin1String(key); };
    // One step: a row in the asked direction wins over a reverse one.
    for (const auto& row : kModes)
        if (is(row.source, s) && is(row.target, d)) {
            first = row.id;
            return true;
        }
    for (const auto& row : kModes)
        if (is(row.source, d) && is(row.target, s)) {
            // For example, kHz to Hz has no row, so Hz to kHz is used backwards as -212.
            first = -row.id;
            return true;
        }
    // Two steps through the one unit the source converts to first.
    QString middle;
    // Only the first row that has s as its source supplies the middle unit; no other is tried, so
    // reordering kModes can change or remove paths. From dBm to W this picks mW with 209, and the
    // last loop then finds 212.
    for (const auto& row : kModes)
        if (is(row.source, s)) {
            middle = QLatin1String(row.target);
            first = row.id;
            break;
        }
    // Needed for units that are no row's source. For W the row mW to W gives middle mW and first
    // -212.
    if (middle.isEmpty())
        for (const auto& row : kModes)
            if (is(row.target, s)) {
                middle = QLatin1String(row.source);
                first = -row.id;
                break;
            }
    if (middle.isEmpty())
        return false;
    // Both directions are tested on each row, so here the earlier row wins, not the forward one.
    // From W to dBm the row dBm to mW comes first and gives -209, which computes the same as 208.
    for (const auto& row : kModes) {
        if (is(row.source, middle) && is(row.target, d)) {
            second = row.id;
            return true;
        }
        if (is(row.source, d) && is(row.target, middle)) {
            second = -row.id;
            return true;
        }
    }
    return false;
}

// The same second value goes to both steps, and a formula that has no use for it ignores it. With
// 50 ohms, 0 dBm becomes 1 mW without it and then about 0.224 V with it.
long double PlainConvert(const QString& source, const QString& target, double value, double second) {
    int id1 = 0, id2 = 0;
    if (!GetConversionID(source, target, id1, id2))
        Report("PlainConvert", __LINE__,
               QStringLiteral("GetConversionID(szSource, szDest, ID1, ID2) == true\n(") +
                   _("Преобразование из ") + source + _(" в ") + target + _(" невозможно") +
                   QLatin1Char(')'));
    real r = Convert(id1, value, second);
    // Zero means that the path had a single step. The intermediate value is narrowed to double
    // before the second formula.
    if (id2 != 0)
        r = Convert(id2, static_cast<double>(r), second);
    return r;
}

void CalcOptimalValue(double value, double& mantissa, int& exponent, const QString& units) {
    // These units are shown without a prefix. K is compared as a whole text, while the others may
    // stand anywhere in it, so dBm and dBuV match through dB.
    if (Contains(units, "dB") || units.contains(_("дБ")) || Contains(units, "°") ||
        units == QLatin1String("K") || Contains(units, "%") || Contains(units, "rad") ||
        Contains(units, "рад")) {
        mantissa = value;
        exponent = 0;
        return;
    }
    const double a = std::fabs(value);
    // Clamps the size to what the prefixes from 1e-12 to 1e12 can show and keeps the sign: 2e-13
    // becomes 1e-12. Zero is left alone.
    if (a > 999e12)
        value = std::copysign(999e12, value);
    else if (a > 0 && a < 1e-12)
        value = std::copysign(1e-12, value);
    exponent = 0;
    mantissa = value;
    // Zero and NaN would never reach the range from 1 to 1000, so they leave with exponent 0.
    if (value == 0 || std::isnan(value))
        return;
    // Scaling up from below 1 never passes 1000 and down from 1000 never
    // passes 1. Each pass scales the (clamped) value once by a power of a
    // thousand, so no rounding accumulates over the passes.
    bool up = false;
    int steps = 0;
    double scaled = value;
    // 0.00047 is scaled by 1e3 to 0.47, then from the start by 1e6 to 470, and the third pass
    // stores exponent -6. Four scalings cover the clamped range; the fifth pass is needed to
    // recognise the result and set the exponent.
    for (int pass = 0; pass < 5; ++pass) {
        const double s = std::fabs(scaled);
        if (s >= 1 && s < 1000) {
            exponent = up ? -3 * steps : 3 * steps;
            break;
        }
        up = s < 1;
        ++steps;
        const double factor = std::pow(10.0, 3 * steps);
        scaled = up ? value * factor : value / factor;
    }
    mantissa = scaled;
}

QString CreateFixedFloatFormat(int digits) {
    // A negative count is taken as zero and gives "0.".
    return QStringLiteral("0.") + QString(std::max(digits, 0), QLatin1Char('0'));
}

QString OptimalValueToString(double mantissa, int exponent, const QString& units, const QString& format,
                             bool fixedDigits) {
    // The decimals are looked up for the prefixed text, not for the bare unit, because precision
    // changes with the prefix: "МГц" has 7 and "Гц" has 1.
    const QString u = KelSubMultiplyUnitByFactor(exponent) + units;
    const int digits = Torvel::FractionSizeOfUnitText(u);
    const double x = round_to(mantissa, -digits, edrmNearest);
    QString number;
    if (format.isEmpty() && !fixedDigits) {
        number = Torvel::FloatToStr(x);
    } else {
        QString picture;
        if (fixedDigits) {
            const QString fixed = CreateFixedFloatFormat(digits);
            if (format.isEmpty()) {
                picture = fixed;
            } else {
                // The fixed decimals must go into each section of the format. An empty section
                // stays empty but keeps its semicolon, so the later sections hold their places.
                const int sections = GetTokenCount(format, QLatin1Char(';'));
                for (int k = 0; k < sections; ++k) {
                    const QString section = GetToken(format, QLatin1Char(';'), k);
                    if (k > 0)
                        picture += QLatin1Char(';');
                    if (section.isEmpty())
                        continue;
                    // The section's own decimals are cut off and replaced: with 3 digits "#.##"
                    // becomes "#0.000".
                    const qsizetype point = section.indexOf(QLatin1Char('.'));
                    picture += (point < 0 ? section : section.left(point)) + fixed;
                }
            }
        }
        number = Torvel::FormatFloat(picture, x);
    }
    return number + QLatin1Char(' ') + u;
}

// For 1500000 and "Гц" the split gives 1.5 and exponent 6, and the unit text becomes "МГц" when
// the prefix is not translated.
QString CalcOptimalValueString(double value, const QString& units, const QString& format, bool fixedDigits) {
    double mantissa = 0;
    int exponent = 0;
    CalcOptimalValue(value, mantissa, exponent, units);
    return OptimalValueToString(mantissa, exponent, units, format, fixedDigits);
}
