// The search thread's reading of a find-list descriptor: any bytes in the
// descriptor buffer, then the conversion for every interface kind.
#include "connect/FindThread.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const SFoundResource found = ReadFindDescriptor(reinterpret_cast<const char*>(data), size);
    if (found.Resource.size() > size || found.Info.size() > size)
        __builtin_trap();
    for (const char* kinds : {"ASRL TCP USB", "TCP", ""}) {
        SDeviceInfo info;
        if (ConvertFoundResource(found, QString::fromLatin1(kinds), info) && info.Address.isEmpty() &&
            found.Resource.find("ASRL") == std::string::npos)
            __builtin_trap();
    }
    return 0;
}
