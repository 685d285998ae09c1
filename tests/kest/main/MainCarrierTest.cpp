// The carrier handlers against the simulated generator: what the operator's
// input sends and how the instrument's answers come back into the window.
#include "SimMainFixture.h"

#include "buttons/KelButton.h"
#include "buttons/KelCheckBox.h"
#include "controls/KelComboBox.h"
#include "controls/KelLabel.h"
#include "entry/KelEditKeyBoard.h"
#include "entry/KelNumEdit.h"
#include "help/HelpWindow.h"
#include "theme/KelStylers.h"

#include <QAction>
#include <QApplication>
#include <QProgressBar>
#include <QTest>
#include <algorithm>
#include <cstring>
#include <string>

namespace {

class CarrierTest : public SimMainTest {
protected:
    // Index of the first log line equal to the text at or after `from`; -1 when none.
    static int Find(const std::vector<std::string>& log, const std::string& text, int from = 0) {
        for (int i = from; i < int(log.size()); ++i)
            if (log[size_t(i)] == text)
                return i;
        return -1;
    }
    // Disconnected by F8 and connected again, the log cleared in between.
    void Reconnect(TestMain& m) {
        QApplication::setActiveWindow(&m);
        QTest::keyClick(m.windowHandle(), Qt::Key_F8);
        ASSERT_FALSE(m.FConnected);
        sim->ClearLog();
        m.OnConnectAddress(QString::fromStdString(sim.Address()));
        ASSERT_TRUE(m.FConnected);
    }
    // The keypad, opened by a click on the editor.
    static TEditKeyBoard* OpenKeypad(TKelNumEdit* editor) {
        QTest::mouseClick(editor->Edit(), Qt::LeftButton, Qt::NoModifier, editor->Edit()->rect().center());
        TEditKeyBoard* keypad = TKelNumEdit::ClassKeyBoard();
        EXPECT_NE(keypad, nullptr);
        EXPECT_TRUE(keypad && QTest::qWaitFor([&] { return keypad->isVisible(); }));
        return keypad && keypad->isVisible() ? keypad : nullptr;
    }
};

} // namespace

TEST_F(CarrierTest, TypedCentreFrequencyIsSentReadBackAndTheInstrumentsValueShown) {
    TestMain& m = Connected();
    ASSERT_TRUE(m.FConnected);
    ASSERT_EQ(m.CurrentSettings.Mode, 0);
    ASSERT_TRUE(m.edtCenter->GetEnabled());
    sim->Execute("SIMulator:FAULt:FREQuency:OFFSet -0.01"); // it takes 999999999.99
    sim->ClearLog();
    Type(m.edtCenter, QStringLiteral("1G"), false); // the prefix letter accepts
    const auto log = Log();
    const int set = Find(log, "SOURce:FREQuency:CW 1000000000");
    ASSERT_GE(set, 0) << (log.empty() ? "" : log.front());
    EXPECT_EQ(Find(log, "SOURce:FREQuency:CW?", set), set + 1);
    EXPECT_DOUBLE_EQ(m.edtCenter->GetValue(), 999999999.99);
    EXPECT_DOUBLE_EQ(m.CurrentSettings.FreqFix, 999999999.99);
    EXPECT_DOUBLE_EQ(m.CurrentSettings.FreqCurrent, 999999999.99);
    EXPECT_DOUBLE_EQ(m.F0Label->Value(), 999999999.99);
    EXPECT_FALSE(m.edtCenter->Changed());
}

TEST_F(CarrierTest, AFixedFrequencyOutsideTheInstrumentsRangeSendsTheMiddle) {
    TestMain& m = Connected();
    ASSERT_TRUE(m.FConnected);
    m.FRestricted = true;
    m.FMinFrequency = 9e3;
    m.FMaxFrequency = 6e9;
    m.CurrentSettings.FreqFix = 7e9;
    sim->ClearLog();
    m.ApplyFrequency(true);
    EXPECT_GE(Find(Log(), "SOURce:FREQuency:CW 3000004500"), 0);
    EXPECT_DOUBLE_EQ(m.CurrentSettings.FreqFix, 3000004500.0);
    EXPECT_DOUBLE_EQ(m.CurrentSettings.FreqCurrent, 3000004500.0);
}

