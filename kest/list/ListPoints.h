#pragma once
// Expansion of list-sweep segments into the parallel frequency and power
// arrays the generator steps through. Plain functions: no widgets, no device.
#include "profiles/Profile.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace KestList {

// The most points the program keeps for one list, whatever the instrument
// reports: as many as a table keeps segments, so a list's arrays never take
// more than a few MB.
constexpr std::size_t kMaxListPoints = kMaxListSegments;

// Lowers a power to the software power limit when that limit is on.
using PowerClamp = std::function<double(double)>;

// Appends the points of one segment (emptying both arrays first when clear
// is set). The arrays never grow, nor reserve, beyond maxPoints or
// kMaxListPoints; a segment cut down keeps its whole range with a wider
// step. Both arrays keep the same length.
void ExpandListSegment(const SListPoint& segment, bool clear, double maxPoints, const PowerClamp& clampPower,
                       std::vector<double>& frequencies, std::vector<double>& powers);

// Rebuilds both arrays from the ticked segments; with nothing requested one
// point at 0 Hz and minPower. True when more points were requested than fit.
bool BuildListPoints(const std::vector<SListPoint>& segments, double maxPoints, double minPower,
                     const PowerClamp& clampPower, std::vector<double>& frequencies,
                     std::vector<double>& powers);

// Sum of Points over the ticked segments, before any cut.
std::int64_t RequestedListPoints(const std::vector<SListPoint>& segments);

// A double from a file or the instrument as an int: toward zero, clamped to
// the int range, NaN as 0.
int ListDoubleToInt(double value);

} // namespace KestList
