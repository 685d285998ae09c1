#pragma once
// Running statistics of one series of values: minimum, maximum, mean, sample
// variance and the mean time between samples. Deviations are summed from the
// first sample so that large, close values keep their precision.
#include <cstdint>

struct SStatInfo {
    double Min;
    double Max;
    double Mean;
    double Variance;
    double Deviation;
    double Count;
    double Interval; // mean time between samples, seconds
};

class CStatStorage {
public:
    CStatStorage();
    // Forgets every sample.
    void Reset();
    // Counts value in; NaN is ignored.
    void AddValue(double value);
    SStatInfo GetStatInfo() const;

    // Millisecond tick counter the intervals are measured with (wraps at 2^32);
    // tests replace it. nullptr restores the steady clock.
    using TickSource = std::uint32_t (*)();
    static void SetTickSource(TickSource source);

private:
    double FFirst = 0;
    double FMin;
    double FMax;
    long double FSum = 0;
    long double FSumSquares = 0;
    std::uint32_t FCount = 0;
    std::uint32_t FInterval = 0;
    std::uint32_t FLastTick = 0;
};
