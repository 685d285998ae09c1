// CSV list files: any bytes read without a fault, a failed read adding no
// segment and naming a line of the text, a good read holding only points
// of the family's range with point counts a list holds, and the shared checks of the segments and the
// expanded list.
#include "ListFuzzChecks.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<SListPoint> segments;
    SListCsvError error;
    if (!KestList::ReadCsvText(text, segments, kMaxListSegments, &error)) {
        if (!segments.empty())
            std::abort(); // a failed read adds nothing
        const std::size_t lines = ListFuzzLines(text, false);
        if (error.Kind == SListCsvError::EKind::None || error.Line < 1 || error.Line > lines)
            std::abort(); // a refusal says why and where
        if (error.Kind != SListCsvError::EKind::TooManySegments && ListCsvErrorText(error).isEmpty())
            std::abort();
    }
    const SListValueRange range;
    for (const SListPoint& s : segments)
        if (!(s.StartFreq >= range.MinFrequency && s.StartFreq <= range.MaxFrequency &&
              s.StartPow >= range.MinPower && s.StartPow <= range.MaxPower && s.Points >= 0 &&
              s.Points <= std::int64_t(KestList::kMaxListPoints)))
            std::abort();
    ListFuzzCheckSegments(ListFuzzLines(text, false), segments);
    return 0;
}
