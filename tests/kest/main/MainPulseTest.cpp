// Pulse modulation against the simulated generator: the coupled duration,
// period and ratio, the pulse mode and its question, the packet with its
// period check, the external source and the limits read after connecting.
#include "ModulationSimFixture.h"
#include "ShownDialog.h"

#include "controls/KelComponentBase.h"
#include "controls/KelListView.h"
#include "entry/KelEditKeyBoard.h"
#include "packet/PacketTestPulse.h"
#include "packet/Packetparams.h"

#include <QApplication>
#include <algorithm>
#include <cmath>
#include <string>

namespace {

// Adds one helper to ModulationSimTest, which supplies the rest: Ready gives a connected main
// window, sim is the simulated generator with its command log, and prompts queues the answers to
// message boxes. The tests act on the window's controls and then compare the editors,
// CurrentSettings and the simulator, since a fault can leave these three disagreeing.
class PulseTest : public ModulationSimTest {
protected:
    // The periodic pulse editors usable without sending anything yet.
    static void PulseShowPeriodic(TestMain& m, double tau, double period) {
        // The ratio is worked out from the two times so that the three editors start out coupled:
        // 1e-6 and 1e-5 give 10. tau is a divisor, so it must not be zero.
        m.TauSingleEdit->BlockedSetValue(tau, true);
        m.PeriodSingleEdit->BlockedSetValue(period, true);
        m.QSingleEdit->BlockedSetValue(period / tau, true);
        // The index is set directly, not picked as a user would, so the panel has to be refreshed
        // by hand to bring the editors into the state for this form.
        m.PMModeCB->SetItemIndex(1);
        m.UpdatePulsePanel();
    }
};

// The commands that end the sending of a packet. The trigger and the source come before the state,
// so the output is switched on after the train has been chosen. Like the other lists given to
// SettingsAre, these strings have no leading colon.
const std::vector<std::string> kPulseTrainStart = {
    "SOURce:MODulation:PULM:INTernal:TRAin:TRIGger FRUN", "SOURce:MODulation:PULM:SOURce:INTernal PTRain",
    "SOURce:MODulation:PULM:SOURce INTernal", "SOURce:MODulation:PULM:STATe ON"};

} // namespace

// Follows one period through typing, commit and live change. The duration is 1 us and the period
// must leave a gap of at least 20 ns after it, so a typed 0.5 us becomes 1 + 0.02 = 1.02 us on
// Enter.
TEST_F(PulseTest, ATypedPeriodBelowTheDurationIsRaisedAndTheFirstSendStartsPeriodicModulation) {
    TestMain& m = Ready();
    ASSERT_TRUE(m.FConnected);
    // The whole test relies on mode 0: in mode 1, choosing periodic modulation raises a question
    // first.
    ASSERT_EQ(m.CurrentSettings.Mode, 0);
    PulseShowPeriodic(m, 1e-6, 1e-5);
    sim->ClearLog();
    // The false leaves the text typed but not committed, so the raw 0.5 us can be seen before
    // Enter corrects it.
    Type(m.PeriodSingleEdit, QStringLiteral("0.5"), false); // shown in microseconds
    ASSERT_DOUBLE_EQ(m.PeriodSingleEdit->GetValue(), 5e-7);
    // 0.5 us over 1 us would be 0.5, so the ratio editor holds NaN instead. NaN compares unequal
    // even to itself, which is why isnan is used and not an equality check.
    EXPECT_TRUE(std::isnan(m.QSingleEdit->GetValue())); // no ratio below 1 while typing
    EXPECT_TRUE(Sent().empty());
    Enter(m.PeriodSingleEdit);
    EXPECT_DOUBLE_EQ(m.PeriodSingleEdit->GetValue(), 1.02e-6);
    EXPECT_DOUBLE_EQ(m.QSingleEdit->GetValue(), 1.02);
    // Enter sends the corrected period, not the typed one. The timings go first, and the source
    // and the state follow, so modulation comes on with its times already set.
    EXPECT_TRUE(SentInOrder({":SOURce:MODulation:PULM:INTernal:PERiod 0.00000102",
                             ":SOURce:MODulation:PULM:INTernal:PWIDth 0.000001",
                             ":SOURce:MODulation:PULM:SOURce:INTernal FRUN",
                             ":SOURce:MODulation:PULM:SOURce INTernal", ":SOURce:MODulation:PULM:STATe ON"}));
    EXPECT_DOUBLE_EQ(m.CurrentSettings.PulsePeriod, 1.02e-6);
    EXPECT_DOUBLE_EQ(m.CurrentSettings.PulseTau, 1e-6);
    EXPECT_NEAR(m.CurrentSettings.PulseQ, 1.02, 1e-12);
    EXPECT_FALSE(m.PeriodSingleEdit->Changed());

    sim->ClearLog();
    // Modulation is running now, so a typed value goes out without Enter, and the source and state
    // commands are not repeated. The suffix u marks microseconds: 20 us over 1 us gives the ratio
    // 20.
    Type(m.PeriodSingleEdit, QStringLiteral("20u"), false);
    EXPECT_TRUE(SettingsAre((std::vector<std::string>{"SOURce:MODulation:PULM:INTernal:PERiod 0.00002",
                                                      "SOURce:MODulation:PULM:INTernal:PWIDth 0.000001"})));
    EXPECT_DOUBLE_EQ(m.QSingleEdit->GetValue(), 20);
}

TEST_F(PulseTest, ARatioOfOneIsRaisedToTheShortestGap) {
    TestMain& m = Ready();
    ASSERT_TRUE(m.FConnected);
    PulseShowPeriodic(m, 1e-6, 1e-5);
    sim->ClearLog();
    // A ratio of 1 would make the period equal to the 1 us duration and leave no gap. The period
    // is raised to 1.02 us, and the ratio is then brought into line with it, so both editors
    // change from one entry.
    Type(m.QSingleEdit, QStringLiteral("1"));
    EXPECT_DOUBLE_EQ(m.QSingleEdit->GetValue(), 1.02);
    EXPECT_DOUBLE_EQ(m.PeriodSingleEdit->GetValue(), 1.02e-6);
    EXPECT_TRUE(SentInOrder({":SOURce:MODulation:PULM:INTernal:PERiod 0.00000102",
                             ":SOURce:MODulation:PULM:INTernal:PWIDth 0.000001"}));
}

