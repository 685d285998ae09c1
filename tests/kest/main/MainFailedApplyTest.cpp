// A send that fails (the generator fell silent, or went away, and the
// operator said "Да" or "Нет") leaves the window on what the generator
// holds: after a profile apply that ends part-way or goes on past the fault
// the side panel shows the settings sent before it and those the generator
// still holds from before the apply, and an editor whose own value failed
// shows the generator's, never a value that did not reach it. The simulated
// generator is asked itself what it holds.
#include "ModulationSimFixture.h"

#include "controls/KelListView.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

// Silent: the generator stops answering. Gone: it goes away before the
// line and takes no connection again. Dropped: it goes away before the
// line, and the reconnect the operator agrees to gets through.
enum class EFault { Silent, Gone, Dropped };

struct SFailedApplyRow {
    const char* what;
    EFault fault;
    // The fault starts at the first line of this header.
    const char* from;
    // The operator's answer to the failure box.
    Torvel::PromptButton answer;
    // The setting in flight at the fault: a silent generator may have taken
    // it, so it is not compared.
    const char* inFlight;
};

// A setting shown in an editor and the query that asks the generator for it.
struct SShownSetting {
    const char* query;
    TKelNumEdit* TestMain::*editor;
};

class FailedSendTest : public ModulationSimTest {
protected:
    void TearDown() override {
        sim->SetLogCallback({});
        sim->RefuseConnections(false);
        ModulationSimTest::TearDown();
    }
    void FaultFrom(EFault fault, const char* from) {
        sim->SetLogCallback(
            [this, fault, from, armed = std::make_shared<std::atomic<bool>>(true)](const std::string& line) {
                if (!IsOf(line, from) || !armed->exchange(false))
                    return;
                if (fault == EFault::Silent) {
                    sim->SilentAfterReplies(0);
                } else {
                    // The line is not carried out: the generator is gone
                    // before it.
                    sim->DropOnNextCommand(1);
                    sim->RefuseConnections(fault == EFault::Gone);
                }
            });
    }
    double Held(const char* query) { return std::stod(sim->Execute(std::string(query) + "?")); }
    // After "Да": the generator is back, and the watchdog restores the link.
    ::testing::AssertionResult LinkRestored(TestMain& m) {
        sim->SetLogCallback({});
        sim->ClearFaults();
        sim->RefuseConnections(false);
        if (WaitFor(
                [&] {
                    m.Timer1Timer();
                    return m.FDevice && m.FDevice->IsConnected() && !m.FDevice->IsConnectionLost();
                },
                20000))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the link was not restored";
    }
};

class FailedApplyTest : public FailedSendTest, public ::testing::WithParamInterface<SFailedApplyRow> {};

