// Fourier transform speed. Goals: the own FFT within 2x of FFTW's estimated
// plans (BareFFTW/n/1) for 2^10 to 2^20 points; with FFTW loaded, Library/n (CFourierTransform on FFTW, on
// the measured plans a size transformed over and over gets) no slower than Own/n; Library/n within 1.25x of
// BareFFTW/n/0 (a bare fftw_execute of the very same plan) where the two copies allow it (see below); no
// allocation on repeated calls (the allocs_per_call counter stays 0). Compare the CPU times; on a shared
// machine run them interleaved
// (--benchmark_repetitions=5 --benchmark_enable_random_interleaving=true)
// on a core nobody else uses and compare the medians.
//
// What the wrapper costs beside the bare plan: it copies the caller's split
// real and imaginary arrays into FFTW's interleaved buffer and the result
// back out (scaled), two passes over 2n doubles that a bare in-place
// execute does not make. They stay: FFTW's own plans for split arrays (its
// guru interface, straight from the caller's arrays to the caller's) ran
// 0.9-2.5x the interleaved plan in a program timing both, against 1.2-1.5x
// for the plan with plain copies: better at 2^10 only, far worse from 2^18
// up. In the first-level cache (2^10, 2^12) the copies cost 0.1x; from 2^14
// up, with the arrays in the outer caches or in memory shared with the
// other cores, 0.35-0.6x.
//
// Measured 2026-12-17 on a core nobody else used (load average 36-52 on the
// others), medians of five interleaved repetitions, CPU time, 2^10 / 2^12 /
// 2^14 / 2^16 / 2^18 / 2^20 points:
// - before (estimated plans; an estimated plan runs no faster than the own
//   FFT from 2^12 up): Library 4.74 / 23.3 / 113 / 682 / 3320 / 29585 us,
//   Own 6.83 / 23.7 / 138 / 655 / 4359 / 31139 us (at 2^12 and 2^16
//   Library ran 1.02x and 0.96x as fast as Own), Library against its bare
//   plan 1.43 / 1.27 / 1.25 / 1.29 / 1.25 / 1.12x;
// - after (measured plans): Library 2.86 / 15.1 / 94.6 / 467 / 2812 / 18949
//   us, Own 4.65 / 21.8 / 95.8 / 566 / 4141 / 27837 us (Library 1.01-1.63x
//   faster), Library against its bare plan 1.09 / 1.14 / 1.37 / 1.37 / 1.61
//   / 1.53x (the bare measured plan itself 1.1-1.7x faster than the
//   estimated one, 2.62 / 13.3 / 69.1 / 341 / 1751 / 12400 us against
//   2.86 / 14.8 / 74.3 / 502 / 2556 / 20623 us; Own 1.13-1.63x the
//   estimated plan).
// What costs the rest of the 1.25x, measured again 2026-12-18 (a program
// timing each way beside the bare measured plan, medians of seven, one core):
// the two copies alone (interleaving 2n doubles in, de-interleaving and
// scaling them out) take 0.28-0.35x the plan's own time at every size from
// 2^10 to 2^20. In the first-level cache they are bound by the vector
// shuffles (one per value each way; the plan's butterflies do about five
// flops a value per stage on data already in place); from 2^14 up the five
// arrays (in and out, real and imaginary, and the buffer) are three times
// the bare plan's one buffer and the copies wait on the outer caches. None
// of these was faster at every size, on a machine this loaded: AVX-512 two-source permutes (half the
// shuffles; 0.96-1.41x the AVX2 copies' time), non-temporal stores of the outputs, huge pages under the
// buffer, an out-of-place plan that may destroy its input (0.73-1.21x the in-place one with its copies over
// three runs, against the in-place bare plan 0.69-1.59x, against its own bare run 1.16-1.63x), a split-input
// guru plan writing the interleaved buffer (FFTW has no vector code for split
// arrays: 0.9-1.7x) and a guru plan writing the caller's split outputs
// (1.1-2.5x). So the wrapper stays at 1.1-1.45x its bare plan (CPU time,
// load 40 on eight: 2^10 1.39, 2^12 1.45, 2^14 1.28, 2^16 1.29, 2^18 1.43,
// 2^20 1.09x), the copies' share, and the FFTW path stays faster than the own
// FFT at every size (2.78 / 17.5 / 81.7 / 461 / 2740 / 25788 us against
// 4.85 / 18.9 / 92.7 / 615 / 4398 / 26074).
// A measured plan takes 0.1-2.5 s to make for a size, so the wrapper makes
// one only for a size it has spent a second of transforms on (the
// benchmark sets that time to 0 and pays it in its warm-up).
// Again 2026-12-18, one pass on two cores at a load of 5 (CPU time, 2^10
// to 2^20): Library against its bare measured plan 1.24 / 1.24 / 1.12 /
// 1.09 / 1.24 / 0.99x, Library against Own 0.69 / 0.75 / 0.92 / 0.99 / 0.99
// / 0.95x, Own against the estimated plan 1.10 / 0.83 / 0.59 / 0.93 / 1.15
// / 0.76x.
#include "dsp/FFTLibrary.h"
#include "dsp/Fourier.h"

#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <dlfcn.h>
#include <new>
#include <string>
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

