// Lines to packets and packets to lines of the binary command protocol: the
// goal is at least one million short lines a second each way.
#include "../fuzz/KelsFuzzDictionary.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

// Both benchmarks cycle through these lines with a literal 4, so a line added or removed means
// changing that number in each of them.
const char* const kBenchLines[] = {"FREQ = 1.5", "RESET", "GAIN(status=7 id=0x10) ! 0.25 -0.5",
                                   "LEVEL(b=0x8f) ? 1e14"};

void BM_ParsePacketText(benchmark::State& state) {
    const qevisa::KelsDictionary dict = kelsfuzz::Dictionary();
    // Kept outside the loop, so one vector is handed to every parse instead of a new one being
    // built each time.
    std::vector<std::uint8_t> packet;
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(qevisa::ParsePacketText(kBenchLines[i++ % 4], dict, '\n', packet));
        benchmark::DoNotOptimize(packet.data());
    }
    // One iteration handles one line, so items per second reads directly as lines per second: the
    // goal of one million allows a mean of 1 us over the four lines.
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ParsePacketText);

void BM_FormatPacketText(benchmark::State& state) {
    const qevisa::KelsDictionary dict = kelsfuzz::Dictionary();
    std::vector<std::vector<std::uint8_t>> packets(4);
    // Parsed before the timed loop, so only formatting is measured.
    for (std::size_t k = 0; k < 4; ++k)
        if (qevisa::ParsePacketText(kBenchLines[k], dict, '\n', packets[k]) != VI_SUCCESS) {
            state.SkipWithError("a line does not parse");
            return;
        }
    std::size_t i = 0;
    for (auto _ : state) {
        const auto& p = packets[i++ % 4];
        std::string line = qevisa::FormatPacketText(p.data(), p.size(), false, 1, dict, 0);
        benchmark::DoNotOptimize(line.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FormatPacketText);

} // namespace

BENCHMARK_MAIN();
