// The texts viStatusDesc gives for the status codes the library knows.
#pragma once

#include "visa.h"

namespace qevisa {

// The text for the status, or an empty text for any other code.
const char* StatusText(ViStatus status);
// Copies that text with its NUL (at most 89 bytes) into desc.
void CopyStatusText(ViStatus status, char* desc);
// Inside a catch block: the status that tells the exception being handled,
// VI_ERROR_ALLOC for a lack of memory (std::bad_alloc), VI_ERROR_SYSTEM_ERROR
// for any other.
[[nodiscard]] ViStatus StatusOfCurrentException() noexcept;

} // namespace qevisa
