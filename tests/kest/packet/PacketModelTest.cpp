// The packet model: total duration and the period check, row operations,
// and opening and saving that clear the mark only when the file was read or
// written.
#include "packet/PacketFile.h"
#include "packet/PacketModel.h"
#include "packet/PacketTestPulse.h"
#include "TestFiles.h"

#include <QDir>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// The using-directive stays inside this file when test sources are compiled in batches.
namespace packet_model_test {
using namespace KestPacket;

TEST(PacketModel, DefaultPulse) {
    for (const SPulse& p : {DefaultPacketPulse(), SPulse{}}) {
        EXPECT_EQ(p.Tau, 1e-6);
        EXPECT_EQ(p.Period, 1e-5);
        EXPECT_EQ(p.Q, 10);
        EXPECT_TRUE(p.Enabled);
    }
}

TEST(PacketModel, TotalAndPeriodCheck) {
    // (1 us, 5 us) and (2 us, 10 us): 15 us; a disabled pulse does not count.
    std::vector<SPulse> pulses = {PacketTestPulse(1e-6, 5e-6), PacketTestPulse(2e-6, 1e-5),
                                  PacketTestPulse(1e-6, 1e-3, false)};
    EXPECT_NEAR(PacketTotalDuration(pulses), 15e-6, 1e-18);
    struct {
        double period;
        bool tooShort;
    } const cases[] = {{15e-6, false}, {14.999e-6, true}, {15e-6 - 0.5e-10, false}, {1e-5, true}, {1, false}};
    for (const auto& c : cases)
        EXPECT_EQ(PacketPeriodTooShort(c.period, 15e-6), c.tooShort) << c.period;
    CPacketModel m;
    m.Reset(pulses, 1e-5);
    EXPECT_TRUE(m.PeriodTooShort());
    EXPECT_FALSE(m.Modified());
    m.SetPeriod(2e-5);
    EXPECT_FALSE(m.PeriodTooShort());
    EXPECT_TRUE(m.Modified());
    m.SetEnabled(2, true);
    EXPECT_TRUE(m.PeriodTooShort());
    m.SetAllEnabled(false);
    EXPECT_EQ(m.TotalDuration(), 0);
}

TEST(PacketModel, DeleteSelectsFollowingRow) {
    CPacketModel m;
    std::vector<SPulse> six;
    for (int i = 0; i < 6; ++i)
        six.push_back(PacketTestPulse(1e-6 * (i + 1), 1e-5));
    m.Reset(six, 1);
    // Rows 2 and 4 (1-based) removed: the new row 4 is selected.
    EXPECT_EQ(m.Delete({3, 1}), 3);
    ASSERT_EQ(m.Pulses().size(), 4u);
    EXPECT_EQ(m.Pulses()[1].Tau, 3e-6);
    EXPECT_EQ(m.Pulses()[3].Tau, 6e-6);
    EXPECT_EQ(m.Delete({3}), 2); // the last removed: the new last row
    EXPECT_EQ(m.Delete({}), -1);
    EXPECT_EQ(m.Delete({0, 1, 2}), -1);
    EXPECT_TRUE(m.Pulses().empty());
}

TEST(PacketModel, MoveAtEdgesDoesNothing) {
    CPacketModel m;
    m.Reset({PacketTestPulse(1e-6, 1e-5), PacketTestPulse(2e-6, 1e-5)}, 1);
    EXPECT_FALSE(m.MoveUp(0));
    EXPECT_FALSE(m.MoveDown(1));
    EXPECT_FALSE(m.Modified());
    EXPECT_TRUE(m.MoveDown(0));
    EXPECT_EQ(m.Pulses()[0].Tau, 2e-6);
    EXPECT_TRUE(m.Modified());
}

TEST(PacketModel, OpenReplacesOrAppendsAndClearsMark) {
    p9ktest::TempFolder dir;
    const std::string path = dir.File("a.ppl");
    ASSERT_TRUE(p9ktest::WriteFile(path, "3e-6\t6e-6\t2\t1\r\n"));
    CPacketModel m;
    m.Reset({PacketTestPulse(1e-6, 1e-5)}, 1);
    m.Add(DefaultPacketPulse());
    ASSERT_TRUE(m.Modified());
    ASSERT_EQ(m.Open(QString::fromStdString(path), true).Status, SPacketFileCheck::Read);
    ASSERT_EQ(m.Pulses().size(), 3u);
    EXPECT_EQ(m.Pulses()[2].Tau, 3e-6);
    EXPECT_FALSE(m.Modified());
    ASSERT_EQ(m.Open(QString::fromStdString(path), false).Status, SPacketFileCheck::Read);
    EXPECT_EQ(m.Pulses().size(), 1u);
    m.Add(DefaultPacketPulse());
    EXPECT_EQ(m.Open(QString::fromStdString(dir.File("none.ppl")), false).Status,
              SPacketFileCheck::Unreadable);
    EXPECT_EQ(m.Pulses().size(), 2u);
    EXPECT_TRUE(m.Modified());
}

// The instrument takes a train of at most 2047 pulses (more is refused as
// too much data): a packet never holds more, whether the pulses come one by
// one, from a file, or from a file added to those kept; a file that would
// go past it is refused whole, the packet and its mark as they were.
TEST(PacketModel, APacketHoldsAtMostTheInstrumentsTrain) {
    p9ktest::TempFolder dir;
    const auto file = [&](const char* name, std::size_t lines, const std::string& line) {
        std::string text;
        for (std::size_t i = 0; i < lines; ++i)
            text += line;
        const std::string path = dir.File(name);
        EXPECT_TRUE(p9ktest::WriteFile(path, text));
        return QString::fromStdString(path);
    };
    const std::string pulse = "2e-8 4e-8 2 1\n";
    const struct {
        const char* name;
        std::size_t kept;  // pulses in the packet before
        std::size_t lines; // pulses in the file
        bool append;
        bool taken;
    } cases[] = {
        {"a full train", 5, 2047, false, true},           {"one past it", 0, 2048, false, false},
        {"added up to it", 6, 2041, true, true},          {"added past it", 6, 2042, true, false},
        {"added to a full packet", 2047, 1, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CPacketModel m;
        m.Reset(std::vector<SPulse>(c.kept, PacketTestPulse(1e-6, 1e-5)), 1);
        m.SetPeriod(2);
        const SPacketFileCheck check = m.Open(file("n.ppl", c.lines, pulse), c.append);
        EXPECT_EQ(check.Status, c.taken ? SPacketFileCheck::Read : SPacketFileCheck::TooMany);
        EXPECT_EQ(m.Pulses().size(), c.taken ? (c.append ? c.kept : 0) + c.lines : c.kept);
        EXPECT_EQ(m.Modified(), !c.taken);
    }
    // The probe's file: "1 1" lines fill the 1 MiB cap with 262,144 pulses.
    CPacketModel m;
    m.Reset({}, 1);
    EXPECT_EQ(m.Open(file("short-lines.ppl", 262144, "1 1\n"), false, {1, 40, 1, 40}).Status,
              SPacketFileCheck::TooMany);
    EXPECT_TRUE(m.Pulses().empty());
    // One by one.
    m.Reset(std::vector<SPulse>(2046, PacketTestPulse(1e-6, 1e-5)), 1);
    EXPECT_FALSE(m.Full());
    EXPECT_TRUE(m.Add(DefaultPacketPulse()));
    EXPECT_TRUE(m.Full());
    EXPECT_FALSE(m.Add(DefaultPacketPulse()));
    EXPECT_EQ(m.Pulses().size(), 2047u);
}

// A save that cannot write keeps the mark (closing still asks) and the old
// file's content.
TEST(PacketModel, FailedSaveKeepsMarkAndOldFile) {
    p9ktest::TempFolder dir;
    CPacketModel m;
    m.Reset({}, 1);
    m.Add(PacketTestPulse(1e-6, 1e-5));
    EXPECT_FALSE(m.Save(QString::fromStdString(dir.File("no/such/folder/p.ppl"))));
    EXPECT_TRUE(m.Modified());
    // A folder in the target's place cannot be replaced by a file.
    const std::string target = dir.File("taken.ppl");
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(target)));
    ASSERT_TRUE(p9ktest::WriteFile(target + "/old.txt", "keep"));
    EXPECT_FALSE(m.Save(QString::fromStdString(target)));
    EXPECT_TRUE(m.Modified());
    EXPECT_EQ(p9ktest::ReadFile(target + "/old.txt"), "keep");
    const std::string good = dir.File("good.ppl");
    ASSERT_TRUE(p9ktest::WriteFile(good, "old"));
    EXPECT_TRUE(m.Save(QString::fromStdString(good)));
    EXPECT_FALSE(m.Modified());
    EXPECT_EQ(p9ktest::ReadFile(good), "1e-06\t1e-05\t10\t1\r\n");
}

} // namespace packet_model_test
} // namespace
