/*
 * Folds repeated passes of a trace into one held result per point and writes that result back over
 * the caller's values. The first pass after a reset or a change of size fills the store; when a
 * chunk arrives again at the offset where that pass began, the following ones are combined with
 * it. Hold and average work on FValues, variance and deviation on one CStatStorage per point.
 */
#include "dsp/Accumulation.h"

#include <algorithm>
#include <cmath>
#include <limits>

CAccumulation::CAccumulation() {
    Reset();
}

void CAccumulation::SetMode(eAccMode mode) {
    if (mode == FMode) {
        Reset();
        return;
    }
    FMode = mode;
    // FStats is allocated for the statistics modes only, so the size drops to 0 and the next
    // Process allocates for the new mode.
    Resize(0);
}

void CAccumulation::SetFactor(unsigned factor) {
    FFactor = std::clamp(factor, 1u, 4294967294u);
    if (FCycles > FFactor)
        FCycles = FFactor;
}

// FValues is kept, so in the hold and average modes GetAccData still gives the old results until
// the next pass overwrites them.
void CAccumulation::Reset() {
    FFirst = true;
    FCycles = 1;
    for (CStatStorage& s : FStats)
        s.Reset();
}

void CAccumulation::Resize(int size) {
    FValues.clear();
    FCompanions.clear();
    FStats.clear();
    if (size > 0) {
        const auto n = static_cast<std::size_t>(size);
        FValues.assign(n, std::numeric_limits<double>::quiet_NaN());
        FCompanions.assign(n, std::numeric_limits<double>::quiet_NaN());
        if (FMode == amVariance || FMode == amDeviation)
            FStats.resize(n);
    }
    FSize = std::max(size, 0);
}

double CAccumulation::Statistic(const CStatStorage& stat) const {
    const SStatInfo info = stat.GetStatInfo();
    const double v = FMode == amVariance ? info.Variance : info.Deviation;
    return std::isnan(v) ? 0.0 : v;
}

void CAccumulation::Process(unsigned size, int& offset, int& count, double* values, double* companions) {
    // An average over one pass is the pass itself: the values stay as they came and nothing is
    // stored.
    if (count == 0 || (FMode == amAverage && FFactor == 1))
        return;
    if (offset < 0 || count < 0 || static_cast<long long>(offset) + count > static_cast<long long>(size) ||
        size > static_cast<unsigned>(std::numeric_limits<int>::max()))
        return;
    const int trace = static_cast<int>(size);
    // Must run before Resize, which makes FSize equal to trace. With 1000 points in chunks at 0
    // and 500, the next chunk at 0 ends the filling.
    if (trace != FSize || FFirst) {
        FFilling = true;
        FPassStart = offset;
        FCycles = 0;
    } else if (offset == FPassStart) {
        FFilling = false;
    }
    if (trace != FSize)
        Resize(trace);
    FFirst = false;
    const bool statistics = FMode == amVariance || FMode == amDeviation;
    if (FFilling && !statistics) {
        std::copy_n(values, count, FValues.begin() + offset);
        if (companions)
            std::copy_n(companions, count, FCompanions.begin() + offset);
        FCycles = 1;
        return;
    }
    for (int i = 0; i < count; ++i) {
        const int p = offset + i;
        double& held = FValues[p];
        double& companion = FCompanions[p];
        switch (FMode) {
        case amMinHold:
        case amMaxHold: {
            // A point the filling pass did not reach is still NaN and takes the first value
            // offered. On a tie the held value and its companion stay.
            const bool take = std::isnan(held) || (FMode == amMinHold ? values[i] < held : values[i] > held);
            if (take) {
                held = values[i];
                if (companions)
                    companion = companions[i];
            } else {
                values[i] = held;
                if (companions)
                    companions[i] = companion;
            }
            break;
        }
        case amAverage: {
            // Counts once per pass, at its starting point, however many chunks the pass has.
            if (p == FPassStart && FCycles < FFactor)
                ++FCycles;
            const double k = std::min(FCycles, FFactor);
            // With 10, 16, 19 and a factor of 3 the results are 10, 13 and (2 * 13 + 19) / 3 = 15.
            // With a factor of 2, k stays at 2 and the last is (13 + 19) / 2 = 16, so older passes
            // fade.
            held = std::isnan(held) ? values[i] : ((k - 1) * held + values[i]) / k;
            values[i] = held;
            break;
        }
        case amVariance:
        case amDeviation:
            FStats[p].AddValue(values[i]);
            values[i] = Statistic(FStats[p]);
            break;
        }
    }
}

bool CAccumulation::GetAccData(int index, double& value, double& companion) const {
    if (index < 0 || index >= FSize)
        return false;
    // These modes keep no companions, so the caller's companion is left as it was.
    if (FMode == amVariance || FMode == amDeviation) {
        value = Statistic(FStats[static_cast<std::size_t>(index)]);
        return true;
    }
    value = FValues[static_cast<std::size_t>(index)];
    companion = FCompanions[static_cast<std::size_t>(index)];
    return true;
}
