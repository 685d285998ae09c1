// Traffic monitors watching hooked sessions, in this process and in another.
#include "Elapsed.h"
#include "LeftBlock.h"
#include "ScriptedPeer.h"
#include "SharedObject.h"
#include "VisaBinding.h"
#include "VisaText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <thread>
#include <vector>

using visatest::Clock;
using visatest::DefaultRM;
using visatest::MsSince;
using visatest::ScriptedPeer;
using visatest::Visa;

namespace {

struct Event {
    ViStatus status;
    std::string data;
};

// Reads from a monitor until n records or markers arrived (time-outs of the
// quiet monitor, VI_ERROR_RSRC_BUSY, are skipped).
std::vector<Event> Watch(ViSession monitor, std::size_t n, ViUInt32 count = 1024) {
    std::vector<Event> events;
    const auto start = Clock::now();
    while (events.size() < n && MsSince(start) < 5000) {
        std::string buf(count, '\0');
        ViUInt32 got = 0;
        const ViStatus s = Visa().viRead(monitor, reinterpret_cast<ViByte*>(buf.data()), count, &got);
        if (s == VI_ERROR_RSRC_BUSY)
            continue;
        events.push_back({s, buf.substr(0, got)});
    }
    return events;
}

ViSession OpenSession(const std::string& rsrc) {
    ViSession vi = 0;
    EXPECT_EQ(Visa().viOpen(DefaultRM(), rsrc.c_str(), 1, 2000, &vi), VI_SUCCESS);
    Visa().viSetAttribute(vi, VI_ATTR_TERMCHAR_EN, 1);
    Visa().viSetAttribute(vi, VI_ATTR_TMO_VALUE, 2000);
    return vi;
}

ViStatus WriteText(ViSession vi, const std::string& text) {
    ViUInt32 n = 0;
    return Visa().viWrite(vi, reinterpret_cast<const ViByte*>(text.data()),
                          static_cast<ViUInt32>(text.size()), &n);
}

// The traffic block the library opens for the peer's resource.
std::string BlockName(const ScriptedPeer& peer) {
    return qevisa::CanonicalRsrc(peer.Resource());
}

// The next record a monitor hands out, past the direction markers.
Event NextRecord(ViSession monitor, ViUInt32 count = 1024) {
    for (;;) {
        const std::vector<Event> events = Watch(monitor, 1, count);
        if (events.empty() || events[0].status != VI_ERROR_TMO)
            return events.empty() ? Event{VI_ERROR_RSRC_BUSY, ""} : events[0];
    }
}

// A program's query and the instrument's reply on vi (Reply20's peer), each
// taken by the monitor before the next transfer, so that none is dropped.
void ExpectQueryMirrored(ViSession vi, ViSession monitor) {
    EXPECT_EQ(WriteText(vi, "Q?\n"), VI_SUCCESS);
    EXPECT_EQ(NextRecord(monitor).data, "Q?\n");
    ViByte buf[64];
    ViUInt32 got = 0;
    EXPECT_EQ(Visa().viRead(vi, buf, sizeof buf, &got), VI_SUCCESS_TERM_CHAR);
    EXPECT_EQ(NextRecord(monitor).data, "0123456789abcdefghi\n");
}

// A monitor on a resource whose block cannot be used: opened all the same,
// it finds nothing whatever went by, after a read's whole wait, and keeps
// the direction of a block nothing was published to.
void ExpectSeesNothing(ViSession monitor) {
    ViByte buf[64];
    ViUInt32 got = 4242;
    const auto start = Clock::now();
    EXPECT_EQ(Visa().viRead(monitor, buf, sizeof buf, &got), VI_ERROR_RSRC_BUSY);
    EXPECT_GE(MsSince(start), 100);
    EXPECT_EQ(got, 0u);
    ViUInt32 direction = 4242;
    EXPECT_EQ(Visa().viGetAttribute(monitor, VI_ATTR_MONITOR_DIRECTION, &direction), VI_SUCCESS);
    EXPECT_EQ(direction, 0u);
}

ScriptedPeer::Script Reply20() {
    return [](int fd, int) {
        while (!ScriptedPeer::ReadLine(fd, 3000).empty())
            ScriptedPeer::Send(fd, "0123456789abcdefghi\n");
    };
}

// A monitor job's start: opens the monitor on rsrc and tells the parent
// through fd whether it is ready ('R') or failed ('F').
ViSession OpenMonitorAndTell(const std::string& rsrc, int fd) {
    ViSession mon = 0;
    const ViStatus s = Visa().viOpen(DefaultRM(), (rsrc + "::HOOK").c_str(), 0, 0, &mon);
    const char ready = s == VI_SUCCESS ? 'R' : 'F';
    if (::write(fd, &ready, 1) != 1)
        ::_exit(2);
    return mon;
}

// A monitor job's end: the report to the parent, the monitor closed.
[[noreturn]] void ReportAndEnd(ViSession mon, int fd, const std::string& report) {
    if (::write(fd, report.data(), report.size()) < 0)
        ::_exit(3);
    Visa().viClose(mon);
    ::_exit(0);
}

// The monitor process's job: open a monitor on rsrc, tell the parent through
// fd, then with watch > 0 report that many events, one a line.
[[noreturn]] void RunMonitorProcess(const std::string& rsrc, std::size_t watch, int fd) {
    const ViSession mon = OpenMonitorAndTell(rsrc, fd);
    if (watch == 0) {
        for (;;)
            ::pause();
    }
    for (const Event& e : Watch(mon, watch)) {
        const std::string line = std::to_string(e.status) + " " + e.data.substr(0, e.data.find('\n')) + "\n";
        if (::write(fd, line.data(), line.size()) < 0)
            ::_exit(3);
    }
    Visa().viClose(mon);
    ::_exit(0);
}

// The totals job: a monitor that reads records of up to 2 MiB until it saw
// the given bytes in each direction, then reports "<written> <read> <largest
// record> <drops> <records with an error status>".
[[noreturn]] void RunTotalsMonitor(const std::string& rsrc, std::size_t bytes, int fd) {
    const ViSession mon = OpenMonitorAndTell(rsrc, fd);
    std::size_t moved[2] = {0, 0};
    std::size_t largest = 0, drops = 0, odd = 0;
    std::string buf(2 * qevisa::kTrafficDataSize, '\0');
    auto quiet = Clock::now();
    while ((moved[0] < bytes || moved[1] < bytes) && MsSince(quiet) < 10000) {
        ViUInt32 got = 0;
        const ViStatus st = Visa().viRead(mon, reinterpret_cast<ViByte*>(buf.data()),
                                          static_cast<ViUInt32>(buf.size()), &got);
        if (st == VI_ERROR_IO)
            ++drops;
        if (got == 0)
            continue;
        quiet = Clock::now();
        ViUInt32 direction = 0;
        Visa().viGetAttribute(mon, VI_ATTR_MONITOR_DIRECTION, &direction);
        moved[direction != 0 ? 0 : 1] += got;
        largest = std::max<std::size_t>(largest, got);
        odd += st < VI_SUCCESS ? 1 : 0;
    }
    ReportAndEnd(mon, fd,
                 std::to_string(moved[0]) + " " + std::to_string(moved[1]) + " " + std::to_string(largest) +
                     " " + std::to_string(drops) + " " + std::to_string(odd));
}

// The slow job: a monitor that takes the first 4 KiB piece of a record, then
// stops reading until a byte arrives on inFd, then reports the next events
// (status, size and first byte, one a line) up to the given number.
[[noreturn]] void RunSlowMonitor(const std::string& rsrc, std::size_t events, int fd, int inFd) {
    const ViSession mon = OpenMonitorAndTell(rsrc, fd);
    std::string report;
    bool paused = false;
    for (const auto start = Clock::now(); events > 0 && MsSince(start) < 20000;) {
        std::string buf(4096, '\0');
        ViUInt32 got = 0;
        const ViStatus st = Visa().viRead(mon, reinterpret_cast<ViByte*>(buf.data()), 4096, &got);
        if (st == VI_ERROR_RSRC_BUSY || st == VI_ERROR_TMO)
            continue;
        report +=
            std::to_string(st) + " " + std::to_string(got) + " " + (got > 0 ? buf.substr(0, 1) : "-") + "\n";
        --events;
        if (!paused) {
            paused = true;
            char go = 0;
            if (::write(fd, "P", 1) != 1 || ::read(inFd, &go, 1) != 1)
                ::_exit(3);
        }
    }
    ReportAndEnd(mon, fd, report);
}

constexpr const char* kMonitorVariable = "QEVISA_TEST_MONITOR";

// The monitor process is this test program started again: a forked copy of a
// process with threads may find a lock held for ever (the allocator's, the
// library's), so the child only calls exec and the job starts here, before
// any test or thread.
[[maybe_unused]] const bool gMonitorProcess = [] {
    const char* job = std::getenv(kMonitorVariable); // "<kind> <fd> <in fd> <number> <resource>"
    if (!job)
        return false;
    char kind = 0;
    int fd = -1, inFd = -1;
    std::size_t number = 0;
    int used = 0;
    if (std::sscanf(job, "%c %d %d %zu %n", &kind, &fd, &inFd, &number, &used) < 4)
        ::_exit(4);
    if (kind == 'T')
        RunTotalsMonitor(job + used, number, fd);
    if (kind == 'S')
        RunSlowMonitor(job + used, number, fd, inFd);
    RunMonitorProcess(job + used, number, fd);
}();

// Starts a monitor process of the kind: 'W' watches (RunMonitorProcess), 'T'
// counts totals, 'S' is the slow monitor reading on after a byte on *inFd.
pid_t StartMonitorJob(char kind, const std::string& rsrc, std::size_t number, int& readFd,
                      int* inFd = nullptr) {
    int fds[2];
    int back[2] = {-1, -1};
    if (::pipe(fds) != 0 || (inFd != nullptr && ::pipe(back) != 0))
        return -1;
    // Everything the child needs is built before the fork.
    std::string job = std::string(kMonitorVariable) + "=" + kind + " " + std::to_string(fds[1]) + " " +
                      std::to_string(back[0]) + " " + std::to_string(number) + " " + rsrc;
    std::string self = "/proc/self/exe";
    char* argv[] = {self.data(), nullptr};
    std::vector<char*> envp;
    for (char** e = environ; *e; ++e)
        envp.push_back(*e);
    envp.push_back(job.data());
    envp.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        if (back[1] >= 0)
            ::close(back[1]);
        ::execve(argv[0], argv, envp.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    if (back[0] >= 0)
        ::close(back[0]);
    if (inFd != nullptr)
        *inFd = back[1];
    readFd = fds[0];
    char ready = 0;
    if (pid < 0 || ::read(readFd, &ready, 1) != 1 || ready != 'R')
        return -1;
    return pid;
}

pid_t StartMonitorProcess(const std::string& rsrc, std::size_t watch, int& readFd) {
    return StartMonitorJob('W', rsrc, watch, readFd);
}

// Waits until no monitor still takes the block's current record.
bool WaitUntilTaken(const std::string& rsrc) {
    qevisa::CSharedObject block;
    if (!block.Open(rsrc))
        return false;
    const auto start = Clock::now();
    for (;;) {
        if (!block.Lock())
            return false;
        const bool taken = block.Header()->pending == 0;
        block.Unlock();
        if (taken)
            return true;
        if (MsSince(start) > 10000)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

std::string ReadAll(int fd) {
    std::string out;
    char buf[512];
    ssize_t n = 0;
    while ((n = ::read(fd, buf, sizeof buf)) > 0)
        out.append(buf, static_cast<std::size_t>(n));
    ::close(fd);
    return out;
}

} // namespace

TEST(TrafficMonitor, AnotherProcessSeesWriteAndReadWithDirectionMarkers) {
    ScriptedPeer peer(Reply20());
    int fd = -1;
    const pid_t child = StartMonitorProcess(peer.Resource(), 4, fd);
    ASSERT_GT(child, 0);
    const ViSession vi = OpenSession(peer.Resource());
    ASSERT_EQ(WriteText(vi, "MEAS:VOLT\n"), VI_SUCCESS);
    // Give the other process all the time it needs to take the record, so the
    // hook's bounded wait never decides the outcome on a busy machine.
    EXPECT_TRUE(WaitUntilTaken(BlockName(peer)));
    ViByte buf[64];
    ViUInt32 got = 0;
    ASSERT_EQ(Visa().viRead(vi, buf, sizeof buf, &got), VI_SUCCESS_TERM_CHAR);
    ASSERT_EQ(got, 20u);
    const std::string report = ReadAll(fd);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_EQ(Visa().viClose(vi), VI_SUCCESS);
    const std::string expected = std::to_string(VI_ERROR_TMO) + " \n" + std::to_string(VI_SUCCESS) +
                                 " MEAS:VOLT\n" + std::to_string(VI_ERROR_TMO) + " \n" +
                                 std::to_string(VI_SUCCESS_TERM_CHAR) + " 0123456789abcdefghi\n";
    EXPECT_EQ(report, expected);
}

TEST(TrafficMonitor, RecordsInPiecesClearAndDirection) {
    ScriptedPeer peer(Reply20());
    ViSession mon = 0;
    ASSERT_EQ(Visa().viOpen(DefaultRM(), (peer.Resource() + "::hook").c_str(), 0, 0, &mon), VI_SUCCESS);
    const ViSession vi = OpenSession(peer.Resource());
    ASSERT_EQ(WriteText(vi, "ABCDEFGHI\n"), VI_SUCCESS);
    ViUInt32 direction = 7;
    EXPECT_EQ(Visa().viGetAttribute(mon, VI_ATTR_MONITOR_DIRECTION, &direction), VI_SUCCESS);
    EXPECT_EQ(direction, 0u); // not looked at yet; the change marker is now suppressed
    const std::vector<Event> pieces = Watch(mon, 3, 4);
    ASSERT_EQ(pieces.size(), 3u);
    EXPECT_EQ(pieces[0].data, "ABCD");
    EXPECT_EQ(pieces[0].status, VI_SUCCESS);
    EXPECT_EQ(pieces[1].data, "EFGH");
    EXPECT_EQ(pieces[2].data, "I\n");
    EXPECT_EQ(pieces[2].status, VI_SUCCESS);
    EXPECT_EQ(Visa().viGetAttribute(mon, VI_ATTR_MONITOR_DIRECTION, &direction), VI_SUCCESS);
    EXPECT_EQ(direction, 1u);

    ASSERT_EQ(Visa().viClear(vi), VI_SUCCESS);
    ViByte buf[16];
    ViUInt32 got = 99;
    EXPECT_EQ(Visa().viRead(mon, buf, sizeof buf, &got), VI_ERROR_ABORT);
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(Visa().viWrite(mon, buf, 4, &got), VI_SUCCESS);
    EXPECT_EQ(Visa().viSetAttribute(mon, VI_ATTR_TMO_VALUE, 5), VI_ERROR_NSUP_ATTR);
    EXPECT_EQ(Visa().viClose(vi), VI_SUCCESS);
    EXPECT_EQ(Visa().viClose(mon), VI_SUCCESS);
}

TEST(TrafficMonitor, KilledMonitorDoesNotHoldUpTheInstrument) {
    ScriptedPeer peer([](int fd, int) { ScriptedPeer::WaitClosed(fd); });
    int fd = -1;
    const pid_t child = StartMonitorProcess(peer.Resource(), 0, fd);
    ASSERT_GT(child, 0);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(fd);
    const ViSession vi = OpenSession(peer.Resource());
    std::vector<long long> times;
    for (int i = 0; i < 3; ++i) {
        const auto t = Clock::now();
        EXPECT_EQ(WriteText(vi, "*CLS\n"), VI_SUCCESS);
        times.push_back(MsSince(t));
    }
    // The dead monitor's record is given up after the bound and the monitor
    // is dropped, so nothing waits for it any more.
    EXPECT_LT(times[1], 1000);
    qevisa::CSharedObject block;
    ASSERT_TRUE(block.Open(BlockName(peer)));
    ASSERT_TRUE(block.Lock());
    EXPECT_EQ(block.Header()->monitors, 0u);
    EXPECT_EQ(block.Header()->pending, 0u);
    block.Unlock();
    block.Close();
    EXPECT_EQ(Visa().viClose(vi), VI_SUCCESS);
    // The dead process never closed its hold on the block; the last close
    // here still removes the name, so no crash leaves it behind for good.
    const std::string name = qevisa::CSharedObject::ObjectName(BlockName(peer));
    const int left = ::shm_open(name.c_str(), O_RDONLY, 0);
    EXPECT_LT(left, 0);
    if (left >= 0) {
        ::close(left);
        ::shm_unlink(name.c_str());
    }
}

TEST(TrafficMonitor, UnusableBlockLeavesTheMonitorBlindAndPassesTrafficThrough) {
    ScriptedPeer peer(Reply20());
    // An object of that name that never becomes a traffic block: a process
    // still running is making it (it holds the object's lock) and never
    // finishes.
    const std::string name = qevisa::CSharedObject::ObjectName(BlockName(peer));
    const int blocker = visatest::CreateBlockObject(name);
    ASSERT_GE(blocker, 0);
    ASSERT_EQ(::flock(blocker, LOCK_EX), 0);
    ASSERT_EQ(::ftruncate(blocker, 16), 0);
    ViSession mon = 0;
    EXPECT_EQ(Visa().viOpen(DefaultRM(), (peer.Resource() + "::HOOK").c_str(), 0, 0, &mon), VI_SUCCESS);
    const ViSession vi = OpenSession(peer.Resource());
    EXPECT_EQ(WriteText(vi, "Q?\n"), VI_SUCCESS);
    ViByte buf[64];
    ViUInt32 got = 0;
    EXPECT_EQ(Visa().viRead(vi, buf, sizeof buf, &got), VI_SUCCESS_TERM_CHAR);
    EXPECT_EQ(got, 20u);
    if (mon != 0) {
        ExpectSeesNothing(mon);
        EXPECT_EQ(Visa().viClose(mon), VI_SUCCESS);
    }
    EXPECT_EQ(Visa().viClose(vi), VI_SUCCESS);
    ::close(blocker);
    ::shm_unlink(name.c_str());
}

TEST(TrafficMonitor, TrafficWithoutMonitorsIsNotCopiedAndLateMonitorsJoinTheRecord) {
    ScriptedPeer peer(Reply20());
    const ViSession vi = OpenSession(peer.Resource());
    ASSERT_EQ(WriteText(vi, "OUTP ON\n"), VI_SUCCESS);
    qevisa::CSharedObject block;
    ASSERT_TRUE(block.Open(BlockName(peer)));
    ASSERT_TRUE(block.Lock());
    // Nobody watched: the block holds no record (a monitor would only ever
    // take the next one).
    EXPECT_EQ(block.Header()->length, 0u);
    EXPECT_EQ(block.Header()->pending, 0u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(block.Data()), 8), std::string(8, '\0'));
    block.Unlock();

    // A monitor attached while another still takes a record receives it too.
    ViSession first = 0, second = 0;
    ASSERT_EQ(Visa().viOpen(DefaultRM(), (peer.Resource() + "::HOOK").c_str(), 0, 0, &first), VI_SUCCESS);
    ASSERT_EQ(WriteText(vi, "FREQ 1\n"), VI_SUCCESS);
    ASSERT_EQ(Visa().viOpen(DefaultRM(), (peer.Resource() + "::HOOK").c_str(), 0, 0, &second), VI_SUCCESS);
    ASSERT_TRUE(block.Lock());
    EXPECT_EQ(block.Header()->pending, 2u);
    block.Unlock();
    const std::vector<Event> late = Watch(second, 2);
    ASSERT_EQ(late.size(), 2u);
    EXPECT_EQ(late[0].status, VI_ERROR_TMO);
    EXPECT_EQ(late[1].data, "FREQ 1\n");
    // Each monitor marks the change of direction for itself.
    const std::vector<Event> early = Watch(first, 2);
    ASSERT_EQ(early.size(), 2u);
    EXPECT_EQ(early[0].status, VI_ERROR_TMO);
    EXPECT_EQ(early[1].data, "FREQ 1\n");
    ASSERT_TRUE(block.Lock());
    EXPECT_EQ(block.Header()->pending, 0u);
    EXPECT_EQ(block.Header()->monitors, 2u);
    block.Unlock();
    EXPECT_EQ(Visa().viClose(first), VI_SUCCESS);
    EXPECT_EQ(Visa().viClose(second), VI_SUCCESS);
    block.Close();
    EXPECT_EQ(Visa().viClose(vi), VI_SUCCESS);
}

TEST(TrafficMonitor, IdleMonitorIsWaitedForOnceUntilItCatchesUp) {
    ScriptedPeer peer(Reply20());
    ViSession mon = 0;
    ASSERT_EQ(Visa().viOpen(DefaultRM(), (peer.Resource() + "::HOOK").c_str(), 0, 0, &mon), VI_SUCCESS);
    const ViSession vi = OpenSession(peer.Resource());
    qevisa::CSharedObject block;
    ASSERT_TRUE(block.Open(BlockName(peer)));
    // Monitors still owing the record just published.
    auto pendingAfter = [&](const std::string& text) {
        EXPECT_EQ(WriteText(vi, text), VI_SUCCESS);
        EXPECT_TRUE(block.Lock());
        const std::uint32_t pending = block.Header()->pending;
        block.Unlock();
        return pending;
    };
    EXPECT_EQ(pendingAfter("FIRST\n"), 1u);
    // The monitor let the bound pass on that record: later records do not
    // wait for it any more.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(pendingAfter("LATER\n"), 0u);
    // It learns that records went by unread, then takes the current one
    // whole; once it took a record whole, it is waited for again.
    const Event missed = NextRecord(mon);
    EXPECT_EQ(missed.status, VI_ERROR_IO);
    EXPECT_EQ(missed.data, "");
    EXPECT_EQ(NextRecord(mon).data, "LATER\n");
    EXPECT_EQ(pendingAfter("AGAIN\n"), 1u);
    EXPECT_EQ(NextRecord(mon).data, "AGAIN\n");
    EXPECT_EQ(pendingAfter("DONE\n"), 1u);
    block.Close();
    EXPECT_EQ(Visa().viClose(vi), VI_SUCCESS);
    EXPECT_EQ(Visa().viClose(mon), VI_SUCCESS);
}

// A monitor reading on a thread of its own while a program queries without
// pause: it sleeps between records and is woken for each, or finds the next
// one at once, and takes every query and every reply in order, never told
// of one lost; the program's transfers wait for it each time.
TEST(TrafficMonitor, AMonitorReadingAlongTakesEveryRecordOfAQuickConversation) {
    ScriptedPeer peer(Reply20());
    ViSession mon = 0;
    ASSERT_EQ(Visa().viOpen(DefaultRM(), (peer.Resource() + "::HOOK").c_str(), 0, 0, &mon), VI_SUCCESS);
    const ViSession vi = OpenSession(peer.Resource());
    constexpr int kQueries = 200;
    std::vector<Event> records;
    std::thread watcher([&] {
        const auto start = Clock::now();
        while (records.size() < 2 * kQueries && MsSince(start) < 20000) {
            char buf[64];
            ViUInt32 got = 0;
            const ViStatus s = Visa().viRead(mon, reinterpret_cast<ViByte*>(buf), sizeof buf, &got);
            // Direction marks and reads with nothing to take are not records.
            if (s != VI_ERROR_TMO && s != VI_ERROR_RSRC_BUSY)
                records.push_back({s, std::string(buf, got)});
        }
    });
    for (int i = 0; i < kQueries; ++i) {
        const std::string query = "Q" + std::to_string(i) + "?\n";
        ASSERT_EQ(WriteText(vi, query), VI_SUCCESS);
        ViByte buf[64];
        ViUInt32 got = 0;
        ASSERT_EQ(Visa().viRead(vi, buf, sizeof buf, &got), VI_SUCCESS_TERM_CHAR);
    }
    watcher.join();
    ASSERT_EQ(records.size(), std::size_t(2 * kQueries));
    for (int i = 0; i < kQueries; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(records[2 * i].status, VI_SUCCESS);
        EXPECT_EQ(records[2 * i].data, "Q" + std::to_string(i) + "?\n");
        EXPECT_EQ(records[2 * i + 1].status, VI_SUCCESS_TERM_CHAR);
        EXPECT_EQ(records[2 * i + 1].data, "0123456789abcdefghi\n");
    }
    EXPECT_EQ(Visa().viClose(vi), VI_SUCCESS);
    EXPECT_EQ(Visa().viClose(mon), VI_SUCCESS);
}

TEST(TrafficMonitor, EverySpellingOfAResourceMeetsInOneBlock) {
    ScriptedPeer peer(Reply20());
    const std::string port = std::to_string(peer.Port());
    ViSession mon = 0;
    ASSERT_EQ(
        Visa().viOpen(DefaultRM(), ("TCPIP::127.0.0.1::" + port + "::SOCKET::HOOK").c_str(), 0, 0, &mon),
        VI_SUCCESS);
    const std::string spellings[] = {
        "TCPIP0::127.0.0.1::" + port + "::SOCKET",
        "tcpip::127.0.0.1::" + port + "::socket",
        "Tcpip000::127.0.0.1::0" + port + "::Socket",
    };
    for (const std::string& rsrc : spellings) {
        SCOPED_TRACE(rsrc);
        const ViSession vi = OpenSession(rsrc);
        const std::string text = "SEEN " + rsrc + "\n";
        ASSERT_EQ(WriteText(vi, text), VI_SUCCESS);
        EXPECT_EQ(NextRecord(mon).data, text);
        EXPECT_EQ(Visa().viClose(vi), VI_SUCCESS);
    }
    EXPECT_EQ(Visa().viClose(mon), VI_SUCCESS);
}

TEST(TrafficMonitor, TransfersAboveTheBlockSizeGoWholeAsRecordsOfTheBlockSize) {
    // 2 MiB and 100 bytes each way through one viWrite and one viRead: the
    // wrapped session moves at most a block's worth a call, every piece is a
    // record of its own, and a monitor in another process sees every byte.
    constexpr std::size_t total = 2 * qevisa::kTrafficDataSize + 100;
    ScriptedPeer peer([](int fd, int) {
        if (ScriptedPeer::ReadCount(fd, total, 20000).size() == total)
            ScriptedPeer::Send(fd, std::string(total, 'r'));
        ScriptedPeer::WaitClosed(fd);
    });
    int report = -1;
    const pid_t child = StartMonitorJob('T', peer.Resource(), total, report);
    ASSERT_GT(child, 0);
    const ViSession vi = OpenSession(peer.Resource());
    Visa().viSetAttribute(vi, VI_ATTR_TERMCHAR_EN, 0);
    Visa().viSetAttribute(vi, VI_ATTR_TMO_VALUE, 20000);
    const std::string text(total, 'w');
    ViUInt32 moved = 0;
    EXPECT_EQ(Visa().viWrite(vi, reinterpret_cast<const ViByte*>(text.data()), static_cast<ViUInt32>(total),
                             &moved),
              VI_SUCCESS);
    EXPECT_EQ(moved, total);
    std::string reply(total, '\0');
    EXPECT_EQ(
        Visa().viRead(vi, reinterpret_cast<ViByte*>(reply.data()), static_cast<ViUInt32>(total), &moved),
        VI_SUCCESS_MAX_CNT);
    EXPECT_EQ(moved, total);
    EXPECT_EQ(reply, std::string(total, 'r'));
    // written, read, largest record, drops, records with an error
    EXPECT_EQ(ReadAll(report), std::to_string(total) + " " + std::to_string(total) + " " +
                                   std::to_string(qevisa::kTrafficDataSize) + " 0 0");
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_EQ(Visa().viClose(vi), VI_SUCCESS);
}

TEST(TrafficMonitor, AMonitorThatFellBehindIsToldAndGetsWholeRecordsOnly) {
    ScriptedPeer peer([](int fd, int) { ScriptedPeer::WaitClosed(fd, 30000); });
    int report = -1, resume = -1;
    const pid_t child = StartMonitorJob('S', peer.Resource(), 4, report, &resume);
    ASSERT_GT(child, 0);
    const ViSession vi = OpenSession(peer.Resource());
    ASSERT_EQ(WriteText(vi, std::string(10000, 'A')), VI_SUCCESS);
    char paused = 0;
    ASSERT_EQ(::read(report, &paused, 1), 1); // it took 4 KiB of A, then stopped
    // Each write waits for the stopped monitor its bounded while, then goes
    // on without it: A is replaced by B, B by C.
    ASSERT_EQ(WriteText(vi, std::string(10000, 'B')), VI_SUCCESS);
    ASSERT_EQ(WriteText(vi, std::string(6000, 'C')), VI_SUCCESS);
    ASSERT_EQ(::write(resume, "g", 1), 1);
    const std::string events = ReadAll(report);
    ::close(resume);
    int status = 0;
    ::waitpid(child, &status, 0);
    // The first piece of A, then the news that records were lost, then C
    // whole from its first byte: nothing of the rest of A or of B.
    EXPECT_EQ(events, std::to_string(VI_SUCCESS) + " 4096 A\n" + std::to_string(VI_ERROR_IO) + " 0 -\n" +
                          std::to_string(VI_SUCCESS) + " 4096 C\n" + std::to_string(VI_SUCCESS) +
                          " 1904 C\n");
    EXPECT_EQ(Visa().viClose(vi), VI_SUCCESS);
}

TEST(TrafficMonitor, EveryMonitorMarksEveryChangeOfDirection) {
    ScriptedPeer peer(Reply20());
    int fds[2] = {-1, -1};
    pid_t children[2] = {0, 0};
    for (int i = 0; i < 2; ++i) {
        children[i] = StartMonitorProcess(peer.Resource(), 8, fds[i]);
        ASSERT_GT(children[i], 0);
    }
    const ViSession vi = OpenSession(peer.Resource());
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(WriteText(vi, "MEAS:VOLT\n"), VI_SUCCESS);
        EXPECT_TRUE(WaitUntilTaken(BlockName(peer)));
        ViByte buf[64];
        ViUInt32 got = 0;
        ASSERT_EQ(Visa().viRead(vi, buf, sizeof buf, &got), VI_SUCCESS_TERM_CHAR);
        EXPECT_TRUE(WaitUntilTaken(BlockName(peer)));
    }
    const std::string exchange = std::to_string(VI_ERROR_TMO) + " \n" + std::to_string(VI_SUCCESS) +
                                 " MEAS:VOLT\n" + std::to_string(VI_ERROR_TMO) + " \n" +
                                 std::to_string(VI_SUCCESS_TERM_CHAR) + " 0123456789abcdefghi\n";
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(ReadAll(fds[i]), exchange + exchange) << "monitor " << i;
        int status = 0;
        ::waitpid(children[i], &status, 0);
    }
    EXPECT_EQ(Visa().viClose(vi), VI_SUCCESS);
}

