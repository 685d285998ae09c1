// The VXI-11 session against the simulated generator's core channel (served
// by the system's RPC library) and against scripted hostile peers. The core
// port is handed over directly here; the portmapper is asked in
// Vxi11NamespaceTest.
#include "Elapsed.h"
#include "ResourceManager.h"
#include "ScriptedPeer.h"
#include "SessionHook.h"
#include "SessionVXI11.h"
#include "SimServer.h"
#include "Vxi11Rpc.h"
#include "Vxi11Server.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using qevisa::CSessionVXI11;
using visatest::Clock;
using visatest::MsSince;
using visatest::ScriptedPeer;

const std::string kIdentity = "Torvel,P9K,100234,1.0.3\n";

class Vxi11Session : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(core.Start("127.0.0.1", 0, false)); }

    ViStatus Link(const std::string& rsrc = "TCPIP::127.0.0.1::INSTR", ViUInt32 timeout = 2000) {
        return session.Connect(rsrc.c_str(), timeout, core.Port());
    }
    ViStatus Write(const std::string& text, ViUInt32* sent = nullptr) {
        ViUInt32 n = 0;
        const ViStatus status = session.Write(reinterpret_cast<const ViByte*>(text.data()),
                                              static_cast<ViUInt32>(text.size()), &n);
        if (sent != nullptr)
            *sent = n;
        return status;
    }
    ViStatus Read(ViUInt32 count, std::string& text) {
        std::vector<ViByte> buf(count);
        ViUInt32 got = 0;
        const ViStatus status = session.Read(buf.data(), count, &got);
        text.assign(buf.begin(), buf.begin() + got);
        return status;
    }
    std::string LastCall() const {
        const auto log = core.CallLog();
        return log.empty() ? std::string() : log.back();
    }

    p9ksim::SimServer sim;
    p9ksim::Vxi11Server core{sim};
    CSessionVXI11 session;
};

TEST_F(Vxi11Session, LinksWritesReadsAndDestroys) {
    ASSERT_EQ(Link(), VI_SUCCESS);
    ViUInt32 sent = 0;
    EXPECT_EQ(Write("*IDN?\n", &sent), VI_SUCCESS);
    EXPECT_EQ(sent, 6u);
    std::string reply;
    EXPECT_EQ(Read(1000, reply), VI_SUCCESS_TERM_CHAR);
    EXPECT_EQ(reply, kIdentity);
    EXPECT_EQ(core.OpenLinks(), 1);
    EXPECT_EQ(session.CloseConnection(), VI_SUCCESS);
    EXPECT_EQ(core.OpenLinks(), 0);
    EXPECT_EQ(core.CallLog(), (std::vector<std::string>{
                                  "create_link client=0 lock=0 lock_timeout=2000 device=inst0",
                                  "device_write io_timeout=3000 lock_timeout=3000 flags=8 size=6",
                                  "device_read size=1000 io_timeout=2000 lock_timeout=0 flags=0 term=0",
                                  "destroy_link",
                              }));
    EXPECT_EQ(Write("*IDN?\n"), VI_ERROR_CONN_LOST);
}

TEST_F(Vxi11Session, ALinkWhoseConnectionTheSessionDropsIsForgottenByTheInstrument) {
    // A reply later than the caller's time-out ends the link's connection
    // without destroy_link: the instrument frees the link once it reads
    // that end, as a real one does, and the session's next call links anew.
    ASSERT_EQ(Link(), VI_SUCCESS);
    ASSERT_EQ(Write("*IDN?\n"), VI_SUCCESS);
    p9ksim::Vxi11Options slow;
    slow.readDelayMs = 500;
    core.SetOptions(slow);
    ASSERT_EQ(session.SetAttribute(VI_ATTR_TMO_VALUE, 100), VI_SUCCESS);
    std::string reply;
    EXPECT_EQ(Read(1000, reply), VI_ERROR_TMO);
    const Clock::time_point dropped = Clock::now();
    while (core.OpenLinks() != 0 && MsSince(dropped) < 10000)
        std::this_thread::yield();
    EXPECT_EQ(core.OpenLinks(), 0);
    core.SetOptions({});
    ASSERT_EQ(session.SetAttribute(VI_ATTR_TMO_VALUE, 2000), VI_SUCCESS);
    EXPECT_EQ(Write("*IDN?\n"), VI_SUCCESS);
    EXPECT_EQ(core.OpenLinks(), 1);
    EXPECT_EQ(session.CloseConnection(), VI_SUCCESS);
    EXPECT_EQ(core.OpenLinks(), 0);
    const auto log = core.CallLog();
    EXPECT_EQ(std::count_if(log.begin(), log.end(),
                            [](const std::string& l) { return l.rfind("create_link", 0) == 0; }),
              2);
}

TEST_F(Vxi11Session, NamedDevicesAndRequestCounts) {
    ASSERT_EQ(Link("TCPIP0::127.0.0.1::GPIB0,5::INSTR"), VI_SUCCESS);
    EXPECT_EQ(core.CallLog().front(), "create_link client=0 lock=0 lock_timeout=2000 device=GPIB0,5");
    ASSERT_EQ(Write("*IDN?\n"), VI_SUCCESS);
    std::string part, rest;
    EXPECT_EQ(Read(5, part), VI_SUCCESS_MAX_CNT);
    EXPECT_EQ(Read(1000, rest), VI_SUCCESS_TERM_CHAR);
    EXPECT_EQ(part + rest, kIdentity);
}

