// Panel refresh from the current settings and the connection state: which
// controls are usable, what they show, the indicator icons and the
// parameter overview.
#include "MainFixture.h"

#include "MouseInput.h"
#include "buttons/KelBarButton.h"
#include "buttons/KelButton.h"
#include "buttons/KelCheckBox.h"
#include "controls/KelComboBox.h"
#include "controls/KelLabel.h"
#include "controls/KelListView.h"
#include "entry/KelNumEdit.h"
#include "panels/KelControlContainer.h"
#include "panels/KelControlPanel.h"
#include "text/NumberText.h"

#include <QAction>
#include <QLabel>
#include <cmath>

namespace {

// An absent property gives an invalid QVariant, which toInt() turns into 0, so an expected 0 also
// matches a label whose index was never set.
int ImageOf(const QLabel* image) {
    return image->property("imageIndex").toInt();
}

// The eighteen overview rows lie nine to a list, with the value in column 1: row 8 is the last
// item of ParamsLV1, row 14 is item 14 % 9 = 5 of ParamsLV2.
QString Row(const TMain& m, int row) {
    return (row < 9 ? m.ParamsLV1 : m.ParamsLV2)->Item(row % 9)->text(1);
}

class RefreshTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        // A fixed decimal comma and a space between thousands let the tests compare whole texts
        // such as "1 000 000 Гц" on a machine with any locale.
        Torvel::SetNumberFormat({QLatin1Char(','), QLatin1Char(' ')});
    }
    void TearDown() override {
        // The number format is set through free functions and outlives the window, so it has to be
        // put back here or later tests in the same process would inherit it.
        Torvel::UseSystemNumberFormat();
        MainWindowTest::TearDown();
    }
};

SProfile Sweep(int mode) {
    SProfile s;
    s.Mode = mode;
    s.FreqStart = 1e9;
    s.FreqStop = 2e9;
    s.FreqFix = 1.5e9;
    s.FreqPoints = 11;
    s.FreqCurrent = 1.25e9;
    s.PowStart = -10;
    s.PowStop = 0;
    s.PowFix = -5;
    s.PowPoints = 6;
    s.PowCurrent = -4;
    s.Dwell = 0.01;
    s.SyncTime = 1e-5;
    return s;
}

} // namespace

TEST_F(RefreshTest, NotConnectedEverythingIsDisabledAndEveryRowShowsDashes) {
    TestMain& m = Shown();
    m.CurrentSettings = Sweep(3);
    m.DisconnectActionExecute(); // not connected: changes nothing
    m.UpdateAllPanels(false);
    m.RefreshParamsView();
    for (int row = 0; row < 18; ++row)
        EXPECT_EQ(Row(m, row), QStringLiteral("---")) << row;
    EXPECT_EQ(m.StatusPanels[0]->text(), QStringLiteral("--------"));
    EXPECT_EQ(m.StatusPanels[1]->text(), QStringLiteral("с/н: -------"));
    EXPECT_EQ(m.StatusPanels[2]->text(), QStringLiteral("IP: ---.---.---.---"));
    EXPECT_EQ(m.StatusPanels[3]->text(), QStringLiteral("Не подключен"));
    EXPECT_EQ(m.Saves, 0);
    for (TKelNumEdit* e : m.FNumEdits)
        if (e != m.PhaseDelayEdit) { // not one of the panels' controls
            EXPECT_FALSE(e->GetEnabled()) << e->GetCaption().toStdString();
        }
    // The element type is spelled out because the controls are of different classes, and a bare
    // braced list in a range-for cannot deduce a common base pointer.
    for (TKelComponentBase* c : std::initializer_list<TKelComponentBase*>{
             m.ModeCB, m.TriggerModeCB, m.RunModeCB, m.SyncOutModeCB, m.ERGCB, m.RGFreqCB, m.SGSourceCB,
             m.IQDigCorrCB, m.ALCModeCB, m.ALCSearchB, m.AnalogModTypeCB, m.PMModeCB, m.AllowLimitPowerCB,
             m.PowLimit, m.FreqFullRangeB, m.LinLogRG})
        EXPECT_FALSE(c->GetEnabled()) << c->GetCaption().toStdString();
    EXPECT_FALSE(m.ProfLV->isEnabled());
    EXPECT_FALSE(m.ListLV->isEnabled());
    EXPECT_FALSE(m.CatLV->isEnabled());
    for (QAction* a :
         {m.AddProfileAction, m.ApplyProfileAction, m.NewListAction, m.OpenCatAction, m.HandModeStepAction})
        EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
    // A QMenu is reached from its parent menu through its menuAction(), so that action's state is
    // what decides whether the submenu can be opened.
    EXPECT_FALSE(m.SuperUserMI->menuAction()->isEnabled());
    // Every icon shows its first (off) image.
    const std::pair<QLabel*, int> off[] = {
        {m.AMIm, 0},          {m.FMIm, 2},          {m.PhMIm, 4},     {m.DMIm, 6},       {m.PulMIm, 9},
        {m.AlcIm, 12},        {m.DigCorrIm, 17},    {m.RefGenIm, 19}, {m.LinLogIm, 21},  {m.AlcOptIm, 24},
        {m.FreqOffsetIm, 28}, {m.WhiteNoiseIm, 30}, {m.ModeIm, 0},    {m.TrigModeIm, 0}, {m.CaptureIm, 0},
        {m.LevelIm, 3},       {m.DACIm, 6}};
    // The off index is where an icon's own run of images starts, and its other states lie above
    // it: DMIm is 6 here and 8 in the connected test, AlcIm 12 here and 15 there.
    for (const auto& [image, index] : off)
        EXPECT_EQ(ImageOf(image), index) << image->objectName().toStdString();
    EXPECT_FALSE(m.F0Label->LabelEnabled());
    // The settings assigned above hold 1.25e9 as the current frequency, yet without a connection
    // the label must not present it as a reading.
    EXPECT_EQ(m.F0Label->Value(), 0.0);
}

