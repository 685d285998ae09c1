// A setting the simulated generator refuses (it keeps its own value and
// queues an error): the operator is told in the status bar, the control
// shows what the generator holds, an RF switch it refuses is sent once, and
// a profile it does not hold whole gets no applied mark.
#include "ModulationSimFixture.h"

#include "controls/KelListView.h"
#include "packet/PacketTestPulse.h"

#include <QAction>
#include <functional>
#include <string>
#include <vector>

namespace {

class RefusalToldTest : public ModulationSimTest {
protected:
    // The generator's value of a number setting.
    double Held(const std::string& header) { return std::stod(sim->Get(header)); }
    // The next row starts with a window of its own and no refusal left.
    void Reset() {
        main.reset();
        sim->Execute("SIMulator:REFuse:COMMand:CLEar");
        sim->Execute("SIMulator:HOLD:CLEar");
        prompts.Clear();
    }
    void Apply(TestMain& m, int row) {
        m.ProfLV->setCurrentItem(m.ProfLV->Item(row));
        QTest::keyClick(m.ProfLV, Qt::Key_Return);
    }
};

} // namespace

// A typed value out of the generator's range: the generator keeps its own
// and queues -222; the editor shows the generator's value and the next
// status tick tells the error, with the RF output off.
TEST_F(RefusalToldTest, ATypedValueTheGeneratorRefusesIsToldAndTheEditorShowsItsValue) {
    const struct {
        TKelNumEdit* TMain::*editor;
        const char* typed;
        const char* header;
        std::function<void(TestMain&)> prepare;
    } rows[] = {
        {&TMain::FMDevE, "45M", "SOURce:FM:DEViation",
         [](TestMain& m) {
             Pick(m.AnalogModTypeCB, 1);
             Toggle(m.AnalogModEnaCB);
         }},
        {&TMain::SGCrestFactorE, "-2", "SOURce:DM:EXTernal:CRESt", [](TestMain&) {}},
    };
    TestMain& m = Ready();
    ASSERT_TRUE(m.FConnected);
    m.Timer1Timer(); // the connection's own errors, if any, are told first
    ASSERT_FALSE(m.FRFOn);
    for (const auto& r : rows) {
        SCOPED_TRACE(r.header);
        r.prepare(m);
        TKelNumEdit* e = m.*r.editor;
        e->SetEnabled(true); // the panel rules for the editor are not under test here
        const double before = Held(r.header);
        sim->ClearLog();
        Type(e, QString::fromLatin1(r.typed));
        EXPECT_EQ(Held(r.header), before);
        EXPECT_DOUBLE_EQ(e->GetValue(), before);
        m.Timer1Timer();
        const QString told = Told(m);
        EXPECT_TRUE(told.contains(QStringLiteral("Прибор сообщил об ошибке: -222"))) << told.toStdString();
        EXPECT_TRUE(RFCommands().empty());
    }
}

// A list or a pulse train the generator refuses (it queues the error and
// answers nothing) is told by the next status tick with the RF output off.
TEST_F(RefusalToldTest, ARefusedListOrTrainIsToldWithTheOutputOff) {
    const struct {
        const char* what;
        const char* refused;
        int code;
        std::function<void(TestMain&)> act;
    } rows[] = {
        {"list", "SOURce:LIST:POWer", -222,
         [](TestMain& m) {
             m.FListSegments = {SListPoint{11, 1e9, 2e9, 1, 1, -10, -5}};
             m.RefillListView();
             Pick(m.ModeCB, 4);
         }},
        {"pulse train", "SOURce:MODulation:PULM:INTernal:TRAin:ONTime", -221,
         [](TestMain& m) {
             m.FPulses = {PacketTestPulse(1e-6, 5e-6), PacketTestPulse(2e-6, 1e-5)};
             m.PeriodPacketEdit->BlockedSetValue(2e-5, true);
             Pick(m.PMModeCB, 2);
         }},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        TestMain& m = Ready();
        ASSERT_TRUE(m.FConnected);
        m.Timer1Timer();
        ASSERT_TRUE(sim->RefuseCommand(r.refused, r.code, 1));
        sim->ClearLog();
        r.act(m);
        // The list's last line is a write the generator is not asked back
        // about: it reaches the simulator's log a little after it went out.
        EXPECT_TRUE(WaitFor([&] {
            return !Lines(std::string(r.refused) + " ").empty() ||
                   !Lines(":" + std::string(r.refused) + " ").empty();
        }));
        ASSERT_FALSE(m.FRFOn);
        m.Timer1Timer();
        const QString told = Told(m);
        EXPECT_TRUE(told.contains(QStringLiteral("Прибор сообщил об ошибке: ") + QString::number(r.code)))
            << told.toStdString();
        Reset();
    }
}

