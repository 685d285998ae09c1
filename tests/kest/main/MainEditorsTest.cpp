// The settings mirror: start, stop, centre, span and points kept consistent
// while the operator types, and the limit check that blocks every send.
#include "SimMainFixture.h"

#include "entry/KelNumEdit.h"

#include <QTest>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {

class EditorsTest : public SimMainTest {
protected:
    // The window shown and not connected, its frequency and power editors usable.
    TestMain& Editable() {
        TestMain& m = Shown();
        m.FRestricted = false;
        for (unsigned id = neFreqStart; id <= nePowPoints; ++id)
            m.FNumEdits[id]->SetEnabled(true);
        return m;
    }
    // Types the text key by key as a keyboard gives it: with `shifted`, a
    // capital letter goes between a press and a release of Shift, with the
    // Shift modifier.
    static void TypeKeys(QWidget* w, const QString& text, bool shifted) {
        for (const QChar ch : text) {
            const bool capital = shifted && ch.isUpper();
            if (capital)
                QTest::keyPress(w, Qt::Key_Shift);
            QTest::keyClick(w, ch.toLatin1(), capital ? Qt::ShiftModifier : Qt::NoModifier);
            if (capital)
                QTest::keyRelease(w, Qt::Key_Shift, Qt::ShiftModifier);
        }
    }
    // Types the text; a trailing prefix letter accepts it, else Enter does.
    static void Accept(TKelNumEdit* e, const QString& text, bool enter = true) {
        e->Edit()->setFocus();
        e->Edit()->selectAll();
        QTest::keyClicks(e->Edit(), text);
        if (enter && !text.back().isLetter())
            QTest::keyClick(e->Edit(), Qt::Key_Return);
    }
};

} // namespace

