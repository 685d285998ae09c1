// The libusb calls of the VISA library over one fake USB488 instrument.
// Tests control it through the fakeusb_* functions: add the instrument,
// queue its replies, make it silent, read the log of transfers (each with
// the time-out it was given) and the longest bulk-IN transfer asked for.
#include "usb/FakeUsb488.h"

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#define FAKEUSB_EXPORT extern "C" __attribute__((visibility("default")))

struct libusb_context {};
struct libusb_device {};
struct libusb_device_handle {
    std::unique_ptr<qevisa::IUsbDevice> device;
};

namespace {

constexpr int kLibusbSuccess = 0;
constexpr int kLibusbErrorIo = -1;
constexpr int kLibusbErrorAccess = -3;
constexpr int kLibusbErrorNoDevice = -4;
constexpr int kLibusbErrorTimeout = -7;
constexpr int kLibusbErrorOverflow = -8;
constexpr int kLibusbErrorPipe = -9;
// How long a transfer without a limit waits before the fake gives up on it,
// so that a test of the fault ends instead of hanging.
constexpr auto kUnlimitedBound = std::chrono::seconds(3);

struct Bus {
    std::mutex lock;
    std::condition_variable released;
    bool release = false;
    visatest::FakeUsbBus bus;
    libusb_device node;
    std::string log;
    std::size_t largestIn = 0;
    // The default pipe leaves the class requests (aborts, clears) unanswered.
    bool controlSilent = false;
};

Bus& TheBus() {
    static Bus* b = new Bus;
    return *b;
}

int LibusbCode(qevisa::UsbResult r) {
    switch (r) {
    case qevisa::UsbResult::Ok:
        return kLibusbSuccess;
    case qevisa::UsbResult::Timeout:
        return kLibusbErrorTimeout;
    case qevisa::UsbResult::NoDevice:
        return kLibusbErrorNoDevice;
    case qevisa::UsbResult::Access:
        return kLibusbErrorAccess;
    case qevisa::UsbResult::Stall:
        return kLibusbErrorPipe;
    case qevisa::UsbResult::Overflow:
        return kLibusbErrorOverflow;
    default:
        return kLibusbErrorIo;
    }
}

// A silent instrument never answers: the transfer lasts its time-out, or
// without one until the test lets it go.
void WaitSilent(Bus& b, std::unique_lock<std::mutex>& lock, unsigned timeout) {
    if (timeout != 0) {
        b.released.wait_for(lock, std::chrono::milliseconds(timeout), [&b] { return b.release; });
        return;
    }
    b.log += "unlimited wait\n";
    b.released.wait_for(lock, kUnlimitedBound, [&b] { return b.release; });
}

} // namespace

FAKEUSB_EXPORT void fakeusb_reset() {
    Bus& b = TheBus();
    std::lock_guard<std::mutex> guard(b.lock);
    b.bus.devices.clear();
    b.log.clear();
    b.largestIn = 0;
    b.release = false;
    b.controlSilent = false;
}

FAKEUSB_EXPORT void fakeusb_add(unsigned vendor, unsigned product, const char* serial,
                                unsigned interfaceNumber) {
    Bus& b = TheBus();
    std::lock_guard<std::mutex> guard(b.lock);
    auto d = std::make_shared<visatest::FakeUsb488>();
    d->vendor = static_cast<std::uint16_t>(vendor);
    d->product = static_cast<std::uint16_t>(product);
    d->serial = serial;
    d->config = visatest::Usb488Config(static_cast<std::uint8_t>(interfaceNumber), interfaceNumber != 0);
    b.bus.devices.push_back(d);
}

FAKEUSB_EXPORT void fakeusb_reply(const char* bytes, unsigned length) {
    Bus& b = TheBus();
    std::lock_guard<std::mutex> guard(b.lock);
    if (!b.bus.devices.empty())
        b.bus.devices.back()->replies.emplace_back(bytes, length);
}

FAKEUSB_EXPORT void fakeusb_silent(int on) {
    Bus& b = TheBus();
    std::lock_guard<std::mutex> guard(b.lock);
    for (auto& d : b.bus.devices)
        d->inTimesOut = on != 0;
}

// A bulk-OUT transfer moves nothing and lasts its time-out.
FAKEUSB_EXPORT void fakeusb_silent_out(int on) {
    Bus& b = TheBus();
    std::lock_guard<std::mutex> guard(b.lock);
    for (auto& d : b.bus.devices) {
        d->outTimesOut = on != 0;
        d->outMoved = 0;
    }
}

// The class requests on the default pipe last their time-out unanswered;
// the standard ones (descriptors) are still answered.
FAKEUSB_EXPORT void fakeusb_silent_control(int on) {
    Bus& b = TheBus();
    std::lock_guard<std::mutex> guard(b.lock);
    b.controlSilent = on != 0;
}

// Ends every transfer waiting without a limit.
FAKEUSB_EXPORT void fakeusb_release() {
    Bus& b = TheBus();
    {
        std::lock_guard<std::mutex> guard(b.lock);
        b.release = true;
    }
    b.released.notify_all();
}

FAKEUSB_EXPORT const char* fakeusb_log() {
    Bus& b = TheBus();
    std::lock_guard<std::mutex> guard(b.lock);
    static thread_local std::string copy;
    copy = b.log;
    return copy.c_str();
}