TEST_F(CarrierTest, ALevelAboveTheSoftwareLimitSendsTheLimitAndShowsIt) {
    TestMain& m = Connected();
    ASSERT_TRUE(m.FConnected);
    m.CurrentSettings.PowLimitOn = true;
    m.CurrentSettings.PowLimit = 5;
    sim->ClearLog();
    Type(m.PowCenter, QStringLiteral("10"));
    EXPECT_GE(Find(Log(), "SOURce:POWer:LEVel 5"), 0);
    EXPECT_EQ(Find(Log(), "SOURce:POWer:LEVel 10"), -1);
    EXPECT_DOUBLE_EQ(m.PowCenter->GetValue(), 5);
    EXPECT_DOUBLE_EQ(m.CurrentSettings.PowFix, 5);
    EXPECT_DOUBLE_EQ(m.ClampToPowerLimit(4), 4);
}

TEST_F(CarrierTest, AttenuatorListFollowsTheInstrumentAndItsItemsSendTensOfDecibels) {
    TestMain& m = Connected();
    ASSERT_TRUE(m.FConnected);
    // The simulator's attenuator goes to 70 dB.
    const QStringList items = m.PwrAttenuatorCB->Items();
    ASSERT_EQ(items.size(), 9);
    EXPECT_EQ(items[0], QStringLiteral("Автоматический"));
    EXPECT_EQ(items[1], QStringLiteral("0 дБ"));
    EXPECT_EQ(items[8], QStringLiteral("70 дБ"));
    sim->ClearLog();
    m.PwrAttenuatorCB->MenuItemSelect(3);
    EXPECT_GE(Find(Log(), "SOURce:POWer:LEVel:ATTenuation 20"), 0);
    EXPECT_EQ(sim->Get("SOURce:POWer:LEVel:ATTenuation"), "20");
    EXPECT_EQ(m.CurrentSettings.AttenuatorIndex, 3);
    m.PwrAttenuatorCB->MenuItemSelect(0);
    EXPECT_EQ(sim->Get("SOURce:POWer:LEVel:ATTenuation:AUTO"), "1");
    EXPECT_EQ(m.CurrentSettings.AttenuatorIndex, 0);
}

TEST_F(CarrierTest, F5SwitchesTheRFOutputOnAndOff) {
    TestMain& m = Connected();
    ASSERT_TRUE(m.FConnected);
    QApplication::setActiveWindow(&m);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&m));
    sim->ClearLog();
    QTest::keyClick(&m, Qt::Key_F5);
    EXPECT_TRUE(m.FRFOn);
    EXPECT_EQ(sim->Get("OUTPut:STATe"), "1");
    QTest::keyClick(&m, Qt::Key_F5);
    EXPECT_FALSE(m.FRFOn);
    EXPECT_EQ(sim->Get("OUTPut:STATe"), "0");
    EXPECT_EQ(RFCommands(), (std::vector<std::string>{"OUTPut:STATe ON", "OUTPut:STATe OFF"}));
}

TEST_F(CarrierTest, EachOperatingModeSendsItsSweepModesAndCarrier) {
    const struct {
        int mode;
        const char* frequencyMode;
        const char* powerMode;
        const char* carrier; // a command the mode's carrier must include
    } cases[] = {
        {1, "SWE", "FIX", "SOURce:FREQuency:STARt "}, {2, "FIX", "SWE", "SOURce:POWer:STARt "},
        {3, "SWE", "SWE", "SOURce:POWer:STOP "},      {4, "LIST", "LIST", nullptr},
        {0, "FIX", "FIX", "SOURce:FREQuency:CW "},
    };
    TestMain& m = Connected();
    ASSERT_TRUE(m.FConnected);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        m.FRFOn = true; // a mode change switches the output off first
        sim->Execute("OUTPut:STATe ON");
        sim->ClearLog();
        m.ModeCB->MenuItemSelect(c.mode);
        EXPECT_EQ(m.CurrentSettings.Mode, c.mode);
        EXPECT_EQ(sim->Get("SOURce:FREQuency:MODE"), c.frequencyMode);
        EXPECT_EQ(sim->Get("SOURce:POWer:MODE"), c.powerMode);
        EXPECT_FALSE(m.FRFOn);
        EXPECT_EQ(sim->Get("OUTPut:STATe"), "0");
        if (c.carrier) {
            const auto sent = Lines(c.carrier);
            EXPECT_FALSE(sent.empty()) << c.carrier;
        }
    }
}

