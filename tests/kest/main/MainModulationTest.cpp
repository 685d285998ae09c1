// Analog and vector modulation and the digital I/Q correction against the
// simulated generator: what each control sends and how the answers return.
#include "ModulationSimFixture.h"

#include "controls/KelListView.h"

#include <QAction>
#include <QLabel>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

// The image an indicator shows.
int ModulationImageOf(const QLabel* image) {
    // A label that never got the property reads as 0, because an invalid QVariant converts to 0.
    return image->property("imageIndex").toInt();
}

// Adds the one step the analog tests share. The rest of the driving and log reading, such as Pick,
// Toggle, Hold and SentInOrder, is used from the base fixture.
class ModulationPanelTest : public ModulationSimTest {
protected:
    // Chooses analog modulation kind k and flips its switch.
    static void ModulationFlipKind(TestMain& m, int k) {
        // One switch serves all the analog kinds and acts on the kind the list shows, so the kind
        // has to be picked before the toggle. Kinds are 0 for AM, 1 for FM and 2 for phase. The
        // toggle flips the state, so a second call with the same kind would ask for off.
        Pick(m.AnalogModTypeCB, k);
        Toggle(m.AnalogModEnaCB);
    }
};

} // namespace

// AM is really on before FM is asked for, and the log is cleared just before the toggle. The two
// commands checked therefore come from that single click.
TEST_F(ModulationPanelTest, SwitchingFMOnSwitchesAMOffFirst) {
    TestMain& m = Ready();
    ASSERT_TRUE(m.FConnected);
    ModulationFlipKind(m, 0);
    ASSERT_TRUE(m.CurrentSettings.AmEnabled);
    EXPECT_EQ(m.AnalogModEnaCB->GetCaption(), QStringLiteral("Амплитудная модуляция"));
    // Picking FM changes the caption but leaves AM running, which is what gives the following
    // toggle something to switch off.
    Pick(m.AnalogModTypeCB, 1);
    EXPECT_EQ(m.AnalogModEnaCB->GetCaption(), QStringLiteral("Частотная модуляция"));
    sim->ClearLog();
    Toggle(m.AnalogModEnaCB);
    EXPECT_TRUE(SentInOrder({"SOURce:MODulation:AM:STATe OFF", "SOURce:MODulation:FM:STATe ON"}));
    EXPECT_FALSE(m.CurrentSettings.AmEnabled);
    EXPECT_TRUE(m.CurrentSettings.FmEnabled);
    // The simulator's state is looked up under the header without the MODulation node, although
    // the command was sent with it. The same holds for the Hold calls on analog headers further
    // down.
    EXPECT_EQ(sim->Get("SOURce:AM:STATe"), "0");
    EXPECT_EQ(sim->Get("SOURce:FM:STATe"), "1");
}

// Checks the exclusion in both directions: AM on while the player runs, then the player on while
// AM runs. Each direction is checked in the stored settings and in the controls, and the way back
// in the simulator's state too.
TEST_F(ModulationPanelTest, AnalogModulationStopsThePlayerAndTheCatalogueStopsAnalogModulation) {
    TestMain& m = Ready();
    ASSERT_TRUE(m.FConnected);
    sim->ClearLog();
    // Item 1 of the source list is the catalogue. The player starts first, then the modulator,
    // then the internal source is chosen.
    Pick(m.SGSourceCB, 1);
    EXPECT_TRUE(
        SentInOrder({"RADio:ARB:STATe ON", "SOURce:DM:STATe ON", "SOURce:DM:SOURce INTernal"}, false));
    ASSERT_TRUE(m.CurrentSettings.SGEnabled);
    // The kind is picked before the log is cleared, so the log checked below starts at the toggle.
    Pick(m.AnalogModTypeCB, 0);
    sim->ClearLog();
    Toggle(m.AnalogModEnaCB);
    // The player stops (modulator first) before AM goes on.
    EXPECT_TRUE(
        SentInOrder({"SOURce:DM:STATe OFF", "RADio:ARB:STATe OFF", "SOURce:MODulation:AM:STATe ON"}, false));
    EXPECT_FALSE(m.CurrentSettings.SGEnabled);
    // Stopping the player must also move the source list back to item 0, otherwise the window
    // would go on showing the catalogue.
    EXPECT_EQ(m.SGSourceCB->GetItemIndex(), 0);
    // And back: the catalogue switches analog modulation off.
    sim->ClearLog();
    Pick(m.SGSourceCB, 1);
    EXPECT_FALSE(m.CurrentSettings.AmEnabled);
    // The switch shows the state of the kind on display, which is still AM here, so it has to be
    // unticked together with the setting.
    EXPECT_FALSE(m.AnalogModEnaCB->Checked());
    EXPECT_EQ(sim->Get("SOURce:AM:STATe"), "0");
    EXPECT_EQ(sim->Get("RADio:ARB:STATe"), "1");
}

