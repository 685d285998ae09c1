#pragma once
// The version block every deliverable carries in an ELF section of its own
// (".p9k_version", embedded at build time by p9k_version_block() in CMake).
// Its text, UTF-8, one "key=value" a line:
//   P9KVERSION 1
//   FileVersionNumbers=1.0.0.0            the four numbers
//   ProductVersionNumbers=1.0.0.0
//   Translation=041904E3 [more keys]      language and code page, in order
//   [041904E3]                             a string table per key
//   FileDescription=...
//   ...
#include <map>
#include <string>
#include <vector>

namespace Torvel {

struct SVersionBlock {
    unsigned fileVersion[4] = {0, 0, 0, 0};
    unsigned productVersion[4] = {0, 0, 0, 0};
    std::vector<std::string> translations;
    // key -> name -> value
    std::map<std::string, std::map<std::string, std::string>> tables;
};

constexpr const char* kVersionSection = ".p9k_version";

// The bytes of the named section of an ELF file image; false when the image
// is no well-formed ELF file or has no such section.
[[nodiscard]] bool FindElfSection(const std::string& image, const char* name, std::string& section);
// Parses a block; false when the text is no version block.
[[nodiscard]] bool ParseVersionBlock(const std::string& text, SVersionBlock& block);
// Reads a file's block; false when the file cannot be read or has none.
[[nodiscard]] bool ReadVersionBlock(const std::string& fileName, SVersionBlock& block);

} // namespace Torvel