TEST_F(CarrierTest, ManualStepTriggersReadsBackAndAdvancesTheProgress) {
    TestMain& m = Connected();
    ASSERT_TRUE(m.FConnected);
    m.ModeCB->MenuItemSelect(1);
    m.TriggerModeCB->MenuItemSelect(2);
    m.RunModeCB->MenuItemSelect(1);
    ASSERT_TRUE(m.FStepByPoint);
    ASSERT_TRUE(m.HandModeStepAction->isEnabled());
    const int points = m.StepProgress->maximum();
    ASSERT_GT(points, 1);
    sim->ClearLog();
    m.HandModeStepAction->trigger();
    EXPECT_EQ(Lines("*TRG").size(), 1u);
    EXPECT_FALSE(Lines("SOURce:FREQuency:CW?").empty());
    EXPECT_EQ(m.FStepCounter, 1);
    EXPECT_EQ(m.StepProgress->value(), 1);
    for (int i = 1; i < points; ++i)
        m.HandModeStepAction->trigger();
    EXPECT_EQ(m.StepProgress->value(), points); // full until the next step
    EXPECT_EQ(m.FStepCounter, 0);
    // In mode 0 the step needs the waveform player's manual trigger.
    m.ModeCB->MenuItemSelect(0);
    sim->ClearLog();
    m.HandModeStepActionExecute();
    EXPECT_TRUE(Lines("*TRG").empty());
}

// A press on the RF button of the toolbar, slid off onto an empty part of
// the toolbar and released there: the tool button does not click, and the
// release, which it leaves to its window, clicks none of the window's other
// buttons (shown or hidden) nor moves the focus to one.
TEST_F(CarrierTest, APressSlidOffTheToolbarsRFButtonSendsNothing) {
    TestMain& m = Connected();
    ASSERT_TRUE(m.FConnected);
    m.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&m));
    QWidget* rf = m.DeviceActionsTB->widgetForAction(m.ToolbarEnableRFAction);
    ASSERT_NE(rf, nullptr);
    ASSERT_TRUE(rf->isVisible());
    // An empty point of the toolbar, right of its last button.
    int right = 0;
    for (QAction* a : m.DeviceActionsTB->actions())
        if (QWidget* w = m.DeviceActionsTB->widgetForAction(a); w && w->isVisible())
            right = std::max(right, w->geometry().right());
    const QPoint empty(right + 40, m.DeviceActionsTB->height() / 2);
    ASSERT_LT(empty.x(), m.DeviceActionsTB->width());
    ASSERT_EQ(m.DeviceActionsTB->childAt(empty), nullptr);
    const QPoint off = rf->mapFrom(m.DeviceActionsTB, empty);
    QWidget* focused = QApplication::focusWidget();
    const bool rfWasOn = m.FRFOn;
    sim->ClearLog();
    QTest::mousePress(rf, Qt::LeftButton, {}, rf->rect().center());
    QTest::mouseMove(rf, off);
    QTest::mouseRelease(rf, Qt::LeftButton, {}, off);
    // A click on the bare toolbar as well.
    QTest::mouseClick(m.DeviceActionsTB, Qt::LeftButton, {}, empty);
    std::vector<std::string> commands;
    for (const std::string& l : SettledLog(m))
        if (l.find('?') == std::string::npos)
            commands.push_back(l);
    EXPECT_TRUE(commands.empty()) << commands.front();
    EXPECT_EQ(m.FRFOn, rfWasOn);
    EXPECT_EQ(QApplication::focusWidget(), focused);
    EXPECT_EQ(qobject_cast<TKelButton*>(QApplication::focusWidget()), nullptr);
}