// Picks each shape with AM on and compares the commands with the table. Noise sends its shape
// alone, triangle and sine add the frequency, and pulse adds the frequency and the duty. The row
// also gives the upper limit of the frequency editor and whether the duty editor is usable.
TEST_F(ModulationPanelTest, EachShapeSendsWhatItNeeds) {
    const struct {
        int shape;
        std::vector<std::string> sent;
        double frequencyMax;
        bool dutyEnabled;
    } cases[] = {
        {5, {"SOURce:MODulation:AM:INTernal:FUNCtion:SHAPe NOISe"}, 1e7, false},
        {4,
         {"SOURce:MODulation:AM:INTernal:FUNCtion:SHAPe PULSe",
          "SOURce:MODulation:AM:INTernal:FUNCtion:FREQuency 1000",
          "SOURce:MODulation:AM:INTernal:FUNCtion:SHAPe:PULSe:DUTY 30"},
         1e6,
         true},
        {1,
         {"SOURce:MODulation:AM:INTernal:FUNCtion:SHAPe TRIangle",
          "SOURce:MODulation:AM:INTernal:FUNCtion:FREQuency 1000"},
         1e6,
         false},
        {0,
         {"SOURce:MODulation:AM:INTernal:FUNCtion:SHAPe SINE",
          "SOURce:MODulation:AM:INTernal:FUNCtion:FREQuency 1000"},
         1e7,
         false},
    };
    TestMain& m = Ready();
    ASSERT_TRUE(m.FConnected);
    // These are the 1000 and 30 expected in the table. They are stored directly, before the first
    // shape is picked, so that the commands carry known numbers.
    m.CurrentSettings.AmFreq = 1000;
    m.CurrentSettings.AmDuty = 30;
    ModulationFlipKind(m, 0);
    // The shape list has to be usable before the loop picks from it, and it is expected to be so
    // once the kind is switched on.
    ASSERT_TRUE(m.AnalogModSignalTypeCB->GetEnabled());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shape);
        EXPECT_TRUE(PickSends(m.AnalogModSignalTypeCB, c.shape, c.sent));
        EXPECT_EQ(m.CurrentSettings.AmShape, c.shape);
        // The limit belongs to the shape: 1e7 for noise and sine, 1e6 for pulse and triangle. The
        // table's order makes it go down and then up again, so a limit left over from the previous
        // shape would be noticed.
        EXPECT_EQ(m.AnalogModFreqE->MaxValue(), c.frequencyMax);
        EXPECT_EQ(m.AnalogModDutyE->GetEnabled(), c.dutyEnabled);
    }
}

// Follows one value through both units. The setting stays in radians whatever the editor shows, so
// changing the unit changes the editor's text, limit and value but not the stored angle.
TEST_F(ModulationPanelTest, PhaseDeviationIsStoredInRadiansAndShownInEitherUnit) {
    TestMain& m = Ready();
    ASSERT_TRUE(m.FConnected);
    ModulationFlipKind(m, 2);
    ASSERT_TRUE(m.CurrentSettings.PhmEnabled);
    // The toggle flips the unit, so it is done just when the box does not already stand at
    // degrees.
    if (!m.PhMPhaseDevUnitCB->Checked())
        Toggle(m.PhMPhaseDevUnitCB);
    ASSERT_TRUE(m.CurrentSettings.PhmDevDeg);
    Hold("SOURce:PM:DEViation", "1.5708"); // the instrument keeps the unrounded value
    EXPECT_EQ(m.PhMPhaseDevE->GetCurentUnit(), QStringLiteral("°"));
    EXPECT_EQ(m.PhMPhaseDevE->MaxValue(), 360);
    sim->ClearLog();
    Type(m.PhMPhaseDevE, QStringLiteral("90"));
    // 90 degrees is 1.570796 radians, stored with four decimals as 1.5708, while the command
    // carries three, 1.571. The held answer of 1.5708 agrees with the stored value, so reading
    // back does not change it.
    EXPECT_DOUBLE_EQ(m.CurrentSettings.PhmDev, 1.5708);
    EXPECT_TRUE(SettingsAre(std::vector<std::string>{"SOURce:MODulation:PM:DEViation 1.571"}));
    Toggle(m.PhMPhaseDevUnitCB); // radians
    EXPECT_FALSE(m.CurrentSettings.PhmDevDeg);
    EXPECT_EQ(m.PhMPhaseDevE->GetCurentUnit(), QStringLiteral("рад"));
    EXPECT_EQ(m.PhMPhaseDevE->MaxValue(), 3.1416);
    EXPECT_DOUBLE_EQ(m.PhMPhaseDevE->GetValue(), 1.5708);
    Toggle(m.PhMPhaseDevUnitCB); // degrees again
    // 1.5708 radians is 90.0002 degrees. The conversion for display rounds that, so the operator
    // sees the 90 that was typed.
    EXPECT_DOUBLE_EQ(m.PhMPhaseDevE->GetValue(), 90.0);
}

TEST_F(ModulationPanelTest, PhaseDeviationConversions) {
    const struct {
        bool degrees;
        bool toRadians;
        double value;
        double expected;
    } cases[] = {{true, true, 90, 1.5708},        {true, false, 1.5708, 90.0}, {false, true, 1.23456, 1.2346},
                 {false, false, 3.14159, 3.1416}, {true, true, 360, 6.2832},   {true, false, 0.01745, 1.0}};
    TestMain& m = Make();
    for (const auto& c : cases) {
        // The unit is read from the settings and not passed as an argument, so it must be set
        // before each call.
        m.CurrentSettings.PhmDevDeg = c.degrees;
        EXPECT_DOUBLE_EQ(m.PhaseDeviationValue(c.toRadians, c.value), c.expected) << c.value;
    }
}

// The external outputs are switched on under the catalogue first, so that the change to the
// external source finds them on and has to switch them off.
TEST_F(ModulationPanelTest, TheExternalSourceSwitchesTheExternalOutputOffFirst) {
    TestMain& m = Ready();
    ASSERT_TRUE(m.FConnected);
    Pick(m.SGSourceCB, 1);
    // The outputs' box is usable with the catalogue chosen. Without this check a toggle on a
    // disabled box would make the later failures hard to read.
    ASSERT_TRUE(m.SGExtOutputCB->GetEnabled());
    Toggle(m.SGExtOutputCB);
    ASSERT_TRUE(m.CurrentSettings.SGExtOutEnabled);
    sim->ClearLog();
    Pick(m.SGSourceCB, 2);
    // The output must be off before the external source is selected. Clearing the log just before
    // the pick keeps the earlier switching on out of this check.
    EXPECT_TRUE(SentInOrder({"SOURce:DM:EXTernal:OUTPut:STATe OFF", "SOURce:DM:SOURce EXTernal"}));
    EXPECT_FALSE(m.CurrentSettings.SGExtOutEnabled);
    EXPECT_FALSE(m.SGExtOutputCB->Checked());
    EXPECT_EQ(m.CurrentSettings.SGSource, 2);
}