namespace {

std::string ReadObject(const std::string& name) {
    std::string bytes;
    const int fd = ::shm_open(name.c_str(), O_RDONLY, 0);
    struct stat st {};
    if (fd >= 0 && ::fstat(fd, &st) == 0) {
        bytes.resize(static_cast<std::size_t>(st.st_size));
        if (::pread(fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size()))
            bytes.clear();
    }
    if (fd >= 0)
        ::close(fd);
    return bytes;
}

// The bytes of a genuine, unused traffic block, as a planter would copy them.
std::string GenuineBlockBytes() {
    const std::string scratch = visatest::ScratchResource();
    qevisa::CSharedObject genuine;
    return genuine.Open(scratch) ? ReadObject(qevisa::CSharedObject::ObjectName(scratch)) : std::string();
}

// Plants a block that looks genuine under the name: created by the user
// given (a forked child that takes that uid) with the mode and size given.
bool PlantBlock(const std::string& name, uid_t owner, mode_t mode, std::size_t extra) {
    std::string bytes = GenuineBlockBytes();
    if (bytes.empty())
        return false;
    bytes.append(extra, '\0');
    const std::string path = "/dev/shm" + name;
    ::shm_unlink(name.c_str()); // one a killed program left under the port's name
    const pid_t child = ::fork();
    if (child == 0) {
        // Only async-signal-safe calls in the child of a threaded program.
        if (::setuid(owner) != 0)
            ::_exit(1);
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd < 0 || ::fchmod(fd, mode) != 0 || ::ftruncate(fd, static_cast<off_t>(bytes.size())) != 0)
            ::_exit(2);
        ::_exit(0);
    }
    int status = -1;
    if (child < 0 || ::waitpid(child, &status, 0) != child || status != 0)
        return false;
    // The contents of a genuine block, written with the planter's rights.
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    const bool written =
        fd >= 0 && ::pwrite(fd, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size());
    if (fd >= 0)
        ::close(fd);
    return written;
}

} // namespace

