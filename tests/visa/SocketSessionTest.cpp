// Raw socket sessions against scripted loopback peers, through the exported
// C interface.
#include "Elapsed.h"
#include "ScriptedPeer.h"
#include "VisaBinding.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

using visatest::Clock;
using visatest::DefaultRM;
using visatest::MsSince;
using visatest::ScriptedPeer;
using visatest::Visa;

namespace {

class SocketSession : public ::testing::Test {
protected:
    void TearDown() override {
        if (m_vi != 0) {
            EXPECT_EQ(Visa().viClose(m_vi), VI_SUCCESS);
        }
    }

    ViSession Open(const ScriptedPeer& peer, bool termChar = true, ViUInt32 timeout = 2000) {
        EXPECT_EQ(Visa().viOpen(DefaultRM(), peer.Resource().c_str(), 1, 2000, &m_vi), VI_SUCCESS);
        EXPECT_EQ(Visa().viSetAttribute(m_vi, VI_ATTR_TMO_VALUE, timeout), VI_SUCCESS);
        EXPECT_EQ(Visa().viSetAttribute(m_vi, VI_ATTR_TERMCHAR_EN, termChar ? 1 : 0), VI_SUCCESS);
        return m_vi;
    }

    ViStatus Write(const std::string& text) {
        ViUInt32 n = 0;
        return Visa().viWrite(m_vi, reinterpret_cast<const ViByte*>(text.data()),
                              static_cast<ViUInt32>(text.size()), &n);
    }

    ViStatus Read(std::string& text, ViUInt32 count = 1024) {
        std::string buf(count, '\0');
        ViUInt32 n = 0;
        const ViStatus s = Visa().viRead(m_vi, reinterpret_cast<ViByte*>(buf.data()), count, &n);
        text = buf.substr(0, n);
        return s;
    }

    ViSession m_vi = 0;
};

// Answers every line it receives with the reply the test chose.
ScriptedPeer::Script Answer(std::string reply) {
    return [reply](int fd, int) {
        for (;;) {
            const std::string line = ScriptedPeer::ReadLine(fd, 3000);
            if (line.empty())
                return;
            ScriptedPeer::Send(fd, reply);
        }
    };
}

} // namespace

TEST_F(SocketSession, ReplyEndingInLineFeedStopsAtTheTerminator) {
    ScriptedPeer peer(Answer("+1.5\nREST"));
    Open(peer);
    ASSERT_EQ(Write("FREQ?\n"), VI_SUCCESS);
    std::string reply;
    EXPECT_EQ(Read(reply), VI_SUCCESS_TERM_CHAR);
    EXPECT_EQ(reply, "+1.5\n");
    // The bytes behind the line feed stay for the next read.
    Visa().viSetAttribute(m_vi, VI_ATTR_TMO_VALUE, 200);
    EXPECT_EQ(Read(reply), VI_ERROR_TMO);
    EXPECT_EQ(reply, "REST");
}

