// SRF list files: any bytes read without a fault, one segment per non-empty
// line at most, and the expanded list has equal lengths, at most the
// maximum, and only finite values.
#include "list/ListFile.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<SListPoint> segments;
    KestList::ReadSrfText(text, segments);
    if (segments.size() > std::size_t(std::count(text.begin(), text.end(), '\n')) + 1)
        std::abort();
    std::vector<double> f, p;
    KestList::BuildListPoints(
        segments, 2501, -130, [](double v) { return v > 5 ? 5 : v; }, f, p);
    if (f.size() != p.size() || f.size() > 2501)
        std::abort();
    for (std::size_t i = 0; i < f.size(); ++i)
        if (!std::isfinite(f[i]) || !std::isfinite(p[i]))
            std::abort();
    return 0;
}