// FFTW's wisdom, kept by the benchmark across its runs (the library forgets
// it when the last transform object lets it go): every run of a size
// executes the plan the size's first measurement chose, the wrapper's and
// the bare one alike.
std::string& KeptWisdom() {
    static std::string wisdom;
    return wisdom;
}

// Imports the kept wisdom into the loaded library, or (export) keeps what
// it knows now.
void ShareWisdom(bool exportIt) {
    void* module = dlopen("libfftw3.so.3", RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    if (!module)
        return;
    if (exportIt) {
        auto exporter = reinterpret_cast<char* (*)()>(dlsym(module, "fftw_export_wisdom_to_string"));
        if (char* text = exporter ? exporter() : nullptr) {
            KeptWisdom() = text;
            std::free(text);
        }
    } else if (!KeptWisdom().empty()) {
        auto importer =
            reinterpret_cast<int (*)(const char*)>(dlsym(module, "fftw_import_wisdom_from_string"));
        if (importer)
            benchmark::DoNotOptimize(importer(KeptWisdom().c_str()));
    }
    dlclose(module);
}

void RunTransform(benchmark::State& state, bool library) {
    const int n = static_cast<int>(state.range(0));
    Signal s(n);
    if (!library && !Fourier::SetFFTLibraryName(nullptr)) {
        state.SkipWithError("the FFT library cannot be switched off");
        return;
    }
    // The plans a size transformed over and over gets: measured (the warm-up
    // pays for it).
    Fourier::SetFFTMeasureAfter(0.0);
    {
        Fourier::CFourierTransform ft;
        if (ft.UsesLibrary() != library) {
            state.SkipWithError("the library could not be chosen");
        } else {
            ShareWisdom(false);
            ft.Transform(n, s.re.data(), s.im.data(), s.outRe.data(), s.outIm.data(),
                         false); // warm-up: tables, plan
            ShareWisdom(true);
            if (library && !ft.UsesMeasuredPlan())
                state.SkipWithError("no measured plan");
            const long long before = gAllocations.load();
            for (auto _ : state) {
                ft.Transform(n, s.re.data(), s.im.data(), s.outRe.data(), s.outIm.data(), false);
                benchmark::DoNotOptimize(s.outRe.data());
            }
            state.counters["allocs_per_call"] = benchmark::Counter(
                static_cast<double>(gAllocations.load() - before), benchmark::Counter::kAvgIterations);
        }
    }
    Fourier::SetFFTMeasureAfter(1.0);
    if (!library && !Fourier::SetFFTLibraryName("libfftw3.so.3"))
        state.SkipWithError("the FFT library cannot be named again");
    state.SetItemsProcessed(state.iterations() * n);
}

void Own(benchmark::State& state) {
    RunTransform(state, false);
}

void Library(benchmark::State& state) {
    RunTransform(state, true);
}

// The same transform by FFTW alone: one in-place plan executed over and
// over, with nothing else in the timed loop. The plan is the very one the
// wrapper runs: a transform object plans the size first (from the kept
// wisdom), and FFTW, which keeps what it measured while it stays loaded,
// plans the bare buffer (as aligned, in place) alike; with the argument 1 an
// estimated plan instead.
// The buffer holds zeros: the plan's arithmetic does not depend on the
// values, and a signal transformed again and again would grow by sqrt(n)
// per pass until it overflowed (refilling it in every pass would time the
// copy, pausing the timer around the refill would time the timer).
void BareFFTW(benchmark::State& state) {
    using Plan = void*;
    const int n = static_cast<int>(state.range(0));
    const bool estimate = state.range(1) != 0;
    Fourier::SetFFTMeasureAfter(0.0);
    Fourier::CFourierTransform wrapper;
    if (!estimate) {
        Signal s(n);
        ShareWisdom(false);
        wrapper.Transform(n, s.re.data(), s.im.data(), s.outRe.data(), s.outIm.data(), false);
        ShareWisdom(true);
    }
    Fourier::SetFFTMeasureAfter(1.0);
    void* module = dlopen("libfftw3.so.3", RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        state.SkipWithError("libfftw3.so.3 not found");
        return;
    }
    auto plan_dft_1d = reinterpret_cast<Plan (*)(int, double(*)[2], double(*)[2], int, unsigned)>(
        dlsym(module, "fftw_plan_dft_1d"));
    auto execute = reinterpret_cast<void (*)(Plan)>(dlsym(module, "fftw_execute"));
    auto destroy = reinterpret_cast<void (*)(Plan)>(dlsym(module, "fftw_destroy_plan"));
    // Aligned as CFourierTransform aligns its buffer: FFTW picks its vector
    // code by the alignment.
    std::vector<double> buffer(2 * static_cast<std::size_t>(n) + 8, 0.0);
    double* start = buffer.data() + (64 - reinterpret_cast<std::uintptr_t>(buffer.data()) % 64) % 64 / 8;
    auto* data = reinterpret_cast<double(*)[2]>(start);
    Plan plan = plan_dft_1d(n, data, data, Fourier::kFFTWForward,
                            estimate ? Fourier::kFFTWEstimate : Fourier::kFFTWMeasure);
    std::fill(buffer.begin(), buffer.end(), 0.0); // a measuring planner leaves its own values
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
BENCHMARK(BareFFTW)
    ->ArgsProduct({benchmark::CreateRange(1 << 10, 1 << 20, 4), {0, 1}})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