// The generator refuses to switch its output off (it answers 1 and queues
// -221), asked by the operator or by an error entry: OFF goes once, the
// operator is told, and the window shows the output on.
TEST_F(RefusalToldTest, ARefusedRFOffIsToldSentOnceAndShownOn) {
    const struct {
        const char* how;
        bool byEntry;
    } rows[] = {{"the operator's RF key", false}, {"an error entry", true}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.how);
        TestMain& m = Ready();
        ASSERT_TRUE(m.FConnected);
        m.EnableRFAction->trigger();
        ASSERT_TRUE(m.FRFOn);
        m.Timer1Timer();
        ASSERT_EQ(m.ToolbarEnableRFAction->property("imageIndex").toInt(), 1);
        ASSERT_TRUE(sim->RefuseCommand("OUTPut:STATe", -221, 1));
        sim->ClearLog();
        if (r.byEntry) {
            sim->PushErrors({-222});
            m.Timer1Timer();
        } else {
            m.EnableRFAction->trigger();
        }
        EXPECT_EQ(RFCommands(), std::vector<std::string>{"OUTPut:STATe OFF"});
        EXPECT_EQ(sim->Get("OUTPut:STATe"), "1");
        EXPECT_TRUE(m.FRFOn);
        const QString told = Told(m);
        EXPECT_TRUE(told.contains(QStringLiteral("Прибор не выключил выход РЧ"))) << told.toStdString();
        EXPECT_TRUE(told.contains(QString::fromLatin1(r.byEntry ? "-222" : "-221"))) << told.toStdString();
        // The next tick finds the refusal told: nothing is sent again.
        m.Timer1Timer();
        EXPECT_EQ(RFCommands(), std::vector<std::string>{"OUTPut:STATe OFF"});
        EXPECT_TRUE(m.FRFOn);
        EXPECT_EQ(m.ToolbarEnableRFAction->property("imageIndex").toInt(), 1);
        EXPECT_EQ(m.EnableRFAction->property("imageIndex").toInt(), 3);
        Reset();
    }
}

// A profile with one value the generator refuses, or one whose exchange
// fails on the way (the operator goes on), is not marked applied; the same
// list's profile the generator takes whole is.
TEST_F(RefusalToldTest, AProfileTheGeneratorDoesNotHoldWholeGetsNoMark) {
    TestMain& m = Ready();
    ASSERT_TRUE(m.FConnected);
    m.Timer1Timer();
    SProfile refused = WholeProfile("refused");
    refused.AnalogModType = 1;
    refused.FmEnabled = true;
    refused.FmDev = 45e6;
    m.FProfiles = {WholeProfile("whole"), refused, WholeProfile("failed")};
    m.FillProfileListView();

    Apply(m, 0);
    EXPECT_EQ(m.FAppliedProfile, 0);
    EXPECT_EQ(m.ProfLV->ImageIndex(0), 13);

    Apply(m, 1);
    EXPECT_EQ(sim->Get("SOURce:FM:STATe"), "1");
    EXPECT_NE(Held("SOURce:FM:DEViation"), 45e6);
    EXPECT_EQ(m.FAppliedProfile, -1);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(m.ProfLV->ImageIndex(i), -1);
    EXPECT_TRUE(Told(m).contains(QStringLiteral("-222"))) << Told(m).toStdString();

    // One reply that never comes: the failure box, answered "Да", reconnects.
    prompts.Reply(Torvel::pbYes);
    sim->Execute("SIMulator:FAULt:STALl 1");
    Apply(m, 2);
    EXPECT_GE(prompts.Count(), 1);
    EXPECT_EQ(m.FAppliedProfile, -1);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(m.ProfLV->ImageIndex(i), -1);
}