// Yes moves the window to mode 0 and starts the modulation. No keeps mode 1 and puts the pulse
// list back to 0, so the list never shows a form that was declined.
TEST_F(PulseTest, PeriodicModulationOutsideModeZeroAsksToChangeTheMode) {
    const struct {
        int answer;
        int mode;
        int pulseMode;
    } cases[] = {{Torvel::pbYes, 0, 1}, {Torvel::pbNo, 1, 0}};
    TestMain& m = Ready();
    ASSERT_TRUE(m.FConnected);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        // Both answers are tried in the same window, and Yes leaves it in mode 0, so each round
        // has to enter mode 1 again before the question can come up.
        Pick(m.ModeCB, 1);
        ASSERT_EQ(m.CurrentSettings.Mode, 1);
        m.TauSingleEdit->BlockedSetValue(1e-6, true);
        m.PeriodSingleEdit->BlockedSetValue(1e-5, true);
        sim->ClearLog();
        // Cleared after the mode was picked, so that the count below covers just the pulse mode
        // pick. The answer is queued beforehand because the question is raised while Pick is still
        // running.
        prompts.Clear();
        prompts.Reply(c.answer);
        Pick(m.PMModeCB, 1);
        ASSERT_EQ(prompts.Count(), 1);
        EXPECT_EQ(prompts.Last().caption, QStringLiteral("Внимание"));
        EXPECT_EQ(prompts.Last().text,
                  QStringLiteral("Импульсная модуляция поддерживается только в режиме работы \"Фиксированная "
                                 "частота и мощность\"! \n Включить этот режим?"));
        EXPECT_EQ(m.CurrentSettings.Mode, c.mode);
        EXPECT_EQ(m.CurrentSettings.PulseMode, c.pulseMode);
        EXPECT_EQ(m.PMModeCB->GetItemIndex(), c.pulseMode);
        if (c.answer == Torvel::pbYes) {
            // The command carries FIXed, while the simulator reports the mode in its short form,
            // FIX here and SWE in the other branch.
            EXPECT_EQ(sim->Get("SOURce:FREQuency:MODE"), "FIX");
            EXPECT_TRUE(
                SentInOrder({"SOURce:FREQuency:MODE FIXed", ":SOURce:MODulation:PULM:INTernal:PERiod 0.00001",
                             ":SOURce:MODulation:PULM:INTernal:PWIDth 0.000001"}));
            EXPECT_EQ(sim->Get("SOURce:MODulation:PULM:STATe"), "1");
        } else {
            const auto s = Settings();
            // Strings are compared exactly, and this path sends a lower-case off, whereas the
            // packet path sends OFF. The search allows other settings around it.
            EXPECT_NE(std::find(s.begin(), s.end(), "SOURce:MODulation:PULM:STATe off"), s.end()) << Dump(s);
            EXPECT_EQ(sim->Get("SOURce:FREQuency:MODE"), "SWE");
            EXPECT_EQ(sim->Get("SOURce:MODulation:PULM:STATe"), "0");
        }
    }
}

// Each off time is the pulse's period less its duration, 5 - 1 = 4 us. The last pulse is
// different: its pause fills what remains of the packet period, 20 - 5 - 2 = 13 us, and not the 8
// us its own 10 us period would give.
TEST_F(PulseTest, ThePacketGoesOutAsOnAndOffTimesOfItsEnabledPulses) {
    TestMain& m = Ready();
    ASSERT_TRUE(m.FConnected);
    m.FPulses = {PacketTestPulse(1e-6, 5e-6), PacketTestPulse(2e-6, 1e-5)};
    m.PeriodPacketEdit->BlockedSetValue(2e-5, true);
    sim->ClearLog();
    Pick(m.PMModeCB, 2);
    // The state goes OFF first, so the train is replaced while modulation is off. Later tests
    // count on this order when they index the settings: 1 is the off times, 2 the on times, 3 the
    // repetitions.
    const std::vector<std::string> expected = {
        "SOURce:MODulation:PULM:STATe OFF",
        "SOURce:MODulation:PULM:INTernal:TRAin:OFFTime 0.000004, 0.000013",
        "SOURce:MODulation:PULM:INTernal:TRAin:ONTime 0.000001, 0.000002",
        "SOURce:MODulation:PULM:INTernal:TRAin:REPetition 1, 1"};
    std::vector<std::string> all = expected;
    all.insert(all.end(), kPulseTrainStart.begin(), kPulseTrainStart.end());
    EXPECT_TRUE(SettingsAre(all));
    EXPECT_EQ(m.CurrentSettings.PulseMode, 2);
    EXPECT_DOUBLE_EQ(m.CurrentSettings.PacketPeriod, 2e-5);
}

// A disabled pulse in the middle is left out: the last off time is reckoned
// from the enabled pulses only and stays positive.
TEST_F(PulseTest, ADisabledPulseIsNotSent) {
    TestMain& m = Ready();
    ASSERT_TRUE(m.FConnected);
    // The enabled pulses take 5 + 10 = 15 us, so the last pause is 15 - 5 - 2 = 8 us. Counting the
    // disabled pulse's 10 us as well would give 15 - 5 - 10 - 2 = -2 us.
    m.FPulses = {PacketTestPulse(1e-6, 5e-6), PacketTestPulse(3e-6, 1e-5, false),
                 PacketTestPulse(2e-6, 1e-5)};
    m.PeriodPacketEdit->BlockedSetValue(1.5e-5, true); // the enabled pulses' total
    sim->ClearLog();
    Pick(m.PMModeCB, 2);
    const auto s = Settings();
    // Stops the test before the indexing below could read past a shorter list.
    ASSERT_GE(s.size(), 4u) << Dump(s);
    EXPECT_EQ(s[1], "SOURce:MODulation:PULM:INTernal:TRAin:OFFTime 0.000004, 0.000008");
    EXPECT_EQ(s[2], "SOURce:MODulation:PULM:INTernal:TRAin:ONTime 0.000001, 0.000002");
    EXPECT_EQ(s[3], "SOURce:MODulation:PULM:INTernal:TRAin:REPetition 1, 1");
    EXPECT_EQ(sim->Get("SOURce:MODulation:PULM:STATe"), "1");
    // A packet period exactly equal to the pulses' total is accepted, so the editor must not be
    // marked as an error.
    EXPECT_EQ(m.PeriodPacketEdit->ComponentState(), csNormal);
}

