/*
 * Plays a USB test-and-measurement instrument in memory, so that a driver can be exercised without
 * hardware. The device object answers control and bulk transfers from a FakeUsb488 state that it
 * shares with the test, which sets replies and faults there and reads back the log, the received
 * data and the protocol problems. A bulk-in transfer is answered only after a bulk-out request has
 * left its tag and byte count in that state, and each answer uses the request up. The
 * configuration builder supplies the descriptor bytes that describe the interface and its
 * endpoints.
 */
#include "usb/FakeUsb488.h"

#include <cstdio>
#include <cstring>

using qevisa::UsbResult;

namespace visatest {

namespace {

// The lowest byte comes first, so 01 02 00 00 gives 513. The top byte is widened before its shift
// because 0x80 and above would not fit a signed int.
std::uint32_t Le32(const std::uint8_t* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// The length byte counts itself, the type byte and two bytes per character: "AB" becomes 6, 3,
// 'A', 0, 'B', 0. Texts must stay within 126 characters for it to fit.
std::vector<std::uint8_t> StringDescriptor(const std::string& ascii) {
    std::vector<std::uint8_t> d = {static_cast<std::uint8_t>(2 + 2 * ascii.size()), 3};
    for (char c : ascii) {
        d.push_back(static_cast<std::uint8_t>(c));
        d.push_back(0);
    }
    return d;
}

class FakeDevice : public qevisa::IUsbDevice {
public:
    explicit FakeDevice(std::shared_ptr<FakeUsb488> d) : m_d(std::move(d)) {}

    // The call is logged before the unplugged check, so attempts on a device that is gone are
    // recorded too. Requests that match no branch stall.
    UsbResult Control(std::uint8_t type, std::uint8_t request, std::uint16_t value, std::uint16_t index,
                      std::uint8_t* data, std::uint16_t length, unsigned, std::size_t* done) override {
        char line[64];
        std::snprintf(line, sizeof line, "control %02x %02x %04x %04x %u", type, request, value, index,
                      length);
        m_d->log.push_back(line);
        *done = 0;
        if (m_d->unplugged)
            return UsbResult::NoDevice;
        std::vector<std::uint8_t> answer;
        if (type == 0x80 && request == 6) {
            if (value == 0x0100) {
                // Bytes 14 to 16 hold the string indexes 1, 2 and 3, which correspond to the
                // values 0x0301 to 0x0303 answered below. Vendor and product are filled in low
                // byte first.
                answer = {18, 1, 0, 2, 0, 0, 0, 64, 0, 0, 0, 0, 0, 1, 1, 2, 3, 1};
                answer[8] = static_cast<std::uint8_t>(m_d->vendor);
                answer[9] = static_cast<std::uint8_t>(m_d->vendor >> 8);
                answer[10] = static_cast<std::uint8_t>(m_d->product);
                answer[11] = static_cast<std::uint8_t>(m_d->product >> 8);
            } else if (value == 0x0200) {
                answer = m_d->config;
            } else if (value == 0x0301) {
                answer = StringDescriptor(m_d->manufacturer);
            } else if (value == 0x0302) {
                answer = StringDescriptor(m_d->productName);
            } else if (value == 0x0303) {
                answer = StringDescriptor(m_d->serial);
            } else {
                return UsbResult::Stall;
            }
        } else if (type == 0xA2 && (request == 1 || request == 3)) {
            // Starting an abort echoes the tag from the request value and drops the pending
            // request, so a later bulk-in times out until the host asks again.
            answer = {1, static_cast<std::uint8_t>(value)};
            m_d->requested = false;
        } else if (type == 0xA2 && (request == 2 || request == 4)) {
            answer = {1, 0, 0, 0, 0, 0, 0, 0};
        } else if (type == 0xA1 && request == 5) {
            answer = {m_d->clearStatus};
        } else if (type == 0xA1 && request == 6) {
            if (m_d->clearCheckStalls)
                return UsbResult::Stall;
            answer = {m_d->clearCheck, 0};
        } else {
            return UsbResult::Stall;
        }
        *done = std::min<std::size_t>(answer.size(), length);
        // The answer is cut to the length the host gave, so it may first fetch the head of the
        // configuration and then the whole of it.
        std::memcpy(data, answer.data(), *done);
        return UsbResult::Ok;
    }

    UsbResult BulkOut(std::uint8_t endpoint, const std::uint8_t* data, std::size_t length, unsigned,
                      std::size_t* done) override {
        m_d->log.push_back("out " + std::to_string(endpoint) + " " + std::to_string(length));
        // The transfer is kept before any fault is played, so the test can inspect even those that
        // failed.
        m_d->out.emplace_back(data, data + length);
        *done = 0;
        if (m_d->unplugged)
            return UsbResult::NoDevice;
        // A staged time-out reports at most outMoved bytes and returns before the header is
        // examined, so none of the data counts as received.
        if (m_d->outTimesOut) {
            *done = std::min(m_d->outMoved, length);
            return UsbResult::Timeout;
        }
        *done = length;
        // The length test comes first because it guards the byte accesses after it. A tag must be
        // non-zero and followed by its complement, 0x01 by 0xFE. A violation is noted in problems
        // while the transfer still succeeds, so tests have to check that list.
        if (length < 12 || data[2] != static_cast<std::uint8_t>(~data[1]) || data[1] == 0 || data[3] != 0 ||
            data[10] != 0 || data[11] != 0 || length % 4 != 0) {
            m_d->problems.push_back("bad header");
            return UsbResult::Ok;
        }
        const std::uint32_t size = Le32(data + 4);
        if (data[0] == 1) {
            // Header and payload are padded to a multiple of four: with 5 bytes of data, (12 + 5 +
            // 3) / 4 * 4 = 20.
            if (length != (12 + size + 3) / 4 * 4 || length > 65536 || data[9] != 0)
                m_d->problems.push_back("bad DEV_DEP_MSG_OUT");
            m_d->received.append(reinterpret_cast<const char*>(data + 12),
                                 std::min<std::size_t>(size, length - 12));
        } else if (data[0] == 2) {
            if (length != 12)
                m_d->problems.push_back("bad REQUEST_DEV_DEP_MSG_IN");
            // The tag and count are kept for BulkIn, which must echo the one and not exceed the
            // other.
            m_d->requested = true;
            m_d->requestTag = data[1];
            m_d->requestCount = size;
        } else {
            m_d->problems.push_back("bad MsgID");
        }
        return UsbResult::Ok;
    }

    UsbResult BulkIn(std::uint8_t endpoint, std::uint8_t* data, std::size_t length, unsigned,
                     std::size_t* done) override {
        m_d->log.push_back("in " + std::to_string(endpoint) + " " + std::to_string(length));
        *done = 0;
        if (m_d->unplugged)
            return UsbResult::NoDevice;
        if (m_d->inTimesOut || !m_d->requested)
            return UsbResult::Timeout;
        // The next reply is fetched once the current one is used up, so a long reply spreads over
        // several requests: 10 bytes at a count of 4 go out as 4, 4 and 2. With no reply queued,
        // the answer has a size of zero.
        if (m_d->rest.empty() && !m_d->replies.empty()) {
            m_d->rest = m_d->replies.front();
            m_d->replies.pop_front();
        }
        const std::size_t size = std::min<std::size_t>(m_d->rest.size(), m_d->requestCount);
        std::vector<std::uint8_t> t(12, 0);
        t[0] = 2;
        t[1] = m_d->requestTag;
        t[2] = static_cast<std::uint8_t>(~m_d->requestTag);
        for (int i = 0; i < 4; ++i)
            t[4 + i] = static_cast<std::uint8_t>(size >> (8 * i));
        // The attributes, such as an end-of-message mark, go with the last part of a reply;
        // earlier parts carry zero.
        t[8] = size == m_d->rest.size() ? m_d->attributes : 0;
        for (std::size_t i = 0; i < size; ++i)
            t.push_back(static_cast<std::uint8_t>(m_d->rest[i]));
        // The size in the header leaves the padding out, so a host that trusts the transfer length
        // instead would pick up 0xAA bytes.
        t.resize((t.size() + 3) / 4 * 4, 0xAA); // alignment bytes
        m_d->rest.erase(0, size);
        m_d->requested = false;
        // The hook alters one transfer and is then cleared. It runs before the length checks, so a
        // size it changes is the one they see.
        if (m_d->mangle) {
            m_d->mangle(t);
            m_d->mangle = nullptr;
        }
        // The device sends whole packets: a transfer that does not end on a
        // packet boundary and is too short overflows.
        if (t.size() > length && length % m_d->packet != 0)
            return UsbResult::Overflow;
        if (t.size() > length)
            return UsbResult::Overflow;
        std::memcpy(data, t.data(), t.size());
        *done = t.size();
        return UsbResult::Ok;
    }

    bool Claim(std::uint8_t interfaceNumber) override {
        m_d->log.push_back("claim " + std::to_string(interfaceNumber));
        m_d->claimed = interfaceNumber;
        return true;
    }

private:
    std::shared_ptr<FakeUsb488> m_d;
};

} // namespace

FakeUsb488::FakeUsb488() : config(Usb488Config(0, false)) {}

// The descriptors are joined end to end, and the total length is filled in last because it depends
// on which parts were added.
std::vector<std::uint8_t> Usb488Config(std::uint8_t interfaceNumber, bool vendorInterfaceFirst,
                                       std::uint16_t packet) {
    std::vector<std::uint8_t> d = {9, 2, 0, 0, 0, 1, 0, 0x80, 50};
    const auto lo = static_cast<std::uint8_t>(packet);
    const auto hi = static_cast<std::uint8_t>(packet >> 8);
    if (vendorInterfaceFirst) {
        // Byte 4 is the number of interfaces. The vendor interface has bulk endpoints of its own
        // and comes first, so a host must choose by class and not take the first pair it finds.
        d[4] = 2;
        const std::vector<std::uint8_t> vendor = {9, 4,  1, 0, 2, 0xFF, 0, 0, 0,  7, 5, 0x83,
                                                  2, 64, 0, 0, 7, 5,    4, 2, 64, 0, 0};
        d.insert(d.end(), vendor.begin(), vendor.end());
    }
    // A class-specific descriptor of 5 bytes: walked over by its length.
    const std::vector<std::uint8_t> classSpecific = {5, 0x24, 0, 1, 1};
    d.insert(d.end(), classSpecific.begin(), classSpecific.end());
    // The interface has a bulk-out, a bulk-in and an interrupt-in endpoint. The packet argument
    // applies to bulk-in alone; 512 is stored as 0 and 2.
    const std::vector<std::uint8_t> tmc = {9,    4,    interfaceNumber,
                                           0,    3,    0xFE,
                                           3,    1,    0,
                                           7,    5,    0x02,
                                           2,    64,   0,
                                           0,    7,    5,
                                           0x81, 2,    lo,
                                           hi,   0,    7,
                                           5,    0x83, 3,
                                           8,    0,    10};
    d.insert(d.end(), tmc.begin(), tmc.end());
    // Without the vendor interface the total is 9 + 5 + 30 = 44 bytes; with it, 23 more.
    d[2] = static_cast<std::uint8_t>(d.size());
    d[3] = static_cast<std::uint8_t>(d.size() >> 8);
    return d;
}

// Each call makes new handles, but those for the same device share one state, so what happened
// through an earlier handle is still in effect.
std::vector<std::unique_ptr<qevisa::IUsbDevice>> FakeUsbBus::OpenAll() {
    std::vector<std::unique_ptr<qevisa::IUsbDevice>> list;
    for (const auto& d : devices)
        list.push_back(std::make_unique<FakeDevice>(d));
    return list;
}

} // namespace visatest
