// The help file's context map: the first bytes up to a NUL-free split are the
// "#IVB" part, the rest the "#STRINGS" part; every path must come from the
// strings.
#include "help/ChmFile.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const std::size_t split = data[0] % size;
    const std::string_view all(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::string_view ivb = all.substr(0, std::min(split, all.size()));
    const std::string_view strings = all.substr(std::min(split, all.size()));
    for (const auto& [context, path] : ReadContextMap(ivb, strings))
        if (path.size() > strings.size() || strings.find(path) == std::string_view::npos)
            __builtin_trap();
    return 0;
}
