// Sync outputs, the sync pulse generator, the reference oscillator, the
// attenuator strategy and the levelling loop against the simulated generator.
#include "ModulationSimFixture.h"

namespace {

// Adds nothing to the simulator fixture; it gives these tests a suite name of their own.
class SyncPanelTest : public ModulationSimTest {};

} // namespace

TEST_F(SyncPanelTest, SyncOutputModes) {
    // Each item differs from the one before it, so every pick after the first changes the box.
    // Item 0 follows item 2, so switching off is tried on an output that is on, and no interval is
    // expected with it. Item 4 alone disables the pulse duration.
    const struct {
        int item;
        std::vector<std::string> sent;
        bool durationEnabled;
    } cases[] = {
        {2, {"TRIGger:AUXiliary:OUTPut:ENABle ON", "TRIGger:AUXiliary:INTerval POINt"}, true},
        {0, {"TRIGger:AUXiliary:OUTPut:ENABle OFF"}, true},
        {1, {"TRIGger:AUXiliary:OUTPut:ENABle ON", "TRIGger:AUXiliary:INTerval SWEep"}, true},
        {3, {"TRIGger:AUXiliary:OUTPut:ENABle ON", "TRIGger:AUXiliary:INTerval ARB"}, true},
        {4, {"TRIGger:AUXiliary:OUTPut:ENABle ON", "TRIGger:AUXiliary:INTerval AUXiliary"}, false},
    };
    TestMain& m = Ready();
    ASSERT_TRUE(m.FConnected);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        EXPECT_TRUE(PickSends(m.SyncOutModeCB, c.item, c.sent));
        EXPECT_EQ(m.CurrentSettings.SyncOutMode, c.item);
        EXPECT_EQ(m.SyncTimeEdit->GetEnabled(), c.durationEnabled);
    }
}

TEST_F(SyncPanelTest, AnInvertedSyncOutputTheInstrumentRefusesIsUnticked) {
    TestMain& m = Ready();
    ASSERT_TRUE(m.FConnected);
    // The simulated generator goes on reporting POS whatever it is sent. The tick sends NEGative,
    // the value read back disagrees, and both the setting and the box must return to unticked.
    Hold("TRIGger:AUXiliary:OPOLarity", "POS");
    sim->ClearLog();
    Toggle(m.SyncOutCB);
    EXPECT_TRUE(SettingsAre(std::vector<std::string>{"TRIGger:AUXiliary:OPOLarity NEGative"}));
    EXPECT_FALSE(m.CurrentSettings.SyncOutInv);
    EXPECT_FALSE(m.SyncOutCB->Checked());
}

// A refresh shows the settings in the switches and sends none of them: the
// switches' handlers run for the operator only.
TEST_F(SyncPanelTest, ARefreshShowsTheSwitchesWithoutSendingThem) {
    TestMain& m = Ready();
    ASSERT_TRUE(m.FConnected);
    SProfile& s = m.CurrentSettings;
    // Each setting is made the opposite of what its box shows, so the refresh has to change all
    // three boxes. With equal values the test would pass even if the refresh did nothing.
    s.SyncOutInv = !m.SyncOutCB->Checked();
    s.SyncInInv = !m.SyncInCB->Checked();
    s.AuxSyncOutInv = !m.AuxSyncOutInvCB->Checked();
    // The log is not cleared again before the final check, so anything sent by either refresh
    // would show up there beside the operator's own command.
    sim->ClearLog();
    m.UpdateSyncPanel();
    EXPECT_EQ(m.SyncOutCB->Checked(), s.SyncOutInv);
    EXPECT_EQ(m.SyncInCB->Checked(), s.SyncInInv);
    EXPECT_EQ(m.AuxSyncOutInvCB->Checked(), s.AuxSyncOutInv);
    // The operator's next switch is the first setting the generator gets.
    s.SyncOutInv = true;
    m.UpdateSyncPanel();
    // The refresh has ticked the box from the setting, so this toggle unticks it and POSitive is
    // the polarity expected.
    Toggle(m.SyncOutCB);
    EXPECT_TRUE(SettingsAre(std::vector<std::string>{"TRIGger:AUXiliary:OPOLarity POSitive"}));
}

