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
// The value of a hexadecimal digit (either case), or -1 for any other character.
int HexDigitValue(char c);
// The value in the radix (2..36); in radix 16 an odd digit count gets a leading 0.
std::string NumberText(std::int32_t value, int radix);
// Leading decimal number as atoi reads it (blanks, sign, digits).
long AtoiPrefix(std::string_view text);
// The port part of a socket resource as AtoiPrefix reads it, or 0 when that
// is outside 1 to 65535.
unsigned SocketPort(std::string_view text);
// One spelling for every way of writing a resource: folded to upper case,
// the board number written out without leading zeros (0 when left out) and a
// socket port as a plain number, so "tcpip::h::05025::socket" and
// "TCPIP0::H::5025::SOCKET" name the same thing.
std::string CanonicalRsrc(std::string_view rsrc);
// Copies text with its NUL into a caller's buffer of the given size, cutting it to fit.
void CopyText(char* dest, std::size_t size, std::string_view text);

} // namespace qevisa
