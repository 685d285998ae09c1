// SRF list files: any bytes read without a fault, a refused list adding no
// segment and naming a line of the text (LF, CR LF and a lone CR end one),
// a good read holding only point counts a list holds, the same file held to
// an instrument read alike or refused saying why, and the shared checks of
// the segments and the expanded list.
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
    const bool read = KestList::ReadSrfText(text, segments, kMaxListSegments, &error);
    if (!read)
        checkRefusal(segments, error);
    for (const SListPoint& s : segments)
        if (s.Points < 0 || s.Points > std::int64_t(KestList::kMaxListPoints))
            std::abort();
    // Held to an instrument the file reads as without one, or not at all.
    const SListValueRange instrument{1e5, 2e10, -130, 20};
    std::vector<SListPoint> held;
    SListCsvError heldError;
    if (KestList::ReadSrfText(text, held, kMaxListSegments, &heldError, &instrument)) {
        if (!read || held != segments)
            std::abort();
    } else {
        checkRefusal(held, heldError);
    }
    ListFuzzCheckSegments(lines, segments);
    return 0;
}
