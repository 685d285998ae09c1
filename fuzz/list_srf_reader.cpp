// SRF list files: any bytes read without a fault, and the shared checks of
// the segments and the expanded list.
#include "ListFuzzChecks.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<SListPoint> segments;
    KestList::ReadSrfText(text, segments);
    ListFuzzCheckSegments(text, segments);
    return 0;
}
