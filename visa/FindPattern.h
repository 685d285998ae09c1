// Search patterns of viFindRsrc in the VISA regular-expression grammar:
// "?" any one character, "*" and "+" none or more and one or more of what
// precedes, "[list]" and "[^list]" with ranges, "exp|exp", "(exp)" and "\"
// for a literal character; a pattern matches a whole resource string, in
// either case. A condition on attributes ("{...}" behind the pattern) is
// not evaluated here: HasFindCondition tells the caller to refuse it.
#pragma once

#include "visa.h"

#include <string_view>

namespace qevisa {

// True when the expression holds a pattern character ("?", "*", "[", "{",
// "|" or "\"); any other text is a plain text matched as a part of a record.
bool IsFindPattern(std::string_view expression);
// True when the expression is names separated by "|", as by ";" or ",",
// which the network discovery looks for in its records: "|" is its only
// pattern character and no alternative is a whole resource string (an
// interface the transports know, its number, and a resource class at the
// end, such as "ASRL1::INSTR"). Read as a pattern, a name such as a host
// or "host::5025" could match no resource string: such a pattern matches
// only its own characters, and a resource string is more than a name.
bool IsNameList(std::string_view expression);
// True when a condition on attributes in braces follows the pattern.
bool HasFindCondition(std::string_view expression);
// False when the expression is a pattern that does not parse (an unclosed
// "[" or "(", a ")" without its "(", a "}" without a condition, a "\" at
// the end) or that is longer than 1024 characters, or plain names holding
// a "}" or a parenthesis without its pair.
bool IsValidFindPattern(std::string_view expression);
// True when the pattern matches the whole resource string; a pattern that
// does not parse matches nothing. Time grows with the product of the two
// lengths at most, whatever the pattern.
bool MatchesFindPattern(std::string_view pattern, std::string_view resource);

} // namespace qevisa
