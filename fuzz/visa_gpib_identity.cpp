// A GPIB listener's answers: the FindLstn address gives a resource or none,
// and any identity reply gives a record of exactly its five fields.
#include "SessionGPIB.h"

#include <algorithm>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3)
        return 0;
    const auto address = static_cast<std::uint16_t>(data[1] | data[2] << 8);
    const std::string resource = qevisa::GpibListenerResource(data[0] % 4, address);
    if (resource.empty() != (address == 0))
        __builtin_trap();
    const char* reply = reinterpret_cast<const char*>(data + 3);
    const std::size_t length = std::min<std::size_t>(size - 3, 99);
    const std::string record = qevisa::GpibIdentityRecord(resource, reply, length);
    if (std::count(record.begin(), record.end(), '\n') != 4)
        __builtin_trap();
    if (record.size() > resource.size() + 4 + length)
        __builtin_trap();
    const ViUInt32 ms = static_cast<ViUInt32>(data[1]) << 24 | static_cast<ViUInt32>(data[2]) << 8 | data[0];
    if (qevisa::GpibTimeoutMs(qevisa::GpibTimeoutCode(ms)) > ms)
        __builtin_trap();
    return 0;
}
