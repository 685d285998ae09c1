// A small in-process protocol dictionary for the packet fuzz targets: two
// commands, parameters with and without a known size (one of them code 10)
// and one status name.
#pragma once

#include "PacketText.h"

#include <cstdint>
#include <cstring>

namespace kelsfuzz {

// Commands and parameters share this row type, but size and fract are read only for parameters, so
// command rows leave them 0.
struct Entry {
    const char* name;
    std::int32_t code;
    std::uint8_t size;
    std::uint8_t fract;
};

inline const Entry kCommands[] = {{"RESET", 1, 0, 0}, {"DATA", 6, 0, 0}};
// Names and codes must each stay unique within a table, because both lookups stop at the first
// match.
inline const Entry kParameters[] = {{"FREQ", 0x0102, 4, 1},
                                    {"LABEL", 10, 2, 0},
                                    {"LEVEL", 0x0103, 0, 0},
                                    {"GAIN", 0x0104, 1, 3},
                                    {"SPAN", 0x0105, 8, 15}};

// The comparison is exact and case-sensitive: "FREQ" in kParameters gives 0x0102, "freq" gives -1.
// No row may use -1 as its code, or a hit would look like a miss.
template <std::size_t N> std::int32_t FindCode(const Entry (&table)[N], const char* name) {
    for (const Entry& e : table)
        if (std::strcmp(e.name, name) == 0)
            return e.code;
    return -1;
}

// The result points into a constant table that lives as long as the program, so callers may keep
// it; null means no row has the code.
template <std::size_t N> const Entry* FindEntry(const Entry (&table)[N], std::int32_t code) {
    for (const Entry& e : table)
        if (e.code == code)
            return &e;
    return nullptr;
}

// The callbacks capture nothing and ignore their first argument, so the answers depend only on the
// tables.
inline qevisa::KelsDictionary Dictionary() {
    qevisa::KelsDictionary d;
    d.getCommandID = [](std::int32_t, const char* name) { return FindCode(kCommands, name); };
    d.getParameterID = [](std::int32_t, const char* name) { return FindCode(kParameters, name); };
    d.getCommandName = [](std::int32_t, std::int32_t code) {
        const Entry* e = FindEntry(kCommands, code);
        return e != nullptr ? e->name : "";
    };
    d.getParameterName = [](std::int32_t, std::int32_t code) {
        const Entry* e = FindEntry(kParameters, code);
        return e != nullptr ? e->name : "";
    };
    d.getErrorName = [](std::int32_t, std::int32_t status) { return status == 7 ? "Busy=device busy" : ""; };
    // An unknown code gives 0, the same answer as LEVEL, whose row holds size 0.
    d.getParameterSize = [](std::int32_t, std::int32_t code, std::int32_t) {
        const Entry* e = FindEntry(kParameters, code);
        return e != nullptr ? e->size : std::uint8_t{0};
    };
    d.getParameterFract = [](std::int32_t, std::int32_t code, std::int32_t) {
        const Entry* e = FindEntry(kParameters, code);
        return e != nullptr ? e->fract : std::uint8_t{0};
    };
    return d;
}

} // namespace kelsfuzz
