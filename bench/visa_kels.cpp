// Binary command protocol session speed on loopback: a query line turned into
// a packet, answered by a packet peer and read back as a line, beside the same
// packet bytes written and read through the raw socket session (goal: within
// 2x of the raw socket's time).
#include "visa.h"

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
    if (viOpen(rm, rsrc.c_str(), VI_NULL, 2000, &vi) != VI_SUCCESS)
        return packet;
    ViUInt32 n = 0;
    viSetAttribute(vi, VI_ATTR_KELS_RAW, 0);
    viWrite(vi, reinterpret_cast<const ViByte*>(kKelsBenchLine.data()),
            static_cast<ViUInt32>(kKelsBenchLine.size()), &n);
    viSetAttribute(vi, VI_ATTR_KELS_RAW, 1);
    packet.resize(64);
    if (viRead(vi, packet.data(), 22, &n) < VI_SUCCESS)
        n = 0;
    packet.resize(n);
    packet[4] = 0x00; // the request's status, as the parser writes it
    packet[5] = 0x80;
    viClose(vi);
    return packet;
}

void BM_KelsRawSocketPacket(benchmark::State& state) {
    ViSession rm = 0, vi = 0;
    viOpenDefaultRM(&rm);
    const std::vector<ViByte> packet = KelsBenchRequest(rm);
    if (packet.size() != 22 || viOpen(rm, KelsPeer().Resource().c_str(), VI_NULL, 2000, &vi) != VI_SUCCESS) {
        state.SkipWithError("no packet peer or no dictionary library beside the program");
        return;
    }
    ViByte buf[64];
    for (auto _ : state) {
        ViUInt32 n = 0;
        viWrite(vi, packet.data(), static_cast<ViUInt32>(packet.size()), &n);
        if (viRead(vi, buf, static_cast<ViUInt32>(packet.size()), &n) < VI_SUCCESS || n != packet.size())
            state.SkipWithError("no reply");
    }
    viClose(vi);
}
BENCHMARK(BM_KelsRawSocketPacket)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_KelsLineQuery(benchmark::State& state) {
    ViSession rm = 0, vi = 0;
    viOpenDefaultRM(&rm);
    const std::string rsrc = KelsPeer().Resource() + "::KELS";
    if (viOpen(rm, rsrc.c_str(), VI_NULL, 2000, &vi) != VI_SUCCESS) {
        state.SkipWithError("no dictionary library beside the program");
        return;
    }
    ViByte buf[256];
    for (auto _ : state) {
        ViUInt32 n = 0;
        viWrite(vi, reinterpret_cast<const ViByte*>(kKelsBenchLine.data()),
                static_cast<ViUInt32>(kKelsBenchLine.size()), &n);
        if (viRead(vi, buf, sizeof buf, &n) < VI_SUCCESS || n == 0 || buf[n - 1] != '\n')
            state.SkipWithError("no reply line");
    }
    viClose(vi);
}
BENCHMARK(BM_KelsLineQuery)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace

BENCHMARK_MAIN();
