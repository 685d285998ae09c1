// Raw socket session speed on loopback: the round trip of a 20-byte query
// and reply through the library's write and read beside the same exchange
// over a plain socket (goal: within 1.5x), and the throughput of a 64 MiB
// write in 64 KiB pieces (goal: at least 1 GB/s). With a traffic monitor
// attached that reads every record, the query round trip stays within 2x of
// the one without; an idle monitor costs one wait of the 100 ms bound once,
// so its per-query time also stays within 2x.
//
// A read from a silent peer ends at its time-out, never before, and within
// a millisecond after it (BM_SilentRead, the time-out in ms as argument).
// Measured 2026-12-16 on two cores of the shared machine (load average 12
// to 24), medians of three rounds of ten reads: 1.11 ms for a time-out of
// 1 ms, 5.12 for 5, 20.13 for 20, 100.35 for 100, 230.35 for 230 and
// 1000.68 for 1000. When the socket's own receive time-out made the last
// wait as well, a read ended on a scheduler tick: 8.56, 11.9, 23.9, 106, 235
// and 1007 ms.
// Again 2026-12-18, interleaved on two cores: the library 18-20 us a query
// against the plain socket's 16.7 (1.09x); the idle monitor 1.37-1.59x; the
// reading monitor 2.26x at a load of 6 and 3.57x at 13, over its goal. A
// writer waits until every attached monitor has its record, so each of the
// query's two transfers waits for the monitor's thread to be woken and to
// read; with the peer's thread that is three threads on two cores, and a
// wake of another thread costs some 10 us on this virtual machine.
// The wait stays: the block holds one record, and a hook in any process
// may overwrite it only once every attached monitor took it whole, so that
// a monitor sees every record. What it cost beside the two wake-ups went:
// a futex wake at every record published and taken whether anybody slept
// or not, and a monitor taking the block's mutex only to find nothing new,
// meeting the hook at it (strace: 7.9 futex calls a query before, 4.0
// after, the two sleeps of the monitor and the two wakes for them).
// Later on 2026-12-18 (taskset -c 6,7, load 8-11), the earlier library in
// the same run: reading monitor 34.1-35.4 us against 35.9-37.8 (plain
// socket 13.1-13.9 us: 2.47-2.60x, before 2.64-2.76x); idle monitor
// 15.3-16.2 us against 18.6-19.0 (1.17x, before 1.37-1.39x); the library
// alone 13.7 us against the plain socket's 13.1 (1.05x). The reading
// monitor stays over its goal: each query still wakes the monitor's thread
// twice. Spinning the monitor before it sleeps, and trying the mutex before
// sleeping on it, were tried and cost more on two shared cores (36-41 us).
#include "ResourceManager.h"

#include "BenchLoopback.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

const std::string kQuery = "MEAS:VOLT:DC? 10,1\n";  // 20 bytes
const std::string kReply = "+1.23456789012345E0\n"; // 20 bytes

// A loopback peer: answers every line with the reply, or swallows all bytes.
class LocalPeer {
public:
    explicit LocalPeer(bool echo) : m_echo(echo), m_peer([this](int fd) { m_echo ? Echo(fd) : Sink(fd); }) {}
    int Port() const { return m_peer.Port(); }
    std::string Resource() const { return m_peer.Resource(); }

private:
    static void Echo(int fd) {
        char buf[4096];
        for (;;) {
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0)
                return;
            for (ssize_t i = 0; i < n; ++i) {
                if (buf[i] == '\n')
                    ::send(fd, kReply.data(), kReply.size(), MSG_NOSIGNAL);
            }
        }
    }
    static void Sink(int fd) {
        std::vector<char> buf(1 << 20);
        while (::recv(fd, buf.data(), buf.size(), 0) > 0) {
        }
    }

    bool m_echo;
    BenchThreadedPeer m_peer; // last: it starts accepting once the rest is built
};

// A session of the library as the exported functions reach it: hooked. A
// failed open ends the benchmark with an error and gives null.
std::shared_ptr<qevisa::ISession> OpenLibrarySession(benchmark::State& state, qevisa::CResourceManager& rm,
                                                     const LocalPeer& peer) {
    ViSession handle = 0;
    if (rm.OpenSession(peer.Resource().c_str(), 1, 2000, &handle) != VI_SUCCESS) {
        state.SkipWithError("open failed");
        return nullptr;
    }
    auto session = rm.Lookup(handle);
    if (session->SetAttribute(VI_ATTR_TERMCHAR_EN, 1) != VI_SUCCESS ||
        session->SetAttribute(VI_ATTR_TMO_VALUE, 2000) != VI_SUCCESS) {
        state.SkipWithError("the session refused its settings");
        return nullptr;
    }
    return session;
}

