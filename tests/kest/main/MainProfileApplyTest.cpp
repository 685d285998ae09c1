// Applying a profile: every control written from it and, connected, every
// setting sent in the fixed order; offline nothing is sent; restricted mode
// shows the first entries of its lists; a foreign profile and an abort in the
// middle leave the window usable.
#include "SimMainFixture.h"

#include "buttons/KelCheckBox.h"
#include "controls/KelComboBox.h"
#include "controls/KelListView.h"
#include "core/EAbort.h"
#include "entry/KelNumEdit.h"
#include "TestPaths.h"

#include <QAction>
#include <fstream>

namespace {

class ProfileApplyTest : public SimMainTest {
protected:
    // A profile off the defaults in every group the apply writes.
    static SProfile Busy() {
        SProfile p;
        p.Comment = QStringLiteral("busy");
        p.Mode = 1;
        p.TriggerMode = 1;
        p.RunMode = 1;
        p.FreqStart = 1e9;
        p.FreqStop = 2e9;
        p.FreqFix = 1.5e9;
        p.FreqPoints = 21;
        p.FreqStartInc = 1e7;
        p.PowStopIncType = true;
        p.PowStart = -20;
        p.PowStop = 0;
        p.PowFix = -7;
        p.PowPoints = 11;
        p.PowStopInc = 0.5;
        p.DwellInc = 1e-4;
        p.Dwell = 2e-3;
        p.AttenuatorIndex = 3;
        p.AttStrategy = 2;
        p.PowLimit = 5;
        p.PowLimitOn = true;
        p.SyncInInv = true;
        p.ALCMode = 1;
        p.ListPoints = {SListPoint{11, 1e9, 2e9, 1, 1, -10, -5}, SListPoint{},
                        SListPoint{1, 3e9, 3e9, 0, 0, 0, 0}};
        p.Pulses = {SPulse{}, SPulse{}};
        p.CatFiles = {sCatFile{QStringLiteral("/nonexistent/gone.wv"), 2, {}}};
        return p;
    }
    // The busy profile with every value the generator takes as sent: the
    // defaults' modulating frequencies (0 Hz) and sample rate are refused.
    static SProfile HeldBusy() {
        SProfile p = Busy();
        p.AmFreq = p.FmFreq = p.PhmFreq = 1e3;
        p.SGSampleRate = 1e6;
        return p;
    }
    static void SelectAndApply(TestMain& m, int row) {
        m.ProfLV->setCurrentItem(m.ProfLV->Item(row));
        m.ApplyProfileActionExecute(m.ApplyProfileAction);
    }
    static void Offer(TestMain& m, std::vector<SProfile> list) {
        m.FProfiles = std::move(list);
        m.FillProfileListView();
    }
};

std::vector<std::string> ProfileApplyGoldenLines() {
    std::ifstream in(std::string(P9K_SOURCE_DIR) + "/tests/kest/main/data/profile-apply.log");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

TEST_F(ProfileApplyTest, OfflineTheControlsTakeTheProfileAndTheRowIsMarked) {
    TestMain& m = Shown();
    m.FRestricted = false;
    Offer(m, {SProfile{}, Busy()});
    SelectAndApply(m, 1);
    EXPECT_EQ(m.edtStart->GetIncrement(), 1e7);
    EXPECT_FALSE(m.edtStart->GetPercent());
    EXPECT_TRUE(m.PowStop->GetPercent());
    EXPECT_EQ(m.DwellEdit->GetIncrement(), 1e-4);
    EXPECT_EQ(m.edtCenter->GetValue(), 1.5e9);
    EXPECT_EQ(m.PowCenter->GetValue(), -7);
    EXPECT_TRUE(m.AllowLimitPowerCB->Checked());
    EXPECT_EQ(m.PowLimit->GetValue(), 5);
    EXPECT_EQ(m.ModeCB->GetItemIndex(), 1);
    EXPECT_EQ(m.TriggerModeCB->GetItemIndex(), 1);
    EXPECT_EQ(m.ListLV->ItemCount(), 3);
    EXPECT_EQ(m.FListSegments.size(), 3u);
    EXPECT_EQ(m.FPulses.size(), 2u);
    EXPECT_TRUE(m.FCatalogue.empty()); // the missing file is dropped without a word
    EXPECT_FALSE(m.FListSending);
    EXPECT_FALSE(m.FRefreshingPanels);
    EXPECT_EQ(m.FAppliedProfile, 1);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(m.ProfLV->ImageIndex(i), i == 1 ? 13 : -1);
    EXPECT_EQ(m.CurrentSettings.Comment, QStringLiteral("busy"));
    EXPECT_EQ(prompts.Count(), 0);
}

TEST_F(ProfileApplyTest, RestrictedModeShowsTheFirstEntriesAndNoListRows) {
    TestMain& m = Shown();
    m.FRestricted = true;
    SProfile p = Busy();
    p.SyncOutMode = 1;
    p.AuxSyncOutMode = 1;
    p.AnalogModType = 2;
    Offer(m, {p});
    SelectAndApply(m, 0);
    for (TKelComboBox* cb :
         {m.ModeCB, m.TriggerModeCB, m.RunModeCB, m.SyncOutModeCB, m.AuxSyncOutModeCB, m.AnalogModTypeCB})
        EXPECT_EQ(cb->GetItemIndex(), 0) << cb->objectName().toStdString();
    EXPECT_EQ(m.ListLV->ItemCount(), 0);
    EXPECT_EQ(m.FListSegments.size(), 3u);
    EXPECT_EQ(m.CurrentSettings.Mode, 1);
    EXPECT_EQ(m.FAppliedProfile, 0);
}

TEST_F(ProfileApplyTest, ConnectedTheSettingsReachTheGeneratorInOrder) {
    TestMain& m = Connected();
    ASSERT_TRUE(m.FConnected);
    SProfile p = HeldBusy();
    p.Mode = 0;
    p.FreqFix = 1e9;
    SProfile foreign = HeldBusy();
    foreign.AttenuatorIndex = 99;
    foreign.SyncOutMode = 9;
    Offer(m, {SProfile{}, p, foreign});
    sim->ClearLog();
    SelectAndApply(m, 1);
    const auto log = Log();
    const auto at = [&log](const std::string& line) {
        return int(std::find(log.begin(), log.end(), line) - log.begin());
    };
    const int attenuator = at("SOURce:POWer:LEVel:ATTenuation 20");
    const int cw = at("SOURce:FREQuency:CW 1000000000");
    const int pulseOff = at("SOURce:MODulation:PULM:STATe off");
    ASSERT_LT(attenuator, int(log.size()));
    ASSERT_LT(cw, int(log.size()));
    EXPECT_LT(attenuator, cw);
    if (pulseOff < int(log.size())) {
        EXPECT_LT(cw, pulseOff);
    }
    EXPECT_EQ(sim->Execute("SIMulator:STATe? SOURce:FREQuency:CW"), "1000000000\n");
    EXPECT_EQ(sim->Execute("SIMulator:STATe? SOURce:POWer:LEVel:ATTenuation"), "20\n");
    EXPECT_EQ(m.PwrAttenuatorCB->GetItemIndex(), 3);
    // The strategy is shown and sent right after the attenuator.
    const int strategy = at("SOURce:POWer:ATTenuation:MODE OPTimal");
    EXPECT_LT(attenuator, strategy);
    EXPECT_LT(strategy, cw);
    EXPECT_EQ(m.AttStrategyCB->GetItemIndex(), 2);
    EXPECT_EQ(sim->Get("SOURce:POWer:ATTenuation:MODE"), "OPT");
    EXPECT_EQ(m.FAppliedProfile, 1);

    // A foreign profile: an attenuator entry past the list takes entry 0 and is sent.
    sim->ClearLog();
    SelectAndApply(m, 2);
    EXPECT_EQ(m.PwrAttenuatorCB->GetItemIndex(), 0);
    EXPECT_EQ(Lines("SOURce:POWer:LEVel:ATTenuation:AUTO ON").size(), 1u);
    EXPECT_EQ(m.FAppliedProfile, 2);
    EXPECT_EQ(prompts.Count(), 0);
}

// The whole exchange of one apply, checked once step by step against the
// order the window's groups must reach the instrument in.
TEST_F(ProfileApplyTest, OneApplySendsExactlyTheGoldenSequence) {
    TestMain& m = Connected();
    ASSERT_TRUE(m.FConnected);
    SProfile p = Busy();
    p.Mode = 0;
    p.FreqFix = 1e9;
    Offer(m, {p});
    sim->ClearLog();
    SelectAndApply(m, 0);
    // The log ends with the status poll that finds what the generator refused.
    const std::vector<std::string> golden = ProfileApplyGoldenLines();
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(SettledLog(m), golden);
    EXPECT_EQ(prompts.Count(), 0);
}

// A secure instrument puts the window in restricted mode when it connects:
// the six lists show their first entries and the boxes stay unticked while
// the handlers send the profile's own values (trigger source and run mode
// always 0).
TEST_F(ProfileApplyTest, RestrictedModeConnectedSendsTheProfileValues) {
    TestMain& m = Connected(true);
    ASSERT_TRUE(m.FConnected);
    ASSERT_TRUE(m.FSecureDevice);
    ASSERT_TRUE(m.FRestricted);
    // The per-user list copied from the default one has no secure mark: the
    // connection said so and took the default list.
    prompts.Clear();
    // What the generator refused of the connection's own apply is told by
    // the first status tick, before this profile.
    m.Timer1Timer();
    SProfile p = HeldBusy();
    p.SyncTime = 1e-6; // the default 0 s is refused
    p.Mode = 0;
    p.FreqFix = 1.25e9;
    p.PowFix = -12;
    p.SyncOutMode = 2;
    p.AuxSyncOutMode = 1;
    p.AnalogModType = 1;
    Offer(m, {p});
    sim->ClearLog();
    SelectAndApply(m, 0);
    SettledLog(m);
    for (TKelComboBox* cb :
         {m.ModeCB, m.TriggerModeCB, m.RunModeCB, m.SyncOutModeCB, m.AuxSyncOutModeCB, m.AnalogModTypeCB})
        EXPECT_EQ(cb->GetItemIndex(), 0) << cb->objectName().toStdString();
    EXPECT_FALSE(m.SyncInCB->Checked());
    EXPECT_EQ(m.ListLV->ItemCount(), 0);
    const struct {
        const char* header;
        const char* value;
    } sent[] = {
        {"SOURce:FREQuency:CW", "1250000000"},
        {"SOURce:POWer:LEVel", "-12"},
        {"SOURce:POWer:LEVel:ATTenuation", "20"},
        {"SOURce:POWer:ATTenuation:MODE", "OPT"},
        {"TRIGger:SEQuence:SLOPe", "NEG"},
        {"TRIGger:AUXiliary:OUTPut:ENABle", "1"},
        {"TRIGger:AUXiliary:INTerval", "POIN"},
        {"TRIGger:AUXiliary2:OUTPut:ENABle", "1"},
        {"TRIGger:AUXiliary2:INTerval", "PULS"},
        {"TRIGger:SEQuence:Source", "IMM"},
        {"SOURce:LIST:MODE", "AUTO"},
    };
    for (const auto& s : sent)
        EXPECT_EQ(sim->Get(s.header), s.value) << s.header;
    EXPECT_EQ(m.FAppliedProfile, 0);
    EXPECT_EQ(prompts.Count(), 0);
}

TEST_F(ProfileApplyTest, AnAbortInTheMiddleLeavesManualSteppingUsable) {
    TestMain& m = Connected();
    ASSERT_TRUE(m.FConnected);
    Offer(m, {Busy()});
    // The instrument stops answering; the operator declines to go on.
    sim->Execute("SIMulator:FAULt:STALl 1");
    prompts.Reply(Torvel::pbNo);
    try {
        SelectAndApply(m, 0);
    } catch (const EAbort&) {
        // the silent abort ends the operator's action
    }
    EXPECT_GE(prompts.Count(), 1);
    EXPECT_FALSE(m.FListSending);
    EXPECT_FALSE(m.FRefreshingPanels);
    EXPECT_EQ(m.FAppliedProfile, -1);
}

} // namespace