TEST_P(FailedApplyTest, TheSidePanelShowsWhatTheGeneratorHolds) {
    const SFailedApplyRow& row = GetParam();
    TestMain& m = Ready();
    ASSERT_TRUE(m.FConnected);
    // The first profile is applied whole; the second differs from it in
    // settings sent before the fault, at it and after it.
    SProfile next = WholeProfile("next");
    next.Dwell = 2e-3;
    next.SyncTime = 2e-6;
    next.SGSampleRate = 2e6;
    next.RefTune = 7;
    next.IQGainBal = 1;
    next.IQPhaseBal = 2;
    next.IQChanIOffset = 3;
    next.FreqFix = 1.5e9;
    next.PowFix = -15;
    next.SyncGenWidth = 4e-8;
    next.SyncGenPeriod = 2e-6;
    next.PhaseDelay = 5;
    next.ExtPowerControl = true;
    next.AmDepth = 60;
    next.FmDev = 2000;
    SProfile held = WholeProfile("held");
    held.AmDepth = 40;
    held.FmDev = 1000;
    held.SyncGenWidth = 2e-8;
    held.SyncGenPeriod = 1e-6;
    m.FProfiles = {held, next};
    m.FillProfileListView();
    m.ProfLV->setCurrentItem(m.ProfLV->Item(0));
    QTest::keyClick(m.ProfLV, Qt::Key_Return);
    ASSERT_EQ(m.ProfLV->ImageIndex(0), 13);
    ASSERT_EQ(prompts.Count(), 0);

    prompts.Reply(row.answer).Reply(Torvel::pbNo);
    FaultFrom(row.fault, row.from);
    m.ProfLV->setCurrentItem(m.ProfLV->Item(1));
    QTest::keyClick(m.ProfLV, Qt::Key_Return);
    ASSERT_EQ(prompts.Count(), 1) << Dump(Log());
    ASSERT_EQ(m.FAppliedProfile, -1);
    for (int i = 0; i < m.ProfLV->ItemCount(); ++i)
        EXPECT_EQ(m.ProfLV->ImageIndex(i), -1) << i;

    if (row.answer == Torvel::pbYes) {
        // The window redraws its panels from the settings it keeps.
        ASSERT_TRUE(LinkRestored(m));
    }
    const SShownSetting shown[] = {
        {"SOURce:SWEep:DWELl", &TestMain::DwellEdit},
        {"TRIGger:AUXiliary:DURation", &TestMain::SyncTimeEdit},
        {"RADio:ARB:SCLock:RATE", &TestMain::SGDiscFreqE},
        {"SOURce:ROSCillator:OVEN:TUNE", &TestMain::RGTuneEdit},
        {"SOURce:DM:IQADjustment:GAIN", &TestMain::IQGainBalE},
        {"SOURce:DM:IQADjustment:QSKew", &TestMain::IQPhaseBalE},
        {"SOURce:DM:IQADjustment:IOFFset", &TestMain::IQChanIOffsetE},
        {"SOURce:FREQuency:CW", &TestMain::edtCenter},
        {"SOURce:POWer:LEVel", &TestMain::PowCenter},
        {"TRIGger:AUXiliary:PULSe:WIDTh", &TestMain::SyncGenHiLevelEdit},
        {"TRIGger:AUXiliary:PULSe:PERiod", &TestMain::SyncGenPeriodEdit},
        {"SOURce:PHASe:ADJust", &TestMain::PhaseDelayEdit},
        {"SOURce:MODulation:AM:DEPTh:LINear", &TestMain::AMDepthE},
        {"SOURce:MODulation:FM:DEViation", &TestMain::FMDevE},
    };
    int differ = 0;
    for (const SShownSetting& s : shown) {
        if (row.inFlight && std::string(s.query) == row.inFlight)
            continue;
        const double held = Held(s.query);
        const double told = (m.*s.editor)->GetValue();
        EXPECT_NEAR(told, held, 1e-9 * std::max(1.0, std::fabs(held))) << s.query << Dump(Log());
        differ += held != told;
    }
    EXPECT_EQ(differ, 0);
    if (!row.inFlight || std::string(row.inFlight) != "SOURce:POWer:CONTrol") {
        const bool external = sim->Execute("SOURce:POWer:CONTrol?").rfind("EXT", 0) == 0;
        EXPECT_EQ(m.EPCCB->Checked(), external) << Dump(Log());
        EXPECT_EQ(m.CurrentSettings.ExtPowerControl, external);
    }
}