TEST_F(PulseTest, ThePacketPeriodIsCheckedAgainstTheEnabledPulses) {
    // The enabled pulses add up to 5 + 10 = 15 us. Exactly 15 passes, 14.99 does not. Were the
    // disabled pulse's 8 us counted, the limit would be 23 us and the first case would fail. The
    // last case also shows that a good value clears the error left by the refused one.
    const struct {
        const char* typed; // microseconds
        bool sent;
    } cases[] = {{"15", true}, {"14.99", false}, {"30", true}};
    TestMain& m = Ready();
    ASSERT_TRUE(m.FConnected);
    m.FPulses = {PacketTestPulse(1e-6, 5e-6), PacketTestPulse(4e-6, 8e-6, false),
                 PacketTestPulse(2e-6, 1e-5)};
    m.PeriodPacketEdit->BlockedSetValue(2e-5, true);
    // Shows the train form without picking it, so that the editor becomes usable before any packet
    // has gone out. The assertion below guards this, as typing into a disabled editor would prove
    // nothing.
    m.PMModeCB->SetItemIndex(2);
    m.UpdatePulsePanel();
    ASSERT_TRUE(m.PeriodPacketEdit->GetEnabled());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        sim->ClearLog();
        Type(m.PeriodPacketEdit, QString::fromLatin1(c.typed));
        EXPECT_EQ(!Settings().empty(), c.sent) << Dump(Sent());
        EXPECT_EQ(m.PeriodPacketEdit->ComponentState(), c.sent ? csNormal : csError);
    }
}

// Choosing the train with no packet to send warns and sends nothing; the
// list, the overview and the generator keep the form it plays, and the packet
// button still defines the train and sends it.
TEST_F(PulseTest, AnEmptyPacketWarnsAndSendsNothing) {
    // Two ways of having nothing to send: no pulses at all, and a pulse that is there but
    // disabled. Both must be treated alike, so a check for an empty vector alone would not be
    // enough.
    const std::vector<std::vector<SPulse>> packets = {{}, {PacketTestPulse(1e-6, 5e-6, false)}};
    // The form that is active before the train is chosen, with the state the simulator should
    // report and the text the overview should show for it. Every start is combined with every
    // packet.
    const struct {
        int form;
        const char* state;
        const char* overview;
    } starts[] = {{1, "1", "Периодическая модуляция"}, {0, "0", "Выключена"}};
    for (const auto& start : starts) {
        for (const auto& packet : packets) {
            SCOPED_TRACE(std::string(start.overview) + " " + std::to_string(packet.size()));
            TestMain& m = Ready();
            ASSERT_TRUE(m.FConnected);
            m.FPulses = packet;
            Pick(m.PMModeCB, start.form); // the form the instrument plays
            // 15 % 9 picks row 6 of the list, and text(1) reads its second column. It is a lambda
            // so that the text is read afresh after each step.
            const auto row = [&m] { return m.ParamsLV2->Item(15 % 9)->text(1); };
            ASSERT_EQ(sim->Get("SOURce:MODulation:PULM:STATe"), start.state) << Dump(Sent());
            ASSERT_EQ(row(), QString::fromUtf8(start.overview));
            // The indicator's image is remembered, not compared with a fixed number, because it
            // differs between the two starting forms and just has to stay as it was.
            const int lit = m.PulMIm->property("imageIndex").toInt();
            sim->ClearLog();
            prompts.Clear();
            Pick(m.PMModeCB, 2);
            ASSERT_EQ(prompts.Count(), 1);
            EXPECT_EQ(prompts.Last().text, QStringLiteral("Пачка радиоимпульсов не задана"));
            EXPECT_EQ(prompts.Last().caption, QStringLiteral("Внимание"));
            EXPECT_TRUE(Settings().empty()) << Dump(Sent());
            // The generator goes on with its form, and the list, the overview
            // and the ИМ indicator all say so.
            EXPECT_EQ(sim->Get("SOURce:MODulation:PULM:STATe"), start.state);
            if (start.form == 1) {
                // rfind with position 0 tries the start of the string alone, so this is a prefix
                // test and any text after FRUN is accepted.
                EXPECT_EQ(sim->Get("SOURce:MODulation:PULM:SOURce:INTernal").rfind("FRUN", 0), 0u)
                    << sim->Get("SOURce:MODulation:PULM:SOURce:INTernal");
            }
            EXPECT_EQ(m.CurrentSettings.PulseMode, start.form);
            EXPECT_EQ(m.PMModeCB->GetItemIndex(), start.form);
            EXPECT_EQ(m.PMModeCB->GetText(), QString::fromUtf8(start.overview));
            EXPECT_EQ(row(), QString::fromUtf8(start.overview));
            EXPECT_EQ(m.PulMIm->property("imageIndex").toInt(), lit);
            EXPECT_FALSE(m.PeriodPacketEdit->GetEnabled());
            ASSERT_TRUE(m.PacketParamsButton->GetEnabled());
            // Stands in for the packet editor: it fills in the packet and the period through the
            // references, and returning true means the user accepted them.
            m.PacketDialog = [](std::vector<SPulse>& pulses, double& period, double) {
                pulses = {PacketTestPulse(1e-6, 5e-6)};
                period = 3e-5;
                return true;
            };
            sim->ClearLog();
            Press(m.PacketParamsButton);
            // Polls for up to five seconds for the on times to show up in the log, so the test
            // does not depend on the train being sent before Press returns.
            EXPECT_TRUE(WaitFor(
                [&] {
                    for (const std::string& l : Settings())
                        if (l.rfind("SOURce:MODulation:PULM:INTernal:TRAin:ONTime ", 0) == 0)
                            return true;
                    return false;
                },
                5000))
                << Dump(Sent());
            EXPECT_EQ(sim->Get("SOURce:MODulation:PULM:STATe"), "1");
            EXPECT_EQ(m.CurrentSettings.PulseMode, 2);
            EXPECT_EQ(m.PMModeCB->GetItemIndex(), 2);
            EXPECT_EQ(row(), QStringLiteral("Пачка радиоимпульсов"));
            // Drops the window before the next combination, so that neither the packet just
            // defined nor the running train carries over. Nothing may use m or row after this.
            main.reset();
        }
    }
}

