#include "dsp/Fourier.h"

#include "core/Assert.h"
#include "dsp/FFTLibrary.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cmath>
#include <numbers>
#include <type_traits>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace Fourier {

namespace {

std::atomic<bool> gFFTWideVectors{true};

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
    if (s == 0) {
        // The twiddles are 1: no products.
        for (double* p = y; p < y + 2 * count; p += 8) {
            const FFTValue ab0 = FFTAdd(FFTLoad(p), FFTLoad(p + 2));
            const FFTValue ab1 = FFTSub(FFTLoad(p), FFTLoad(p + 2));
            const FFTValue cd0 = FFTAdd(FFTLoad(p + 4), FFTLoad(p + 6));
            const FFTValue cd1 = FFTQuarter(FFTSub(FFTLoad(p + 4), FFTLoad(p + 6)), sign);
            FFTStore(p, FFTAdd(ab0, cd0));
            FFTStore(p + 4, FFTSub(ab0, cd0));
            FFTStore(p + 2, FFTAdd(ab1, cd1));
            FFTStore(p + 6, FFTSub(ab1, cd1));
        }
        return;
    }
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

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define P9K_FFT_AVX2 1
#define P9K_FFT_AVX2_TARGET __attribute__((target("avx2,fma")))
// Two twiddles (at w0 and w1, turned by conj) as their real and imaginary
// parts, each twice.
P9K_FFT_AVX2_TARGET inline void FFTTwiddlesAVX2(const double* w0, const double* w1, __m256d conj, __m256d& wr,
                                                __m256d& wi) {
    const __m256d w = _mm256_mul_pd(
        _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(w0)), _mm_loadu_pd(w1), 1), conj);
    wr = _mm256_movedup_pd(w);
    wi = _mm256_permute_pd(w, 0xF);
}
// The same from two consecutive twiddles at w.
P9K_FFT_AVX2_TARGET inline void FFTTableTwiddlesAVX2(const double* w, __m256d conj, __m256d& wr,
                                                     __m256d& wi) {
    const __m256d v = _mm256_mul_pd(_mm256_loadu_pd(w), conj);
    wr = _mm256_movedup_pd(v);
    wi = _mm256_permute_pd(v, 0xF);
}
// Two complex products x w.
P9K_FFT_AVX2_TARGET inline __m256d FFTMulAVX2(__m256d x, __m256d wr, __m256d wi) {
    return _mm256_fmaddsub_pd(x, wr, _mm256_mul_pd(_mm256_permute_pd(x, 0x5), wi));
}

// The twiddles of the stage pairs inside a cache block (s < kFFTTabledStages):
// for each stage, half = 2^s entries of W1 = e^(-2 pi j i/(2 half)), then of
// W2 = e^(-2 pi j i/(4 half)) and of W3 = W1 W2 = e^(-2 pi j 3i/(4 half)), so
// that two consecutive ones load as one vector. They depend on the stage
// only, not on the size.
constexpr unsigned kFFTTabledStages = 12;
static_assert((std::size_t(4) << (kFFTTabledStages - 1)) >= kCacheBlock,
              "every stage pair inside a cache block has its table");
const double* FFTStageTwiddles(unsigned s) {
    static const std::vector<double> table = [] {
        std::vector<double> t;
        t.reserve(6 * (std::size_t(1) << kFFTTabledStages));
        for (unsigned stage = 0; stage < kFFTTabledStages; ++stage) {
            const std::size_t half = std::size_t(1) << stage;
            const std::pair<std::size_t, std::size_t> kinds[] = {{1, 2 * half}, {1, 4 * half}, {3, 4 * half}};
            for (const auto& [multiple, period] : kinds) {
                for (std::size_t i = 0; i < half; ++i) {
                    // MakeTwiddles' expression: the same values bit for bit
                    const double phase = std::numbers::pi * static_cast<double>(multiple * i) /
                                         static_cast<double>(period / 2);
                    t.push_back(std::cos(phase));
                    t.push_back(-std::sin(phase));
                }
            }
        }
        return t;
    }();
    return table.data() + 6 * ((std::size_t(1) << s) - 1);
}

