#include "dsp/Fourier.h"

#include "core/Assert.h"
#include "dsp/FFTLibrary.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Fourier {

namespace {

// Complex values per block of the cache-blocked stages (128 KiB).
constexpr std::size_t kCacheBlock = std::size_t(1) << 13;

// One complex value in a register (real part first) and the few operations
// the butterflies need.
#if defined(__SSE2__)
using FFTValue = __m128d;
inline FFTValue FFTLoad(const double* p) {
    return _mm_loadu_pd(p);
}
inline void FFTStore(double* p, FFTValue v) {
    _mm_storeu_pd(p, v);
}
inline FFTValue FFTAdd(FFTValue a, FFTValue b) {
    return _mm_add_pd(a, b);
}
inline FFTValue FFTSub(FFTValue a, FFTValue b) {
    return _mm_sub_pd(a, b);
}
// x (wr + j wi)
inline FFTValue FFTMul(FFTValue x, double wr, double wi) {
    const __m128d swapped = _mm_shuffle_pd(x, x, 1);
    return _mm_add_pd(_mm_mul_pd(x, _mm_set1_pd(wr)), _mm_mul_pd(swapped, _mm_set_pd(wi, -wi)));
}
// x (-j sign): a quarter turn, clockwise for the forward transform.
inline FFTValue FFTQuarter(FFTValue x, double sign) {
    return _mm_mul_pd(_mm_shuffle_pd(x, x, 1), _mm_set_pd(-sign, sign));
}
#else
struct FFTValue {
    double re, im;
};
inline FFTValue FFTLoad(const double* p) {
    return {p[0], p[1]};
}
inline void FFTStore(double* p, FFTValue v) {
    p[0] = v.re;
    p[1] = v.im;
}
inline FFTValue FFTAdd(FFTValue a, FFTValue b) {
    return {a.re + b.re, a.im + b.im};
}
inline FFTValue FFTSub(FFTValue a, FFTValue b) {
    return {a.re - b.re, a.im - b.im};
}
inline FFTValue FFTMul(FFTValue x, double wr, double wi) {
    return {wr * x.re - wi * x.im, wr * x.im + wi * x.re};
}
inline FFTValue FFTQuarter(FFTValue x, double sign) {
    return {sign * x.im, -sign * x.re};
}
#endif

// The first stage (groups of two, no twiddles) on count values at y.
void FFTFirstStage(double* y, std::size_t count) {
    for (std::size_t i = 0; i < count; i += 2) {
        const FFTValue a = FFTLoad(y + 2 * i);
        const FFTValue b = FFTLoad(y + 2 * i + 2);
        FFTStore(y + 2 * i, FFTAdd(a, b));
        FFTStore(y + 2 * i + 2, FFTSub(a, b));
    }
}

// Stages s and s + 1 of a transform of 2^m values in one pass over the count
// values at y (radix 2 squared: the second stage's odd twiddles are the
// even ones turned by a quarter). tw: the n/2 twiddles, sign -1 when inverse.
void FFTStagePair(double* y, std::size_t count, unsigned s, unsigned m, const double* tw, double sign) {
    const std::size_t half = std::size_t(1) << s;
    const std::size_t step1 = std::size_t(1) << (m - s - 1); // e^(-+2 pi j i/(2 half))
    const std::size_t step2 = step1 / 2;                     // e^(-+2 pi j i/(4 half))
    for (std::size_t start = 0; start < count; start += 4 * half) {
        double* p0 = y + 2 * start;
        double* p1 = p0 + 2 * half;
        double* p2 = p1 + 2 * half;
        double* p3 = p2 + 2 * half;
        for (std::size_t j = 0; j < half; ++j) {
            const double w1r = tw[2 * j * step1];
            const double w1i = sign * tw[2 * j * step1 + 1];
            const double w2r = tw[2 * j * step2];
            const double w2i = sign * tw[2 * j * step2 + 1];
            const FFTValue a = FFTLoad(p0 + 2 * j);
            const FFTValue b = FFTMul(FFTLoad(p1 + 2 * j), w1r, w1i);
            const FFTValue c = FFTLoad(p2 + 2 * j);
            const FFTValue d = FFTMul(FFTLoad(p3 + 2 * j), w1r, w1i);
            const FFTValue ab0 = FFTAdd(a, b);
            const FFTValue ab1 = FFTSub(a, b);
            const FFTValue cd0 = FFTMul(FFTAdd(c, d), w2r, w2i);
            const FFTValue cd1 = FFTQuarter(FFTMul(FFTSub(c, d), w2r, w2i), sign);
            FFTStore(p0 + 2 * j, FFTAdd(ab0, cd0));
            FFTStore(p2 + 2 * j, FFTSub(ab0, cd0));
            FFTStore(p1 + 2 * j, FFTAdd(ab1, cd1));
            FFTStore(p3 + 2 * j, FFTSub(ab1, cd1));
        }
    }
}

// The bit reversal (over log2 n bits) of i + 1, given r, that of i.
std::size_t FFTNextReversed(std::size_t r, std::size_t n) {
    std::size_t bit = n >> 1;
    while (bit && (r & bit)) {
        r ^= bit;
        bit >>= 1;
    }
    return r | bit;
}

// Puts the n values got by load(i) into y in bit-reversed order; reversed,
// when given, holds the n bit-reversed indices.
template <typename Load>
void FFTBitReversed(double* y, std::size_t n, Load load, const std::uint32_t* reversed = nullptr) {
    if (reversed) {
        for (std::size_t i = 0; i < n; ++i)
            load(i, y + 2 * std::size_t(reversed[i]));
        return;
    }
    for (std::size_t i = 0, r = 0; i < n; ++i) {
        load(i, y + 2 * r);
        r = FFTNextReversed(r, n);
    }
}

// Reorders the n values at y in place into bit-reversed order.
void FFTBitReverseInPlace(double* y, std::size_t n) {
    for (std::size_t i = 0, r = 0; i < n; ++i) {
        if (i < r) {
            std::swap(y[2 * i], y[2 * r]);
            std::swap(y[2 * i + 1], y[2 * r + 1]);
        }
        r = FFTNextReversed(r, n);
    }
}

// The butterflies of an unscaled transform of the n = 2^m bit-reversed
// values at y. The stages whose groups fit in a block of the cache run block
// by block, so a large transform passes over memory only for the remaining
// stages; every butterfly does the same arithmetic in any order.
void FFTButterflies(double* y, std::size_t n, const double* tw, bool inverse) {
    unsigned m = 0;
    while ((std::size_t(1) << m) < n)
        ++m;
    const double sign = inverse ? -1.0 : 1.0;
    const std::size_t block = std::min<std::size_t>(n, kCacheBlock);
    unsigned blockStages = 0;
    while ((std::size_t(2) << blockStages) <= block)
        ++blockStages;
    const unsigned firstPair = m & 1; // an odd count of stages starts with a single one
    unsigned s = firstPair;
    for (std::size_t first = 0; first < n; first += block) {
        if (firstPair)
            FFTFirstStage(y + 2 * first, block);
        for (s = firstPair; s + 1 < blockStages; s += 2)
            FFTStagePair(y + 2 * first, block, s, m, tw, sign);
    }
    for (; s < m; s += 2)
        FFTStagePair(y, n, s, m, tw, sign);
}

} // namespace

