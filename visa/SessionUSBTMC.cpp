#include "SessionUSB.h"

#include "UsbtmcMessage.h"
#include "VisaText.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace qevisa {

namespace {

// Class requests of USBTMC on the default pipe.
constexpr std::uint8_t kTmcInitiateAbortBulkOut = 1;
constexpr std::uint8_t kTmcCheckAbortBulkOutStatus = 2;
constexpr std::uint8_t kTmcInitiateAbortBulkIn = 3;
constexpr std::uint8_t kTmcCheckAbortBulkInStatus = 4;
constexpr std::uint8_t kTmcInitiateClear = 5;
constexpr std::uint8_t kTmcCheckClearStatus = 6;
constexpr std::uint8_t kTmcStatusSuccess = 1;
constexpr std::uint8_t kTmcStatusPending = 2;

[[nodiscard]] ViStatus UsbtmcStatusOf(UsbResult result) {
    switch (result) {
    case UsbResult::Ok:
        return VI_SUCCESS;
    case UsbResult::Timeout:
        return VI_ERROR_TMO;
    case UsbResult::NoDevice:
    case UsbResult::Access:
        return VI_ERROR_CONN_LOST;
    default:
        return VI_ERROR_SYSTEM_ERROR;
    }
}

// What identifies a device: its ids, strings and USB488 interface.
struct UsbtmcIdentity {
    UsbtmcInterface tmc;
    std::uint16_t vendor = 0;
    std::uint16_t product = 0;
    std::string manufacturer;
    std::string productName;
    std::string serial;
};

[[nodiscard]] bool UsbtmcGetDescriptor(IUsbDevice& device, std::uint16_t value, std::uint16_t index,
                                       std::vector<std::uint8_t>& out, std::uint16_t length,
                                       unsigned timeout) {
    out.assign(length, 0);
    std::size_t done = 0;
    if (device.Control(0x80, 6, value, index, out.data(), length, timeout, &done) != UsbResult::Ok)
        return false;
    out.resize(std::min<std::size_t>(done, length));
    return true;
}

std::string UsbtmcString(IUsbDevice& device, std::uint8_t index, unsigned timeout) {
    std::vector<std::uint8_t> d;
    if (index == 0 ||
        !UsbtmcGetDescriptor(device, static_cast<std::uint16_t>(0x0300 + index), 0x0409, d, 255, timeout))
        return {};
    return UsbStringText(d.data(), d.size());
}

// Reads the configuration and device descriptors and the strings; false when
// the device has no usable USB488 interface.
[[nodiscard]] bool UsbtmcIdentify(IUsbDevice& device, unsigned timeout, UsbtmcIdentity& id) {
    std::vector<std::uint8_t> config;
    if (!UsbtmcGetDescriptor(device, 0x0200, 0, config, 9, timeout) || config.size() < 9)
        return false;
    const std::uint16_t total = static_cast<std::uint16_t>(config[2] | config[3] << 8);
    if (total < 9 || !UsbtmcGetDescriptor(device, 0x0200, 0, config, total, timeout))
        return false;
    id.tmc = ScanUsbtmcConfig(config.data(), config.size());
    if (!id.tmc.found)
        return false;
    std::vector<std::uint8_t> dev;
    if (!UsbtmcGetDescriptor(device, 0x0100, 0, dev, 18, timeout) || dev.size() < 18 || dev[1] != 1)
        return false;
    id.vendor = static_cast<std::uint16_t>(dev[8] | dev[9] << 8);
    id.product = static_cast<std::uint16_t>(dev[10] | dev[11] << 8);
    id.manufacturer = UsbtmcString(device, dev[14], timeout);
    id.productName = UsbtmcString(device, dev[15], timeout);
    id.serial = UsbtmcString(device, dev[16], timeout);
    return true;
}

// When a call's time-out has run out on a bulk transfer, its abort still
// gets this long: enough for a device that answers its default pipe, short
// beside any time-out a caller sets.
constexpr unsigned kAbortBoundMs = 20;

// The abort's two control transfers share one budget: what is left of the
// call's time-out, at least the bound. A silent default pipe thus ends the
// call near its time-out, not two time-outs later; a refused or silent
// INITIATE is not checked on.
void UsbtmcAbort(IUsbDevice& device, std::uint8_t initiate, std::uint8_t check, std::uint8_t tag,
                 std::uint8_t endpoint, unsigned left) {
    const unsigned budget = std::max(left, kAbortBoundMs);
    const auto start = std::chrono::steady_clock::now();
    std::uint8_t answer[8] = {};
    std::size_t done = 0;
    if (device.Control(0xA2, initiate, tag, endpoint, answer, 2, budget, &done) != UsbResult::Ok)
        return;
    const long long spent =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
            .count();
    if (spent >= static_cast<long long>(budget))
        return;
    // The result is not needed: the next message goes out either way.
    (void)device.Control(0xA2, check, 0, endpoint, answer, 8, budget - static_cast<unsigned>(spent), &done);
}

[[nodiscard]] bool UsbtmcHexPart(const std::string& part, std::uint16_t& value) {
    if (part.size() < 3 || part[0] != '0' || part[1] != 'X')
        return false;
    value = static_cast<std::uint16_t>(std::strtoul(part.c_str(), nullptr, 0));
    return true;
}

// The interface number as the find record writes it (hexadecimal, without
// a prefix); -1 when the part is none.
int UsbtmcInterfacePart(const std::string& part) {
    if (part.empty() || part.size() > 2 || part.find_first_not_of("0123456789ABCDEF") != std::string::npos)
        return -1;
    return static_cast<int>(std::strtoul(part.c_str(), nullptr, 16));
}

} // namespace