INSTANTIATE_TEST_SUITE_P(
    FailedApply, FailedApplyTest,
    ::testing::Values(
        SFailedApplyRow{"silent_at_iq_yes", EFault::Silent, "SOURce:DM:IQADjustment:GAIN", Torvel::pbYes,
                        "SOURce:DM:IQADjustment:GAIN"},
        SFailedApplyRow{"gone_at_iq_yes", EFault::Gone, "SOURce:DM:IQADjustment:GAIN", Torvel::pbYes,
                        nullptr},
        SFailedApplyRow{"gone_at_iq_no", EFault::Gone, "SOURce:DM:IQADjustment:GAIN", Torvel::pbNo, nullptr},
        SFailedApplyRow{"silent_at_attenuator_yes", EFault::Silent, "SOURce:POWer:LEVel:ATTenuation:AUTO",
                        Torvel::pbYes, "SOURce:POWer:LEVel:ATTenuation:AUTO"},
        SFailedApplyRow{"gone_at_sync_generator_yes", EFault::Gone, "TRIGger:AUXiliary:PULSe:PERiod",
                        Torvel::pbYes, nullptr},
        // The period is taken, the width after it is lost.
        SFailedApplyRow{"gone_at_sync_generator_width_yes", EFault::Gone, "TRIGger:AUXiliary:PULSe:WIDTh",
                        Torvel::pbYes, nullptr},
        SFailedApplyRow{"gone_at_sync_generator_width_no", EFault::Gone, "TRIGger:AUXiliary:PULSe:WIDTh",
                        Torvel::pbNo, nullptr},
        // The reconnect gets through and the apply goes on: the setting
        // whose line was lost is still the generator's own.
        SFailedApplyRow{"dropped_at_iq_yes", EFault::Dropped, "SOURce:DM:IQADjustment:GAIN", Torvel::pbYes,
                        nullptr},
        // The frequency sent with it in the same step is taken, the power
        // is lost.
        // The analog modulation group: the AM depth sent before the
        // fault is taken, the FM deviation is lost.
        SFailedApplyRow{"dropped_at_fm_deviation_yes", EFault::Dropped, "SOURce:MODulation:FM:DEViation",
                        Torvel::pbYes, nullptr},
        SFailedApplyRow{"dropped_at_power_yes", EFault::Dropped, "SOURce:POWer:LEVel", Torvel::pbYes,
                        nullptr}),
    [](const ::testing::TestParamInfo<SFailedApplyRow>& info) { return std::string(info.param.what); });

// The operator's own value entered in an editor, a list or a switch, with
// real keys, whose send fails: the control and the settings show what the
// generator holds, whichever way the operator answers the failure box.
struct SFailedEditRow {
    const char* what;
    // The setting's header: the fault starts at its first line.
    const char* header;
    void (*enter)(TestMain&);
    // The control's value and the settings field, as numbers.
    double (*shown)(TestMain&);
    double (*field)(const SProfile&);
    EFault fault;
    Torvel::PromptButton answer;
    // What the operator does first for the control to take keys.
    void (*prepare)(TestMain&) = nullptr;
};

// The control that `enter` changes.
template <auto Editor> double EditorShows(TestMain& m) {
    return (m.*Editor)->GetValue();
}
template <auto List> double ListShows(TestMain& m) {
    return (m.*List)->GetItemIndex();
}
template <auto Switch> double SwitchShows(TestMain& m) {
    return (m.*Switch)->Checked();
}
template <auto Field> double FieldHolds(const SProfile& s) {
    return double(s.*Field);
}

class FailedEditTest : public FailedSendTest, public ::testing::WithParamInterface<SFailedEditRow> {};

// The operator's keys, for the table's rows.
struct Keys : FailedSendTest {
    using ModulationSimTest::Pick;
    using ModulationSimTest::Toggle;
    using SimMainTest::Type;
    // The amplitude modulation switched on, its panel's controls usable.
    static void AmOn(TestMain& m) {
        Pick(m.AnalogModTypeCB, 0);
        if (!m.AnalogModEnaCB->Checked())
            Toggle(m.AnalogModEnaCB);
        ASSERT_TRUE(m.CurrentSettings.AmEnabled);
    }
    static void AmPulseOn(TestMain& m) {
        AmOn(m);
        Pick(m.AnalogModSignalTypeCB, 4);
        ASSERT_EQ(m.CurrentSettings.AmShape, 4);
    }
};

