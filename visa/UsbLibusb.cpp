// The USB stack of the library: libusb-1.0 with one context for the process.
#include "UsbTransport.h"

#include <climits>
#include <libusb.h>
#include <mutex>

namespace qevisa {

namespace {

[[nodiscard]] UsbResult LibusbResult(int rc) {
    switch (rc) {
    case LIBUSB_SUCCESS:
        return UsbResult::Ok;
    case LIBUSB_ERROR_TIMEOUT:
        return UsbResult::Timeout;
    case LIBUSB_ERROR_NO_DEVICE:
        return UsbResult::NoDevice;
    case LIBUSB_ERROR_ACCESS:
        return UsbResult::Access;
    case LIBUSB_ERROR_PIPE:
        return UsbResult::Stall;
    case LIBUSB_ERROR_OVERFLOW:
        return UsbResult::Overflow;
    default:
        return UsbResult::Other;
    }
}

unsigned LibusbTimeout(unsigned ms) {
    // libusb reads 0 as no limit, VISA as "at once": the shortest wait
    // libusb knows is the nearest it comes to the latter.
    return ms == 0 ? 1 : ms;
}

class CLibusbDevice : public IUsbDevice {
public:
    explicit CLibusbDevice(libusb_device_handle* handle) : m_handle(handle) {
        libusb_set_auto_detach_kernel_driver(m_handle, 1);
    }
    ~CLibusbDevice() override {
        if (m_claimed >= 0)
            libusb_release_interface(m_handle, m_claimed);
        libusb_close(m_handle);
    }
    CLibusbDevice(const CLibusbDevice&) = delete;
    CLibusbDevice& operator=(const CLibusbDevice&) = delete;

    [[nodiscard]] UsbResult Control(std::uint8_t requestType, std::uint8_t request, std::uint16_t value,
                                    std::uint16_t index, std::uint8_t* data, std::uint16_t length,
                                    unsigned timeoutMs, std::size_t* done) override {
        const int rc = libusb_control_transfer(m_handle, requestType, request, value, index, data, length,
                                               LibusbTimeout(timeoutMs));
        *done = rc > 0 ? static_cast<std::size_t>(rc) : 0;
        return rc >= 0 ? UsbResult::Ok : LibusbResult(rc);
    }
    [[nodiscard]] UsbResult BulkOut(std::uint8_t endpoint, const std::uint8_t* data, std::size_t length,
                                    unsigned timeoutMs, std::size_t* done) override {
        return Bulk(endpoint, const_cast<std::uint8_t*>(data), length, timeoutMs, done);
    }
    [[nodiscard]] UsbResult BulkIn(std::uint8_t endpoint, std::uint8_t* data, std::size_t length,
                                   unsigned timeoutMs, std::size_t* done) override {
        return Bulk(endpoint, data, length, timeoutMs, done);
    }
    [[nodiscard]] bool Claim(std::uint8_t interfaceNumber) override {
        if (libusb_claim_interface(m_handle, interfaceNumber) != LIBUSB_SUCCESS)
            return false;
        m_claimed = interfaceNumber;
        return true;
    }

private:
    [[nodiscard]] UsbResult Bulk(std::uint8_t endpoint, std::uint8_t* data, std::size_t length,
                                 unsigned timeoutMs, std::size_t* done) {
        *done = 0;
        if (length > static_cast<std::size_t>(INT_MAX))
            return UsbResult::Other;
        int moved = 0;
        const int rc = libusb_bulk_transfer(m_handle, endpoint, data, static_cast<int>(length), &moved,
                                            LibusbTimeout(timeoutMs));
        *done = moved > 0 ? static_cast<std::size_t>(moved) : 0;
        return LibusbResult(rc);
    }

    libusb_device_handle* m_handle;
    int m_claimed = -1;
};

class CLibusbBus : public IUsbBus {
public:
    ~CLibusbBus() override {
        if (m_context != nullptr)
            libusb_exit(m_context);
    }
    std::vector<std::unique_ptr<IUsbDevice>> OpenAll() override {
        std::vector<std::unique_ptr<IUsbDevice>> devices;
        libusb_context* context = Context();
        if (context == nullptr)
            return devices;
        libusb_device** list = nullptr;
        const ssize_t n = libusb_get_device_list(context, &list);
        for (ssize_t i = 0; i < n; ++i) {
            libusb_device_handle* handle = nullptr;
            if (libusb_open(list[i], &handle) == LIBUSB_SUCCESS)
                devices.push_back(std::make_unique<CLibusbDevice>(handle));
        }
        if (list != nullptr)
            libusb_free_device_list(list, 1);
        return devices;
    }

private:
    libusb_context* Context() {
        std::call_once(m_once, [this] {
            if (libusb_init(&m_context) != LIBUSB_SUCCESS)
                m_context = nullptr;
        });
        return m_context;
    }

    std::once_flag m_once;
    libusb_context* m_context = nullptr;
};

} // namespace

std::shared_ptr<IUsbBus> LibusbBus() {
    static const std::shared_ptr<IUsbBus> bus = std::make_shared<CLibusbBus>();
    return bus;
}

} // namespace qevisa