CSessionUSBTMC::CSessionUSBTMC() : CSessionUSBTMC(LibusbBus()) {}

CSessionUSBTMC::CSessionUSBTMC(std::shared_ptr<IUsbBus> bus) : m_bus(std::move(bus)) {}

CSessionUSBTMC::~CSessionUSBTMC() = default;

ViStatus CSessionUSBTMC::OpenConnection(const char* rsrc, ViAccessMode, ViUInt32) {
    const std::vector<std::string> parts = SplitRsrc(UpperFold(rsrc != nullptr ? rsrc : ""));
    // The five-part form and interface "0" (the form stored addresses have)
    // take the device's USB488 interface whatever its number; any other
    // number is the one the listing writes, and must be the device's.
    const bool sixParts = parts.size() == 6;
    int wanted = -1;
    if ((!sixParts && parts.size() != 5) || (parts[0] != "USB" && parts[0] != "USB0") ||
        parts.back() != "INSTR" || (sixParts && (wanted = UsbtmcInterfacePart(parts[4])) < 0))
        return VI_ERROR_INV_RSRC_NAME;
    std::uint16_t vendor = 0;
    std::uint16_t product = 0;
    if (!UsbtmcHexPart(parts[1], vendor) || !UsbtmcHexPart(parts[2], product))
        return VI_ERROR_INV_RSRC_NAME;
    // The folded copy serves the checks; the serial keeps the caller's case.
    const std::vector<std::string> original = SplitRsrc(rsrc);
    const std::string serial = original[3];
    (void)CloseConnection(); // the device held before is given up whatever its close said
    if (!m_bus)
        return VI_ERROR_RSRC_NFOUND;
    for (std::unique_ptr<IUsbDevice>& device : m_bus->OpenAll()) {
        UsbtmcIdentity id;
        if (!UsbtmcIdentify(*device, m_timeout, id) || id.vendor != vendor || id.product != product ||
            !UsbSerialEquals(id.serial, serial) || (wanted > 0 && id.tmc.number != wanted) ||
            !device->Claim(id.tmc.number))
            continue;
        m_interface = id.tmc;
        m_device = std::move(device);
        return VI_SUCCESS;
    }
    return VI_ERROR_RSRC_NFOUND;
}

ViStatus CSessionUSBTMC::CloseConnection() {
    m_device.reset();
    return VI_SUCCESS;
}

