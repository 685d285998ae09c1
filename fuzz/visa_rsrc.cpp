// Resource-string parsing of the resource manager: any text must give a
// status and stay within the caller's 256-byte buffers.
#include "ResourceManager.h"
#include "VisaText.h"

#include <cstdint>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static qevisa::CResourceManager manager;
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string rsrc = text.substr(0, text.find('\0'));
    ViUInt16 type = 0;
    ViUInt16 board = 0;
    char cls[VI_FIND_BUFLEN];
    char unaliased[VI_FIND_BUFLEN];
    char alias[VI_FIND_BUFLEN];
    const ViStatus status = manager.ParseRsrc(rsrc.c_str(), &type, &board, cls, unaliased, alias);
    if (status == VI_SUCCESS) {
        if (std::strlen(cls) >= VI_FIND_BUFLEN || std::strlen(unaliased) >= VI_FIND_BUFLEN ||
            alias[0] != '\0')
            __builtin_trap();
        if (type != VI_INTF_GPIB && type != VI_INTF_ASRL && type != VI_INTF_TCPIP && type != VI_INTF_USB)
            __builtin_trap();
    } else if (status != VI_ERROR_INV_RSRC_NAME) {
        __builtin_trap();
    }
    // The text helpers the session kinds use on the same strings.
    const auto parts = qevisa::SplitRsrc(rsrc);
    std::size_t joined = parts.empty() ? 0 : (parts.size() - 1) * 2;
    for (const auto& p : parts)
        joined += p.size();
    if (joined != rsrc.size())
        __builtin_trap();
    (void)qevisa::Trim(rsrc);
    (void)qevisa::RecordField(rsrc, static_cast<int>(size % 7));
    (void)qevisa::AtoiPrefix(rsrc);
    // The traffic block's name: one spelling, which is its own canonical form;
    // a valid resource keeps its number of parts.
    const std::string canonical = qevisa::CanonicalRsrc(rsrc);
    if (qevisa::CanonicalRsrc(canonical) != canonical)
        __builtin_trap();
    if (qevisa::SplitRsrc(canonical).size() != parts.size())
        __builtin_trap();
    const unsigned port = qevisa::SocketPort(rsrc);
    if (port > 65535)
        __builtin_trap();
    return 0;
}