// FFTStagePair two butterflies at a time (j and j + 1, so half >= 2) with
// 256-bit vectors and fused multiply-adds, for processors that have them,
// and as one radix-4 step: the second stage's twiddles of c and d fold into
// W2 and W3 = W1 W2, which saves a product per butterfly. The stage pairs
// inside a cache block take their twiddles from their tables, the others
// from every step-th of the size's twiddles tw.
P9K_FFT_AVX2_TARGET void FFTStagePairAVX2(double* y, std::size_t count, unsigned s, unsigned m,
                                          const double* tw, double sign) {
    const std::size_t half = std::size_t(1) << s;
    const std::size_t step1 = std::size_t(1) << (m - s - 1);
    const std::size_t step2 = step1 / 2;
    const double* table = s < kFFTTabledStages ? FFTStageTwiddles(s) : nullptr;
    const __m256d conj = _mm256_set_pd(sign, 1.0, sign, 1.0);        // the twiddles' direction
    const __m256d quarter = _mm256_set_pd(-sign, sign, -sign, sign); // x (-j sign) after the swap
    for (std::size_t start = 0; start < count; start += 4 * half) {
        double* p0 = y + 2 * start;
        double* p1 = p0 + 2 * half;
        double* p2 = p1 + 2 * half;
        double* p3 = p2 + 2 * half;
        for (std::size_t j = 0; j < half; j += 2) {
            __m256d w1r, w1i, w2r, w2i, w3r, w3i;
            if (table) {
                FFTTableTwiddlesAVX2(table + 2 * j, conj, w1r, w1i);
                FFTTableTwiddlesAVX2(table + 2 * (half + j), conj, w2r, w2i);
                FFTTableTwiddlesAVX2(table + 2 * (2 * half + j), conj, w3r, w3i);
            } else {
                FFTTwiddlesAVX2(tw + 2 * j * step1, tw + 2 * (j + 1) * step1, conj, w1r, w1i);
                FFTTwiddlesAVX2(tw + 2 * j * step2, tw + 2 * (j + 1) * step2, conj, w2r, w2i);
                const __m256d w3 = FFTMulAVX2(_mm256_unpacklo_pd(w2r, w2i), w1r, w1i);
                w3r = _mm256_movedup_pd(w3);
                w3i = _mm256_permute_pd(w3, 0xF);
            }
            const __m256d a = _mm256_loadu_pd(p0 + 2 * j);
            const __m256d b = FFTMulAVX2(_mm256_loadu_pd(p1 + 2 * j), w1r, w1i);
            const __m256d c = FFTMulAVX2(_mm256_loadu_pd(p2 + 2 * j), w2r, w2i);
            const __m256d d = FFTMulAVX2(_mm256_loadu_pd(p3 + 2 * j), w3r, w3i);
            const __m256d ab0 = _mm256_add_pd(a, b);
            const __m256d ab1 = _mm256_sub_pd(a, b);
            const __m256d cd0 = _mm256_add_pd(c, d);
            const __m256d cd1 = _mm256_mul_pd(_mm256_permute_pd(_mm256_sub_pd(c, d), 0x5), quarter);
            _mm256_storeu_pd(p0 + 2 * j, _mm256_add_pd(ab0, cd0));
            _mm256_storeu_pd(p2 + 2 * j, _mm256_sub_pd(ab0, cd0));
            _mm256_storeu_pd(p1 + 2 * j, _mm256_add_pd(ab1, cd1));
            _mm256_storeu_pd(p3 + 2 * j, _mm256_sub_pd(ab1, cd1));
        }
    }
}

bool FFTHasAVX2() {
    static const bool has = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    return has && gFFTWideVectors.load(std::memory_order_relaxed);
}
#endif

