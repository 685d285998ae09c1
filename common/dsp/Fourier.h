#pragma once
// Discrete Fourier transforms of blocks whose length is a power of two,
// scaled by 1/sqrt(n) in both directions, so that a forward transform
// followed by an inverse one returns the input. FFTW does the work when it
// can be loaded; the package's own radix-2 FFT otherwise.
#include <complex>
#include <cstddef>
#include <vector>

namespace Fourier {

struct SFFTWFunctions;
using complex_vector = std::vector<std::complex<double>>;

// True for 0 and the powers of two.
bool IsPowerOf2(long long n);
// h entries: cos(pi i/h) - j sin(pi i/h).
void MakeTwiddles(complex_vector& twiddles, std::size_t h);
// The own FFT: destination[k] = 1/sqrt(n) sum x[i] e^(-+2 pi j ik/n) (the
// sign + when inverse), k in natural order. twiddles holds n/2 entries. A
// size that is no power of two is reported through the assertion report
// and nothing is written; destination grows to n entries when shorter.
void cFFT(const complex_vector& source, const complex_vector& twiddles, complex_vector& destination,
          bool inverse);

// Whether the own FFT, and the copies to and from the library's buffer, may
// use 256-bit vector instructions where the processor has them (the
// default); false keeps them to 128-bit or scalar ones. For tests and
// benchmarks.
void SetFFTWideVectors(bool allowed);

class CFourierTransform {
public:
    CFourierTransform();
    ~CFourierTransform();
    CFourierTransform(const CFourierTransform&) = delete;
    CFourierTransform& operator=(const CFourierTransform&) = delete;

    // Every overload: a size that is no power of two is reported through the
    // assertion report and no output is touched; size 0 touches nothing.
    // magnitudes[k] = |X[k]| of the real input.
    void Transform(int size, const double* input, double* magnitudes, bool inverse);
    void Transform(int size, const double* inRe, const double* inIm, double* outRe, double* outIm,
                   bool inverse);
    void Transform(int size, const double* inRe, const double* inIm, double* magnitudes, bool inverse);
    // output[k] = X[k]; output grows to size values when shorter.
    void Transform(int size, complex_vector input, complex_vector& output, bool inverse);

    // Whether this object hands its transforms to the library.
    bool UsesLibrary() const { return FLibrary; }
    // Whether the library's plan for the last transform was made by
    // measurement (see FFTMeasureDue).
    bool UsesMeasuredPlan() const { return FLastPlan && FLastPlan->plan && FLastPlan->measured; }

private:
    // Transforms the size values of source into FData; returns the factor
    // its values still need.
    template <typename Source> double Run(int size, bool inverse, const Source& source);
    void EnsureTwiddles(int size);
    bool Refused(int size) const;
    void WriteMagnitudes(int size, double scale, double* magnitudes) const;
    [[nodiscard]] bool EnsurePlan(int size, bool inverse);
    void DestroyPlans();

    // A plan of the library, in place on FData.
    struct SPlan {
        void* plan = nullptr;
        int size = 0;
        bool measured = false;
        bool measureDue = false; // the size's next plan is to be measured
    };

    complex_vector FWork;                  // holds FData, aligned, and some room
    std::complex<double>* FData = nullptr; // the FSize values transformed
    std::size_t FSize = 0;
    complex_vector FTwiddles;
    bool FLibrary = false;
    const SFFTWFunctions* FFunctions = nullptr;
    // One plan a direction, kept while the size and buffer stay: transforms
    // that alternate forward and inverse plan once.
    SPlan FPlans[2];
    SPlan* FLastPlan = nullptr;
    const void* FPlanBuffer = nullptr;
};

} // namespace Fourier
