// The numeric value model without widgets: parsing, limits, rounding,
// prefixes, unit list, stepping, value list, recent values and prefix keys.
#include "entry/KelValueModel.h"

#include <QStringList>
#include <Qt>
#include <cmath>
#include <gtest/gtest.h>
#include <new>
#include "text/NumberText.h"
#include <QStringList>
#include <ostream>

namespace {

// Runs the model on its in-memory text box and turns its callbacks into counters. The number and
// its unit are kept apart: Text() gives only the number, while the unit is asked from the model,
// so tests compare both. The callbacks capture this, so the fixture must not be copied or moved.
struct ModelFixture {
    CKelValueModel m;
    int validates = 0, changes = 0, beeps = 0;
    std::vector<double> validated;
    ModelFixture() {
        Torvel::SetNumberFormat({QLatin1Char('.'), QLatin1Char(',')});
        // The value is read during the callback, so the recorded numbers also prove that text and
        // unit were already updated when validation was raised.
        m.OnValidate = [this] {
            ++validates;
            validated.push_back(m.GetValue());
        };
        // Hooked to the text box and not to the model: it counts changes of the text, not calls
        // that set a value.
        m.MemoryBox()->OnChange = [this] { ++changes; };
        m.Beep = [this] { ++beeps; };
    }
    QString Text() const { return m.Box().Text(); }
    // Puts text straight into the box, past the model's limits and validation. The caret goes to
    // the end, as after real typing, because the Backspace and Delete handling depends on where it
    // stands.
    void Type(const QString& t) {
        m.Box().SetText(t, false);
        m.Box().SetCaretPos(int(t.size()));
    }
    QStringList Units() const {
        QStringList out;
        for (const auto& i : m.UnitItems())
            out << i.Text;
        return out;
    }
    // The units come last, when accuracy, fixed prefix and limits, which decide the entries of the
    // unit list, are already in place.
    void Configure(const QString& units, double min, double max, int accuracy, int fsm = 0,
                   bool useFsm = false) {
        m.SetAccuracy(accuracy);
        m.SetFSM(fsm);
        m.SetUseFSM(useFsm);
        m.SetMinValue(min);
        m.SetMaxValue(max);
        m.SetUnits(units);
    }
};

// Later tests build on these defaults without setting them, for example the step of 1 that takes 9
// to 10 and the absence of units that keeps numbers plain.
TEST(KelValueModel, ConstructedState) {
    ModelFixture f;
    EXPECT_EQ(f.Text(), "0");
    EXPECT_TRUE(f.m.UnitItems().empty());
    EXPECT_EQ(f.m.GetIncrement(), 1);
    EXPECT_EQ(f.m.GetAccuracy(), -12);
    EXPECT_EQ(f.m.Precision, 12);
    EXPECT_TRUE(f.m.GetAllowStepChange());
    EXPECT_EQ(f.m.GetValue(), 0);
}

struct UnitListCase {
    const char* units;
    double min, max;
    int accuracy, fsm;
    bool useFsm;
    QStringList expected;
};

// The limits cut the list at both ends: 5e6 to 6e9 leaves mega and giga. With a minimum of 0 the
// accuracy decides the low end, so -2 (0.01 Hz) brings in milli. Without a range the list runs
// from the accuracy up to the base unit, or further up if a fixed power such as 6 is set. useFsm
// reduces the list to that one prefix, while percent and dBm take no prefix at all.
TEST(KelValueModel, UnitListFollowsRangeAccuracyAndFixedPrefix) {
    const UnitListCase cases[] = {
        {"Гц", 5e6, 6e9, -2, 0, false, {"МГц", "ГГц"}},
        {"Гц", 0, 6e9, -2, 0, false, {"мГц", "Гц", "кГц", "МГц", "ГГц"}},
        {"с", 2e-8, 40, -8, 0, false, {"нс", "мкс", "мс", "с"}},
        {"дБм", -130, 35, -2, 0, false, {"дБм"}},
        {"Гц", 0, 0, -12, 0, false, {"пГц", "нГц", "мкГц", "мГц", "Гц"}},
        {"Гц", 0, 0, -12, 6, false, {"Гц", "кГц", "МГц", "ГГц", "ТГц"}},
        {"Гц", 0, 6e9, -2, 6, true, {"МГц"}},
        {"%", 0, 100, -1, 0, false, {"%"}},
    };
    for (const auto& c : cases) {
        ModelFixture f;
        f.Configure(QString::fromUtf8(c.units), c.min, c.max, c.accuracy, c.fsm, c.useFsm);
        EXPECT_EQ(f.Units(), c.expected) << c.units << " " << c.min << ".." << c.max;
    }
}

// The list for power 6 starts at "Гц", yet the rebuild must select the entry of the fixed power
// and not the first one.
TEST(KelValueModel, FixedPrefixIsSelectedAfterRebuild) {
    ModelFixture f;
    f.Configure("Гц", 0, 0, -12, 6);
    f.m.FillUnitList();
    EXPECT_EQ(f.m.GetCurentUnit(), "МГц");
    EXPECT_EQ(f.m.GetCurentSM(), 6);
}

struct ShowCase {
    const char* units;
    double min, max;
    int accuracy, fsm;
    bool useFsm;
    double value;
    const char* text;
    const char* unit;
    double readBack;
};

// A value is limited, rounded and then scaled: 1e10 falls to the maximum 6e9 and shows as 6 with
// "ГГц", and 1 rises to the minimum 5e6. Accuracy counts in the base unit, not in the shown one,
// so -2 still leaves four decimals in 2.9975 ГГц. Showing a value this way never validates.
TEST(KelValueModel, ShowingLimitsRoundsAndPicksThePrefix) {
    const ShowCase cases[] = {
        {"Гц", 5e6, 6e9, -2, 0, false, 2997500000, "2.9975", "ГГц", 2.9975e9},
        {"Гц", 0, 6e9, -2, 0, false, 1e10, "6", "ГГц", 6e9},
        {"Гц", 0, 6e9, -2, 0, false, -5, "0", "Гц", 0},
        // A prefix the list lacks: the number is written in the nearest listed one.
        {"Гц", 0, 0, -12, 0, false, 2.5e9, "2500000000", "Гц", 2.5e9},
        {"%", 0, 0, -12, 0, false, 0.5, "0.5", "%", 0.5},
        // Above 1000 the number keeps a decimal mark that reading does not strip.
        {"Гц", 0, 0, -12, 0, false, 1234.5, "1234.5", "Гц", 1234.5},
        {"Гц", 5e6, 6e9, -2, 0, false, 1, "5", "МГц", 5e6},
        {"", 0, 0, -2, 0, false, 0.126, "0.13", "", 0.13},
        {"", 0, 0, -12, 0, false, 1e20, "1E20", "", 1e20},
        {"дБм", -130, 35, -2, 0, false, 12.345, "12.35", "дБм", 12.35},
        {"дБм", 0, 0, -2, 0, false, 25000, "25000", "дБм", 25000},
        {"Гц", 0, 6e9, -2, 6, true, 1.5e9, "1500", "МГц", 1.5e9},
        {"Гц", 0, 0, -12, 6, false, 1.5e7, "15", "МГц", 1.5e7},
    };
    for (const auto& c : cases) {
        ModelFixture f;
        f.Configure(QString::fromUtf8(c.units), c.min, c.max, c.accuracy, c.fsm, c.useFsm);
        f.changes = 0;
        f.m.SetValue(c.value);
        EXPECT_EQ(f.Text(), QString::fromUtf8(c.text)) << c.units << " " << c.value;
        if (*c.units) {
            EXPECT_EQ(f.m.GetCurentUnit(), QString::fromUtf8(c.unit)) << c.value;
        }
        EXPECT_DOUBLE_EQ(f.m.GetValue(), c.readBack) << c.value;
        EXPECT_EQ(f.validates, 0);
    }
}

// The event depends on the text: the second SetValue(5) writes the same text and raises nothing.
// BlockedSetValue with true changes the text but keeps the event back.
TEST(KelValueModel, SetValueRaisesOnChangeOnlyWhenTheTextChanges) {
    ModelFixture f;
    f.m.SetValue(5);
    EXPECT_EQ(f.changes, 1);
    f.m.SetValue(5);
    EXPECT_EQ(f.changes, 1);
    f.m.BlockedSetValue(7, true);
    EXPECT_EQ(f.changes, 1);
    EXPECT_EQ(f.Text(), "7");
    // Property setters re-show silently.
    f.m.SetAccuracy(0);
    f.m.SetUnits("Гц");
    // The minimum is still 0, so this opens a real range of 0 to 1 and the shown 7 drops to 1.
    f.m.SetMaxValue(1);
    EXPECT_EQ(f.changes, 1);
    EXPECT_EQ(f.Text(), "1");
}

// The unit is deselected along with the text, so reading gives NaN again and not a leftover value.
TEST(KelValueModel, NaNEmptiesTextAndUnit) {
    ModelFixture f;
    f.Configure("Гц", 0, 6e9, -2);
    f.m.SetValue(1e6);
    f.m.SetValue(std::nan(""));
    EXPECT_EQ(f.Text(), "");
    EXPECT_EQ(f.m.UnitItemIndex(), -1);
    EXPECT_TRUE(std::isnan(f.m.GetValue()));
}

TEST(KelValueModel, UnitsBackToEmptyShowPlainNumbers) {
    ModelFixture f;
    f.Configure("Гц", 0, 0, -12);
    f.m.SetValue(1.5e6);
    // Empty units also switch HasUnits off, and the value must survive the change as a plain
    // number.
    f.m.SetUnits("");
    EXPECT_EQ(f.Text(), "1500000");
    EXPECT_FALSE(f.m.HasUnits());
    EXPECT_EQ(f.m.GetValue(), 1.5e6);
}

TEST(KelValueModel, RangeColourFollowsTheLimits) {
    ModelFixture f;
    std::vector<bool> colours;
    f.m.RangeColour = [&](bool out) { colours.push_back(out); };
    f.m.SetMinValue(-10);
    f.m.SetMaxValue(10);
    // Drops calls that the limit setters may have made, so only those of CorrectValue are
    // compared.
    colours.clear();
    // CorrectValue returns 25 unchanged although the maximum is 10 and reports it through the
    // colour. NaN makes no colour call, so two entries are expected after three calls.
    EXPECT_EQ(f.m.CorrectValue(25), 25);
    EXPECT_EQ(f.m.CorrectValue(3), 3);
    f.m.CorrectValue(std::nan(""));
    EXPECT_EQ(colours, (std::vector<bool>{true, false}));
    // With this flag SetValue shows a value beyond the limits and marks it by colour, where it
    // would otherwise be cut to 10.
    f.m.AllowOutrangeValue = true;
    f.m.SetValue(25);
    EXPECT_EQ(f.Text(), "25");
    EXPECT_TRUE(colours.back());
}

struct PrefixCase {
    double min;
    const char* key;
    double value;
    const char* text;
    const char* unit;
};

// The typed 1500 is taken in the chosen prefix and then shown in the best one: "k" makes 1500 kHz,
// shown as 1.5 МГц. Latin "r" and Russian "к" share a key, as do "k" and "л", so a forgotten
// layout switch still gives kilo. Case matters for m: "M" is mega and gives 1.5e9, "m" is milli
// and gives 1.5.
TEST(KelValueModel, PrefixKeysInEitherLayoutApplyThePrefixAndValidate) {
    const PrefixCase cases[] = {
        {0, "r", 1.5e6, "1.5", "МГц"},   {0, "k", 1.5e6, "1.5", "МГц"}, {0, "к", 1.5e6, "1.5", "МГц"},
        {0, "л", 1.5e6, "1.5", "МГц"},   {0, "M", 1.5e9, "1.5", "ГГц"}, {0, "m", 1.5, "1.5", "Гц"},
        {5e6, "k", 1.5e9, "1.5", "ГГц"}, // no kilo entry: entry 0 (mega) is taken
        {0, "f", 1.5, "1.5", "Гц"},      // femto has no entry: entry 0 (milli)
    };
    for (const auto& c : cases) {
        ModelFixture f;
        f.Configure("Гц", c.min, 6e9, -2);
        f.Type("1500");
        // Key code 0 leaves only the character to decide by.
        const auto r = f.m.PrefixKey(0, QString::fromUtf8(c.key));
        EXPECT_EQ(r, CKelValueModel::EKeyResult::Taken) << c.key;
        EXPECT_DOUBLE_EQ(f.m.GetValue(), c.value) << c.key << " " << c.min;
        EXPECT_EQ(f.Text(), QString::fromUtf8(c.text)) << c.key;
        EXPECT_EQ(f.m.GetCurentUnit(), QString::fromUtf8(c.unit)) << c.key;
        EXPECT_EQ(f.validates, 1) << c.key;
    }
}

// A second "k" would make 1.5e9 out of 1.5e6, so the repeat is ignored. Shift between the two does
// not count as another key, since it may be pressed just to type a letter.
TEST(KelValueModel, RepeatedPrefixKeyChangesNothingUntilAnotherKey) {
    ModelFixture f;
    f.Configure("Гц", 0, 6e9, -2);
    f.Type("1500");
    f.m.PrefixKey(Qt::Key_K, "k");
    f.m.PrefixKey(Qt::Key_Shift, "");
    f.m.PrefixKey(Qt::Key_K, "k");
    EXPECT_DOUBLE_EQ(f.m.GetValue(), 1.5e6);
    EXPECT_EQ(f.validates, 1);
    // Type bypasses the model, so the key press for "2" has to be reported to it separately.
    f.Type("2");
    f.m.PrefixKey(Qt::Key_2, "2"); // any other key forgets the last prefix
    f.m.PrefixKey(Qt::Key_K, "k");
    EXPECT_DOUBLE_EQ(f.m.GetValue(), 2e3);
    EXPECT_EQ(f.validates, 2);
}

// With no number to scale, the key beeps instead of passing NaN to a listener.
TEST(KelValueModel, PrefixKeyOnTextWithoutNumberValidatesNothing) {
    ModelFixture f;
    f.Configure("Гц", 0, 6e9, -2);
    f.Type("");
    f.m.PrefixKey(Qt::Key_K, "k");
    EXPECT_EQ(f.validates, 0);
    EXPECT_EQ(f.beeps, 1);
}

// In "12+3" the number ends after "12", and "+3" goes in one stroke. Backspace does this with the
// caret behind the rest, Delete with the caret right after the number. The two results differ:
// TakenBecomeEnd for Backspace, Taken for Delete.
TEST(KelValueModel, BackspaceAndDeleteStripTheTextBehindTheNumber) {
    ModelFixture f;
    f.Configure("Гц", 0, 0, -12);
    f.Type("12+3");
    EXPECT_EQ(f.m.PrefixKey(Qt::Key_Backspace, "\b"), CKelValueModel::EKeyResult::TakenBecomeEnd);
    EXPECT_EQ(f.Text(), "12");
    EXPECT_FALSE(f.m.IsValidChar(QChar(8))); // the Backspace character that follows is refused
    EXPECT_TRUE(f.m.IsValidChar(QChar(8)));  // ... and only that one

    f.Type("12+3");
    f.m.Box().SetCaretPos(2);
    EXPECT_EQ(f.m.PrefixKey(Qt::Key_Delete, ""), CKelValueModel::EKeyResult::Taken);
    EXPECT_EQ(f.Text(), "12");

    // Inside the number both keys are left to the edit box.
    f.Type("123");
    f.m.Box().SetCaretPos(2);
    EXPECT_EQ(f.m.PrefixKey(Qt::Key_Backspace, "\b"), CKelValueModel::EKeyResult::NotTaken);
    EXPECT_EQ(f.m.PrefixKey(Qt::Key_Delete, ""), CKelValueModel::EKeyResult::NotTaken);
    EXPECT_EQ(f.Text(), "123");
    // A Backspace left to the edit box must not arm the refusal, or its character would be
    // swallowed and nothing deleted.
    EXPECT_TRUE(f.m.IsValidChar(QChar(8)));
}

// Prefix letters are refused as characters because PrefixKey handles them; "e" is refused too, so
// an exponent cannot be typed. The control characters 3, 22 and 24 must pass: they come with
// Ctrl+C, Ctrl+V and Ctrl+X.
TEST(KelValueModel, CharacterFilter) {
    ModelFixture f;
    for (QChar c : QString("0123456789.,+-"))
        EXPECT_TRUE(f.m.IsValidChar(c)) << int(c.unicode());
    for (int c : {3, 22, 24})
        EXPECT_TRUE(f.m.IsValidChar(QChar(c)));
    for (QChar c : QString("aekK ГгЖ\t/e"))
        EXPECT_FALSE(f.m.IsValidChar(c)) << int(c.unicode());
}

struct StepCase {
    const char* name;
    const char* units;
    bool percent;
    double increment;
    double start;
    int n;
    double expected;
};

// Additive steps count n times: 5000 + 3 * 1000 = 8000. A factor counts n times only with units, 5
// * 10 * 10 * 10 = 5000; without them it applies once however large n is, 5 * 10 = 50. From NaN
// the first step only lands on 0 and adds nothing yet.
TEST(KelValueModel, StepArithmetic) {
    const StepCase cases[] = {
        {"additive unit", "Гц", false, 1000, 5000, 3, 8000},
        {"additive unit down", "Гц", false, 1000, 5000, -2, 3000},
        {"additive plain", "", false, 0.5, 1, -3, -0.5},
        {"multiplicative unit", "Гц", true, 10, 5, 3, 5000},
        {"multiplicative plain", "", true, 10, 5, 3, 50},
        {"multiplicative unit down", "Гц", true, 10, 5000, -2, 50},
        {"multiplicative plain down", "", true, 10, 5000, -2, 500},
        {"NaN starts from 0", "", false, 1, std::nan(""), 1, 0},
    };
    for (const auto& c : cases) {
        ModelFixture f;
        f.m.SetUnits(QString::fromUtf8(c.units));
        f.m.SetPercent(c.percent);
        f.m.SetIncrement(c.increment);
        f.m.SetValue(c.start);
        f.m.Step(c.n, false);
        EXPECT_DOUBLE_EQ(f.m.GetValue(), c.expected) << c.name;
        EXPECT_EQ(f.validates, 0) << c.name;
    }
}

// 5 * 2 = 10, then the value is set to 0, and the step up returns to 5, the start of the previous
// step, not to 10.
TEST(KelValueModel, MultiplicativeStepLeavesZeroToTheLastNonZeroValue) {
    ModelFixture f;
    f.m.SetPercent(true);
    f.m.SetIncrement(2);
    f.m.SetValue(5);
    f.m.DoStepUp(false);
    EXPECT_EQ(f.m.GetValue(), 10);
    f.m.SetValue(0);
    f.m.DoStepUp(false);
    EXPECT_EQ(f.m.GetValue(), 5);
    // Dividing towards zero has no recovery.
    f.m.SetValue(0);
    f.m.DoStepDown(false);
    EXPECT_EQ(f.m.GetValue(), 0);
}

// Both refused steps ask for validation but get only a beep, and the value stays.
TEST(KelValueModel, StepOfZeroOrReadOnlyBeeps) {
    ModelFixture f;
    f.m.SetValue(3);
    f.m.Step(0, true);
    f.m.SetReadOnly(true);
    f.m.Step(1, true);
    EXPECT_EQ(f.beeps, 2);
    EXPECT_EQ(f.m.GetValue(), 3);
    EXPECT_EQ(f.validates, 0);
}

// The second step would reach 11 and is cut to 10. It still validates although the value did not
// change.
TEST(KelValueModel, StepsAreLimitedAndValidateOnRequest) {
    ModelFixture f;
    f.m.SetMaxValue(10);
    f.m.SetValue(9);
    f.m.DoStepUp(true);
    f.m.DoStepUp(true);
    EXPECT_EQ(f.m.GetValue(), 10);
    EXPECT_EQ(f.validates, 2);
    EXPECT_EQ(f.m.GetRecentCount(), 0); // a step's validation records no recent value
}

struct IncrementCase {
    bool percent;
    double max;
    double in;
    double stored;
};

// An additive step is limited by the size of the maximum, whatever its sign, so -40 also cuts 100
// to 40; a maximum of 0 sets no limit. A factor is kept within 0.001 to 1000. Zero, NaN and the
// negative step leave the step at 1.
TEST(KelValueModel, IncrementLimits) {
    const IncrementCase cases[] = {
        {false, 40, 100, 40},        {false, -40, 100, 40}, {false, 0, 1e12, 1e12}, {true, 0, 5000, 1000},
        {true, 0, 0.0001, 0.001},    {true, 0, 2, 2},       {false, 0, 0, 1},       {false, 0, -5, 1},
        {false, 0, std::nan(""), 1}, {true, 0, 0, 1},
    };
    for (const auto& c : cases) {
        ModelFixture f;
        // Percent goes first because it decides which of the two limits SetIncrement applies.
        f.m.SetPercent(c.percent);
        f.m.SetMaxValue(c.max);
        f.m.SetIncrement(c.in);
        EXPECT_EQ(f.m.GetIncrement(), c.stored) << c.percent << " " << c.max << " " << c.in;
    }
}

// The limit also works in the other order: lowering the maximum cuts a step that was set before.
TEST(KelValueModel, MaxValueLimitsAnExistingStep) {
    ModelFixture f;
    f.m.SetIncrement(100);
    f.m.SetMaxValue(40);
    EXPECT_EQ(f.m.GetIncrement(), 40);
}

// Steps count from the nearest entry: 7.4 is 2.4 from 5 and 2.6 from 10, so one step up gives 10.
// Five steps down from 1 stop at the first entry. The row with n = 0 does not step and shows that
// setting a value does not pull it to the list.
TEST(KelValueModel, ValueListStepsFromTheNearestEntry) {
    struct {
        double start;
        int n;
        double expected;
    } cases[] = {{3, 1, 5}, {3, -1, 1}, {10, 1, 10}, {1, -5, 1}, {7.4, 1, 10}, {3.5, 0, 3.5}};
    for (const auto& c : cases) {
        ModelFixture f;
        f.m.SetValuesList("1 2 5 10");
        f.m.SetValue(c.start);
        if (c.n)
            f.m.Step(c.n, false);
        EXPECT_EQ(f.m.GetValue(), c.expected) << c.start << " " << c.n;
    }
    ModelFixture f;
    f.m.SetValuesList("1 2 5 10");
    EXPECT_EQ(f.m.GetValuesList(), "1 2 5 10");
    EXPECT_EQ(f.m.GetNearestValueListIndex(3.5), 1); // equally near: the first
    // Indexes outside 0 to 3 give -1 when read and change nothing when set.
    EXPECT_EQ(f.m.GetValueFromList(4), -1);
    EXPECT_EQ(f.m.GetValueFromList(-1), -1);
    f.m.SetValueFromList(2);
    EXPECT_EQ(f.m.GetValue(), 5);
    f.m.SetValueFromList(9);
    EXPECT_EQ(f.m.GetValue(), 5);
}

// The eleventh value pushes out the oldest, 1, so the last entry is "2". Entering a known value
// again leaves the order alone; only a choice from the menu moves an entry.
TEST(KelValueModel, RecentValuesNewestFirstAtMostTen) {
    ModelFixture f;
    for (int i = 1; i <= 11; ++i)
        f.m.SetValueByKeyBoard(i);
    ASSERT_EQ(f.m.GetRecentCount(), 10);
    EXPECT_EQ(f.m.GetRecent(0).trimmed(), "11");
    EXPECT_EQ(f.m.GetRecent(9).trimmed(), "2");
    EXPECT_EQ(f.m.GetRecent(10), "");
    f.m.SetValueByKeyBoard(5); // already recent: does not move
    EXPECT_EQ(f.m.GetRecent(0).trimmed(), "11");
    EXPECT_EQ(f.m.GetRecentCount(), 10);
}

TEST(KelValueModel, RecentValueFromTheMenuIsLimitedMovedAndValidated) {
    ModelFixture f;
    f.Configure("Гц", 0, 0, -12);
    f.m.SetValueByKeyBoard(1.5e6);
    f.m.SetValueByKeyBoard(2e3);
    ASSERT_EQ(f.m.GetRecentCount(), 2);
    f.m.SetMaxValue(1e6);
    f.validated.clear();
    f.m.MenuItemSelect(1); // "1.5 МГц" is above the new maximum
    EXPECT_EQ(f.m.GetValue(), 1e6);
    EXPECT_EQ(f.validated, std::vector<double>{1e6});
    EXPECT_EQ(f.m.GetRecent(1), QString("1.5 МГц")); // moved to the front, then the limited value recorded
    EXPECT_EQ(f.m.GetRecent(2), QString("2 кГц"));
    // The list now holds three entries, so both indexes are out of range and must not validate.
    f.m.MenuItemSelect(7);
    f.m.MenuItemSelect(-1);
    EXPECT_EQ(f.validated.size(), 1u);
}

TEST(KelValueModel, EnterTakesTheTypedTextAndNeverValidatesNaN) {
    ModelFixture f;
    f.Configure("Гц", 0, 6e9, -2);
    f.Type("1234.567");
    // The number is an overload that selects by power of ten, not by index: 3 is kilo. So 1234.567
    // means 1234567 Hz, which is then shown in mega.
    f.m.SetCurentUnit(3);
    f.m.AcceptTyped();
    EXPECT_EQ(f.Text(), "1.234567");
    EXPECT_EQ(f.m.GetCurentUnit(), "МГц");
    EXPECT_EQ(f.validated, std::vector<double>{1234567});
    EXPECT_EQ(f.m.GetRecent(0), QString("1.234567 МГц"));

    // Three ways to accept a value are tried for each of the five texts, and each must beep
    // without validating: 5 * 3 = 15 beeps, while the one validation from above stays the only
    // one.
    for (const char* bad : {"", "abc", "-", "+", "."}) {
        f.Type(bad);
        f.m.AcceptTyped();
        f.m.SetValueByKeyBoard(std::nan(""));
        f.m.InternalOnValidate();
    }
    EXPECT_EQ(f.validated.size(), 1u);
    EXPECT_EQ(f.beeps, 15);
}

TEST(KelValueModel, KeyboardValueRaisesChangeAndValidate) {
    ModelFixture f;
    int direct = 0;
    // This callback belongs to the model itself and is separate from the text box event that the
    // fixture counts.
    f.m.InternalOnChange = [&] { ++direct; };
    f.m.SetValueByKeyBoard(42);
    EXPECT_EQ(f.Text(), "42");
    EXPECT_EQ(direct, 1);
    EXPECT_EQ(f.validates, 1);
}

// Type 0 is additive, 1 multiplicative and 2 automatic. The change to a factor cuts the step from
// 5000 to 1000. Types 1 and 0 raise the percent event, which makes two, while the automatic event
// comes with each of the three calls.
TEST(KelValueModel, StepTypesRaiseTheirEvents) {
    ModelFixture f;
    int percent = 0, autoInc = 0;
    f.m.OnSetPercent = [&] { ++percent; };
    f.m.OnSetAutoIncrement = [&] { ++autoInc; };
    f.m.SetIncrement(5000);
    f.m.SetStepType(1);
    EXPECT_TRUE(f.m.GetPercent());
    EXPECT_EQ(f.m.GetIncrement(), 1000);
    f.m.SetStepType(2);
    EXPECT_TRUE(f.m.GetPercent()); // the automatic type leaves Percent
    EXPECT_TRUE(f.m.GetAutoIncrement());
    f.m.SetStepType(0);
    EXPECT_FALSE(f.m.GetPercent());
    EXPECT_FALSE(f.m.GetAutoIncrement());
    EXPECT_EQ(percent, 2);
    EXPECT_EQ(autoInc, 3);
}

TEST(KelValueModel, StepEntryShowsTheStepAndRestoresTheValue) {
    ModelFixture f;
    f.Configure("Гц", 0, 6e9, -2);
    f.m.SetValue(2.5e9);
    f.m.SetIncrement(1e6);
    // Saving must come first, because showing the step overwrites both the number and the unit.
    // The restore then brings back 2.5 with "ГГц" and raises no change event.
    f.m.SaveForStepEntry();
    f.m.SetStepValueToChange(f.m.GetIncrement());
    EXPECT_EQ(f.Text(), "1");
    EXPECT_EQ(f.m.GetCurentUnit(), "МГц");
    f.changes = 0;
    f.m.RestoreValue();
    EXPECT_EQ(f.Text(), "2.5");
    EXPECT_EQ(f.m.GetCurentUnit(), "ГГц");
    EXPECT_EQ(f.changes, 0);

    // A multiplicative factor has no unit.
    f.m.SetPercent(true);
    f.m.SetIncrement(10);
    f.m.SaveForStepEntry();
    f.m.SetStepValueToChange(f.m.GetIncrement());
    EXPECT_EQ(f.Text(), "10");
    EXPECT_EQ(f.m.UnitItemIndex(), -1);
    f.m.RestoreValue();
    EXPECT_EQ(f.m.GetValue(), 2.5e9);
}

// The two overloads treat a miss differently: an unknown text falls back to the first entry, while
// an unknown power keeps the present selection.
TEST(KelValueModel, UnitSelectionByTextAndPower) {
    ModelFixture f;
    f.Configure("Гц", 0, 6e9, -2);
    f.m.SetCurentUnit(QString("кГц"));
    EXPECT_EQ(f.m.GetCurentSM(), 3);
    f.m.SetCurentUnit(QString("xyz")); // unknown text: entry 0
    EXPECT_EQ(f.m.GetCurentUnit(), "мГц");
    f.m.SetCurentUnit(9);
    EXPECT_EQ(f.m.GetCurentUnit(), "ГГц");
    f.m.SetCurentUnit(12); // unknown power: unchanged
    EXPECT_EQ(f.m.GetCurentUnit(), "ГГц");
    f.m.SetCurentUnit(QString());
    EXPECT_EQ(f.m.GetCurentSM(), 0);
    EXPECT_EQ(f.m.GetCurentUnit(), "Гц"); // no entry: the base unit
}

} // namespace

