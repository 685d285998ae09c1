/*
 * Keeps running statistics without storing the samples: AddValue folds each one into a few totals,
 * and GetStatInfo derives the figures from them on request. Tick readings come through one
 * replaceable source shared by all instances. That source is atomic, but the totals are not, so
 * adding and reading from different threads needs a lock outside.
 */
#include "gui/StatStorage.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>

namespace {
std::uint32_t SteadyTicks() {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    return static_cast<std::uint32_t>(ms.count());
}
std::atomic<CStatStorage::TickSource> g_ticks{&SteadyTicks};
std::uint32_t Now() {
    return g_ticks.load()();
}
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
} // namespace

void CStatStorage::SetTickSource(TickSource source) {
    g_ticks = source ? source : &SteadyTicks;
}

CStatStorage::CStatStorage() {
    Reset();
}

void CStatStorage::Reset() {
    // The first sample, the sums and the last tick may stay stale: AddValue sets them anew while
    // the count is 0, and GetStatInfo returns before reading them.
    FCount = 0;
    FMin = std::numeric_limits<double>::infinity();
    FMax = -std::numeric_limits<double>::infinity();
    FInterval = 0;
}

void CStatStorage::AddValue(double value) {
    if (std::isnan(value))
        return;
    if (FCount == 0) {
        FFirst = FMin = FMax = value;
        FSum = FSumSquares = 0;
        FLastTick = Now();
    } else {
        if (value < FMin)
            FMin = value;
        if (value > FMax)
            FMax = value;
        const long double d = static_cast<long double>(value) - FFirst;
        FSum += d;
        FSumSquares += d * d;
        // Unsigned arithmetic keeps the difference right across the counter's wrap.
        FInterval = (FInterval + (Now() - FLastTick)) / 2;
        FLastTick = Now();
    }
    ++FCount;
}

SStatInfo CStatStorage::GetStatInfo() const {
    SStatInfo s{};
    const long double n = FCount;
    s.Count = FCount;
    if (FCount == 0) {
        s.Min = s.Max = s.Mean = s.Variance = s.Deviation = s.Interval = kNaN;
        return s;
    }
    s.Min = FMin;
    s.Max = FMax;
    // Samples 10, 12, 14 leave FSum = 0 + 2 + 4 = 6 and FSumSquares = 20: the mean is 6 / 3 + 10 =
    // 12, the variance (20 - 36 / 3) / 2 = 4.
    s.Mean = static_cast<double>(FSum / n + FFirst);
    if (std::isnan(FMin) || std::isnan(FMax))
        s.Variance = kNaN;
    else if (FCount == 1 || FMin == FMax)
        s.Variance = 0;
    else
        s.Variance = static_cast<double>(std::fabs((FSumSquares - FSum * FSum / n) / (n - 1)));
    s.Deviation = FCount >= 2 ? std::sqrt(s.Variance) : kNaN;
    s.Interval = FCount >= 2 ? FInterval * 0.001 : kNaN;
    return s;
}