// There is no on/off command for the offset in what is checked here: the switch sends the offset
// itself. 1000 is sent, the simulator is held at 0, and that answer of 0 is taken as off, so both
// the setting and the box go back.
TEST_F(ModulationPanelTest, ABasebandOffsetTheInstrumentDoesNotKeepUnticksItsSwitch) {
    TestMain& m = Ready();
    ASSERT_TRUE(m.FConnected);
    // Stored directly so that the toggle has a non-zero offset to send. With 0 the held answer
    // would agree with the request and the test would show nothing.
    m.CurrentSettings.IQFreqOffset = 1000;
    Hold("SOURce:RADio:ARB:BASeband:FREQuency:OFFSet", "0");
    sim->ClearLog();
    Toggle(m.IQFreqOffsetEnaCB);
    EXPECT_TRUE(SentInOrder({"SOURce:RADio:ARB:BASeband:FREQuency:OFFSet 1000"}));
    EXPECT_FALSE(m.CurrentSettings.IQFreqOffsetOn);
    EXPECT_FALSE(m.IQFreqOffsetEnaCB->Checked());
}

// Here the setting and the editor part on purpose: 10M is typed, the instrument answers 5000000,
// the setting becomes 5e6 and the editor still reads 1e7. The editors in the next test show the
// answer instead.
TEST_F(ModulationPanelTest, ASampleRateTheInstrumentChangesIsStoredWhileTheEditorKeepsTheTypedOne) {
    TestMain& m = Ready();
    ASSERT_TRUE(m.FConnected);
    Pick(m.SGSourceCB, 1);
    ASSERT_TRUE(m.SGDiscFreqE->GetEnabled());
    Hold("SOURce:RADio:ARB:SCLock:RATE", "5000000");
    Type(m.SGDiscFreqE, QStringLiteral("10M"), false);
    EXPECT_EQ(m.CurrentSettings.SGSampleRate, 5e6);
    EXPECT_EQ(m.SGDiscFreqE->GetValue(), 1e7);
}

// Every editor of the value family: the typed value is sent, and an
// instrument that takes another value has it stored and shown.
TEST_F(ModulationPanelTest, EachValueHandlerTakesOverTheInstrumentsAnswer) {
    // A row names its editor and its setting by pointers to members, so one loop can serve them
    // all. The held text is what the simulator answers, and answer is the same value as a number.
    struct Row {
        TKelNumEdit* TMain::*editor;
        const char* typed;
        const char* header;
        const char* held;
        double SProfile::*field;
        double answer;
    };
    // In each row the held value differs from the typed one, so a handler that kept what was typed
    // would fail. For example, 1n asks for 1e-9 and the answer 0.000000002 must be stored and
    // shown as 2e-9.
    const Row rows[] = {
        {&TMain::SGExtLevelE, "0.5", "SOURce:DM:EXTernal:OUTPut:LEVel", "0.4", &SProfile::SGExtOutLevel, 0.4},
        {&TMain::SGExtCOffsetE, "0.2", "SOURce:DM:IQADjustment:EXTernal:COFFset", "0.1",
         &SProfile::SGExtOutOffset, 0.1},
        {&TMain::SGExtIOffsetE, "0.02", "SOURce:DM:IQADjustment:EXTernal:IOFFset", "0.01",
         &SProfile::SGExtIOffset, 0.01},
        {&TMain::SGExtQOffsetE, "0.03", "SOURce:DM:IQADjustment:EXTernal:QOFFset", "0.02",
         &SProfile::SGExtQOffset, 0.02},
        {&TMain::SGCrestFactorE, "5", "SOURce:DM:EXTernal:CRESt", "4", &SProfile::SGCrestFactor, 4},
        {&TMain::IQGainBalE, "1", "SOURce:DM:IQADjustment:GAIN", "0.5", &SProfile::IQGainBal, 0.5},
        {&TMain::IQPhaseBalE, "5", "SOURce:DM:IQADjustment:QSKew", "4", &SProfile::IQPhaseBal, 4},
        {&TMain::IQChanSignalDelayE, "1n", "SOURce:DM:IQADjustment:SKEW", "0.000000002",
         &SProfile::IQChanSignalDelay, 2e-9},
        {&TMain::IQChanIOffsetE, "5", "SOURce:DM:IQADjustment:IOFFset", "4", &SProfile::IQChanIOffset, 4},
        {&TMain::IQChanQOffsetE, "6", "SOURce:DM:IQADjustment:QOFFset", "3", &SProfile::IQChanQOffset, 3},
        {&TMain::IQSignalDelayE, "10n", "SOURce:DM:IQADjustment:DELay", "0.00000002",
         &SProfile::IQSignalDelay, 2e-8},
        {&TMain::IQWhiteNoiseSNRelE, "10", "SOURce:RADio:ARB:NOISe:CN", "9", &SProfile::IQWhiteNoiseSNRel, 9},
    };
    TestMain& m = Ready();
    ASSERT_TRUE(m.FConnected);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.header);
        TKelNumEdit* e = m.*r.editor;
        e->SetEnabled(true); // the panel rules for the editor are not under test here
        sim->ClearLog();
        // Held before typing, since the handler reads the answer back as part of the same change.
        // The headers differ from row to row, so the holds of earlier rows do not disturb later
        // ones.
        Hold(r.header, r.held);
        const QString typed = QString::fromLatin1(r.typed);
        // A text ending in the multiplier letter n passes false here, as the 10M of the sample
        // rate test does. Plain numbers pass true.
        Type(e, typed, !typed.endsWith(QLatin1Char('n')));
        // Just the number of settings is checked. The header is checked through the hold, because
        // the held value reaches the setting when the program asks under that header.
        EXPECT_EQ(Settings().size(), 1u) << Dump(Sent());
        EXPECT_DOUBLE_EQ(m.CurrentSettings.*r.field, r.answer);
        EXPECT_DOUBLE_EQ(e->GetValue(), r.answer);
    }
}