// The edited value wins and the other gives way by 1e-8. From width 0.2 and period 1, typing width
// 1 lifts the period to 1.00000001; typing period 0.5 cuts the width to 0.49999999. Typing period
// 2 then brings the width back to 1, the value typed earlier, not the one it was cut to.
TEST_F(SyncPanelTest, TheSyncGeneratorKeepsItsWidthBelowThePeriod) {
    TestMain& m = Ready();
    ASSERT_TRUE(m.FConnected);
    // The editors are never shown; the operator's typing is what the change handler sees.
    const struct {
        TKelNumEdit* TMain::*typed;
        double value;
        double width;
        double period;
    } steps[] = {
        {&TMain::SyncGenHiLevelEdit, 1, 1, 1.00000001},
        {&TMain::SyncGenPeriodEdit, 0.5, 0.49999999, 0.5},
        {&TMain::SyncGenPeriodEdit, 2, 1, 2},
    };
    m.SyncGenHiLevelEdit->BlockedSetValue(0.2, true);
    m.SyncGenPeriodEdit->BlockedSetValue(1, true);
    for (const auto& s : steps) {
        TKelNumEdit* e = m.*s.typed;
        e->BlockedSetValue(s.value, true);
        // The handler is told which editor changed, because that decides which of the two values
        // is adjusted.
        m.SyncGenParamsChange(e);
        EXPECT_DOUBLE_EQ(m.SyncGenHiLevelEdit->GetValue(), s.width) << s.value;
        EXPECT_DOUBLE_EQ(m.SyncGenPeriodEdit->GetValue(), s.period) << s.value;
    }
    sim->ClearLog();
    m.Validate(m.SyncGenPeriodEdit);
    const std::vector<std::string> generator = {"TRIGger:AUXiliary:PULSe:PERiod 2",
                                                "TRIGger:AUXiliary:PULSe:WIDTh 1"};
    EXPECT_TRUE(SettingsAre(generator));
    EXPECT_EQ(m.CurrentSettings.SyncGenWidth, 1);
    EXPECT_EQ(m.CurrentSettings.SyncGenPeriod, 2);
    // The kept width lasts only while the values are being edited; validation ends it.
    EXPECT_FALSE(m.FSyncGenWidthSaved);
    // A width the command layer takes rounded, on an inverted generator: the
    // stored width is the rest of the period. (Stored settings: restricted.)
    m.FRestricted = true;
    m.CurrentSettings.SyncGenInv = true;
    // With period 2 the width is rounded to 0.5 and the inversion stores 2 - 0.5 = 1.5. Without
    // the rounding the result would be 1.4999999999996, which the exact comparison below would
    // reject.
    m.CurrentSettings.SyncGenWidth = 0.5000000000004;
    m.ApplySyncGenerator();
    EXPECT_EQ(m.CurrentSettings.SyncGenWidth, 1.5);
    EXPECT_EQ(m.SyncGenHiLevelEdit->GetValue(), 1.5);
}

TEST_F(SyncPanelTest, AnExternalReferenceTheInstrumentDoesNotTakeFallsBackWithAMessage) {
    TestMain& m = Ready();
    ASSERT_TRUE(m.FConnected);
    // The source keeps reading back as INT, so the switch to the external reference is sent but
    // never takes effect, and the program has to send the internal one after it.
    Hold("SOURce:ROSCillator:SOURce", "INT");
    sim->ClearLog();
    prompts.Clear();
    Toggle(m.ERGCB);
    const auto s = Settings();
    EXPECT_TRUE(SentInOrder({"ROSCillator:SOURce EXTernal", "ROSCillator:SOURce INTernal"}));
    ASSERT_EQ(prompts.Count(), 1);
    EXPECT_EQ(
        prompts.Last().text,
        QStringLiteral("Внешний опорный генератор не смог произвести захват частоты или не был подключен"));
    EXPECT_EQ(prompts.Last().caption, QStringLiteral("Ошибка"));
    EXPECT_FALSE(m.ERGCB->Checked());
    EXPECT_FALSE(m.CurrentSettings.ExtRefGen);
    // With the internal reference back in force, its tuning must be open to the operator again.
    EXPECT_TRUE(m.RGTuneEdit->GetEnabled());
}

// A reference frequency the instrument refuses puts it on its internal
// reference; the window and the settings must say so too.
TEST_F(SyncPanelTest, ARefusedReferenceFrequencyLeavesTheExternalReferenceOff) {
    TestMain& m = Ready();
    ASSERT_TRUE(m.FConnected);
    Toggle(m.ERGCB);
    ASSERT_TRUE(m.CurrentSettings.ExtRefGen);
    ASSERT_EQ(sim->Get("SOURce:ROSCillator:SOURce"), "EXT");
    // Held only once the external reference is on, so the refusal falls on the frequency change
    // alone. Item 1 asks for 50 MHz, 20 MHz is read back, and the mismatch switches the source to
    // internal.
    Hold("SOURce:ROSCillator:EXTernal:FREQuency", "20000000");
    prompts.Clear();
    sim->ClearLog();
    Pick(m.RGFreqCB, 1);
    EXPECT_TRUE(
        SentInOrder({"SOURce:ROSCillator:EXTernal:FREQuency 50000000", "ROSCillator:SOURce INTernal"}));
    EXPECT_EQ(sim->Get("SOURce:ROSCillator:SOURce"), "INT");
    EXPECT_FALSE(m.CurrentSettings.ExtRefGen);
    EXPECT_FALSE(m.ERGCB->Checked());
    // Unlike a reference that cannot be switched on, a refused frequency falls back without a
    // message.
    EXPECT_EQ(prompts.Count(), 0);
    EXPECT_EQ(m.RGFreqCB->GetItemIndex(), 1); // 20 MHz is none of the items
}

