// Bulk reads at socket speed: a 10 MB block from a fast loopback peer, read
// in one process with a bare blocking socket (its receive buffer forced to
// the 65535 bytes the library's sockets have) and through the library's C
// interface (viOpen, viWrite, viRead with the line feed as termination, as
// pyvisa sets it), each in one read of the whole block and in pyvisa's
// 20480-byte pieces. Goal: the library reaches at least 0.95x the bare
// socket's throughput read the same way, whole and in pieces, also with the
// other cores busy (medians of 11 rounds, wall time; run taskset on two
// cores and on one, where the peer's sending thread shares the reader's);
// a short query round trip through the C interface is no slower than
// before (BM_QueryThroughInterface; about 33 us before, 22 us after on the
// shared build machine).
//
// Compare with the rounds interleaved (--benchmark_enable_random_interleaving=
// true, taskset on two cores): run one after the other, the four benchmarks
// meet different moments of the machine's other work, and the ratios swung
// from 0.56x to 1.18x between runs of the same build.
//
// A read that found the socket empty once made a receive that got nothing,
// a poll and a receive again; the socket now blocks for receives, its
// receive time-out set only when the wait a read wants changes, so a wait is
// one receive. What the library does beyond the bare socket in user space,
// about 6% of the samples under perf, stays: per read the call through the
// interface (the session's look-up, the traffic block's lock), clock reads
// for the time-out and the scan of every byte for the line feed.
//
// The rest of the cost in pieces was the count of receives. A read must
// fill its count, so a receive that got less than the piece (the socket
// held part of it) was followed by another for the piece's last bytes,
// where the bare socket asks for a whole piece again: 316-352 receives a
// block against the bare socket's 271-295 (perf, the reading thread). On
// quieter cores, at a load of 7 to 11, the old loop's pieces had measured
// 0.78-0.84x and its reading thread 6.4 ms of processor time a block
// against the bare socket's 3.8 ms. Now a receive also takes what else the
// socket holds, up to 64 KiB, into the session's kept bytes, and the next
// reads are served from there first: 86 receives a block. Measured
// 2026-12-16, the rounds interleaved on two cores of the shared machine
// (load average 10 to 15), nine runs each of the old and the new library
// one after the other: in pieces 0.92x before (0.90-0.94) and 1.07x now
// (0.99-1.11; 8 of 9 runs above 1.0x); the whole block 0.97x before and
// 0.96x now (0.92-0.99); a short query round trip unchanged at 17-25 us
// either way. Later that day on quiet cores (load average 2 to 3, two
// cores of their own), three runs of the landed library: in pieces 1.07x,
// 1.13x and 1.12x; the whole block 0.89x, 1.05x and 0.99x.
//
// A read larger than the kept bytes' store now receives only into the
// caller's buffer. The hook hands the session a whole block in pieces of
// 1 MiB, and the last receive of each had filled the store with up to
// 64 KiB that the next piece then copied out again (memmove, 2% of the
// reading thread's samples read whole; the pieces of 20480 bytes keep the
// store: there it spares three receives in four, which costs more than the
// copy). Measured 2026-12-17 on the shared machine at a load average of 20
// to 40 (the other cores busy with builds), interleaved, five runs each:
// on two cores the whole block 0.95-1.04x (0.91-1.00x before), in pieces
// 1.09-1.14x (1.02-1.18x before); on one core shared with the peer the
// whole block 0.93-1.05x, in pieces 1.05-1.17x.
//
// Measured again 2026-12-18 at a load average of 37 to 43 (other builds on
// the other cores), interleaved, six runs: in pieces 1.08-1.26x, the whole
// block 0.88-1.09x (median 1.01x), on two cores and on one alike; with busy
// loops of our own on the six other cores (load 10) in pieces 0.94-1.66x,
// the whole block 0.85-1.11x. In pieces the copies of kept bytes into the
// caller's buffer are 15% of the samples (perf, two cores) and cost less
// than the three receives in four they spare. Read whole, the library's
// own work is the scan of every byte for the line feed (memchr, 5% of the
// samples): a read with termination on has to find the line feed wherever
// it comes, so the whole block stays at the bare socket's speed within the
// machine's noise rather than above it.
#include "visa.h"

#include "BenchLoopback.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr std::size_t kBlock = 10u << 20; // data bytes, then a line feed
constexpr ViUInt32 kPiece = 20480;

