// SRF list files: any bytes read without a fault, a refused list adding no
// segment and naming a line of the text (LF, CR LF and a lone CR end one),
// a good read holding only point counts a list holds, and the shared checks
// of the segments and the expanded list.
#include "ListFuzzChecks.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::size_t lines = ListFuzzLines(text, true);
    const auto checkRefusal = [lines](const std::vector<SListPoint>& segments, const SListCsvError& error) {
        if (!segments.empty())
            std::abort(); // a refused list adds nothing
        if (error.Kind == SListCsvError::EKind::None || error.Line < 1 || error.Line > lines)
            std::abort(); // a refusal says why and where
        if (error.Kind != SListCsvError::EKind::TooManySegments && ListCsvErrorText(error).isEmpty())
            std::abort();
    };
    std::vector<SListPoint> segments;
    SListCsvError error;
    if (!KestList::ReadSrfText(text, segments, kMaxListSegments, &error))
        checkRefusal(segments, error);
    for (const SListPoint& s : segments)
        if (s.Points < 0 || s.Points > std::int64_t(KestList::kMaxListPoints))
            std::abort();
    ListFuzzCheckSegments(lines, segments);
    return 0;
}
