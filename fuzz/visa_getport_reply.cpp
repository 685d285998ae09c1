// Portmapper GETPORT answers from any sender: a port comes only from a whole,
// accepted, successful reply to the transaction sent, and lies in 1 to 65535.
#include "Vxi11Rpc.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    // Byte 0 picks the transaction the answer is checked against.
    const uint32_t xid = 1000 + data[0] % 4;
    const uint16_t port = qevisa::rpc::GetPortReply(data + 1, size - 1, xid);
    if (port != 0) {
        const uint8_t* p = data + 1;
        const uint32_t first = (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
        if (size - 1 < 28 || first != xid)
            __builtin_trap();
    }
    return 0;
}