// Answers "BLK?" with the block and any other line with a short reply.
class BulkPeer {
public:
    BulkPeer() : m_block(kBlock, 'x'), m_peer([this](int fd) { Serve(fd); }) { m_block.push_back('\n'); }
    int Port() const { return m_peer.Port(); }
    std::string Resource() const { return m_peer.Resource(); }

private:
    void Serve(int fd) {
        std::string line;
        char c = 0;
        while (::recv(fd, &c, 1, 0) == 1) {
            line.push_back(c);
            if (c != '\n')
                continue;
            const std::string& reply = line == "BLK?\n" ? m_block : kShort;
            std::size_t sent = 0;
            while (sent < reply.size()) {
                const ssize_t n = ::send(fd, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
                if (n <= 0)
                    return;
                sent += static_cast<std::size_t>(n);
            }
            line.clear();
        }
    }

    const std::string kShort = "+1.23456789012345E0\n";
    std::string m_block;
    BenchThreadedPeer m_peer; // last: it starts accepting once the rest is built
};

// The block through a bare blocking socket, received in pieces of at most
// the given size.
void BulkBareSocket(benchmark::State& state, std::size_t piece) {
    BulkPeer peer;
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    const int rcvbuf = 65535;
    ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    ::setsockopt(s, SOL_SOCKET, SO_RCVBUF, &rcvbuf, sizeof rcvbuf);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(peer.Port()));
    if (::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        state.SkipWithError("connect failed");
        ::close(s);
        return;
    }
    std::vector<char> buf(kBlock + 1);
    for (auto _ : state) {
        ::send(s, "BLK?\n", 5, MSG_NOSIGNAL);
        std::size_t got = 0;
        while (got < buf.size()) {
            const ssize_t n = ::recv(s, buf.data() + got, std::min(piece, buf.size() - got), 0);
            if (n <= 0)
                break;
            got += static_cast<std::size_t>(n);
        }
        if (got != buf.size()) {
            state.SkipWithError("short block");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kBlock + 1));
    ::close(s);
}

void BM_BulkBareSocketOneRead(benchmark::State& state) {
    BulkBareSocket(state, kBlock + 1);
}
BENCHMARK(BM_BulkBareSocketOneRead)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(11)
    ->ReportAggregatesOnly(true);

void BM_BulkBareSocket20480(benchmark::State& state) {
    BulkBareSocket(state, kPiece);
}
BENCHMARK(BM_BulkBareSocket20480)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(11)
    ->ReportAggregatesOnly(true);

// A session opened through the exported functions, termination on.
ViSession OpenThroughInterface(const BulkPeer& peer, ViSession& rm) {
    ViSession vi = 0;
    if (viOpenDefaultRM(&rm) != VI_SUCCESS || viOpen(rm, peer.Resource().c_str(), 0, 2000, &vi) != VI_SUCCESS)
        return 0;
    viSetAttribute(vi, VI_ATTR_TERMCHAR_EN, VI_TRUE);
    viSetAttribute(vi, VI_ATTR_TMO_VALUE, 5000);
    return vi;
}

void BulkThroughInterface(benchmark::State& state, ViUInt32 piece) {
    BulkPeer peer;
    ViSession rm = 0;
    const ViSession vi = OpenThroughInterface(peer, rm);
    if (vi == 0) {
        state.SkipWithError("open failed");
        return;
    }
    std::vector<ViByte> buf(kBlock + 1);
    for (auto _ : state) {
        ViUInt32 n = 0;
        viWrite(vi, reinterpret_cast<const ViByte*>("BLK?\n"), 5, &n);
        std::size_t got = 0;
        ViStatus s = VI_SUCCESS;
        while (s != VI_SUCCESS_TERM_CHAR && got < buf.size()) {
            const auto count = static_cast<ViUInt32>(std::min<std::size_t>(piece, buf.size() - got));
            s = viRead(vi, buf.data() + got, count, &n);
            got += n;
            if (s < 0)
                break;
        }
        if (s != VI_SUCCESS_TERM_CHAR || got != buf.size()) {
            state.SkipWithError("short block");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kBlock + 1));
    viClose(vi);
}

void BM_BulkInterfaceOneRead(benchmark::State& state) {
    BulkThroughInterface(state, static_cast<ViUInt32>(kBlock + 1));
}
BENCHMARK(BM_BulkInterfaceOneRead)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(11)
    ->ReportAggregatesOnly(true);

void BM_BulkInterface20480(benchmark::State& state) {
    BulkThroughInterface(state, kPiece);
}
BENCHMARK(BM_BulkInterface20480)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(11)
    ->ReportAggregatesOnly(true);

void BM_QueryThroughInterface(benchmark::State& state) {
    BulkPeer peer;
    ViSession rm = 0;
    const ViSession vi = OpenThroughInterface(peer, rm);
    if (vi == 0) {
        state.SkipWithError("open failed");
        return;
    }
    ViByte buf[1024];
    for (auto _ : state) {
        ViUInt32 n = 0;
        viWrite(vi, reinterpret_cast<const ViByte*>("Q?\n"), 3, &n);
        if (viRead(vi, buf, sizeof buf, &n) != VI_SUCCESS_TERM_CHAR || n != 20) {
            state.SkipWithError("bad reply");
            break;
        }
    }
    viClose(vi);
}
BENCHMARK(BM_QueryThroughInterface)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace

BENCHMARK_MAIN();