TEST_F(Vxi11Session, LongWritesGoWholeInPiecesWithEndOnlyOnTheLast) {
    // A block longer than one call carries reaches the instrument whole: it
    // reads it back byte for byte and has no error to report.
    struct Case {
        uint32_t maxRecvSize;
        ViUInt32 data;
        std::vector<uint32_t> pieces; // sizes of the device_write calls
    };
    // The command is 'MEM:DATA "W1",#' with the length's digits, the
    // length, the data and a line feed.
    const std::vector<Case> cases = {
        {1u << 20, 100000, {65475, 34548}}, {1u << 20, 65453, {65475}}, {1000, 2500, {1000, 1000, 521}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.maxRecvSize) + " " + std::to_string(c.data));
        p9ksim::Vxi11Options options;
        options.maxRecvSize = c.maxRecvSize;
        core.SetOptions(options);
        ASSERT_EQ(Link(), VI_SUCCESS);
        std::string block(c.data, '\0');
        for (std::size_t i = 0; i < block.size(); ++i)
            block[i] = static_cast<char>(i * 7 + 3);
        const std::string length = std::to_string(block.size());
        const std::string command =
            "MEM:DATA \"W1\",#" + std::to_string(length.size()) + length + block + "\n";
        const std::size_t before = core.CallLog().size();
        ViUInt32 sent = 0;
        EXPECT_EQ(Write(command, &sent), VI_SUCCESS);
        EXPECT_EQ(sent, command.size());
        const std::vector<std::string> log = core.CallLog();
        const std::vector<std::string> writes(log.begin() + static_cast<std::ptrdiff_t>(before), log.end());
        std::vector<std::string> expected;
        for (std::size_t i = 0; i < c.pieces.size(); ++i)
            expected.push_back("device_write io_timeout=3000 lock_timeout=3000 flags=" +
                               std::string(i + 1 == c.pieces.size() ? "8" : "0") +
                               " size=" + std::to_string(c.pieces[i]));
        EXPECT_EQ(writes, expected);
        ASSERT_EQ(Write("MEM:DATA? \"W1\"\n"), VI_SUCCESS);
        std::string reply;
        EXPECT_EQ(Read(static_cast<ViUInt32>(block.size() + 100), reply), VI_SUCCESS_TERM_CHAR);
        EXPECT_TRUE(reply == "#" + std::to_string(length.size()) + length + block + "\n");
        ASSERT_EQ(Write("SYST:ERR?\n"), VI_SUCCESS);
        EXPECT_EQ(Read(1000, reply), VI_SUCCESS_TERM_CHAR);
        EXPECT_EQ(reply.substr(0, 3), "+0,");
        EXPECT_EQ(session.CloseConnection(), VI_SUCCESS);
    }
}

TEST_F(Vxi11Session, DeviceErrorsOfReadsKeepTheLink) {
    ASSERT_EQ(Link(), VI_SUCCESS);
    std::string reply;
    for (const auto& [error, status] : {std::pair{15, VI_ERROR_TMO}, std::pair{17, VI_ERROR_IO}}) {
        p9ksim::Vxi11Options options;
        options.readError = error;
        core.SetOptions(options);
        EXPECT_EQ(Read(100, reply), status) << error;
    }
    core.SetOptions({});
    EXPECT_EQ(Write("*IDN?\n"), VI_SUCCESS);
    EXPECT_EQ(Read(100, reply), VI_SUCCESS_TERM_CHAR);
    EXPECT_EQ(reply, kIdentity);
}

TEST_F(Vxi11Session, TheCallLogKeepsTheMostRecentCallsWithinItsBounds) {
    // A long run of queries (a soak) leaves the log at its bounds, holding
    // the last calls as they came.
    struct Case {
        const char* name;
        std::size_t lines;
        std::size_t bytes;
    };
    for (const Case& c : {Case{"lines", 8, 1u << 20}, Case{"bytes", 10000, 300}}) {
        SCOPED_TRACE(c.name);
        p9ksim::Vxi11Options options;
        options.logLines = c.lines;
        options.logBytes = c.bytes;
        core.SetOptions(options);
        ASSERT_EQ(Link(), VI_SUCCESS);
        std::vector<std::string> calls = {"create_link client=0 lock=0 lock_timeout=2000 device=inst0"};
        for (int i = 0; i < 20; ++i) {
            ASSERT_EQ(Write("*IDN?\n"), VI_SUCCESS);
            std::string reply;
            ASSERT_EQ(Read(static_cast<ViUInt32>(1000 + i), reply), VI_SUCCESS_TERM_CHAR);
            ASSERT_EQ(reply, kIdentity);
            calls.push_back("device_write io_timeout=3000 lock_timeout=3000 flags=8 size=6");
            calls.push_back("device_read size=" + std::to_string(1000 + i) +
                            " io_timeout=2000 lock_timeout=0 flags=0 term=0");
        }
        // The longest run of the last calls within both bounds.
        std::size_t kept = 0;
        std::size_t bytes = 0;
        while (kept < calls.size() && kept < c.lines &&
               bytes + calls[calls.size() - 1 - kept].size() <= c.bytes)
            bytes += calls[calls.size() - 1 - kept++].size();
        EXPECT_EQ(core.CallLog(),
                  std::vector<std::string>(calls.end() - static_cast<std::ptrdiff_t>(kept), calls.end()));
        EXPECT_EQ(session.CloseConnection(), VI_SUCCESS);
        core.SetOptions({});
    }
}

