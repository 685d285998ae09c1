// The texts viStatusDesc gives for the status codes the library knows.
#pragma once

#include "visa.h"

namespace qevisa {

// The text for the status, or an empty text for any other code.
const char* StatusText(ViStatus status);
// Copies that text with its NUL (at most 89 bytes) into desc.
void CopyStatusText(ViStatus status, char* desc);

} // namespace qevisa
