// The checks the list file fuzz targets share: one segment per non-empty line
// at most, no more than a table holds, and the expanded list has equal lengths, at most the maximum, and
// only finite values.
#pragma once

#include "list/ListFile.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string_view>
#include <vector>

inline void ListFuzzCheckSegments(std::string_view text, const std::vector<SListPoint>& segments) {
    if (segments.size() > std::size_t(std::count(text.begin(), text.end(), '\n')) + 1)
        std::abort();
    // No table longer than a profile keeps is ever read.
    if (segments.size() > kMaxListSegments)
        std::abort();
    std::vector<double> f, p;
    KestList::BuildListPoints(
        segments, 2501, -130, [](double v) { return v > 5 ? 5 : v; }, f, p);
    if (f.size() != p.size() || f.size() > 2501)
        std::abort();
    for (std::size_t i = 0; i < f.size(); ++i)
        if (!std::isfinite(f[i]) || !std::isfinite(p[i]))
            std::abort();
}