// The link dies half-way through an apply and no reconnection gets
// through; the operator goes on at the failure box, whose reconnect fails,
// and the apply ends there. The profile gets no mark and the overview
// claims none of its settings.
TEST_F(RefusalToldTest, AProfileWhoseLinkDiesOnTheWayGetsNoMarkNorOverview) {
    TestMain& m = Ready();
    ASSERT_TRUE(m.FConnected);
    m.Timer1Timer();
    SProfile list = WholeProfile("list");
    list.Mode = 4;
    list.ListPoints = {SListPoint{11, 1e9, 2e9, 1, 1, -10, -5}};
    m.FProfiles = {list};
    m.FillProfileListView();
    prompts.Reply(Torvel::pbYes);
    sim->RefuseConnections(true);
    sim->Execute("SIMulator:FAULt:DROP:NEXT 40");
    Apply(m, 0);
    EXPECT_EQ(prompts.Count(), 1);
    ASSERT_TRUE(m.FDevice);
    EXPECT_TRUE(m.FDevice->IsConnectionLost());
    EXPECT_EQ(m.FAppliedProfile, -1);
    EXPECT_EQ(m.ProfLV->ImageIndex(0), -1);
    for (TKelListView* rows : {m.ParamsLV1, m.ParamsLV2})
        for (int i = 0; i < rows->ItemCount(); ++i)
            EXPECT_EQ(rows->Item(i)->text(1), QStringLiteral("---")) << rows->Item(i)->text(0).toStdString();
    sim->RefuseConnections(false);
}

// After a refusal each control shows what the generator holds (its value
// read back from the simulator) and the next tick tells the error.
TEST_F(RefusalToldTest, AControlShowsWhatTheGeneratorHoldsAfterARefusal) {
    const struct {
        const char* what;
        const char* refused; // the command form the generator refuses
        int code;
        std::function<void(TestMain&)> act;
        std::function<void(TestMain&)> check;
    } rows[] = {
        {"power level", "SOURce:POWer:LEVel", -222,
         [](TestMain& m) { Type(m.PowCenter, QStringLiteral("-7")); },
         [this](TestMain& m) {
             EXPECT_DOUBLE_EQ(m.PowCenter->GetValue(), Held("SOURce:POWer:LEVel"));
             EXPECT_NE(m.PowCenter->GetValue(), -7);
         }},
        {"operating mode", "SOURce:FREQuency:MODE", -221, [](TestMain& m) { Pick(m.ModeCB, 1); },
         [this](TestMain& m) {
             EXPECT_EQ(sim->Get("SOURce:FREQuency:MODE"), "FIX");
             EXPECT_EQ(m.ModeCB->GetItemIndex(), 0);
             EXPECT_EQ(m.CurrentSettings.Mode, 0);
         }},
        {"sync-output mode", "TRIGger:AUXiliary:INTerval", -221,
         [](TestMain& m) { Pick(m.SyncOutModeCB, 2); },
         [this](TestMain& m) {
             // The keywords the generator answers and the list's entries.
             const std::string held = sim->Get("TRIGger:AUXiliary:INTerval");
             const int item = held == "SWE" ? 1 : held == "POIN" ? 2 : held == "ARB" ? 3 : 4;
             EXPECT_NE(item, 2) << held;
             EXPECT_EQ(m.SyncOutModeCB->GetItemIndex(), item) << held;
         }},
        {"sync-output duration", "TRIGger:AUXiliary:DURation", -222,
         [](TestMain& m) {
             m.SyncTimeEdit->SetEnabled(true);
             Type(m.SyncTimeEdit, QStringLiteral("5"));
         },
         [this](TestMain& m) {
             EXPECT_DOUBLE_EQ(m.SyncTimeEdit->GetValue(), Held("TRIGger:AUXiliary:DURation"));
         }},
        {"digital correction", "SOURce:DM:IQADjustment:STATe", -221,
         [](TestMain& m) {
             m.IQDigCorrCB->SetEnabled(true);
             Toggle(m.IQDigCorrCB);
         },
         [this](TestMain& m) {
             EXPECT_EQ(m.IQDigCorrCB->Checked(), sim->Get("SOURce:DM:IQADjustment:STATe") == "1");
             EXPECT_EQ(m.CurrentSettings.IQDigCorr, m.IQDigCorrCB->Checked());
         }},
        {"external pulse source", "SOURce:MODulation:PULM:SOURce", -221,
         [](TestMain& m) { Pick(m.PMModeCB, 3); },
         [this](TestMain& m) {
             EXPECT_EQ(sim->Get("SOURce:MODulation:PULM:SOURce"), "INT");
             EXPECT_EQ(m.PMModeCB->GetItemIndex(), 0);
             EXPECT_EQ(m.CurrentSettings.PulseMode, 0);
             EXPECT_EQ(m.ParamsLV2->Item(15 % 9)->text(1), QStringLiteral("Выключена"));
         }},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        TestMain& m = Ready();
        ASSERT_TRUE(m.FConnected);
        m.Timer1Timer();
        ASSERT_TRUE(sim->RefuseCommand(r.refused, r.code, 1));
        r.act(m);
        r.check(m);
        m.Timer1Timer();
        EXPECT_TRUE(Told(m).contains(QString::number(r.code))) << Told(m).toStdString();
        Reset();
    }
}

