// Find records of any content: the descriptor handed out stays within the
// standard buffer with its two NULs, and the filter and the pattern matcher
// accept any expression.
#include "DiscoveryText.h"
#include "FindPattern.h"
#include "SessionFindList.h"
#include "VisaText.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    // Before the first NUL the expression, behind it the record.
    const std::size_t nul = input.find('\0');
    const std::string expression = input.substr(0, nul);
    const std::string record = nul == std::string::npos ? input : input.substr(nul + 1);
    const std::string d = qevisa::CSessionFindList::Descriptor(record);
    if (d.size() > VI_FIND_BUFLEN || d.size() < 2 || d.back() != '\0')
        __builtin_trap();
    const std::string rsrc = qevisa::RecordField(record, 0);
    const std::string written(d.c_str());
    if (rsrc.compare(0, written.size(), written) != 0)
        __builtin_trap();
    (void)qevisa::MatchesFilter(record, qevisa::FilterItems(expression));
    // A pattern of any content matches or not; "?*" matches everything, and
    // a resource string with every character escaped matches itself.
    (void)qevisa::MatchesFindPattern(expression, rsrc);
    // A condition in braces is told apart from a brace in a character list;
    // a pattern refused as not parsing would have matched nothing.
    (void)qevisa::HasFindCondition(expression);
    if (!qevisa::IsValidFindPattern(expression) && qevisa::MatchesFindPattern(expression, rsrc))
        __builtin_trap();
    // Longer than the 1024 characters read, a pattern is refused; so is a
    // parenthesis without its pair where no "\" or list can make it a
    // character, in patterns and plain names alike.
    const bool pattern = qevisa::IsFindPattern(expression) && !qevisa::IsNameList(expression);
    if (pattern && expression.size() > 1024 && !qevisa::HasFindCondition(expression) &&
        qevisa::IsValidFindPattern(expression))
        __builtin_trap();
    if (expression.find_first_of("\\[{") == std::string::npos) {
        long depth = 0;
        for (const char c : expression) {
            depth += c == '(' ? 1 : c == ')' ? -1 : 0;
            if (depth < 0)
                break;
        }
        if (depth != 0 && qevisa::IsValidFindPattern(expression))
            __builtin_trap();
    }
    std::string escaped;
    for (char c : rsrc)
        escaped += std::string("\\") + c;
    if (!qevisa::MatchesFindPattern("?*", rsrc) ||
        (escaped.size() <= 1024 && !qevisa::MatchesFindPattern(escaped, rsrc)))
        __builtin_trap();
    return 0;
}