TEST_F(SocketSession, ReplySizesAndTermination) {
    struct Row {
        const char* name;
        std::string reply;
        bool termChar;
        std::vector<std::pair<ViStatus, std::size_t>> reads;
    } rows[] = {
        {"short reply, termination off", "ABCDE\n", false, {{VI_ERROR_TMO, 6}}},
        {"exactly 1024, termination off", std::string(1024, 'x'), false, {{VI_SUCCESS, 1024}}},
        {"1024 without line feed, termination on", std::string(1024, 'x'), true, {{VI_SUCCESS, 1024}}},
        {"3000+1 bytes in pieces of 1024",
         std::string(3000, 'y') + "\n",
         true,
         {{VI_SUCCESS, 1024}, {VI_SUCCESS, 1024}, {VI_SUCCESS_TERM_CHAR, 953}}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ScriptedPeer peer(Answer(r.reply));
        Open(peer, r.termChar, 300);
        ASSERT_EQ(Write("Q?\n"), VI_SUCCESS);
        std::string all;
        for (const auto& [status, size] : r.reads) {
            std::string part;
            const auto t = Clock::now();
            EXPECT_EQ(Read(part), status);
            EXPECT_EQ(part.size(), size);
            if (status == VI_ERROR_TMO) {
                EXPECT_GE(MsSince(t), 290);
            }
            all += part;
        }
        EXPECT_EQ(all, r.reply);
        EXPECT_EQ(Visa().viClose(m_vi), VI_SUCCESS);
        m_vi = 0;
    }
}

TEST_F(SocketSession, AttributesAndBuffers) {
    ScriptedPeer peer(Answer("x\n"));
    Open(peer);
    ViUInt32 v = 0;
    EXPECT_EQ(Visa().viSetAttribute(m_vi, VI_ATTR_TMO_VALUE, 1000), VI_SUCCESS);
    EXPECT_EQ(Visa().viGetAttribute(m_vi, VI_ATTR_TMO_VALUE, &v), VI_SUCCESS);
    EXPECT_EQ(v, 1000u);
    EXPECT_EQ(Visa().viGetAttribute(m_vi, VI_ATTR_TMO_VALUE, nullptr), VI_ERROR_NSUP_ATTR_STATE);
    EXPECT_EQ(Visa().viGetAttribute(m_vi, VI_ATTR_RD_BUF_SIZE, &v), VI_SUCCESS);
    EXPECT_EQ(v, 65535u);
    EXPECT_EQ(Visa().viGetAttribute(m_vi, VI_ATTR_TERMCHAR_EN, &v), VI_SUCCESS);
    EXPECT_EQ(v, 1u);
    EXPECT_EQ(Visa().viSetAttribute(m_vi, VI_ATTR_TERMCHAR, 13), VI_ERROR_NSUP_ATTR);
    EXPECT_EQ(Visa().viGetAttribute(m_vi, VI_ATTR_MANF_NAME, &v), VI_ERROR_NSUP_ATTR);
    EXPECT_EQ(Visa().viSetBuf(m_vi, VI_WRITE_BUF, 100), VI_WARN_NSUP_BUF);
    EXPECT_EQ(Visa().viSetBuf(m_vi, VI_READ_BUF, 65535), VI_SUCCESS);
    EXPECT_EQ(Visa().viFlush(m_vi, VI_READ_BUF), VI_ERROR_NIMPL_OPER);
    ViUInt32 n = 7;
    ViByte b = 0;
    EXPECT_EQ(Visa().viRead(m_vi, &b, 0, &n), VI_SUCCESS);
    EXPECT_EQ(n, 0u);
}

TEST_F(SocketSession, PeerClosedThenNextReadReconnects) {
    ScriptedPeer peer([](int fd, int index) {
        if (index == 0) {
            ScriptedPeer::ReadLine(fd);
            ScriptedPeer::Send(fd, "FIRST\n");
            return; // closes the connection
        }
        ScriptedPeer::Send(fd, "SECOND\n");
        ScriptedPeer::WaitClosed(fd);
    });
    Open(peer);
    ASSERT_EQ(Write("Q?\n"), VI_SUCCESS);
    std::string reply;
    ASSERT_EQ(Read(reply), VI_SUCCESS_TERM_CHAR);
    EXPECT_EQ(reply, "FIRST\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(Read(reply), VI_SUCCESS_TERM_CHAR);
    EXPECT_EQ(reply, "SECOND\n");
    EXPECT_TRUE(peer.WaitConnections(2));
}

TEST_F(SocketSession, PeerClosingInTheMiddleOfAReplyIsReportedAtOnce) {
    // The end of the connection is not a reply still coming: the read must
    // not spin until its time-out.
    ScriptedPeer peer([](int fd, int index) {
        if (index == 0) {
            ScriptedPeer::ReadLine(fd);
            ScriptedPeer::Send(fd, "PART");
            return;
        }
        ScriptedPeer::WaitClosed(fd);
    });
    Open(peer, true, 10000);
    ASSERT_EQ(Write("Q?\n"), VI_SUCCESS);
    std::string reply;
    const auto t = Clock::now();
    EXPECT_EQ(Read(reply), VI_ERROR_CONN_LOST);
    EXPECT_EQ(reply, "PART");
    EXPECT_LT(MsSince(t), 5000);
    EXPECT_TRUE(peer.WaitConnections(2)); // re-established for the next exchange
}

TEST_F(SocketSession, PeerGoneGivesConnectionLostAfterTheReconnectWindow) {
    std::atomic<bool> closed{false};
    ScriptedPeer peer([&](int fd, int) {
        ScriptedPeer::ReadLine(fd);
        closed.store(true);
    });
    Open(peer);
    ASSERT_EQ(Write("Q?\n"), VI_SUCCESS);
    while (!closed.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    peer.StopListening();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::string reply;
    const auto t = Clock::now();
    EXPECT_EQ(Read(reply), VI_ERROR_CONN_LOST);
    EXPECT_GE(MsSince(t), 3000);
    EXPECT_LT(MsSince(t), 10000);
}

TEST_F(SocketSession, ClearOpensANewConnection) {
    std::atomic<bool> firstClosed{false};
    ScriptedPeer peer([&](int fd, int index) {
        ScriptedPeer::WaitClosed(fd, 10000);
        if (index == 0)
            firstClosed.store(true);
    });
    Open(peer);
    EXPECT_EQ(Visa().viClear(m_vi), VI_SUCCESS);
    EXPECT_TRUE(peer.WaitConnections(2));
    for (int i = 0; i < 500 && !firstClosed.load(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_TRUE(firstClosed.load());
}

TEST_F(SocketSession, LargeReadBufferUsesTheReceiveThread) {
    ScriptedPeer peer(Answer("AB\nCD\n"));
    Open(peer, true, 1000);
    ASSERT_EQ(Visa().viSetBuf(m_vi, VI_READ_BUF, 1000000), VI_SUCCESS);
    ViUInt32 v = 0;
    EXPECT_EQ(Visa().viGetAttribute(m_vi, VI_ATTR_RD_BUF_SIZE, &v), VI_SUCCESS);
    EXPECT_EQ(v, 1000000u);
    ASSERT_EQ(Write("Q?\n"), VI_SUCCESS);
    // Buffered reads no longer stop at the line feed.
    std::string reply;
    EXPECT_EQ(Read(reply, 6), VI_SUCCESS);
    EXPECT_EQ(reply, "AB\nCD\n");
    // Back to a small buffer: the thread stops, reads stop at line feeds.
    ASSERT_EQ(Visa().viSetBuf(m_vi, VI_READ_BUF, 4096), VI_SUCCESS);
    ASSERT_EQ(Write("Q?\n"), VI_SUCCESS);
    EXPECT_EQ(Read(reply), VI_SUCCESS_TERM_CHAR);
    EXPECT_EQ(reply, "AB\n");
    // Buffered again, then closed with the thread running.
    ASSERT_EQ(Visa().viSetBuf(m_vi, VI_READ_BUF, 200000), VI_SUCCESS);
}

TEST_F(SocketSession, BufferedSessionReconnectsAfterThePeerLeft) {
    ScriptedPeer peer([](int fd, int index) {
        if (index == 0) {
            ScriptedPeer::ReadLine(fd);
            ScriptedPeer::Send(fd, "ONE\n");
            return;
        }
        ScriptedPeer::Send(fd, "TWO\n");
        ScriptedPeer::WaitClosed(fd);
    });
    Open(peer, true, 1000);
    ASSERT_EQ(Visa().viSetBuf(m_vi, VI_READ_BUF, 100000), VI_SUCCESS);
    ASSERT_EQ(Write("Q?\n"), VI_SUCCESS);
    std::string reply;
    EXPECT_EQ(Read(reply, 4), VI_SUCCESS);
    EXPECT_EQ(reply, "ONE\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(Read(reply, 4), VI_SUCCESS);
    EXPECT_EQ(reply, "TWO\n");
    EXPECT_TRUE(peer.WaitConnections(2));
}

TEST_F(SocketSession, WriteToAPeerThatStopsReadingTimesOutWithTheCount) {
    std::atomic<bool> done{false};
    ScriptedPeer peer([&](int, int) {
        while (!done.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
    Open(peer, true, 300);
    // One call moves at most 1 MiB; keep writing until the socket is full.
    const std::vector<ViByte> piece(1u << 20, 'w');
    ViStatus status = VI_SUCCESS;
    ViUInt32 sent = 0;
    long long took = 0;
    for (int i = 0; i < 256 && status == VI_SUCCESS; ++i) {
        const auto t = Clock::now();
        status = Visa().viWrite(m_vi, piece.data(), static_cast<ViUInt32>(piece.size()), &sent);
        took = MsSince(t);
        EXPECT_TRUE(status == VI_SUCCESS || sent < piece.size());
    }
    EXPECT_EQ(status, VI_ERROR_TMO);
    EXPECT_GE(took, 290);
    EXPECT_LT(sent, piece.size());
    done.store(true);
}
