// The instrument layer against the simulated generator on loopback: a
// profile-sized burst of set-and-verify exchanges next to the bare VISA round
// trip, and a 64 MiB waveform upload, as a bare block and from a file (the
// protocol's fixed 500 ms pause after the first chunk is skipped). All times
// are wall-clock times: the simulator's thread works on the same clock.
#include <benchmark/benchmark.h>

#include "device/DeviceHost.h"
#include "device/SCPIDevice.h"
#include "SimServer.h"

#include <QFile>
#include <QTemporaryDir>
#include <string>
#include <vector>

namespace {

class NoPauseHost : public CDeviceHost {
public:
    void Pause(int) override {}
    void ProcessEvents() override {}
    void PostUploadProgress(long long) override {}
    bool AskYesNo(const QString&, const QString&) override { return true; } // reconnect, then fail
};

class BenchDevice : public CSCPIDevice {
public:
    using CSCPIDevice::FSession;
    using CSCPIDevice::FVisa;
    using CSCPIDevice::Query;
    using CSCPIDevice::WriteBinaryBlock;
};

struct Bench {
    p9ksim::SimServer sim{p9ksim::SimOptions{128ull << 20, {}}};
    NoPauseHost host;
    BenchDevice device;
    bool ok = false;
    Bench() {
        CDeviceHost::Install(&host);
        ok = sim.Start(0) && device.Connect(QStringLiteral("127.0.0.1"), sim.Port(), false).isEmpty();
    }
    ~Bench() {
        (void)device.Disconnect(); // the simulator ends with the bench
        CDeviceHost::Install(nullptr);
    }
};

// 100 settings as a saved profile sends them, each set and read back.
void BM_ProfileBurst(benchmark::State& state) {
    Bench b;
    if (!b.ok) {
        state.SkipWithError("simulator or VISA library unavailable");
        return;
    }
    for (auto _ : state) {
        for (int i = 0; i < 100; ++i) {
            double dwell = 0.001 + i * 1e-5;
            if (b.device.SetDwellTime(&dwell) == -1) {
                state.SkipWithError("the simulator refused a dwell time");
                return;
            }
        }
    }
    state.counters["exchange_us"] =
        benchmark::Counter(100.0 * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ProfileBurst)->Unit(benchmark::kMillisecond)->UseRealTime();

// The bare VISA round trip of one exchange (a command and a query) for comparison.
void BM_BareRoundTrip(benchmark::State& state) {
    Bench b;
    if (!b.ok) {
        state.SkipWithError("simulator or VISA library unavailable");
        return;
    }
    const std::string set = "SOURce:SWEep:DWELl 0.001\n", query = "SOURce:SWEep:DWELl?\n";
    char buffer[1024];
    for (auto _ : state) {
        for (int i = 0; i < 100; ++i) {
            ViUInt32 count = 0;
            b.device.FVisa.viWrite(b.device.FSession, reinterpret_cast<ViConstBuf>(set.data()),
                                   static_cast<ViUInt32>(set.size()), &count);
            b.device.FVisa.viWrite(b.device.FSession, reinterpret_cast<ViConstBuf>(query.data()),
                                   static_cast<ViUInt32>(query.size()), &count);
            b.device.FVisa.viRead(b.device.FSession, reinterpret_cast<ViBuf>(buffer), sizeof buffer, &count);
        }
    }
    state.counters["exchange_us"] =
        benchmark::Counter(100.0 * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_BareRoundTrip)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Upload64MiB(benchmark::State& state) {
    Bench b;
    if (!b.ok) {
        state.SkipWithError("simulator or VISA library unavailable");
        return;
    }
    const std::vector<char> data(64u << 20, '\x5a');
    for (auto _ : state) {
        bool cancel = false;
        if (b.device.WriteBinaryBlock("MEMory:DATA \"WFM1:bench.wv\",", data.data(),
                                      static_cast<int>(data.size()), &cancel) < 0) {
            state.SkipWithError("upload failed");
            break;
        }
        // The simulator answers only after it has executed the block's
        // message, so the clock stops with the waveform stored.
        std::string reply;
        if (b.device.Query("*OPC", reply) != 0 || reply != "+1") {
            state.SkipWithError("no completion");
            break;
        }
    }
    const auto stored = b.sim.FindWaveform("bench.wv");
    if (!stored || stored->data.size() != data.size())
        state.SkipWithError("the waveform was not stored whole");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(data.size()));
}
BENCHMARK(BM_Upload64MiB)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The whole operation from a raw 64 MiB file on disk: the player state query,
// switching the player off, reading the file, the block, the completion poll.
void BM_UploadWaveformFile64MiB(benchmark::State& state) {
    Bench b;
    QTemporaryDir dir;
    if (!b.ok || !dir.isValid()) {
        state.SkipWithError("simulator, VISA library or temporary folder unavailable");
        return;
    }
    const qsizetype size = qsizetype(64) << 20;
    SWaveFormFile file;
    file.Name = QStringLiteral("bench.bin");
    file.Path = dir.filePath(file.Name);
    file.Type = wftBin;
    {
        QFile out(file.Path);
        if (!out.open(QIODevice::WriteOnly) || out.write(QByteArray(size, '\x33')) != size) {
            state.SkipWithError("cannot write the waveform file");
            return;
        }
    }
    for (auto _ : state) {
        bool cancel = false;
        if (b.device.UploadWaveform(file, &cancel) != 0) {
            state.SkipWithError("upload failed");
            break;
        }
    }
    const auto stored = b.sim.FindWaveform("bench.bin");
    if (!stored || static_cast<qsizetype>(stored->data.size()) != size)
        state.SkipWithError("the waveform was not stored whole");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * size);
}
BENCHMARK(BM_UploadWaveformFile64MiB)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
