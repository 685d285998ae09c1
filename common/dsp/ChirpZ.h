#pragma once
// Spectrum of N samples at M equally spaced frequencies a + k b (cycles per
// sample), by the chirp-Z (Bluestein) method: a convolution carried out with
// the own power-of-two FFT. The tables stay between calls and are rebuilt
// only when a, b, M, N or the direction change.
#include "dsp/Fourier.h"

namespace Fourier {

class CChirpZTransform {
public:
    CChirpZTransform();
    ~CChirpZTransform();
    CChirpZTransform(const CChirpZTransform&) = delete;
    CChirpZTransform& operator=(const CChirpZTransform&) = delete;

    // Builds the tables for N input samples and M output frequencies; the
    // direction sets the sign of the exponent. M or N below 1 builds nothing.
    int PrepareIfNeed(double a, double b, int M, int N, bool inverse);
    // X[k]/N of the complex input (N = its length) at M frequencies.
    int Transform(double a, double b, const complex_vector& input, unsigned M, double* outRe, double* outIm,
                  bool inverse);
    // 2|X[k]|/N of N real samples: a cosine of amplitude 1 gives 1 at its frequency.
    int Transform(double a, double b, unsigned N, const double* input, unsigned M, double* amplitudes,
                  bool inverse);
    // With the tables of the last PrepareIfNeed: X[k]/sqrt(L) of the first N
    // input values (missing ones count 0); output grows to M values when shorter.
    int Transform(const std::vector<double>& input, complex_vector& output);
    int Transform(const complex_vector& input, complex_vector& output);

    int M() const { return FM; }
    int N() const { return FN; }
    int L() const { return FL; }

private:
    // The convolution step: output[k] = X[k]/sqrt(L) for the work input x[n]A[n].
    void _CZT_(complex_vector& work, complex_vector& output);
    void FillWork(std::size_t count, const double* re, const double* im);

    int FM = 0, FN = 0, FL = 0;
    double Fa = 0, Fb = 0;
    bool FInverse = false;
    bool FLibrary = false;
    complex_vector FWorkIn, FWorkOut, FTwiddles, FA, FK, FP, FT1, FT2;
};

} // namespace Fourier
