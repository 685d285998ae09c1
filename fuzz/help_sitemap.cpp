// The contents and index pages of a help file: any bytes read without a
// fault; no entry nests deeper than the limit, none exceeds the count.
#include "help/HelpSitemap.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

std::size_t CountAndCheckDepth(const std::vector<SHelpSitemapEntry>& list, int depth) {
    if (depth > kMaxSitemapDepth && !list.empty())
        __builtin_trap();
    std::size_t n = list.size();
    for (const SHelpSitemapEntry& e : list)
        n += CountAndCheckDepth(e.Children, depth + 1);
    return n;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (CountAndCheckDepth(ParseHelpSitemap(text), 1) > kMaxSitemapEntries)
        __builtin_trap();
    return 0;
}
