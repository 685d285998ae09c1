/*
 * Turns list segments into parallel frequency and power arrays, applying the power clamp and the
 * point limit on the way. BuildListPoints empties the arrays and passes each ticked segment to
 * ExpandListSegment, which measures the room left by what is already there, so the order of
 * segments decides which are cut.
 */
#include "list/ListPoints.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace KestList {

int ListDoubleToInt(double value) {
    if (std::isnan(value))
        return 0;
    // Compared before the cast, because converting an out-of-range double to int is undefined: 3e9
    // gives INT_MAX, -2.7 gives -2.
    if (value >= double(INT_MAX))
        return INT_MAX;
    if (value <= double(INT_MIN))
        return INT_MIN;
    return int(value);
}

namespace {

// Interior point i of n of a logarithmic run; 0 when the run has no
// positive start or ratio, so nothing undefined reaches the instrument.
double ListLogPoint(double start, double stop, std::int64_t i, std::int64_t n) {
    if (!(start > 0))
        return 0;
    const double ratio = stop / start;
    if (!(ratio > 0) || !std::isfinite(ratio))
        return 0;
    // From 1e6 to 1e8 with n = 2 the ratio is 100, and point 1 is 1e6 * 100^0.5 = 1e7.
    const double v = start * std::pow(ratio, double(i) / double(n));
    return std::isfinite(v) ? v : 0;
}

} // namespace

void ExpandListSegment(const SListPoint& s, bool clear, double maxPoints, const PowerClamp& clampPower,
                       std::vector<double>& frequencies, std::vector<double>& powers) {
    if (clear) {
        frequencies.clear();
        powers.clear();
    }
    // Comparisons with NaN are false, so a NaN limit would pass the room test below; it becomes 0
    // first.
    const double most = std::isnan(maxPoints) ? 0 : std::min(maxPoints, double(kMaxListPoints));
    const double room = most - double(frequencies.size());
    if (room < 1)
        return;
    std::int64_t k = s.Points < 1 ? 1 : s.Points;
    if (double(k) > room)
        k = std::int64_t(room);
    // One ceiling serves the whole segment, taken from its higher end: from -10 to 20 dBm under a
    // limit of 10, the ramp keeps its slope and goes flat at 10.
    const double ceiling =
        clampPower ? clampPower(std::max(s.StartPow, s.StopPow)) : std::max(s.StartPow, s.StopPow);
    const auto add = [&](double f, double p) {
        frequencies.push_back(f);
        powers.push_back(std::min(p, ceiling));
    };
    if (k == 1) {
        add(s.StartFreq, s.StartPow);
        return;
    }
    // k points make k - 1 steps: 1000 points cut to a room of 101 give 100 wider steps.
    const std::int64_t n = k - 1;
    // Each end divided first: the difference of two huge values stays finite.
    const double fStep = s.StopFreq / double(n) - s.StartFreq / double(n);
    const double pStep = s.StopPow / double(n) - s.StartPow / double(n);
    frequencies.reserve(frequencies.size() + std::size_t(k));
    powers.reserve(powers.size() + std::size_t(k));
    double f = s.StartFreq, p = s.StartPow;
    for (std::int64_t i = 0; i < n; ++i) {
        if (i > 0) {
            p += pStep;
            f = s.LinFreq != 0 ? f + fStep : ListLogPoint(s.StartFreq, s.StopFreq, i, n);
        }
        add(std::isfinite(f) ? f : 0, std::isfinite(p) ? p : 0);
    }
    // The stop is written as given, so rounding summed over the steps cannot move the last point.
    add(s.StopFreq, s.StopPow);
}

bool BuildListPoints(const std::vector<SListPoint>& segments, double maxPoints, double minPower,
                     const PowerClamp& clampPower, std::vector<double>& frequencies,
                     std::vector<double>& powers) {
    frequencies.clear();
    powers.clear();
    std::int64_t requested = 0;
    for (const SListPoint& s : segments)
        if (s.Used != 0) {
            ExpandListSegment(s, false, maxPoints, clampPower, frequencies, powers);
            requested += s.Points;
        }
    if (requested == 0) {
        SListPoint none;
        none.Points = 1;
        none.StartFreq = none.StopFreq = 0;
        none.StartPow = none.StopPow = minPower;
        ExpandListSegment(none, false, maxPoints, clampPower, frequencies, powers);
    }
    return requested > std::int64_t(frequencies.size());
}

std::int64_t RequestedListPoints(const std::vector<SListPoint>& segments) {
    std::int64_t total = 0;
    for (const SListPoint& s : segments)
        if (s.Used != 0)
            total += s.Points;
    return total;
}

} // namespace KestList
