// The Ports group of the settings file and the texts of sysfs: any text gives
// port numbers 1 and above with non-empty paths, a device name maps to a
// number whose default device is that name again, and an attribute's text
// becomes a description part of at most 256 bytes without control characters.
#include "SerialPorts.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (const auto& [number, path] : qevisa::ParsePortsGroup(text)) {
        if (number == 0 || path.empty() || path.find('\n') != std::string::npos)
            __builtin_trap();
    }
    const std::string name = text.substr(0, text.find('\n'));
    const unsigned number = qevisa::DefaultPortNumber(name);
    if (number != 0 && qevisa::DefaultPortDevice(number) != "/dev/" + name)
        __builtin_trap();
    const std::string description = qevisa::SysfsText(text);
    if (description.size() > 256)
        __builtin_trap();
    for (const char c : description) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            __builtin_trap();
    }
    return 0;
}
