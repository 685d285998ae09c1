// Raw socket sessions against scripted loopback peers, through the exported
// C interface (and a few calls on the session itself).
#include "DrainDeadline.h"
#include "Elapsed.h"
#include "ScriptedPeer.h"
#include "SessionTCPIP.h"
#include "VisaBinding.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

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

    // Reads from a silent peer, one a time-out: each ends with VI_ERROR_TMO
    // and nothing read, never before its time-out and less than slackMs
    // after it.
    void ExpectEachReadEndsAtItsTimeOut(const std::vector<ViUInt32>& timeouts, long long slackMs) {
        for (ViUInt32 timeout : timeouts) {
            SCOPED_TRACE("time-out " + std::to_string(timeout) + " ms");
            ASSERT_EQ(Visa().viSetAttribute(m_vi, VI_ATTR_TMO_VALUE, timeout), VI_SUCCESS);
            std::string reply;
            const auto t = Clock::now();
            EXPECT_EQ(Read(reply), VI_ERROR_TMO);
            const auto took = std::chrono::duration<double, std::milli>(Clock::now() - t).count();
            EXPECT_EQ(reply, "");
            EXPECT_GE(took, static_cast<double>(timeout));
            EXPECT_LT(took, static_cast<double>(timeout + slackMs));
        }
    }

    ViSession m_vi = 0;
};