TEST(TrafficMonitor, ABlockThatIsNotTheCallersOwnAloneIsNeverUsed) {
    struct Case {
        const char* what;
        uid_t owner;
        mode_t mode;
        std::size_t extra;
    };
    // CI runs the tests as root, so another user can plant the block.
    ASSERT_EQ(::geteuid(), 0u) << "the test needs root to plant as another user";
    const std::vector<Case> cases = {{"another user's, open to all", 65534, 0666, 0},
                                     {"another user's, closed to others", 65534, 0600, 0},
                                     {"own, readable by others", 0, 0644, 0},
                                     {"own, writable by the group", 0, 0620, 0},
                                     {"own, of another size", 0, 0600, 4096}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedPeer peer(Reply20());
        const std::string name = qevisa::CSharedObject::ObjectName(BlockName(peer));
        ASSERT_TRUE(PlantBlock(name, c.owner, c.mode, c.extra));
        testing::internal::CaptureStderr();
        for (int round = 0; round < 2; ++round) {
            // The traffic goes through, unmirrored; the monitor opens, but
            // joins no block and sees nothing of it.
            ViSession mon = 0;
            EXPECT_EQ(Visa().viOpen(DefaultRM(), (peer.Resource() + "::HOOK").c_str(), 0, 0, &mon),
                      VI_SUCCESS);
            const ViSession vi = OpenSession(peer.Resource());
            ASSERT_EQ(WriteText(vi, ":SOUR:FREQ 1e9;*IDN?\n"), VI_SUCCESS);
            ViByte buf[64];
            ViUInt32 got = 0;
            EXPECT_EQ(Visa().viRead(vi, buf, sizeof buf, &got), VI_SUCCESS_TERM_CHAR);
            EXPECT_EQ(got, 20u);
            if (mon != 0) {
                ExpectSeesNothing(mon);
                EXPECT_EQ(Visa().viClose(mon), VI_SUCCESS);
            }
            EXPECT_EQ(Visa().viClose(vi), VI_SUCCESS);
        }
        const std::string told = testing::internal::GetCapturedStderr();
        const std::string planted = ReadObject(name);
        EXPECT_EQ(planted.find(":SOUR:FREQ"), std::string::npos) << "the planter read the traffic";
        EXPECT_EQ(planted.find("0123456789abcdefghi"), std::string::npos) << "the planter read the traffic";
        // Said once, however often the resource is opened.
        const std::size_t first = told.find(name);
        EXPECT_NE(first, std::string::npos) << told;
        EXPECT_EQ(told.find(name, first + 1), std::string::npos) << told;
        ::shm_unlink(name.c_str());
    }
}