// Three visits to the editor in one window: a packet accepted, an empty packet accepted, and a
// cancel. Each visit replaces PacketDialog and clears the log, so its checks see its own commands.
TEST_F(PulseTest, ThePacketButtonSendsTheAcceptedPacketOrSwitchesAnEmptyOneOff) {
    TestMain& m = Ready();
    ASSERT_TRUE(m.FConnected);
    m.PMModeCB->SetItemIndex(2);
    m.UpdatePulsePanel();
    m.PeriodPacketEdit->BlockedSetValue(2e-5, true);
    double opened = 0;
    m.PacketDialog = [&](std::vector<SPulse>& pulses, double& period, double shortest) {
        // The incoming period is noted before it is overwritten, which shows that the editor opens
        // with the 20 us from the panel. The last argument is the shortest gap, 20 ns.
        opened = period;
        EXPECT_EQ(shortest, 2e-8);
        pulses = {PacketTestPulse(1e-6, 5e-6), PacketTestPulse(2e-6, 1e-5)};
        period = 3e-5;
        return true;
    };
    sim->ClearLog();
    Press(m.PacketParamsButton);
    EXPECT_DOUBLE_EQ(opened, 2e-5);
    EXPECT_DOUBLE_EQ(m.PeriodPacketEdit->GetValue(), 3e-5);
    EXPECT_DOUBLE_EQ(m.CurrentSettings.PacketPeriod, 3e-5);
    const auto s = Settings();
    ASSERT_GE(s.size(), 2u) << Dump(s);
    // The last pause follows the period that came back from the editor: 30 - 5 - 2 = 23 us. With
    // the old 20 us it would have been 13 us.
    EXPECT_EQ(s[1], "SOURce:MODulation:PULM:INTernal:TRAin:OFFTime 0.000004, 0.000023");

    // Accepting an empty packet is not the same as cancelling: the pulse mode falls back to 0 and
    // modulation is switched off, with a warning.
    m.PacketDialog = [](std::vector<SPulse>& pulses, double&, double) {
        pulses.clear();
        return true;
    };
    sim->ClearLog();
    prompts.Clear();
    Press(m.PacketParamsButton);
    ASSERT_EQ(prompts.Count(), 1);
    EXPECT_EQ(prompts.Last().text, QStringLiteral("Пачка радиоимпульсов не задана"));
    EXPECT_EQ(m.CurrentSettings.PulseMode, 0);
    EXPECT_EQ(m.PMModeCB->GetItemIndex(), 0);
    EXPECT_EQ(sim->Get("SOURce:MODulation:PULM:STATe"), "0");
    // The panel follows: the period editor belongs to the train mode; the
    // packet button stays usable while there is no packet, the only way left
    // to define one.
    EXPECT_FALSE(m.PeriodPacketEdit->GetEnabled());
    EXPECT_TRUE(m.PacketParamsButton->GetEnabled());

    m.PMModeCB->SetItemIndex(2);
    m.UpdatePulsePanel();
    // Proves that the editor was really opened. Without it, a button that did nothing would also
    // leave the settings log empty and pass.
    bool asked = false;
    m.PacketDialog = [&](std::vector<SPulse>&, double&, double) {
        asked = true;
        return false; // cancelled
    };
    sim->ClearLog();
    Press(m.PacketParamsButton);
    EXPECT_TRUE(asked);
    EXPECT_TRUE(Settings().empty());
}

// A running train whose packet is emptied in the real editor (its rows
// deleted with the row button, then OK) is switched off: the generator, the
// overview, the panel's list and the ИМ indicator all say so.
TEST_F(PulseTest, AnEmptiedPacketSwitchesTheTrainOffAndItsIndicatorWithIt) {
    TestMain& m = Ready();
    ASSERT_TRUE(m.FConnected);
    m.FPulses = {PacketTestPulse(1e-6, 5e-6), PacketTestPulse(2e-6, 1e-5)};
    m.PeriodPacketEdit->BlockedSetValue(2e-5, true);
    Pick(m.PMModeCB, 2);
    ASSERT_EQ(sim->Get("SOURce:MODulation:PULM:STATe"), "1") << Dump(Sent());
    const int lit = m.PulMIm->property("imageIndex").toInt();
    // 9 is the image expected at the end, once the train is off. Starting from another one makes
    // that final check prove a change.
    ASSERT_NE(lit, 9);
    // Naming TMain in the call bypasses virtual dispatch, so the real editor of the base class
    // runs and not an override in TestMain.
    m.PacketDialog = [&m](std::vector<SPulse>& pulses, double& period, double shortest) {
        return m.TMain::ExecutePacketParams(pulses, period, shortest);
    };
    prompts.Clear();
    // This runs while the editor is on screen and works it as a user would. Any other dialog gets
    // a default reply, and the checks after Press would then fail.
    prompts.ReplyWith([&](const Torvel::PromptRequest& r) {
        auto* f = p9ktest::ShownDialog<TPacketParamsForm>(r.dialog);
        if (!f)
            return Torvel::PromptReply{};
        // The click goes to the viewport, where an item view receives its mouse events, and
        // selects the first row. The two deletions that follow share this one click, so the
        // selection has to pass to the remaining row.
        QTest::mouseClick(f->PacketLV->viewport(), Qt::LeftButton, {},
                          f->PacketLV->visualItemRect(f->PacketLV->Item(0)).center());
        for (int i = 0; i < 2; ++i)
            QTest::mouseClick(f->DelLineB, Qt::LeftButton);
        // EXPECT is used inside the lambda because a fatal ASSERT returns without a value, which a
        // function returning a PromptReply does not allow.
        EXPECT_TRUE(f->Pulses().empty());
        QTest::mouseClick(f->OkButton, Qt::LeftButton);
        f->hide();
        return Torvel::PromptReply{};
    });
    // Replies are used in the order they were queued: the lambda above serves the editor, and this
    // OK closes the warning about the empty packet. That makes the two requests counted below.
    prompts.Reply(Torvel::pbOK);
    sim->ClearLog();
    Press(m.PacketParamsButton);
    ASSERT_EQ(prompts.Count(), 2);
    EXPECT_EQ(prompts.Last().text, QStringLiteral("Пачка радиоимпульсов не задана"));
    EXPECT_EQ(sim->Get("SOURce:MODulation:PULM:STATe"), "0") << Dump(Sent());
    EXPECT_EQ(m.ParamsLV2->Item(15 % 9)->text(1), QStringLiteral("Выключена"));
    EXPECT_EQ(m.PMModeCB->GetItemIndex(), 0);
    EXPECT_EQ(m.PulMIm->property("imageIndex").toInt(), 9);
}