// The window's function keys work while a number editor has the focus, as
// it has after a value was entered on the keypad: F5 switches RF, F1 opens
// the help, F8 disconnects and F7 asks for a connection. The keys come in
// through the window system, shortcuts first, as the operator's do.
TEST_F(CarrierTest, FunctionKeysReachTheWindowFromANumberEditor) {
    TestMain& m = Connected();
    ASSERT_TRUE(m.FConnected);
    QApplication::setActiveWindow(&m);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&m));
    TKelNumEdit* editor = m.FNumEdits[nePowCenter];
    ASSERT_TRUE(editor->isVisible());
    // A click opens the keypad; a digit and Enter on it set the value and close it.
    QTest::mouseClick(editor->Edit(), Qt::LeftButton, Qt::NoModifier, editor->Edit()->rect().center());
    TEditKeyBoard* keypad = TKelNumEdit::ClassKeyBoard();
    ASSERT_NE(keypad, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return keypad->isVisible(); }));
    QTest::keyClick(keypad->windowHandle(), Qt::Key_5);
    QTest::keyClick(keypad->windowHandle(), Qt::Key_Return);
    ASSERT_FALSE(keypad->isVisible());
    EXPECT_EQ(editor->GetValue(), 5);
    EXPECT_TRUE(editor->Edit()->hasFocus());
    auto key = [&](Qt::Key k) { QTest::keyClick(m.windowHandle(), k); };

    sim->ClearLog();
    key(Qt::Key_F5);
    EXPECT_TRUE(m.FRFOn);
    EXPECT_EQ(RFCommands(), std::vector<std::string>{"OUTPut:STATe ON"});
    key(Qt::Key_F1);
    THelpWindow* help = THelpWindow::Instance(false);
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(help->isVisible());
    help->hide();
    QApplication::setActiveWindow(&m);
    ASSERT_TRUE(editor->Edit()->hasFocus());
    key(Qt::Key_F8);
    EXPECT_FALSE(m.FConnected);
    const int asked = prompts.Count();
    key(Qt::Key_F7);
    ASSERT_GT(prompts.Count(), asked);
    EXPECT_EQ(prompts.Last().caption, QStringLiteral("Подключение к прибору П9К"));
}