TEST_F(EditorsTest, CentreSpanStartStopAndPointsKeepTheGroupConsistent) {
    constexpr double G = 1e9;
    const struct {
        const char* name;
        double lo, hi;              // the group's limits
        double start, stop, centre; // remembered values (entries 0, 1, 2)
        double span;                // remembered span (entry 3)
        int edited;                 // editor id
        const char* typed;
        double wantStart, wantStop, wantCentre, wantSpan;
    } cases[] = {
        {"centre keeps the span", 5e6, 6 * G, 0.5 * G, 1.5 * G, 1 * G, 1 * G, neFreqCenter, "1.8G", 1.3 * G,
         2.3 * G, 1.8 * G, 1 * G},
        {"centre near the maximum narrows the span", 5e6, 2.2 * G, 0.5 * G, 1.5 * G, 1 * G, 1 * G,
         neFreqCenter, "1.8G", 1.4 * G, 2.2 * G, 1.8 * G, 0.8 * G},
        {"centre above the maximum", 5e6, 2.2 * G, 0.5 * G, 1.5 * G, 1 * G, 1 * G, neFreqCenter, "3G",
         2.2 * G, 2.2 * G, 2.2 * G, 0},
        {"span wider than the room below moves the centre", 5e6, 6 * G, 0.5 * G, 1.5 * G, 1 * G, 1 * G,
         neFreqSpan, "3G", 5e6, 3.005 * G, 1.505 * G, 3 * G},
        {"a downward sweep stays downward", 5e6, 6 * G, 2 * G, 1 * G, 1.5 * G, 1 * G, neFreqCenter, "2G",
         2.5 * G, 1.5 * G, 2 * G, 1 * G},
        {"start above stop", 5e6, 6 * G, 0.5 * G, 1 * G, 0.75 * G, 0.5 * G, neFreqStart, "3000", 3 * G, 1 * G,
         2 * G, 2 * G},
        {"power centre", -130, 35, -20, 0, -10, 20, nePowCenter, "30", 25, 35, 30, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestMain& m = Editable();
        const bool freq = c.edited <= neFreqPoints;
        const unsigned b = freq ? neFreqStart : nePowStart;
        (freq ? m.FMinFrequency : m.FMinPower) = c.lo;
        (freq ? m.FMaxFrequency : m.FMaxPower) = c.hi;
        m.FLastGoodValues[b] = c.start;
        m.FLastGoodValues[b + 1] = c.stop;
        m.FLastGoodValues[b + 2] = c.centre;
        m.FLastGoodValues[b + 3] = c.span;
        for (unsigned k = 0; k < 3; ++k) { // as after reading the instrument's limits
            m.FNumEdits[b + k]->SetMinValue(c.lo);
            m.FNumEdits[b + k]->SetMaxValue(c.hi);
        }
        m.FNumEdits[b + 3]->SetMaxValue(c.hi - c.lo);
        m.FNumEdits[b]->SetValue(c.start);
        m.FNumEdits[b + 1]->SetValue(c.stop);
        Accept(m.FNumEdits[size_t(c.edited)], QString::fromLatin1(c.typed));
        EXPECT_DOUBLE_EQ(m.FNumEdits[b]->GetValue(), c.wantStart);
        EXPECT_DOUBLE_EQ(m.FNumEdits[b + 1]->GetValue(), c.wantStop);
        EXPECT_DOUBLE_EQ(m.FNumEdits[b + 2]->GetValue(), c.wantCentre);
        EXPECT_DOUBLE_EQ(m.FNumEdits[b + 3]->GetValue(), c.wantSpan);
        main.reset();
    }
}

TEST_F(EditorsTest, OnePointCopiesTheStartAndAnotherCountBringsTheStopBack) {
    TestMain& m = Editable();
    m.edtStart->SetValue(1e9);
    m.edtStop->SetValue(2e9);
    m.edtPoints->SetMinValue(1); // an instrument that sweeps a single point
    m.edtPoints->SetValue(101);
    // Typed, not yet accepted: an accept would remember the single point's stop.
    Accept(m.edtPoints, QStringLiteral("1"), false);
    EXPECT_TRUE(m.FSinglePoint);
    EXPECT_DOUBLE_EQ(m.edtStop->GetValue(), 1e9);
    EXPECT_DOUBLE_EQ(m.edtCenter->GetValue(), 1e9);
    EXPECT_DOUBLE_EQ(m.edtSpan->GetValue(), 0);
    EXPECT_DOUBLE_EQ(m.CurrentSettings.FreqStop, 1e9);
    Accept(m.edtPoints, QStringLiteral("201"), false);
    EXPECT_FALSE(m.FSinglePoint);
    EXPECT_DOUBLE_EQ(m.edtStop->GetValue(), 2e9);
    EXPECT_DOUBLE_EQ(m.edtCenter->GetValue(), 1.5e9);
    EXPECT_DOUBLE_EQ(m.edtSpan->GetValue(), 1e9);
    // Accepted in the single-point state, the single point's stop is kept.
    Accept(m.edtPoints, QStringLiteral("1"));
    Accept(m.edtPoints, QStringLiteral("201"));
    EXPECT_DOUBLE_EQ(m.edtStop->GetValue(), 1e9);
}

TEST_F(EditorsTest, WritingAnEditorFillsItsSettingsFieldAndSpansFillNone) {
    TestMain& m = Editable();
    m.CurrentSettings.FreqStart = 7;
    m.SetEditValue(neFreqSpan, true, true, nullptr, 5e8);
    EXPECT_EQ(m.CurrentSettings.FreqStart, 7);
    m.SetEditValue(neRGTune, true, true, nullptr, 12.9);
    EXPECT_EQ(m.CurrentSettings.RefTune, 12);
    m.SetEditValue(neFreqCenter, true, true, nullptr, 2e9);
    EXPECT_EQ(m.CurrentSettings.FreqFix, 2e9);
    EXPECT_EQ(m.CurrentSettings.FreqCurrent, 2e9);
    EXPECT_TRUE(m.edtCenter->Changed());
    m.SetEditValue(neCount, true, true, nullptr, 1); // outside the list: ignored
}

// An edited editor outside its limits, or with no value at all, blocks every
// send until it is corrected; its mark stays.
TEST_F(EditorsTest, AnEditorOutsideItsLimitsOrEmptyBlocksEverySend) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    TestMain& m = Connected();
    ASSERT_TRUE(m.FConnected);
    ASSERT_EQ(m.CurrentSettings.Mode, 0);
    for (double blocking : {nan, 30.0}) {
        SCOPED_TRACE(blocking);
        // The power editor lost its value, or its limits moved below it.
        m.PowCenter->SetValue(std::isnan(blocking) ? -10 : blocking);
        if (std::isnan(blocking)) {
            m.PowCenter->Edit()->setText(QString());
        } else {
            m.PowCenter->SetAllowOutrangeValue(true);
            m.PowCenter->SetMaxValue(20);
            m.PowCenter->SetValue(blocking);
        }
        m.PowCenter->SetChanged(true);
        sim->ClearLog();
        Accept(m.edtCenter, QStringLiteral("2G"));
        EXPECT_TRUE(Lines("SOURce:FREQuency:CW").empty());
        EXPECT_TRUE(Lines("SOURce:POWer").empty());
        EXPECT_TRUE(m.PowCenter->Changed());
        // Corrected, the next accept sends its group and every mark goes.
        m.PowCenter->SetAllowOutrangeValue(false);
        m.PowCenter->SetMaxValue(20);
        m.PowCenter->SetValue(-10);
        m.PowCenter->SetChanged(true);
        Accept(m.edtCenter, QStringLiteral("2G"));
        EXPECT_FALSE(Lines("SOURce:FREQuency:CW 2000000000").empty());
        EXPECT_FALSE(m.PowCenter->Changed());
        EXPECT_FALSE(m.edtCenter->Changed());
    }
}