// The real packet editor, worked with the mouse and the keys: it adds a pulse
// and lengthens the period, then closes one way or another. The main window
// takes packet and period, and sends them, only when the editor accepted.
TEST_F(PulseTest, TheMainWindowTakesPacketAndPeriodOnlyFromAnAcceptedEditor) {
    enum class PacketClose { CancelButton, EscapeKey, WindowClose, OkButton };
    // Cancelling by button, key or window asks about the changed list, and a Yes there counts as
    // accepting. OK accepts without asking, so its list of answers is empty.
    const struct {
        const char* name;
        PacketClose close;
        std::vector<int> answers; // to "Список был изменен. Применить изменения?"
        bool taken;
    } cases[] = {
        {"Cancel, No to the question", PacketClose::CancelButton, {Torvel::pbNo}, false},
        {"Escape, No to the question", PacketClose::EscapeKey, {Torvel::pbNo}, false},
        {"window closed, No to the question", PacketClose::WindowClose, {Torvel::pbNo}, false},
        {"Cancel, Yes to the question", PacketClose::CancelButton, {Torvel::pbYes}, true},
        {"OK", PacketClose::OkButton, {}, true},
    };
    TestMain& m = Ready();
    ASSERT_TRUE(m.FConnected);
    m.PacketDialog = [&m](std::vector<SPulse>& pulses, double& period, double shortest) {
        return m.TMain::ExecutePacketParams(pulses, period, shortest);
    };
    const std::vector<SPulse> before = {PacketTestPulse(1e-6, 5e-6), PacketTestPulse(2e-6, 1e-5)};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Restored in every round, because an accepted round leaves three pulses behind. Otherwise
        // the OK case would start with three and end up with four.
        m.FPulses = before;
        m.PMModeCB->SetItemIndex(2);
        m.UpdatePulsePanel();
        m.PeriodPacketEdit->BlockedSetValue(2e-5, true);
        sim->ClearLog();
        prompts.Clear();
        prompts.ReplyWith([&](const Torvel::PromptRequest& r) {
            auto* f = p9ktest::ShownDialog<TPacketParamsForm>(r.dialog);
            if (!f)
                return Torvel::PromptReply{};
            QTest::mouseClick(f->AddLineB, Qt::LeftButton);  // the default pulse, 1 us in 10 us
            Type(f->PeriodPacketEdit, QStringLiteral("40")); // microseconds
            EXPECT_EQ(f->Pulses().size(), 3u);
            EXPECT_DOUBLE_EQ(f->PeriodPacketEdit->GetValue(), 4e-5);
            EXPECT_TRUE(f->isVisible()); // Enter validated the period and left the editor open
            switch (c.close) {
            case PacketClose::CancelButton:
                QTest::mouseClick(f->CancelButton, Qt::LeftButton);
                break;
            case PacketClose::EscapeKey:
                QTest::keyClick(f, Qt::Key_Escape);
                break;
            case PacketClose::WindowClose:
                f->close();
                break;
            case PacketClose::OkButton:
                QTest::mouseClick(f->OkButton, Qt::LeftButton);
                break;
            }
            // Checked before the explicit hide, which would otherwise mask an editor that failed
            // to close.
            EXPECT_FALSE(f->isVisible());
            f->hide();
            return Torvel::PromptReply{};
        });
        for (int a : c.answers)
            prompts.Reply(a);
        Press(m.PacketParamsButton);
        // The editor itself counts as one request, and each queued answer as one more: 2 for the
        // cancelling cases and 1 for OK.
        EXPECT_EQ(prompts.Count(), int(1 + c.answers.size()));
        EXPECT_EQ(prompts.Unanswered(), 0);
        if (c.taken) {
            ASSERT_EQ(m.FPulses.size(), 3u);
            EXPECT_DOUBLE_EQ(m.FPulses[2].Tau, 1e-6);
            EXPECT_DOUBLE_EQ(m.FPulses[2].Period, 1e-5);
            EXPECT_DOUBLE_EQ(m.PeriodPacketEdit->GetValue(), 4e-5);
            EXPECT_DOUBLE_EQ(m.CurrentSettings.PacketPeriod, 4e-5);
            // The last pause fills the period: 40 - (1 + 4) - (2 + 8) - 1 = 24 us.
            const auto s = Settings();
            ASSERT_GE(s.size(), 4u) << Dump(s);
            EXPECT_EQ(s[1], "SOURce:MODulation:PULM:INTernal:TRAin:OFFTime 0.000004, 0.000008, 0.000024");
            EXPECT_EQ(s[2], "SOURce:MODulation:PULM:INTernal:TRAin:ONTime 0.000001, 0.000002, 0.000001");
        } else {
            // The size is asserted first because the loop below indexes FPulses up to the old
            // length.
            ASSERT_EQ(m.FPulses.size(), before.size());
            for (size_t i = 0; i < before.size(); ++i) {
                EXPECT_EQ(m.FPulses[i].Tau, before[i].Tau) << i;
                EXPECT_EQ(m.FPulses[i].Period, before[i].Period) << i;
            }
            EXPECT_DOUBLE_EQ(m.PeriodPacketEdit->GetValue(), 2e-5);
            EXPECT_DOUBLE_EQ(m.CurrentSettings.PacketPeriod, 2e-5);
            EXPECT_TRUE(Settings().empty()) << Dump(Sent());
        }
    }
}

