// Version blocks: the ELF section finder and the block parser on any bytes.
#include "core/VersionBlock.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::string section;
    Torvel::SVersionBlock block;
    if (Torvel::FindElfSection(input, Torvel::kVersionSection, section))
        (void)Torvel::ParseVersionBlock(section, block);
    // Any bytes may be refused; what is asked is that none of them break the parser.
    (void)Torvel::ParseVersionBlock(input, block);
    return 0;
}