TEST(TrafficMonitor, AStaleBlockOfAProcessThatDiedIsReplacedAtTheNextOpen) {
    ScriptedPeer peer(Reply20());
    const std::string name = qevisa::CSharedObject::ObjectName(BlockName(peer));
    // A monitor process that dies without closing leaves its block behind.
    int fd = -1;
    const pid_t child = StartMonitorProcess(peer.Resource(), 0, fd);
    ASSERT_GT(child, 0);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(fd);
    struct stat stale {};
    ASSERT_EQ(::stat(("/dev/shm" + name).c_str(), &stale), 0);

    const ViSession vi = OpenSession(peer.Resource());
    struct stat fresh {};
    ASSERT_EQ(::stat(("/dev/shm" + name).c_str(), &fresh), 0);
    EXPECT_NE(fresh.st_ino, stale.st_ino) << "the stale block was kept";
    EXPECT_EQ(WriteText(vi, "*CLS\n"), VI_SUCCESS);
    EXPECT_EQ(Visa().viClose(vi), VI_SUCCESS);
    EXPECT_NE(::stat(("/dev/shm" + name).c_str(), &fresh), 0);
    ::shm_unlink(name.c_str());
}

TEST(TrafficMonitor, ABlockLeftHalfMadeIsReplacedAtOnceAndMirrorsTheTraffic) {
    for (const visatest::LeftBlock& shape : visatest::LeftBlocks()) {
        SCOPED_TRACE(shape.what);
        ScriptedPeer peer(Reply20());
        const std::string name = qevisa::CSharedObject::ObjectName(BlockName(peer));
        const ino_t left = visatest::PlantLeftBlock(name, shape);
        ASSERT_NE(left, 0u);
        testing::internal::CaptureStderr();
        const auto start = Clock::now();
        const ViSession vi = OpenSession(peer.Resource());
        const long long openMs = MsSince(start);
        const std::string told = testing::internal::GetCapturedStderr();
        // Its maker is gone: nothing to wait for, nothing to refuse.
        EXPECT_LT(openMs, 1000);
        EXPECT_EQ(told.find(name), std::string::npos) << told;
        const ino_t fresh = visatest::ObjectInode(name);
        EXPECT_NE(fresh, 0u);
        EXPECT_NE(fresh, left) << "the half-made block was kept";
        ViSession mon = 0;
        ASSERT_EQ(Visa().viOpen(DefaultRM(), (peer.Resource() + "::HOOK").c_str(), 0, 0, &mon), VI_SUCCESS);
        ExpectQueryMirrored(vi, mon);
        EXPECT_EQ(Visa().viClose(mon), VI_SUCCESS);
        EXPECT_EQ(Visa().viClose(vi), VI_SUCCESS);
        EXPECT_EQ(visatest::ObjectInode(name), 0u);
        ::shm_unlink(name.c_str());
    }
}

