// VXI-11 query speed beside the raw socket on the same simulated generator:
// the identity query's round trip through a VXI-11 session and through a raw
// socket session (goal: median within 4x of the raw socket's and at most
// 300 us).
#include "SessionVXI11.h"
#include "SimServer.h"
#include "Vxi11Server.h"
#include "visa.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

const std::string kQuery = "*IDN?\n";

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
        viWrite(vi, reinterpret_cast<const ViByte*>(kQuery.data()), static_cast<ViUInt32>(kQuery.size()), &n);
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
        session.Write(reinterpret_cast<const ViByte*>(kQuery.data()), static_cast<ViUInt32>(kQuery.size()),
                      &n);
        if (session.Read(buf, sizeof buf, &n) < 0 || n == 0)
            state.SkipWithError("no reply");
    }
}
BENCHMARK(BM_Vxi11Query)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace

BENCHMARK_MAIN();
