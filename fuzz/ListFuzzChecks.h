// The checks the list file fuzz targets share: one segment per non-empty line
// at most, no more than a table holds, and the expanded list has equal lengths, at most the maximum, and
// only finite values.
#pragma once

#include "list/ListFile.h"

#include <cmath>
#include <cstdlib>
#include <string_view>
#include <vector>

// The lines of the text: LF and CR LF end one, and with crEnds a lone CR too.
inline std::size_t ListFuzzLines(std::string_view text, bool crEnds) {
    std::size_t lines = 1;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\n' ? !(crEnds && i > 0 && text[i - 1] == '\r') : crEnds && text[i] == '\r')
            ++lines;
    return lines;
}

inline void ListFuzzCheckSegments(std::size_t lines, const std::vector<SListPoint>& segments) {
    if (segments.size() > lines)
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
