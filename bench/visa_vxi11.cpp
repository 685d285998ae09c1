// VXI-11 query speed beside the raw socket on the same simulated generator:
// the identity query's round trip through a VXI-11 session and through a raw
// socket session (goal: median at most 3x the raw socket's, measured in the
// same run, and at most 300 us). A 16 MiB answer read in 1 MiB pieces from a
// bulk core channel on loopback (goal: at least 200 MB/s).
//
// The floor is two round trips to the raw socket's one (device_write is
// answered before device_read is sent) and the simulator's RPC decoding.
// Beyond that the query had cost 76 clock readings and 16 calls through the
// library's interface: each reply was read a word at a time, each read
// paying the session's look-up, the traffic hook's clock and lock and the
// reply deadline's clock. Now a reply's words that its socket already holds
// come in one read (two reads a reply: its mark, then the rest), the hook
// and its session read the clock once a call, the traffic block only when a
// record waits for monitors, and calls are built without growing their
// text: 20 clock readings and 6 calls. Measured 2026-12-17, interleaved on
// two cores of the shared machine at a load average of 29 to 38, four runs
// each: 3.02-3.18x the raw socket's wall time (17.0-18.4 us against
// 5.5-5.8 us; 3.32-3.58x before), the querying thread's processor time
// 2.65-2.80x (3.27-3.31x before). What is left over 3x on a loaded machine
// is the simulator's side of the second round trip.
//
// Where a query's time goes, 2026-12-18 (strace -f -c, perf on two cores):
// the library sends each call in one send and takes each reply with one
// receive (two sendto and two recvmsg a query against the raw socket's one
// each); the portmapper is asked only when the link is made; the two reads
// of a reply through the interface are its mark, then the rest from the
// bytes that one receive kept. The simulator's core channel makes seven
// system calls a call (two polls, a read, a write, getpeername, getsockname,
// getpid) where its raw socket makes two a query, and its thread took 60%
// of the samples against the querying thread's 40%. Of the querying thread,
// the library's own code was about a quarter, the kernel the rest. Each
// call was then made with one allocation instead of three and its reply
// read through the link's socket session kept since the link was made
// (no look-up, no allocation for the reader's functions): 11,700
// instructions a query in user space instead of 13,100 (callgrind). On
// two cores at a load average of 20 to 44 (other builds), ten interleaved
// runs: 2.06-4.19x the raw socket's wall time, median 2.9x; the querying
// thread's processor time 2.09-3.60x, median 2.5x. The goal holds in the
// median only: on a loaded machine the second round trip waits for the
// simulator's thread to be scheduled as often as the first.
//
// 2026-12-18, later: each call of the simulator's core channel made seven
// system calls, three of them its own bookkeeping (getpid to find its
// service, getsockname to find the server by the connection's port,
// getpeername for every open link after every call), and a system call
// costs about 1.5 us on this machine. Now the service thread knows its
// service, a connection's port is kept until a listening socket accepts
// again, and a link's client is asked only after a round that accepted: four
// system calls a call (libtirpc's two polls, its read and its write).
// Interleaved with the build before, four runs each on two cores at a load
// average of 23 to 24: the VXI-11 query 66.4-71.5 us against 75.8-78.3 us
// before, 2.97-3.23x the raw socket's wall time (median 3.0x; 3.39-3.54x
// before, raw socket 21.7-22.6 us both), the querying thread's processor
// time 2.3-2.4x. What is left is the second round trip and libtirpc's poll
// before each read.
#include "BenchLoopback.h"
#include "SessionVXI11.h"
#include "SimServer.h"
#include "TrafficOnDemand.h"
#include "Vxi11Rpc.h"
#include "Vxi11Server.h"
#include "visa.h"

#include <benchmark/benchmark.h>

#include <sys/uio.h>
#include <unistd.h>

#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

const std::string kIdnQuery = "*IDN?\n";

struct Simulator {
    p9ksim::SimServer sim;
    p9ksim::Vxi11Server core{sim};
    Simulator() {
        sim.Start(0);
        core.Start("127.0.0.1", 0, false);
    }
};

Simulator& Sim() {
    static Simulator s;
    return s;
}