TEST_F(Vxi11Session, AttributesTimeOutAndTermination) {
    ASSERT_EQ(Link(), VI_SUCCESS);
    EXPECT_EQ(session.SetAttribute(VI_ATTR_TMO_VALUE, 500), VI_SUCCESS);
    ViUInt32 timeout = 0;
    EXPECT_EQ(session.GetAttribute(VI_ATTR_TMO_VALUE, &timeout), VI_SUCCESS);
    EXPECT_EQ(timeout, 500u);
    ViBoolean initially = 7;
    EXPECT_EQ(session.GetAttribute(VI_ATTR_TERMCHAR_EN, &initially), VI_SUCCESS);
    EXPECT_EQ(initially, VI_TRUE);
    // Both settings are taken and read back as set (pyvisa's
    // read_termination = None turns it off); the read below, made with it
    // off, still ends at the instrument's END and asks the same of the wire.
    for (const auto& [value, readBack] :
         {std::pair<ViAttrState, ViBoolean>{0, VI_FALSE}, {1, VI_TRUE}, {0, VI_FALSE}}) {
        EXPECT_EQ(session.SetAttribute(VI_ATTR_TERMCHAR_EN, value), VI_SUCCESS) << value;
        ViBoolean on = 7;
        EXPECT_EQ(session.GetAttribute(VI_ATTR_TERMCHAR_EN, &on), VI_SUCCESS);
        EXPECT_EQ(on, readBack) << value;
        // The link carries RPC records: it never stops at a line feed.
        ViBoolean linkOn = 7;
        EXPECT_EQ(viGetAttribute(session.LinkSession(), VI_ATTR_TERMCHAR_EN, &linkOn), VI_SUCCESS);
        EXPECT_EQ(linkOn, VI_FALSE);
    }
    ASSERT_EQ(Write("*IDN?;*IDN?\n"), VI_SUCCESS);
    std::string reply;
    EXPECT_EQ(Read(1000, reply), VI_SUCCESS_TERM_CHAR);
    EXPECT_EQ(LastCall(), "device_read size=1000 io_timeout=500 lock_timeout=0 flags=0 term=0");
    EXPECT_EQ(session.Clear(), VI_ERROR_NIMPL_OPER);
}

struct ExposedVxi11 : CSessionVXI11 {
    using CSessionVXI11::BuildRequest;
};

TEST(Vxi11Discovery, TransactionIdsRunFrom1000To1999) {
    ExposedVxi11 session;
    unsigned char request[64] = {};
    std::vector<uint32_t> ids;
    for (int i = 0; i < 1002; ++i) {
        ASSERT_EQ(session.BuildRequest(request, sizeof request), 56u);
        ids.push_back((uint32_t{request[0]} << 24) | (uint32_t{request[1]} << 16) |
                      (uint32_t{request[2]} << 8) | request[3]);
    }
    EXPECT_EQ(ids[0], 1000u);
    EXPECT_EQ(ids[1], 1001u);
    EXPECT_EQ(ids[999], 1999u);
    EXPECT_EQ(ids[1000], 1000u);
    EXPECT_EQ(ids[1001], 1001u);
}

TEST_F(Vxi11Session, RefusedLinkLeavesNoHandle) {
    p9ksim::Vxi11Options options;
    options.refuseLinks = true;
    core.SetOptions(options);
    const std::size_t before = qevisa::DefaultRM()->SessionCount();
    EXPECT_EQ(Link(), VI_ERROR_RSRC_BUSY);
    EXPECT_EQ(session.LinkSession(), 0u);
    EXPECT_EQ(qevisa::DefaultRM()->SessionCount(), before);
}

// Scripted core channels: each record the session sends is read whole and
// answered with the bytes the case gives.
std::string SessionWords(std::initializer_list<uint32_t> words) {
    std::string out;
    for (uint32_t w : words)
        qevisa::rpc::PutWord(out, w);
    return out;
}

std::string ReadRecord(int fd) {
    const std::string mark = ScriptedPeer::ReadCount(fd, 4);
    if (mark.size() != 4)
        return {};
    const uint32_t length = ((static_cast<uint32_t>(static_cast<unsigned char>(mark[0])) & 0x7F) << 24) |
                            (static_cast<uint32_t>(static_cast<unsigned char>(mark[1])) << 16) |
                            (static_cast<uint32_t>(static_cast<unsigned char>(mark[2])) << 8) |
                            static_cast<uint32_t>(static_cast<unsigned char>(mark[3]));
    return ScriptedPeer::ReadCount(fd, length);
}

void Reply(int fd, uint32_t xid, const std::string& body) {
    const std::string record = SessionWords({xid, 1, 0, 0, 0, 0}) + body;
    ScriptedPeer::Send(fd, qevisa::rpc::RecordMark(static_cast<uint32_t>(record.size())) + record);
}

void AcceptLink(int fd, std::string* call = nullptr) {
    const std::string record = ReadRecord(fd);
    if (call != nullptr)
        *call = record;
    Reply(fd, 1001, SessionWords({0, 7, 0, 1u << 20}));
}