namespace {
TEST(KelValueModel, RussianNumberFormatRoundTrips) {
    ModelFixture f;
    // Set after the fixture, whose constructor has just put "." and "," in place.
    Torvel::SetNumberFormat({QLatin1Char(','), QChar(0xA0)});
    f.Configure("Гц", 0, 0, -12);
    for (double v : {2997500000.0, 1234.5, 0.125, 1.5e-9}) {
        f.m.SetValue(v);
        EXPECT_DOUBLE_EQ(f.m.GetValue(), v) << f.Text().toStdString();
    }
    // Power 6 extends the list beyond the base unit, so the number is scaled to giga and needs the
    // decimal comma. Without it the value would show as a whole number of hertz.
    f.m.SetFSM(6);
    f.m.SetValue(2997500000.0);
    EXPECT_EQ(f.Text(), "2,9975");
    // The format outlives this test, so the next one must find the usual marks again.
    Torvel::SetNumberFormat({QLatin1Char('.'), QLatin1Char(',')});
}
} // namespace

namespace value_model_memory_test {

// A text box that cannot give its text: the memory ran out while copying it.
class ExhaustedBox : public CMemoryTextBox {
public:
    QString Text() const override { throw std::bad_alloc(); }
};

// A text that is no number reads as NaN; running out of memory while the
// text is read is no such text and reaches the caller.
TEST(KelValueModel, ATextThatIsNoNumberReadsAsNaNAndAnExhaustedMemoryIsNotHidden) {
    CKelValueModel plain;
    // A unit without a number, "МГц", is as unreadable as an empty text.
    for (const char* text : {"", "abc", "-", "МГц"}) {
        plain.MemoryBox()->SetText(QString::fromUtf8(text), true);
        SCOPED_TRACE(text);
        EXPECT_TRUE(std::isnan(plain.GetValue()));
    }
    ExhaustedBox box;
    // The model works on the caller's box, which therefore has to outlive it. Building the model
    // must not read the text, since this box throws on any read and only GetValue is expected to
    // throw.
    CKelValueModel model(&box);
    EXPECT_THROW(model.GetValue(), std::bad_alloc);
}

} // namespace value_model_memory_test