bool IsPowerOf2(long long n) {
    return n >= 0 && (n & (n - 1)) == 0;
}

void MakeTwiddles(complex_vector& twiddles, std::size_t h) {
    twiddles.resize(h);
    for (std::size_t i = 0; i < h; ++i) {
        const double phase = std::numbers::pi * static_cast<double>(i) / static_cast<double>(h);
        twiddles[i] = {std::cos(phase), -std::sin(phase)};
    }
}

void cFFT(const complex_vector& source, const complex_vector& twiddles, complex_vector& destination,
          bool inverse) {
    const std::size_t n = source.size();
    if (!IsPowerOf2(static_cast<long long>(n))) {
        AssertFunction(__DATE__, "Fourier", "cFFT<complex_vector>", __LINE__,
                       QStringLiteral("IsPowerOf2(src.size())"));
        return;
    }
    if (n == 0 || twiddles.size() < n / 2)
        return;
    if (&source == &destination) {
        const complex_vector copy = source;
        cFFT(copy, twiddles, destination, inverse);
        return;
    }
    if (destination.size() < n)
        destination.resize(n);
    const double scale = 1.0 / std::sqrt(static_cast<double>(n));
    const double* src = reinterpret_cast<const double*>(source.data());
    double* y = reinterpret_cast<double*>(destination.data());
    FFTBitReversed(y, n, [&](std::size_t i, double* to) {
        to[0] = src[2 * i] * scale;
        to[1] = src[2 * i + 1] * scale;
    });
    FFTButterflies(y, n, reinterpret_cast<const double*>(twiddles.data()), inverse);
}

CFourierTransform::CFourierTransform() {
    FLibrary = LoadFFTLibrary();
}

CFourierTransform::~CFourierTransform() {
    DestroyPlan();
    if (FLibrary)
        FreeFFTLibrary();
}

bool CFourierTransform::Refused(int size) const {
    if (IsPowerOf2(size))
        return size == 0;
    AssertFunction(__DATE__, "Fourier", "CFourierTransform::Transform", __LINE__,
                   QStringLiteral("IsPowerOf2(size)"));
    return true;
}

void CFourierTransform::EnsureWork(int size) {
    if (FWork.size() != static_cast<std::size_t>(size))
        FWork.resize(static_cast<std::size_t>(size));
}

void CFourierTransform::DestroyPlan() {
    if (!FPlan)
        return;
    std::lock_guard<std::mutex> guard(FFTPlannerLock());
    FFTLibrary()->destroy_plan(FPlan);
    FPlan = nullptr;
}