void BM_RawSocketQuery(benchmark::State& state) {
    ViSession rm = 0, vi = 0;
    viOpenDefaultRM(&rm);
    const std::string rsrc = "TCPIP::127.0.0.1::" + std::to_string(Sim().sim.Port()) + "::SOCKET";
    if (viOpen(rm, rsrc.c_str(), VI_NULL, 2000, &vi) != VI_SUCCESS) {
        state.SkipWithError("cannot open the raw socket");
        return;
    }
    viSetAttribute(vi, VI_ATTR_TERMCHAR_EN, VI_TRUE);
    ViByte buf[256];
    for (auto _ : state) {
        ViUInt32 n = 0;
        viWrite(vi, reinterpret_cast<const ViByte*>(kIdnQuery.data()),
                static_cast<ViUInt32>(kIdnQuery.size()), &n);
        if (viRead(vi, buf, sizeof buf, &n) < 0 || n == 0)
            state.SkipWithError("no reply");
    }
    viClose(vi);
}
BENCHMARK(BM_RawSocketQuery)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

void BM_Vxi11Query(benchmark::State& state) {
    qevisa::CSessionVXI11 session;
    if (session.Connect("TCPIP::127.0.0.1::INSTR", 2000, Sim().core.Port()) != VI_SUCCESS) {
        state.SkipWithError("cannot link");
        return;
    }
    ViByte buf[256];
    for (auto _ : state) {
        ViUInt32 n = 0;
        if (session.Write(reinterpret_cast<const ViByte*>(kIdnQuery.data()),
                          static_cast<ViUInt32>(kIdnQuery.size()), &n) != VI_SUCCESS ||
            session.Read(buf, sizeof buf, &n) < 0 || n == 0) {
            state.SkipWithError("no reply");
            break;
        }
    }
}
BENCHMARK(BM_Vxi11Query)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

// One link as the search makes it for an instrument's identity: link, the
// identity query, its answer and the link's end. /0 as an application's link
// (its socket makes a traffic block), /1 as the search's (it joins only a
// block a monitor made; none here).
void BM_Vxi11IdentityLink(benchmark::State& state) {
    const bool onDemand = state.range(0) != 0;
    ViByte buf[1000];
    for (auto _ : state) {
        const std::optional<qevisa::CTrafficOnDemand::Scope> scope =
            onDemand ? std::make_optional<qevisa::CTrafficOnDemand::Scope>() : std::nullopt;
        qevisa::CSessionVXI11 link;
        if (link.Connect("TCPIP0::127.0.0.1::inst0::INSTR", 500, Sim().core.Port()) != VI_SUCCESS) {
            state.SkipWithError("cannot link");
            return;
        }
        ViUInt32 n = 0;
        if (link.Write(reinterpret_cast<const ViByte*>(kIdnQuery.data()),
                       static_cast<ViUInt32>(kIdnQuery.size()), &n) != VI_SUCCESS ||
            link.Read(buf, sizeof buf, &n) < 0 || n == 0) {
            state.SkipWithError("no reply");
            return;
        }
        if (link.CloseConnection() != VI_SUCCESS) {
            state.SkipWithError("the link did not end");
            return;
        }
    }
}
BENCHMARK(BM_Vxi11IdentityLink)->Arg(0)->Arg(1)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

// A core channel that answers every device_read with the next piece of a
// 16 MiB answer (END on its last piece); create_link, device_write and
// destroy_link succeed. Calls are taken to be well formed.
class Vxi11BulkPeer {
public:
    static constexpr std::uint32_t kAnswerBytes = 16u << 20;