// Each box is ticked while the instrument is held at its off answer, so the command asks for on
// and the setting must end up false. For the polarity the off answer is NORM, against the INVert
// that was sent.
TEST_F(ModulationPanelTest, EachSwitchTakesOverTheInstrumentsAnswer) {
    const struct {
        TKelCheckBox* TMain::*box;
        const char* header;
        const char* held;
        bool SProfile::*field;
        bool shown; // the box shows the answer
        std::vector<std::string> sent;
    } rows[] = {
        {&TMain::IQChanQInvCB,
         "SOURce:DM:POLarity:ALL",
         "NORM",
         &SProfile::IQChanQInv,
         true,
         {"SOURce:DM:POLarity:ALL INVert"}},
        {&TMain::IQWhiteNoiseEnaCB,
         "SOURce:RADio:ARB:NOISe:STATe",
         "0",
         &SProfile::IQWhiteNoiseOn,
         true,
         {"SOURce:RADio:ARB:NOISe:STATe ON"}},
        // The switch shows the correction the instrument holds, as its
        // editors and badge do.
        {&TMain::IQDigCorrCB,
         "SOURce:DM:IQADjustment:STATe",
         "0",
         &SProfile::IQDigCorr,
         true,
         {"SOURce:DM:IQADjustment:STATe ON"}},
        // The modulator runs exactly while the external outputs are off.
        {&TMain::SGExtOutputCB,
         "SOURce:DM:EXTernal:OUTPut:STATe",
         "0",
         &SProfile::SGExtOutEnabled,
         true,
         {"SOURce:DM:EXTernal:OUTPut:STATe ON", "SOURce:DM:STATe ON"}},
    };
    TestMain& m = Ready();
    ASSERT_TRUE(m.FConnected);
    Pick(m.SGSourceCB, 1); // the external outputs go with the catalogue
    for (const auto& r : rows) {
        SCOPED_TRACE(r.header);
        TKelCheckBox* box = m.*r.box;
        ASSERT_TRUE(box->GetEnabled());
        // In the row of the external outputs, the held 0 also decides the second command. The
        // outputs stayed off, so the modulator is sent ON. When they do come on, as in the
        // restricted mode test below, it is sent OFF.
        Hold(r.header, r.held);
        sim->ClearLog();
        Toggle(box);
        EXPECT_TRUE(SettingsAre(r.sent));
        EXPECT_FALSE(m.CurrentSettings.*r.field);
        // With shown true the box must fall back to unticked, in step with the answer. A row with
        // false would expect it to stay ticked as clicked.
        EXPECT_EQ(box->Checked(), !r.shown);
    }
    // The outputs' editors and icon follow the answer.
    EXPECT_FALSE(m.SGExtLevelE->GetEnabled());
    EXPECT_EQ(ModulationImageOf(m.DMIm), 7);
}

TEST_F(ModulationPanelTest, CalibrationAndTheMasterSwitch) {
    TestMain& m = Ready();
    ASSERT_TRUE(m.FConnected);
    sim->ClearLog();
    Press(m.IQCalibrationB);
    const std::vector<std::string> calibration = {"CALibration:IQ:DC"};
    EXPECT_TRUE(SettingsAre(calibration));
    // Switched off in the simulator directly, past the program, so that the 1 read afterwards can
    // come just from the action.
    sim->Execute("OUTPut:MODulation:STATe OFF");
    m.CommonModEnableActionExecute();
    EXPECT_EQ(sim->Get("OUTPut:MODulation:STATe"), "1");
}

namespace {

// The player's run-mode commands of each item of "Момент запуска".
const std::vector<std::string> kModulationRunModeLines[] = {
    {"RADio:ARB:TRIGger:TYPE SINGle"},
    {"RADio:ARB:TRIGger:TYPE SADVance", "RADio:ARB:TRIGger:TYPE:SADVance:TYPE SINGle"},
    {"RADio:ARB:TRIGger:TYPE SADVance", "RADio:ARB:TRIGger:TYPE:SADVance:TYPE CONTinuous"},
    {"RADio:ARB:TRIGger:TYPE CONTinuous", "RADio:ARB:TRIGger:TYPE:CONTinuous:TYPE TRIGger"},
};

} // namespace

