// USBTMC (USB488) pieces that read or write bytes: the bulk headers, the
// configuration descriptor walk, string descriptors and the find record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qevisa {

constexpr std::size_t kUsbtmcHeaderSize = 12;
// The message buffer: header, data and padding of one DEV_DEP_MSG_OUT.
constexpr std::size_t kUsbtmcMessageSize = 65536;
constexpr std::size_t kUsbtmcMaxOutData = kUsbtmcMessageSize - kUsbtmcHeaderSize;
// Data one DEV_DEP_MSG_IN is asked for at most: what one transfer through the
// library's traffic hook moves.
constexpr std::uint32_t kUsbtmcMaxInData = 1048576;

// The library-wide message tag: 1 to 255, skipping 0.
std::uint8_t NextUsbtmcTag();
// Test seam: the tag the next message takes is the one after this.
void SetUsbtmcTag(std::uint8_t last);

void BuildUsbtmcOutHeader(std::uint8_t* header, std::uint8_t tag, std::uint32_t size, bool eom);
void BuildUsbtmcInRequest(std::uint8_t* header, std::uint8_t tag, std::uint32_t count, bool termCharEnabled,
                          std::uint8_t termChar);

// A DEV_DEP_MSG_IN header checked against the request: MsgID 2, the tag and
// its complement, a TransferSize within the count and within the bytes that
// arrived behind the header.
struct UsbtmcInHeader {
    bool valid = false;
    std::uint32_t size = 0;
    std::uint8_t attributes = 0;
};
UsbtmcInHeader ParseUsbtmcInHeader(const std::uint8_t* data, std::size_t length, std::uint8_t tag,
                                   std::uint32_t count);

// The USB488 interface of a configuration descriptor and its endpoints.
struct UsbtmcInterface {
    bool found = false;
    std::uint8_t number = 0;
    std::uint8_t bulkIn = 0;
    std::uint8_t bulkOut = 0;
    std::uint16_t bulkInPacket = 64;
};
// Walks the descriptors by their lengths within wTotalLength (class-specific
// ones are stepped over); a broken chain finds nothing.
UsbtmcInterface ScanUsbtmcConfig(const std::uint8_t* data, std::size_t length);

// The UTF-16 text of a string descriptor as UTF-8, control characters made
// blanks; the descriptor's own length bounds it.
std::string UsbStringText(const std::uint8_t* data, std::size_t length);

// True when the texts are equal ignoring the case of a to z.
bool UsbSerialEquals(std::string_view a, std::string_view b);

// True when the resource string opens the device of this serial number:
// the string cut at its "::" gives the serial number back whole as its
// fourth part. One holding "::", or a ':' at an end that joins the next
// separator, is cut apart and would name no device.
bool UsbResourceKeepsSerial(std::string_view resource, std::string_view serial);

// The find record of a device.
std::string UsbtmcRecord(std::uint16_t vendor, std::uint16_t product, const std::string& serial,
                         std::uint8_t interfaceNumber, const std::string& manufacturer,
                         const std::string& productName);
// Whether a listing expression selects a device by its product string.
bool UsbtmcExpressionSelects(std::string_view expression, const std::string& productName);

} // namespace qevisa
