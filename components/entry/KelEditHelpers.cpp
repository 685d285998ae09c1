/*
 * Does the number work of the numeric editors: it writes values with SI prefixes, lists the units
 * a range needs, reads typed text and value lists, and computes steps. Formatting and unit lists
 * share one prefix lookup and one test for decibel units. NextStepValue chooses between a value
 * list and StepValue, whose memory of the last non-zero value belongs to the caller. The recent
 * values are the one state kept here, with the value and its shown text stored side by side.
 */
#include "entry/KelEditHelpers.h"

#include "text/FloatToStrF.h"
#include "text/NumberText.h"
#include "text/TextFunctions.h"
#include "units/UnitConversion.h"
#include "units/Units.h"
#include "core/Translate.h"

#include <QFontMetrics>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

QString FormatValueWithPrefix(double Value, const QString& Units, int RoundPower, int Power, bool UsePower,
                              bool AppendUnits) {
    double v = Value;
    // Infinities are cut to the limit as well, while NaN fails both comparisons and passes through
    // unchanged. Zero is exempt from the lower limit and stays zero.
    if (std::fabs(v) > 999e12)
        v = std::copysign(999e12, v);
    else if (v != 0 && std::fabs(v) < 1e-12)
        v = std::copysign(1e-12, v);

    QString prefix;
    if (UsePower) {
        prefix = KelSubMultiplyUnitByFactor(Power);
        v = v / std::pow(10.0, Power);
    } else {
        int p = 0;
        if (v != 0 && !std::isnan(v) && !UnitsAreDecibels(Units)) {
            bool multiplied = false;
            // Each pass moves the number by one prefix until it lies in [1, 1000). 2.45e9 is
            // divided three times and accepted at i = 3, giving 2.45 and power 9; 0.0047 is
            // multiplied once and gives 4.7 and power -3. Five passes reach power 12 at most,
            // which the upper limit above fits: 999e12 ends as 999.
            for (int i = 0; i < 5; ++i) {
                const double a = std::fabs(v);
                if (a >= 1 && a < 1000) {
                    p = multiplied ? -3 * i : 3 * i;
                    break;
                }
                if (a < 1) {
                    v *= 1000;
                    multiplied = true;
                } else {
                    v /= 1000;
                }
            }
        }
        prefix = KelSubMultiplyUnitByFactor(p);
    }
    QString result = DoubleToText(round_to(v, RoundPower, edrmNearest));
    // Above 1000 that text carries a comma as its decimal mark; where the
    // comma separates thousands it would be stripped on reading (1234,5 read
    // as 12345), so the number gets the format's own decimal mark.
    const QChar mark = Torvel::GetNumberFormat().decimalSeparator;
    if (mark != QLatin1Char(','))
        result.replace(QLatin1Char(','), mark);
    if (AppendUnits)
        result += QLatin1Char(' ') + prefix + Units;
    return result;
}

// Digit groups are shown only where their separator cannot be misread as
// the decimal mark (a "." or "," group separator is never inserted): kept
// on purpose.
bool GroupSeparatorIsSafe() {
    const QChar t = Torvel::GetNumberFormat().thousandSeparator;
    return t != QLatin1Char('.') && t != QLatin1Char(',');
}

QString StripDigitGroups(const QString& text) {
    return GroupSeparatorIsSafe() ? RemoveSep(text) : text;
}

QString InsertDigitGroups(const QString& text) {
    return GroupSeparatorIsSafe() ? AddSep(text, true) : text;
}

bool UnitsAreDecibels(const QString& units) {
    return units.contains(_("дБ")) || units.contains(_("dB"));
}

std::optional<double> ReadWholeNumber(const QString& text) {
    // Both marks read as the decimal mark, as everywhere in the editors; a
    // second mark then leaves text over and the whole is no number.
    QString s = text;
    for (QChar& c : s)
        if (c == QLatin1Char(','))
            c = QLatin1Char('.');
    double v = 0;
    if (!Torvel::TextToFloat(s, QLatin1Char('.'), v) || !std::isfinite(v))
        return std::nullopt;
    return v;
}

// Decibels and the degree sign count anywhere in the text, the other units just as the whole text,
// so a longer unit that merely contains K still gets prefixes.
static bool UnitsWithoutPrefixes(const QString& units) {
    return UnitsAreDecibels(units) || units.contains(QChar(0x00B0)) || units == _("рад") ||
           units == _("rad") || units == QLatin1String("K") || units == QLatin1String("%");
}