namespace {

// A process that only waits to be ended, to stand for a program holding a
// block; its id.
pid_t StartIdleProcess() {
    const pid_t pid = ::fork();
    if (pid == 0) {
        for (;;)
            ::pause();
    }
    return pid;
}

void EndProcess(pid_t pid) {
    int status = 0;
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
}

// Where a genuine block records its first opener: the block this process
// opened for the bytes names it alone, once.
std::size_t FirstOpenerSlot(const std::string& genuine) {
    const std::int32_t slot[2] = {static_cast<std::int32_t>(::getpid()), 1};
    for (std::size_t at = sizeof(qevisa::TrafficHeader) + qevisa::kTrafficDataSize;
         at + sizeof slot <= genuine.size(); at += 4) {
        if (std::memcmp(genuine.data() + at, slot, sizeof slot) == 0)
            return at;
    }
    return 0;
}

// Where a genuine block keeps its count of opens by processes without a
// slot: the word behind its ready mark.
std::size_t UnslottedOpenersWord(const std::string& genuine) {
    const std::uint32_t ready = 0x51455631;
    for (std::size_t at = sizeof(qevisa::TrafficHeader) + qevisa::kTrafficDataSize; at + 8 <= genuine.size();
         at += 4) {
        if (std::memcmp(genuine.data() + at, &ready, sizeof ready) == 0)
            return at + 4;
    }
    return 0;
}

// A running process of a user other than this one, as a pid reused after
// the block's maker ended may name: as root a child that gives up its
// rights, else the first process, which is root's; 0 when there is none.
pid_t StartProcessOfAnotherUser() {
    if (::geteuid() != 0) {
        struct stat first {};
        return ::stat("/proc/1", &first) == 0 && first.st_uid != ::geteuid() ? 1 : 0;
    }
    int ready[2];
    if (::pipe(ready) != 0)
        return 0;
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Only async-signal-safe calls in the child of a threaded program.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(1);
        const char one = 1;
        if (::write(ready[1], &one, 1) != 1)
            ::_exit(1);
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    char got = 0;
    const bool started = pid > 0 && ::read(ready[0], &got, 1) == 1;
    ::close(ready[0]);
    if (pid > 0 && !started)
        ::waitpid(pid, nullptr, 0);
    return started ? pid : 0;
}

// The fields of /proc/<pid>/stat behind the command name, empty when the
// process is gone.
std::vector<std::string> StatFields(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    const std::string line((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t close = line.rfind(')');
    std::vector<std::string> fields;
    if (close == std::string::npos)
        return fields;
    std::istringstream rest(line.substr(close + 1));
    for (std::string field; rest >> field;)
        fields.push_back(field);
    return fields;
}

// A child of this process that ended and is not reaped yet: a pid of this
// user that names no program any more.
pid_t StartZombie() {
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(0);
    const Clock::time_point start = Clock::now();
    while (pid > 0 && MsSince(start) < 10000) {
        const std::vector<std::string> fields = StatFields(pid);
        if (!fields.empty() && fields[0] == "Z")
            return pid;
        std::this_thread::yield();
    }
    return 0;
}

// A kernel thread (flagged so in its stat), 0 when none is visible.
pid_t KernelThread() {
    constexpr unsigned long kKernelThreadFlag = 0x00200000;
    for (pid_t pid = 2; pid < 4096; ++pid) {
        const std::vector<std::string> fields = StatFields(pid);
        if (fields.size() > 6 && (std::stoul(fields[6]) & kKernelThreadFlag) != 0)
            return pid;
    }
    return 0;
}

} // namespace

TEST(TrafficMonitor, ABlockOfAnotherSizeIsLeftToARunningProcessItNamesAndReplacedOtherwise) {
    enum class Size { Smaller, TooSmallForTheSlots, Larger };
    // Unslotted: no slot names a process, but the count of opens by
    // processes without a slot is set, which nobody can ever take down.
    // A zombie or a kernel thread maps nothing, whoever it runs as.
    enum class Opener { Running, Ended, OfAnotherUser, Unslotted, Zombie, KernelThread };
    struct Case {
        const char* what;
        Size size;
        bool ready;
        Opener opener;
        bool left;
    };
    // As another build of the library leaves its block while a program that
    // loaded it runs, or after it ended.
    const std::vector<Case> cases = {
        {"smaller, naming a running process", Size::Smaller, true, Opener::Running, true},
        {"smaller, naming an ended process", Size::Smaller, true, Opener::Ended, false},
        {"smaller, never marked ready", Size::Smaller, false, Opener::Running, false},
        {"too small for the opener slots", Size::TooSmallForTheSlots, true, Opener::Running, false},
        {"larger, naming a running process", Size::Larger, true, Opener::Running, true},
        {"larger, naming an ended process", Size::Larger, true, Opener::Ended, false},
        {"smaller, naming a running process of another user", Size::Smaller, true, Opener::OfAnotherUser,
         false},
        {"larger, naming a running process of another user", Size::Larger, true, Opener::OfAnotherUser,
         false},
        {"smaller, counting an opener without a slot", Size::Smaller, true, Opener::Unslotted, false},
        {"larger, counting an opener without a slot", Size::Larger, true, Opener::Unslotted, false},
        {"smaller, naming a process that ended and is not reaped", Size::Smaller, true, Opener::Zombie,
         false},
        {"larger, naming a process that ended and is not reaped", Size::Larger, true, Opener::Zombie, false},
        {"smaller, naming a kernel thread", Size::Smaller, true, Opener::KernelThread, false},
    };
    const std::string genuine = GenuineBlockBytes();
    const std::size_t slot = FirstOpenerSlot(genuine);
    ASSERT_NE(slot, 0u);
    const pid_t ended = StartIdleProcess();
    ASSERT_GT(ended, 0);
    EndProcess(ended);
    const std::size_t unslotted = UnslottedOpenersWord(genuine);
    ASSERT_NE(unslotted, 0u);
    ASSERT_LT(unslotted, slot);
    const pid_t running = StartIdleProcess();
    ASSERT_GT(running, 0);
    const pid_t foreign = StartProcessOfAnotherUser();
    ASSERT_GT(foreign, 0) << "no process of another user to name";
    const pid_t zombie = StartZombie();
    ASSERT_GT(zombie, 0);
    const pid_t kernelThread = KernelThread();
    ASSERT_GT(kernelThread, 0) << "no kernel thread to name";
    const auto check = [&](const Case& c) {
        SCOPED_TRACE(c.what);
        // Smaller: ends halfway through the opener slots.
        std::size_t size = genuine.size() + 4096;
        if (c.size == Size::Smaller)
            size = slot + (genuine.size() - slot) / 2;
        else if (c.size == Size::TooSmallForTheSlots)
            size = slot + 4;
        ASSERT_GE(size, slot + 4);
        std::string bytes = c.ready ? genuine : std::string();
        bytes.resize(size, '\0');
        std::int32_t opener[2] = {ended, 1};
        if (c.opener == Opener::Running)
            opener[0] = running;
        else if (c.opener == Opener::OfAnotherUser)
            opener[0] = foreign;
        else if (c.opener == Opener::Zombie)
            opener[0] = zombie;
        else if (c.opener == Opener::KernelThread)
            opener[0] = kernelThread;
        else if (c.opener == Opener::Unslotted)
            opener[0] = opener[1] = 0;
        std::memcpy(bytes.data() + slot, opener, std::min(sizeof opener, size - slot));
        if (c.opener == Opener::Unslotted) {
            const std::uint32_t count = 1;
            std::memcpy(bytes.data() + unslotted, &count, sizeof count);
        }

        ScriptedPeer peer(Reply20());
        const std::string name = qevisa::CSharedObject::ObjectName(BlockName(peer));
        const int planted = visatest::CreateBlockObject(name);
        ASSERT_GE(planted, 0);
        ASSERT_EQ(::pwrite(planted, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
        struct stat before {};
        ASSERT_EQ(::fstat(planted, &before), 0);

        testing::internal::CaptureStderr();
        for (int round = 0; round < (c.left ? 2 : 1); ++round) {
            // A monitor watching before the program's session opens, as a
            // monitor tool started first does, and one opened after it.
            std::vector<ViSession> monitors;
            const auto openMonitor = [&] {
                ViSession mon = 0;
                EXPECT_EQ(Visa().viOpen(DefaultRM(), (peer.Resource() + "::HOOK").c_str(), 0, 0, &mon),
                          VI_SUCCESS);
                if (mon != 0)
                    monitors.push_back(mon);
            };
            openMonitor();
            const ViSession vi = OpenSession(peer.Resource());
            openMonitor();
            EXPECT_EQ(WriteText(vi, "Q?\n"), VI_SUCCESS);
            for (const ViSession mon : monitors) {
                if (!c.left) {
                    EXPECT_EQ(NextRecord(mon).data, "Q?\n");
                }
            }
            ViByte buf[64];
            ViUInt32 got = 0;
            EXPECT_EQ(Visa().viRead(vi, buf, sizeof buf, &got), VI_SUCCESS_TERM_CHAR);
            EXPECT_EQ(got, 20u);
            for (const ViSession mon : monitors) {
                if (c.left) {
                    // The running program keeps its block: the traffic goes
                    // unmirrored and the monitors see none of it.
                    ExpectSeesNothing(mon);
                } else {
                    EXPECT_EQ(NextRecord(mon).data, "0123456789abcdefghi\n");
                }
                EXPECT_EQ(Visa().viClose(mon), VI_SUCCESS);
            }
            EXPECT_EQ(Visa().viClose(vi), VI_SUCCESS);
        }
        const std::string told = testing::internal::GetCapturedStderr();

        struct stat after {};
        ASSERT_EQ(::fstat(planted, &after), 0);
        if (c.left) {
            EXPECT_EQ(after.st_nlink, 1u) << "a block a running process holds was removed";
            EXPECT_EQ(visatest::ObjectInode(name), before.st_ino);
            EXPECT_TRUE(ReadObject(name) == bytes) << "the block was written to";
            const std::size_t first = told.find(name);
            EXPECT_NE(first, std::string::npos) << told;
            EXPECT_EQ(told.find(name, first + 1), std::string::npos) << told;
        } else {
            EXPECT_EQ(after.st_nlink, 0u) << "a block nobody can use was kept";
            EXPECT_EQ(visatest::ObjectInode(name), 0u) << "the new block outlived its sessions";
            EXPECT_EQ(told.find(name), std::string::npos) << told;
        }
        ::close(planted);
        if (visatest::ObjectInode(name) == before.st_ino)
            ::shm_unlink(name.c_str());
    };
    for (const Case& c : cases)
        check(c);
    EndProcess(running);
    if (foreign != 1)
        EndProcess(foreign);
    ::waitpid(zombie, nullptr, 0);
}

TEST(TrafficMonitor, AStaleBlockWhoseHoldersPidNamesAnotherProcessNowIsReplacedAtTheNextOpen) {
    // The holder was killed; its pid is not reaped yet, or names another
    // process by now (pids are reused, also by kernel threads and by the
    // very process that opens next). None of them holds the block.
    enum class Pid { NotReaped, RunningProcess, ThisProcess, KernelThread };
    const struct {
        const char* what;
        Pid pid;
    } cases[] = {
        {"the holder is not reaped yet", Pid::NotReaped},
        {"its pid names a running process", Pid::RunningProcess},
        {"its pid names the process that opens", Pid::ThisProcess},
        {"its pid names a kernel thread", Pid::KernelThread},
    };
    const std::size_t slot = FirstOpenerSlot(GenuineBlockBytes());
    ASSERT_NE(slot, 0u);
    const pid_t running = StartIdleProcess();
    ASSERT_GT(running, 0);
    const pid_t kernelThread = KernelThread();
    ASSERT_GT(kernelThread, 0) << "no kernel thread to name";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedPeer peer(Reply20());
        const std::string name = qevisa::CSharedObject::ObjectName(BlockName(peer));
        int fd = -1;
        const pid_t holder = StartMonitorProcess(peer.Resource(), 0, fd);
        ASSERT_GT(holder, 0);
        ::kill(holder, SIGKILL);
        if (c.pid == Pid::NotReaped) {
            const auto start = Clock::now();
            while (StatFields(holder).empty() || StatFields(holder)[0] != "Z") {
                ASSERT_LT(MsSince(start), 10000) << "the holder did not end";
                std::this_thread::yield();
            }
        } else {
            ::waitpid(holder, nullptr, 0);
        }
        ::close(fd);
        // The holder's opener slot, the block's first, as it left it.
        const int left = ::shm_open(name.c_str(), O_RDWR | O_CLOEXEC, 0);
        ASSERT_GE(left, 0);
        std::int32_t named = 0;
        ASSERT_EQ(::pread(left, &named, sizeof named, static_cast<off_t>(slot)), 4);
        EXPECT_EQ(named, holder);
        const pid_t reused = c.pid == Pid::RunningProcess ? running
                             : c.pid == Pid::ThisProcess  ? ::getpid()
                             : c.pid == Pid::KernelThread ? kernelThread
                                                          : holder;
        ASSERT_EQ(::pwrite(left, &reused, sizeof reused, static_cast<off_t>(slot)), 4);
        ::close(left);
        const ino_t stale = visatest::ObjectInode(name);
        ASSERT_NE(stale, 0u);

        const ViSession vi = OpenSession(peer.Resource());
        EXPECT_NE(visatest::ObjectInode(name), stale) << "the stale block was kept";
        ViSession mon = 0;
        ASSERT_EQ(Visa().viOpen(DefaultRM(), (peer.Resource() + "::HOOK").c_str(), 0, 0, &mon), VI_SUCCESS);
        ExpectQueryMirrored(vi, mon);
        EXPECT_EQ(Visa().viClose(mon), VI_SUCCESS);
        EXPECT_EQ(Visa().viClose(vi), VI_SUCCESS);
        EXPECT_EQ(visatest::ObjectInode(name), 0u) << "the block outlived its sessions";
        if (c.pid == Pid::NotReaped)
            ::waitpid(holder, nullptr, 0);
        ::shm_unlink(name.c_str());
    }
    EndProcess(running);
}

namespace {

// Reads from a monitor until the resource's block counts it: a monitor that
// found no usable block tries it again only as it reads.
bool ReadUntilWatching(ViSession monitor, const std::string& rsrc) {
    qevisa::CSharedObject block;
    if (!block.Open(rsrc, false))
        return false;
    const auto start = Clock::now();
    while (MsSince(start) < 5000) {
        if (!block.Lock())
            return false;
        const bool counted = block.Header()->monitors > 0;
        block.Unlock();
        if (counted)
            return true;
        ViByte buf[64];
        ViUInt32 got = 0;
        Visa().viRead(monitor, buf, sizeof buf, &got);
    }
    return false;
}

// A program's query on its session, answered by Reply20's peer.
void ExpectQueryAnswered(ViSession vi) {
    EXPECT_EQ(WriteText(vi, "Q?\n"), VI_SUCCESS);
    ViByte buf[64];
    ViUInt32 got = 0;
    EXPECT_EQ(Visa().viRead(vi, buf, sizeof buf, &got), VI_SUCCESS_TERM_CHAR);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), got), "0123456789abcdefghi\n");
}

} // namespace

