// A profile apply that ends part-way because the generator fell silent or
// went away: the side panel shows what the generator holds, the settings
// sent before the fault and those it still holds from before the apply,
// never a value of the profile that did not reach it. The simulated
// generator is asked itself what it holds.
#include "ModulationSimFixture.h"

#include "controls/KelListView.h"

#include <atomic>
#include <cmath>
#include <memory>
#include <string>

namespace {

enum class EFault { Silent, Gone };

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

class FailedApplyTest : public ModulationSimTest, public ::testing::WithParamInterface<SFailedApplyRow> {
protected:
    void TearDown() override {
        sim->SetLogCallback({});
        sim->RefuseConnections(false);
        ModulationSimTest::TearDown();
    }
    void FaultFrom(const SFailedApplyRow& row) {
        sim->SetLogCallback(
            [this, row, armed = std::make_shared<std::atomic<bool>>(true)](const std::string& line) {
                if (!IsOf(line, row.from) || !armed->exchange(false))
                    return;
                if (row.fault == EFault::Silent) {
                    sim->SilentAfterReplies(0);
                } else {
                    // The line is not carried out: the generator is gone
                    // before it, and takes no connection again.
                    sim->DropOnNextCommand(1);
                    sim->RefuseConnections(true);
                }
            });
    }
    double Held(const char* query) { return std::stod(sim->Execute(std::string(query) + "?")); }
};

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
    SProfile held = WholeProfile("held");
    held.SyncGenWidth = 2e-8;
    held.SyncGenPeriod = 1e-6;
    m.FProfiles = {held, next};
    m.FillProfileListView();
    m.ProfLV->setCurrentItem(m.ProfLV->Item(0));
    QTest::keyClick(m.ProfLV, Qt::Key_Return);
    ASSERT_EQ(m.ProfLV->ImageIndex(0), 13);
    ASSERT_EQ(prompts.Count(), 0);

    prompts.Reply(row.answer).Reply(Torvel::pbNo);
    FaultFrom(row);
    m.ProfLV->setCurrentItem(m.ProfLV->Item(1));
    QTest::keyClick(m.ProfLV, Qt::Key_Return);
    ASSERT_EQ(prompts.Count(), 1) << Dump(Log());
    ASSERT_EQ(m.FAppliedProfile, -1);
    for (int i = 0; i < m.ProfLV->ItemCount(); ++i)
        EXPECT_EQ(m.ProfLV->ImageIndex(i), -1) << i;

    if (row.answer == Torvel::pbYes) {
        // The generator is back: the watchdog restores the link, and the
        // window redraws its panels from the settings it keeps.
        sim->SetLogCallback({});
        sim->ClearFaults();
        sim->RefuseConnections(false);
        ASSERT_TRUE(WaitFor(
            [&] {
                m.Timer1Timer();
                return m.FDevice && m.FDevice->IsConnected() && !m.FDevice->IsConnectionLost();
            },
            20000));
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
                        Torvel::pbYes, nullptr}),
    [](const ::testing::TestParamInfo<SFailedApplyRow>& info) { return std::string(info.param.what); });

} // namespace