TEST_F(PulseTest, ExternalSourceAndItsInversion) {
    TestMain& m = Ready();
    ASSERT_TRUE(m.FConnected);
    sim->ClearLog();
    Pick(m.PMModeCB, 3);
    // The external source needs no timings, so just the source and the state are sent.
    EXPECT_TRUE(SettingsAre((std::vector<std::string>{"SOURce:MODulation:PULM:SOURce EXTernal",
                                                      "SOURce:MODulation:PULM:STATe ON"})));
    ASSERT_TRUE(m.PPExtSourceInvCB->GetEnabled());
    // The cases depend on their order: Toggle flips the box, which starts out cleared, so the
    // first round ticks it and the second clears it again.
    const struct {
        bool ticked;
        const char* sent;
    } cases[] = {{true, "SOURce:PULM:EXTernal:POLarity normal"},
                 {false, "SOURce:PULM:EXTernal:POLarity inverted"}};
    for (const auto& c : cases) {
        sim->ClearLog();
        Toggle(m.PPExtSourceInvCB);
        ASSERT_EQ(m.PPExtSourceInvCB->Checked(), c.ticked);
        EXPECT_EQ(m.CurrentSettings.PulseExtInv, c.ticked);
        EXPECT_TRUE(SettingsAre(std::vector<std::string>{c.sent}));
    }
}

TEST_F(PulseTest, RestrictedModeSendsTheStoredSettings) {
    TestMain& m = Ready();
    ASSERT_TRUE(m.FConnected);
    m.FRestricted = true;
    // A reference, so the values below land in the live settings. In restricted mode these are
    // what gets sent, and each step gives the matching control a different value to show that it
    // is ignored: 2 us goes out although the editor holds 7 us.
    SProfile& s = m.CurrentSettings;
    s.PulseMode = 1;
    s.PulseTau = 2e-6;
    s.PulsePeriod = 1e-5;
    s.PulseQ = 5;
    m.TauSingleEdit->BlockedSetValue(7e-6, true); // not read
    sim->ClearLog();
    m.PMModeCBChange();
    EXPECT_TRUE(SentInOrder({":SOURce:MODulation:PULM:INTernal:PERiod 0.00001",
                             ":SOURce:MODulation:PULM:INTernal:PWIDth 0.000002"}));

    s.PulseExtInv = true;
    m.PPExtSourceInvCB->SetChecked(false);
    sim->ClearLog();
    m.PPExtSourceInvCBChange();
    EXPECT_TRUE(SettingsAre(std::vector<std::string>{"SOURce:PULM:EXTernal:POLarity normal"}));

    s.PacketPeriod = 4e-5;
    m.PeriodPacketEdit->BlockedSetValue(1e-5, true);
    double opened = 0;
    // The stored 40 us, not the 10 us in the panel's editor, is what the packet editor must open
    // with.
    m.PacketDialog = [&](std::vector<SPulse>&, double& period, double) {
        opened = period;
        return false;
    };
    m.PacketParamsButtonClick();
    EXPECT_EQ(opened, 4e-5);
}

TEST_F(PulseTest, TheInstrumentsPulseLimitsAndSampleRateArriveWithTheConnection) {
    TestMain& m = Ready();
    ASSERT_TRUE(m.FConnected);
    // The simulator's period runs from 20 ns to 42 s, its width from 10 ns;
    // below 40 ns and 20 ns the pulse rule's own minimums stand.
    EXPECT_EQ(m.PeriodSingleEdit->MinValue(), 4e-8);
    EXPECT_EQ(m.PeriodSingleEdit->MaxValue(), 42);
    EXPECT_EQ(m.TauSingleEdit->MinValue(), 2e-8);
    EXPECT_EQ(m.TauSingleEdit->MaxValue(), 42);
    EXPECT_EQ(m.SGDiscFreqE->MaxValue(), 2e8);
    EXPECT_EQ(Lines("RADio:ARB:SCLock:RATE? MAXimum").size(), 1u);

    // With the simulator set to stall, the maximum cannot be read, and the limit must drop to
    // 1.25e8 instead of keeping the 2e8 read while connecting.
    sim->Execute("SIMulator:FAULt:STALl 1");
    m.ReadMaxSampleRate();
    EXPECT_EQ(m.SGDiscFreqE->MaxValue(), 1.25e8);
}

