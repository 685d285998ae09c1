// FTDI bridges in memory behind the D2XX functions. Tests add devices by
// serial number and description, queue the bytes a device sends, make a call
// fail on demand and read a log of every call.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

// C linkage keeps the names unmangled, so they can be looked up as written; the visibility exports
// them even when the build hides symbols by default.
#define FAKEFTDI_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using FtStatus = std::uint32_t;
constexpr FtStatus kOk = 0;
constexpr FtStatus kDeviceNotFound = 2;
constexpr FtStatus kIoError = 4;

// FT_Read takes from pending and FT_Write adds to written. FT_Close changes only the open flag, so
// unread bytes are still there after a reopening.
struct Device {
    std::string description;
    std::string pending;
    std::string written;
    bool open = false;
};

// Laid out as the D2XX device information record, because callers pass an array of their own:
// another order or size would misplace the fields after it.
struct Node {
    std::uint32_t flags, type, id, locId;
    char serialNumber[16];
    char description[64];
    void* handle;
};

struct Bridges {
    std::mutex lock;
    // A std::map keeps its entries in place while others are added, which lets an entry's address
    // serve as the handle.
    std::map<std::string, Device> devices; // by serial number
    std::map<std::string, FtStatus> failures;
    std::string log;
};

// Never destroyed: a library unloaded at exit may still close its devices.
Bridges& TheBridges() {
    static Bridges* b = new Bridges;
    return *b;
}

bool Fails(Bridges& b, const char* name, FtStatus& status) {
    const auto it = b.failures.find(name);
    if (it == b.failures.end())
        return false;
    status = it->second;
    // Erased as it strikes, so the next call of that name works again.
    b.failures.erase(it);
    return true;
}

// A handle is the device's map entry.
Device* FromHandle(Bridges& b, void* handle) {
    for (auto& [serial, device] : b.devices) {
        // Addresses are compared and the handle is not followed, so a null pointer simply matches
        // nothing. A closed device is refused as well.
        if (&device == handle && device.open)
            return &device;
    }
    return nullptr;
}

// Unlike FromHandle this ignores the open flag, so the log still names a device used after
// FT_Close.
std::string Serial(Bridges& b, void* handle) {
    for (auto& [serial, device] : b.devices) {
        if (&device == handle)
            return serial;
    }
    return "?";
}

} // namespace

FAKEFTDI_EXPORT void fakeftdi_reset() {
    Bridges& b = TheBridges();
    std::lock_guard<std::mutex> guard(b.lock);
    // This also ends the handles given out, as they point at the erased entries.
    b.devices.clear();
    b.failures.clear();
    b.log.clear();
}

FAKEFTDI_EXPORT void fakeftdi_add_device(const char* serial, const char* description) {
    Bridges& b = TheBridges();
    std::lock_guard<std::mutex> guard(b.lock);
    // A serial number already present keeps its open flag and queued bytes.
    b.devices[serial].description = description;
}

FAKEFTDI_EXPORT void fakeftdi_queue(const char* serial, const char* bytes, int length) {
    Bridges& b = TheBridges();
    std::lock_guard<std::mutex> guard(b.lock);
    // An unknown serial number gets a new device with an empty description. The length is
    // explicit, so the bytes may include NULs.
    b.devices[serial].pending.append(bytes, static_cast<std::size_t>(length));
}

FAKEFTDI_EXPORT void fakeftdi_fail_next(const char* call, std::uint32_t status) {
    Bridges& b = TheBridges();
    std::lock_guard<std::mutex> guard(b.lock);
    b.failures[call] = status;
}

// Returns the log's full length without the NUL, even when less is copied, so a call with null and
// 0 asks for the size. With "FT_Close A" and its newline logged (11 bytes) and a size of 5, out
// gets "FT_C" and the result is 11.
FAKEFTDI_EXPORT int fakeftdi_log(char* out, int size) {
    Bridges& b = TheBridges();
    std::lock_guard<std::mutex> guard(b.lock);
    if (out != nullptr && size > 0) {
        const std::size_t n = std::min(b.log.size(), static_cast<std::size_t>(size - 1));
        std::memcpy(out, b.log.data(), n);
        out[n] = '\0';
    }
    return static_cast<int>(b.log.size());
}

// Opens each FT_ function. The lock declared here lasts to the function's end, and the line
// argument is evaluated under it, so it may use b. The call is logged before a queued failure is
// taken, so failed calls appear in the log too; the failure returns before the function's own work
// and leaves its output arguments untouched.
#define FAKEFTDI_ENTER(name, line)                                                                           \
    Bridges& b = TheBridges();                                                                               \
    std::lock_guard<std::mutex> guard(b.lock);                                                               \
    b.log += std::string(name) + line + "\n";                                                                \
    FtStatus failed = kOk;                                                                                   \
    if (Fails(b, name, failed))                                                                              \
        return failed;

FAKEFTDI_EXPORT FtStatus FT_OpenEx(void* arg, std::uint32_t flags, void** handle) {
    FAKEFTDI_ENTER("FT_OpenEx",
                   " " + std::string(static_cast<const char*>(arg)) + " " + std::to_string(flags))
    const auto it = b.devices.find(static_cast<const char*>(arg));
    // The argument was looked up as a serial number, whatever the flags say. A device already open
    // gives the same status as an unknown one.
    if (flags != 1 || it == b.devices.end() || it->second.open)
        return kDeviceNotFound;
    it->second.open = true;
    *handle = &it->second;
    return kOk;
}

