// FTDI device-list nodes as the D2XX library fills them: the record reads the
// serial number and description within their fields and keeps its five
// newline-separated fields whatever the bytes are.
#include "FtdiLibrary.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qevisa::FtdiNode node;
    std::memset(&node, 0, sizeof node);
    std::memcpy(node.serialNumber, data, std::min(size, sizeof node.serialNumber));
    if (size > sizeof node.serialNumber)
        std::memcpy(node.description, data + sizeof node.serialNumber,
                    std::min(size - sizeof node.serialNumber, sizeof node.description));
    const std::string record = qevisa::FtdiRecord(node);
    if (std::count(record.begin(), record.end(), '\n') != 4 || record.rfind("USB::0::0::", 0) != 0)
        __builtin_trap();
    if (record.size() > 11 + 16 + 5 + 8 + 64 + 16 + 4)
        __builtin_trap();
    return 0;
}