    Vxi11BulkPeer() : m_data(kAnswerBytes, 'x') {
        m_listen = BenchListenLoopback(m_port);
        m_thread = std::thread([this] { Serve(); });
    }
    ~Vxi11BulkPeer() {
        ::shutdown(m_listen, SHUT_RDWR);
        ::close(m_listen);
        m_thread.join();
    }
    std::uint16_t Port() const { return static_cast<std::uint16_t>(m_port); }

private:
    static std::uint32_t WordOf(const std::string& call, std::size_t i) {
        const auto* b = reinterpret_cast<const unsigned char*>(call.data()) + 4 * i;
        return (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) | b[3];
    }
    void Serve() {
        const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            return;
        std::uint32_t sent = 0;
        for (;;) {
            unsigned char mark[4];
            if (!BenchReadAll(fd, mark, 4))
                break;
            const std::size_t length = ((std::size_t{mark[0]} & 0x7F) << 24) | (std::size_t{mark[1]} << 16) |
                                       (std::size_t{mark[2]} << 8) | mark[3];
            std::string call(length, '\0');
            if (!BenchReadAll(fd, call.data(), length) || length < 40)
                break;
            // xid, call, version, program, version, procedure, two empty credentials: arguments at word 10.
            const std::uint32_t procedure = WordOf(call, 5);
            std::string reply;
            qevisa::rpc::PutWord(reply, WordOf(call, 0));
            for (std::uint32_t w : {1u, 0u, 0u, 0u, 0u, 0u}) // reply, accepted, no verifier, success, error 0
                qevisa::rpc::PutWord(reply, w);
            std::uint32_t piece = 0;
            if (procedure == qevisa::rpc::kCreateLink) {
                for (std::uint32_t w : {1u, 0u, 1u << 20})
                    qevisa::rpc::PutWord(reply, w);
            } else if (procedure == qevisa::rpc::kDeviceWrite) {
                qevisa::rpc::PutWord(reply, WordOf(call, 14));
                sent = 0;
            } else if (procedure == qevisa::rpc::kDeviceRead) {
                piece = std::min(WordOf(call, 11), kAnswerBytes - sent);
                qevisa::rpc::PutWord(reply, sent + piece == kAnswerBytes ? qevisa::rpc::kReasonEnd : 0);
                qevisa::rpc::PutWord(reply, piece);
            }
            const std::uint32_t pad = qevisa::rpc::PadLength(piece);
            const std::string head =
                qevisa::rpc::RecordMark(static_cast<std::uint32_t>(reply.size()) + piece + pad) + reply;
            static const char kZeros[4] = {};
            iovec parts[3] = {{const_cast<char*>(head.data()), head.size()},
                              {m_data.data() + sent, piece},
                              {const_cast<char*>(kZeros), pad}};
            sent += piece;
            std::size_t total = head.size() + piece + pad;
            int first = 0;
            while (total > 0) {
                const ssize_t n = ::writev(fd, parts + first, 3 - first);
                if (n <= 0)
                    break;
                total -= static_cast<std::size_t>(n);
                for (std::size_t left = static_cast<std::size_t>(n); left > 0 && first < 3;) {
                    const std::size_t used = std::min(left, parts[first].iov_len);
                    parts[first].iov_base = static_cast<char*>(parts[first].iov_base) + used;
                    parts[first].iov_len -= used;
                    left -= used;
                    if (parts[first].iov_len == 0)
                        ++first;
                }
            }
        }
        ::close(fd);
    }

    std::vector<char> m_data;
    int m_listen = -1;
    int m_port = 0;
    std::thread m_thread;
};

void BM_Vxi11Read16MiB(benchmark::State& state) {
    Vxi11BulkPeer peer;
    qevisa::CSessionVXI11 session;
    if (session.Connect("TCPIP::127.0.0.1::INSTR", 2000, peer.Port()) != VI_SUCCESS) {
        state.SkipWithError("cannot link");
        return;
    }
    std::vector<ViByte> buf(1u << 20);
    for (auto _ : state) {
        ViUInt32 n = 0;
        if (session.Write(reinterpret_cast<const ViByte*>("DATA?\n"), 6, &n) != VI_SUCCESS) {
            state.SkipWithError("write failed");
            break;
        }
        std::uint64_t total = 0;
        ViStatus status = VI_SUCCESS_MAX_CNT;
        while (status == VI_SUCCESS_MAX_CNT) {
            status = session.Read(buf.data(), static_cast<ViUInt32>(buf.size()), &n);
            total += n;
        }
        if (status != VI_SUCCESS_TERM_CHAR || total != Vxi11BulkPeer::kAnswerBytes)
            state.SkipWithError("answer not read whole");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * Vxi11BulkPeer::kAnswerBytes);
}
BENCHMARK(BM_Vxi11Read16MiB)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

} // namespace

BENCHMARK_MAIN();