TEST_P(FailedEditTest, TheControlShowsWhatTheGeneratorHolds) {
    const SFailedEditRow& row = GetParam();
    TestMain& m = Ready();
    ASSERT_TRUE(m.FConnected);
    // The I/Q correction on with the space bar: its editors are usable only then.
    if (!m.IQDigCorrCB->Checked())
        Toggle(m.IQDigCorrCB);
    ASSERT_TRUE(m.CurrentSettings.IQDigCorr);
    if (row.prepare)
        row.prepare(m);
    ASSERT_EQ(prompts.Count(), 0);
    const std::string held = sim->Execute(std::string(row.header) + "?");
    const double shown = row.shown(m);
    ASSERT_EQ(row.field(m.CurrentSettings), shown);
    ASSERT_EQ(prompts.Count(), 0);

    prompts.Reply(row.answer).Reply(Torvel::pbNo);
    FaultFrom(row.fault, row.header);
    row.enter(m);
    ASSERT_EQ(prompts.Count(), 1) << Dump(Log());
    if (row.answer == Torvel::pbYes) {
        ASSERT_TRUE(LinkRestored(m));
    } else {
        EXPECT_FALSE(m.FConnected);
        sim->SetLogCallback({});
    }
    // The line sent asked for another value than the one held.
    std::string sent;
    for (const std::string& line : Log())
        if (IsOf(line, row.header) && line.find('?') == std::string::npos)
            sent = line.substr(line.find(' ') + 1);
    ASSERT_FALSE(sent.empty()) << Dump(Log());
    char* end = nullptr;
    const double number = std::strtod(held.c_str(), &end);
    const bool numeric = !held.empty() && *end == '\0';
    EXPECT_TRUE(numeric ? std::strtod(sent.c_str(), nullptr) != number : sent != held)
        << sent << " / " << held;

    EXPECT_EQ(sim->Execute(std::string(row.header) + "?"), held) << "the generator took the value entered";
    // A number the generator answers is the one shown.
    if (numeric) {
        EXPECT_NEAR(row.shown(m), number, 1e-9 * std::max(1.0, std::fabs(number)));
    }
    EXPECT_EQ(row.shown(m), shown);
    EXPECT_EQ(row.field(m.CurrentSettings), shown);
}