TEST_F(SyncPanelTest, ReferenceItemsAndTheOvenTune) {
    TestMain& m = Ready();
    ASSERT_TRUE(m.FConnected);
    const double expected[] = {1e7, 5e7, 1e8};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(m.ReferenceFrequencyOfItem(i), expected[i]);
    ASSERT_TRUE(m.RGTuneEdit->GetEnabled());
    sim->ClearLog();
    // The editor keeps whole numbers: the typed 12.7 is 13 before the handler reads it.
    Type(m.RGTuneEdit, QStringLiteral("12.7"));
    EXPECT_TRUE(SettingsAre(std::vector<std::string>{"SOURce:ROSCillator:OVEN:TUNE 13"}));
    EXPECT_EQ(m.CurrentSettings.RefTune, 13);
    // A fraction the editor still holds (typed, not yet accepted) is cut, not rounded.
    Type(m.RGTuneEdit, QStringLiteral("12.7"), false);
    // Cleared after the typing, so the log holds just what the direct call of the handler sends.
    sim->ClearLog();
    m.RGTuneEditValidate();
    EXPECT_TRUE(SettingsAre(std::vector<std::string>{"SOURce:ROSCillator:OVEN:TUNE 12"}));
    EXPECT_EQ(m.CurrentSettings.RefTune, 12);
    // The instrument now keeps 10 whatever is asked. After 15 is typed, the setting and the editor
    // must both show the 10 read back, not the typed value.
    Hold("SOURce:ROSCillator:OVEN:TUNE", "10");
    Type(m.RGTuneEdit, QStringLiteral("15"));
    EXPECT_EQ(m.CurrentSettings.RefTune, 10);
    EXPECT_EQ(m.RGTuneEdit->GetValue(), 10);
}

TEST_F(SyncPanelTest, LevellingLoop) {
    TestMain& m = Ready();
    ASSERT_TRUE(m.FConnected);
    EXPECT_TRUE(PickSends(m.ALCModeCB, 3,
                          {"SOURce:POWer:ALC:AUTO OFF", "SOURce:POWer:ALC:SEARch ON",
                           "SOURce:POWer:ALC:SEARch:REFerence RMS", "SOURce:POWer:ALC:STATe OFF"}));
    EXPECT_EQ(m.CurrentSettings.ALCMode, 3);
    // The one-shot search button follows the mode: item 1 disables it and item 0 enables it, which
    // the press below depends on.
    Pick(m.ALCModeCB, 1);
    EXPECT_FALSE(m.ALCSearchB->GetEnabled());
    Pick(m.ALCModeCB, 0);
    ASSERT_TRUE(m.ALCSearchB->GetEnabled());
    // The one-shot search changes no setting: the applied profile stays marked.
    m.FProfiles.resize(1);
    m.FAppliedProfile = 0;
    sim->ClearLog();
    Press(m.ALCSearchB);
    const std::vector<std::string> search = {"SOURce:POWer:ALC:SEARch ONCE"};
    EXPECT_TRUE(SettingsAre(search));
    EXPECT_EQ(m.FAppliedProfile, 0);
}

TEST_F(SyncPanelTest, TheAttenuatorStrategyNeedsTheCapability) {
    TestMain& m = Ready();
    ASSERT_TRUE(m.FConnected);
    // The box stays at item 2 for both calls of the handler, so the capability flag is the one
    // thing that differs between sending nothing and sending the mode.
    m.AttStrategyCB->SetItemIndex(2);
    m.FHasAttenuatorStrategy = false;
    sim->ClearLog();
    m.AttStrategyCBChange();
    EXPECT_TRUE(Sent().empty());
    m.FHasAttenuatorStrategy = true;
    m.AttStrategyCBChange();
    EXPECT_EQ(m.CurrentSettings.AttStrategy, 2);
    // The simulator is asked for its own state here, which shows that the command was accepted as
    // well as sent.
    EXPECT_EQ(sim->Get("SOURce:POWer:ATTenuation:MODE"), "OPT");
}

TEST_F(SyncPanelTest, RestrictedModeSendsTheStoredSettings) {
    TestMain& m = Ready();
    ASSERT_TRUE(m.FConnected);
    m.FRestricted = true;
    // The setting and the box disagree on purpose: stored item 2 must send ON and POINt, while
    // reading the box's item 0 would send OFF.
    m.CurrentSettings.SyncOutMode = 2;
    m.SyncOutModeCB->SetItemIndex(0); // not read
    sim->ClearLog();
    m.SyncOutModeCBChange();
    EXPECT_TRUE(SettingsAre({"TRIGger:AUXiliary:OUTPut:ENABle ON", "TRIGger:AUXiliary:INTerval POINt"}));
    m.CurrentSettings.RefTune = 7;
    // The same disagreement for the tuning: the editor shows 3, and the stored 7 is what must go
    // out.
    m.RGTuneEdit->BlockedSetValue(3, true);
    sim->ClearLog();
    m.RGTuneEditValidate();
    EXPECT_TRUE(SettingsAre(std::vector<std::string>{"SOURce:ROSCillator:OVEN:TUNE 7"}));
}
