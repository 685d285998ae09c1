/*
 * Loads FFTW with dlopen, hands out its entry points and decides when a transform size has earned
 * a measured plan. Two process-wide records hold the state, each behind its own mutex: the counted
 * binding and the execution times by size and direction. A caller loads first, fetches the
 * function table while it holds its reference, and frees once for each load that returned true.
 * The planner lock is separate and may be taken while the binding lock is held, so code holding it
 * must not call into the binding.
 */
#include "dsp/FFTLibrary.h"

#include "core/KelMessageBox.h"
#include "core/Translate.h"

#include <dlfcn.h>
#include <map>
#include <string>
#include <utility>

namespace Fourier {
namespace {

// Outside the lock, module is non-null exactly when references is above zero.
struct SFFTBinding {
    std::mutex lock;
    std::string name = "libfftw3.so.3";
    void* module = nullptr;
    int references = 0;
    bool failed = false;
    bool boxShown = false;
    SFFTWFunctions functions{};
    // Forgets what the planner learnt and frees its tables.
    void (*cleanup)() = nullptr;
};

SFFTBinding& FFTBinding() {
    static SFFTBinding* binding = new SFFTBinding; // outlives every static transform object
    return *binding;
}

// Seconds spent executing estimated plans, by size and direction.
struct SFFTPlanTimes {
    std::mutex lock;
    double measureAfter = 1.0;
    std::map<std::pair<int, bool>, double> spent;
};

SFFTPlanTimes& FFTPlanTimes() {
    static SFFTPlanTimes* times = new SFFTPlanTimes; // outlives every static transform object
    return *times;
}

} // namespace

bool LoadFFTLibrary() {
    SFFTBinding& b = FFTBinding();
    bool showBox = false;
    bool bound = false;
    {
        std::lock_guard<std::mutex> guard(b.lock);
        // An empty name skips the load without setting failed, so the result is false and no box
        // appears.
        if (!b.module && !b.failed && !b.name.empty()) {
            b.module = dlopen(b.name.c_str(), RTLD_NOW | RTLD_LOCAL);
            SFFTWFunctions f{};
            if (b.module) {
                f.plan_dft_1d =
                    reinterpret_cast<decltype(f.plan_dft_1d)>(dlsym(b.module, "fftw_plan_dft_1d"));
                f.execute = reinterpret_cast<decltype(f.execute)>(dlsym(b.module, "fftw_execute"));
                f.destroy_plan =
                    reinterpret_cast<decltype(f.destroy_plan)>(dlsym(b.module, "fftw_destroy_plan"));
                // The three entry points are bound together or not at all; fftw_cleanup may be
                // absent.
                if (!f.plan_dft_1d || !f.execute || !f.destroy_plan) {
                    dlclose(b.module);
                    b.module = nullptr;
                }
            }
            if (b.module) {
                b.functions = f;
                b.cleanup = reinterpret_cast<void (*)()>(dlsym(b.module, "fftw_cleanup"));
            } else {
                // The failure sticks, so later transform objects don't repeat the dlopen until a
                // new name is set.
                b.failed = true;
                showBox = !b.boxShown;
                b.boxShown = true;
            }
        }
        if (b.module) {
            ++b.references;
            bound = true;
        }
    }
    // Shown after the lock is released, so other threads needing the binding don't wait for the
    // operator.
    if (showBox)
        KelMessageBox(nullptr, dgettext_q("KelComp", "Ошибка загрузки библиотеки FFT.dll"),
                      QStringLiteral("Run-time library error"), MB_ICONERROR);
    return bound;
}

void FreeFFTLibrary() {
    SFFTBinding& b = FFTBinding();
    std::lock_guard<std::mutex> guard(b.lock);
    if (!b.module)
        return;
    if (--b.references <= 0) {
        // The library keeps its planner's knowledge and tables until told to
        // let them go: unloaded without that, each load would lose them.
        if (b.cleanup) {
            std::lock_guard<std::mutex> planner(FFTPlannerLock());
            b.cleanup();
        }
        dlclose(b.module);
        b.module = nullptr;
        b.references = 0;
        // Pointers from FFTLibrary() refer to this same struct, so one kept past the last release
        // sees null entries.
        b.functions = {};
        b.cleanup = nullptr;
    }
}

const SFFTWFunctions* FFTLibrary() {
    SFFTBinding& b = FFTBinding();
    std::lock_guard<std::mutex> guard(b.lock);
    return b.module ? &b.functions : nullptr;
}

bool FFTMeasureDue(int size, bool inverse, double seconds) {
    SFFTPlanTimes& t = FFTPlanTimes();
    std::lock_guard<std::mutex> guard(t.lock);
    // A new key starts at 0. With a threshold of 1 s, runs of 0.4 s give 0.4, 0.8 and 1.2, so the
    // third makes the size due; passing 0 seconds only asks.
    double& spent = t.spent[{size, inverse}];
    spent += seconds;
    return spent >= t.measureAfter;
}

void SetFFTMeasureAfter(double seconds) {
    SFFTPlanTimes& t = FFTPlanTimes();
    std::lock_guard<std::mutex> guard(t.lock);
    t.measureAfter = seconds;
    t.spent.clear();
}

std::mutex& FFTPlannerLock() {
    // Never destroyed, so static transform objects can still destroy plans at exit.
    static std::mutex* lock = new std::mutex;
    return *lock;
}

bool SetFFTLibraryName(const char* name) {
    SFFTBinding& b = FFTBinding();
    std::lock_guard<std::mutex> guard(b.lock);
    if (b.references > 0)
        return false;
    b.name = name ? name : "";
    b.failed = false;
    b.boxShown = false;
    return true;
}

int FFTLibraryReferences() {
    SFFTBinding& b = FFTBinding();
    std::lock_guard<std::mutex> guard(b.lock);
    return b.references;
}

bool FFTLibraryFailed() {
    SFFTBinding& b = FFTBinding();
    std::lock_guard<std::mutex> guard(b.lock);
    return b.failed;
}

} // namespace Fourier
