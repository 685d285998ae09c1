// A peer that never ends its reply: the first input byte picks the status of
// every read, the rest is the stream's pattern, repeated for ever. Each reply
// read stops within the 1 MiB a reply may hold, a block announced longer at
// its header, and a reply that breaks it ends the session and keeps nothing.
#include "device/SCPIDevice.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

const uint8_t* gPattern = nullptr;
size_t gPatternSize = 0;
size_t gAt = 0;
ViStatus gStatus = VI_SUCCESS;
long gReads = 0;
int gCloses = 0;

ViStatus EndlessRead(ViSession, ViPBuf buf, ViUInt32 count, ViPUInt32 read) {
    ++gReads;
    for (ViUInt32 i = 0; i < count; ++i) {
        buf[i] = gPatternSize ? gPattern[gAt++ % gPatternSize] : 'A';
    }
    *read = count;
    return gStatus;
}

ViStatus EndlessWrite(ViSession, ViConstBuf, ViUInt32 count, ViPUInt32 written) {
    *written = count;
    return VI_SUCCESS;
}

ViStatus EndlessSetAttribute(ViObject, ViAttr, ViAttrState) {
    return VI_SUCCESS;
}

ViStatus EndlessClose(ViObject) {
    ++gCloses;
    return VI_SUCCESS;
}

class EndlessDevice : public CSCPIDevice {
public:
    EndlessDevice() {
        FVisa.viRead = &EndlessRead;
        FVisa.viWrite = &EndlessWrite;
        FVisa.viSetAttribute = &EndlessSetAttribute;
        FVisa.viClose = &EndlessClose;
    }
    void Open() {
        FSession = 1;
        FConnectionLost = false;
    }
    using CSCPIDevice::ReadResponse;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static EndlessDevice* device = new EndlessDevice;
    if (size < 1)
        return 0;
    static const ViStatus statuses[] = {VI_SUCCESS, VI_SUCCESS_MAX_CNT, VI_ERROR_TMO, VI_SUCCESS_TERM_CHAR};
    gStatus = statuses[data[0] % 4];
    gPattern = data + 1;
    gPatternSize = size - 1;
    gAt = 0;
    gReads = 0;
    gCloses = 0;
    device->Open();
    std::string reply;
    const int result = device->ReadResponse(reply);
    // 1 MiB in pieces of 1024 bytes, and the piece that goes over.
    if (gReads > 1025 || reply.size() > (size_t(1) << 20))
        __builtin_trap();
    // A reply opening a block announced longer than any reply may be is
    // refused on the read that brings its header.
    const auto at = [](size_t i) { return gPatternSize ? char(gPattern[i % gPatternSize]) : 'A'; };
    if (at(0) == '#' && at(1) >= '1' && at(1) <= '9') {
        const size_t digits = size_t(at(1) - '0');
        unsigned long long length = 0;
        bool number = true;
        for (size_t i = 2; i < 2 + digits; ++i) {
            number = number && at(i) >= '0' && at(i) <= '9';
            length = length * 10 + unsigned(at(i) - '0');
        }
        if (number && length > (1u << 20) && gReads > 1)
            __builtin_trap();
    }
    // A refused reply ends the session and keeps nothing.
    if (result == -1 && gCloses != 0 && (!reply.empty() || !device->IsConnectionLost()))
        __builtin_trap();
    return 0;
}