const SFailedEditRow kFailedEdits[] = {
    {"dropped_gain_yes", "SOURce:DM:IQADjustment:GAIN",
     [](TestMain& m) { Keys::Type(m.IQGainBalE, QStringLiteral("1")); }, EditorShows<&TestMain::IQGainBalE>,
     FieldHolds<&SProfile::IQGainBal>, EFault::Dropped, Torvel::pbYes},
    {"gone_gain_yes", "SOURce:DM:IQADjustment:GAIN",
     [](TestMain& m) { Keys::Type(m.IQGainBalE, QStringLiteral("1")); }, EditorShows<&TestMain::IQGainBalE>,
     FieldHolds<&SProfile::IQGainBal>, EFault::Gone, Torvel::pbYes},
    {"gone_gain_no", "SOURce:DM:IQADjustment:GAIN",
     [](TestMain& m) { Keys::Type(m.IQGainBalE, QStringLiteral("1")); }, EditorShows<&TestMain::IQGainBalE>,
     FieldHolds<&SProfile::IQGainBal>, EFault::Gone, Torvel::pbNo},
    {"dropped_i_offset_yes", "SOURce:DM:IQADjustment:IOFFset",
     [](TestMain& m) { Keys::Type(m.IQChanIOffsetE, QStringLiteral("5")); },
     EditorShows<&TestMain::IQChanIOffsetE>, FieldHolds<&SProfile::IQChanIOffset>, EFault::Dropped,
     Torvel::pbYes},
    {"gone_sync_duration_yes", "TRIGger:AUXiliary:DURation",
     [](TestMain& m) { Keys::Type(m.SyncTimeEdit, QStringLiteral("5")); },
     EditorShows<&TestMain::SyncTimeEdit>, FieldHolds<&SProfile::SyncTime>, EFault::Gone, Torvel::pbYes},
    {"gone_sync_duration_no", "TRIGger:AUXiliary:DURation",
     [](TestMain& m) { Keys::Type(m.SyncTimeEdit, QStringLiteral("5")); },
     EditorShows<&TestMain::SyncTimeEdit>, FieldHolds<&SProfile::SyncTime>, EFault::Gone, Torvel::pbNo},
    {"gone_oven_tune_yes", "SOURce:ROSCillator:OVEN:TUNE",
     [](TestMain& m) { Keys::Type(m.RGTuneEdit, QStringLiteral("15")); }, EditorShows<&TestMain::RGTuneEdit>,
     FieldHolds<&SProfile::RefTune>, EFault::Gone, Torvel::pbYes},
    {"dropped_oven_tune_yes", "SOURce:ROSCillator:OVEN:TUNE",
     [](TestMain& m) { Keys::Type(m.RGTuneEdit, QStringLiteral("15")); }, EditorShows<&TestMain::RGTuneEdit>,
     FieldHolds<&SProfile::RefTune>, EFault::Dropped, Torvel::pbYes},
    {"gone_fixed_frequency_yes", "SOURce:FREQuency:CW",
     [](TestMain& m) { Keys::Type(m.edtCenter, QStringLiteral("2G"), false); },
     EditorShows<&TestMain::edtCenter>, FieldHolds<&SProfile::FreqFix>, EFault::Gone, Torvel::pbYes},
    {"gone_fixed_frequency_no", "SOURce:FREQuency:CW",
     [](TestMain& m) { Keys::Type(m.edtCenter, QStringLiteral("2G"), false); },
     EditorShows<&TestMain::edtCenter>, FieldHolds<&SProfile::FreqFix>, EFault::Gone, Torvel::pbNo},
    // The line is lost with its connection, and the reconnect behind it
    // finds no error queued: the failure is told all the same.
    {"dropped_fixed_frequency_yes", "SOURce:FREQuency:CW",
     [](TestMain& m) { Keys::Type(m.edtCenter, QStringLiteral("2G"), false); },
     EditorShows<&TestMain::edtCenter>, FieldHolds<&SProfile::FreqFix>, EFault::Dropped, Torvel::pbYes},
    {"gone_fixed_power_yes", "SOURce:POWer:LEVel",
     [](TestMain& m) { Keys::Type(m.PowCenter, QStringLiteral("-7")); }, EditorShows<&TestMain::PowCenter>,
     FieldHolds<&SProfile::PowFix>, EFault::Gone, Torvel::pbYes},
    {"dropped_fixed_power_yes", "SOURce:POWer:LEVel",
     [](TestMain& m) { Keys::Type(m.PowCenter, QStringLiteral("-7")); }, EditorShows<&TestMain::PowCenter>,
     FieldHolds<&SProfile::PowFix>, EFault::Dropped, Torvel::pbYes},
    {"gone_alc_mode_yes", "SOURce:POWer:ALC:AUTO", [](TestMain& m) { Keys::Pick(m.ALCModeCB, 1); },
     ListShows<&TestMain::ALCModeCB>, FieldHolds<&SProfile::ALCMode>, EFault::Gone, Torvel::pbYes},
    {"dropped_alc_mode_yes", "SOURce:POWer:ALC:AUTO", [](TestMain& m) { Keys::Pick(m.ALCModeCB, 1); },
     ListShows<&TestMain::ALCModeCB>, FieldHolds<&SProfile::ALCMode>, EFault::Dropped, Torvel::pbYes},
    {"gone_alc_optimize_yes", "SOURce:POWer:HARMonics:STATe",
     [](TestMain& m) { Keys::Pick(m.ALCOptimizeCB, 1); }, ListShows<&TestMain::ALCOptimizeCB>,
     FieldHolds<&SProfile::ALCOptimize>, EFault::Gone, Torvel::pbYes},
    {"gone_alc_optimize_no", "SOURce:POWer:HARMonics:STATe",
     [](TestMain& m) { Keys::Pick(m.ALCOptimizeCB, 1); }, ListShows<&TestMain::ALCOptimizeCB>,
     FieldHolds<&SProfile::ALCOptimize>, EFault::Gone, Torvel::pbNo},
    {"gone_sync_output_yes", "TRIGger:AUXiliary:OUTPut:ENABle",
     [](TestMain& m) { Keys::Pick(m.SyncOutModeCB, 2); }, ListShows<&TestMain::SyncOutModeCB>,
     FieldHolds<&SProfile::SyncOutMode>, EFault::Gone, Torvel::pbYes},
    {"dropped_sync_output_yes", "TRIGger:AUXiliary:OUTPut:ENABle",
     [](TestMain& m) { Keys::Pick(m.SyncOutModeCB, 2); }, ListShows<&TestMain::SyncOutModeCB>,
     FieldHolds<&SProfile::SyncOutMode>, EFault::Dropped, Torvel::pbYes},
    {"gone_aux_sync_output_no", "TRIGger:AUXiliary2:OUTPut:ENABle",
     [](TestMain& m) { Keys::Pick(m.AuxSyncOutModeCB, 2); }, ListShows<&TestMain::AuxSyncOutModeCB>,
     FieldHolds<&SProfile::AuxSyncOutMode>, EFault::Gone, Torvel::pbNo},
    {"gone_attenuator_no", "SOURce:POWer:LEVel:ATTenuation:AUTO",
     [](TestMain& m) { Keys::Pick(m.PwrAttenuatorCB, 3); }, ListShows<&TestMain::PwrAttenuatorCB>,
     FieldHolds<&SProfile::AttenuatorIndex>, EFault::Gone, Torvel::pbNo},
    {"gone_am_switch_no", "SOURce:MODulation:AM:STATe", [](TestMain& m) { Keys::Toggle(m.AnalogModEnaCB); },
     SwitchShows<&TestMain::AnalogModEnaCB>, FieldHolds<&SProfile::AmEnabled>, EFault::Gone, Torvel::pbNo,
     Keys::AmOn},
    {"gone_am_depth_yes", "SOURce:MODulation:AM:DEPTh:LINear",
     [](TestMain& m) { Keys::Type(m.AMDepthE, QStringLiteral("40")); }, EditorShows<&TestMain::AMDepthE>,
     FieldHolds<&SProfile::AmDepth>, EFault::Gone, Torvel::pbYes, Keys::AmOn},
    {"gone_am_shape_no", "SOURce:MODulation:AM:INTernal:FUNCtion:SHAPe",
     [](TestMain& m) { Keys::Pick(m.AnalogModSignalTypeCB, 4); }, ListShows<&TestMain::AnalogModSignalTypeCB>,
     FieldHolds<&SProfile::AmShape>, EFault::Gone, Torvel::pbNo, Keys::AmOn},
    {"gone_am_frequency_yes", "SOURce:MODulation:AM:INTernal:FUNCtion:FREQuency",
     [](TestMain& m) { Keys::Type(m.AnalogModFreqE, QStringLiteral("2000")); },
     EditorShows<&TestMain::AnalogModFreqE>, FieldHolds<&SProfile::AmFreq>, EFault::Gone, Torvel::pbYes,
     Keys::AmOn},
    {"gone_am_duty_yes", "SOURce:MODulation:AM:INTernal:FUNCtion:SHAPe:PULSe:DUTY",
     [](TestMain& m) { Keys::Type(m.AnalogModDutyE, QStringLiteral("40")); },
     EditorShows<&TestMain::AnalogModDutyE>, FieldHolds<&SProfile::AmDuty>, EFault::Gone, Torvel::pbYes,
     Keys::AmPulseOn},
};

INSTANTIATE_TEST_SUITE_P(FailedEdit, FailedEditTest, ::testing::ValuesIn(kFailedEdits),
                         [](const ::testing::TestParamInfo<SFailedEditRow>& info) {
                             return std::string(info.param.what);
                         });

} // namespace
