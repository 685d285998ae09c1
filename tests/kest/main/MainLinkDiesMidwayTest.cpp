// A profile apply or a list run whose generator falls silent, or starts to
// answer garbage, part-way: the failure box asks once, "Да" tries one
// reconnect, and when that does not get through the action ends there,
// leaving the link to the watchdog. A reconnect that does get through goes
// on with the action. The simulated generator changes its manner when the
// line named reaches it, so the fault falls in the middle of the action.
#include "ModulationSimFixture.h"

#include "controls/KelListView.h"

#include <QString>
#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <vector>

namespace {

enum class EManner { Silent, Garbage, OneStall };

struct SMidwayRow {
    const char* what;
    EManner manner;
    // The fault starts with the first reply after the first line of this
    // header (a setting, a list or a query) reaches the generator.
    const char* from;
    // The start of a line the action sends near its end, only when it goes on.
    const char* late;
    bool list;     // a list run (the mode chosen), else a profile apply
    int questions; // failure boxes the action asks
};

class LinkDiesMidwayTest : public ModulationSimTest, public ::testing::WithParamInterface<SMidwayRow> {
protected:
    void TearDown() override {
        sim->SetLogCallback({});
        ModulationSimTest::TearDown();
    }
    static std::string Bare(std::string line) {
        if (!line.empty() && line[0] == ':')
            line.erase(0, 1);
        return line;
    }
    // The simulator changes its manner at the first line of the header.
    void FaultFrom(const SMidwayRow& row) {
        sim->SetLogCallback(
            [this, row, armed = std::make_shared<std::atomic<bool>>(true)](const std::string& line) {
                if (!IsOf(line, row.from) || !armed->exchange(false))
                    return;
                if (row.manner == EManner::Silent)
                    sim->SilentAfterReplies(0);
                else if (row.manner == EManner::Garbage)
                    sim->GarbageAfterReplies(0);
                else
                    sim->StallNextReplies(1);
            });
    }
    // The lines the generator received from the fault's line on.
    std::vector<std::string> FromTheFault(const SMidwayRow& row) {
        const std::vector<std::string> log = Log();
        const auto at =
            std::find_if(log.begin(), log.end(), [&](const std::string& l) { return IsOf(l, row.from); });
        return std::vector<std::string>(at, log.end());
    }
};

constexpr const char* kQuestion = "Продолжить выполнение программы?";
constexpr const char* kLostLink = "Потеряна связь с прибором. Нажмите \"Повтор\" для восстановления.";

TEST_P(LinkDiesMidwayTest, OneQuestionOneReconnectAndTheActionEndsUnlessTheLinkIsBack) {
    const SMidwayRow& row = GetParam();
    TestMain& m = Ready();
    ASSERT_TRUE(m.FConnected);
    m.Timer1Timer();
    if (row.list) {
        m.FListSegments = {SListPoint{11, 1e9, 2e9, 1, 1, -10, -5}, SListPoint{5, 3e9, 4e9, 1, 1, -8, -6}};
        m.RefillListView();
    } else {
        // A profile applied whole first: its mark must not stay on.
        m.FProfiles = {WholeProfile("held"), WholeProfile("next")};
        m.FProfiles[1].PowFix = -15;
        m.FProfiles[1].IQGainBal = 1;
        m.FillProfileListView();
        m.ProfLV->setCurrentItem(m.ProfLV->Item(0));
        QTest::keyClick(m.ProfLV, Qt::Key_Return);
        ASSERT_EQ(m.ProfLV->ImageIndex(0), 13);
    }
    ASSERT_EQ(prompts.Count(), 0);
    sim->ClearLog();
    // "Да" at the first failure box; a second box, which only an action
    // going on after a failed reconnect asks, is answered "Нет".
    prompts.Reply(Torvel::pbYes).Reply(Torvel::pbNo);
    FaultFrom(row);
    if (row.list) {
        Pick(m.ModeCB, 4);
    } else {
        m.ProfLV->setCurrentItem(m.ProfLV->Item(1));
        QTest::keyClick(m.ProfLV, Qt::Key_Return);
    }
    const std::vector<std::string> after = FromTheFault(row);
    ASSERT_FALSE(after.empty()) << "the fault's line was never sent" << Dump(Log());
    ASSERT_EQ(prompts.Count(), row.questions) << Dump(after);
    if (row.questions > 0) {
        EXPECT_TRUE(prompts.Last().text.endsWith(QString::fromUtf8(kQuestion)))
            << prompts.Last().text.toStdString();
    }
    // One reconnect for each "Да": one session signature asked for.
    EXPECT_EQ(std::count(after.begin(), after.end(), std::string("SYSTem:SIGNature?")), row.questions)
        << Dump(after);
    ASSERT_TRUE(m.FDevice);
    const bool wentOn = std::any_of(after.begin(), after.end(),
                                    [&](const std::string& l) { return Bare(l).rfind(row.late, 0) == 0; });
    if (row.manner == EManner::OneStall) {
        // The reconnect got through: the action went on to its end.
        EXPECT_TRUE(wentOn) << Dump(after);
        EXPECT_FALSE(m.FDevice->IsConnectionLost());
        EXPECT_TRUE(m.FDevice->IsConnected());
        return;
    }
    if (row.questions > 0) {
        // The reconnect did not get through: the action ended with it, and
        // after the reconnect nothing but its restart of the sweep was sent.
        EXPECT_FALSE(wentOn) << Dump(after);
        const auto signature = std::find(after.begin(), after.end(), std::string("SYSTem:SIGNature?"));
        ASSERT_NE(signature, after.end());
        for (auto l = signature + 1; l != after.end(); ++l)
            EXPECT_TRUE(*l == "*TRG" || Bare(*l).rfind("INITiate", 0) == 0) << *l << Dump(after);
        // The link is the watchdog's.
        EXPECT_TRUE(m.FConnected);
        EXPECT_TRUE(m.FDevice->IsConnected());
        EXPECT_TRUE(m.FDevice->IsConnectionLost() || m.FDevice->IsSignatureFailed());
    }
    if (!row.list) {
        EXPECT_EQ(m.FAppliedProfile, -1);
        for (int i = 0; i < m.ProfLV->ItemCount(); ++i)
            EXPECT_EQ(m.ProfLV->ImageIndex(i), -1) << i;
        for (TKelListView* rows : {m.ParamsLV1, m.ParamsLV2})
            for (int i = 0; i < rows->ItemCount(); ++i)
                EXPECT_EQ(rows->Item(i)->text(1), QStringLiteral("---"))
                    << rows->Item(i)->text(0).toStdString();
    }
    if (row.manner == EManner::Garbage) {
        // A peer answering garbage is no instrument: within the next ticks
        // the watchdog gives the link up with its one box, and the
        // connection closes.
        const int before = prompts.Count();
        prompts.Reply(Torvel::pbCancel);
        for (int tick = 0; tick < 3 && prompts.Count() == before; ++tick)
            m.Timer1Timer();
        ASSERT_EQ(prompts.Count(), before + 1);
        EXPECT_EQ(prompts.Last().text, QString::fromUtf8(kLostLink));
        EXPECT_FALSE(m.FConnected);
        EXPECT_TRUE(WaitFor([&] { return sim->ConnectionCount() == 0; }));
    }
}

// The apply goes silent or answers garbage from a read-back of the I/Q
// group on, the list run from the read-back of the list's start mode on;
// one reply held back ("OneStall") is a fault a reconnect gets over.
// Garbage at the list's start mode is no failure of the list (a mode not
// named keeps the one shown), and the queue reads after the lists say
// nothing of a queue they cannot read: that run ends without a question,
// and the watchdog tells the link.
INSTANTIATE_TEST_SUITE_P(
    LinkDiesMidway, LinkDiesMidwayTest,
    ::testing::Values(
        SMidwayRow{"apply_silent", EManner::Silent, "SOURce:DM:IQADjustment:GAIN", "SOURce:POWer:LEVel -15",
                   false, 1},
        SMidwayRow{"apply_garbage", EManner::Garbage, "SOURce:DM:IQADjustment:GAIN", "SOURce:POWer:LEVel -15",
                   false, 1},
        SMidwayRow{"apply_one_stall", EManner::OneStall, "SOURce:DM:IQADjustment:GAIN",
                   "SOURce:POWer:LEVel -15", false, 1},
        SMidwayRow{"list_silent", EManner::Silent, "SOURce:LIST:MODE", "SOURce:LIST:POWer", true, 1},
        SMidwayRow{"list_garbage", EManner::Garbage, "SOURce:LIST:MODE", "SOURce:LIST:POWer", true, 0},
        SMidwayRow{"list_silent_at_upload", EManner::Silent, "SOURce:LIST:FREQuency", "SOURce:LIST:POWer",
                   true, 1},
        SMidwayRow{"list_one_stall", EManner::OneStall, "SOURce:LIST:MODE", "SOURce:LIST:POWer", true, 1}),
    [](const ::testing::TestParamInfo<SMidwayRow>& info) { return std::string(info.param.what); });

} // namespace