// The ratio follows the width and period the generator answered, also
// while periodic modulation runs already.
TEST_F(RefusalToldTest, TheRatioFollowsTheAnsweredWidthAndPeriod) {
    TestMain& m = Ready();
    ASSERT_TRUE(m.FConnected);
    Pick(m.PMModeCB, 1);
    ASSERT_EQ(m.FDevice->PulseModeSet(), 1);
    // The unit letter accepts what was typed.
    Type(m.PeriodSingleEdit, QStringLiteral("10u"), false);
    Type(m.TauSingleEdit, QStringLiteral("4u"), false);
    ASSERT_DOUBLE_EQ(Held("SOURce:MODulation:PULM:INTernal:PWIDth"), 4e-6);
    Hold("SOURce:MODulation:PULM:INTernal:PWIDth", "0.000004"); // the generator keeps 4 us
    Type(m.TauSingleEdit, QStringLiteral("6u"), false);
    EXPECT_FALSE(Lines(":SOURce:MODulation:PULM:INTernal:PWIDth 0.000006").empty());
    EXPECT_DOUBLE_EQ(m.TauSingleEdit->GetValue(), 4e-6);
    EXPECT_DOUBLE_EQ(m.QSingleEdit->GetValue(), 2.5);
    EXPECT_DOUBLE_EQ(m.CurrentSettings.PulseQ, 2.5);
}