// FFTStagePair on the widest vectors the processor has.
void FFTStagePairFast(double* y, std::size_t count, unsigned s, unsigned m, const double* tw, double sign) {
#if defined(P9K_FFT_AVX2)
    if (s >= 1 && FFTHasAVX2()) {
        FFTStagePairAVX2(y, count, s, m, tw, sign);
        return;
    }
#endif
    FFTStagePair(y, count, s, m, tw, sign);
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

// The lowest bits of i reversed.
std::size_t FFTReverseBits(std::size_t i, unsigned bits) {
    std::size_t r = 0;
    for (unsigned b = 0; b < bits; ++b, i >>= 1)
        r = (r << 1) | (i & 1);
    return r;
}

// The inputs of a transform: Load(i, to) puts value i at to.
struct FFTRealSource {
    const double* re;
    void Load(std::size_t i, double* to) const {
        to[0] = re[i];
        to[1] = 0.0;
    }
};
struct FFTSplitSource {
    const double* re;
    const double* im;
    void Load(std::size_t i, double* to) const {
        to[0] = re[i];
        to[1] = im[i];
    }
};
struct FFTComplexSource {
    const double* x; // real and imaginary parts in turn
    double scale;
    void Load(std::size_t i, double* to) const {
        to[0] = x[2 * i] * scale;
        to[1] = x[2 * i + 1] * scale;
    }
};

// The copies between the callers' arrays and the library's buffer of
// interleaved values. They are a pass over memory each, on top of the
// library's own: four values a step where the processor has 256-bit
// vectors. Only the order of the values changes (and each output is
// multiplied by the same factor), so every path gives the same bits.
#if defined(P9K_FFT_AVX2)
// y is 32-byte aligned; n a multiple of 4; im null: imaginary parts 0.
P9K_FFT_AVX2_TARGET void FFTInterleaveAVX2(double* y, std::size_t n, const double* re, const double* im) {
    for (std::size_t i = 0; i < n; i += 4) {
        const __m256d r = _mm256_loadu_pd(re + i); // r0 r1 r2 r3
        const __m256d m = im ? _mm256_loadu_pd(im + i) : _mm256_setzero_pd();
        const __m256d lo = _mm256_unpacklo_pd(r, m); // r0 m0 r2 m2
        const __m256d hi = _mm256_unpackhi_pd(r, m); // r1 m1 r3 m3
        _mm256_store_pd(y + 2 * i, _mm256_permute2f128_pd(lo, hi, 0x20));
        _mm256_store_pd(y + 2 * i + 4, _mm256_permute2f128_pd(lo, hi, 0x31));
    }
}

P9K_FFT_AVX2_TARGET void FFTDeinterleaveAVX2(const double* y, std::size_t n, double scale, double* re,
                                             double* im) {
    const __m256d f = _mm256_set1_pd(scale);
    for (std::size_t i = 0; i < n; i += 4) {
        const __m256d a = _mm256_load_pd(y + 2 * i);           // r0 m0 r1 m1
        const __m256d b = _mm256_load_pd(y + 2 * i + 4);       // r2 m2 r3 m3
        const __m256d lo = _mm256_permute2f128_pd(a, b, 0x20); // r0 m0 r2 m2
        const __m256d hi = _mm256_permute2f128_pd(a, b, 0x31); // r1 m1 r3 m3
        _mm256_storeu_pd(re + i, _mm256_mul_pd(_mm256_unpacklo_pd(lo, hi), f));
        _mm256_storeu_pd(im + i, _mm256_mul_pd(_mm256_unpackhi_pd(lo, hi), f));
    }
}
#endif

// The n values of source to y (32-byte aligned) in natural order.
template <typename Source> void FFTCopyIn(double* y, std::size_t n, const Source& source) {
#if defined(P9K_FFT_AVX2)
    if constexpr (std::is_same_v<Source, FFTSplitSource> || std::is_same_v<Source, FFTRealSource>) {
        if (n % 4 == 0 && FFTHasAVX2()) {
            if constexpr (std::is_same_v<Source, FFTSplitSource>)
                FFTInterleaveAVX2(y, n, source.re, source.im);
            else
                FFTInterleaveAVX2(y, n, source.re, nullptr);
            return;
        }
    }
#endif
    for (std::size_t i = 0; i < n; ++i)
        source.Load(i, y + 2 * i);
}

// re[k], im[k] = y[k] scale for the n values at y (32-byte aligned).
void FFTCopyOut(const double* y, std::size_t n, double scale, double* re, double* im) {
#if defined(P9K_FFT_AVX2)
    if (n % 4 == 0 && FFTHasAVX2()) {
        FFTDeinterleaveAVX2(y, n, scale, re, im);
        return;
    }
#endif
    for (std::size_t k = 0; k < n; ++k) {
        re[k] = y[2 * k] * scale;
        im[k] = y[2 * k + 1] * scale;
    }
}

// Tiles of the bit-reversing copy: kFFTTileBits low and high index bits.
constexpr unsigned kFFTTileBits = 5;
constexpr std::size_t kFFTTile = std::size_t(1) << kFFTTileBits;

// Puts the n = 2^m values of source into y in bit-reversed order. Writing
// each value straight to its reversed place touches a new cache line (and
// often a new page) per value; instead, an index is split into its
// kFFTTileBits high bits a, middle bits b and kFFTTileBits low bits c, whose
// reversal is (rev c, rev b, rev a). For each b, a tile of all a and c is
// read row by row (consecutive c) into a small buffer and written out row by
// row (consecutive rev a), so both sides move whole cache lines.
template <typename Source> void FFTBitReversed(double* y, std::size_t n, const Source& source) {
    unsigned m = 0;
    while ((std::size_t(1) << m) < n)
        ++m;
    if (m < 2 * kFFTTileBits) {
        for (std::size_t i = 0, r = 0; i < n; ++i) {
            source.Load(i, y + 2 * r);
            r = FFTNextReversed(r, n);
        }
        return;
    }
    std::size_t rev[kFFTTile];
    for (std::size_t i = 0; i < kFFTTile; ++i)
        rev[i] = FFTReverseBits(i, kFFTTileBits);
    const unsigned middleBits = m - 2 * kFFTTileBits;
    const std::size_t high = std::size_t(1) << (m - kFFTTileBits); // weight of a
    alignas(64) double tile[kFFTTile * kFFTTile * 2];              // [rev a][c]
    for (std::size_t b = 0, rb = 0, middle = std::size_t(1) << middleBits; b < middle; ++b) {
        for (std::size_t a = 0; a < kFFTTile; ++a) {
            const std::size_t from = a * high + b * kFFTTile;
            double* row = tile + 2 * rev[a] * kFFTTile;
            for (std::size_t c = 0; c < kFFTTile; ++c)
                source.Load(from + c, row + 2 * c);
        }
        for (std::size_t c = 0; c < kFFTTile; ++c) {
            double* to = y + 2 * (rev[c] * high + rb * kFFTTile);
            for (std::size_t ra = 0; ra < kFFTTile; ++ra)
                FFTStore(to + 2 * ra, FFTLoad(tile + 2 * (ra * kFFTTile + c)));
        }
        rb = FFTNextReversed(rb, middle);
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
            FFTStagePairFast(y + 2 * first, block, s, m, tw, sign);
    }
    for (; s < m; s += 2)
        FFTStagePairFast(y, n, s, m, tw, sign);
}

} // namespace