FAKEFTDI_EXPORT FtStatus FT_Close(void* handle) {
    FAKEFTDI_ENTER("FT_Close", " " + Serial(b, handle))
    Device* d = FromHandle(b, handle);
    if (d == nullptr)
        return kIoError;
    d->open = false;
    return kOk;
}

// Gives what is pending up to the count, as the real library does when its
// read time-out passes.
FAKEFTDI_EXPORT FtStatus FT_Read(void* handle, void* buffer, std::uint32_t count, std::uint32_t* got) {
    FAKEFTDI_ENTER("FT_Read", " " + Serial(b, handle) + " " + std::to_string(count))
    Device* d = FromHandle(b, handle);
    if (d == nullptr)
        return kIoError;
    // Never waits: with 5 bytes pending and a count of 3, the first read gives 3, the second 2 and
    // the next 0, still with kOk.
    const std::size_t n = std::min<std::size_t>(count, d->pending.size());
    std::memcpy(buffer, d->pending.data(), n);
    d->pending.erase(0, n);
    *got = static_cast<std::uint32_t>(n);
    return kOk;
}

FAKEFTDI_EXPORT FtStatus FT_Write(void* handle, const void* buffer, std::uint32_t count,
                                  std::uint32_t* sent) {
    // The data goes into the log raw, so a newline in it splits the entry, and it is logged even
    // when the handle is then refused.
    FAKEFTDI_ENTER("FT_Write",
                   " " + Serial(b, handle) + " " + std::string(static_cast<const char*>(buffer), count))
    Device* d = FromHandle(b, handle);
    if (d == nullptr)
        return kIoError;
    d->written.append(static_cast<const char*>(buffer), count);
    *sent = count;
    return kOk;
}

// Like the setters below, this stores nothing: the values go to the log, and the handle decides
// the status.
FAKEFTDI_EXPORT FtStatus FT_SetTimeouts(void* handle, std::uint32_t read, std::uint32_t write) {
    FAKEFTDI_ENTER("FT_SetTimeouts", " " + std::to_string(read) + " " + std::to_string(write))
    return FromHandle(b, handle) != nullptr ? kOk : kIoError;
}

FAKEFTDI_EXPORT FtStatus FT_SetBaudRate(void* handle, std::uint32_t baud) {
    FAKEFTDI_ENTER("FT_SetBaudRate", " " + std::to_string(baud))
    return FromHandle(b, handle) != nullptr ? kOk : kIoError;
}

FAKEFTDI_EXPORT FtStatus FT_SetFlowControl(void* handle, std::uint16_t flow, std::uint8_t xon,
                                           std::uint8_t xoff) {
    // to_string writes the 8-bit values as digits: an xon of 17 is logged as 17, not as a control
    // character.
    FAKEFTDI_ENTER("FT_SetFlowControl",
                   " " + std::to_string(flow) + " " + std::to_string(xon) + " " + std::to_string(xoff))
    return FromHandle(b, handle) != nullptr ? kOk : kIoError;
}

FAKEFTDI_EXPORT FtStatus FT_SetDataCharacteristics(void* handle, std::uint8_t bits, std::uint8_t stop,
                                                   std::uint8_t parity) {
    FAKEFTDI_ENTER("FT_SetDataCharacteristics",
                   " " + std::to_string(bits) + " " + std::to_string(stop) + " " + std::to_string(parity))
    return FromHandle(b, handle) != nullptr ? kOk : kIoError;
}

FAKEFTDI_EXPORT FtStatus FT_SetBitMode(void* handle, std::uint8_t mask, std::uint8_t mode) {
    FAKEFTDI_ENTER("FT_SetBitMode", " " + std::to_string(mask) + " " + std::to_string(mode))
    return FromHandle(b, handle) != nullptr ? kOk : kIoError;
}

FAKEFTDI_EXPORT FtStatus FT_SetUSBParameters(void* handle, std::uint32_t in, std::uint32_t out) {
    FAKEFTDI_ENTER("FT_SetUSBParameters", " " + std::to_string(in) + " " + std::to_string(out))
    return FromHandle(b, handle) != nullptr ? kOk : kIoError;
}

FAKEFTDI_EXPORT FtStatus FT_CreateDeviceInfoList(std::uint32_t* count) {
    FAKEFTDI_ENTER("FT_CreateDeviceInfoList", "")
    *count = static_cast<std::uint32_t>(b.devices.size());
    return kOk;
}

// Fills every field to its end: serial numbers and descriptions of 16 and 64
// characters carry no NUL.
FAKEFTDI_EXPORT FtStatus FT_GetDeviceInfoList(Node* nodes, std::uint32_t* count) {
    FAKEFTDI_ENTER("FT_GetDeviceInfoList", "")
    std::uint32_t i = 0;
    // The count comes in as the room in nodes and goes out as the number filled. The map runs in
    // serial number order, so with three devices and room for two the last is left out.
    for (auto& [serial, device] : b.devices) {
        if (i >= *count)
            break;
        Node& n = nodes[i++];
        std::memset(&n, 0, sizeof n);
        n.type = 5;
        // The index has already moved on, so the first node gets 0x101 and the second 0x102.
        n.locId = 0x100 + i;
        std::memcpy(n.serialNumber, serial.data(), std::min(serial.size(), sizeof n.serialNumber));
        std::memcpy(n.description, device.description.data(),
                    std::min(device.description.size(), sizeof n.description));
        // For an open device this is the same value FT_OpenEx gave; flags stays 0 either way.
        n.handle = device.open ? &device : nullptr;
    }
    *count = i;
    return kOk;
}
