// The transport reading arbitrary instrument traffic: the input is cut into
// reads (a status byte and a length byte before each piece) and served to
// the status poll, the catalogue query and the limit queries.
#include "device/SCPIDevice.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

const uint8_t* gData = nullptr;
size_t gSize = 0;

ViStatus FuzzRead(ViSession, ViPBuf buf, ViUInt32 count, ViPUInt32 read) {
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

ViStatus FuzzWrite(ViSession, ViConstBuf, ViUInt32 count, ViPUInt32 written) {
    *written = count;
    return VI_SUCCESS;
}

ViStatus FuzzSetAttribute(ViObject, ViAttr, ViAttrState) {
    return VI_SUCCESS;
}

class FuzzDevice : public CSCPIDevice {
public:
    FuzzDevice() {
        FVisa.viRead = &FuzzRead;
        FVisa.viWrite = &FuzzWrite;
        FVisa.viSetAttribute = &FuzzSetAttribute;
        FSession = 1;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FuzzDevice* device = new FuzzDevice;
    gData = data;
    gSize = size;
    std::vector<SSCPIError> errors;
    device->PollStatus(&errors);
    QString catalog;
    device->GetWaveformCatalog(&catalog);
    double a = 0, b = 0, c = 0, d = 0;
    device->GetPulseLimits(&a, &b, &c, &d);
    device->GetArbMaxSampleRate(&a);
    device->GetRFOutputState();
    return 0;
}