// A fixed value typed in mode 0 is the fixed value only: the sweep range the
// disabled editors show stays stored, and choosing the sweep sends that range.
TEST_F(CarrierTest, AFixedValueLeavesTheShownSweepRangeToBeSent) {
    const struct {
        const char* typed;
        int sweepMode;
        unsigned start, stop, centre;
        const char *startHeader, *stopHeader;
    } cases[] = {
        {"2.45G", 1, neFreqStart, neFreqStop, neFreqCenter, "SOURce:FREQuency:STARt",
         "SOURce:FREQuency:STOP"},
        {"3", 2, nePowStart, nePowStop, nePowCenter, "SOURce:POWer:STARt", "SOURce:POWer:STOP"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        TestMain& m = Connected();
        ASSERT_TRUE(m.FConnected);
        ASSERT_EQ(m.CurrentSettings.Mode, 0);
        const double shownStart = m.FNumEdits[c.start]->GetValue();
        const double shownStop = m.FNumEdits[c.stop]->GetValue();
        ASSERT_LT(shownStart, shownStop);
        Type(m.FNumEdits[c.centre], QString::fromUtf8(c.typed), c.centre == nePowCenter);
        EXPECT_DOUBLE_EQ(m.FNumEdits[c.start]->GetValue(), shownStart);
        EXPECT_DOUBLE_EQ(m.FNumEdits[c.stop]->GetValue(), shownStop);
        sim->ClearLog();
        m.ModeCB->MenuItemSelect(c.sweepMode);
        const auto starts = Lines(std::string(c.startHeader) + " ");
        const auto stops = Lines(std::string(c.stopHeader) + " ");
        ASSERT_FALSE(starts.empty());
        ASSERT_FALSE(stops.empty());
        EXPECT_DOUBLE_EQ(std::stod(starts.back().substr(std::strlen(c.startHeader) + 1)), shownStart);
        EXPECT_DOUBLE_EQ(std::stod(stops.back().substr(std::strlen(c.stopHeader) + 1)), shownStop);
        EXPECT_DOUBLE_EQ(m.FNumEdits[c.start]->GetValue(), shownStart);
        EXPECT_DOUBLE_EQ(m.FNumEdits[c.stop]->GetValue(), shownStop);
        main.reset();
    }
}

// An entry typed on the keypad and cancelled with Escape leaves nothing
// behind: the editors show what they showed, the settings kept for the
// disconnect hold the accepted values, and the next connection sends those,
// for the fixed frequency and the fixed level.
TEST_F(CarrierTest, AnEntryCancelledOnTheKeypadIsNeitherKeptNorSent) {
    const struct {
        unsigned editor;
        double SProfile::*field;
        const char* command;
    } cases[] = {{neFreqCenter, &SProfile::FreqFix, "SOURce:FREQuency:CW "},
                 {nePowCenter, &SProfile::PowFix, "SOURce:POWer:LEVel "}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        TestMain& m = Connected();
        ASSERT_TRUE(m.FConnected);
        ASSERT_EQ(m.CurrentSettings.Mode, 0);
        QApplication::setActiveWindow(&m);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&m));
        TKelNumEdit* editor = m.FNumEdits[c.editor];
        ASSERT_TRUE(editor->isVisible());
        const double shown = editor->GetValue();
        const double kept = m.CurrentSettings.*c.field;
        ASSERT_DOUBLE_EQ(shown, kept);

        QTest::mouseClick(editor->Edit(), Qt::LeftButton, Qt::NoModifier, editor->Edit()->rect().center());
        TEditKeyBoard* keypad = TKelNumEdit::ClassKeyBoard();
        ASSERT_NE(keypad, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return keypad->isVisible(); }));
        QTest::keyClick(keypad->windowHandle(), Qt::Key_7);
        const double typed = editor->GetValue();
        ASSERT_NE(typed, shown); // the entry shows while it is typed
        QTest::keyClick(keypad->windowHandle(), Qt::Key_Escape);
        ASSERT_FALSE(keypad->isVisible());
        EXPECT_DOUBLE_EQ(editor->GetValue(), shown);
        EXPECT_FALSE(editor->Changed());
        EXPECT_DOUBLE_EQ(m.CurrentSettings.*c.field, kept);

        // Disconnected by F8 and connected again: the accepted value goes out.
        ASSERT_NO_FATAL_FAILURE(Reconnect(m));
        const auto sent = Lines(c.command);
        ASSERT_FALSE(sent.empty());
        EXPECT_DOUBLE_EQ(std::stod(sent.back().substr(std::strlen(c.command))), shown) << sent.back();
        EXPECT_DOUBLE_EQ(m.CurrentSettings.*c.field, kept);
        EXPECT_DOUBLE_EQ(editor->GetValue(), shown);
        main.reset();
    }
}

