#pragma once
// A list segment in one call, for the list tests' tables, and its print for
// a failed comparison.
#include "profiles/Profile.h"

#include <ostream>

inline SListPoint ListSeg(int points, double f0, double f1, double p0, double p1, int lin = 1, int used = 1) {
    SListPoint s;
    s.Points = points;
    s.StartFreq = f0;
    s.StopFreq = f1;
    s.StartPow = p0;
    s.StopPow = p1;
    s.LinFreq = lin;
    s.Used = used;
    return s;
}

inline void PrintTo(const SListPoint& s, std::ostream* out) {
    *out << "ListSeg(" << s.Points << ", " << s.StartFreq << ", " << s.StopFreq << ", " << s.StartPow << ", "
         << s.StopPow << ", " << s.LinFreq << ", " << s.Used << ")";
}