// A prefix letter accepts the entry; the Enter the operator presses after it
// belongs to the same entry, so the generator gets the frequency once. Enter
// pressed again later is a new entry.
TEST_F(EditorsTest, APrefixLetterAndEnterSendTheFrequencyOnce) {
    TestMain& m = Connected();
    ASSERT_TRUE(m.FConnected);
    ASSERT_EQ(m.CurrentSettings.Mode, 0);
    const struct {
        const char* typed;
        int enters;
        const char* line;
        size_t sent;
    } cases[] = {
        {"3G", 1, "SOURce:FREQuency:CW 3000000000", 1},  {"2500M", 1, "SOURce:FREQuency:CW 2500000000", 1},
        {"1.5", 1, "SOURce:FREQuency:CW 1500000000", 1}, {"2G", 0, "SOURce:FREQuency:CW 2000000000", 1},
        {"3G", 2, "SOURce:FREQuency:CW 3000000000", 2},
    };
    for (const bool shifted : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.typed) + " and Enter " + std::to_string(c.enters) +
                         (shifted ? ", capitals typed with Shift held" : ""));
            m.edtCenter->SetValue(1e9);
            m.edtCenter->Edit()->setFocus();
            m.edtCenter->Edit()->selectAll();
            sim->ClearLog();
            TypeKeys(m.edtCenter->Edit(), QString::fromLatin1(c.typed), shifted);
            for (int i = 0; i < c.enters; ++i)
                QTest::keyClick(m.edtCenter->Edit(), Qt::Key_Return);
            const auto log = SettledLog(m);
            EXPECT_EQ(size_t(std::count(log.begin(), log.end(), std::string(c.line))), c.sent);
        }
    }
}

// The other editors' prefix letters, typed as a keyboard gives them (a
// capital with Shift held), and Enter: the generator gets the value once.
TEST_F(EditorsTest, APrefixLetterTypedWithShiftAndEnterSendEachEditorsValueOnce) {
    TestMain& m = Connected();
    ASSERT_TRUE(m.FConnected);
    m.CurrentSettings.AmEnabled = true;
    m.UpdateAnalogPanel();
    const struct {
        TKelNumEdit* editor;
        const char* typed;
        const char* line;
    } cases[] = {
        {m.AnalogModFreqE, "3k", "SOURce:MODulation:AM:INTernal:FUNCtion:FREQuency 3000"},
        {m.AnalogModFreqE, "2M", "SOURce:MODulation:AM:INTernal:FUNCtion:FREQuency 2000000"},
        {m.PowCenter, "-7", "SOURce:POWer:LEVel -7"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        ASSERT_TRUE(c.editor->isEnabled());
        c.editor->Edit()->setFocus();
        c.editor->Edit()->selectAll();
        sim->ClearLog();
        TypeKeys(c.editor->Edit(), QString::fromLatin1(c.typed), true);
        QTest::keyClick(c.editor->Edit(), Qt::Key_Return);
        const auto log = SettledLog(m);
        std::string sent;
        for (const std::string& l : log)
            if (l.rfind(std::string(c.line).substr(0, std::string(c.line).find(' ') + 1), 0) == 0)
                sent += "\n  " + l;
        EXPECT_EQ(size_t(std::count(log.begin(), log.end(), std::string(c.line))), 1u) << sent;
    }
}
