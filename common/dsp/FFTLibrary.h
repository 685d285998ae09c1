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
constexpr unsigned kFFTWMeasure = 0;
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

// Plans. An estimated plan is made at once but runs no faster than the own
// FFT from 4096 points up; a measured one runs 1.3-1.6 times faster but
// takes 0.1-2.5 s to make for each size. A size is planned by measurement
// (each direction on its own) once the process has spent FFTMeasureAfter()
// seconds executing estimated plans of it: a size transformed that long
// pays its planning back, and a few transforms of a size never wait for it.
// While the library stays loaded it keeps what it measured, so the next
// measured plans of that size are made at once. Adds seconds to the time
// spent on the size and direction; true when the size is due (or was).
[[nodiscard]] bool FFTMeasureDue(int size, bool inverse, double seconds);
// The time after which a size is measured (1 s unless set); 0: at its
// first transform. Forgets the time spent so far. For tests and benchmarks.
void SetFFTMeasureAfter(double seconds);

// The library file to load ("libfftw3.so.3"); null or empty: no library
// (the own code, and no message). Takes effect only while no reference is
// held and forgets an earlier failure; false otherwise. For tests and
// benchmarks.
[[nodiscard]] bool SetFFTLibraryName(const char* name);
int FFTLibraryReferences();
bool FFTLibraryFailed();

} // namespace Fourier