// In a sweep, start, stop, centre and span are one group: an entry typed on
// the keypad into one of them recomputes the others as it is typed, and
// cancelling it puts the whole group back as it was, in the editors, in the
// settings kept for the disconnect and so in what the next connection sends.
// The range is chosen so that its centre cannot be shown exactly: the group
// computed back from the restored centre and span would miss the ends.
TEST_F(CarrierTest, ACancelledKeypadEntryInASweepPutsTheWholeGroupBack) {
    const struct {
        int mode;
        unsigned editor;   // the one typed into on the keypad
        unsigned first;    // start of its group
        const char* start; // the range set before, typed and accepted
        const char* stop;
        const char* prefix; // the prefix letter that accepts it, or Enter
        Qt::Key digit;
        bool clickAway; // closed by a click on the window, else by Escape
        const char *startHeader, *stopHeader;
    } cases[] = {
        {1, neFreqCenter, neFreqStart, "1.000000001", "1.000000004", "G", Qt::Key_7, false,
         "SOURce:FREQuency:STARt ", "SOURce:FREQuency:STOP "},
        {1, neFreqSpan, neFreqStart, "1.000000001", "1.000000004", "G", Qt::Key_9, false,
         "SOURce:FREQuency:STARt ", "SOURce:FREQuency:STOP "},
        {1, neFreqCenter, neFreqStart, "1.000000001", "1.000000004", "G", Qt::Key_1, true,
         "SOURce:FREQuency:STARt ", "SOURce:FREQuency:STOP "},
        {2, nePowCenter, nePowStart, "-10", "-4.999", "", Qt::Key_3, false, "SOURce:POWer:STARt ",
         "SOURce:POWer:STOP "},
        {2, nePowSpan, nePowStart, "-10", "-4.999", "", Qt::Key_8, true, "SOURce:POWer:STARt ",
         "SOURce:POWer:STOP "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << ", editor " << c.editor
                                        << (c.clickAway ? ", click away" : ", Escape"));
        TestMain& m = Connected();
        ASSERT_TRUE(m.FConnected);
        m.SaveProfilesForReal = true;
        m.ModeCB->MenuItemSelect(c.mode);
        ASSERT_EQ(m.CurrentSettings.Mode, c.mode);
        QApplication::setActiveWindow(&m);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&m));
        const bool frequency = c.first == neFreqStart;
        const bool enter = !*c.prefix;
        Type(m.FNumEdits[c.first], QString::fromLatin1(c.start) + QLatin1String(c.prefix), enter);
        Type(m.FNumEdits[c.first + 1], QString::fromLatin1(c.stop) + QLatin1String(c.prefix), enter);
        const double scale = enter ? 1 : 1e9;
        const double start = std::stod(c.start) * scale, stop = std::stod(c.stop) * scale;
        ASSERT_DOUBLE_EQ(m.FNumEdits[c.first]->GetValue(), start);
        ASSERT_DOUBLE_EQ(m.FNumEdits[c.first + 1]->GetValue(), stop);

        const SProfile kept = m.CurrentSettings;
        double shown[5];
        bool marked[5];
        for (unsigned k = 0; k < 5; ++k) {
            shown[k] = m.FNumEdits[c.first + k]->GetValue();
            marked[k] = m.FNumEdits[c.first + k]->Changed();
        }

        TKelNumEdit* editor = m.FNumEdits[c.editor];
        ASSERT_TRUE(editor->isVisible());
        ASSERT_TRUE(editor->GetEnabled());
        TEditKeyBoard* keypad = OpenKeypad(editor);
        ASSERT_NE(keypad, nullptr);
        QTest::keyClick(keypad->windowHandle(), c.digit);
        // The typed entry recomputes the group while it is typed.
        ASSERT_NE(editor->GetValue(), shown[c.editor - c.first]);
        ASSERT_FALSE(m.FNumEdits[c.first]->GetValue() == shown[0] &&
                     m.FNumEdits[c.first + 1]->GetValue() == shown[1]);
        if (c.clickAway) {
            QWidget* away = m.F0Label;
            QTest::mouseClick(away, Qt::LeftButton, Qt::NoModifier, away->rect().center());
            QApplication::setActiveWindow(&m);
            ASSERT_TRUE(QTest::qWaitFor([&] { return !keypad->isVisible(); }));
        } else {
            QTest::keyClick(keypad->windowHandle(), Qt::Key_Escape);
        }
        ASSERT_FALSE(keypad->isVisible());
        for (unsigned k = 0; k < 5; ++k) {
            SCOPED_TRACE(k);
            EXPECT_DOUBLE_EQ(m.FNumEdits[c.first + k]->GetValue(), shown[k]);
            EXPECT_EQ(m.FNumEdits[c.first + k]->Changed(), marked[k]);
        }
        const auto same = [&](const SProfile& s) {
            if (frequency) {
                EXPECT_DOUBLE_EQ(s.FreqStart, kept.FreqStart);
                EXPECT_DOUBLE_EQ(s.FreqStop, kept.FreqStop);
                EXPECT_DOUBLE_EQ(s.FreqFix, kept.FreqFix);
                EXPECT_DOUBLE_EQ(s.FreqCurrent, kept.FreqCurrent);
                EXPECT_DOUBLE_EQ(s.FreqPoints, kept.FreqPoints);
            } else {
                EXPECT_DOUBLE_EQ(s.PowStart, kept.PowStart);
                EXPECT_DOUBLE_EQ(s.PowStop, kept.PowStop);
                EXPECT_DOUBLE_EQ(s.PowFix, kept.PowFix);
                EXPECT_DOUBLE_EQ(s.PowCurrent, kept.PowCurrent);
                EXPECT_DOUBLE_EQ(s.PowPoints, kept.PowPoints);
            }
        };
        same(m.CurrentSettings);

        // Disconnected by F8 and connected again: the accepted range goes out.
        ASSERT_NO_FATAL_FAILURE(Reconnect(m));
        const auto starts = Lines(c.startHeader), stops = Lines(c.stopHeader);
        ASSERT_FALSE(starts.empty());
        ASSERT_FALSE(stops.empty());
        EXPECT_DOUBLE_EQ(std::stod(starts.back().substr(std::strlen(c.startHeader))), start) << starts.back();
        EXPECT_DOUBLE_EQ(std::stod(stops.back().substr(std::strlen(c.stopHeader))), stop) << stops.back();
        same(m.CurrentSettings);
        main.reset();
    }
}