ViStatus CSessionUSBTMC::ListResources(const char* expr, FindRecordCallback callback, void* context) {
    if (!m_bus)
        return VI_SUCCESS;
    for (std::unique_ptr<IUsbDevice>& device : m_bus->OpenAll()) {
        UsbtmcIdentity id;
        if (!UsbtmcIdentify(*device, m_timeout, id))
            continue;
        if (!UsbtmcExpressionSelects(expr != nullptr ? expr : "", id.productName))
            continue;
        const std::string record =
            UsbtmcRecord(id.vendor, id.product, id.serial, id.tmc.number, id.manufacturer, id.productName);
        // Only a name that opens the device is handed out; a serial number
        // the name's separators would cut leaves the device unlisted.
        if (!UsbResourceKeepsSerial(record, id.serial))
            continue;
        if (callback != nullptr)
            callback(this, record.c_str(), context);
    }
    return VI_SUCCESS;
}

ViStatus CSessionUSBTMC::SetAttribute(ViAttr attr, ViAttrState value) {
    switch (attr) {
    case VI_ATTR_TERMCHAR:
        m_termChar = static_cast<ViUInt8>(value);
        return VI_SUCCESS;
    case VI_ATTR_TMO_VALUE:
        m_timeout = static_cast<ViUInt32>(value);
        return VI_SUCCESS;
    case VI_ATTR_TERMCHAR_EN:
        m_termCharEnabled = value != 0;
        return VI_SUCCESS;
    default:
        return VI_ERROR_NSUP_ATTR;
    }
}

ViStatus CSessionUSBTMC::GetAttribute(ViAttr attr, void* value) {
    if (value == nullptr)
        return VI_SUCCESS;
    switch (attr) {
    case VI_ATTR_TERMCHAR:
        *static_cast<ViUInt8*>(value) = m_termChar;
        return VI_SUCCESS;
    case VI_ATTR_TMO_VALUE:
        *static_cast<ViUInt32*>(value) = m_timeout;
        return VI_SUCCESS;
    case VI_ATTR_TERMCHAR_EN:
        *static_cast<ViBoolean*>(value) = m_termCharEnabled ? VI_TRUE : VI_FALSE;
        return VI_SUCCESS;
    case VI_ATTR_INTF_TYPE:
        *static_cast<ViUInt16*>(value) = VI_INTF_USB;
        return VI_SUCCESS;
    default:
        return VI_ERROR_NSUP_ATTR;
    }
}

ViStatus CSessionUSBTMC::Read(ViByte* buf, ViUInt32 count, ViUInt32* retCount) {
    if (retCount != nullptr)
        *retCount = 0;
    if (!m_device)
        return VI_ERROR_CONN_LOST;
    // The class asks for a TransferSize above 0: nothing to ask, nothing sent.
    if (count == 0)
        return VI_SUCCESS;
    const auto start = OperationStart();
    if (TimeOver(m_timeout, start))
        return VI_ERROR_TMO;
    // One message brings at most what a transfer through the library may
    // move; the buffer is sized by that, not by the caller's count.
    const ViUInt32 asked = std::min<ViUInt32>(count, kUsbtmcMaxInData);
    const std::uint8_t tag = NextUsbtmcTag();
    std::uint8_t request[kUsbtmcHeaderSize];
    BuildUsbtmcInRequest(request, tag, asked, m_termCharEnabled, m_termChar);
    std::size_t done = 0;
    // Each transfer waits what is left of the caller's time-out.
    UsbResult result =
        m_device->BulkOut(m_interface.bulkOut, request, sizeof request, TimeLeft(m_timeout, start), &done);
    if (result == UsbResult::Ok && done != sizeof request)
        result = UsbResult::Other;
    // One transfer takes the header and the data: a transfer shorter than the
    // device's packet would overflow.
    const std::size_t packet = m_interface.bulkInPacket;
    const std::size_t want = (kUsbtmcHeaderSize + asked + packet - 1) / packet * packet;
    std::unique_ptr<std::uint8_t[]> in;
    if (result == UsbResult::Ok) {
        in.reset(new (std::nothrow) std::uint8_t[want]);
        result = in ? m_device->BulkIn(m_interface.bulkIn, in.get(), want, TimeLeft(m_timeout, start), &done)
                    : UsbResult::Other;
    }
    if (result != UsbResult::Ok) {
        if (result == UsbResult::Timeout)
            UsbtmcAbort(*m_device, kTmcInitiateAbortBulkIn, kTmcCheckAbortBulkInStatus, tag,
                        m_interface.bulkIn, TimeLeft(m_timeout, start));
        return UsbtmcStatusOf(result);
    }
    // Only this request's answer, and only its own bytes, reach the caller.
    const UsbtmcInHeader header = ParseUsbtmcInHeader(in.get(), std::min(done, want), tag, asked);
    if (!header.valid)
        return VI_ERROR_IO;
    std::memcpy(buf, in.get() + kUsbtmcHeaderSize, header.size);
    if (retCount != nullptr)
        *retCount = header.size;
    if ((header.attributes & 2) != 0)
        return VI_SUCCESS_TERM_CHAR;
    if ((header.attributes & 1) != 0 || header.size < asked)
        return VI_SUCCESS;
    return VI_SUCCESS_MAX_CNT;
}