// A profile in pulse-train mode applied by a double click on its row: when
// its train cannot reach the generator (a packet period shorter than its
// pulses, or pulses outside the limits), the overview, the ИМ indicator and
// the panel's list show what the generator plays and the row gets no
// applied mark.
TEST_F(PulseTest, AProfileWhoseTrainWasNotSentIsNeitherShownRunningNorMarked) {
    // The pulses total 15 us, so a 20 us period fits them and a period of 0 does not. In the third
    // case a pulse period of 100 s exceeds the 42 s limit. That packet is refused with one
    // message, and as this window has no earlier pulses to fall back on, the second message says
    // that none is defined.
    const struct {
        const char* what;
        std::vector<SPulse> pulses;
        double packetPeriod;
        std::vector<QString> boxes;
        bool sent;
    } cases[] = {
        {"a train that fits", {PacketTestPulse(1e-6, 5e-6), PacketTestPulse(2e-6, 1e-5)}, 2e-5, {}, true},
        {"no packet period", {PacketTestPulse(1e-6, 5e-6), PacketTestPulse(2e-6, 1e-5)}, 0, {}, false},
        {"a pulse outside the limits",
         {PacketTestPulse(1e-6, 5e-6), PacketTestPulse(2e-6, 100)},
         2e-5,
         {QStringLiteral("Пачка радиоимпульсов профиля не загружена: значения импульса 2 вне допустимых "
                         "пределов. Оставлена прежняя пачка."),
          QStringLiteral("Пачка радиоимпульсов не задана")},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TestMain& m = Ready();
        ASSERT_TRUE(m.FConnected);
        // Copied from the current settings, so that the comment and the pulse fields are all that
        // differ and nothing else can influence the outcome.
        SProfile p = m.CurrentSettings;
        p.Comment = QString::fromLatin1(c.what);
        p.PulseMode = 2;
        p.Pulses = c.pulses;
        p.PacketPeriod = c.packetPeriod;
        m.FProfiles = {p};
        m.FillProfileListView();
        // The list has to be on the visible page, or its item rectangles and the mouse events sent
        // to them would mean nothing.
        m.PageControl->setCurrentWidget(m.ParamSheet);
        prompts.Clear();
        for (size_t i = 0; i < c.boxes.size(); ++i)
            prompts.Reply(Torvel::pbOK);
        const QPoint at = m.ProfLV->visualItemRect(m.ProfLV->Item(0)).center();
        QTest::mouseClick(m.ProfLV->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(m.ProfLV->viewport(), Qt::LeftButton, {}, at);
        ASSERT_EQ(size_t(prompts.Count()), c.boxes.size());
        for (size_t i = 0; i < c.boxes.size(); ++i)
            EXPECT_EQ(prompts.Requests()[i].text, c.boxes[i]);
        EXPECT_EQ(sim->Get("SOURce:MODulation:PULM:STATe"), c.sent ? "1" : "0");
        EXPECT_EQ(m.CurrentSettings.PulseMode, c.sent ? 2 : 0);
        // Each side is a yes or no and is compared with c.sent, so one line covers both outcomes:
        // the text must be there when the train went out and absent when it did not.
        EXPECT_EQ(m.ParamsLV2->Item(15 % 9)->text(1) == QStringLiteral("Пачка радиоимпульсов"), c.sent);
        EXPECT_EQ(m.PulMIm->property("imageIndex").toInt() != 9, c.sent);
        EXPECT_EQ(m.PMModeCB->GetItemIndex(), m.CurrentSettings.PulseMode);
        // Image 13 is the applied mark on the row, and FAppliedProfile holds the row's index, or
        // -1 when no profile is applied.
        EXPECT_EQ(m.ProfLV->ImageIndex(0) == 13, c.sent);
        EXPECT_EQ(m.FAppliedProfile, c.sent ? 0 : -1);
    }
}

// After connecting, the periodic pulse editors agree with each other (the
// ratio is the period over the duration), with the pulse rule and with the
// generator's limits; choosing periodic modulation sends what they show, and
// a typed duration below the rule is raised in the editor as it is sent.
TEST_F(PulseTest, AfterConnectingThePulseEditorsShowWhatIsSent) {
    TestMain& m = Ready();
    ASSERT_TRUE(m.FConnected);
    const auto number = [this](const char* key) { return std::stod(sim->Get(key)); };
    const auto coupled = [&m] {
        const double tau = m.TauSingleEdit->GetValue(), period = m.PeriodSingleEdit->GetValue();
        EXPECT_GE(tau, 2e-8);
        // The period must be at least 40 ns and also leave 20 ns after the duration: a 20 ns pulse
        // needs 40 ns, a 1 us pulse 1.02 us. The 1e-15 absorbs rounding when the period sits
        // exactly on the limit.
        EXPECT_GE(period, std::max(4e-8, tau + 2e-8) - 1e-15);
        EXPECT_NEAR(m.QSingleEdit->GetValue(), period / tau, 1e-6 * period / tau);
    };
    // The generator allows 10 ns and 20 ns; the rule asks for more.
    EXPECT_EQ(m.TauSingleEdit->MinValue(), 2e-8);
    EXPECT_EQ(m.PeriodSingleEdit->MinValue(), 4e-8);
    coupled();
    // Read before the form is picked, so the comparisons below would catch a pick that changes the
    // editors as well as one that sends something else.
    const double tau = m.TauSingleEdit->GetValue(), period = m.PeriodSingleEdit->GetValue();
    sim->ClearLog();
    Pick(m.PMModeCB, 1);
    EXPECT_EQ(sim->Get("SOURce:MODulation:PULM:STATe"), "1");
    EXPECT_DOUBLE_EQ(number("SOURce:MODulation:PULM:INTernal:PWIDth"), tau);
    EXPECT_DOUBLE_EQ(number("SOURce:MODulation:PULM:INTernal:PERiod"), period);
    EXPECT_EQ(m.TauSingleEdit->GetValue(), tau);
    EXPECT_EQ(m.PeriodSingleEdit->GetValue(), period);
    coupled();
    // 15 ns typed (the editor counts in microseconds).
    Type(m.TauSingleEdit, QStringLiteral("0.015"));
    // 0.015 us is 15 ns, below the 20 ns minimum, so both the editor and the generator must end up
    // at 20 ns. The period is compared with whatever its editor now shows, since the coupling may
    // move it.
    EXPECT_EQ(m.TauSingleEdit->GetValue(), 2e-8);
    EXPECT_DOUBLE_EQ(number("SOURce:MODulation:PULM:INTernal:PWIDth"), 2e-8);
    EXPECT_DOUBLE_EQ(number("SOURce:MODulation:PULM:INTernal:PERiod"), m.PeriodSingleEdit->GetValue());
    coupled();
}

// An entry typed on the keypad into the pulse's duration and cancelled with
// Escape puts the duration, period and ratio back, none of them marked as
// edited, and nothing is sent.
TEST_F(PulseTest, ACancelledKeypadEntryInTheDurationPutsThePulseGroupBack) {
    TestMain& m = Ready();
    ASSERT_TRUE(m.FConnected);
    ASSERT_EQ(m.CurrentSettings.Mode, 0);
    PulseShowPeriodic(m, 1e-6, 1e-5);
    // The keypad is opened by a click and then driven by key events, so the test waits until the
    // window is really active.
    QApplication::setActiveWindow(&m);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&m));
    TKelNumEdit* const group[] = {m.TauSingleEdit, m.PeriodSingleEdit, m.QSingleEdit};
    double shown[3];
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(group[i]->isVisible() && group[i]->isEnabled()) << i;
        // The edited marks are cleared and the values noted before the click, so that any mark or
        // difference at the end must come from the cancelled entry.
        group[i]->SetChanged(false);
        shown[i] = group[i]->GetValue();
    }
    sim->ClearLog();
    QTest::mouseClick(m.TauSingleEdit->Edit(), Qt::LeftButton, Qt::NoModifier,
                      m.TauSingleEdit->Edit()->rect().center());
    TEditKeyBoard* keypad = TKelNumEdit::ClassKeyBoard();
    ASSERT_NE(keypad, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return keypad->isVisible(); }));
    // The key goes to the keypad's native window and not to one of its widgets, so Qt delivers it
    // just as it would a real key press.
    QTest::keyClick(keypad->windowHandle(), Qt::Key_3);
    // Without a visible change here, the checks after Escape would pass even if the key had never
    // arrived.
    ASSERT_NE(m.TauSingleEdit->GetValue(), shown[0]); // the entry shows while it is typed
    QTest::keyClick(keypad->windowHandle(), Qt::Key_Escape);
    ASSERT_FALSE(keypad->isVisible());
    for (int i = 0; i < 3; ++i) {
        EXPECT_DOUBLE_EQ(group[i]->GetValue(), shown[i]) << i;
        EXPECT_FALSE(group[i]->Changed()) << i;
    }
    EXPECT_TRUE(Sent().empty());
}

