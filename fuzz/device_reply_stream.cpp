// The transport reading arbitrary instrument traffic: the input is cut into
// reads (a status byte and a length byte before each piece) and served to
// the status poll, the catalogue query and the limit queries. Every number
// read back is finite, and a poll reads at most the instrument's 20 queue entries.
#include "device/SCPIDevice.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

const uint8_t* gData = nullptr;
size_t gSize = 0;

ViStatus StreamRead(ViSession, ViPBuf buf, ViUInt32 count, ViPUInt32 read) {
    *read = 0;
    if (gSize < 2)
        return VI_ERROR_TMO;
    static const ViStatus statuses[] = {VI_SUCCESS,   VI_SUCCESS_TERM_CHAR, VI_SUCCESS_MAX_CNT,
                                        VI_ERROR_TMO, VI_ERROR_CONN_LOST,   VI_ERROR_IO};
    const ViStatus status = statuses[gData[0] % 6];
    size_t n = std::min<size_t>({gData[1] * 8u, gSize - 2, count});
    std::memcpy(buf, gData + 2, n);
    *read = static_cast<ViUInt32>(n);
    gData += 2 + n;
    gSize -= 2 + n;
    return status;
}

int gStreamErrorQueries = 0;

ViStatus StreamWrite(ViSession, ViConstBuf buf, ViUInt32 count, ViPUInt32 written) {
    static const char kErrorQuery[] = "SYSTem:ERRor?\n";
    if (count == sizeof kErrorQuery - 1 && std::memcmp(buf, kErrorQuery, count) == 0)
        ++gStreamErrorQueries;
    *written = count;
    return VI_SUCCESS;
}

ViStatus StreamSetAttribute(ViObject, ViAttr, ViAttrState) {
    return VI_SUCCESS;
}

ViStatus StreamClose(ViObject) {
    return VI_SUCCESS;
}

class StreamDevice : public CSCPIDevice {
public:
    StreamDevice() {
        FVisa.viRead = &StreamRead;
        FVisa.viWrite = &StreamWrite;
        FVisa.viSetAttribute = &StreamSetAttribute;
        FVisa.viClose = &StreamClose;
        FSession = 1;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static StreamDevice* device = new StreamDevice;
    gData = data;
    gSize = size;
    gStreamErrorQueries = 0;
    // The calls are driven for what the replies do to them; whether each
    // succeeded is not asked here.
    std::vector<SSCPIError> errors;
    (void)device->PollStatus(&errors);
    if (gStreamErrorQueries > 20 || errors.size() > 20)
        __builtin_trap();
    QString catalog;
    (void)device->GetWaveformCatalog(&catalog);
    double limits[5] = {};
    (void)device->GetPulseLimits(&limits[0], &limits[1], &limits[2], &limits[3]);
    (void)device->GetArbMaxSampleRate(&limits[4]);
    for (double value : limits)
        if (!std::isfinite(value))
            __builtin_trap();
    device->GetRFOutputState();
    return 0;
}