ViStatus CSessionUSBTMC::Write(const ViByte* buf, ViUInt32 count, ViUInt32* retCount) {
    return WriteData(buf, count, retCount, true);
}

ViStatus CSessionUSBTMC::WritePart(const ViByte* buf, ViUInt32 count, ViUInt32* retCount) {
    return WriteData(buf, count, retCount, false);
}

ViStatus CSessionUSBTMC::WriteData(const ViByte* buf, ViUInt32 count, ViUInt32* retCount, bool ends) {
    if (retCount != nullptr)
        *retCount = 0;
    if (!m_device)
        return VI_ERROR_CONN_LOST;
    if (count == 0)
        return VI_SUCCESS;
    const auto start = OperationStart();
    std::vector<std::uint8_t> message;
    message.reserve(kUsbtmcMessageSize);
    ViUInt32 sent = 0;
    // Long writes go as several transfers, the end of message on the last
    // of a message the caller ends.
    do {
        const auto chunk = static_cast<std::uint32_t>(std::min<std::size_t>(count - sent, kUsbtmcMaxOutData));
        const bool last = ends && sent + chunk == count;
        if (TimeOver(m_timeout, start))
            return VI_ERROR_TMO;
        const std::uint8_t tag = NextUsbtmcTag();
        message.assign(kUsbtmcHeaderSize, 0);
        BuildUsbtmcOutHeader(message.data(), tag, chunk, last);
        message.insert(message.end(), buf + sent, buf + sent + chunk);
        message.resize((message.size() + 3) / 4 * 4, 0);
        std::size_t done = 0;
        UsbResult result = m_device->BulkOut(m_interface.bulkOut, message.data(), message.size(),
                                             TimeLeft(m_timeout, start), &done);
        const std::size_t moved =
            done > kUsbtmcHeaderSize ? std::min<std::size_t>(done - kUsbtmcHeaderSize, chunk) : 0;
        sent += static_cast<ViUInt32>(moved);
        if (retCount != nullptr)
            *retCount = sent;
        if (result == UsbResult::Ok && done < message.size())
            result = UsbResult::Other;
        if (result != UsbResult::Ok) {
            if (result == UsbResult::Timeout)
                UsbtmcAbort(*m_device, kTmcInitiateAbortBulkOut, kTmcCheckAbortBulkOutStatus, tag,
                            m_interface.bulkOut, TimeLeft(m_timeout, start));
            return UsbtmcStatusOf(result);
        }
    } while (sent < count);
    return VI_SUCCESS;
}

ViStatus CSessionUSBTMC::Clear() {
    if (!m_device)
        return VI_ERROR_CONN_LOST;
    std::uint8_t answer[2] = {};
    std::size_t done = 0;
    if (m_device->Control(0xA1, kTmcInitiateClear, 0, m_interface.number, answer, 1, m_timeout, &done) !=
            UsbResult::Ok ||
        done < 1 || answer[0] != kTmcStatusSuccess)
        return VI_ERROR_SYSTEM_ERROR;
    answer[0] = 0;
    // A check the device does not answer leaves the clear's end unknown: not
    // a success.
    if (m_device->Control(0xA1, kTmcCheckClearStatus, 0, m_interface.number, answer, 2, m_timeout, &done) !=
            UsbResult::Ok ||
        done < 1)
        return VI_ERROR_SYSTEM_ERROR;
    return answer[0] == kTmcStatusPending ? VI_ERROR_RESP_PENDING : VI_SUCCESS;
}

} // namespace qevisa
