// Packets of the binary command protocol from the other side: any bytes, in
// any body mode, with or without every field, become a line; the hexadecimal
// body stays below the line bound.
#include "KelsFuzzDictionary.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const qevisa::KelsDictionary dict = kelsfuzz::Dictionary();
    if (size < 2)
        return 0;
    // The first byte chooses the options; the rest is the packet, whose
    // BodyLen may promise more than is there.
    const int bodyMode = data[0] % 3;
    const bool showAll = (data[0] & 0x04) != 0;
    const std::uint16_t expected = (data[0] & 0x08) != 0 ? 0x8000 : 0;
    const std::string line = qevisa::FormatPacketText(data + 1, size - 1, showAll, bodyMode, dict, expected);
    if (size - 1 >= 16 && line.empty())
        __builtin_trap();
    const std::uint16_t command = size - 1 >= 16 ? qevisa::PacketU16(data + 1, 2) : 0;
    if (bodyMode == 1 && command != 3 && command != 4 && command != 7 &&
        line.size() >= qevisa::kKelsLineBound)
        __builtin_trap();
    return 0;
}
