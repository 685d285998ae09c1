// Raw socket sessions against the simulated generator, through the exported
// C interface.
#include "Elapsed.h"
#include "SimServer.h"
#include "VisaBinding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

using visatest::Clock;
using visatest::DefaultRM;
using visatest::MsSince;
using visatest::Visa;

namespace {

// Gives each test its own simulator and session, with a 1000 ms time-out and reads that stop at
// the line feed.
class SimGenerator : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_sim.Start(0));
        const std::string rsrc = "TCPIP::127.0.0.1::" + std::to_string(m_sim.Port()) + "::SOCKET";
        ASSERT_EQ(Visa().viOpen(DefaultRM(), rsrc.c_str(), 1, 15000, &m_vi), VI_SUCCESS);
        Visa().viSetAttribute(m_vi, VI_ATTR_TMO_VALUE, 1000);
        Visa().viSetAttribute(m_vi, VI_ATTR_TERMCHAR_EN, 1);
    }
    void TearDown() override {
        // TearDown also runs after a failed assertion in SetUp, when no session may have been
        // opened.
        if (m_vi != 0)
            Visa().viClose(m_vi);
        m_sim.Stop();
    }

    ViStatus Write(const std::string& text) {
        ViUInt32 n = 0;
        return Visa().viWrite(m_vi, reinterpret_cast<const ViByte*>(text.data()),
                              static_cast<ViUInt32>(text.size()), &n);
    }
    // Hands back the n bytes received whatever the status, so a test can check that a failed read
    // brought nothing. One call takes at most 1024 bytes.
    ViStatus Read(std::string& text) {
        char buf[1024];
        ViUInt32 n = 0;
        const ViStatus s = Visa().viRead(m_vi, reinterpret_cast<ViByte*>(buf), sizeof buf, &n);
        text.assign(buf, n);
        return s;
    }
    // Matches a whole log entry, without the line feed that ended the command.
    bool Logged(const std::string& line) const {
        const auto log = m_sim.CommandLog();
        return std::find(log.begin(), log.end(), line) != log.end();
    }

    p9ksim::SimServer m_sim;
    ViSession m_vi = 0;
};

} // namespace

TEST_F(SimGenerator, SettingAndQueryRoundTrip) {
    std::string reply;
    ASSERT_EQ(Write("*IDN?\n"), VI_SUCCESS);
    EXPECT_EQ(Read(reply), VI_SUCCESS_TERM_CHAR);
    EXPECT_FALSE(reply.empty());
    EXPECT_EQ(reply.back(), '\n');

    ASSERT_EQ(Visa().viPrintf(m_vi, "FREQ %.1lf\n", 2.5e9), VI_SUCCESS);
    double freq = 0;
    // "FREQ?" fills the %s of the write format, and freq receives what the %lf of the read format
    // parses.
    ASSERT_EQ(Visa().viQueryf(m_vi, "%s\n", "%lf", "FREQ?", &freq), VI_SUCCESS);
    EXPECT_DOUBLE_EQ(freq, 2.5e9);
    // The %.1lf above writes 2.5e9 with one decimal and no exponent, hence this exact text.
    EXPECT_TRUE(Logged("FREQ 2500000000.0"));
    EXPECT_TRUE(Logged("FREQ?"));
}

TEST_F(SimGenerator, StalledReplyTimesOut) {
    // Set before the query is written, so that the stall meets this query's reply.
    m_sim.StallNextReplies(1);
    ASSERT_EQ(Write("*IDN?\n"), VI_SUCCESS);
    std::string reply;
    const auto t = Clock::now();
    EXPECT_EQ(Read(reply), VI_ERROR_TMO);
    // The lower bound sits 10 ms under the time-out from SetUp; a read that gave up early would
    // fail here.
    EXPECT_GE(MsSince(t), 990);
    EXPECT_TRUE(reply.empty());
}

TEST_F(SimGenerator, DroppedConnectionIsReestablished) {
    std::string reply;
    ASSERT_EQ(Write("*IDN?\n"), VI_SUCCESS);
    // The first reply is read to its end before the drop, so the next read has no leftover line to
    // return in place of the loss.
    ASSERT_EQ(Read(reply), VI_SUCCESS_TERM_CHAR);
    m_sim.DropConnections();
    // The read finds the connection gone, opens a new one and reports the
    // exchange lost; the exchange after it goes through.
    EXPECT_EQ(Read(reply), VI_ERROR_CONN_LOST);
    EXPECT_TRUE(reply.empty());
    ASSERT_EQ(Write("*IDN?\n"), VI_SUCCESS);
    EXPECT_EQ(Read(reply), VI_SUCCESS_TERM_CHAR);
    EXPECT_EQ(m_sim.ConnectionCount(), 1);
}
