// Formatted read of random replies: the first byte picks a format, the rest
// is what the instrument answers. Every target buffer is as large as the
// format's widths allow, so any write beyond them is a fault.
#include "BaseSession.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace {

class ReplySession : public qevisa::CBaseSession {
public:
    std::string reply;
    bool termChar = false;

    ViStatus GetAttribute(ViAttr attr, void* value) override {
        if (attr != VI_ATTR_TERMCHAR_EN)
            return VI_ERROR_NSUP_ATTR;
        *static_cast<ViBoolean*>(value) = termChar ? VI_TRUE : VI_FALSE; // a 16-bit attribute
        return VI_SUCCESS;
    }

    ViStatus Read(ViByte* buf, ViUInt32 count, ViUInt32* retCount) override {
        std::size_t n = reply.size() < count ? reply.size() : count;
        std::memcpy(buf, reply.data(), n);
        reply.erase(0, n);
        *retCount = static_cast<ViUInt32>(n);
        return n == 0 ? VI_ERROR_TMO : termChar ? VI_SUCCESS_TERM_CHAR : VI_SUCCESS;
    }

    ViStatus Scan(const char* format, ...) {
        va_list args;
        va_start(args, format);
        const ViStatus s = VScanf(format, &args);
        va_end(args);
        return s;
    }
};

const char* const kFormats[] = {
    "%d",   "%,5d",      "%hd",    "%ld",      "%f",         "%lf",        "%,4lf",  "%,4f",
    "%15T", "%15s",      "%15c",   "%15[^\n]", "%*d%d",      "V%d,%d",     "%%%d",   "%#s",
    "%,#d", "%*15T%15T", "%15s%d", "%e",       "%,3le;%15T", "%15[0-9]%d", "%*s%lf", "%,0d",
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    constexpr std::size_t kFormatCount = sizeof kFormats / sizeof kFormats[0];
    const char* format = kFormats[data[0] % kFormatCount];
    ReplySession session;
    session.termChar = (data[0] & 0x80) != 0;
    session.reply.assign(reinterpret_cast<const char*>(data + 1), size - 1);
    // Room for every format above: 16 text bytes, 5 integers, 4 doubles.
    alignas(8) unsigned char first[64] = {};
    alignas(8) unsigned char second[64] = {};
    // '#' takes its count first; give a small one.
    if (std::strchr(format, '#') != nullptr)
        session.Scan(format, 5, first, second);
    else
        session.Scan(format, first, second);
    // A second scan continues on what the first left.
    session.Scan("%15T", first);
    return 0;
}