void BM_QueryLibrary(benchmark::State& state) {
    LocalPeer peer(true);
    qevisa::CResourceManager rm;
    auto session = OpenLibrarySession(state, rm, peer);
    if (!session)
        return;
    ViByte buf[1024];
    for (auto _ : state) {
        ViUInt32 n = 0;
        if (session->Write(reinterpret_cast<const ViByte*>(kQuery.data()),
                           static_cast<ViUInt32>(kQuery.size()), &n) != VI_SUCCESS) {
            state.SkipWithError("write failed");
            break;
        }
        const ViStatus s = session->Read(buf, sizeof buf, &n);
        if (s != VI_SUCCESS_TERM_CHAR || n != kReply.size()) {
            state.SkipWithError("bad reply");
            break;
        }
    }
}
BENCHMARK(BM_QueryLibrary)->Repetitions(5)->ReportAggregatesOnly(true);

// The query round trip with one monitor attached to the resource, reading
// every record from another thread (reading) or never (idle).
void QueryWithMonitor(benchmark::State& state, bool reading) {
    LocalPeer peer(true);
    qevisa::CResourceManager rm;
    ViSession monitorHandle = 0;
    if (rm.OpenSession((peer.Resource() + "::HOOK").c_str(), 0, 0, &monitorHandle) != VI_SUCCESS) {
        state.SkipWithError("monitor open failed");
        return;
    }
    auto monitor = rm.Lookup(monitorHandle);
    auto session = OpenLibrarySession(state, rm, peer);
    if (!session)
        return;
    std::atomic<bool> stop{false};
    std::thread watcher;
    if (reading) {
        watcher = std::thread([&] {
            std::vector<ViByte> record(1 << 16);
            while (!stop.load()) {
                ViUInt32 n = 0;
                // A read with no record waiting times out; the watcher reads on.
                (void)monitor->Read(record.data(), static_cast<ViUInt32>(record.size()), &n);
            }
        });
    }
    ViByte buf[1024];
    for (auto _ : state) {
        ViUInt32 n = 0;
        if (session->Write(reinterpret_cast<const ViByte*>(kQuery.data()),
                           static_cast<ViUInt32>(kQuery.size()), &n) != VI_SUCCESS) {
            state.SkipWithError("write failed");
            break;
        }
        const ViStatus s = session->Read(buf, sizeof buf, &n);
        if (s != VI_SUCCESS_TERM_CHAR || n != kReply.size()) {
            state.SkipWithError("bad reply");
            break;
        }
    }
    stop.store(true);
    if (watcher.joinable())
        watcher.join();
}

void BM_QueryReadingMonitor(benchmark::State& state) {
    QueryWithMonitor(state, true);
}
BENCHMARK(BM_QueryReadingMonitor)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_QueryIdleMonitor(benchmark::State& state) {
    QueryWithMonitor(state, false);
}
BENCHMARK(BM_QueryIdleMonitor)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_QueryPlainSocket(benchmark::State& state) {
    LocalPeer peer(true);
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(peer.Port()));
    if (::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        state.SkipWithError("connect failed");
        ::close(s);
        return;
    }
    char buf[1024];
    for (auto _ : state) {
        ::send(s, kQuery.data(), kQuery.size(), MSG_NOSIGNAL);
        std::size_t got = 0;
        while (got == 0 || buf[got - 1] != '\n') {
            const ssize_t n = ::recv(s, buf + got, sizeof buf - got, 0);
            if (n <= 0)
                break;
            got += static_cast<std::size_t>(n);
        }
    }
    ::close(s);
}
BENCHMARK(BM_QueryPlainSocket)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_Write64MiB(benchmark::State& state) {
    LocalPeer peer(false);
    qevisa::CResourceManager rm;
    auto session = OpenLibrarySession(state, rm, peer);
    if (!session)
        return;
    constexpr std::size_t kTotal = 64u << 20;
    constexpr ViUInt32 kPiece = 64u << 10;
    const std::vector<ViByte> piece(kPiece, 0x5A);
    for (auto _ : state) {
        for (std::size_t done = 0; done < kTotal; done += kPiece) {
            ViUInt32 n = 0;
            if (session->Write(piece.data(), kPiece, &n) != VI_SUCCESS) {
                state.SkipWithError("write failed");
                return;
            }
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kTotal));
}
BENCHMARK(BM_Write64MiB)->Unit(benchmark::kMillisecond);

// A read from a peer that never answers, its time-out the argument in ms: the
// time a read takes is how late after its time-out it ends.
void BM_SilentRead(benchmark::State& state) {
    const auto timeout = static_cast<ViAttrState>(state.range(0));
    LocalPeer peer(false);
    qevisa::CResourceManager rm;
    auto session = OpenLibrarySession(state, rm, peer);
    if (!session)
        return;
    if (session->SetAttribute(VI_ATTR_TMO_VALUE, timeout) != VI_SUCCESS) {
        state.SkipWithError("the session refused the time-out");
        return;
    }
    ViByte buf[1024];
    ViUInt32 n = 0;
    int answered = 0;
    for (auto _ : state)
        answered += session->Read(buf, sizeof buf, &n) != VI_ERROR_TMO ? 1 : 0;
    if (answered != 0)
        state.SkipWithError("a read ended other than by its time-out");
}
BENCHMARK(BM_SilentRead)
    ->Arg(1)
    ->Arg(5)
    ->Arg(20)
    ->Arg(100)
    ->Arg(230)
    ->Arg(1000)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->Iterations(10)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

} // namespace

BENCHMARK_MAIN();
