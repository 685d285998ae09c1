// What a USBTMC device sends back for a read: the session must hand out at
// most the count asked for, and only a header that answers its own request.
#include "SessionUSB.h"
#include "UsbtmcMessage.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// The first input byte picks the count; the rest is the IN transfer, with
// the proper tag put in when the second byte is odd (to reach the data path).
class FuzzUsbDevice : public qevisa::IUsbDevice {
public:
    std::vector<std::uint8_t> in;
    // Answers come from fixed tables, cut to the length asked for. A request without a table still
    // returns Ok, with zero bytes done.
    qevisa::UsbResult Control(std::uint8_t, std::uint8_t request, std::uint16_t value, std::uint16_t,
                              std::uint8_t* d, std::uint16_t length, unsigned, std::size_t* done) override {
        std::vector<std::uint8_t> answer;
        if (request == 6 && value == 0x0200) {
            answer = {9, 2, 32, 0, 1,    1, 0,  0x80, 50, 9, 4, 0,    0, 2,  0xFE, 3,
                      1, 0, 7,  5, 0x02, 2, 64, 0,    0,  7, 5, 0x81, 2, 64, 0,    0};
        } else if (request == 6 && value == 0x0100) {
            answer = {18, 1, 0, 2, 0, 0, 0, 64, 0x34, 0x12, 0x78, 0x56, 0, 1, 0, 0, 0, 1};
        }
        *done = std::min<std::size_t>(answer.size(), length);
        if (*done != 0)
            std::memcpy(d, answer.data(), *done);
        return qevisa::UsbResult::Ok;
    }
    // Takes the whole message and keeps its second byte, so that a later BulkIn can echo the tag
    // of the latest request.
    qevisa::UsbResult BulkOut(std::uint8_t, const std::uint8_t* d, std::size_t length, unsigned,
                              std::size_t* done) override {
        if (length >= 3)
            tag = d[1];
        *done = length;
        return qevisa::UsbResult::Ok;
    }
    // The transfer is not used up: each call hands out the same bytes again, with the tag current
    // at that time. One longer than the caller's buffer gives Overflow and copies nothing.
    qevisa::UsbResult BulkIn(std::uint8_t, std::uint8_t* d, std::size_t length, unsigned,
                             std::size_t* done) override {
        if (in.size() > length)
            return qevisa::UsbResult::Overflow;
        if (!in.empty())
            std::memcpy(d, in.data(), in.size());
        // The third byte is the complement of the tag: tag 0x01 gives 0xFE. Three bytes must be
        // present, or these writes could pass the end of the buffer.
        if (fixTag && in.size() >= 3) {
            d[1] = tag;
            d[2] = static_cast<std::uint8_t>(~tag);
        }
        *done = in.size();
        return qevisa::UsbResult::Ok;
    }
    bool Claim(std::uint8_t) override { return true; }

    bool fixTag = false;
    std::uint8_t tag = 0;
};

class FuzzUsbBus : public qevisa::IUsbBus {
public:
    std::vector<std::uint8_t> in;
    bool fixTag = false;
    // Each call builds a new device from copies of the bus fields, so these must be set before the
    // session opens. The caller owns the device.
    std::vector<std::unique_ptr<qevisa::IUsbDevice>> OpenAll() override {
        auto device = std::make_unique<FuzzUsbDevice>();
        device->in = in;
        device->fixTag = fixTag;
        std::vector<std::unique_ptr<qevisa::IUsbDevice>> list;
        list.push_back(std::move(device));
        return list;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    auto bus = std::make_shared<FuzzUsbBus>();
    bus->in.assign(data + 2, data + size);
    bus->fixTag = (data[1] & 1) != 0;
    qevisa::CSessionUSBTMC session(bus);
    if (session.OpenConnection("USB0::0x1234::0x5678::::INSTR", 0, 0) != VI_SUCCESS)
        __builtin_trap();
    const ViUInt32 count = data[0];
    // One byte more than the count serves as a guard; it also keeps the buffer non-empty when the
    // count is 0.
    std::vector<ViByte> buf(count + 1, 0xA5);
    // Starts above any possible count (at most 255), so a read that leaves it unset trips the
    // check below.
    ViUInt32 got = 0xFFFFFFFF;
    const ViStatus status = session.Read(buf.data(), count, &got);
    if (got > count || buf[count] != 0xA5)
        __builtin_trap();
    // Bytes may be reported only with one of the three success statuses.
    if (status != VI_SUCCESS && status != VI_SUCCESS_TERM_CHAR && status != VI_SUCCESS_MAX_CNT && got != 0)
        __builtin_trap();
    return 0;
}
