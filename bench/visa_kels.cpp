// Binary command protocol session speed on loopback: a query line turned into
// a packet, answered by a packet peer and read back as a line, beside the same
// packet bytes written and read through the raw socket session (goal: within
// 2x of the raw socket's time).
#include "visa.h"
#include "visa/DynamicVisa.h"

#include "BenchLoopback.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <cstdint>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// The library as installed, with the fake dictionary library beside it (the
// folder the session loads it from), in the fakes folder next to bin.
DynamicVisa& Home() {
    static DynamicVisa visa([] {
        char exe[4096];
        const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
        const std::string path(exe, n > 0 ? static_cast<std::size_t>(n) : 0);
        return path.substr(0, path.find_last_of('/')) + "/../fakes/home/libqevisa32.so";
    }()
                                .c_str());
    return visa;
}

const std::string kKelsBenchLine = "FREQ = 1.5\n";

// Answers each packet with the same packet, its status cleared (a reply).
void KelsBenchServe(int fd) {
    std::vector<std::uint8_t> packet(16 + 65536);
    while (BenchReadAll(fd, packet.data(), 16)) {
        const std::size_t body = packet[6] | (packet[7] << 8);
        if (!BenchReadAll(fd, packet.data() + 16, body))
            break;
        packet[4] = 0;
        packet[5] = 0;
        ::send(fd, packet.data(), 16 + body, MSG_NOSIGNAL);
    }
    ::close(fd);
}

BenchLoopbackPeer& KelsPeer() {
    static BenchLoopbackPeer peer(KelsBenchServe);
    return peer;
}

// The request packet the line becomes: the peer's echo, read raw, with the
// request's status put back.
std::vector<ViByte> KelsBenchRequest(ViSession rm) {
    ViSession vi = 0;
    std::vector<ViByte> packet;
    const std::string rsrc = KelsPeer().Resource() + "::KELS";
    if (Home().viOpen(rm, rsrc.c_str(), VI_NULL, 2000, &vi) != VI_SUCCESS)
        return packet;
    ViUInt32 n = 0;
    Home().viSetAttribute(vi, VI_ATTR_KELS_RAW, 0);
    Home().viWrite(vi, reinterpret_cast<const ViByte*>(kKelsBenchLine.data()),
                   static_cast<ViUInt32>(kKelsBenchLine.size()), &n);
    Home().viSetAttribute(vi, VI_ATTR_KELS_RAW, 1);
    packet.resize(64);
    if (Home().viRead(vi, packet.data(), 22, &n) < VI_SUCCESS)
        n = 0;
    packet.resize(n);
    packet[4] = 0x00; // the request's status, as the parser writes it
    packet[5] = 0x80;
    Home().viClose(vi);
    return packet;
}

void BM_KelsRawSocketPacket(benchmark::State& state) {
    ViSession rm = 0, vi = 0;
    Home().viOpenDefaultRM(&rm);
    const std::vector<ViByte> packet = KelsBenchRequest(rm);
    if (packet.size() != 22 ||
        Home().viOpen(rm, KelsPeer().Resource().c_str(), VI_NULL, 2000, &vi) != VI_SUCCESS) {
        state.SkipWithError("no packet peer or no dictionary library beside the program");
        return;
    }
    ViByte buf[64];
    for (auto _ : state) {
        ViUInt32 n = 0;
        Home().viWrite(vi, packet.data(), static_cast<ViUInt32>(packet.size()), &n);
        if (Home().viRead(vi, buf, static_cast<ViUInt32>(packet.size()), &n) < VI_SUCCESS ||
            n != packet.size())
            state.SkipWithError("no reply");
    }
    Home().viClose(vi);
}
BENCHMARK(BM_KelsRawSocketPacket)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_KelsLineQuery(benchmark::State& state) {
    ViSession rm = 0, vi = 0;
    Home().viOpenDefaultRM(&rm);
    const std::string rsrc = KelsPeer().Resource() + "::KELS";
    if (Home().viOpen(rm, rsrc.c_str(), VI_NULL, 2000, &vi) != VI_SUCCESS) {
        state.SkipWithError("no dictionary library beside the program");
        return;
    }
    ViByte buf[256];
    for (auto _ : state) {
        ViUInt32 n = 0;
        Home().viWrite(vi, reinterpret_cast<const ViByte*>(kKelsBenchLine.data()),
                       static_cast<ViUInt32>(kKelsBenchLine.size()), &n);
        if (Home().viRead(vi, buf, sizeof buf, &n) < VI_SUCCESS || n == 0 || buf[n - 1] != '\n')
            state.SkipWithError("no reply line");
    }
    Home().viClose(vi);
}
BENCHMARK(BM_KelsLineQuery)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace

BENCHMARK_MAIN();