// Answers the destroy_link that ends a link still held.
void EndLink(int fd) {
    if (!ReadRecord(fd).empty())
        Reply(fd, 1006, SessionWords({0}));
    ScriptedPeer::WaitClosed(fd);
}

TEST(Vxi11Peer, DeviceNamesArePaddedToWholeWords) {
    for (const auto& [name, pad] : {std::pair<std::string, int>{"ABCDE", 3}, {"ABCDEFGH", 0}}) {
        std::string call;
        ScriptedPeer peer([&call](int fd, int) {
            AcceptLink(fd, &call);
            EndLink(fd);
        });
        CSessionVXI11 session;
        const std::string rsrc = "TCPIP::127.0.0.1::" + name + "::INSTR";
        ASSERT_EQ(session.Connect(rsrc.c_str(), 2000, static_cast<uint16_t>(peer.Port())), VI_SUCCESS);
        EXPECT_EQ(call, SessionWords({1001, 0, 2, 395183, 1, 10, 0, 0, 0, 0, 0, 0, 2000,
                                      static_cast<uint32_t>(name.size())}) +
                            name + std::string(static_cast<std::size_t>(pad), '\0'));
        EXPECT_EQ(session.CloseConnection(), VI_SUCCESS);
    }
}

TEST(Vxi11Peer, HostileReadRepliesEndTheLinkAndTheNextCallMakesANewOne) {
    struct Case {
        const char* name;
        std::string body; // behind the reply header
        uint32_t xid;
    };
    const std::vector<Case> cases = {
        {"more data than asked", SessionWords({0, 4, 2000}) + std::string(2000, 'x'), 1003},
        {"seven bytes of padding", SessionWords({0, 4, 1}) + "x" + std::string(7, '\0'), 1003},
        {"the write's transaction", SessionWords({0, 4, 0}), 1002},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The first connection answers the read with the hostile reply; the
        // next is an instrument that takes a write.
        ScriptedPeer peer([&c](int fd, int index) {
            AcceptLink(fd);
            ReadRecord(fd);
            if (index == 0) {
                Reply(fd, c.xid, c.body);
                ScriptedPeer::WaitClosed(fd);
                return;
            }
            Reply(fd, 1002, SessionWords({0, 6}));
            EndLink(fd);
        });
        CSessionVXI11 session;
        ASSERT_EQ(session.Connect("TCPIP::127.0.0.1::INSTR", 2000, static_cast<uint16_t>(peer.Port())),
                  VI_SUCCESS);
        std::vector<ViByte> buf(100);
        ViUInt32 got = 99;
        EXPECT_EQ(session.Read(buf.data(), 100, &got), VI_ERROR_IO);
        const ViByte query[] = "*IDN?\n";
        EXPECT_EQ(session.Write(query, 6, &got), VI_SUCCESS);
        EXPECT_EQ(got, 6u);
        EXPECT_NE(session.LinkSession(), 0u);
        EXPECT_EQ(peer.Connections(), 2);
        EXPECT_EQ(session.CloseConnection(), VI_SUCCESS);
        // A closed session makes no link of its own.
        EXPECT_EQ(session.Write(query, 6, &got), VI_ERROR_CONN_LOST);
        EXPECT_EQ(peer.Connections(), 2);
    }
}

TEST(Vxi11Peer, ANullBufferIsRefusedWithoutACallOnTheLink) {
    std::vector<std::string> calls;
    {
        ScriptedPeer peer([&calls](int fd, int) {
            AcceptLink(fd);
            calls.push_back(ReadRecord(fd));
            Reply(fd, 1002, SessionWords({0, 6}));
            calls.push_back(ReadRecord(fd));
            Reply(fd, 1003, SessionWords({0, 4, 4}) + "ABC\n");
            EndLink(fd);
        });
        CSessionVXI11 session;
        ASSERT_EQ(session.Connect("TCPIP::127.0.0.1::INSTR", 2000, static_cast<uint16_t>(peer.Port())),
                  VI_SUCCESS);
        ViUInt32 n = 99;
        EXPECT_EQ(session.Read(nullptr, 100, &n), VI_ERROR_USER_BUF);
        EXPECT_EQ(n, 0u);
        n = 99;
        EXPECT_EQ(session.Write(nullptr, 6, &n), VI_ERROR_USER_BUF);
        EXPECT_EQ(n, 0u);
        // The link still carries the next exchange, its replies in order.
        const ViByte query[] = "*IDN?\n";
        EXPECT_EQ(session.Write(query, 6, &n), VI_SUCCESS);
        std::vector<ViByte> buf(100);
        EXPECT_EQ(session.Read(buf.data(), 100, &n), VI_SUCCESS_TERM_CHAR);
        EXPECT_EQ(std::string(buf.begin(), buf.begin() + n), "ABC\n");
        EXPECT_EQ(peer.Connections(), 1);
    }
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].substr(20, 4), SessionWords({qevisa::rpc::kDeviceWrite}));
    EXPECT_EQ(calls[0].substr(52), SessionWords({8, 6}) + "*IDN?\n" + std::string(2, '\0'));
    EXPECT_EQ(calls[1].substr(20, 4), SessionWords({qevisa::rpc::kDeviceRead}));
}

