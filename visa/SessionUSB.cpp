/*
 * Drives an FTDI bridge through D2XX functions looked up by name at each use, so a missing library
 * or function becomes an error status or a skipped setting. Opening takes the serial number out of
 * the resource name, gets a device handle and sets time-out, speed and line settings on it; reads,
 * writes and attribute changes then work on that handle until it is closed. Clearing closes the
 * bridge and opens it again by the stored name. Listing needs no open device, only the loaded
 * library.
 */
#include "SessionUSB.h"

#include "FtdiLibrary.h"
#include "UsbtmcMessage.h"
#include "VisaText.h"

#include <cstring>

namespace qevisa {

namespace {

using FtStatus = std::uint32_t;
constexpr FtStatus kFtOk = 0;
constexpr std::uint32_t kFtOpenBySerialNumber = 1;

// Fn must match the library's own signature, since the cast checks nothing. The result can be
// null, so callers test it before the call.
template <typename Fn> Fn FtdiCall(const char* name) {
    return reinterpret_cast<Fn>(CFtdiLibrary::Function(name));
}

using FtOpenEx = FtStatus (*)(void*, std::uint32_t, void**);
using FtClose = FtStatus (*)(void*);
using FtRead = FtStatus (*)(void*, void*, std::uint32_t, std::uint32_t*);
using FtWrite = FtStatus (*)(void*, const void*, std::uint32_t, std::uint32_t*);
using FtSetTimeouts = FtStatus (*)(void*, std::uint32_t, std::uint32_t);
using FtSetBaudRate = FtStatus (*)(void*, std::uint32_t);
using FtSetFlowControl = FtStatus (*)(void*, std::uint16_t, std::uint8_t, std::uint8_t);
using FtSetDataCharacteristics = FtStatus (*)(void*, std::uint8_t, std::uint8_t, std::uint8_t);
using FtSetBitMode = FtStatus (*)(void*, std::uint8_t, std::uint8_t);
using FtSetUSBParameters = FtStatus (*)(void*, std::uint32_t, std::uint32_t);
using FtCreateDeviceInfoList = FtStatus (*)(std::uint32_t*);
using FtGetDeviceInfoList = FtStatus (*)(FtdiNode*, std::uint32_t*);

// Compares whole strings rather than matching patterns: "USB?*INSTR" selects the bridges, while a
// full resource name does not. A null expression counts as an empty one and selects them too.
bool FtdiSelects(const char* expr) {
    const std::string e = expr != nullptr ? expr : "";
    return e.empty() || e == "USB" || e == "USB?*" || e == "USB?*INSTR" || e == "W5H";
}

} // namespace

CSessionUSB::CSessionUSB() {
    CFtdiLibrary::Acquire();
}

// Closing comes before the release because FT_Close is itself looked up in the library.
CSessionUSB::~CSessionUSB() {
    if (m_device != nullptr)
        (void)CloseConnection(); // a destructor has no one to tell
    CFtdiLibrary::Release();
}

ViStatus CSessionUSB::OpenConnection(const char* rsrc, ViAccessMode, ViUInt32) {
    if (!CFtdiLibrary::Loaded())
        return VI_ERROR_LIBRARY_NFOUND;
    m_resource = rsrc != nullptr ? rsrc : "";
    const std::vector<std::string> parts = SplitRsrc(m_resource);
    // The serial number is the fourth part: "USB::0::0::AB12::RAW" gives "AB12". What follows it
    // is not checked here.
    if (parts.size() < 4)
        return VI_ERROR_INV_RSRC_NAME;
    std::string serial = parts[3];
    {
        std::lock_guard<std::mutex> guard(CFtdiLibrary::Lock());
        const auto open = FtdiCall<FtOpenEx>("FT_OpenEx");
        void* device = nullptr;
        if (open == nullptr || open(serial.data(), kFtOpenBySerialNumber, &device) != kFtOk ||
            device == nullptr)
            return VI_ERROR_RSRC_NFOUND;
        // Stored before any setting is made, as SetAttribute and CloseConnection work on m_device.
        m_device = device;
    }
    // A bridge that refuses its time-outs or its speed would talk at a rate
    // nobody chose: the open fails and gives the bridge up.
    ViStatus status = SetAttribute(VI_ATTR_TMO_VALUE, 2000);
    if (status == VI_SUCCESS)
        status = SetAttribute(VI_ATTR_ASRL_BAUD, 9600);
    if (status != VI_SUCCESS) {
        (void)CloseConnection(); // the refused setting is what the open tells
        return status;
    }
    // From here on the settings are optional: a missing function is skipped and a refusal does not
    // fail the open.
    if (const auto flow = FtdiCall<FtSetFlowControl>("FT_SetFlowControl"))
        flow(m_device, 0, 0x11, 0x13);
    if (const auto data = FtdiCall<FtSetDataCharacteristics>("FT_SetDataCharacteristics"))
        data(m_device, 8, 0, 0);
    if (const auto bits = FtdiCall<FtSetBitMode>("FT_SetBitMode"))
        bits(m_device, 0xFF, 0);
    if (const auto usb = FtdiCall<FtSetUSBParameters>("FT_SetUSBParameters"))
        usb(m_device, 16384, 16384);
    return VI_SUCCESS;
}

// The handle is forgotten only once the library confirms the close; after a failure it stays set,
// and the destructor tries again.
ViStatus CSessionUSB::CloseConnection() {
    const auto close = FtdiCall<FtClose>("FT_Close");
    if (close == nullptr || close(m_device) != kFtOk)
        return VI_ERROR_INV_OBJECT;
    m_device = nullptr;
    return VI_SUCCESS;
}

ViStatus CSessionUSB::Clear() {
    const ViStatus status = CloseConnection();
    if (status != VI_SUCCESS)
        return status;
    // OpenConnection assigns m_resource, so it is given a copy rather than a pointer into the
    // string being overwritten. The reopened bridge is back at 2000 ms and 9600 baud, whatever the
    // caller had set before.
    const std::string resource = m_resource;
    return OpenConnection(resource.c_str(), 1, 1000);
}

ViStatus CSessionUSB::SetAttribute(ViAttr attr, ViAttrState value) {
    const auto v = static_cast<std::uint32_t>(value);
    if (attr == VI_ATTR_TMO_VALUE) {
        const auto set = FtdiCall<FtSetTimeouts>("FT_SetTimeouts");
        if (set == nullptr)
            return VI_ERROR_INV_OBJECT;
        // One value serves as both read and write time-out. m_timeout follows only after the
        // bridge accepts it, so GetAttribute reports the value in force.
        if (set(m_device, v, v) != kFtOk)
            return VI_ERROR_CONN_LOST;
        m_timeout = v;
        return VI_SUCCESS;
    }
    if (attr == VI_ATTR_ASRL_BAUD) {
        const auto set = FtdiCall<FtSetBaudRate>("FT_SetBaudRate");
        if (set == nullptr)
            return VI_ERROR_INV_OBJECT;
        return set(m_device, v) == kFtOk ? VI_SUCCESS : VI_ERROR_CONN_LOST;
    }
    return VI_ERROR_NSUP_ATTR;
}

ViStatus CSessionUSB::GetAttribute(ViAttr attr, void* value) {
    ViUInt32 v = 0;
    if (attr == VI_ATTR_TMO_VALUE)
        v = m_timeout;
    else if (attr == VI_ATTR_INTF_TYPE)
        v = VI_INTF_USB;
    else
        return VI_ERROR_NSUP_ATTR;
    // The caller's variable must have the attribute's width: 16 bits for the interface type, 32
    // for the time-out. With a null pointer the status still tells whether the attribute is
    // supported.
    if (value != nullptr) {
        if (attr == VI_ATTR_INTF_TYPE)
            *static_cast<ViUInt16*>(value) = static_cast<ViUInt16>(v);
        else
            *static_cast<ViUInt32*>(value) = v;
    }
    return VI_SUCCESS;
}

ViStatus CSessionUSB::Read(ViByte* buf, ViUInt32 count, ViUInt32* retCount) {
    std::uint32_t got = 0;
    if (retCount != nullptr)
        *retCount = 0;
    // Starts as a failure, so a missing FT_Read ends in VI_ERROR_IO.
    FtStatus status = 1;
    {
        std::lock_guard<std::mutex> guard(CFtdiLibrary::Lock());
        const auto read = FtdiCall<FtRead>("FT_Read");
        if (read != nullptr)
            status = read(m_device, buf, count, &got);
    }
    if (status != kFtOk)
        return VI_ERROR_IO;
    got = std::min(got, count);
    if (retCount != nullptr)
        *retCount = got;
    // FT_Read also reports success when its time-out ends it early, so the byte count decides: 60
    // of 100 bytes gives VI_ERROR_TMO with retCount 60, and those 60 are valid in buf.
    return got == count ? VI_SUCCESS : VI_ERROR_TMO;
}

ViStatus CSessionUSB::Write(const ViByte* buf, ViUInt32 count, ViUInt32* retCount) {
    std::uint32_t sent = 0;
    if (retCount != nullptr)
        *retCount = 0;
    const auto write = FtdiCall<FtWrite>("FT_Write");
    if (write == nullptr)
        return VI_ERROR_INV_OBJECT;
    if (write(m_device, buf, count, &sent) != kFtOk)
        return VI_ERROR_IO;
    // A short write still returns VI_SUCCESS; only retCount shows how much went out.
    if (retCount != nullptr)
        *retCount = std::min(sent, count);
    return VI_SUCCESS;
}

ViStatus CSessionUSB::ListResources(const char* expr, FindRecordCallback callback, void* context) {
    if (!FtdiSelects(expr))
        return VI_ERROR_RSRC_NFOUND;
    if (!CFtdiLibrary::Loaded())
        return VI_ERROR_LIBRARY_NFOUND;
    // This call builds the library's device list and must precede FT_GetDeviceInfoList, which
    // copies from it.
    const auto create = FtdiCall<FtCreateDeviceInfoList>("FT_CreateDeviceInfoList");
    std::uint32_t count = 0;
    if (create == nullptr || create(&count) != kFtOk)
        return VI_ERROR_RSRC_NFOUND;
    if (count == 0)
        return VI_SUCCESS;
    std::vector<FtdiNode> nodes(count);
    std::uint32_t filled = count;
    const auto get = FtdiCall<FtGetDeviceInfoList>("FT_GetDeviceInfoList");
    if (get == nullptr || get(nodes.data(), &filled) != kFtOk)
        return VI_ERROR_RSRC_NFOUND;
    // The smaller number bounds the loop: entries past filled were not written, and entries past
    // count do not exist in nodes.
    for (std::uint32_t i = 0; i < std::min(filled, count); ++i) {
        const std::string record = FtdiRecord(nodes[i]);
        // Only a name that opens the bridge is handed out; a serial number
        // the name's separators would cut leaves it unlisted.
        if (!UsbResourceKeepsSerial(record, FtdiSerial(nodes[i])))
            continue;
        if (callback != nullptr)
            callback(this, record.c_str(), context);
    }
    return VI_SUCCESS;
}

} // namespace qevisa
