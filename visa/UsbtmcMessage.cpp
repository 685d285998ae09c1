#include "UsbtmcMessage.h"

#include "DiscoveryText.h"
#include "VisaText.h"

#include <atomic>
#include <cstdio>

namespace qevisa {

namespace {

std::atomic<std::uint8_t> g_usbtmcTag{0};

void UsbtmcPutLe32(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
    p[2] = static_cast<std::uint8_t>(v >> 16);
    p[3] = static_cast<std::uint8_t>(v >> 24);
}

std::uint32_t UsbtmcGetLe32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

void UsbtmcHeaderStart(std::uint8_t* header, std::uint8_t msgId, std::uint8_t tag, std::uint32_t size) {
    for (std::size_t i = 0; i < kUsbtmcHeaderSize; ++i)
        header[i] = 0;
    header[0] = msgId;
    header[1] = tag;
    header[2] = static_cast<std::uint8_t>(~tag);
    UsbtmcPutLe32(header + 4, size);
}

void UsbAppendUtf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x20 || cp == 0x7F) {
        out += ' ';
    } else if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

} // namespace

std::uint8_t NextUsbtmcTag() {
    std::uint8_t current = g_usbtmcTag.load();
    std::uint8_t next = 0;
    do {
        next = current == 255 ? 1 : static_cast<std::uint8_t>(current + 1);
    } while (!g_usbtmcTag.compare_exchange_weak(current, next));
    return next;
}

void SetUsbtmcTag(std::uint8_t last) {
    g_usbtmcTag.store(last);
}

void BuildUsbtmcOutHeader(std::uint8_t* header, std::uint8_t tag, std::uint32_t size, bool eom) {
    UsbtmcHeaderStart(header, 1, tag, size);
    header[8] = eom ? 1 : 0;
}

void BuildUsbtmcInRequest(std::uint8_t* header, std::uint8_t tag, std::uint32_t count, bool termCharEnabled,
                          std::uint8_t termChar) {
    UsbtmcHeaderStart(header, 2, tag, count);
    header[8] = termCharEnabled ? 2 : 0;
    header[9] = termChar;
}

UsbtmcInHeader ParseUsbtmcInHeader(const std::uint8_t* data, std::size_t length, std::uint8_t tag,
                                   std::uint32_t count) {
    UsbtmcInHeader h;
    if (length < kUsbtmcHeaderSize || data[0] != 2 || data[1] != tag ||
        data[2] != static_cast<std::uint8_t>(~tag))
        return h;
    h.size = UsbtmcGetLe32(data + 4);
    h.attributes = data[8];
    h.valid = h.size <= count && h.size <= length - kUsbtmcHeaderSize;
    return h;
}

UsbtmcInterface ScanUsbtmcConfig(const std::uint8_t* data, std::size_t length) {
    UsbtmcInterface none;
    if (length < 9 || data[1] != 2 || data[0] < 9)
        return none;
    const std::size_t total = std::min<std::size_t>(length, data[2] | static_cast<std::size_t>(data[3]) << 8);
    UsbtmcInterface found;
    bool inUsb488 = false;
    std::size_t pos = data[0];
    while (pos < total) {
        const std::size_t len = data[pos];
        if (len < 2 || pos + len > total)
            return none; // a broken chain: nothing of it can be trusted
        const std::uint8_t type = data[pos + 1];
        if (type == 4 && len >= 9) { // interface
            if (found.found)
                break;
            inUsb488 = data[pos + 5] == 0xFE && data[pos + 6] == 3 && data[pos + 7] == 1;
            if (inUsb488)
                found.number = data[pos + 2];
        } else if (type == 5 && len >= 7 && inUsb488) { // endpoint
            const std::uint8_t address = data[pos + 2];
            const bool bulk = (data[pos + 3] & 3) == 2;
            const std::uint16_t packet =
                static_cast<std::uint16_t>(data[pos + 4] | data[pos + 5] << 8) & 0x7FF;
            if (bulk && (address & 0x80) != 0 && found.bulkIn == 0) {
                found.bulkIn = address;
                found.bulkInPacket = packet != 0 ? packet : 64;
            } else if (bulk && (address & 0x80) == 0 && found.bulkOut == 0) {
                found.bulkOut = address;
            }
            found.found = found.bulkIn != 0 && found.bulkOut != 0;
        }
        pos += len;
    }
    return found.found ? found : none;
}

std::string UsbStringText(const std::uint8_t* data, std::size_t length) {
    if (length < 2 || data[1] != 3)
        return {};
    const std::size_t end = std::min<std::size_t>(length, data[0]) & ~static_cast<std::size_t>(1);
    std::string out;
    for (std::size_t i = 2; i + 1 < end; i += 2) {
        std::uint32_t unit = data[i] | static_cast<std::uint32_t>(data[i + 1]) << 8;
        if (unit >= 0xD800 && unit < 0xDC00 && i + 3 < end) {
            const std::uint32_t low = data[i + 2] | static_cast<std::uint32_t>(data[i + 3]) << 8;
            if (low >= 0xDC00 && low < 0xE000) {
                unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            }
        }
        if (unit >= 0xD800 && unit < 0xE000)
            unit = 0xFFFD; // a lone surrogate
        UsbAppendUtf8(out, unit);
    }
    return out;
}

bool UsbSerialEquals(std::string_view a, std::string_view b) {
    return a.size() == b.size() && UpperFold(a) == UpperFold(b);
}

bool UsbResourceKeepsSerial(std::string_view resource, std::string_view serial) {
    const std::vector<std::string> parts = SplitRsrc(resource.substr(0, resource.find('\n')));
    return parts.size() >= 5 && parts[3] == serial;
}

std::string UsbtmcRecord(std::uint16_t vendor, std::uint16_t product, const std::string& serial,
                         std::uint8_t interfaceNumber, const std::string& manufacturer,
                         const std::string& productName) {
    char head[64];
    std::snprintf(head, sizeof head, "USB0::0x%04x::0x%04x::", vendor, product);
    char tail[32];
    std::snprintf(tail, sizeof tail, "::%01x::INSTR\n", interfaceNumber);
    return head + serial + tail + manufacturer + "\n" + productName + "\n" + serial + "\n";
}

bool UsbtmcExpressionSelects(std::string_view expression, const std::string& productName) {
    const std::string e = UpperFold(Trim(expression));
    if (e.empty() || e == "*" || e == "USB" || e == "USB?*")
        return true;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = e.find(';', start);
        const std::string item = e.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (productName.compare(0, item.size(), item) == 0)
            return true;
        if (end == std::string::npos)
            return false;
        start = end + 1;
    }
}

} // namespace qevisa
