/*
 * Works out the four values of a sweep range from the one edited, and tracks entry into and exit
 * from the one-point state. Neither function keeps anything itself: the caller owns the remembered
 * values, saved stop, flag and count, and passes them in again each time.
 */
#include "list/SweepCoupling.h"

#include <cmath>

namespace KestList {

SSweepRange CoupleSweep(ESweepEdited edited, const SSweepRange& shown, std::span<double, 4> remembered,
                        double min, double max, bool onePoint, double& savedStop) {
    if (edited == ESweepEdited::Start || edited == ESweepEdited::Stop) {
        const double s = shown.Start, e = shown.Stop;
        savedStop = e;
        const bool start = edited == ESweepEdited::Start;
        (start ? remembered[0] : remembered[1]) = start ? s : e;
        if (onePoint)
            return {s, e, start ? s : e, 0};
        return {s, e, (s + e) * 0.5, std::fabs(e - s)};
    }
    double c = shown.Centre, w = onePoint ? 0 : shown.Span;
    const bool reversed = remembered[0] > remembered[1];
    if (!(std::isnan(min) && std::isnan(max))) {
        if (edited == ESweepEdited::Centre) {
            if (!onePoint) {
                const double u = remembered[3];
                if (c < min) {
                    c = min;
                    w = 0;
                } else if (c > max) {
                    c = max;
                    w = 0;
                } else if (min + u * 0.5 > c) {
                    // With limits 0 to 100, remembered span 60 and centre 20, 0 + 30 is above 20,
                    // so the span becomes 40 and the range 0 to 40.
                    w = (c - min) * 2;
                } else if (max - u * 0.5 < c) {
                    w = (max - c) * 2;
                } else {
                    w = u;
                }
            }
            remembered[2] = c;
        } else {
            const double r = remembered[2];
            // With limits 0 to 100 and remembered centre 20, a span of 60 moves the centre to 30.
            // The remembered centre stays 20, so a narrower span can return to it.
            if (r - w * 0.5 < min)
                c = min + w * 0.5;
            else if (r + w * 0.5 > max)
                c = max - w * 0.5;
            else
                c = r;
            remembered[3] = w;
        }
    }
    const double low = c - w * 0.5, high = c + w * 0.5;
    savedStop = high;
    return {reversed ? high : low, reversed ? low : high, c, w};
}

ESinglePointStep StepSinglePoint(double points, bool& singlePoint, int& count) {
    if (std::trunc(points) == 1) {
        singlePoint = true;
        // Restore sets this back to 0, so 1 marks the first report of each collapse.
        ++count;
        return ESinglePointStep::Collapse;
    }
    if (!singlePoint)
        return ESinglePointStep::None;
    singlePoint = false;
    count = 0;
    return ESinglePointStep::Restore;
}

} // namespace KestList