TEST(Vxi11Peer, RepliesAreAwaitedUntilTheIoTimeOut) {
    // A reply within the I/O time-out is taken; one later than it is not:
    // the caller has the time-out, and the next call finds a new link.
    ScriptedPeer peer([](int fd, int index) {
        AcceptLink(fd);
        ReadRecord(fd);
        std::this_thread::sleep_for(std::chrono::milliseconds(300)); // the instrument's own pace
        Reply(fd, 1003, SessionWords({0, 4, 4}) + (index == 0 ? "ABC\n" : "LATE"));
        if (index == 0) {
            ReadRecord(fd);
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            Reply(fd, 1003, SessionWords({0, 4, 4}) + "LATE");
        }
        EndLink(fd);
    });
    CSessionVXI11 session;
    ASSERT_EQ(session.Connect("TCPIP::127.0.0.1::INSTR", 2000, static_cast<uint16_t>(peer.Port())),
              VI_SUCCESS);
    ASSERT_EQ(session.SetAttribute(VI_ATTR_TMO_VALUE, 2000), VI_SUCCESS);
    std::vector<ViByte> buf(100);
    ViUInt32 got = 0;
    EXPECT_EQ(session.Read(buf.data(), 100, &got), VI_SUCCESS_TERM_CHAR);
    EXPECT_EQ(std::string(buf.begin(), buf.begin() + got), "ABC\n");
    ASSERT_EQ(session.SetAttribute(VI_ATTR_TMO_VALUE, 100), VI_SUCCESS);
    EXPECT_EQ(session.Read(buf.data(), 100, &got), VI_ERROR_TMO);
    EXPECT_EQ(got, 0u);
}

TEST(Vxi11Peer, ASilentInstrumentTimesOutAtTheIoTimeOutAndALateReplyIsNeverTaken) {
    // The first link never answers; the next one does.
    ScriptedPeer peer([](int fd, int index) {
        AcceptLink(fd);
        ReadRecord(fd);
        if (index == 0) {
            ScriptedPeer::WaitClosed(fd, 3000);
            return;
        }
        Reply(fd, 1003, SessionWords({0, 4, 4}) + "NEW\n");
        EndLink(fd);
    });
    CSessionVXI11 session;
    ASSERT_EQ(session.Connect("TCPIP::127.0.0.1::INSTR", 2000, static_cast<uint16_t>(peer.Port())),
              VI_SUCCESS);
    ASSERT_EQ(session.SetAttribute(VI_ATTR_TMO_VALUE, 300), VI_SUCCESS);
    std::vector<ViByte> buf(100);
    ViUInt32 got = 0;
    const auto start = Clock::now();
    EXPECT_EQ(session.Read(buf.data(), 100, &got), VI_ERROR_TMO);
    const long long elapsed = MsSince(start);
    EXPECT_GE(elapsed, 300 - 20);
    // Not the time-out and the margin a reply used to be awaited beyond it.
    EXPECT_LT(elapsed, 300 + static_cast<long long>(CSessionVXI11::kReplyMarginMs));
    EXPECT_EQ(session.Read(buf.data(), 100, &got), VI_SUCCESS_TERM_CHAR);
    EXPECT_EQ(std::string(buf.begin(), buf.begin() + got), "NEW\n");
    EXPECT_EQ(peer.Connections(), 2);
}

TEST(Vxi11Peer, TheTimeOutBoundsAWholeReadOfSeveralPiecesAndEveryWrite) {
    // Through the traffic hook a read of 6,000,000 bytes goes as several
    // device_reads; the instrument answers each in 250 ms, within the
    // 600 ms time-out, yet the call ends when that has passed since it
    // began. A write whose reply never comes ends at the caller's time-out.
    constexpr ViUInt32 kTimeout = 600;
    ScriptedPeer peer([](int fd, int index) {
        AcceptLink(fd);
        for (;;) {
            const std::string call = ReadRecord(fd);
            if (index > 0) {
                ScriptedPeer::WaitClosed(fd); // the write is left unanswered
                return;
            }
            if (call.size() < 48)
                return;
            const uint32_t size = (static_cast<uint32_t>(static_cast<unsigned char>(call[44])) << 24) |
                                  (static_cast<uint32_t>(static_cast<unsigned char>(call[45])) << 16) |
                                  (static_cast<uint32_t>(static_cast<unsigned char>(call[46])) << 8) |
                                  static_cast<uint32_t>(static_cast<unsigned char>(call[47]));
            std::this_thread::sleep_for(std::chrono::milliseconds(250)); // the instrument's own pace
            Reply(fd, 1003, SessionWords({0, 1, size}) + std::string(size, 'r'));
        }
    });
    for (const bool write : {false, true}) {
        SCOPED_TRACE(write ? "write" : "read");
        auto inner = std::make_unique<CSessionVXI11>();
        ASSERT_EQ(inner->Connect("TCPIP::127.0.0.1::INSTR", 2000, static_cast<uint16_t>(peer.Port())),
                  VI_SUCCESS);
        qevisa::CSessionHook session(std::move(inner));
        ASSERT_EQ(session.SetAttribute(VI_ATTR_TMO_VALUE, kTimeout), VI_SUCCESS);
        std::vector<ViByte> buf(6000000);
        ViUInt32 moved = 0;
        const auto start = Clock::now();
        const ViStatus status = write ? session.Write(buf.data(), 6, &moved)
                                      : session.Read(buf.data(), static_cast<ViUInt32>(buf.size()), &moved);
        const long long elapsed = MsSince(start);
        EXPECT_EQ(status, VI_ERROR_TMO);
        EXPECT_LT(moved, write ? 6u : buf.size());
        EXPECT_GE(elapsed, kTimeout - 20);
        EXPECT_LT(elapsed, 2 * kTimeout);
    }
}

