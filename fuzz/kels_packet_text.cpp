// Text lines of the binary command protocol: any line gives a status, and a
// packet only with success, exactly 16 + BodyLen bytes long. A request the
// parser built with values of 1 to 4 bytes and an ID below 2^31 is written
// back as a line that parses to the same bytes (for parameter packets, when
// BodyLen is even and, for parameter 10, no string follows its values).
#include "KelsFuzzDictionary.h"

#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const qevisa::KelsDictionary dict = kelsfuzz::Dictionary();
    if (size > 200000)
        return 0;
    const std::string line(reinterpret_cast<const char*>(data), size);
    std::vector<std::uint8_t> packet;
    const ViStatus status = qevisa::ParsePacketText(line, dict, '\n', packet);
    if (status != VI_SUCCESS) {
        if (status != VI_ERROR_INP_PROT_VIOL || !packet.empty())
            __builtin_trap();
        return 0;
    }
    if (packet.size() < 16 || packet.size() != 16u + qevisa::PacketU16(packet.data(), 6))
        __builtin_trap();
    const std::uint16_t command = qevisa::PacketU16(packet.data(), 2);
    const bool parameter = command == 3 || command == 4 || command == 7;
    const unsigned valueSize = packet[9] >> 4;
    const bool request = qevisa::PacketU16(packet.data(), 4) == 0x8000;
    const bool smallId = qevisa::PacketU32(packet.data(), 12) < 0x80000000u;
    for (const int bodyMode : {0, 1, 2})
        for (const bool showAll : {false, true})
            (void)qevisa::FormatPacketText(packet.data(), packet.size(), showAll, bodyMode, dict, 0x8000);
    if (!request || !smallId || (parameter && (valueSize < 1 || valueSize > 4)))
        return 0;
    // A line without BodyLen gets an even one, and an odd BodyLen that the
    // values fill exactly is not written.
    if (parameter && qevisa::PacketU16(packet.data(), 6) % 2 != 0)
        return 0;
    // Parameter 10 shows FlagA values; bytes past them belong to its string,
    // which a line does not carry back.
    if (parameter && qevisa::PacketU16(packet.data(), 16) == 10) {
        for (std::size_t k = 18 + std::size_t{packet[8]} * valueSize; k < packet.size(); ++k)
            if (packet[k] != 0)
                return 0;
    }
    const std::string text = qevisa::FormatPacketText(packet.data(), packet.size(), false, 0, dict, 0x8000);
    std::vector<std::uint8_t> again;
    if (qevisa::ParsePacketText(text, dict, '\n', again) != VI_SUCCESS || again != packet)
        __builtin_trap();
    return 0;
}