// The first entry after a switch to a sweep keeps the span shown: a centre
// typed on the keypad moves the range around it (the span is the one the
// operator sees, remembered from the panel, not a span never set), for the
// frequency and the level sweep.
TEST_F(CarrierTest, ACentreTypedRightAfterTheSwitchToASweepKeepsTheShownSpan) {
    const struct {
        int mode;
        unsigned first;
        Qt::Key digit;
        double centre;
        const char *startHeader, *stopHeader;
    } cases[] = {
        {1, neFreqStart, Qt::Key_3, 3e9, "SOURce:FREQuency:STARt ", "SOURce:FREQuency:STOP "},
        {2, nePowStart, Qt::Key_3, 3, "SOURce:POWer:STARt ", "SOURce:POWer:STOP "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        TestMain& m = Connected();
        ASSERT_TRUE(m.FConnected);
        m.ModeCB->MenuItemSelect(c.mode);
        ASSERT_EQ(m.CurrentSettings.Mode, c.mode);
        QApplication::setActiveWindow(&m);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&m));
        const double span = m.FNumEdits[c.first + 3]->GetValue();
        ASSERT_GT(span, 0);
        TEditKeyBoard* keypad = OpenKeypad(m.FNumEdits[c.first + 2]);
        ASSERT_NE(keypad, nullptr);
        sim->ClearLog();
        QTest::keyClick(keypad->windowHandle(), c.digit);
        QTest::keyClick(keypad->windowHandle(), Qt::Key_Return);
        ASSERT_FALSE(keypad->isVisible());
        EXPECT_DOUBLE_EQ(m.FNumEdits[c.first + 2]->GetValue(), c.centre);
        EXPECT_DOUBLE_EQ(m.FNumEdits[c.first + 3]->GetValue(), span);
        const auto starts = Lines(c.startHeader), stops = Lines(c.stopHeader);
        ASSERT_FALSE(starts.empty());
        ASSERT_FALSE(stops.empty());
        EXPECT_DOUBLE_EQ(std::stod(starts.back().substr(std::strlen(c.startHeader))), c.centre - span / 2);
        EXPECT_DOUBLE_EQ(std::stod(stops.back().substr(std::strlen(c.stopHeader))), c.centre + span / 2);
        main.reset();
    }
}