TEST(TrafficMonitor, AMonitorOpenedWhileItsBlockWasRefusedSeesTheTrafficOnceTheBlockIsReplaced) {
    enum class Refusal { OfAnotherSizeHeld, OpenToOthers, StillBeingMade };
    struct Case {
        const char* what;
        Refusal refusal;
    };
    const std::vector<Case> cases = {
        {"of another size, held by a program that then ends", Refusal::OfAnotherSizeHeld},
        {"own but readable by others, then removed by its owner", Refusal::OpenToOthers},
        {"still being made by a process that then ends", Refusal::StillBeingMade},
    };
    const std::string genuine = GenuineBlockBytes();
    const std::size_t slot = FirstOpenerSlot(genuine);
    ASSERT_NE(slot, 0u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedPeer peer(Reply20());
        const std::string name = qevisa::CSharedObject::ObjectName(BlockName(peer));
        pid_t holder = 0;
        int maker = -1;
        if (c.refusal == Refusal::OfAnotherSizeHeld) {
            holder = StartIdleProcess();
            ASSERT_GT(holder, 0);
            std::string bytes = genuine;
            bytes.resize(slot + (genuine.size() - slot) / 2);
            const std::int32_t opener[2] = {holder, 1};
            std::memcpy(bytes.data() + slot, opener, sizeof opener);
            const int fd = visatest::CreateBlockObject(name);
            ASSERT_GE(fd, 0);
            EXPECT_EQ(::pwrite(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
            ::close(fd);
        } else if (c.refusal == Refusal::OpenToOthers) {
            ASSERT_TRUE(PlantBlock(name, ::geteuid(), 0644, 0));
        } else {
            maker = visatest::CreateBlockObject(name);
            ASSERT_GE(maker, 0);
            ASSERT_EQ(::flock(maker, LOCK_EX), 0);
            ASSERT_EQ(::ftruncate(maker, 16), 0);
        }

        testing::internal::CaptureStderr();
        ViSession mon = 0;
        EXPECT_EQ(Visa().viOpen(DefaultRM(), (peer.Resource() + "::HOOK").c_str(), 0, 0, &mon), VI_SUCCESS);
        const ViSession unmirrored = OpenSession(peer.Resource());
        ExpectQueryAnswered(unmirrored);
        if (mon != 0)
            ExpectSeesNothing(mon);
        EXPECT_EQ(Visa().viClose(unmirrored), VI_SUCCESS);

        // The refused block goes; the program's next session makes a new one.
        if (holder != 0)
            EndProcess(holder);
        else if (maker >= 0)
            ::close(maker);
        else
            ::shm_unlink(name.c_str());
        const ViSession vi = OpenSession(peer.Resource());
        if (mon != 0) {
            EXPECT_TRUE(ReadUntilWatching(mon, BlockName(peer))) << "the monitor never joined the new block";
            ExpectQueryMirrored(vi, mon);
            EXPECT_EQ(Visa().viClose(mon), VI_SUCCESS);
        }
        EXPECT_EQ(Visa().viClose(vi), VI_SUCCESS);
        const std::string told = testing::internal::GetCapturedStderr();
        // The refusal is said once, however often the monitor tried again.
        const std::size_t first = told.find(name);
        EXPECT_NE(first, std::string::npos) << told;
        EXPECT_EQ(told.find(name, first + 1), std::string::npos) << told;
        EXPECT_EQ(visatest::ObjectInode(name), 0u) << "the new block outlived its sessions";
        ::shm_unlink(name.c_str());
    }
}