bool CFourierTransform::EnsurePlan(int size, bool inverse) {
    if (FPlan && FPlanSize == size && FPlanInverse == inverse && FPlanBuffer == FWork.data())
        return true;
    DestroyPlan();
    auto* buffer = reinterpret_cast<double(*)[2]>(FWork.data());
    std::lock_guard<std::mutex> guard(FFTPlannerLock());
    FPlan = FFTLibrary()->plan_dft_1d(size, buffer, buffer, inverse ? kFFTWBackward : kFFTWForward,
                                      kFFTWEstimate);
    FPlanSize = size;
    FPlanInverse = inverse;
    FPlanBuffer = FWork.data();
    return FPlan != nullptr;
}

void CFourierTransform::EnsureTwiddles(int size) {
    if (FTwiddles.size() != static_cast<std::size_t>(size / 2))
        MakeTwiddles(FTwiddles, static_cast<std::size_t>(size / 2));
    const std::size_t n = static_cast<std::size_t>(size);
    if (FReversed.size() != n) {
        FReversed.resize(n);
        std::uint32_t* table = FReversed.data();
        for (std::size_t i = 0, r = 0; i < n; ++i) {
            table[i] = static_cast<std::uint32_t>(r);
            r = FFTNextReversed(r, n);
        }
    }
}

double CFourierTransform::RunOnWork(int size, bool inverse) {
    // Neither path scales: the outputs are divided on their way out.
    if (FLibrary && EnsurePlan(size, inverse)) {
        FFTLibrary()->execute(FPlan);
    } else {
        EnsureTwiddles(size);
        double* y = reinterpret_cast<double*>(FWork.data());
        FFTBitReverseInPlace(y, static_cast<std::size_t>(size));
        FFTButterflies(y, static_cast<std::size_t>(size), reinterpret_cast<const double*>(FTwiddles.data()),
                       inverse);
    }
    return 1.0 / std::sqrt(static_cast<double>(size));
}

bool CFourierTransform::Begin(int size, bool inverse) {
    if (Refused(size))
        return false;
    EnsureWork(size);
    // The plan is made before the buffer is filled: planning may use it.
    if (FLibrary)
        EnsurePlan(size, inverse);
    return true;
}

void CFourierTransform::WriteMagnitudes(int size, double scale, double* magnitudes) const {
    for (int k = 0; k < size; ++k)
        magnitudes[k] = std::hypot(FWork[k].real() * scale, FWork[k].imag() * scale);
}

void CFourierTransform::Transform(int size, const double* input, double* magnitudes, bool inverse) {
    if (!Begin(size, inverse))
        return;
    for (int i = 0; i < size; ++i)
        FWork[i] = {input[i], 0.0};
    WriteMagnitudes(size, RunOnWork(size, inverse), magnitudes);
}

void CFourierTransform::Transform(int size, const double* inRe, const double* inIm, double* outRe,
                                  double* outIm, bool inverse) {
    if (Refused(size))
        return;
    EnsureWork(size);
    double scale;
    if (FLibrary) {
        EnsurePlan(size, inverse); // before the buffer is filled: planning may use it
        for (int i = 0; i < size; ++i)
            FWork[i] = {inRe[i], inIm[i]};
        scale = RunOnWork(size, inverse);
    } else {
        // The own code reads the inputs straight into bit-reversed order.
        EnsureTwiddles(size);
        double* y = reinterpret_cast<double*>(FWork.data());
        FFTBitReversed(
            y, static_cast<std::size_t>(size),
            [&](std::size_t i, double* to) {
                to[0] = inRe[i];
                to[1] = inIm[i];
            },
            FReversed.data());
        FFTButterflies(y, static_cast<std::size_t>(size), reinterpret_cast<const double*>(FTwiddles.data()),
                       inverse);
        scale = 1.0 / std::sqrt(static_cast<double>(size));
    }
    for (int k = 0; k < size; ++k) {
        outRe[k] = FWork[k].real() * scale;
        outIm[k] = FWork[k].imag() * scale;
    }
}

void CFourierTransform::Transform(int size, const double* inRe, const double* inIm, double* magnitudes,
                                  bool inverse) {
    if (!Begin(size, inverse))
        return;
    for (int i = 0; i < size; ++i)
        FWork[i] = {inRe[i], inIm[i]};
    WriteMagnitudes(size, RunOnWork(size, inverse), magnitudes);
}

void CFourierTransform::Transform(int size, complex_vector input, complex_vector& output, bool inverse) {
    if (Refused(size))
        return;
    if (input.size() < static_cast<std::size_t>(size))
        input.resize(static_cast<std::size_t>(size));
    if (output.size() < static_cast<std::size_t>(size))
        output.resize(static_cast<std::size_t>(size));
    EnsureWork(size);
    if (FLibrary)
        EnsurePlan(size, inverse); // before the buffer is filled: planning may use it
    std::copy_n(input.begin(), size, FWork.begin());
    const double scale = RunOnWork(size, inverse);
    for (int k = 0; k < size; ++k)
        output[k] = {FWork[k].real() * scale, FWork[k].imag() * scale};
}

} // namespace Fourier