FAKEUSB_EXPORT std::size_t fakeusb_largest_in() {
    Bus& b = TheBus();
    std::lock_guard<std::mutex> guard(b.lock);
    return b.largestIn;
}

// The message data the instrument received, in order.
FAKEUSB_EXPORT const char* fakeusb_received() {
    Bus& b = TheBus();
    std::lock_guard<std::mutex> guard(b.lock);
    static thread_local std::string copy;
    copy.clear();
    for (auto& d : b.bus.devices)
        copy += d->received;
    return copy.c_str();
}

FAKEUSB_EXPORT int libusb_init(libusb_context** context) {
    if (context != nullptr)
        *context = new libusb_context;
    return kLibusbSuccess;
}

FAKEUSB_EXPORT void libusb_exit(libusb_context* context) {
    delete context;
}

FAKEUSB_EXPORT ssize_t libusb_get_device_list(libusb_context*, libusb_device*** list) {
    Bus& b = TheBus();
    std::lock_guard<std::mutex> guard(b.lock);
    const std::size_t n = b.bus.devices.size();
    *list = new libusb_device*[n + 1];
    // Each entry stands for the device of the same index.
    for (std::size_t i = 0; i < n; ++i)
        (*list)[i] = reinterpret_cast<libusb_device*>(i + 1);
    (*list)[n] = nullptr;
    return static_cast<ssize_t>(n);
}

FAKEUSB_EXPORT void libusb_free_device_list(libusb_device** list, int) {
    delete[] list;
}

FAKEUSB_EXPORT int libusb_open(libusb_device* device, libusb_device_handle** handle) {
    Bus& b = TheBus();
    std::lock_guard<std::mutex> guard(b.lock);
    const auto index = reinterpret_cast<std::size_t>(device) - 1;
    auto all = b.bus.OpenAll();
    if (index >= all.size())
        return kLibusbErrorNoDevice;
    *handle = new libusb_device_handle{std::move(all[index])};
    return kLibusbSuccess;
}

FAKEUSB_EXPORT void libusb_close(libusb_device_handle* handle) {
    Bus& b = TheBus();
    std::lock_guard<std::mutex> guard(b.lock);
    delete handle;
}

FAKEUSB_EXPORT int libusb_set_auto_detach_kernel_driver(libusb_device_handle*, int) {
    return kLibusbSuccess;
}

FAKEUSB_EXPORT int libusb_claim_interface(libusb_device_handle* handle, int number) {
    Bus& b = TheBus();
    std::lock_guard<std::mutex> guard(b.lock);
    return handle->device->Claim(static_cast<std::uint8_t>(number)) ? kLibusbSuccess : kLibusbErrorAccess;
}

FAKEUSB_EXPORT int libusb_release_interface(libusb_device_handle*, int) {
    return kLibusbSuccess;
}

FAKEUSB_EXPORT int libusb_control_transfer(libusb_device_handle* handle, std::uint8_t type,
                                           std::uint8_t request, std::uint16_t value, std::uint16_t index,
                                           unsigned char* data, std::uint16_t length, unsigned int timeout) {
    Bus& b = TheBus();
    std::unique_lock<std::mutex> lock(b.lock);
    char line[80];
    std::snprintf(line, sizeof line, "control %02x %02x %04x %04x %u timeout %u\n", type, request, value,
                  index, length, timeout);
    b.log += line;
    if (b.controlSilent && (type & 0x60) == 0x20) {
        WaitSilent(b, lock, timeout);
        return kLibusbErrorTimeout;
    }
    std::size_t done = 0;
    const qevisa::UsbResult r =
        handle->device->Control(type, request, value, index, data, length, timeout, &done);
    return r == qevisa::UsbResult::Ok ? static_cast<int>(done) : LibusbCode(r);
}

FAKEUSB_EXPORT int libusb_bulk_transfer(libusb_device_handle* handle, unsigned char endpoint,
                                        unsigned char* data, int length, int* transferred,
                                        unsigned int timeout) {
    Bus& b = TheBus();
    std::unique_lock<std::mutex> lock(b.lock);
    const bool in = (endpoint & 0x80) != 0;
    b.log += std::string(in ? "bulk in " : "bulk out ") + std::to_string(length) + " timeout " +
             std::to_string(timeout) + "\n";
    if (transferred != nullptr)
        *transferred = 0;
    if (length < 0)
        return kLibusbErrorIo;
    std::size_t done = 0;
    qevisa::UsbResult r = qevisa::UsbResult::Ok;
    if (in) {
        b.largestIn = std::max(b.largestIn, static_cast<std::size_t>(length));
        r = handle->device->BulkIn(endpoint, data, static_cast<std::size_t>(length), timeout, &done);
        if (r == qevisa::UsbResult::Timeout)
            WaitSilent(b, lock, timeout);
    } else {
        r = handle->device->BulkOut(endpoint, data, static_cast<std::size_t>(length), timeout, &done);
        if (r == qevisa::UsbResult::Timeout)
            WaitSilent(b, lock, timeout);
    }
    if (transferred != nullptr)
        *transferred = static_cast<int>(done);
    return LibusbCode(r);
}