// "Пачка радиоимпульсов" chosen in the list with a packet defined, and the
// generator refuses the train (its internal source, or its pulses switched
// on): the list, the overview and the settings show the form the generator
// plays, and the next tick tells the error.
TEST_F(RefusalToldTest, ATrainChosenInTheListAndRefusedLeavesTheListOnTheFormPlayed) {
    const struct {
        const char* what;
        const char* refused;
        int times;
    } rows[] = {
        {"train source", ":SOURce:MODulation:PULM:SOURce:INTernal", 1},
        {"pulses on", ":SOURce:MODulation:PULM:STATe", 2},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        TestMain& m = Ready();
        ASSERT_TRUE(m.FConnected);
        m.Timer1Timer();
        ASSERT_EQ(sim->Get("SOURce:MODulation:PULM:STATe"), "0");
        m.FPulses = {PacketTestPulse(1e-6, 5e-6), PacketTestPulse(2e-6, 1e-5)};
        m.PeriodPacketEdit->BlockedSetValue(2e-5, true);
        ASSERT_TRUE(sim->RefuseCommand(r.refused, -221, r.times));
        sim->ClearLog();
        Pick(m.PMModeCB, 2);
        EXPECT_FALSE(Lines(r.refused).empty());
        EXPECT_EQ(sim->Get("SOURce:MODulation:PULM:STATe"), "0");
        EXPECT_EQ(m.PMModeCB->GetItemIndex(), 0);
        EXPECT_EQ(m.CurrentSettings.PulseMode, 0);
        EXPECT_EQ(m.ParamsLV2->Item(15 % 9)->text(1), QStringLiteral("Выключена"));
        EXPECT_FALSE(m.PeriodPacketEdit->GetEnabled());
        m.Timer1Timer();
        EXPECT_TRUE(Told(m).contains(QStringLiteral("-221"))) << Told(m).toStdString();
        Reset();
    }
}

// A sync-generator period or width the generator refuses (it keeps its own
// and queues -222; neither value is asked back): the command's box tells
// the refusal with its question, both editors and the settings show the
// pair the generator holds, and the generator holds that pair whole.
TEST_F(RefusalToldTest, ARefusedSyncGeneratorValueIsToldAndTheEditorsShowThePairHeld) {
    const struct {
        const char* refused;
        TKelNumEdit* TMain::*editor;
        const char* typed;
    } rows[] = {
        {":TRIGger:AUXiliary:PULSe:PERiod", &TMain::SyncGenPeriodEdit, "300u"},
        {":TRIGger:AUXiliary:PULSe:WIDTh", &TMain::SyncGenHiLevelEdit, "30u"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.refused);
        TestMain& m = Ready();
        ASSERT_TRUE(m.FConnected);
        m.Timer1Timer();
        ASSERT_EQ(Told(m), QString());
        for (TKelNumEdit* e : {m.SyncGenHiLevelEdit, m.SyncGenPeriodEdit})
            e->SetEnabled(true); // the panel rules for the editors are not under test here
        const double width = Held("TRIGger:AUXiliary:PULSe:WIDTh");
        const double period = Held("TRIGger:AUXiliary:PULSe:PERiod");
        ASSERT_TRUE(sim->RefuseCommand(r.refused, -222, 1));
        prompts.Clear();
        prompts.Reply(Torvel::pbYes);
        Type(m.*r.editor, QString::fromLatin1(r.typed), false);
        ASSERT_EQ(prompts.Count(), 1);
        EXPECT_EQ(prompts.Last().text, QStringLiteral("Ошибка установки параметров синхрогенератора\n\n"
                                                      "Продолжить выполнение программы?"));
        ASSERT_TRUE(m.FConnected);
        ASSERT_EQ(m.FDevice->GetRFOutputState(), false); // every write has reached the generator
        EXPECT_DOUBLE_EQ(Held("TRIGger:AUXiliary:PULSe:WIDTh"), width);
        EXPECT_DOUBLE_EQ(Held("TRIGger:AUXiliary:PULSe:PERiod"), period);
        EXPECT_DOUBLE_EQ(m.SyncGenHiLevelEdit->GetValue(), width);
        EXPECT_DOUBLE_EQ(m.SyncGenPeriodEdit->GetValue(), period);
        EXPECT_DOUBLE_EQ(m.CurrentSettings.SyncGenWidth, width);
        EXPECT_DOUBLE_EQ(m.CurrentSettings.SyncGenPeriod, period);
        m.Timer1Timer();
        EXPECT_TRUE(Told(m).contains(QStringLiteral("-222"))) << Told(m).toStdString();
        Reset();
    }
}

