// USB descriptors a device hands over: the configuration walk must stay
// within the bytes and find only a bulk IN and a bulk OUT endpoint; string
// descriptors become UTF-8 without control characters.
#include "UsbtmcMessage.h"

#include <cstdint>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const qevisa::UsbtmcInterface tmc = qevisa::ScanUsbtmcConfig(data, size);
    if (tmc.found && ((tmc.bulkIn & 0x80) == 0 || (tmc.bulkOut & 0x80) != 0 || tmc.bulkInPacket == 0))
        __builtin_trap();
    const std::string text = qevisa::UsbStringText(data, size);
    if (text.size() > size * 2)
        __builtin_trap();
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7F)
            __builtin_trap();
    }
    (void)qevisa::UsbtmcExpressionSelects(std::string(reinterpret_cast<const char*>(data), size), text);
    return 0;
}