// Works on decimal exponents: hi and lo are the logarithms of the range's ends, and accuracy is an
// exponent too. For 2e3 to 5e9 with accuracy 0, hi is about 9.7 and lo about 3.3, which gives the
// powers 3, 6 and 9.
void BuildUnitList(double max, double min, double fixedPower, bool useFixed, double accuracy,
                   const QString& units, std::vector<sItem>& list, bool topDown) {
    if (units.trimmed().isEmpty())
        return;
    if (UnitsWithoutPrefixes(units)) {
        list = {sItem{units, 0}};
        return;
    }
    if (useFixed) {
        const int power = int(fixedPower);
        list = {sItem{KelSubMultiplyUnitByFactor(power) + units, power}};
        return;
    }
    // Zero has no logarithm, so a zero end gets a fixed exponent instead.
    double hi = max != 0 ? std::log10(std::fabs(max)) : 0.0;
    double lo = min != 0 ? std::log10(std::fabs(min)) : -12.0;
    if (max != 0 && std::fabs(max) == std::fabs(min)) {
        hi = std::log10(std::fabs(max));
        lo = std::min(accuracy, hi);
    }
    // A range that reaches or crosses zero contains arbitrarily small values, so its smaller end
    // says nothing about the lowest prefix, and accuracy decides. For -5 to 2000 with accuracy -3,
    // hi is about 3.3 and lo is -3, giving the powers -3, 0 and 3.
    if (max != min && ((max >= 0 && min <= 0) || (max <= 0 && min >= 0))) {
        hi = std::fabs(max) > std::fabs(min) ? std::log10(std::fabs(max)) : std::log10(std::fabs(min));
        lo = std::min(accuracy, hi);
    }
    if (max == 0 && min == 0) {
        // With both limits zero the range tells nothing. fixedPower serves here just by its sign,
        // though useFixed is off: positive offers powers 0 to 12, otherwise lo keeps its -12 from
        // above.
        if (fixedPower > 0) {
            hi = 12;
            lo = 0;
        } else {
            hi = 1;
        }
    }
    if ((units == _("с") || units.startsWith(_("сек"))) && hi > 1)
        hi = 1; // no kiloseconds
    double top = std::max({hi, lo, accuracy});
    double bottom = std::min(hi, lo);
    // Prefixes finer than the accuracy are left out: a bottom of -12 with accuracy -6 becomes -6.
    if (bottom < 0 && accuracy < 0)
        bottom = std::max(bottom, accuracy);
    const int topPower =
        std::fmod(top, 3.0) == 0 ? 3 * int(round_to(top / 3, 0, edrmNearest)) : 3 * int(std::floor(top / 3));
    // floor rounds towards the smaller prefix for negative exponents too: -4 gives -6, so 0.0001
    // can be shown as 100 of the power -6 unit.
    const int bottomPower = 3 * int(std::floor(bottom / 3));

    list.clear();
    if (topDown) {
        for (int p = topPower; p >= bottomPower && p >= -12; p -= 3)
            list.push_back({KelSubMultiplyUnitByFactor(p) + units, p});
        // Collected from the top down, so it is turned round to keep the ascending order that both
        // directions deliver.
        std::reverse(list.begin(), list.end());
    } else {
        for (int p = bottomPower; p <= topPower && p <= 12; p += 3)
            list.push_back({KelSubMultiplyUnitByFactor(p) + units, p});
    }
}

