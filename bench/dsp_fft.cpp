// Fourier transform speed. Goals: the own FFT within 2x of FFTW (ESTIMATE
// plans) for 2^10 to 2^20 points; CFourierTransform on FFTW within 1.25x of
// a bare fftw_execute of the same size: the wrapper copies the caller's
// split real and imaginary arrays into FFTW's interleaved buffer and the
// result back out, two passes over 2n doubles that a bare in-place execute
// does not make (measured 1.13-1.22x, and 1.05-1.17x on 2026-12-15 for
// 2^12 to 2^20 points on the shared build machine); no allocation on
// repeated calls (the allocs_per_call counter stays 0). Compare the CPU times of
// Own/n, Library/n and BareFFTW/n; on a shared machine run them interleaved
// (--benchmark_repetitions=7 --benchmark_enable_random_interleaving=true)
// and compare the medians. Second goal: with FFTW loaded, Library/n no
// slower than Own/n.
//
// Measured 2026-12-17 on one core of the shared machine at a load average of
// 39, medians of five interleaved repetitions, CPU time: Library against
// BareFFTW 1.29x at 2^10 (3.10 against 2.40 us), 1.28x at 2^12, 1.24x at
// 2^14, 1.21x at 2^16, 1.26x at 2^18 (3.04 against 2.42 ms), 1.28x at 2^20;
// what costs the rest is the two copies above, and at 2^10 and 2^12 that the
// caller's four arrays and the buffer no longer all stay in the first-level
// cache as the bare plan's one buffer does. The second goal is not met from
// 2^12 up (Library 18.6 against Own 18.6 us at 2^12, 583 against 458 us at
// 2^16) and cannot be with these plans: an ESTIMATE plan alone, bare, is no
// faster than the own FFT there (483 us at 2^16). Measured plans are
// 1.3-1.45x faster from 2^10 to 2^16 but take 0.15-2 s to make for each
// size (and FFTW's time limit on planning, at 0.05-0.5 s, gives ESTIMATE's
// plans back), which a first transform would pay; they were not taken.
#include "dsp/FFTLibrary.h"
#include "dsp/Fourier.h"

#include <atomic>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <dlfcn.h>
#include <new>
#include <vector>

namespace {
std::atomic<long long> gAllocations{0};
}

void* operator new(std::size_t n) {
    ++gAllocations;
    if (void* p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

struct Signal {
    std::vector<double> re, im, outRe, outIm;
    explicit Signal(int n) : re(n), im(n), outRe(n), outIm(n) {
        for (int i = 0; i < n; ++i) {
            re[i] = std::sin(0.01 * i) + 0.5 * std::cos(0.37 * i);
            im[i] = std::cos(0.02 * i);
        }
    }
};

void RunTransform(benchmark::State& state, bool library) {
    const int n = static_cast<int>(state.range(0));
    Signal s(n);
    if (!library)
        Fourier::SetFFTLibraryName(nullptr);
    {
        Fourier::CFourierTransform ft;
        if (ft.UsesLibrary() != library) {
            state.SkipWithError("the library could not be chosen");
        } else {
            ft.Transform(n, s.re.data(), s.im.data(), s.outRe.data(), s.outIm.data(),
                         false); // warm-up: tables, plan
            const long long before = gAllocations.load();
            for (auto _ : state) {
                ft.Transform(n, s.re.data(), s.im.data(), s.outRe.data(), s.outIm.data(), false);
                benchmark::DoNotOptimize(s.outRe.data());
            }
            state.counters["allocs_per_call"] = benchmark::Counter(
                static_cast<double>(gAllocations.load() - before), benchmark::Counter::kAvgIterations);
        }
    }
    if (!library)
        Fourier::SetFFTLibraryName("libfftw3.so.3");
    state.SetItemsProcessed(state.iterations() * n);
}

void Own(benchmark::State& state) {
    RunTransform(state, false);
}

void Library(benchmark::State& state) {
    RunTransform(state, true);
}

// The same transform by FFTW alone: one in-place ESTIMATE plan executed over
// and over, with nothing else in the timed loop. The buffer holds zeros: the
// plan's arithmetic does not depend on the values, and a signal transformed
// again and again would grow by sqrt(n) per pass until it overflowed
// (refilling it in every pass would time the copy, pausing the timer around
// the refill would time the timer).
void BareFFTW(benchmark::State& state) {
    using Plan = void*;
    void* module = dlopen("libfftw3.so.3", RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        state.SkipWithError("libfftw3.so.3 not found");
        return;
    }
    auto plan_dft_1d = reinterpret_cast<Plan (*)(int, double(*)[2], double(*)[2], int, unsigned)>(
        dlsym(module, "fftw_plan_dft_1d"));
    auto execute = reinterpret_cast<void (*)(Plan)>(dlsym(module, "fftw_execute"));
    auto destroy = reinterpret_cast<void (*)(Plan)>(dlsym(module, "fftw_destroy_plan"));
    const int n = static_cast<int>(state.range(0));
    // Aligned as CFourierTransform aligns its buffer: FFTW picks its vector
    // code by the alignment.
    std::vector<double> buffer(2 * static_cast<std::size_t>(n) + 8, 0.0);
    double* start = buffer.data() + (64 - reinterpret_cast<std::uintptr_t>(buffer.data()) % 64) % 64 / 8;
    auto* data = reinterpret_cast<double(*)[2]>(start);
    Plan plan = plan_dft_1d(n, data, data, Fourier::kFFTWForward, Fourier::kFFTWEstimate);
    for (auto _ : state) {
        execute(plan);
        benchmark::DoNotOptimize(buffer.data());
    }
    destroy(plan);
    dlclose(module);
    state.SetItemsProcessed(state.iterations() * n);
}

} // namespace

BENCHMARK(Own)->RangeMultiplier(4)->Range(1 << 10, 1 << 20)->Unit(benchmark::kMicrosecond);
BENCHMARK(Library)->RangeMultiplier(4)->Range(1 << 10, 1 << 20)->Unit(benchmark::kMicrosecond);
BENCHMARK(BareFFTW)->RangeMultiplier(4)->Range(1 << 10, 1 << 20)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