// The profile apply sends all three kinds from the settings, kind by kind:
// state, depth or deviation, shape, frequency, duty; the fields take the
// answers except the shape, and the indicators follow.
TEST_F(ModulationPanelTest, TheAnalogApplySendsEveryKindFromTheSettings) {
    TestMain& m = Ready();
    ASSERT_TRUE(m.FConnected);
    // A reference, so the checks after the apply see what the handlers wrote back into the
    // settings.
    SProfile& s = m.CurrentSettings;
    // The values differ between the kinds, so a command built from another kind's field would not
    // match. Shape 2 is a ramp and needs a second command for its direction, shape 4 is a pulse
    // and shape 5 is noise.
    s.AmEnabled = true;
    s.AmDepth = 40;
    s.AmShape = 2;
    s.AmFreq = 2000;
    s.AmDuty = 25;
    s.FmEnabled = false;
    s.FmDev = 12345.6;
    s.FmShape = 4;
    s.FmFreq = 5000;
    s.FmDuty = 60;
    s.PhmEnabled = false;
    s.PhmDev = 0.5;
    s.PhmShape = 5;
    s.PhmFreq = 300;
    s.PhmDuty = 10;
    // One profile is enough to make 0 a valid index for the applied mark.
    m.FProfiles.resize(1);
    m.FAppliedProfile = 0;
    // What the instrument makes of some of them.
    Hold("SOURce:AM:DEPTh", "35");
    Hold("SOURce:FM:INTernal:FUNCtion:FREQuency", "4000");
    // The stored phase shape is noise and the answer says sine. This is the disagreement that
    // shows the shape's answer being dropped, while the other held answers are taken over.
    Hold("SOURce:PM:INTernal:FUNCtion:SHAPe", "SINE");
    Hold("SOURce:PM:INTernal:FUNCtion:SHAPe:PULSe:DUTY", "12.5");
    sim->ClearLog();
    // Unlike picking a shape in the panel, the apply sends frequency and duty for every kind
    // whatever its shape. The noise of the phase kind still sends 300 and 10.
    m.ApplyAnalogModulation();
    const std::vector<std::string> expected = {
        "SOURce:MODulation:AM:STATe ON",
        "SOURce:MODulation:AM:DEPTh:LINear 40",
        "SOURce:MODulation:AM:INTernal:FUNCtion:SHAPe RAMP",
        "SOURce:MODulation:AM:INTernal:FUNCtion:SHAPe:RAMP POSitive",
        "SOURce:MODulation:AM:INTernal:FUNCtion:FREQuency 2000",
        "SOURce:MODulation:AM:INTernal:FUNCtion:SHAPe:PULSe:DUTY 25",
        "SOURce:MODulation:FM:STATe OFF",
        "SOURce:MODulation:FM:DEViation 12345.6",
        "SOURce:MODulation:FM:INTernal:FUNCtion:SHAPe PULSe",
        "SOURce:MODulation:FM:INTernal:FUNCtion:FREQuency 5000",
        "SOURce:MODulation:FM:INTernal:FUNCtion:SHAPe:PULSe:DUTY 60",
        "SOURce:MODulation:PM:STATe OFF",
        "SOURce:MODulation:PM:DEViation 0.5",
        "SOURce:MODulation:PM:INTernal:FUNCtion:SHAPe NOISe",
        "SOURce:MODulation:PM:INTernal:FUNCtion:FREQuency 300",
        "SOURce:MODulation:PM:INTernal:FUNCtion:SHAPe:PULSe:DUTY 10",
    };
    EXPECT_TRUE(SettingsAre(expected));
    EXPECT_TRUE(SentInOrder(expected));
    EXPECT_TRUE(s.AmEnabled);
    EXPECT_EQ(s.AmDepth, 35);
    EXPECT_EQ(s.AmShape, 2);
    EXPECT_EQ(s.FmFreq, 4000);
    EXPECT_EQ(s.PhmShape, 5); // the shape's answer is dropped
    EXPECT_EQ(s.PhmDuty, 12.5);
    // Image 1 is AM switched on, and 0 further down is AM switched off. FM and phase show 2 and 4
    // here while they are off, so each indicator has its own numbers.
    EXPECT_EQ(ModulationImageOf(m.AMIm), 1);
    EXPECT_EQ(ModulationImageOf(m.FMIm), 2);
    EXPECT_EQ(ModulationImageOf(m.PhMIm), 4);
    EXPECT_EQ(m.FAppliedProfile, 0); // the apply itself marks the profile

    // An instrument that keeps AM off: the flag and the indicator say so.
    Hold("SOURce:AM:STATe", "0");
    // The setting is still true from the first apply, so ON is sent again. The held 0 is what
    // turns the flag and the indicator off.
    m.ApplyAnalogModulation();
    EXPECT_FALSE(s.AmEnabled);
    EXPECT_EQ(ModulationImageOf(m.AMIm), 0);

    // Nothing before the instrument is ready.
    m.FInstrumentReady = false;
    sim->ClearLog();
    m.ApplyAnalogModulation();
    // Lets pending events run, so that a command put off to the event loop would be in the log
    // before it is checked for being empty.
    QTest::qWait(0);
    EXPECT_TRUE(Sent().empty()) << Dump(Sent());
}

// "Режим запуска": the run mode goes first for a triggered player, then the
// trigger source; "Момент запуска" is usable only for a triggered player and
// the manual step only for the manual trigger.
TEST_F(ModulationPanelTest, ThePlayersTriggerSendsTheRunModeFirstWhenTriggered) {
    // Items 0 and 2 both use the BUS source and differ in the last command, FREE against TRIGger.
    // Item 1 has the external source. Item 0 comes last, so the list and the manual step are seen
    // going back to unusable.
    const struct {
        int item;
        std::vector<std::string> sent;
    } cases[] = {
        {1, {"RADio:ARB:TRIGger:SOURce EXTernal", "RADio:ARB:TRIGger:TYPE:CONTinuous:TYPE TRIGger"}},
        {2, {"RADio:ARB:TRIGger:SOURce BUS", "RADio:ARB:TRIGger:TYPE:CONTinuous:TYPE TRIGger"}},
        {0, {"RADio:ARB:TRIGger:SOURce BUS", "RADio:ARB:TRIGger:TYPE:CONTinuous:TYPE FREE"}},
    };
    TestMain& m = Ready();
    ASSERT_TRUE(m.FConnected);
    Pick(m.SGSourceCB, 1);
    ASSERT_TRUE(m.SGModeCB->GetEnabled());
    m.FProfiles.resize(1);
    // Run mode 3 already ends with the TRIGger type that the trigger itself sends again. For item
    // 1 the expected list is thus four commands: TYPE CONTinuous, CONTinuous:TYPE TRIGger, SOURce
    // EXTernal and CONTinuous:TYPE TRIGger once more.
    const int runMode = 3;
    m.CurrentSettings.SGRunMode = runMode;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        // Set again on each round, because the pick before has cleared it. The -1 at the end of
        // the round then belongs to this pick.
        m.FAppliedProfile = 0;
        std::vector<std::string> expected;
        // Item 0 runs freely and has no starting moment, so no run mode is sent for it.
        if (c.item != 0)
            expected = kModulationRunModeLines[runMode];
        expected.insert(expected.end(), c.sent.begin(), c.sent.end());
        EXPECT_TRUE(PickSends(m.SGModeCB, c.item, expected));
        EXPECT_TRUE(SentInOrder(expected));
        EXPECT_EQ(m.CurrentSettings.SGMode, c.item);
        EXPECT_EQ(m.SGModeCB->GetItemIndex(), c.item);
        EXPECT_EQ(m.SGRunModeCB->GetEnabled(), c.item != 0);
        EXPECT_EQ(m.HandModeStepAction->isEnabled(), c.item == 2);
        EXPECT_EQ(m.ToolbarHandModeStepAction->isEnabled(), c.item == 2);
        EXPECT_EQ(m.FAppliedProfile, -1);
    }
}

