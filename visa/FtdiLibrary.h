// The FTDI D2XX library ("libftd2xx.so"), loaded with the first USB RAW
// session and freed with the last; each function is looked up by name when
// it is called, so a library that lacks one fails only that call.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace qevisa {

// One entry of the library's device list (FT_DEVICE_LIST_INFO_NODE on 64-bit
// Linux: four 32-bit words, serial number and description, a handle).
struct FtdiNode {
    std::uint32_t flags;
    std::uint32_t type;
    std::uint32_t id;
    std::uint32_t locId;
    char serialNumber[16];
    char description[64];
    void* handle;
};
static_assert(sizeof(FtdiNode) == 104, "D2XX node layout");

// The find record of one node: serial number and description are read within
// their fields, the description up to its first blank.
std::string FtdiRecord(const FtdiNode& node);
// The node's serial number as the record writes it.
std::string FtdiSerial(const FtdiNode& node);

class CFtdiLibrary {
public:
    // Loads the library when no session holds it yet and counts this one.
    static void Acquire();
    // Frees the library with the last session.
    static void Release();
    static bool Loaded();
    // The named function, null when the library or the function is missing.
    static void* Function(const char* name);
    // Serialises loading, opening and every read.
    static std::mutex& Lock();
    // Test seam: the library file later loads use (default "libftd2xx.so").
    static void SetLibraryName(const std::string& name);
};

} // namespace qevisa