TEST(Vxi11Peer, AReadWhoseReplyNeverEndsFailsWithinItsTimeOut) {
    // The reply announces a fragment of nearly 2 GiB and data nearly as long,
    // then streams without end: the read fails, and dropping the link it
    // came over does not wait for the peer to go quiet.
    constexpr ViUInt32 kTimeout = 300;
    ScriptedPeer peer([](int fd, int) {
        AcceptLink(fd);
        ReadRecord(fd);
        std::string head;
        qevisa::rpc::PutWord(head, 0x7FFFFFFF);
        ScriptedPeer::Send(fd, head + SessionWords({1003, 1, 0, 0, 0, 0, 0, 4, 0x7FFF0000}));
        ScriptedPeer::SendWithoutEnd(fd, 4u << 20);
    });
    for (const ViUInt32 count : {100u, 1u << 20}) {
        SCOPED_TRACE(count);
        CSessionVXI11 session;
        ASSERT_EQ(session.Connect("TCPIP::127.0.0.1::INSTR", 2000, static_cast<uint16_t>(peer.Port())),
                  VI_SUCCESS);
        ASSERT_EQ(session.SetAttribute(VI_ATTR_TMO_VALUE, kTimeout), VI_SUCCESS);
        for (int round = 0; round < 4; ++round) {
            std::vector<ViByte> buf(count);
            ViUInt32 got = 0;
            const auto start = Clock::now();
            const ViStatus status = session.Read(buf.data(), count, &got);
            const long long elapsed = MsSince(start);
            EXPECT_TRUE(status == VI_ERROR_IO || status == VI_ERROR_TMO) << status;
            // Within its time-out, not a second one: the peer sends for ever.
            EXPECT_LT(elapsed, 2 * kTimeout);
        }
        EXPECT_EQ(session.CloseConnection(), VI_SUCCESS);
    }
}

TEST(Vxi11Peer, WriteErrorWordsAndSizes) {
    struct Case {
        uint32_t error;
        uint32_t size;
        ViStatus status;
        ViUInt32 count;
    };
    // Sizes the instrument took, call by call; what it did not take goes
    // again in the next call, and a call taking nothing ends the write.
    const std::vector<Case> cases = {{0, 6, VI_SUCCESS, 6},
                                     {0, 4, VI_SUCCESS, 6},
                                     {15, 3, VI_ERROR_TMO, 3},
                                     {4, 0, VI_ERROR_IO, 0},
                                     {0, 0, VI_ERROR_IO, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.error) + " " + std::to_string(c.size));
        std::vector<std::string> calls;
        {
            ScriptedPeer peer([&c, &calls](int fd, int) {
                AcceptLink(fd);
                calls.push_back(ReadRecord(fd));
                Reply(fd, 1002, SessionWords({c.error, c.size}));
                if (c.error == 0 && c.size == 4) {
                    calls.push_back(ReadRecord(fd));
                    Reply(fd, 1002, SessionWords({0, 2}));
                }
                EndLink(fd);
            });
            CSessionVXI11 session;
            ASSERT_EQ(session.Connect("TCPIP::127.0.0.1::INSTR", 2000, static_cast<uint16_t>(peer.Port())),
                      VI_SUCCESS);
            const ViByte query[] = "*IDN?\n";
            ViUInt32 sent = 99;
            EXPECT_EQ(session.Write(query, 6, &sent), c.status);
            EXPECT_EQ(sent, c.count);
        }
        // The flags and data words of each call: END with the last piece only.
        std::vector<std::string> tails;
        for (const std::string& call : calls)
            tails.push_back(call.size() >= 52 ? call.substr(52) : call);
        std::vector<std::string> expected = {SessionWords({8, 6}) + "*IDN?\n" + std::string(2, '\0')};
        if (c.error == 0 && c.size == 4)
            expected.push_back(SessionWords({8, 2}) + "?\n" + std::string(2, '\0'));
        EXPECT_EQ(tails, expected);
    }
}

