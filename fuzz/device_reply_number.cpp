// Number replies with each read-back unit, and the keyword comparisons.
#include "device/SCPIReply.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string reply(reinterpret_cast<const char*>(data), size);
    // A reply is a finite number or none (NaN): never infinity.
    for (const char* unit : {"", "Hz", "hz", "HZ", "dBm", "dB", "db", "DB", "s", "S", "%", "V", "Vpp"})
        if (std::isinf(scpi::ParseNumber(reply, unit)))
            __builtin_trap();
    if (scpi::UpperAnsi(reply).size() != reply.size())
        __builtin_trap();
    scpi::IsOnExact(reply);
    scpi::IsOnUpper(reply);
    const QString wide = scpi::ToWide(reply);
    scpi::IsSafeMemoryName(wide);
    scpi::IsSafeSequenceDefinition(wide);
    return 0;
}