TEST_F(RefreshTest, RestrictedModeHidesValuesAndLeavesOnlyTheProfileListUsable) {
    // Mode, trigger, run mode and power limit all differ from what a hidden control shows, so a
    // value that leaked through would fail the checks below.
    SProfile s = Sweep(3);
    s.TriggerMode = 1;
    s.RunMode = 1;
    s.PowLimitOn = true;
    TestMain& m = ShownConnected(s, true);
    // A hidden choice falls back to the first entry, 0, and not to -1, which the lists use for a
    // stored index they have no entry for.
    EXPECT_EQ(m.ModeCB->GetItemIndex(), 0);
    EXPECT_EQ(m.TriggerModeCB->GetItemIndex(), 0);
    EXPECT_EQ(m.RunModeCB->GetItemIndex(), 0);
    // Hidden numbers leave the editor empty. A zero would read as a real setting.
    for (TKelNumEdit* e : {m.edtStart, m.edtStop, m.edtCenter, m.PowStart, m.PowCenter, m.DwellEdit})
        EXPECT_TRUE(e->GetText().isEmpty()) << e->GetCaption().toStdString();
    EXPECT_FALSE(m.AllowLimitPowerCB->Checked());
    for (TKelNumEdit* e : {m.edtStart, m.edtStop, m.edtSpan, m.edtPoints, m.PowStart, m.PowStop})
        EXPECT_FALSE(e->GetEnabled());
    EXPECT_TRUE(m.ProfLV->isEnabled());
    EXPECT_FALSE(m.AddProfileAction->isEnabled());
    // Applying needs a selected row, so one is added and passed straight to the selection handler.
    // Selection opens the apply action only; the actions that change the stored profiles stay off.
    m.ProfLVSelectItem(m.ProfLV->AddItem(QStringLiteral("1"), {QStringLiteral("a")}), true);
    EXPECT_TRUE(m.ApplyProfileAction->isEnabled());
    for (QAction* a : {m.UpdateProfileAction, m.EditProfileCommentAction, m.DeleteProfileAction})
        EXPECT_FALSE(a->isEnabled());
    for (int row = 0; row < 18; ++row)
        EXPECT_EQ(Row(m, row), QStringLiteral("---")) << row;
    // The settings themselves are kept.
    EXPECT_EQ(m.CurrentSettings.FreqStart, 1e9);
    EXPECT_EQ(m.CurrentSettings.Mode, 3);
}