// The profile apply sends the stored trigger whatever the source: with the
// player off the run-mode list stays unusable like the rest of its panel.
TEST_F(ModulationPanelTest, TheRunModeListStaysUnusableWhileThePlayerIsOff) {
    TestMain& m = Ready();
    ASSERT_TRUE(m.FConnected);
    Pick(m.SGSourceCB, 1);
    Pick(m.SGModeCB, 1);
    ASSERT_TRUE(m.SGRunModeCB->GetEnabled());
    Pick(m.SGSourceCB, 0);
    ASSERT_FALSE(m.SGModeCB->GetEnabled());
    ASSERT_FALSE(m.SGRunModeCB->GetEnabled());
    sim->ClearLog();
    // Called directly, since the list is disabled and the operator could not pick from it. The
    // handler still sends the stored trigger, but must not enable the run-mode list just because
    // the stored trigger is 1.
    m.SGModeCBClick();
    std::vector<std::string> expected = kModulationRunModeLines[m.CurrentSettings.SGRunMode];
    expected.push_back("RADio:ARB:TRIGger:SOURce EXTernal");
    EXPECT_TRUE(SentInOrder(expected));
    EXPECT_EQ(m.CurrentSettings.SGMode, 1);
    EXPECT_FALSE(m.SGModeCB->GetEnabled());
    EXPECT_FALSE(m.SGRunModeCB->GetEnabled());
}

// A trigger the instrument does not take: the setting and the window show
// what it answered.
TEST_F(ModulationPanelTest, ATriggerTheInstrumentAnswersOtherwiseIsStoredAndShown) {
    // The item shown is worked out from two answers. A FREE type gives 0 even though the external
    // source was sent for item 1. With a triggered type the source decides, so EXT gives 1
    // although item 2 asked for BUS.
    const struct {
        int item;
        const char* header;
        const char* held;
        int answer;
    } cases[] = {
        {1, "RADio:ARB:TRIGger:TYPE:CONTinuous:TYPE", "FREE", 0},
        {2, "RADio:ARB:TRIGger:SOURce", "EXT", 1},
    };
    TestMain& m = Ready();
    ASSERT_TRUE(m.FConnected);
    Pick(m.SGSourceCB, 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        // Drops the hold of the previous round. The FREE left from the first case would otherwise
        // turn the second answer into 0 as well.
        sim->Execute("SIMulator:HOLD:CLEar");
        // Starts from an item other than the one under test, so that the later pick is a real
        // change. It comes before the hold, so the starting item is taken over undisturbed.
        Pick(m.SGModeCB, c.item == 1 ? 2 : 0);
        Hold(c.header, c.held);
        Pick(m.SGModeCB, c.item);
        EXPECT_EQ(m.CurrentSettings.SGMode, c.answer);
        EXPECT_EQ(m.SGModeCB->GetItemIndex(), c.answer);
        EXPECT_EQ(m.SGRunModeCB->GetEnabled(), c.answer != 0);
        EXPECT_EQ(m.HandModeStepAction->isEnabled(), c.answer == 2);
    }
}

// "Момент запуска": each item sends its run type (and its second command),
// the instrument's answer is not taken over.
TEST_F(ModulationPanelTest, EachRunModeSendsItsCommands) {
    TestMain& m = Ready();
    ASSERT_TRUE(m.FConnected);
    Pick(m.SGSourceCB, 1);
    Pick(m.SGModeCB, 1);
    ASSERT_TRUE(m.SGRunModeCB->GetEnabled());
    m.FProfiles.resize(1);
    // Each item differs from the one before it, and the loop ends on 0 so that the pick of 3 after
    // it is a change too. Items 1 and 2 share their first command and are told apart by the
    // second.
    for (int item : {3, 1, 2, 0}) {
        SCOPED_TRACE(item);
        m.FAppliedProfile = 0;
        EXPECT_TRUE(PickSends(m.SGRunModeCB, item, kModulationRunModeLines[item]));
        EXPECT_TRUE(SentInOrder(kModulationRunModeLines[item]));
        EXPECT_EQ(m.CurrentSettings.SGRunMode, item);
        EXPECT_EQ(m.SGRunModeCB->GetItemIndex(), item);
        EXPECT_EQ(m.FAppliedProfile, -1);
    }
    // The run type is not read back into the setting.
    Hold("RADio:ARB:TRIGger:TYPE", "SING");
    // SING belongs to item 0, so a handler that read the type back would move the setting and the
    // list away from 3.
    Pick(m.SGRunModeCB, 3);
    EXPECT_EQ(m.CurrentSettings.SGRunMode, 3);
    EXPECT_EQ(m.SGRunModeCB->GetItemIndex(), 3);
}

