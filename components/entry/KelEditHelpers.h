#pragma once
// Free functions shared by the numeric editors: the value text with an SI
// prefix, the list of prefixed units a range needs, the value-list text and
// the prefix letters typed in either keyboard layout.
#include <QFont>
#include <QString>
#include <optional>
#include <vector>

// One entry of a unit list: the prefixed unit as shown and its power of ten.
struct sItem {
    QString Text;
    int Power = 0;
    bool operator==(const sItem&) const = default;
};

// The value as "number prefix+units" (the prefix that brings the number into
// [1, 1000), or the one of Power when UsePower); logarithmic units (those
// of UnitsAreDecibels) are never scaled. Without AppendUnits only the number.
QString FormatValueWithPrefix(double Value, const QString& Units, int RoundPower, int Power, bool UsePower,
                              bool AppendUnits);

// Fills list with the prefixed units that values in [min, max] need, in
// ascending powers. An empty units text leaves the list as it was.
void BuildUnitList(double max, double min, double fixedPower, bool useFixed, double accuracy,
                   const QString& units, std::vector<sItem>& list, bool topDown);

// The numbers of a blank-separated list in the "C" locale; reading stops at the
// first item that does not begin with a number. Only finite numbers are taken.
std::vector<double> ValueListParse(const QString& text);
// Each value as printf "%g" in the "C" locale, single blanks between.
QString ValueListFormat(const std::vector<double>& values);

// Index of the entry nearest to x (the first of equally near ones); -1 for an empty list.
int NearestValueListIndex(const std::vector<double>& list, double x);

// One step of n from v: additive (v + n * increment) or multiplicative (the
// factor raised to |n| with units, used once without). A non-zero v is kept
// in lastNonZero; a multiplication away from zero that stays at zero returns
// to it.
double StepValue(double v, int n, double increment, bool percent, bool unitsMode, double& lastNonZero);
// The value n steps from v as both editors step: an unreadable v (NaN)
// starts from 0; with a value list the entry n places from the nearest one,
// held at the ends; otherwise StepValue.
double NextStepValue(double v, int n, const std::vector<double>& valueList, double increment, bool percent,
                     bool unitsMode, double& lastNonZero);
// The step x as the editors store it: an additive step at most |maxValue|
// (when maxValue is not 0), a factor within [0.001, 1000]. Nothing for NaN,
// zero and negative steps, after which every step would give NaN.
std::optional<double> LimitedIncrement(double x, bool percent, double maxValue);
// Entry index of a value list; -1 outside it.
double ValueListEntry(const std::vector<double>& list, int index);

// The text of a value or step as the menus show it: the number with the
// prefix that brings it into [1, 1000) (none for units that take no prefix),
// written with every significant digit it has, up to 15, then a blank, the
// prefix and units ("2.45 ГГц", "0.7854 рад").
QString ExactValueText(double value, const QString& units);

// The recent values of an editor: accepted values, newest first, at most 10.
// Each entry keeps the value itself, so that choosing it gives back exactly
// what was accepted; its text (ExactValueText) is what the menu shows, and
// a value whose text is already listed is not added again.
class CRecentValues {
public:
    // NaN and infinities add nothing.
    void Add(double value, const QString& units);
    int Count() const { return int(FEntries.size()); }
    // Entry index; empty outside the list.
    QString Get(unsigned index) const { return index < FEntries.size() ? FEntries[index].Text : QString(); }
    // Moves entry index to the front, the others keep their order.
    void MoveToFront(int index);
    // The value of entry index, moved to the front; nothing outside the list.
    std::optional<double> Take(int index);

private:
    struct SEntry {
        double Value;
        QString Text;
    };
    std::vector<SEntry> FEntries;
};

// The general float text: the shorter of plain and exponent form with at most
// precision significant digits and no trailing zeros ("1.5", "1E20", "1E-7").
QString FloatToStrGeneral(double value, int precision);

// Prefix keys: the character a key gives, in either keyboard layout. The result
// is the table character (the character itself) and the power of its group;
// femto (f and its Russian twin) has no unit entry and reports kFemtoPower.
inline constexpr int kFemtoPower = -15;
struct SPrefixKey {
    QChar Character;
    int Power = 0;
};
std::optional<SPrefixKey> FindPrefixKey(const QString& keyText);

// Digit groups in the typed text. The editors read "," and "." both as the
// decimal mark, so a group separator that is one of them is neither inserted
// nor stripped ("12,5" stays 12.5 where "," separates thousands).
QString StripDigitGroups(const QString& text);
// True when the digit-group separator is neither "." nor ",", both of which
// the editors read as the decimal mark: only then do digit groups read back.
bool GroupSeparatorIsSafe();
QString InsertDigitGroups(const QString& text);

// Does the text hold a translation of "дБ" or "dB"? Such units are
// logarithmic: they take no SI prefix, neither shown nor read.
bool UnitsAreDecibels(const QString& units);

// The number a whole text reads as: blanks around it, an optional sign,
// digits with "." or "," as the decimal mark. Nothing when anything else is
// in the text or the number is not finite ("1-2", "12.5.3", "+-").
std::optional<double> ReadWholeNumber(const QString& text);

// True for the characters a numeric entry accepts as typed: digits, the
// decimal marks, signs and the clipboard control codes (copy, paste, cut).
bool IsNumberEntryChar(char16_t u);
// The editors' character filter: IsNumberEntryChar, and Backspace unless the
// prefix handling has just stripped the text behind the number with one
// (suffixStripped, cleared by every Backspace check).
bool IsValidEntryChar(QChar c, bool& suffixStripped);
// Length of the number part of a typed text: its leading run of digits,
// "-", "." and ",".
int NumberPartLength(const QString& text);

// Least height of an edit box that shows text in font: the text height, a
// part (1/divisor) of the smaller of the two text heights, four frame lines
// of `border` pixels and 2.
int MinEditHeight(const QFont& systemFont, const QFont& font, int divisor, int border);
