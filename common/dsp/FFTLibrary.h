#pragma once
// The optional fast Fourier transform library, FFTW 3, bound at run time and
// shared by the whole process. Every transform object acquires the binding
// when it is made and releases it when it ends; the module is unloaded when
// the last one goes. When the library cannot be loaded the operator is told
// once per process and every transform uses the package's own code.
#include <mutex>

namespace Fourier {

// FFTW's double-precision entry points the transforms use (its own types
// reduced to what crosses the call: fftw_complex is double[2], a plan opaque).
struct SFFTWFunctions {
    using Plan = void*;
    Plan (*plan_dft_1d)(int n, double (*in)[2], double (*out)[2], int sign, unsigned flags);
    void (*execute)(Plan plan);
    void (*destroy_plan)(Plan plan);
};
constexpr int kFFTWForward = -1;
constexpr int kFFTWBackward = 1;
constexpr unsigned kFFTWEstimate = 1u << 6;

// Adds one reference to the binding, loading the library first when nothing
// is loaded and no load has failed before. True when the library is bound.
[[nodiscard]] bool LoadFFTLibrary();
// Removes one reference; the last one unloads the library.
void FreeFFTLibrary();
// The bound entry points, or null. Valid while the caller holds a reference.
const SFFTWFunctions* FFTLibrary();
// FFTW's planner is not reentrant: plans are made and destroyed under this lock.
std::mutex& FFTPlannerLock();

// The library file to load ("libfftw3.so.3"); null or empty: no library
// (the own code, and no message). Takes effect only while no reference is
// held and forgets an earlier failure; false otherwise. For tests and
// benchmarks.
bool SetFFTLibraryName(const char* name);
int FFTLibraryReferences();
bool FFTLibraryFailed();

} // namespace Fourier
