// The Ports group of the settings file and the device names of sysfs: any
// text gives port numbers 1 and above with non-empty paths, and a device name
// maps to a number whose default device is that name again.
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
    return 0;
}
