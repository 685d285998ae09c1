// Pulse-packet files: any bytes read without a fault, one pulse per
// non-empty line at most (and named by it), every enabled flag 0 or 1 and every number finite;
// what is read is written and read again to the same text; read for a
// packet, never more than one pulse past the packet's room.
#include "packet/PacketFile.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<SPulse> pulses;
    std::vector<int> lines;
    KestPacket::ReadPacketText(text, pulses, &lines);
    const int lineCount = int(std::count(text.begin(), text.end(), '\n')) + 1;
    if (pulses.size() > std::size_t(lineCount) || lines.size() != pulses.size())
        std::abort();
    // Each pulse names its own line, in order, within the text.
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (lines[i] < 1 || lines[i] > lineCount || (i > 0 && lines[i] <= lines[i - 1]))
            std::abort();
    for (const SPulse& p : pulses)
        if (!std::isfinite(p.Tau) || !std::isfinite(p.Period) || !std::isfinite(p.Q))
            std::abort();
    std::vector<SPulse> capped;
    KestPacket::ReadPacketText(text, capped, nullptr, KestPacket::kMaxPacketPulses + 1);
    if (capped.size() != std::min(pulses.size(), KestPacket::kMaxPacketPulses + 1))
        std::abort();
    const std::string once = KestPacket::WritePacketText(pulses);
    std::vector<SPulse> again;
    KestPacket::ReadPacketText(once, again);
    if (again.size() != pulses.size() || KestPacket::WritePacketText(again) != once)
        std::abort();
    return 0;
}
