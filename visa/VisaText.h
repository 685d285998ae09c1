// Text helpers shared by the session kinds (8-bit texts).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qevisa {

// Parts between "::" separators, left to right; empty parts remain.
std::vector<std::string> SplitRsrc(std::string_view text);
// Folds a to z only, whatever the process locale says.
std::string UpperFold(std::string_view text);
// Removes spaces, carriage returns and newlines from both ends.
std::string Trim(std::string_view text);
// Field n of a newline-separated record; empty beyond the end.
std::string RecordField(std::string_view record, int n);
// The value in the radix (2..36); in radix 16 an odd digit count gets a leading 0.
std::string NumberText(std::int32_t value, int radix);
// Leading decimal number as atoi reads it (blanks, sign, digits).
long AtoiPrefix(std::string_view text);
// Copies text with its NUL into a caller's buffer of the given size, cutting it to fit.
void CopyText(char* dest, std::size_t size, std::string_view text);

} // namespace qevisa