TEST_F(ModulationPanelTest, RestrictedModeSendsTheStoredTriggerAndRunMode) {
    TestMain& m = Ready();
    ASSERT_TRUE(m.FConnected);
    m.FRestricted = true;
    SProfile& s = m.CurrentSettings;
    // The stored values differ from the 0 that both lists are set to. The commands sent therefore
    // show which of the two the handler used.
    s.SGMode = 1;
    s.SGRunMode = 2;
    m.SGModeCB->SetItemIndex(0); // not read
    m.SGRunModeCB->SetItemIndex(0);
    sim->ClearLog();
    m.SGModeCBClick();
    std::vector<std::string> expected = kModulationRunModeLines[2];
    expected.insert(expected.end(),
                    {"RADio:ARB:TRIGger:SOURce EXTernal", "RADio:ARB:TRIGger:TYPE:CONTinuous:TYPE TRIGger"});
    EXPECT_TRUE(SettingsAre(expected));
    // The list still shows 0 while trigger 1 was sent: in restricted mode the handler leaves the
    // window alone.
    EXPECT_EQ(m.SGModeCB->GetItemIndex(), 0);
    s.SGRunMode = 1;
    sim->ClearLog();
    m.SGRunModeCBClick();
    EXPECT_TRUE(SettingsAre(kModulationRunModeLines[1]));
    EXPECT_EQ(s.SGRunMode, 1);
}

// Restricted mode: the handlers send the stored settings, not what the
// controls show, and leave the controls as they are.
TEST_F(ModulationPanelTest, RestrictedModeSendsTheStoredModulationSettings) {
    // Each row stores its settings, calls one handler through a pointer to member and names
    // exactly what must be sent. The controls are not touched, so a handler that read them would
    // send something else.
    const struct {
        const char* name;
        std::function<void(SProfile&)> store;
        void (TMain::*handler)();
        std::vector<std::string> sent;
    } rows[] = {
        {"analog frequency",
         [](SProfile& s) {
             // The stored kind picks the fields and the header: with 1 the handler sends FmFreq
             // under FM. Shape 0 is a sine, which has a frequency to send, while noise has none.
             s.AnalogModType = 1;
             s.FmShape = 0;
             s.FmFreq = 2500;
         },
         &TMain::AnalogModFreqEValidate,
         {"SOURce:MODulation:FM:INTernal:FUNCtion:FREQuency 2500"}},
        {"gain balance",
         [](SProfile& s) { s.IQGainBal = 1.5; },
         &TMain::IQGainBalEClick,
         {"SOURce:DM:IQADjustment:GAIN 1.5"}},
        {"external outputs",
         [](SProfile& s) { s.SGExtOutEnabled = true; },
         &TMain::SGExtOutputCBClick,
         {"SOURce:DM:EXTernal:OUTPut:STATe ON", "SOURce:DM:STATe OFF"}},
        {"baseband offset",
         [](SProfile& s) {
             s.IQFreqOffsetOn = true;
             s.IQFreqOffset = 2000;
         },
         &TMain::IQFreqOffsetEValidate,
         {"SOURce:RADio:ARB:BASeband:FREQuency:OFFSet 2000"}},
    };
    TestMain& m = Ready();
    ASSERT_TRUE(m.FConnected);
    m.FRestricted = true;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        r.store(m.CurrentSettings);
        sim->ClearLog();
        (m.*r.handler)();
        EXPECT_TRUE(SettingsAre(r.sent));
    }
    // A differing answer is stored but not shown.
    m.IQGainBalE->BlockedSetValue(0.25, true);
    // The gain stored by the row above is still 1.5. The answer 1 replaces it in the setting,
    // while the editor keeps the 0.25 it was given just before.
    Hold("SOURce:DM:IQADjustment:GAIN", "1");
    m.IQGainBalEClick();
    EXPECT_EQ(m.CurrentSettings.IQGainBal, 1);
    EXPECT_EQ(m.IQGainBalE->GetValue(), 0.25);
    // The outputs were stored as on by their row and sent as on, yet the box was never ticked.
    EXPECT_FALSE(m.SGExtOutputCB->Checked());
}

// A command that fails asks whether to go on; going on, the handlers carry
// on with the rest of their commands and keep the value they sent.
TEST_F(ModulationPanelTest, AFailedCommandAsksAndTheHandlerGoesOn) {
    // Each row makes the first command of its action fail. The fields then say which prompt must
    // appear, which commands must still follow, which one must not, and what must be left in the
    // settings.
    const struct {
        const char* name;
        std::function<void(TestMain&)> act;
        const char* message;
        std::vector<std::string> sentAfter; // still sent, in order, after going on
        std::string notSent;                // the failed operation's remaining command
        std::function<bool(const TestMain&)> kept;
    } rows[] = {
        {"run mode before the trigger",
         [](TestMain& m) {
             // Run mode 1 has two commands. The first one stalls, so the second, which belongs to
             // the same operation, is dropped. The trigger's own commands are a separate operation
             // and still go out.
             m.CurrentSettings.SGRunMode = 1;
             Pick(m.SGModeCB, 1);
         },
         "Ошибка включения режима запуска генератора сигналов",
         {"RADio:ARB:TRIGger:SOURce EXTernal", "RADio:ARB:TRIGger:TYPE:CONTinuous:TYPE TRIGger"},
         "RADio:ARB:TRIGger:TYPE:SADVance:TYPE SINGle",
         [](const TestMain& m) { return m.CurrentSettings.SGMode == 1 && m.SGRunModeCB->GetEnabled(); }},
        {"analog apply",
         [](TestMain& m) {
             // Here the failed operation is the AM state alone, with no second command to drop.
             // The depth and the other two kinds are still sent, and AmEnabled stays true as asked
             // because no answer came to replace it.
             m.CurrentSettings.AmEnabled = true;
             m.ApplyAnalogModulation();
         },
         "Ошибка включения аналоговой модуляции",
         {"SOURce:MODulation:AM:DEPTh:LINear 0.1", "SOURce:MODulation:FM:STATe OFF",
          "SOURce:MODulation:PM:STATe OFF"},
         "",
         [](const TestMain& m) { return m.CurrentSettings.AmEnabled; }},
    };
    TestMain& m = Ready();
    ASSERT_TRUE(m.FConnected);
    Pick(m.SGSourceCB, 1);
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // Brings the trigger back to item 0 before the fault is armed. The pick of item 1 is then
        // a change, and the stall hits the action under test and not this preparation.
        Pick(m.SGModeCB, 0);
        m.CurrentSettings.AmDepth = 0.1;
        prompts.Clear();
        // Yes goes on with the program. The reply must be queued before the action, because the
        // prompt comes up inside it.
        prompts.Reply(Torvel::pbYes);
        sim->ClearLog();
        sim->Execute("SIMulator:FAULt:STALl 1"); // the first answer never comes
        r.act(m);
        // A single failure must ask once, although more commands follow. The check stops the test
        // here because the next ones read the last prompt.
        ASSERT_EQ(prompts.Count(), 1);
        EXPECT_EQ(prompts.Last().caption, QStringLiteral("Внимание"));
        EXPECT_EQ(prompts.Last().text,
                  QString::fromUtf8(r.message) + QStringLiteral("\n\nПродолжить выполнение программы?"));
        EXPECT_TRUE(m.FConnected);
        EXPECT_TRUE(SentInOrder(r.sentAfter));
        if (!r.notSent.empty()) {
            const auto s = Settings();
            EXPECT_EQ(std::find(s.begin(), s.end(), r.notSent), s.end()) << Dump(s);
        }
        EXPECT_TRUE(r.kept(m));
        // The handler must leave its busy state on the failing path as well, back to a depth of 0.
        EXPECT_EQ(m.FBusyDepth, 0);
    }
}

