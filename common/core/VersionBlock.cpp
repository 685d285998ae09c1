/*
 * Gets the version block out of a program file in three steps: ReadVersionBlock loads the file up
 * to a size limit, FindElfSection copies out the bytes of the section, and ParseVersionBlock turns
 * their text into an SVersionBlock. A step that fails ends the chain with false. Offsets and sizes
 * found in the image are checked against its length before the bytes are used, since a damaged
 * file may hold any number there.
 */
#include "core/VersionBlock.h"

#include "core/AtomicFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <elf.h>

namespace Torvel {
namespace {

// The largest program file whose version block is read: far above any
// program of the system, so only something else is refused.
constexpr size_t kMaxProgramImageBytes = size_t(512) << 20;

// Compares by subtraction, because offset + sizeof(T) could wrap around: with 100 bytes, offset 98
// and a 4-byte T, 2 bytes are left and the read fails. memcpy is used as the offset need not be
// aligned for T.
template <typename T> bool Get(const std::string& image, uint64_t offset, T& out) {
    if (offset > image.size() || image.size() - offset < sizeof(T))
        return false;
    std::memcpy(&out, image.data() + offset, sizeof(T));
    return true;
}

// Section headers of either ELF class, normalised.
struct Section {
    uint32_t name;
    uint64_t offset, size;
    uint32_t type;
};

template <typename Ehdr, typename Shdr>
bool Sections(const std::string& image, std::vector<Section>& out, uint16_t& strIndex) {
    Ehdr eh;
    // The loop steps by sizeof(Shdr), so another entry size would misread the table. A count of 0
    // means no table, or a count too large for this field; both are refused.
    if (!Get(image, 0, eh) || eh.e_shentsize != sizeof(Shdr) || eh.e_shnum == 0)
        return false;
    strIndex = eh.e_shstrndx;
    for (uint16_t i = 0; i < eh.e_shnum; ++i) {
        Shdr sh;
        if (!Get(image, eh.e_shoff + static_cast<uint64_t>(i) * sizeof(Shdr), sh))
            return false;
        out.push_back({sh.sh_name, sh.sh_offset, sh.sh_size, sh.sh_type});
    }
    // FindElfSection indexes the list with strIndex unchecked and relies on this test.
    return strIndex < out.size();
}

void Trim(std::string& s) {
    while (!s.empty() && (s.back() == '\r' || s.back() == ' ' || s.back() == '\t'))
        s.pop_back();
    size_t b = 0;
    while (b < s.size() && (s[b] == ' ' || s[b] == '\t'))
        ++b;
    s.erase(0, b);
}

bool ParseNumbers(const std::string& v, unsigned out[4]) {
    unsigned n[4];
    char tail;
    if (std::sscanf(v.c_str(), "%u.%u.%u.%u%c", &n[0], &n[1], &n[2], &n[3], &tail) != 4)
        return false;
    std::memcpy(out, n, sizeof n);
    return true;
}

} // namespace

bool FindElfSection(const std::string& image, const char* name, std::string& section) {
    // The fields are copied without swapping bytes, so big-endian files are refused. The length
    // test also covers the EI_DATA and EI_CLASS bytes.
    if (image.size() < EI_NIDENT || std::memcmp(image.data(), ELFMAG, SELFMAG) != 0 ||
        image[EI_DATA] != ELFDATA2LSB)
        return false;
    std::vector<Section> sections;
    uint16_t strIndex = 0;
    const bool ok =
        image[EI_CLASS] == ELFCLASS64   ? Sections<Elf64_Ehdr, Elf64_Shdr>(image, sections, strIndex)
        : image[EI_CLASS] == ELFCLASS32 ? Sections<Elf32_Ehdr, Elf32_Shdr>(image, sections, strIndex)
                                        : false;
    if (!ok)
        return false;
    const Section& strtab = sections[strIndex];
    if (strtab.offset > image.size() || image.size() - strtab.offset < strtab.size)
        return false;
    const size_t nameLen = std::strlen(name);
    for (const Section& s : sections) {
        // The name is compared with its terminating zero, so ".p9k_version" needs 13 bytes in the
        // string table and does not match a longer name that begins with it.
        if (s.name >= strtab.size || strtab.size - s.name < nameLen + 1)
            continue;
        if (std::memcmp(image.data() + strtab.offset + s.name, name, nameLen + 1) != 0)
            continue;
        // A NOBITS section has a size but no bytes in the file. The first section of that name
        // decides; later ones are not tried.
        if (s.type == SHT_NOBITS || s.offset > image.size() || image.size() - s.offset < s.size)
            return false;
        section.assign(image.data() + s.offset, s.size);
        return true;
    }
    return false;
}

bool ParseVersionBlock(const std::string& text, SVersionBlock& block) {
    // Nothing from an earlier parse survives, even when this one fails.
    block = SVersionBlock();
    size_t pos = 0;
    bool first = true;
    std::string table;
    while (pos < text.size()) {
        size_t eol = text.find('\n', pos);
        if (eol == std::string::npos)
            eol = text.size();
        std::string line = text.substr(pos, eol - pos);
        pos = eol + 1;
        // The section may be padded with zero bytes.
        const size_t nul = line.find('\0');
        if (nul != std::string::npos)
            line.erase(nul);
        Trim(line);
        if (first) {
            // The signature must be the very first line; even a blank line before it refuses the
            // text.
            if (line != "P9KVERSION 1")
                return false;
            first = false;
            continue;
        }
        if (line.empty())
            continue;
        if (line.front() == '[' && line.back() == ']') {
            table = line.substr(1, line.size() - 2);
            // Creates the entry, so a table without any values is still listed.
            block.tables[table];
            continue;
        }
        // Splits at the first '=', so "Comments=a=b" gives the value "a=b". A line without '=' is
        // skipped.
        const size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        Trim(key);
        Trim(value);
        // After a table heading every key goes into that table, so the numbers and Translation
        // count only above the first one. A repeated key keeps its last value.
        if (!table.empty()) {
            block.tables[table][key] = value;
        } else if (key == "FileVersionNumbers") {
            ParseNumbers(value, block.fileVersion);
        } else if (key == "ProductVersionNumbers") {
            ParseNumbers(value, block.productVersion);
        } else if (key == "Translation") {
            // Keys are separated by spaces; the empty pieces between doubled spaces are dropped.
            size_t p = 0;
            while (p < value.size()) {
                const size_t sp = value.find(' ', p);
                const std::string t = value.substr(p, sp == std::string::npos ? std::string::npos : sp - p);
                if (!t.empty())
                    block.translations.push_back(t);
                if (sp == std::string::npos)
                    break;
                p = sp + 1;
            }
        }
    }
    // Still true for an empty text, which therefore is no version block.
    return !first;
}

bool ReadVersionBlock(const std::string& fileName, SVersionBlock& block) {
    std::string image, section;
    return ReadWholeFile(QString::fromStdString(fileName), image, kMaxProgramImageBytes) == 0 &&
           FindElfSection(image, kVersionSection, section) && ParseVersionBlock(section, block);
}

} // namespace Torvel
