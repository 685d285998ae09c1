// Texts of network discovery: the search expression's filter items, the raw
// socket instruments' UDP answers and the checks on what comes from outside.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qevisa {

// The items of a search expression: ";", "," and "|" separate them, blanks
// are dropped; "TCPIP" and "TCPIP?*" become empty, and an empty item matches
// every record.
std::vector<std::string> FilterItems(std::string_view expression);
// True when the record contains one of the items, letter case ignored.
bool MatchesFilter(std::string_view record, const std::vector<std::string>& items);
// The text with every control character (below 0x20, and 0x7F) made a blank,
// so that it can neither split a record's fields nor a descriptor.
std::string Printable(std::string_view text);
// Four decimal numbers 0 to 255 separated by dots, without leading zeros.
bool IsDottedIPv4(std::string_view text);
// True for a name made of letters, digits, "-" and "." only (1 to 253 bytes).
bool IsPlainHostName(std::string_view text);
// The find record of a raw socket instrument's answer received on the
// interface with that index from the sender (dotted text); empty when the
// answer names another address than its sender's or no port 1 to 65535.
std::string RawSocketRecord(std::string_view datagram, int interfaceIndex, std::string_view sender);

} // namespace qevisa