// Every analog modulation control the operator changes sends the change and
// takes the applied-profile mark away.
TEST_F(ModulationPanelTest, EachAnalogChangeClearsTheAppliedProfileMark) {
    TestMain& m = Ready();
    ASSERT_TRUE(m.FConnected);
    m.FProfiles.resize(1);
    m.FProfiles[0].Comment = QStringLiteral("applied");
    // The rows depend on their order. The switch turns AM on first, and the later rows act on AM.
    // The duty row needs the pulse shape picked two rows earlier, since the duty editor is usable
    // with that shape and not with the others tried above.
    const struct {
        const char* what;
        std::function<void()> act;
        const char* sent; // a setting the change sends
    } cases[] = {
        {"switch", [&] { ModulationFlipKind(m, 0); }, "SOURce:MODulation:AM:STATe ON"},
        {"depth", [&] { Type(m.AMDepthE, QStringLiteral("40")); }, "SOURce:MODulation:AM:DEPTh:LINear 40"},
        {"shape", [&] { Pick(m.AnalogModSignalTypeCB, 4); },
         "SOURce:MODulation:AM:INTernal:FUNCtion:SHAPe PULSe"},
        {"frequency", [&] { Type(m.AnalogModFreqE, QStringLiteral("2000")); },
         "SOURce:MODulation:AM:INTernal:FUNCtion:FREQuency 2000"},
        {"duty", [&] { Type(m.AnalogModDutyE, QStringLiteral("40")); },
         "SOURce:MODulation:AM:INTernal:FUNCtion:SHAPe:PULSe:DUTY 40"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The mark is put back on each round, both as the index and as image 13 in the list, so
        // each change has to clear it by itself.
        m.FAppliedProfile = 0;
        m.FillProfileListView();
        m.SetProfileListItem(0, m.FProfiles[0].Comment, 13); // the applied mark
        ASSERT_EQ(m.ProfLV->ImageIndex(0), 13);
        sim->ClearLog();
        c.act();
        EXPECT_TRUE(SentInOrder({c.sent}, false));
        EXPECT_EQ(m.FAppliedProfile, -1);
        EXPECT_NE(m.ProfLV->ImageIndex(0), 13);
    }
}

// Choosing which analog kind the panel shows changes no setting: nothing is
// sent and the profile just added keeps its applied mark; the panel shows the
// chosen kind's own settings.
TEST_F(ModulationPanelTest, ShowingAnotherAnalogKindSendsNothingAndKeepsTheMark) {
    TestMain& m = Ready();
    ASSERT_TRUE(m.FConnected);
    // The profile just applied carries the mark.
    m.FProfiles.resize(1);
    m.FProfiles[0].Comment = QStringLiteral("applied");
    m.FAppliedProfile = 0;
    m.FillProfileListView();
    m.SetProfileListItem(0, m.FProfiles[0].Comment, 13);
    ASSERT_EQ(m.ProfLV->ImageIndex(0), 13);
    // FM gets a frequency and shape of its own, stored without the controls. After the switch of
    // kind the panel can show them just by reading the FM fields.
    m.CurrentSettings.FmFreq = 2500;
    m.CurrentSettings.FmShape = 1;
    // Ends on AM, so that picking FM after the loop is again a change of kind and refills the
    // panel.
    for (int kind : {1, 2, 0}) {
        SCOPED_TRACE(kind);
        sim->ClearLog();
        Pick(m.AnalogModTypeCB, kind);
        EXPECT_EQ(m.CurrentSettings.AnalogModType, kind);
        EXPECT_TRUE(SettingsAre({}));
        EXPECT_EQ(m.FAppliedProfile, 0);
        EXPECT_EQ(m.ProfLV->ImageIndex(0), 13);
    }
    Pick(m.AnalogModTypeCB, 1);
    EXPECT_EQ(m.AnalogModEnaCB->GetCaption(), QStringLiteral("Частотная модуляция"));
    EXPECT_EQ(m.AnalogModSignalTypeCB->GetItemIndex(), 1);
    EXPECT_EQ(m.AnalogModFreqE->GetValue(), 2500);
    // The limit follows the shown kind's shape too: FM has shape 1, a triangle, whose limit is
    // 1e6.
    EXPECT_EQ(m.AnalogModFreqE->MaxValue(), 1e6);
    // Switching the shown kind on still sends it.
    sim->ClearLog();
    Toggle(m.AnalogModEnaCB);
    EXPECT_TRUE(SentInOrder({"SOURce:MODulation:FM:STATe ON"}));
    // The counterpart of the loop above: switching a kind on is a change of the settings, so now
    // the mark goes.
    EXPECT_EQ(m.FAppliedProfile, -1);
}