// Answers every line it receives with the reply the test chose.
ScriptedPeer::Script ReplyScript(std::string reply) {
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
    ScriptedPeer peer(ReplyScript("+1.5\nREST"));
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
        // A read that fills the caller's count answers VI_SUCCESS_MAX_CNT, the
        // code on which VISA callers read on.
        {"exactly 1024, termination off", std::string(1024, 'x'), false, {{VI_SUCCESS_MAX_CNT, 1024}}},
        {"1024 without line feed, termination on",
         std::string(1024, 'x'),
         true,
         {{VI_SUCCESS_MAX_CNT, 1024}}},
        {"1023 and a line feed, termination on",
         std::string(1023, 'x') + "\n",
         true,
         {{VI_SUCCESS_TERM_CHAR, 1024}}},
        // Both lines arrive in one segment; each read ends at its own.
        {"two replies at once, termination on",
         "+1\n-22\n",
         true,
         {{VI_SUCCESS_TERM_CHAR, 3}, {VI_SUCCESS_TERM_CHAR, 4}}},
        {"3000+1 bytes in pieces of 1024",
         std::string(3000, 'y') + "\n",
         true,
         {{VI_SUCCESS_MAX_CNT, 1024}, {VI_SUCCESS_MAX_CNT, 1024}, {VI_SUCCESS_TERM_CHAR, 953}}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ScriptedPeer peer(ReplyScript(r.reply));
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

TEST_F(SocketSession, AFormattedLineReadCutShortDropsTheRestOfThatLineNotTheNextReply) {
    // %T takes as much of a line as one formatted read holds; the rest of
    // that line is dropped by the next read, whose reply is its own. A line
    // whose end came, cut short at a NUL, leaves nothing to drop.
    const std::string longLine = std::string(70000, 'a') + "\n";
    ScriptedPeer peer([&longLine](int fd, int) {
        for (;;) {
            const std::string line = ScriptedPeer::ReadLine(fd, 3000);
            if (line.empty())
                return;
            if (line == "LONG?\n")
                ScriptedPeer::Send(fd, longLine);
            else if (line == "NUL?\n")
                ScriptedPeer::Send(fd, std::string("ab\0cd\n", 6));
            else
                ScriptedPeer::Send(fd, "NEXT\n");
        }
    });
    struct Row {
        const char* name;
        bool termChar;
        const char* first;
        std::string taken; // what %T takes of the first reply
    } rows[] = {
        {"long line, termination on: one read of 65536 bytes", true, "LONG?\n", std::string(65536, 'a')},
        {"long line, termination off: 65000 bytes read one by one", false, "LONG?\n",
         std::string(65000, 'a')},
        {"a NUL in the line, termination on", true, "NUL?\n", "ab"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Open(peer, r.termChar, 3000);
        std::vector<char> text(longLine.size() + 1, '#');
        EXPECT_EQ(Visa().viQueryf(m_vi, r.first, "%T", text.data()), VI_SUCCESS);
        EXPECT_EQ(std::string(text.data()), r.taken);
        EXPECT_EQ(Visa().viQueryf(m_vi, "NEXT?\n", "%T", text.data()), VI_SUCCESS);
        EXPECT_EQ(std::string(text.data()), "NEXT\n");
        EXPECT_EQ(Visa().viClose(m_vi), VI_SUCCESS);
        m_vi = 0;
    }
}

TEST_F(SocketSession, ALongReplyReadInPiecesOfAnySizeArrivesWholeAndInOrder) {
    // 300000 bytes with line feeds at uneven places, sent at once. Whatever
    // a read takes from the socket beyond its count or behind its line feed
    // comes out of the next reads, in order, nothing lost or doubled.
    std::string reply(300000, '\0');
    for (std::size_t i = 0; i < reply.size(); ++i)
        reply[i] = static_cast<char>('A' + i % 23);
    for (std::size_t i = 4999; i < reply.size(); i += 7919)
        reply[i] = '\n';
    reply.back() = '\n';
    const ViUInt32 pieces[] = {20480, 1, 100000, 1024, 65536, 7, 131072, 5000};
    for (const bool termChar : {true, false}) {
        SCOPED_TRACE(termChar ? "termination on" : "termination off");
        ScriptedPeer peer(ReplyScript(reply));
        Open(peer, termChar, 5000);
        ASSERT_EQ(Write("Q?\n"), VI_SUCCESS);
        std::string all;
        for (std::size_t i = 0; all.size() < reply.size(); ++i) {
            const std::size_t left = reply.size() - all.size();
            const auto count =
                static_cast<ViUInt32>(std::min<std::size_t>(pieces[i % std::size(pieces)], left));
            std::size_t size = count;
            ViStatus status = VI_SUCCESS_MAX_CNT;
            const std::size_t lf = reply.find('\n', all.size());
            if (termChar && lf - all.size() < count) {
                size = lf + 1 - all.size();
                status = VI_SUCCESS_TERM_CHAR;
            }
            SCOPED_TRACE("read " + std::to_string(i) + " of " + std::to_string(count) + " at " +
                         std::to_string(all.size()));
            std::string part;
            ASSERT_EQ(Read(part, count), status);
            ASSERT_EQ(part.size(), size);
            ASSERT_EQ(part, reply.substr(all.size(), size));
            all += part;
        }
        EXPECT_EQ(Visa().viClose(m_vi), VI_SUCCESS);
        m_vi = 0;
    }
}

TEST_F(SocketSession, AFormattedFieldLargerThanTheOutputBufferIsRefusedAndNothingSent) {
    // The peer answers each line with its length.
    ScriptedPeer peer([](int fd, int) {
        for (;;) {
            const std::string line = ScriptedPeer::ReadLine(fd, 3000);
            if (line.empty())
                return;
            ScriptedPeer::Send(fd, std::to_string(line.size()) + "\n");
        }
    });
    Open(peer);
    struct Row {
        const char* name;
        ViStatus (*print)(ViSession);
    } refused[] = {
        {"width", [](ViSession vi) { return Visa().viPrintf(vi, "%2000000000d\n", 1); }},
        {"star width", [](ViSession vi) { return Visa().viPrintf(vi, "%*s\n", 2000000000, "x"); }},
        {"precision", [](ViSession vi) { return Visa().viPrintf(vi, "%.1000000lf\n", 0.5); }},
    };
    for (const Row& r : refused) {
        SCOPED_TRACE(r.name);
        const auto t = Clock::now();
        EXPECT_EQ(r.print(m_vi), VI_ERROR_INV_FMT);
        EXPECT_LT(MsSince(t), 1000);
    }
    // The first line the peer gets is the one after the refusals.
    ASSERT_EQ(Visa().viPrintf(m_vi, "%65000d\n", 7), VI_SUCCESS);
    std::string reply(64, '\0');
    ASSERT_EQ(Visa().viScanf(m_vi, "%63T", reply.data()), VI_SUCCESS);
    EXPECT_STREQ(reply.c_str(), "65001\n");
}

TEST_F(SocketSession, AttributesAndBuffers) {
    ScriptedPeer peer(ReplyScript("x\n"));
    Open(peer);
    ViUInt32 v = 0;
    EXPECT_EQ(Visa().viSetAttribute(m_vi, VI_ATTR_TMO_VALUE, 1000), VI_SUCCESS);
    EXPECT_EQ(Visa().viGetAttribute(m_vi, VI_ATTR_TMO_VALUE, &v), VI_SUCCESS);
    EXPECT_EQ(v, 1000u);
    EXPECT_EQ(Visa().viGetAttribute(m_vi, VI_ATTR_TMO_VALUE, nullptr), VI_ERROR_NSUP_ATTR_STATE);
    EXPECT_EQ(Visa().viGetAttribute(m_vi, VI_ATTR_RD_BUF_SIZE, &v), VI_SUCCESS);
    EXPECT_EQ(v, 65535u);
    // The termination character is the line feed, and only that.
    ViUInt8 term = 0;
    EXPECT_EQ(Visa().viGetAttribute(m_vi, VI_ATTR_TERMCHAR, &term), VI_SUCCESS);
    EXPECT_EQ(term, '\n');
    EXPECT_EQ(Visa().viSetAttribute(m_vi, VI_ATTR_TERMCHAR, '\n'), VI_SUCCESS);
    EXPECT_EQ(Visa().viSetAttribute(m_vi, VI_ATTR_TERMCHAR, 13), VI_ERROR_NSUP_ATTR_STATE);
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
        ScriptedPeer::ReadLine(fd);
        ScriptedPeer::Send(fd, "SECOND\n");
        ScriptedPeer::WaitClosed(fd);
    });
    Open(peer);
    ASSERT_EQ(Write("Q?\n"), VI_SUCCESS);
    std::string reply;
    ASSERT_EQ(Read(reply), VI_SUCCESS_TERM_CHAR);
    EXPECT_EQ(reply, "FIRST\n");
    // The next read finds the connection ended, opens a new one and says the
    // exchange was lost; the one after it goes through the new connection.
    EXPECT_EQ(Read(reply), VI_ERROR_CONN_LOST);
    EXPECT_EQ(reply, "");
    EXPECT_TRUE(peer.WaitConnections(2));
    ASSERT_EQ(Write("Q?\n"), VI_SUCCESS);
    EXPECT_EQ(Read(reply), VI_SUCCESS_TERM_CHAR);
    EXPECT_EQ(reply, "SECOND\n");
}

TEST_F(SocketSession, ANullBufferIsRefusedAndTheConnectionKeepsItsBytes) {
    std::vector<std::string> heard;
    ScriptedPeer peer([&heard](int fd, int) {
        heard.push_back(ScriptedPeer::ReadLine(fd));
        ScriptedPeer::Send(fd, "0123456789\n");
        heard.push_back(ScriptedPeer::ReadLine(fd));
        ScriptedPeer::Send(fd, "SECOND\n");
        ScriptedPeer::WaitClosed(fd);
    });
    Open(peer);
    ASSERT_EQ(Write("Q?\n"), VI_SUCCESS);
    std::string reply;
    ASSERT_EQ(Read(reply, 4), VI_SUCCESS_MAX_CNT);
    EXPECT_EQ(reply, "0123");
    ViUInt32 n = 99;
    EXPECT_EQ(Visa().viRead(m_vi, nullptr, 256, &n), VI_ERROR_USER_BUF);
    EXPECT_EQ(n, 0u);
    n = 99;
    EXPECT_EQ(Visa().viWrite(m_vi, nullptr, 6, &n), VI_ERROR_USER_BUF);
    EXPECT_EQ(n, 0u);
    // Nothing was taken from the reply, nothing sent, and no new connection made.
    EXPECT_EQ(Read(reply), VI_SUCCESS_TERM_CHAR);
    EXPECT_EQ(reply, "456789\n");
    ASSERT_EQ(Write("R?\n"), VI_SUCCESS);
    EXPECT_EQ(Read(reply), VI_SUCCESS_TERM_CHAR);
    EXPECT_EQ(reply, "SECOND\n");
    EXPECT_EQ(peer.Connections(), 1);
    EXPECT_EQ(heard, (std::vector<std::string>{"Q?\n", "R?\n"}));
}

TEST(SocketSessionItself, ANullBufferIsRefusedAndTheConnectionKeepsItsBytes) {
    // The session's own refusal, for callers that do not come through the
    // exported functions, answers as they do.
    std::vector<std::string> heard;
    {
        ScriptedPeer peer([&heard](int fd, int) {
            heard.push_back(ScriptedPeer::ReadLine(fd));
            ScriptedPeer::Send(fd, "0123456789\n");
            ScriptedPeer::WaitClosed(fd);
        });
        qevisa::CSessionTCPIP session;
        ASSERT_EQ(session.OpenConnection(peer.Resource().c_str(), 1, 2000), VI_SUCCESS);
        ASSERT_EQ(session.SetAttribute(VI_ATTR_TERMCHAR_EN, VI_TRUE), VI_SUCCESS);
        const ViByte query[] = "Q?\n";
        ViUInt32 n = 0;
        ASSERT_EQ(session.Write(query, 3, &n), VI_SUCCESS);
        n = 99;
        EXPECT_EQ(session.Read(nullptr, 256, &n), VI_ERROR_USER_BUF);
        EXPECT_EQ(n, 0u);
        n = 99;
        EXPECT_EQ(session.Write(nullptr, 6, &n), VI_ERROR_USER_BUF);
        EXPECT_EQ(n, 0u);
        std::vector<ViByte> buf(64);
        EXPECT_EQ(session.Read(buf.data(), 64, &n), VI_SUCCESS_TERM_CHAR);
        EXPECT_EQ(std::string(buf.begin(), buf.begin() + n), "0123456789\n");
        EXPECT_EQ(peer.Connections(), 1);
        EXPECT_EQ(session.CloseConnection(), VI_SUCCESS);
    }
    EXPECT_EQ(heard, (std::vector<std::string>{"Q?\n"}));
}

TEST_F(SocketSession, PeerClosingBeforeTheReplyIsConnectionLostOnceReconnected) {
    // The command went down with the old connection: waiting on the new one
    // could only end in the time-out, so the caller hears at once to send again.
    ScriptedPeer peer([](int fd, int index) {
        ScriptedPeer::ReadLine(fd);
        if (index == 0)
            return;
        ScriptedPeer::Send(fd, "AGAIN\n");
        ScriptedPeer::WaitClosed(fd);
    });
    Open(peer, true, 10000);
    ASSERT_EQ(Write("Q?\n"), VI_SUCCESS);
    std::string reply;
    EXPECT_EQ(Read(reply), VI_ERROR_CONN_LOST);
    EXPECT_EQ(reply, "");
    EXPECT_TRUE(peer.WaitConnections(2));
    ASSERT_EQ(Write("Q?\n"), VI_SUCCESS);
    EXPECT_EQ(Read(reply), VI_SUCCESS_TERM_CHAR);
    EXPECT_EQ(reply, "AGAIN\n");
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
    ScriptedPeer peer(ReplyScript("AB\nCD\n"));
    // Every reply is expected: the time-out only bounds a failure, and a
    // loaded machine can keep the peer's thread waiting well past a second.
    Open(peer, true, 10000);
    ASSERT_EQ(Visa().viSetBuf(m_vi, VI_READ_BUF, 1000000), VI_SUCCESS);
    ViUInt32 v = 0;
    EXPECT_EQ(Visa().viGetAttribute(m_vi, VI_ATTR_RD_BUF_SIZE, &v), VI_SUCCESS);
    EXPECT_EQ(v, 1000000u);
    ASSERT_EQ(Write("Q?\n"), VI_SUCCESS);
    // Buffered reads stop at the line feed too; the next line stays in the ring.
    std::string reply;
    EXPECT_EQ(Read(reply, 6), VI_SUCCESS_TERM_CHAR);
    EXPECT_EQ(reply, "AB\n");
    EXPECT_EQ(Read(reply, 6), VI_SUCCESS_TERM_CHAR);
    EXPECT_EQ(reply, "CD\n");
    // With termination off they fill the count.
    ASSERT_EQ(Visa().viSetAttribute(m_vi, VI_ATTR_TERMCHAR_EN, VI_FALSE), VI_SUCCESS);
    ASSERT_EQ(Write("Q?\n"), VI_SUCCESS);
    EXPECT_EQ(Read(reply, 6), VI_SUCCESS_MAX_CNT);
    EXPECT_EQ(reply, "AB\nCD\n");
    ASSERT_EQ(Visa().viSetAttribute(m_vi, VI_ATTR_TERMCHAR_EN, VI_TRUE), VI_SUCCESS);
    // Back to a small buffer: the thread stops, reads stop at line feeds.
    ASSERT_EQ(Visa().viSetBuf(m_vi, VI_READ_BUF, 4096), VI_SUCCESS);
    ASSERT_EQ(Write("Q?\n"), VI_SUCCESS);
    EXPECT_EQ(Read(reply), VI_SUCCESS_TERM_CHAR);
    EXPECT_EQ(reply, "AB\n");
    // Buffered again, then closed with the thread running.
    ASSERT_EQ(Visa().viSetBuf(m_vi, VI_READ_BUF, 200000), VI_SUCCESS);
}

namespace {

// The bytes of memory the process holds in RAM now.
long long ResidentBytes() {
    long long size = 0, resident = 0;
    std::ifstream("/proc/self/statm") >> size >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

} // namespace

// A large read buffer costs memory as replies fill it, not when it is asked
// for: the largest size a caller can give is taken at once, and the session
// reads through it as through a small one.
TEST_F(SocketSession, ALargeReadBufferTakesNoMemoryUntilRepliesFillIt) {
    // The peer waits for each question as long as the test may last: a
    // sanitizer's bookkeeping for a ring of 4 GiB takes seconds.
    ScriptedPeer peer([](int fd, int) {
        while (!ScriptedPeer::ReadLine(fd, 600000).empty())
            ScriptedPeer::Send(fd, "AB\n");
    });
    Open(peer, true, 10000);
    for (const ViUInt32 size : {ViUInt32(256) << 20, ViUInt32(0xFFFFFFFF)}) {
        SCOPED_TRACE(size);
        const long long before = ResidentBytes();
        ASSERT_EQ(Visa().viSetBuf(m_vi, VI_READ_BUF | VI_WRITE_BUF, size), VI_SUCCESS);
        ASSERT_LT(ResidentBytes() - before, 64LL << 20);
        ViUInt32 v = 0;
        EXPECT_EQ(Visa().viGetAttribute(m_vi, VI_ATTR_RD_BUF_SIZE, &v), VI_SUCCESS);
        EXPECT_EQ(v, size);
        ASSERT_EQ(Write("Q?\n"), VI_SUCCESS);
        std::string reply;
        EXPECT_EQ(Read(reply), VI_SUCCESS_TERM_CHAR);
        EXPECT_EQ(reply, "AB\n");
    }
}

TEST(SocketSessionItself, AReadBufferWithoutMemoryLeavesTheSessionAsItWas) {
    // The peer answers each line with "AB".
    ScriptedPeer peer([](int fd, int) {
        while (!ScriptedPeer::ReadLine(fd, 10000).empty())
            ScriptedPeer::Send(fd, "AB\n");
    });
    const auto noMemory = [](ViUInt32) { return std::unique_ptr<ViByte[]>(); };
    struct Row {
        ViUInt32 before; // the size the session had
        bool buffered;   // whether that size has a ring
    } rows[] = {{65535, false}, {4096, false}, {200000, true}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.before);
        qevisa::CSessionTCPIP session;
        ASSERT_EQ(session.OpenConnection(peer.Resource().c_str(), 1, 2000), VI_SUCCESS);
        ASSERT_EQ(session.SetAttribute(VI_ATTR_TERMCHAR_EN, VI_TRUE), VI_SUCCESS);
        ASSERT_EQ(session.SetAttribute(VI_ATTR_TMO_VALUE, 5000), VI_SUCCESS);
        ASSERT_EQ(session.SetBuf(VI_READ_BUF, r.before), VI_SUCCESS);
        session.SetRingStorage(noMemory);
        for (const ViUInt32 size : {ViUInt32(65536), ViUInt32(1000000), ViUInt32(0xFFFFFFFF)}) {
            SCOPED_TRACE(size);
            EXPECT_EQ(session.SetBuf(VI_READ_BUF, size), VI_ERROR_ALLOC);
            ViUInt32 v = 0;
            EXPECT_EQ(session.GetAttribute(VI_ATTR_RD_BUF_SIZE, &v), VI_SUCCESS);
            EXPECT_EQ(v, r.before);
            EXPECT_EQ(session.Buffered(), r.buffered);
            const ViByte query[] = "Q?\n";
            ViUInt32 n = 0;
            ASSERT_EQ(session.Write(query, 3, &n), VI_SUCCESS);
            std::vector<ViByte> buf(64);
            EXPECT_EQ(session.Read(buf.data(), 64, &n), VI_SUCCESS_TERM_CHAR);
            EXPECT_EQ(std::string(buf.begin(), buf.begin() + n), "AB\n");
        }
        // A size that needs no ring is still taken.
        EXPECT_EQ(session.SetBuf(VI_READ_BUF, 1000), VI_SUCCESS);
        EXPECT_FALSE(session.Buffered());
        EXPECT_EQ(session.CloseConnection(), VI_SUCCESS);
    }
}

TEST_F(SocketSession, BufferedSessionReconnectsAfterThePeerLeft) {
    ScriptedPeer peer([](int fd, int index) {
        if (index == 0) {
            ScriptedPeer::ReadLine(fd);
            ScriptedPeer::Send(fd, "ONE\n");
            return;
        }
        ScriptedPeer::ReadLine(fd);
        ScriptedPeer::Send(fd, "TWO\n");
        ScriptedPeer::WaitClosed(fd);
    });
    Open(peer, true, 1000);
    ASSERT_EQ(Visa().viSetBuf(m_vi, VI_READ_BUF, 100000), VI_SUCCESS);
    ASSERT_EQ(Write("Q?\n"), VI_SUCCESS);
    std::string reply;
    EXPECT_EQ(Read(reply, 4), VI_SUCCESS_TERM_CHAR);
    EXPECT_EQ(reply, "ONE\n");
    EXPECT_EQ(Read(reply, 4), VI_ERROR_CONN_LOST);
    EXPECT_TRUE(peer.WaitConnections(2));
    ASSERT_EQ(Write("Q?\n"), VI_SUCCESS);
    EXPECT_EQ(Read(reply, 4), VI_SUCCESS_TERM_CHAR);
    EXPECT_EQ(reply, "TWO\n");
}

TEST_F(SocketSession, BufferedReadsEndAtTheLineFeedWhereverItLiesInTheRing) {
    // The smallest ring a buffer size gives: the first reply fills all but
    // 535 bytes of it, so the next line runs past its end and goes on at
    // its start, its line feed there.
    constexpr ViUInt32 kRing = 65536;
    const std::string first = std::string(65000, 'x') + "\n";
    const std::string second = std::string(600, 'y') + "\n";
    ScriptedPeer peer([&](int fd, int) {
        ScriptedPeer::ReadLine(fd);
        ScriptedPeer::Send(fd, first);
        ScriptedPeer::ReadLine(fd);
        ScriptedPeer::Send(fd, second + "Z\n");
        ScriptedPeer::WaitClosed(fd);
    });
    Open(peer, true, 10000);
    ASSERT_EQ(Visa().viSetBuf(m_vi, VI_READ_BUF, kRing), VI_SUCCESS);
    std::string reply;
    // Every read asks for more than the reply holds: none may end at its count.
    for (const std::string& expected : {first, second, std::string("Z\n")}) {
        if (expected != "Z\n") {
            ASSERT_EQ(Write("Q?\n"), VI_SUCCESS);
        }
        EXPECT_EQ(Read(reply, 70000), VI_SUCCESS_TERM_CHAR);
        EXPECT_EQ(reply.size(), expected.size());
        EXPECT_EQ(reply, expected);
    }
}

namespace {

// The kernel's queues of the loopback connection from localPort to
// remotePort, as the system lists them; false while it lists none.
bool LoopbackTcpQueues(int localPort, int remotePort, unsigned& tx, unsigned& rx) {
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line); // the heading
    while (std::getline(table, line)) {
        unsigned local = 0, remote = 0, state = 0;
        if (std::sscanf(line.c_str(), " %*u: %*8x:%4x %*8x:%4x %2x %8x:%8x", &local, &remote, &state, &tx,
                        &rx) == 5 &&
            static_cast<int>(local) == localPort && static_cast<int>(remote) == remotePort)
            return true;
    }
    return false;
}

int SocketPortOf(int fd, bool peerEnd) {
    sockaddr_in a{};
    socklen_t len = sizeof a;
    const int rc = peerEnd ? ::getpeername(fd, reinterpret_cast<sockaddr*>(&a), &len)
                           : ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    return rc == 0 ? ntohs(a.sin_port) : -1;
}

// Waits until what the peer sent on fd is acknowledged by the session's end
// and read from it there; false when that did not happen within 5 s.
bool AwaitTakenBySession(int fd) {
    const int mine = SocketPortOf(fd, false), theirs = SocketPortOf(fd, true);
    unsigned tx = 1, rx = 1, unused = 0;
    for (int i = 0; i < 5000 && (tx != 0 || rx != 0); ++i) {
        if (!LoopbackTcpQueues(mine, theirs, tx, unused) || !LoopbackTcpQueues(theirs, mine, unused, rx))
            return false;
        if (tx != 0 || rx != 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return tx == 0 && rx == 0;
}

} // namespace

TEST_F(SocketSession, BufferedReadHandsOutTheLastBytesOfAPeerThatResets) {
    // The receive thread has taken the reply off the socket before the peer
    // resets the connection: the socket then shows only its end, yet the
    // reply is in the ring and goes to the caller before the loss is told.
    std::atomic<int> sessionPort{-1};
    std::atomic<bool> reset{false};
    ScriptedPeer peer([&](int fd, int index) {
        if (index > 0) {
            ScriptedPeer::WaitClosed(fd);
            return;
        }
        ScriptedPeer::ReadLine(fd);
        ScriptedPeer::Send(fd, "DATA");
        const bool taken = AwaitTakenBySession(fd);
        const linger abortive{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
        sessionPort.store(SocketPortOf(fd, true));
        reset.store(taken);
    });
    Open(peer, true, 2000);
    ASSERT_EQ(Visa().viSetBuf(m_vi, VI_READ_BUF, 100000), VI_SUCCESS);
    ASSERT_EQ(Write("Q?\n"), VI_SUCCESS);
    // Until the reset has reached the session's end and its connection is
    // gone from the system's list.
    unsigned tx = 0, rx = 0;
    for (int i = 0;
         i < 5000 && (sessionPort.load() < 0 || LoopbackTcpQueues(sessionPort.load(), peer.Port(), tx, rx));
         ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(reset.load());
    ASSERT_FALSE(LoopbackTcpQueues(sessionPort.load(), peer.Port(), tx, rx));
    std::string reply;
    EXPECT_EQ(Read(reply, 4), VI_SUCCESS_MAX_CNT);
    EXPECT_EQ(reply, "DATA");
    EXPECT_EQ(Read(reply, 4), VI_ERROR_CONN_LOST);
    EXPECT_EQ(reply, "");
    EXPECT_TRUE(peer.WaitConnections(2));
}

TEST_F(SocketSession, AfterALossInTheMiddleOfAReplyTheNextReadGoesOnOverTheNewConnection) {
    // However the connection ended, the read that met the end said so; the
    // next read, with no write between, reads what the new connection
    // brings, or tells the loss once the instrument stays away.
    struct Row {
        const char* name;
        bool reset;     // an abortive end instead of an orderly close
        bool staysAway; // the instrument takes no new connection
    } rows[] = {
        {"orderly close", false, false},
        {"reset", true, false},
        {"reset, instrument gone", true, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        std::atomic<bool> taken{false};
        ScriptedPeer peer([&r, &taken](int fd, int index) {
            if (index > 0) {
                ScriptedPeer::Send(fd, "NEW\n"); // unasked, at once
                ScriptedPeer::WaitClosed(fd);
                return;
            }
            ScriptedPeer::ReadLine(fd);
            ScriptedPeer::Send(fd, "PART");
            taken.store(AwaitTakenBySession(fd));
            if (r.reset) {
                const linger abortive{1, 0};
                ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
            }
        });
        Open(peer, true, 2000);
        ASSERT_EQ(Write("Q?\n"), VI_SUCCESS);
        std::string reply;
        EXPECT_EQ(Read(reply), VI_ERROR_CONN_LOST);
        EXPECT_EQ(reply, "PART");
        EXPECT_TRUE(taken.load());
        if (r.staysAway)
            peer.StopListening();
        const auto t = Clock::now();
        if (r.staysAway) {
            EXPECT_EQ(Read(reply), VI_ERROR_CONN_LOST);
            EXPECT_EQ(reply, "");
            EXPECT_GE(MsSince(t), 3000);
        } else {
            EXPECT_EQ(Read(reply), VI_SUCCESS_TERM_CHAR);
            EXPECT_EQ(reply, "NEW\n");
            EXPECT_TRUE(peer.WaitConnections(2));
        }
        EXPECT_EQ(Visa().viClose(m_vi), VI_SUCCESS);
        m_vi = 0;
    }
}

TEST_F(SocketSession, TheTimeOutBoundsAWholeCallOfSeveralMebibytes) {
    // A slow peer moves a mebibyte about every 250 ms, each well within the
    // 600 ms time-out: the call still ends when the time-out has passed
    // since it began, not one time-out after the last mebibyte.
    constexpr std::size_t kMiB = 1u << 20;
    constexpr ViUInt32 kTimeout = 600;
    constexpr int kPaceMs = 250;
    const std::string burst(kMiB, 'b');
    std::atomic<bool> done{false};
    struct Row {
        const char* name;
        bool write;
    } rows[] = {{"read of 8 MiB", false}, {"write of 16 MiB", true}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        done.store(false);
        ScriptedPeer peer([&](int fd, int) {
            if (r.write) {
                const int small = 65536;
                ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
            } else {
                ScriptedPeer::ReadLine(fd);
            }
            for (int i = 0; i < 16 && !done.load(); ++i) {
                if (r.write) {
                    if (ScriptedPeer::ReadCount(fd, kMiB, 3000).size() < kMiB)
                        return;
                } else {
                    ScriptedPeer::Send(fd, burst);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(kPaceMs)); // the peer's own pace
            }
            ScriptedPeer::WaitClosed(fd);
        });
        Open(peer, false, kTimeout);
        ViStatus status = VI_SUCCESS;
        ViUInt32 moved = 0;
        std::vector<ViByte> data(16 * kMiB, 'w');
        const auto t = Clock::now();
        if (r.write) {
            status = Visa().viWrite(m_vi, data.data(), static_cast<ViUInt32>(data.size()), &moved);
        } else {
            ASSERT_EQ(Write("Q?\n"), VI_SUCCESS);
            status = Visa().viRead(m_vi, data.data(), static_cast<ViUInt32>(8 * kMiB), &moved);
        }
        const long long took = MsSince(t);
        done.store(true);
        EXPECT_EQ(status, VI_ERROR_TMO);
        EXPECT_LT(moved, r.write ? data.size() : 8 * kMiB);
        EXPECT_GE(took, kTimeout - 20);
        EXPECT_LT(took, 2 * kTimeout);
        EXPECT_EQ(Visa().viClose(m_vi), VI_SUCCESS);
        m_vi = 0;
    }
}

TEST_F(SocketSession, AReadNoReplyComesToEndsAtItsTimeOutOverEachConnection) {
    // The peer ends the first connection on "BYE" and is silent on the
    // second until the session closes it. Each read ends at its time-out,
    // never a millisecond before it, on the connection made anew as well:
    // the longest rows come first there, right after the read that found
    // the first connection ended.
    ScriptedPeer peer([](int fd, int index) {
        if (index == 0) {
            ScriptedPeer::ReadLine(fd, 10000); // "BYE", then the connection ends
            return;
        }
        ScriptedPeer::WaitClosed(fd, 10000);
    });
    Open(peer, true, 2000);
    const std::vector<ViUInt32> timeouts = {230, 51, 50, 49, 20, 3, 1};
    {
        SCOPED_TRACE("first connection");
        ExpectEachReadEndsAtItsTimeOut(timeouts, 3000);
    }
    ASSERT_EQ(Write("BYE\n"), VI_SUCCESS);
    ASSERT_EQ(Visa().viSetAttribute(m_vi, VI_ATTR_TMO_VALUE, 2000), VI_SUCCESS);
    std::string reply;
    EXPECT_EQ(Read(reply), VI_ERROR_CONN_LOST);
    ASSERT_TRUE(peer.WaitConnections(2));
    SCOPED_TRACE("connection made anew");
    ExpectEachReadEndsAtItsTimeOut(timeouts, 3000);
}

TEST_F(SocketSession, ASilentReadEndsCloseAfterItsTimeOut) {
    // Time-outs on both sides of where a read's last wait changes from
    // slices of the socket's own receive time-out to a timer of its own,
    // the shortest several times. How late a read ends is told by the benchmark
    // (about a tenth of a millisecond; the socket's own time-out had ended
    // them 4 to 6 ms late); here the bound only keeps a read from running
    // past its end by a wait, with room for a loaded machine.
    ScriptedPeer peer([](int fd, int) { ScriptedPeer::WaitClosed(fd, 30000); });
    Open(peer, true, 2000);
    const std::vector<ViUInt32> timeouts = {1,  1,   1,   2,   5,   5,   5,   20,  49,
                                            99, 100, 101, 101, 101, 149, 150, 151, 230};
    ExpectEachReadEndsAtItsTimeOut(timeouts, 50);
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

TEST_F(SocketSession, AClosingSessionIsNotHeldByAPeerThatNeverStopsSending) {
    // What the peer sent is read away on close, but a peer that keeps the
    // socket full cannot hold the close: it ends in a bound of its own,
    // whatever the peer does, several times over.
    ScriptedPeer peer([](int fd, int) { ScriptedPeer::SendWithoutEnd(fd, 4u << 20); });
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        Open(peer, false, 2000);
        // The stream runs at full speed before the close.
        std::string got;
        for (int piece = 0; piece < 8; ++piece) {
            ASSERT_EQ(Read(got, 1u << 20), VI_SUCCESS_MAX_CNT);
            ASSERT_EQ(got.size(), 1u << 20);
        }
        // A close the peer held would last as long as the peer sends, without
        // end; half the session's time-out tells a bounded close from it on
        // a machine busy with other work.
        const auto start = Clock::now();
        EXPECT_EQ(Visa().viClose(m_vi), VI_SUCCESS);
        EXPECT_LT(MsSince(start), 1000);
        m_vi = 0;
    }
}

TEST_F(SocketSession, AttributesAreWrittenAtTheirOwnWidth) {
    ScriptedPeer peer(ReplyScript("x\n"));
    Open(peer, true, 2000);
    struct Row {
        const char* name;
        ViAttr attr;
        std::size_t width; // the standard type's size
        std::uint32_t value;
    } rows[] = {
        {"VI_ATTR_TMO_VALUE (ViUInt32)", VI_ATTR_TMO_VALUE, 4, 2000},
        {"VI_ATTR_RD_BUF_SIZE (ViUInt32)", VI_ATTR_RD_BUF_SIZE, 4, 65535},
        {"VI_ATTR_TERMCHAR_EN (ViBoolean)", VI_ATTR_TERMCHAR_EN, 2, 1},
        {"VI_ATTR_TERMCHAR (ViUInt8)", VI_ATTR_TERMCHAR, 1, 10},
        {"VI_ATTR_INTF_TYPE (ViUInt16)", VI_ATTR_INTF_TYPE, 2, 6},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // A variable at the very end of a heap block: AddressSanitizer
        // reports any byte written behind it.
        auto var = std::make_unique<unsigned char[]>(r.width);
        ASSERT_EQ(Visa().viGetAttribute(m_vi, r.attr, var.get()), VI_SUCCESS);
        // Without the sanitizer: the bytes behind the variable keep their value.
        unsigned char guarded[8];
        std::memset(guarded, 0xEE, sizeof guarded);
        ASSERT_EQ(Visa().viGetAttribute(m_vi, r.attr, guarded), VI_SUCCESS);
        for (std::size_t i = r.width; i < sizeof guarded; ++i)
            EXPECT_EQ(guarded[i], 0xEE) << "byte " << i;
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < r.width; ++i)
            value |= static_cast<std::uint32_t>(var[i]) << (8 * i);
        EXPECT_EQ(value, r.value);
    }
}

TEST_F(SocketSession, WritesAboveOneMebibyteAreSentWhole) {
    struct Row {
        const char* name;
        std::string text;
    } rows[] = {
        {"1 MiB of text and its line feed", std::string(1u << 20, 't') + "\n"},
        {"2,000,000 bytes", std::string(1999999, 'u') + "\n"},
        {"3 MiB", std::string(3u << 20, 'v')},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const std::size_t expected = r.text.size();
        ScriptedPeer peer([expected](int fd, int) {
            const std::string got = ScriptedPeer::ReadCount(fd, expected, 20000);
            const bool lineFeed = !got.empty() && got.back() == '\n';
            ScriptedPeer::Send(fd, std::to_string(got.size()) + (lineFeed ? " LF\n" : " -\n"));
            ScriptedPeer::WaitClosed(fd);
        });
        Open(peer, true, 20000);
        ViUInt32 sent = 0;
        EXPECT_EQ(Visa().viWrite(m_vi, reinterpret_cast<const ViByte*>(r.text.data()),
                                 static_cast<ViUInt32>(r.text.size()), &sent),
                  VI_SUCCESS);
        EXPECT_EQ(sent, expected);
        std::string reply;
        EXPECT_EQ(Read(reply), VI_SUCCESS_TERM_CHAR);
        EXPECT_EQ(reply, std::to_string(expected) + (r.text.back() == '\n' ? " LF\n" : " -\n"));
        EXPECT_EQ(Visa().viClose(m_vi), VI_SUCCESS);
        m_vi = 0;
    }
}

// A host whose port never completes the handshake (its listener's accept
// queue is full, so every SYN is dropped, as behind a firewall): the open
// gives up when its own open time-out has passed, so a search that links
// with a short wait is not held longer. An open time-out of 0, what
// standard clients pass, waits the default 2000 ms, time for a dropped SYN
// to be sent again.
TEST_F(SocketSession, TheOpenTimeOutBoundsAConnectThatIsNeverAnswered) {
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 0), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    // The one connection the queue holds, never accepted.
    const int filler = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_EQ(::connect(filler, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    pollfd queued{listener, POLLIN, 0};
    ASSERT_EQ(::poll(&queued, 1, 5000), 1);
    const std::string resource = "TCPIP::127.0.0.1::" + std::to_string(ntohs(address.sin_port)) + "::SOCKET";
    const struct {
        ViUInt32 openTimeout;
        long long least, most; // ms
    } rows[] = {{500, 480, 1500}, {1200, 1180, 1950}, {VI_TMO_IMMEDIATE, 1980, 3000}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.openTimeout);
        ViSession vi = 0;
        const auto t = Clock::now();
        EXPECT_EQ(Visa().viOpen(DefaultRM(), resource.c_str(), 1, r.openTimeout, &vi), VI_ERROR_TMO);
        const long long took = MsSince(t);
        EXPECT_GE(took, r.least);
        EXPECT_LT(took, r.most);
        if (vi != 0)
            Visa().viClose(vi);
    }
    ::close(filler);
    ::close(listener);
}

TEST(SocketClose, WhatThePeerStillSentIsReadAwayOnlyUntilTheCallersDeadline) {
    // The peer's bytes lie unread in the session's receive queue when it
    // closes: read away, the peer sees a clean end; left, a reset. A call
    // that closes within its own time-out reads them only while that lasts.
    using Deadline = qevisa::CDrainDeadline;
    struct Case {
        const char* what;
        long long deadlineMs; // from the close; 0 for none
        const char* end;
    };
    const std::vector<Case> cases = {{"no deadline", 0, "clean"},
                                     {"a deadline a second away", 1000, "clean"},
                                     {"a deadline passed", -1, "reset"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::atomic<bool> queued{false};
        std::atomic<bool> ended{false};
        std::string end;
        std::atomic<bool> closed{false};
        ScriptedPeer peer([&](int fd, int) {
            ScriptedPeer::Send(fd, std::string(1000, 'x'));
            const auto start = Clock::now();
            int unacknowledged = 1;
            while (::ioctl(fd, TIOCOUTQ, &unacknowledged) == 0 && unacknowledged > 0 && MsSince(start) < 5000)
                std::this_thread::yield();
            queued = true;
            while (!closed && MsSince(start) < 10000)
                std::this_thread::yield();
            // A reset ends the connection here; a clean end leaves it
            // waiting for this side's own close.
            tcp_info info{};
            socklen_t size = sizeof info;
            const auto after = Clock::now();
            bool reset = false;
            while (!reset && MsSince(after) < 1000) {
                reset = ::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &size) == 0 &&
                        info.tcpi_state == TCP_CLOSE;
                std::this_thread::yield();
            }
            end = reset ? "reset" : info.tcpi_state == TCP_CLOSE_WAIT ? "clean" : "other";
            ended = true;
        });
        qevisa::CSessionTCPIP session;
        ASSERT_EQ(session.OpenConnection(peer.Resource().c_str(), 1, 2000), VI_SUCCESS);
        const auto start = Clock::now();
        while (!queued && MsSince(start) < 10000)
            std::this_thread::yield();
        ASSERT_TRUE(queued);
        {
            const Deadline::Scope bound(c.deadlineMs == 0 ? Deadline::TimePoint{}
                                                          : std::chrono::steady_clock::now() +
                                                                std::chrono::milliseconds(c.deadlineMs));
            EXPECT_EQ(session.CloseConnection(), VI_SUCCESS);
        }
        closed = true;
        while (!ended && MsSince(start) < 10000)
            std::this_thread::yield();
        ASSERT_TRUE(ended);
        EXPECT_EQ(end, c.end);
    }
}
