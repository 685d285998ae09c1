// What the USBTMC session needs of a USB stack: the present devices opened
// one by one, control transfers on the default pipe and bulk transfers. The
// library's stack is libusb; tests put a fake device behind the same calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace qevisa {

enum class UsbResult { Ok, Timeout, NoDevice, Access, Stall, Overflow, Other };

class IUsbDevice {
public:
    virtual ~IUsbDevice() = default;
    // A control transfer; done receives the bytes of the data stage moved.
    [[nodiscard]] virtual UsbResult Control(std::uint8_t requestType, std::uint8_t request,
                                            std::uint16_t value, std::uint16_t index, std::uint8_t* data,
                                            std::uint16_t length, unsigned timeoutMs, std::size_t* done) = 0;
    [[nodiscard]] virtual UsbResult BulkOut(std::uint8_t endpoint, const std::uint8_t* data,
                                            std::size_t length, unsigned timeoutMs, std::size_t* done) = 0;
    [[nodiscard]] virtual UsbResult BulkIn(std::uint8_t endpoint, std::uint8_t* data, std::size_t length,
                                           unsigned timeoutMs, std::size_t* done) = 0;
    // Takes the interface for this process (detaching a kernel driver).
    [[nodiscard]] virtual bool Claim(std::uint8_t interfaceNumber) = 0;
};

class IUsbBus {
public:
    virtual ~IUsbBus() = default;
    // Every present device this process may open, opened.
    virtual std::vector<std::unique_ptr<IUsbDevice>> OpenAll() = 0;
};

// The libusb stack (one context for the process).
std::shared_ptr<IUsbBus> LibusbBus();

} // namespace qevisa