void SetFFTWideVectors(bool allowed) {
    gFFTWideVectors.store(allowed, std::memory_order_relaxed);
}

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
    double* y = reinterpret_cast<double*>(destination.data());
    FFTBitReversed(y, n, FFTComplexSource{reinterpret_cast<const double*>(source.data()), scale});
    FFTButterflies(y, n, reinterpret_cast<const double*>(twiddles.data()), inverse);
}

CFourierTransform::CFourierTransform() {
    FLibrary = LoadFFTLibrary();
    if (FLibrary)
        FFunctions = FFTLibrary(); // stays valid while this object holds its reference
}

CFourierTransform::~CFourierTransform() {
    DestroyPlans();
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

void CFourierTransform::DestroyPlans() {
    for (SPlan& p : FPlans) {
        if (!p.plan)
            continue;
        std::lock_guard<std::mutex> guard(FFTPlannerLock());
        FFunctions->destroy_plan(p.plan);
        p.plan = nullptr;
    }
}

bool CFourierTransform::EnsurePlan(int size, bool inverse) {
    if (FPlanBuffer != FData) {
        DestroyPlans();
        FPlanBuffer = FData;
    }
    SPlan& p = FPlans[inverse ? 1 : 0];
    FLastPlan = &p;
    const bool sameSize = p.plan && p.size == size;
    if (sameSize && p.measured == p.measureDue)
        return true;
    if (!sameSize)
        p.measureDue = FFTMeasureDue(size, inverse, 0.0);
    std::lock_guard<std::mutex> guard(FFTPlannerLock());
    if (p.plan)
        FFunctions->destroy_plan(p.plan);
    auto* buffer = reinterpret_cast<double(*)[2]>(FData);
    p.plan = FFunctions->plan_dft_1d(size, buffer, buffer, inverse ? kFFTWBackward : kFFTWForward,
                                     p.measureDue ? kFFTWMeasure : kFFTWEstimate);
    p.size = size;
    p.measured = p.measureDue;
    return p.plan != nullptr;
}

void CFourierTransform::EnsureTwiddles(int size) {
    if (FTwiddles.size() != static_cast<std::size_t>(size / 2))
        MakeTwiddles(FTwiddles, static_cast<std::size_t>(size / 2));
}

template <typename Source> double CFourierTransform::Run(int size, bool inverse, const Source& source) {
    const std::size_t n = static_cast<std::size_t>(size);
    if (FSize != n) {
        // FFTW runs its widest vector code only on data aligned for it.
        constexpr std::size_t kAlign = 64;
        FWork.assign(n + kAlign / sizeof(FWork[0]) - 1, {});
        const auto address = reinterpret_cast<std::uintptr_t>(FWork.data());
        FData = FWork.data() + (kAlign - address % kAlign) % kAlign / sizeof(FWork[0]);
        FSize = n;
    }
    double* y = reinterpret_cast<double*>(FData);
    // The plan is made before the buffer is filled: planning may use it.
    if (FLibrary && EnsurePlan(size, inverse)) {
        FFTCopyIn(y, n, source);
        SPlan& p = *FLastPlan;
        if (p.measured) {
            FFunctions->execute(p.plan);
        } else {
            const auto start = std::chrono::steady_clock::now();
            FFunctions->execute(p.plan);
            const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
            p.measureDue = FFTMeasureDue(size, inverse, spent.count());
        }
    } else {
        // The own code reads the inputs straight into bit-reversed order.
        EnsureTwiddles(size);
        FFTBitReversed(y, n, source);
        FFTButterflies(y, n, reinterpret_cast<const double*>(FTwiddles.data()), inverse);
    }
    // Neither path scales: the outputs are divided on their way out.
    return 1.0 / std::sqrt(static_cast<double>(size));
}

void CFourierTransform::WriteMagnitudes(int size, double scale, double* magnitudes) const {
    for (int k = 0; k < size; ++k)
        magnitudes[k] = std::hypot(FData[k].real() * scale, FData[k].imag() * scale);
}

void CFourierTransform::Transform(int size, const double* input, double* magnitudes, bool inverse) {
    if (Refused(size))
        return;
    const double scale = Run(size, inverse, FFTRealSource{input});
    WriteMagnitudes(size, scale, magnitudes);
}

void CFourierTransform::Transform(int size, const double* inRe, const double* inIm, double* outRe,
                                  double* outIm, bool inverse) {
    if (Refused(size))
        return;
    const double scale = Run(size, inverse, FFTSplitSource{inRe, inIm});
    FFTCopyOut(reinterpret_cast<const double*>(FData), static_cast<std::size_t>(size), scale, outRe, outIm);
}

void CFourierTransform::Transform(int size, const double* inRe, const double* inIm, double* magnitudes,
                                  bool inverse) {
    if (Refused(size))
        return;
    const double scale = Run(size, inverse, FFTSplitSource{inRe, inIm});
    WriteMagnitudes(size, scale, magnitudes);
}

void CFourierTransform::Transform(int size, complex_vector input, complex_vector& output, bool inverse) {
    if (Refused(size))
        return;
    if (input.size() < static_cast<std::size_t>(size))
        input.resize(static_cast<std::size_t>(size));
    if (output.size() < static_cast<std::size_t>(size))
        output.resize(static_cast<std::size_t>(size));
    const double scale =
        Run(size, inverse, FFTComplexSource{reinterpret_cast<const double*>(input.data()), 1.0});
    for (int k = 0; k < size; ++k)
        output[k] = {FData[k].real() * scale, FData[k].imag() * scale};
}

} // namespace Fourier
