#include "FakeSession.h"

#include <cstring>

namespace visatest {

std::string FakeSession::Written() const {
    std::string all;
    for (const auto& w : writes)
        all += w;
    return all;
}

ViStatus FakeSession::GetAttribute(ViAttr attr, void* value) {
    if (attr != VI_ATTR_TERMCHAR_EN)
        return VI_ERROR_NSUP_ATTR;
    *static_cast<ViBoolean*>(value) = termChar ? VI_TRUE : VI_FALSE; // a 16-bit attribute
    return VI_SUCCESS;
}

ViStatus FakeSession::Read(ViByte* buf, ViUInt32 count, ViUInt32* retCount) {
    ++reads;
    std::size_t n = reply.size() < count ? reply.size() : count;
    if (termChar) {
        const std::size_t lf = reply.find('\n');
        if (lf != std::string::npos && lf < n)
            n = lf + 1;
    }
    std::memcpy(buf, reply.data(), n);
    reply.erase(0, n);
    *retCount = static_cast<ViUInt32>(n);
    if (n == 0)
        return VI_ERROR_TMO;
    if (termChar && buf[n - 1] == '\n')
        return VI_SUCCESS_TERM_CHAR;
    return n == count ? VI_SUCCESS_MAX_CNT : VI_ERROR_TMO;
}

ViStatus FakeSession::Write(const ViByte* buf, ViUInt32 count, ViUInt32* retCount) {
    writes.emplace_back(reinterpret_cast<const char*>(buf), count);
    *retCount = writeStatus < 0 ? 0 : count;
    return writeStatus;
}

ViStatus FakeSession::Printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const ViStatus s = VPrintf(format, &args);
    va_end(args);
    return s;
}

ViStatus FakeSession::Scanf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const ViStatus s = VScanf(format, &args);
    va_end(args);
    return s;
}

ViStatus FakeSession::Queryf(const char* writeFormat, const char* readFormat, ...) {
    va_list args;
    va_start(args, readFormat);
    ViStatus s = VPrintf(writeFormat, &args);
    if (s == VI_SUCCESS)
        s = VScanf(readFormat, &args);
    va_end(args);
    return s;
}

} // namespace visatest