// A pulse-train list the generator refuses (it keeps its own and queues
// -222; no list is asked back): the list's box tells the refusal with its
// question. A train it played, switched off for the new one, plays again
// whole with the packet and period the window goes back to; another form it
// played plays again, and the list and the overview name it.
TEST_F(RefusalToldTest, ARefusedTrainListIsToldAndTheFormHeldPlaysAgain) {
    const std::string onKey = ":SOURce:MODulation:PULM:INTernal:TRAin:ONTime";
    const std::string offKey = ":SOURce:MODulation:PULM:INTernal:TRAin:OFFTime";
    const std::vector<SPulse> held = {PacketTestPulse(1e-6, 5e-6), PacketTestPulse(2e-6, 1e-5)};
    const std::vector<SPulse> other = {PacketTestPulse(3e-6, 6e-6)};
    enum EHow { PeriodTyped, PacketEdited, TrainChosen };
    const struct {
        const char* refused;
        const char* message;
        int playing; // the form the generator plays before: 1 periodic, 2 a train
        EHow how;
    } rows[] = {
        {":SOURce:MODulation:PULM:INTernal:TRAin:OFFTime",
         "Ошибка установки скважности импульсов пакетной импульсной модуляции", 2, PeriodTyped},
        {":SOURce:MODulation:PULM:INTernal:TRAin:ONTime",
         "Ошибка установки ширины импульсов пакетной импульсной модуляции", 2, PacketEdited},
        {":SOURce:MODulation:PULM:INTernal:TRAin:REPetition",
         "Ошибка установки количества повторений пачки импульсов пакетной импульсной модуляции", 2,
         PacketEdited},
        {":SOURce:MODulation:PULM:INTernal:TRAin:ONTime",
         "Ошибка установки ширины импульсов пакетной импульсной модуляции", 1, TrainChosen},
    };
    const char* const forms[] = {"Выключена", "Периодическая модуляция", "Пачка радиоимпульсов"};
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.refused) + (r.playing == 2 ? " over a train" : " over periodic pulses"));
        TestMain& m = Ready();
        ASSERT_TRUE(m.FConnected);
        m.Timer1Timer();
        ASSERT_EQ(Told(m), QString());
        m.FPulses = held;
        m.PeriodPacketEdit->BlockedSetValue(2e-5, true);
        Pick(m.PMModeCB, r.playing);
        ASSERT_EQ(sim->Get("SOURce:MODulation:PULM:STATe"), "1");
        ASSERT_EQ(m.PMModeCB->GetItemIndex(), r.playing);
        const std::string onTimes = sim->Get(onKey), offTimes = sim->Get(offKey);
        const std::string source = sim->Get("SOURce:MODulation:PULM:SOURce:INTernal");
        ASSERT_TRUE(sim->RefuseCommand(r.refused, -222, 1));
        prompts.Clear();
        prompts.Reply(Torvel::pbYes);
        switch (r.how) {
        case PeriodTyped:
            Type(m.PeriodPacketEdit, QStringLiteral("30u"), false);
            break;
        case PacketEdited:
            m.PacketDialog = [&](std::vector<SPulse>& pulses, double& period, double) {
                pulses = other;
                period = 3e-5;
                return true;
            };
            Press(m.PacketParamsButton);
            break;
        case TrainChosen:
            m.FPulses = other;
            Pick(m.PMModeCB, 2);
            break;
        }
        ASSERT_EQ(prompts.Count(), 1);
        EXPECT_EQ(prompts.Last().text,
                  QString::fromUtf8(r.message) + QStringLiteral("\n\nПродолжить выполнение программы?"));
        ASSERT_TRUE(m.FConnected);
        ASSERT_EQ(m.FDevice->GetRFOutputState(), false); // every write has reached the generator
        // The generator plays the form it played, a train with its own lists.
        EXPECT_EQ(sim->Get("SOURce:MODulation:PULM:STATe"), "1");
        EXPECT_EQ(sim->Get("SOURce:MODulation:PULM:SOURce:INTernal"), source);
        EXPECT_EQ(m.PMModeCB->GetItemIndex(), r.playing);
        EXPECT_EQ(m.CurrentSettings.PulseMode, r.playing);
        EXPECT_EQ(m.ParamsLV2->Item(15 % 9)->text(1), QString::fromUtf8(forms[r.playing]));
        if (r.playing == 2) {
            EXPECT_EQ(sim->Get(onKey), onTimes);
            EXPECT_EQ(sim->Get(offKey), offTimes);
            ASSERT_EQ(m.FPulses.size(), held.size());
            for (size_t i = 0; i < held.size(); ++i) {
                EXPECT_DOUBLE_EQ(m.FPulses[i].Tau, held[i].Tau);
                EXPECT_DOUBLE_EQ(m.FPulses[i].Period, held[i].Period);
            }
            EXPECT_DOUBLE_EQ(m.PeriodPacketEdit->GetValue(), 2e-5);
            EXPECT_DOUBLE_EQ(m.CurrentSettings.PacketPeriod, 2e-5);
        }
        m.Timer1Timer();
        EXPECT_TRUE(Told(m).contains(QStringLiteral("-222"))) << Told(m).toStdString();
        Reset();
    }
}

