// GOST R 34.11-94 throughput (goal: at least as fast as `rhash --gost94` on
// the same 64 MiB file). Compare the bytes_per_second of the two benchmarks.
// A step's four encryptions run side by side with their halves in registers,
// its mixing is three fixed matrices over 16-bit words (psi^61 of H, psi^62
// of M, psi^74 of S) instead of 74 dependent shifts, and the key transform
// and the checksum work on whole vectors and words: the core 99.7 MB/s and
// the file 109 MB/s against rhash's 51.8 MB/s (1.9-2.1x), where before they
// gave 58.0 and 86.5 MB/s against 52.3 (taskset on one core, load 36 on
// eight; at a load of 4 the core went from 89 to 139 MB/s).
// Since then the steps of a piece run in one loop with H and the sum in
// registers; a step mixes in H and M before its encryption (which does not
// wait for them, so the processor works them out while it runs), makes its
// four keys in registers (an array stored a word at a time and read back
// whole stalled the processor at every step), and its rounds look up 12, 12
// and 8 bits in three tables instead of four bytes. That loop is built twice,
// portable and for AVX2 and BMI2, and a context takes the second where the
// processor has it (BM_GostCorePortable measures the first). Before and
// after in one run, taking turns on one core at a load of 32 on eight: the
// core 107-114 -> 161-163 MB/s (portable 128-133), the file 108-109 ->
// 149-152 MB/s, rhash 45 MB/s as a whole process (3.3-3.6x); a 32 MiB digest
// alone at a load of 8-17, 171 -> 241 MB/s.
// Again 2026-12-18 on two cores at a load of 6: the file 190.8 MB/s, the
// core 191 MB/s (portable 150), rhash 62.9 MB/s (3.0x).
#include "hash/CalcHash.h"
#include "hash/GostHash.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr size_t kSize = 64u << 20;

// The file is removed at exit; its name lives in a plain array, which (unlike
// a string object) is still there when the exit handlers run.
const char* TestFile() {
    static char path[] = "/tmp/p9k_gost_bench_XXXXXX";
    static const bool made = [] {
        const int fd = mkstemp(path);
        if (fd < 0)
            return false;
        std::atexit([] { std::remove(path); });
        std::vector<char> data(kSize);
        std::mt19937 g(1);
        for (auto& c : data)
            c = static_cast<char>(g());
        if (write(fd, data.data(), data.size()) != static_cast<ssize_t>(data.size()))
            std::perror("write");
        close(fd);
        return true;
    }();
    return made ? path : "";
}

// The core on the path a context takes (the fastest the processor has), or
// on the one given.
void GostCoreOn(benchmark::State& state, const gost_hash_path* path) {
    std::vector<unsigned char> data(kSize);
    std::mt19937 g(2);
    for (auto& c : data)
        c = static_cast<unsigned char>(g());
    for (auto _ : state) {
        gost_hash_ctx ctx;
        if (!init_gost_hash_ctx(&ctx, &GostR3411_94_TestParamSet) || !start_hash(&ctx)) {
            done_gost_hash_ctx(&ctx);
            state.SkipWithError("no cipher context");
            break;
        }
        if (path && !set_gost_hash_path(&ctx, *path)) {
            done_gost_hash_ctx(&ctx);
            state.SkipWithError("path not available");
            break;
        }
        hash_block(&ctx, data.data(), static_cast<unsigned>(data.size()));
        unsigned char d[32];
        finish_hash(&ctx, d);
        done_gost_hash_ctx(&ctx);
        benchmark::DoNotOptimize(d);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
}

void BM_GostCore(benchmark::State& state) {
    GostCoreOn(state, nullptr);
}
BENCHMARK(BM_GostCore)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_GostCorePortable(benchmark::State& state) {
    const gost_hash_path portable = GOST_HASH_PORTABLE;
    GostCoreOn(state, &portable);
}
BENCHMARK(BM_GostCorePortable)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_CalcHashFile(benchmark::State& state) {
    const char* f = TestFile();
    for (auto _ : state) {
        char out[14];
        benchmark::DoNotOptimize(CalcHash(f, out));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
}
BENCHMARK(BM_CalcHashFile)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The peer on the same file, timed as a whole process.
void BM_RhashGost94File(benchmark::State& state) {
    if (std::system("rhash --version >/dev/null 2>&1") != 0) {
        state.SkipWithError("rhash not installed");
        return;
    }
    const std::string cmd = std::string("rhash --gost94 '") + TestFile() + "' >/dev/null";
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        int rc = std::system(cmd.c_str());
        auto t1 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(rc);
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
}
BENCHMARK(BM_RhashGost94File)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);

} // namespace

BENCHMARK_MAIN();