// Returns what was read before the first unusable item: "1.5 -2 x 3" gives 1.5 and -2. A comma is
// no decimal mark here, so "1,5" gives 1 and reading stops at the comma.
std::vector<double> ValueListParse(const QString& text) {
    const std::string s = text.toStdString();
    std::vector<double> out;
    const char* p = s.data();
    const char* end = p + s.size();
    for (;;) {
        while (p < end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\v' || *p == '\f'))
            ++p;
        if (p == end)
            break;
        bool negative = false;
        // The sign is taken by hand because from_chars does not accept a leading plus. A second
        // sign fails the digit test below and ends the list.
        if (*p == '+' || *p == '-') {
            negative = *p == '-';
            ++p;
        }
        // Only plain decimal numbers: no "inf", "nan" or hexadecimal forms.
        if (p == end || !(std::isdigit(static_cast<unsigned char>(*p)) || *p == '.'))
            break;
        double v = 0;
        const auto [next, ec] = std::from_chars(p, end, v, std::chars_format::general);
        if (ec == std::errc::result_out_of_range) {
            // Like strtod: overflow gives the largest magnitude, underflow zero.
            const std::string item(p, next);
            v = std::strtod(item.c_str(), nullptr);
        } else if (ec != std::errc()) {
            break;
        }
        // An item such as 1e999 has become infinite by now and ends the reading, while the numbers
        // before it are kept.
        if (!std::isfinite(v))
            break;
        out.push_back(negative ? -v : v);
        p = next;
    }
    return out;
}

QString ValueListFormat(const std::vector<double>& values) {
    QString out;
    char buf[64];
    for (size_t i = 0; i < values.size(); ++i) {
        // Six significant digits fit the buffer with ample room, so the error code is not looked
        // at. Longer values lose digits: 1234567 is written as 1.23457e+06.
        const auto r = std::to_chars(buf, buf + sizeof buf, values[i], std::chars_format::general, 6);
        if (i)
            out += QLatin1Char(' ');
        out += QString::fromLatin1(buf, int(r.ptr - buf));
    }
    return out;
}

int NearestValueListIndex(const std::vector<double>& list, double x) {
    int best = -1;
    double bestDist = 0;
    for (size_t i = 0; i < list.size(); ++i) {
        const double d = std::fabs(list[i] - x);
        // The strict comparison keeps the first of equal distances. For a NaN x no comparison
        // holds, so entry 0 of a filled list is returned.
        if (best < 0 || d < bestDist) {
            best = int(i);
            bestDist = d;
        }
    }
    return best;
}

double StepValue(double v, int n, double increment, bool percent, bool unitsMode, double& lastNonZero) {
    if (!percent)
        return v + n * increment;
    const double current = v;
    if (current != 0)
        lastNonZero = current;
    // With increment 2 and n = 3 the factor is 8 in units mode and 2 otherwise. The sign of n is
    // not in the factor; it chooses between multiplying and dividing below.
    const double factor = unitsMode ? std::pow(increment, std::abs(n)) : increment;
    v = n > 0 ? v * factor : v / factor;
    // Applies just when the step would enlarge a value. From 0 with lastNonZero 5 and increment 2,
    // a step up gives 5, while a step down stays at 0.
    if (((increment > 1 && n > 0) || (increment < 1 && n < 0)) && lastNonZero != 0 && v == 0 && current == 0)
        v = lastNonZero; // multiplying cannot leave zero: back to the last non-zero value
    return v;
}

double NextStepValue(double v, int n, const std::vector<double>& valueList, double increment, bool percent,
                     bool unitsMode, double& lastNonZero) {
    if (std::isnan(v))
        return 0;
    if (!valueList.empty()) {
        // The list must not be empty here, or the upper bound of the clamp would be -1, below the
        // lower one. In {1, 2, 5} a step of 1 from 2.2 starts at entry 1 and gives 5; larger steps
        // up stay at 5.
        const int i = std::clamp(NearestValueListIndex(valueList, v) + n, 0, int(valueList.size()) - 1);
        return valueList[size_t(i)];
    }
    return StepValue(v, n, increment, percent, unitsMode, lastNonZero);
}

std::optional<double> LimitedIncrement(double x, bool percent, double maxValue) {
    // Written as a negation so that NaN is refused too; x <= 0 would let it through.
    if (!(x > 0))
        return std::nullopt;
    if (!percent)
        return maxValue != 0 && x > std::fabs(maxValue) ? std::fabs(maxValue) : x;
    return std::clamp(x, 0.001, 1000.0);
}

double ValueListEntry(const std::vector<double>& list, int index) {
    return index >= 0 && index < int(list.size()) ? list[size_t(index)] : -1;
}

QString ExactValueText(double value, const QString& units) {
    double mantissa = 0;
    int exponent = 0;
    CalcOptimalValue(value, mantissa, exponent, units);
    // The shortest text of up to 15 significant digits: the digits the value
    // has, and none that the division by the prefix's power invented.
    return Torvel::FloatToStr(mantissa) + QLatin1Char(' ') + KelSubMultiplyUnitByFactor(exponent) + units;
}

// Duplicates are found by text, so values that differ beyond the shown digits count as one. The
// existing entry keeps its value and its place.
void CRecentValues::Add(double value, const QString& units) {
    if (!std::isfinite(value))
        return;
    QString text = ExactValueText(value, units);
    if (std::any_of(FEntries.begin(), FEntries.end(), [&](const SEntry& e) { return e.Text == text; }))
        return;
    FEntries.insert(FEntries.begin(), SEntry{value, std::move(text)});
    if (FEntries.size() > 10)
        FEntries.pop_back();
}

void CRecentValues::MoveToFront(int index) {
    if (index <= 0 || index >= int(FEntries.size()))
        return;
    // Copied before the erase, which destroys the entry. Index 2 of a, b, c gives c, a, b.
    const SEntry e = FEntries[size_t(index)];
    FEntries.erase(FEntries.begin() + index);
    FEntries.insert(FEntries.begin(), e);
}

std::optional<double> CRecentValues::Take(int index) {
    if (index < 0 || index >= int(FEntries.size()))
        return std::nullopt;
    // Read before the move, after which the index names another entry.
    const double v = FEntries[size_t(index)].Value;
    MoveToFront(index);
    return v;
}

QString FloatToStrGeneral(double value, int precision) {
    return Torvel::FloatToStrF(value, ffGeneral, precision, 0);
}

namespace {
// Case matters in the table: M stands for power 6 and m for -3, so a key's character must be
// looked up without folding its case.
struct SPrefixGroup {
    int Power;
    char16_t Chars[4];
};
// The characters the prefix keys give in the Russian and the English layout.
constexpr SPrefixGroup kPrefixGroups[] = {
    {12, {u'\u0422', u'N', u'T', u'\u0415'}},  // Т N T Е
    {9, {u'\u0413', u'U', u'G', u'\u041F'}},   // Г U G П
    {6, {u'\u041C', u'V', u'M', u'\u042C'}},   // М V M Ь
    {3, {u'\u043A', u'r', u'k', u'\u043B'}},   // к r k л
    {-3, {u'\u043C', u'v', u'm', u'\u044C'}},  // м v m ь
    {-6, {u'\u0447', u'x', u'u', u'\u0433'}},  // ч x u г
    {-9, {u'\u043D', u'y', u'n', u'\u0442'}},  // н y n т
    {-12, {u'\u043F', u'g', u'p', u'\u0437'}}, // п g p з
    {kFemtoPower, {u'f', u'\u0430', 0, 0}},    // f а
};
} // namespace

// Zeros fill the short row of the table and are skipped, so a null character matches nothing.
std::optional<SPrefixKey> FindPrefixKey(const QString& keyText) {
    if (keyText.size() != 1)
        return std::nullopt;
    const char16_t c = keyText.at(0).unicode();
    for (const auto& g : kPrefixGroups)
        for (char16_t k : g.Chars)
            if (k && k == c)
                return SPrefixKey{QChar(c), g.Power};
    return std::nullopt;
}

bool IsNumberEntryChar(char16_t u) {
    return (u >= '0' && u <= '9') || u == '.' || u == ',' || u == '+' || u == '-' || u == 3 || u == 22 ||
           u == 24;
}

bool IsValidEntryChar(QChar c, bool& suffixStripped) {
    const char16_t u = c.unicode();
    if (u == 8) {
        const bool ok = !suffixStripped;
        // The flag blocks one Backspace: the check that refuses it also clears the flag, and the
        // next Backspace passes. Other characters leave the flag as it is.
        suffixStripped = false;
        return ok;
    }
    return IsNumberEntryChar(u);
}

// A plus sign or a blank ends the run, even a blank between digit groups: "-12.5 kHz" gives 5, "1
// 234" gives 1 and "+5" gives 0.
int NumberPartLength(const QString& text) {
    int n = 0;
    while (n < text.size()) {
        const QChar c = text.at(n);
        if (!(c.isDigit() || c == QLatin1Char('-') || c == QLatin1Char('.') || c == QLatin1Char(',')))
            break;
        ++n;
    }
    return n;
}

// The divisor must not be zero, and its division drops the remainder. Text heights of 16 and 20
// with divisor 4 and border 1 give 20 + 4 + 4 + 2 = 30.
int MinEditHeight(const QFont& systemFont, const QFont& font, int divisor, int border) {
    const int s = QFontMetrics(systemFont).height();
    const int h = QFontMetrics(font).height();
    return h + std::min(s, h) / divisor + 4 * border + 2;
}
