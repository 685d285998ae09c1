// SRF list files: any bytes read without a fault, a refused list adding no
// segment, and the shared checks of the segments and the expanded list.
#include "ListFuzzChecks.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<SListPoint> segments;
    if (!KestList::ReadSrfText(text, segments) && !segments.empty())
        std::abort(); // a refused list adds nothing
    ListFuzzCheckSegments(text, segments);
    return 0;
}