// Mode 0 leaves just the two centre editors, 1 adds the frequency range, 2 the power range, 3
// both, and 4 takes them all away but keeps trigger and dwell. Power points are editable in mode 2
// alone, because in mode 3 the power steps along with the frequency points.
TEST_F(RefreshTest, OperatingModesDecideWhichEditorsAndButtonsAreUsable) {
    // Columns: start/stop/span/points, centre, power start/stop/span, power
    // centre, power points, full-range and spacing (frequency), trigger list, dwell.
    const struct {
        int mode;
        bool freqSweep, freqCentre, powSweep, powCentre, powPoints, trigger;
    } cases[] = {
        {0, false, true, false, true, false, false},  {1, true, true, false, true, false, true},
        {2, false, true, true, true, true, true},     {3, true, true, true, true, false, true},
        {4, false, false, false, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        TestMain& m = ShownConnected(Sweep(c.mode));
        for (TKelComponentBase* e : std::initializer_list<TKelComponentBase*>{
                 m.edtStart, m.edtStop, m.edtSpan, m.edtPoints, m.FreqFullRangeB, m.LinLogRG})
            EXPECT_EQ(e->GetEnabled(), c.freqSweep) << e->GetCaption().toStdString();
        EXPECT_EQ(m.edtCenter->GetEnabled(), c.freqCentre);
        for (TKelComponentBase* e :
             std::initializer_list<TKelComponentBase*>{m.PowStart, m.PowStop, m.PowSpan, m.PowFullRangeB})
            EXPECT_EQ(e->GetEnabled(), c.powSweep) << e->GetCaption().toStdString();
        EXPECT_EQ(m.PowCenter->GetEnabled(), c.powCentre);
        EXPECT_EQ(m.PowPoints->GetEnabled(), c.powPoints);
        EXPECT_EQ(m.TriggerModeCB->GetEnabled(), c.trigger);
        EXPECT_EQ(m.DwellEdit->GetEnabled(), c.trigger);
        EXPECT_EQ(m.ModeCB->GetItemIndex(), c.mode);
        // Index 0 is the icon's image without a connection, so the modes start one higher: mode 0
        // shows image 1, mode 4 image 5.
        EXPECT_EQ(ImageOf(m.ModeIm), c.mode + 1);
        if (c.mode == 0) {
            // The fixed values and what the instrument reported.
            EXPECT_DOUBLE_EQ(m.edtCenter->GetValue(), 1.5e9);
            EXPECT_DOUBLE_EQ(m.PowCenter->GetValue(), -5);
            EXPECT_TRUE(m.F0Label->LabelEnabled());
            // The labels show the current values 1.25e9 and -4, not the fixed 1.5e9 and -5 in the
            // editors. F1Label stays at 0 because a fixed frequency has no range to show.
            EXPECT_EQ(m.F0Label->Value(), 1.25e9);
            EXPECT_EQ(m.P0Label->Value(), -4.0);
            EXPECT_EQ(m.F1Label->Value(), 0.0);
        }
        if (c.mode == 3) {
            EXPECT_DOUBLE_EQ(m.edtCenter->GetValue(), 1.5e9);
            // The span is derived from the range: 2e9 - 1e9 = 1e9.
            EXPECT_DOUBLE_EQ(m.edtSpan->GetValue(), 1e9);
            EXPECT_EQ(m.F1Label->Value(), 1e9);
            EXPECT_EQ(m.F2Label->Value(), 2e9);
            // The power's own 6 points would give 10 / 5 = 2 dB here, so this row shows which
            // count is used.
            EXPECT_EQ(Row(m, 2), QStringLiteral("1 дБ")); // 10 dB over the 11 frequency points
        }
        // A refresh writes the editors, never the settings back.
        EXPECT_EQ(m.CurrentSettings.FreqFix, 1.5e9);
        EXPECT_EQ(m.CurrentSettings.FreqCurrent, 1.25e9);
        // Each mode gets a window of its own. The reference m must not be used after this line.
        main.reset();
    }
}

// The step is the range divided by points - 1: 10 Hz over 11 points is 1 Hz, and 1e9 Hz over 1001
// points is 1 000 000 Hz. A step too small to show becomes 0.001 with its sign kept: -0.0005 dB
// over 3 points is -0.00025 and reads "-0,001 дБ". An empty range still reads as a plain 0, and a
// mode without that sweep shows dashes.
TEST_F(RefreshTest, StepRowsShowTheStepOrItsSmallestVisibleValue) {
    const struct {
        int mode;
        double start, stop, points;
        int row;
        const char* expected;
    } cases[] = {
        {1, 1e9, 1e9 + 10, 101, 1, "0,001 Гц"}, // the whole-hertz step is 0
        {1, 1e9, 1e9 + 10, 11, 1, "1 Гц"},
        {1, 1e9, 2e9, 1001, 1, "1 000 000 Гц"},
        {1, 1e9, 1e9, 1, 1, "0 Гц"},
        {2, -10, -10.0005, 3, 2, "-0,001 дБ"},
        {2, -10, 0, 1, 2, "10 дБ"}, // one point: the step spans the whole range
        {0, 1e9, 2e9, 11, 1, "---"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        SProfile s;
        s.Mode = c.mode;
        // Row 1 is the frequency step and row 2 the power step, so the row also selects which
        // range of the profile receives the numbers.
        if (c.row == 1) {
            s.FreqStart = c.start;
            s.FreqStop = c.stop;
            s.FreqPoints = c.points;
        } else {
            s.PowStart = c.start;
            s.PowStop = c.stop;
            s.PowPoints = c.points;
            // A frequency count unlike the power's exposes a mix-up: the one-point case would read
            // 10 / 4 = 2.5 dB in place of 10 dB.
            s.FreqPoints = 5;
        }
        TestMain& m = ShownConnected(s);
        // The expected texts are narrow strings with Cyrillic letters, so they have to be decoded
        // as UTF-8.
        EXPECT_EQ(Row(m, c.row), QString::fromUtf8(c.expected));
        main.reset();
    }
}

TEST_F(RefreshTest, OverviewRowsSayTheSettingsInWords) {
    SProfile s = Sweep(4);
    s.TriggerMode = 1;
    s.RunMode = 1;
    s.ALCMode = 3;
    s.ALCBandwidth = 2;
    s.SyncOutMode = 4;
    s.SyncInInv = true;
    s.ExtRefGen = true;
    // With the external reference on, -1 still reads as "10 МГц" in row 14, whereas an index past
    // the list, such as 3 in the next test, gives dashes.
    s.RefFreqIndex = -1;
    s.PulseMode = 2;
    // Both modulations are on, but row 16 has room for one name and gives the phase one.
    s.AmEnabled = true;
    s.PhmEnabled = true;
    s.SGSource = 3;
    TestMain& m = ShownConnected(s);
    EXPECT_EQ(Row(m, 0), QStringLiteral("11"));
    EXPECT_EQ(Row(m, 3), QStringLiteral("Следующая точка"));
    EXPECT_EQ(Row(m, 5), QStringLiteral("Не задано")); // no attenuator list before the instrument's
    EXPECT_EQ(Row(m, 6), QStringLiteral("Не задано"));
    EXPECT_EQ(Row(m, 7), QStringLiteral("Постоянно выключен (RMS)"));
    EXPECT_EQ(Row(m, 8), QStringLiteral("Средняя"));
    EXPECT_EQ(Row(m, 9), QStringLiteral("Транслировать синхровход"));
    EXPECT_EQ(Row(m, 10), QStringLiteral("Включен"));
    EXPECT_EQ(Row(m, 11), QStringLiteral("Отключен"));
    EXPECT_EQ(Row(m, 13), QStringLiteral("Включен"));
    EXPECT_EQ(Row(m, 14), QStringLiteral("10 МГц"));
    EXPECT_EQ(Row(m, 15), QStringLiteral("Пачка радиоимпульсов"));
    EXPECT_EQ(Row(m, 16), QStringLiteral("Фазовая"));
    EXPECT_EQ(Row(m, 17), QStringLiteral("Каталог + внешний"));
    // Only the unit is checked, not the number. The leading space keeps the two endings apart,
    // since " мс" does not end with " с".
    EXPECT_TRUE(Row(m, 4).endsWith(QStringLiteral(" мс")) || Row(m, 4).endsWith(QStringLiteral(" с")))
        << Row(m, 4).toStdString();
}

TEST_F(RefreshTest, StoredIndexesOutsideTheirListsShowDashes) {
    // The bad indexes lie on both sides of the lists, negative ones as well as too large ones, so
    // a check of the upper bound alone would not pass. TriggerMode stays valid.
    SProfile s = Sweep(1);
    s.TriggerMode = 1;
    s.RunMode = 7;
    s.ALCMode = 9;
    s.ALCBandwidth = -3;
    s.SyncOutMode = 40;
    s.RefFreqIndex = 3;
    s.PulseMode = -2;
    s.SGSource = 4;
    s.AttenuatorIndex = 12;
    TestMain& m = ShownConnected(s);
    for (int row : {3, 7, 8, 9, 14, 15, 17})
        EXPECT_EQ(Row(m, row), QStringLiteral("---")) << row;
    // Without an attenuator list there are no entries to compare 12 with, so the row says "not
    // set" instead of dashes.
    EXPECT_EQ(Row(m, 5), QStringLiteral("Не задано"));
    // The lists show no entry rather than an earlier one.
    EXPECT_EQ(m.RunModeCB->GetItemIndex(), -1);
    EXPECT_EQ(m.SyncOutModeCB->GetItemIndex(), -1);
    EXPECT_EQ(m.RGFreqCB->GetItemIndex(), -1);
}

TEST_F(RefreshTest, IndicatorIconsFollowTheSettingsWhileConnected) {
    SProfile s = Sweep(3);
    s.TriggerMode = 2;
    s.AmEnabled = true;
    s.SGEnabled = true;
    s.SGExtOutEnabled = true;
    s.PulseMode = 1;
    s.AuxSyncOutMode = 1;
    s.ALCMode = 2;
    s.ALCOptimize = 1;
    s.FreqSpacing = 1;
    s.IQDigCorr = true;
    s.ExtRefGen = true;
    s.IQWhiteNoiseOn = true;
    TestMain& m = ShownConnected(s);
    // These flags are plain fields and redraw nothing when assigned, hence the explicit call after
    // them.
    m.FFrequencyLocked = false;
    m.FPowerLevelled = true;
    m.FOutputActive = true;
    m.FDACNotOverloaded = false;
    m.UpdateIndicatorImages();
    // Several icons add the setting to their base: ALCMode 2 gives 12 + 1 + 2 = 15 and FreqSpacing
    // 1 gives 21 + 1 + 1 = 23. FMIm, PhMIm and FreqOffsetIm keep their off image because the
    // profile does not turn them on.
    const std::pair<QLabel*, int> expected[] = {
        {m.AMIm, 1},          {m.FMIm, 2},          {m.PhMIm, 4},     {m.DMIm, 8},       {m.PulMIm, 11},
        {m.AlcIm, 15},        {m.DigCorrIm, 18},    {m.RefGenIm, 20}, {m.LinLogIm, 23},  {m.AlcOptIm, 26},
        {m.FreqOffsetIm, 28}, {m.WhiteNoiseIm, 31}, {m.ModeIm, 4},    {m.TrigModeIm, 8}, {m.CaptureIm, 2},
        {m.LevelIm, 4},       {m.DACIm, 8}};
    for (const auto& [image, index] : expected)
        EXPECT_EQ(ImageOf(image), index) << image->objectName().toStdString();
    // PulMIm drops from 11 to 10, not to its off image 9, because pulse modulation itself is still
    // on. LevelIm goes to 5 although FPowerLevelled is still true: with the output inactive the
    // levelled image is not shown.
    m.CurrentSettings.AuxSyncOutMode = 0;
    m.FOutputActive = false;
    m.UpdateIndicatorImages();
    EXPECT_EQ(ImageOf(m.PulMIm), 10);
    EXPECT_EQ(ImageOf(m.LevelIm), 5);
}

TEST_F(RefreshTest, LimitEditorFollowsTheSwitch) {
    SProfile s = Sweep(0);
    s.PowLimitOn = true;
    s.PowLimit = 5;
    TestMain& m = ShownConnected(s);
    m.UpdatePowerPanel(); // the switch now stands as the settings say
    EXPECT_TRUE(m.AllowLimitPowerCB->Checked());
    // The limit value is locked while limiting is on and can be edited only with the switch off.
    EXPECT_FALSE(m.PowLimit->GetEnabled());
    m.CurrentSettings.PowLimitOn = false;
    m.UpdatePowerPanel();
    // The second pass starts with the switch already at its new position, which is the state the
    // editor is checked against.
    m.UpdatePowerPanel();
    EXPECT_FALSE(m.AllowLimitPowerCB->Checked());
    EXPECT_TRUE(m.PowLimit->GetEnabled());
}

TEST_F(RefreshTest, ClickingAContainerButtonShowsThatContainer) {
    // No connection is made here: changing the visible container does not depend on one.
    TestMain& m = Shown();
    TKelBarButton* power = m.ControlPS->Button(2);
    ASSERT_NE(power, nullptr);
    // A simulated mouse click takes the button's own input path, so the link from button to
    // container is tested too, which setting the index directly would skip.
    testinput::Click(power);
    EXPECT_EQ(m.ControlPS->ItemIndex(), 2);
    EXPECT_TRUE(m.PowPan->isVisible());
}