// A profile whose train does not go out (its period too short for its
// pulses, or its packet refused for a pulse outside the limits) leaves the
// packet period editor showing the period the generator holds, not in red,
// and the packet editor opens with it.
TEST_F(PulseTest, ATrainThatDoesNotGoOutLeavesThePeriodTheGeneratorHolds) {
    // Both profiles follow one that was sent with a 60 us period. The first asks for 10 us, less
    // than its pulses' 15 us. The second has a 50 us period that would fit the held pulses, but
    // one of its own pulses lasts 100 s.
    const struct {
        const char* what;
        std::vector<SPulse> pulses;
        double packetPeriod;
    } cases[] = {
        {"a period too short", {PacketTestPulse(1e-6, 5e-6), PacketTestPulse(2e-6, 1e-5)}, 1e-5},
        {"a pulse outside the limits", {PacketTestPulse(1e-6, 5e-6), PacketTestPulse(2e-6, 100)}, 5e-5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TestMain& m = Ready();
        ASSERT_TRUE(m.FConnected);
        SProfile held = m.CurrentSettings;
        held.Comment = QStringLiteral("held");
        held.PulseMode = 2;
        held.Pulses = {PacketTestPulse(1e-6, 5e-6), PacketTestPulse(2e-6, 1e-5)};
        held.PacketPeriod = 6e-5;
        // Copied from the held profile, so the two differ in the comment, the pulses and the
        // period alone.
        SProfile next = held;
        next.Comment = QString::fromLatin1(c.what);
        next.Pulses = c.pulses;
        next.PacketPeriod = c.packetPeriod;
        m.FProfiles = {held, next};
        m.FillProfileListView();
        m.PageControl->setCurrentWidget(m.ParamSheet);
        prompts.Clear();
        // More OKs than a single case is expected to need. The number of messages is not what this
        // test checks, so unused answers do no harm.
        for (int i = 0; i < 4; ++i)
            prompts.Reply(Torvel::pbOK);
        // The order matters: row 0 puts the good train into the generator, and row 1 then fails to
        // replace it. The assertion inside stops the test if the first step did not take, as there
        // would be no held period to compare with.
        for (int row : {0, 1}) {
            const QPoint at = m.ProfLV->visualItemRect(m.ProfLV->Item(row)).center();
            QTest::mouseClick(m.ProfLV->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseDClick(m.ProfLV->viewport(), Qt::LeftButton, {}, at);
            if (row == 0) {
                ASSERT_EQ(m.FAppliedProfile, 0);
                sim->ClearLog();
            }
        }
        // The train the generator holds lasts the held period.
        double total = 0;
        // Off and on times together make up one packet. For the held train that is 4 + 53 off and
        // 1 + 2 on, 60 us in all, where 53 is 60 - 5 - 2.
        for (const char* key : {":SOURce:MODulation:PULM:INTernal:TRAin:OFFTime",
                                ":SOURce:MODulation:PULM:INTernal:TRAin:ONTime"}) {
            const QStringList values = QString::fromStdString(sim->Get(key)).split(QLatin1Char(','));
            for (const QString& v : values)
                total += v.toDouble();
        }
        EXPECT_NEAR(total, 6e-5, 1e-12);
        EXPECT_NE(m.FAppliedProfile, 1);
        // The editor must go back to the held 60 us and not keep the profile's 10 or 50 us. It
        // must also look untouched, neither in error nor edited, and the stored setting must agree
        // with it.
        EXPECT_DOUBLE_EQ(m.PeriodPacketEdit->GetValue(), 6e-5);
        EXPECT_NE(m.PeriodPacketEdit->ComponentState(), csError);
        EXPECT_FALSE(m.PeriodPacketEdit->Changed());
        EXPECT_DOUBLE_EQ(m.CurrentSettings.PacketPeriod, 6e-5);
    }
}
