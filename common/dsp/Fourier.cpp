#include "dsp/Fourier.h"

#include "core/Assert.h"
#include "dsp/FFTLibrary.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Fourier {

namespace {

// Complex values per block of the cache-blocked stages (128 KiB).
constexpr std::size_t kCacheBlock = std::size_t(1) << 13;

// Stage s of a transform of 2^m values, applied to the count values at y
// (complex products written out: the library's product guards against
// infinities that cannot arise here, and costs a call).
void FFTStage(double* y, std::size_t count, unsigned s, unsigned m, const double* tw, double sign) {
    const std::size_t half = std::size_t(1) << s;
    const std::size_t step = std::size_t(1) << (m - s - 1);
    for (std::size_t start = 0; start < count; start += 2 * half) {
        double* lo = y + 2 * start;
        double* hi = lo + 2 * half;
        for (std::size_t j = 0; j < half; ++j) {
            const double wr = tw[2 * j * step];
            const double wi = sign * tw[2 * j * step + 1];
            const double tr = wr * hi[2 * j] - wi * hi[2 * j + 1];
            const double ti = wr * hi[2 * j + 1] + wi * hi[2 * j];
            hi[2 * j] = lo[2 * j] - tr;
            hi[2 * j + 1] = lo[2 * j + 1] - ti;
            lo[2 * j] += tr;
            lo[2 * j + 1] += ti;
        }
    }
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
    unsigned m = 0;
    while ((std::size_t(1) << m) < n)
        ++m;
    // Bit reversal with the 1/sqrt(n) scaling.
    const double scale = 1.0 / std::sqrt(static_cast<double>(n));
    const double* src = reinterpret_cast<const double*>(source.data());
    double* y = reinterpret_cast<double*>(destination.data());
    for (std::size_t i = 0, r = 0; i < n; ++i) {
        y[2 * r] = src[2 * i] * scale;
        y[2 * r + 1] = src[2 * i + 1] * scale;
        // r = the next bit-reversed index
        std::size_t bit = n >> 1;
        while (bit && (r & bit)) {
            r ^= bit;
            bit >>= 1;
        }
        r |= bit;
    }
    // Butterflies. The stages whose groups fit in a block of the cache run
    // block by block, so a large transform passes over memory only for the
    // remaining stages; every butterfly does the same arithmetic in any order.
    const double* tw = reinterpret_cast<const double*>(twiddles.data());
    const double sign = inverse ? -1.0 : 1.0;
    const std::size_t block = std::min<std::size_t>(n, kCacheBlock);
    unsigned blockStages = 0;
    while ((std::size_t(2) << blockStages) <= block)
        ++blockStages;
    for (std::size_t first = 0; first < n; first += block)
        for (unsigned s = 0; s < blockStages; ++s)
            FFTStage(y + 2 * first, block, s, m, tw, sign);
    for (unsigned s = blockStages; s < m; ++s)
        FFTStage(y, n, s, m, tw, sign);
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

double CFourierTransform::RunOnWork(int size, bool inverse) {
    if (FLibrary && EnsurePlan(size, inverse)) {
        FFTLibrary()->execute(FPlan);
        // The library does not scale; the outputs are divided on their way out.
        return 1.0 / std::sqrt(static_cast<double>(size));
    }
    if (FTwiddles.size() != static_cast<std::size_t>(size / 2))
        MakeTwiddles(FTwiddles, static_cast<std::size_t>(size / 2));
    FInput.assign(FWork.begin(), FWork.end());
    cFFT(FInput, FTwiddles, FWork, inverse);
    return 1.0;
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
    if (!Begin(size, inverse))
        return;
    for (int i = 0; i < size; ++i)
        FWork[i] = {inRe[i], inIm[i]};
    const double scale = RunOnWork(size, inverse);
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
    if (!Begin(size, inverse))
        return;
    if (input.size() < static_cast<std::size_t>(size))
        input.resize(static_cast<std::size_t>(size));
    std::copy_n(input.begin(), size, FWork.begin());
    const double scale = RunOnWork(size, inverse);
    if (output.size() < static_cast<std::size_t>(size))
        output.resize(static_cast<std::size_t>(size));
    for (int k = 0; k < size; ++k)
        output[k] = {FWork[k].real() * scale, FWork[k].imag() * scale};
}

} // namespace Fourier
