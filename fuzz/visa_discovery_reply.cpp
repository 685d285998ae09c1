// Raw socket instruments' discovery answers from any sender: a record comes
// only from the sender's own address, with six fields free of control bytes.
#include "DiscoveryText.h"
#include "VisaText.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    // First byte: the sender's last address byte (a few senders match answers).
    const std::string sender = "10.0.0." + std::to_string(data[0] % 12);
    const std::string answer(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::string record = qevisa::RawSocketRecord(answer, data[0] % 3, sender);
    if (!record.empty()) {
        int newlines = 0;
        for (char c : record) {
            if (c == '\n')
                ++newlines;
            else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
                __builtin_trap();
        }
        if (newlines != 5 || qevisa::RecordField(record, 5) != sender)
            __builtin_trap();
        const auto parts = qevisa::SplitRsrc(qevisa::RecordField(record, 0));
        if (parts.size() != 4 || parts[1] != sender || qevisa::SocketPort(parts[2]) == 0 ||
            parts[3] != "SOCKET")
            __builtin_trap();
    }
    const auto items = qevisa::FilterItems(answer);
    if (items.empty())
        __builtin_trap();
    (void)qevisa::MatchesFilter(record, items);
    (void)qevisa::IsPlainHostName(answer);
    return 0;
}
