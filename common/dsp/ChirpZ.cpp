/*
 * Computes M spectrum points at the frequencies a + b * k, in cycles per sample, from N input
 * samples, with M and N independent of each other. Writing 2nk as n² + k² - (k - n)² turns the sum
 * into a convolution with a chirp, which FFTs of length FL carry out. PrepareIfNeed builds the
 * tables for one set of parameters; then the input is multiplied by FA, and _CZT_ convolves it
 * with the kernel and multiplies by FP. The tables and work buffers are members, so one object
 * must not serve two threads at once.
 */
#include "dsp/ChirpZ.h"

#include "dsp/FFTLibrary.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Fourier {
namespace {

std::complex<double> ChirpPhase(double radians) {
    return {std::cos(radians), std::sin(radians)};
}

} // namespace

CChirpZTransform::CChirpZTransform() {
    FLibrary = LoadFFTLibrary();
}

CChirpZTransform::~CChirpZTransform() {
    // Pairs with the load in the constructor, and only when that one succeeded.
    if (FLibrary)
        FreeFFTLibrary();
}

int CChirpZTransform::PrepareIfNeed(double a, double b, int M, int N, bool inverse) {
    if (M < 1 || N < 1)
        return 0;
    // The direction changes the sign of every table, so it is part of the key.
    if (FL > 0 && a == Fa && b == Fb && M == FM && N == FN && inverse == FInverse)
        return 0;
    Fa = a;
    Fb = b;
    FM = M;
    FN = N;
    FInverse = inverse;
    long long L = 1;
    // The FFT convolves in a circle; M + N - 1 places keep the wrapped end off the M results. M =
    // 5 and N = 5 need 9, so L is 16.
    while (L < static_cast<long long>(M) + N - 1)
        L *= 2;
    FL = static_cast<int>(L);
    const std::size_t l = static_cast<std::size_t>(L);
    MakeTwiddles(FTwiddles, l / 2);
    const double s = inverse ? 1.0 : -1.0;
    const double pi = std::numbers::pi;
    FA.resize(static_cast<std::size_t>(N));
    for (int n = 0; n < N; ++n) {
        const double dn = n;
        // Joins the shift to the start frequency a with the n² part of the split product.
        FA[n] = ChirpPhase(s * pi * dn * (dn * b + 2 * a));
    }
    complex_vector v(l, {0.0, 0.0});
    for (long long n = 0; n < L; ++n) {
        // Differences k - n from 0 to M - 1 sit at the front, the negative ones down to -(N - 1)
        // at the end, as a circular convolution expects. With M = N = 5 and L = 16 these are
        // places 0 to 4 and 12 to 15; the rest stay zero.
        if (n < M) {
            const double dn = static_cast<double>(n);
            v[n] = ChirpPhase(-s * pi * b * dn * dn);
        } else if (n > L - N) {
            const double dm = static_cast<double>(L - n);
            v[n] = ChirpPhase(-s * pi * b * dm * dm);
        }
    }
    FP.resize(static_cast<std::size_t>(M));
    for (int k = 0; k < M; ++k)
        FP[k] = std::conj(v[k]);
    FK.assign(l, {0.0, 0.0});
    // The kernel is transformed once per set of parameters, so a later call with the same set
    // needs two FFTs, not three.
    cFFT(v, FTwiddles, FK, false);
    return 0;
}

void CChirpZTransform::_CZT_(complex_vector& work, complex_vector& output) {
    const std::size_t l = static_cast<std::size_t>(FL);
    FT1.resize(l);
    FT2.resize(l);
    cFFT(work, FTwiddles, FT1, false);
    // Multiplying the spectra is the convolution; the inverse FFT below brings it back.
    for (std::size_t i = 0; i < l; ++i)
        FT1[i] *= FK[i];
    cFFT(FT1, FTwiddles, FT2, true);
    // Only grows: a longer output keeps its old elements past FM.
    if (output.size() < static_cast<std::size_t>(FM))
        output.resize(static_cast<std::size_t>(FM));
    for (int k = 0; k < FM; ++k)
        output[k] = FT2[k] * FP[k];
}

void CChirpZTransform::FillWork(std::size_t count, const double* re, const double* im) {
    // The whole buffer is cleared, since samples left from an earlier call would enter the
    // convolution as input. Input beyond FN is cut, a shorter one is padded with zeros.
    FWorkIn.assign(static_cast<std::size_t>(FL), {0.0, 0.0});
    const std::size_t n = std::min(count, static_cast<std::size_t>(FN));
    for (std::size_t i = 0; i < n; ++i)
        FWorkIn[i] = std::complex<double>(re[i], im ? im[i] : 0.0) * FA[i];
}

int CChirpZTransform::Transform(double a, double b, const complex_vector& input, unsigned M, double* outRe,
                                double* outIm, bool inverse) {
    const std::size_t N = input.size();
    if (M == 0 || N == 0 || M > 0x40000000u || N > 0x40000000u)
        return 0;
    // Comes first, as it sets the FL and FA used below.
    PrepareIfNeed(a, b, static_cast<int>(M), static_cast<int>(N), inverse);
    FWorkIn.assign(static_cast<std::size_t>(FL), {0.0, 0.0});
    for (std::size_t i = 0; i < N; ++i)
        FWorkIn[i] = input[i] * FA[i];
    _CZT_(FWorkIn, FWorkOut);
    // Dividing by N turns the sum over the input into a mean; sqrt(FL) goes with the length of the
    // padded FFTs.
    const double scale = std::sqrt(static_cast<double>(FL)) / static_cast<double>(N);
    for (unsigned k = 0; k < M; ++k) {
        outRe[k] = FWorkOut[k].real() * scale;
        outIm[k] = FWorkOut[k].imag() * scale;
    }
    return 0;
}

int CChirpZTransform::Transform(double a, double b, unsigned N, const double* input, unsigned M,
                                double* amplitudes, bool inverse) {
    if (M == 0 || N == 0 || M > 0x40000000u || N > 0x40000000u)
        return 0;
    PrepareIfNeed(a, b, static_cast<int>(M), static_cast<int>(N), inverse);
    FillWork(N, input, nullptr);
    _CZT_(FWorkIn, FWorkOut);
    // Doubled because a real sine splits evenly between its positive and negative frequency:
    // amplitude 1 shows as 0.5 on each side.
    const double scale = 2 * std::sqrt(static_cast<double>(FL)) / static_cast<double>(N);
    for (unsigned k = 0; k < M; ++k)
        amplitudes[k] = scale * std::abs(FWorkOut[k]);
    return 0;
}

int CChirpZTransform::Transform(const std::vector<double>& input, complex_vector& output) {
    // Works with the tables of the last preparation; without one the output is left alone. Unlike
    // the overloads that take a and b, the result is not scaled.
    if (FL == 0)
        return 0;
    FillWork(input.size(), input.data(), nullptr);
    _CZT_(FWorkIn, output);
    return 0;
}

int CChirpZTransform::Transform(const complex_vector& input, complex_vector& output) {
    if (FL == 0)
        return 0;
    FWorkIn.assign(static_cast<std::size_t>(FL), {0.0, 0.0});
    const std::size_t n = std::min(input.size(), static_cast<std::size_t>(FN));
    for (std::size_t i = 0; i < n; ++i)
        FWorkIn[i] = input[i] * FA[i];
    _CZT_(FWorkIn, output);
    return 0;
}

} // namespace Fourier