TEST(Vxi11Peer, AfterAFailureDropsTheLinkAttributesAnswerAsBefore) {
    // The first link is cut under a read; the next is an instrument that
    // takes a write.
    ScriptedPeer peer([](int fd, int index) {
        AcceptLink(fd);
        ReadRecord(fd);
        if (index == 0)
            return; // closes the connection
        Reply(fd, 1002, SessionWords({0, 6}));
        EndLink(fd);
    });
    CSessionVXI11 session;
    ASSERT_EQ(session.Connect("TCPIP::127.0.0.1::INSTR", 2000, static_cast<uint16_t>(peer.Port())),
              VI_SUCCESS);
    ASSERT_EQ(session.SetAttribute(VI_ATTR_TMO_VALUE, 700), VI_SUCCESS);
    // What a new socket session answers, and a set it refuses.
    struct Get {
        ViAttr attr;
        ViUInt32 value; // written at the attribute's own width
    };
    const std::vector<Get> gets = {{VI_ATTR_TERMCHAR, 10},
                                   {VI_ATTR_INTF_TYPE, 6},
                                   {VI_ATTR_RD_BUF_SIZE, 65535},
                                   {VI_ATTR_TERMCHAR_EN, 1},
                                   {VI_ATTR_TMO_VALUE, 700}};
    struct Set {
        ViAttr attr;
        ViAttrState value;
        ViStatus status;
    };
    const std::vector<Set> sets = {{VI_ATTR_TERMCHAR, 10, VI_SUCCESS},
                                   {VI_ATTR_TERMCHAR, 13, VI_ERROR_NSUP_ATTR_STATE},
                                   {VI_ATTR_ASRL_BAUD, 9600, VI_ERROR_NSUP_ATTR}};
    const auto expectAnswers = [&] {
        for (const Get& g : gets) {
            SCOPED_TRACE(g.attr);
            ViUInt32 got = 0;
            EXPECT_EQ(session.GetAttribute(g.attr, &got), VI_SUCCESS);
            EXPECT_EQ(got, g.value);
        }
        ViUInt32 none = 0;
        EXPECT_EQ(session.GetAttribute(VI_ATTR_ASRL_BAUD, &none), VI_ERROR_NSUP_ATTR);
        for (const Set& s : sets) {
            SCOPED_TRACE(s.value);
            EXPECT_EQ(session.SetAttribute(s.attr, s.value), s.status);
        }
    };
    {
        SCOPED_TRACE("linked");
        expectAnswers();
    }
    std::vector<ViByte> buf(100);
    ViUInt32 n = 0;
    EXPECT_EQ(session.Read(buf.data(), 100, &n), VI_ERROR_CONN_LOST);
    EXPECT_EQ(session.LinkSession(), 0u);
    {
        SCOPED_TRACE("after the failure");
        expectAnswers();
    }
    // Attributes make no link; the next write does.
    EXPECT_EQ(peer.Connections(), 1);
    const ViByte query[] = "*IDN?\n";
    EXPECT_EQ(session.Write(query, 6, &n), VI_SUCCESS);
    EXPECT_EQ(peer.Connections(), 2);
    expectAnswers();
}

TEST_F(Vxi11Session, RepliesToAClientThatClosedItsConnectionLeaveTheInstrumentServing) {
    // The RPC library writes replies with plain write(): to a connection the
    // client has closed and reset, that raises SIGPIPE, which would end the
    // whole process serving the instrument.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(core.Port());
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    namespace rpc = qevisa::rpc;
    std::string link = rpc::CallHeader(1, rpc::kCoreProgram, rpc::kCoreVersion, rpc::kCreateLink);
    for (uint32_t w : {0u, 0u, 0u, 5u})
        rpc::PutWord(link, w);
    link += std::string("inst0\0\0\0", 8);
    ScriptedPeer::Send(fd, rpc::RecordMark(static_cast<uint32_t>(link.size())) + link);
    const std::string linked = ReadRecord(fd);
    ASSERT_GE(linked.size(), 32u);
    const uint32_t lid = (uint32_t{static_cast<unsigned char>(linked[28])} << 24) |
                         (uint32_t{static_cast<unsigned char>(linked[29])} << 16) |
                         (uint32_t{static_cast<unsigned char>(linked[30])} << 8) |
                         static_cast<unsigned char>(linked[31]);
    p9ksim::Vxi11Options slow;
    slow.readDelayMs = 200;
    core.SetOptions(slow);
    // Two reads in a row, then the connection closed: the first reply meets
    // the closed end and draws a reset, the second is written to it.
    std::string reads;
    for (uint32_t xid : {2u, 3u}) {
        std::string read = rpc::CallHeader(xid, rpc::kCoreProgram, rpc::kCoreVersion, rpc::kDeviceRead);
        for (uint32_t w : {lid, 1000u, 2000u, 0u, 0u, 0u})
            rpc::PutWord(read, w);
        reads += rpc::RecordMark(static_cast<uint32_t>(read.size())) + read;
    }
    ScriptedPeer::Send(fd, reads);
    ::close(fd);
    // The instrument then forgets that link and still serves a new one.
    const Clock::time_point closed = Clock::now();
    while (core.OpenLinks() != 0 && MsSince(closed) < 10000)
        std::this_thread::yield();
    EXPECT_EQ(core.OpenLinks(), 0);
    core.SetOptions({});
    ASSERT_EQ(Link(), VI_SUCCESS);
    ASSERT_EQ(Write("*IDN?\n"), VI_SUCCESS);
    std::string reply;
    EXPECT_EQ(Read(1000, reply), VI_SUCCESS_TERM_CHAR);
    EXPECT_EQ(reply, kIdentity);
}

