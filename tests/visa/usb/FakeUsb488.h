// A USB488 instrument behind the USB transport: it checks every header it is
// sent, answers each REQUEST_DEV_DEP_MSG_IN with the next queued reply, serves
// the standard descriptors (a test may replace the configuration), answers
// the class requests and logs every request; stalls, time-outs and unplugging
// on demand.
#pragma once

#include "UsbTransport.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace visatest {

struct FakeUsb488 {
    FakeUsb488();

    std::uint16_t vendor = 0x1234;
    std::uint16_t product = 0x5678;
    std::string manufacturer = "Torvel";
    std::string productName = "SCOPE2000";
    std::string serial = "MY123";
    std::vector<std::uint8_t> config; // the configuration descriptor set
    std::uint16_t packet = 64;        // bulk-IN packet size

    // Replies, one per request; attributes of the DEV_DEP_MSG_IN header.
    std::deque<std::string> replies;
    std::uint8_t attributes = 1;
    // Edits the bytes of the next IN transfer before they are delivered.
    std::function<void(std::vector<std::uint8_t>&)> mangle;
    bool inTimesOut = false;
    bool outTimesOut = false; // a bulk-OUT moves outMoved bytes, then times out
    std::size_t outMoved = 0;
    bool unplugged = false;
    std::uint8_t clearStatus = 1;
    std::uint8_t clearCheck = 1;
    bool clearCheckStalls = false; // CHECK_CLEAR_STATUS stalls

    std::vector<std::string> log;               // one line a request
    std::vector<std::vector<std::uint8_t>> out; // every bulk-OUT transfer as sent
    std::string received;                       // data of DEV_DEP_MSG_OUT messages
    std::vector<std::string> problems;          // headers that broke the rules
    int claimed = -1;

    // Request state: the tag and count of the REQUEST not yet answered.
    bool requested = false;
    std::uint8_t requestTag = 0;
    std::uint32_t requestCount = 0;
    std::string rest; // reply bytes left for the next request
};

// Builds a configuration descriptor set: an optional vendor interface with
// two endpoints, a class-specific descriptor, then the USB488 interface.
std::vector<std::uint8_t> Usb488Config(std::uint8_t interfaceNumber, bool vendorInterfaceFirst,
                                       std::uint16_t packet = 64);

class FakeUsbBus : public qevisa::IUsbBus {
public:
    std::vector<std::shared_ptr<FakeUsb488>> devices;
    std::vector<std::unique_ptr<qevisa::IUsbDevice>> OpenAll() override;
};

} // namespace visatest