// A profile whose sync-generator width the generator refuses (it keeps its
// own and queues -222): the box tells it, the pair the generator held goes
// out again whole, the editors and the settings show it, and the profile
// gets no mark.
TEST_F(RefusalToldTest, ARefusedSyncGeneratorWidthInAProfileSendsThePairHeldAgain) {
    const struct {
        const char* refused;
    } rows[] = {{":TRIGger:AUXiliary:PULSe:WIDTh"}, {":TRIGger:AUXiliary:PULSe:PERiod"}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.refused);
        TestMain& m = Ready();
        ASSERT_TRUE(m.FConnected);
        m.Timer1Timer();
        ASSERT_EQ(Told(m), QString());
        // The pair the generator holds: one profile's, applied whole.
        SProfile held = WholeProfile("held");
        held.SyncGenWidth = 2e-6;
        held.SyncGenPeriod = 2e-5;
        SProfile sync = WholeProfile("sync");
        sync.SyncGenWidth = 5e-6;
        sync.SyncGenPeriod = 5e-5;
        m.FProfiles = {sync, held};
        m.FillProfileListView();
        Apply(m, 1);
        ASSERT_EQ(m.FAppliedProfile, 1);
        const double width = Held("TRIGger:AUXiliary:PULSe:WIDTh");
        const double period = Held("TRIGger:AUXiliary:PULSe:PERiod");
        ASSERT_DOUBLE_EQ(width, 2e-6);
        ASSERT_DOUBLE_EQ(period, 2e-5);
        m.FillProfileListView();
        ASSERT_TRUE(sim->RefuseCommand(r.refused, -222, 1));
        prompts.Clear();
        prompts.Reply(Torvel::pbYes);
        Apply(m, 0);
        ASSERT_EQ(prompts.Count(), 1);
        EXPECT_EQ(prompts.Last().text, QStringLiteral("Ошибка установки параметров синхрогенератора\n\n"
                                                      "Продолжить выполнение программы?"));
        ASSERT_TRUE(m.FConnected);
        ASSERT_EQ(m.FDevice->GetRFOutputState(), false); // every write has reached the generator
        EXPECT_DOUBLE_EQ(Held("TRIGger:AUXiliary:PULSe:WIDTh"), width);
        EXPECT_DOUBLE_EQ(Held("TRIGger:AUXiliary:PULSe:PERiod"), period);
        EXPECT_DOUBLE_EQ(m.SyncGenHiLevelEdit->GetValue(), width);
        EXPECT_DOUBLE_EQ(m.SyncGenPeriodEdit->GetValue(), period);
        EXPECT_DOUBLE_EQ(m.CurrentSettings.SyncGenWidth, width);
        EXPECT_DOUBLE_EQ(m.CurrentSettings.SyncGenPeriod, period);
        EXPECT_EQ(m.FAppliedProfile, -1);
        EXPECT_EQ(m.ProfLV->ImageIndex(0), -1);
        Reset();
    }
}