TEST(Vxi11Peer, AnUnansweredOrTricklingGoodbyeHoldsTheCloseForTheTimeOutOnly) {
    // The destroy_link reply never comes, or comes in pieces as a reader
    // takes them (mark, words, verifier, then 3 KiB of trailing bytes),
    // each within the time-out, the whole reply many time-outs later: the
    // close waits the time-out in all.
    const struct {
        bool trickles;
        ViUInt32 timeout;
    } cases[] = {{false, 100}, {false, 400}, {true, 200}, {true, 500}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.trickles ? "trickling" : "unanswered") + ", time-out " +
                     std::to_string(c.timeout));
        ScriptedPeer peer([&c](int fd, int) {
            AcceptLink(fd);
            ReadRecord(fd); // destroy_link
            if (c.trickles) {
                const std::string record = SessionWords({1006, 1, 0, 0, 0, 0, 0}) + std::string(3072, '\0');
                const std::string reply =
                    qevisa::rpc::RecordMark(static_cast<uint32_t>(record.size())) + record;
                std::size_t at = 0;
                for (const std::size_t piece : {4, 4, 4, 4, 8, 4, 4, 1024, 1024, 1024}) {
                    ScriptedPeer::Send(fd, reply.substr(at, piece));
                    at += piece;
                    ScriptedPeer::WaitClosed(fd, static_cast<int>(c.timeout * 4 / 5));
                }
            }
            ScriptedPeer::WaitClosed(fd);
        });
        CSessionVXI11 session;
        ASSERT_EQ(session.Connect("TCPIP::127.0.0.1::INSTR", 2000, static_cast<uint16_t>(peer.Port())),
                  VI_SUCCESS);
        ASSERT_EQ(session.SetAttribute(VI_ATTR_TMO_VALUE, c.timeout), VI_SUCCESS);
        const auto start = Clock::now();
        EXPECT_EQ(session.CloseConnection(), VI_SUCCESS);
        const long long elapsed = MsSince(start);
        EXPECT_GE(elapsed, c.timeout - 20);
        EXPECT_LT(elapsed, c.timeout + 700);
        EXPECT_EQ(session.LinkSession(), 0u);
    }
}

TEST(Vxi11Peer, AReadReplyCutOffInItsDataHandsBackWhatCameIntoTheBuffer) {
    // The reply announces its data and sends part of them, then stalls or
    // closes its connection: the data that came are handed back with the
    // failure, as a socket's read hands back what came before its time-out,
    // however the reply is cut into fragments and however short it is.
    constexpr ViUInt32 kCount = 4096;
    constexpr ViByte kPattern = 0xA5;
    constexpr uint32_t kLastFragment = 0x80000000u;
    std::string data;
    for (int i = 0; i < 1000; ++i)
        data.push_back(static_cast<char>('a' + i % 26));
    const struct {
        const char* name;
        uint32_t length; // data announced (a multiple of 4: no padding)
        uint32_t first;  // data in the first fragment; the rest in a second, last one
        bool firstEnds;  // with all the data in the first: it is the record's last
        uint32_t sent;   // data sent before the peer stalls or closes
        bool closes;
        ViStatus status;
    } cases[] = {
        {"stalls", 1000, 1000, true, 500, false, VI_ERROR_TMO},
        {"closes", 1000, 1000, true, 500, true, VI_ERROR_CONN_LOST},
        {"in a fragment not the last, stalls", 1000, 1000, false, 500, false, VI_ERROR_TMO},
        {"in a fragment not the last, closes", 1000, 1000, false, 500, true, VI_ERROR_CONN_LOST},
        {"short, stalls", 100, 100, true, 50, false, VI_ERROR_TMO},
        {"short, closes", 100, 100, true, 50, true, VI_ERROR_CONN_LOST},
        {"short, in a fragment not the last, stalls", 100, 100, false, 50, false, VI_ERROR_TMO},
        {"over two fragments, stalls", 1000, 300, false, 500, false, VI_ERROR_TMO},
        {"over two fragments, closes", 1000, 300, false, 500, true, VI_ERROR_CONN_LOST},
        {"over two short fragments, stalls", 100, 40, false, 70, false, VI_ERROR_TMO},
        {"over two fragments, cut in the first, closes", 1000, 300, false, 200, true, VI_ERROR_CONN_LOST},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedPeer peer([&c, &data](int fd, int) {
            AcceptLink(fd);
            ReadRecord(fd); // device_read
            const bool split = c.first < c.length;
            std::string wire;
            qevisa::rpc::PutWord(wire, (split || !c.firstEnds ? 0u : kLastFragment) | (36 + c.first));
            wire += SessionWords({1003, 1, 0, 0, 0, 0, 0, 4, c.length});
            wire += data.substr(0, std::min(c.sent, c.first));
            if (split && c.sent > c.first) {
                qevisa::rpc::PutWord(wire, kLastFragment | (c.length - c.first));
                wire += data.substr(c.first, c.sent - c.first);
            }
            ScriptedPeer::Send(fd, wire);
            if (!c.closes)
                ScriptedPeer::WaitClosed(fd);
        });
        CSessionVXI11 session;
        ASSERT_EQ(session.Connect("TCPIP::127.0.0.1::INSTR", 2000, static_cast<uint16_t>(peer.Port())),
                  VI_SUCCESS);
        ASSERT_EQ(session.SetAttribute(VI_ATTR_TMO_VALUE, 300), VI_SUCCESS);
        std::vector<ViByte> buf(kCount, kPattern);
        ViUInt32 got = 99;
        EXPECT_EQ(session.Read(buf.data(), kCount, &got), c.status);
        ASSERT_LE(got, kCount);
        EXPECT_EQ(got, c.sent);
        EXPECT_EQ(std::string(buf.begin(), buf.begin() + got), data.substr(0, got));
        EXPECT_EQ(std::count(buf.begin() + got, buf.end(), kPattern), std::ptrdiff_t{kCount - got})
            << "bytes beyond those handed back were written";
        EXPECT_EQ(session.CloseConnection(), VI_SUCCESS);
    }
}

} // namespace
