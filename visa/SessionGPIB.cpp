#include "SessionGPIB.h"

#include "DiscoveryText.h"
#include "VisaText.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <dlfcn.h>
#include <mutex>

namespace qevisa {

namespace {

constexpr int kGpibErrBit = 0x8000;
constexpr int kGpibTimeoutError = 6; // EABO: the operation was aborted by the time-out
constexpr ViUInt32 kGpibChunk = 65000;
constexpr std::uint16_t kGpibNoAddr = 0xFFFF;

// Nominal ms of the codes 5 to 17 (code 0 waits without limit).
constexpr ViUInt32 kGpibNominalMs[] = {1,    3,     10,    30,     100,    300,    1000,
                                       3000, 10000, 30000, 100000, 300000, 1000000};

std::mutex g_gpibNameLock;
std::string g_gpibLibrary = "libgpib.so.0";

std::string GpibLibraryName() {
    std::lock_guard<std::mutex> guard(g_gpibNameLock);
    return g_gpibLibrary;
}

template <typename Fn> [[nodiscard]] bool GpibBind(void* module, const char* name, Fn& fn) {
    fn = reinterpret_cast<Fn>(::dlsym(module, name));
    return fn != nullptr;
}

// The identity piece: leading and trailing blanks, CR and LF removed, other
// control characters made blanks so that they cannot split the record.
std::string GpibPiece(const std::string& reply, std::size_t& pos) {
    if (pos > reply.size())
        return {};
    const std::size_t comma = reply.find(',', pos);
    const std::string piece = reply.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
    pos = comma == std::string::npos ? reply.size() + 1 : comma + 1;
    return Printable(Trim(piece));
}

} // namespace

std::string GpibIdentityRecord(const std::string& resource, const char* reply, std::size_t length) {
    const std::string text(reply, strnlen(reply, length));
    std::size_t pos = 0;
    const std::string vendor = GpibPiece(text, pos);
    const std::string model = GpibPiece(text, pos);
    const std::string serial = GpibPiece(text, pos);
    return resource + "\n" + vendor + "\n" + model + "\n" + serial + "\n";
}

std::string GpibListenerResource(int board, std::uint16_t address) {
    const int primary = address & 0xFF;
    const int secondary = address >> 8;
    if (primary == 0 && secondary == 0)
        return {};
    return "GPIB" + std::to_string(board) + "::" + std::to_string(primary) +
           "::" + std::to_string(secondary) + "::INSTR";
}

int GpibTimeoutCode(ViUInt32 ms) {
    if (ms == 0)
        return 0;
    int code = 5;
    for (int i = 0; i < static_cast<int>(std::size(kGpibNominalMs)); ++i) {
        if (kGpibNominalMs[i] <= ms)
            code = 5 + i;
    }
    return code;
}

ViUInt32 GpibTimeoutMs(int code) {
    if (code < 5 || code > 17)
        return 0;
    return kGpibNominalMs[code - 5];
}

void CSessionGPIB::SetLibraryName(const std::string& name) {
    std::lock_guard<std::mutex> guard(g_gpibNameLock);
    g_gpibLibrary = name;
}

CSessionGPIB::CSessionGPIB() {
    void* module = ::dlopen(GpibLibraryName().c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr)
        return;
    const bool bound = GpibBind(module, "ThreadIbsta", m_ibsta) && GpibBind(module, "ThreadIberr", m_iberr) &&
                       GpibBind(module, "ThreadIbcnt", m_ibcnt) && GpibBind(module, "ibclr", m_ibclr) &&
                       GpibBind(module, "SendIFC", m_sendIfc) && GpibBind(module, "ibtrg", m_ibtrg) &&
                       GpibBind(module, "ibdev", m_ibdev) && GpibBind(module, "ibonl", m_ibonl) &&
                       GpibBind(module, "ibtmo", m_ibtmo) && GpibBind(module, "ibrd", m_ibrd) &&
                       GpibBind(module, "ibwrt", m_ibwrt) && GpibBind(module, "FindLstn", m_findLstn) &&
                       GpibBind(module, "ibln", m_ibln);
    if (!bound) {
        ::dlclose(module);
        return;
    }
    // Without it every ibwrt ends with EOI, as the device was opened.
    (void)GpibBind(module, "ibeot", m_ibeot);
    m_module = module;
}

CSessionGPIB::~CSessionGPIB() {
    if (m_module == nullptr)
        return;
    if (m_ud != -1) {
        m_ibonl(m_ud, 0);
        if (!Failed()) {
            m_ud = -1;
            m_connected = false;
        }
    }
    ::dlclose(m_module);
}

bool CSessionGPIB::Failed() const {
    return (m_ibsta() & kGpibErrBit) != 0;
}

ViStatus CSessionGPIB::OpenConnection(const char* rsrc, ViAccessMode, ViUInt32 timeout) {
    if (m_module == nullptr)
        return VI_ERROR_LIBRARY_NFOUND;
    (void)CloseConnection(); // the device held before is given up whatever its close said
    m_resource = rsrc != nullptr ? rsrc : "";
    const std::vector<std::string> parts = SplitRsrc(m_resource);
    if (parts.size() < 2)
        return VI_ERROR_INV_RSRC_NAME;
    m_board = parts[0].size() > 4 ? static_cast<int>(AtoiPrefix(parts[0].substr(4))) : 0;
    m_primary = static_cast<int>(AtoiPrefix(parts[1]));
    m_secondary = parts.size() == 4 ? static_cast<int>(AtoiPrefix(parts[2])) : 0;
    // With no device open yet this only keeps the time-out's code, which
    // ibdev takes below; it cannot be refused here.
    (void)SetAttribute(VI_ATTR_TMO_VALUE, timeout);
    m_ud = m_ibdev(m_board, m_primary, m_secondary, m_timeoutCode, 1, 0);
    if (m_ud == -1)
        return VI_ERROR_RSRC_NFOUND;
    m_eot = true;
    m_ibclr(m_ud);
    m_sendIfc(m_board);
    m_connected = true;
    return VI_SUCCESS;
}

ViStatus CSessionGPIB::CloseConnection() {
    if (m_module == nullptr)
        return VI_ERROR_LIBRARY_NFOUND;
    if (m_ud != -1) {
        m_ibonl(m_ud, 0);
        if (Failed())
            return VI_ERROR_INV_OBJECT;
    }
    m_ud = -1;
    m_connected = false;
    return VI_SUCCESS;
}

template <typename TransferFn, typename Buffer>
ViStatus CSessionGPIB::Transfer8(TransferFn fn, Buffer buf, ViUInt32 count, ViUInt32* retCount, EndMark end) {
    if (retCount != nullptr)
        *retCount = 0;
    if (m_module == nullptr)
        return VI_ERROR_LIBRARY_NFOUND;
    const auto start = OperationStart();
    ViUInt32 done = 0;
    m_boardCode = m_timeoutCode;
    // The device waits each piece with its own time-out: it gets what is
    // left of the caller's, which bounds the whole transfer, and its own
    // code back at the end.
    struct Restore {
        CSessionGPIB& self;
        ~Restore() {
            if (self.m_boardCode != self.m_timeoutCode)
                self.m_ibtmo(self.m_ud, self.m_timeoutCode);
            self.m_boardCode = self.m_timeoutCode;
        }
    } restore{*this};
    while (done < count) {
        const ViUInt32 piece = std::min(count - done, kGpibChunk);
        if (!BoardTimeoutLeft(start))
            return VI_ERROR_TMO;
        if (end != EndMark::None)
            EndWritesWithEoi(end == EndMark::Last && done + piece == count);
        fn(m_ud, buf + done, static_cast<long>(piece));
        if (Failed())
            return m_iberr() == kGpibTimeoutError ? VI_ERROR_TMO : VI_ERROR_CONN_LOST;
        // The library never moves more than asked; a larger count would run past the buffer.
        const int moved = m_ibcnt();
        const ViUInt32 step = moved < 0 ? 0 : std::min(static_cast<ViUInt32>(moved), piece);
        done += step;
        if (retCount != nullptr)
            *retCount = done;
    }
    return VI_SUCCESS;
}

bool CSessionGPIB::BoardTimeoutLeft(std::chrono::steady_clock::time_point start) {
    if (m_timeoutCode == 0)
        return true; // no limit
    const ViUInt32 timeout = GpibTimeoutMs(m_timeoutCode);
    if (TimeOver(timeout, start))
        return false;
    // The codes' steps are coarse: the first at or above what is left, up
    // to the caller's own, so that no piece fails before the caller's time
    // is over; the whole transfer then ends within twice that time.
    const ViUInt32 left = TimeLeft(timeout, start);
    int code = m_timeoutCode;
    while (code > 5 && GpibTimeoutMs(code - 1) >= left)
        --code;
    if (code != m_boardCode) {
        m_ibtmo(m_ud, code);
        if (!Failed())
            m_boardCode = code;
    }
    return true;
}

// ibwrt asserts EOI with its last byte while EOT is on: only the piece that
// ends a message may do so, or the device takes each piece for a message.
void CSessionGPIB::EndWritesWithEoi(bool on) {
    if (m_ibeot == nullptr || on == m_eot)
        return;
    m_ibeot(m_ud, on ? 1 : 0);
    if (!Failed())
        m_eot = on;
}

ViStatus CSessionGPIB::Read(ViByte* buf, ViUInt32 count, ViUInt32* retCount) {
    return Transfer8(m_ibrd, buf, count, retCount, EndMark::None);
}

ViStatus CSessionGPIB::Write(const ViByte* buf, ViUInt32 count, ViUInt32* retCount) {
    return Transfer8(m_ibwrt, buf, count, retCount, EndMark::Last);
}

ViStatus CSessionGPIB::WritePart(const ViByte* buf, ViUInt32 count, ViUInt32* retCount) {
    return Transfer8(m_ibwrt, buf, count, retCount, EndMark::Never);
}

ViStatus CSessionGPIB::Clear() {
    if (m_module == nullptr)
        return VI_ERROR_LIBRARY_NFOUND;
    if (CloseConnection() != VI_SUCCESS)
        return VI_ERROR_CONN_LOST;
    const std::string resource = m_resource;
    if (OpenConnection(resource.c_str(), 0, GpibTimeoutMs(m_timeoutCode)) != VI_SUCCESS)
        return VI_ERROR_CONN_LOST;
    return VI_SUCCESS;
}

ViStatus CSessionGPIB::SetAttribute(ViAttr attr, ViAttrState value) {
    if (m_module == nullptr)
        return VI_ERROR_LIBRARY_NFOUND;
    if (attr != VI_ATTR_TMO_VALUE)
        return VI_ERROR_NSUP_ATTR;
    const int code = GpibTimeoutCode(static_cast<ViUInt32>(value));
    if (m_ud != -1) {
        m_ibtmo(m_ud, code);
        // A time-out the board refuses leaves the device's old one, which
        // the attribute goes on reporting: the caller reads back what holds.
        // The call itself succeeds, as callers of this library expect of it.
        if (Failed())
            return VI_SUCCESS;
    }
    m_timeoutCode = code;
    return VI_SUCCESS;
}

ViStatus CSessionGPIB::GetAttribute(ViAttr attr, void* value) {
    if (m_module == nullptr)
        return VI_ERROR_LIBRARY_NFOUND;
    if (attr != VI_ATTR_TMO_VALUE)
        return VI_ERROR_NSUP_ATTR;
    if (value != nullptr)
        *static_cast<ViUInt32*>(value) = GpibTimeoutMs(m_timeoutCode);
    return VI_SUCCESS;
}

ViStatus CSessionGPIB::ListResources(const char* expr, FindRecordCallback callback, void* context) {
    const std::string expression = expr != nullptr ? expr : "";
    if (!expression.empty() && expression != "GPIB" && expression != "GPIB?*")
        return VI_ERROR_RSRC_NFOUND;
    if (m_module == nullptr)
        return VI_ERROR_LIBRARY_NFOUND;
    std::uint16_t addresses[31];
    for (std::uint16_t i = 0; i < 30; ++i)
        addresses[i] = i;
    addresses[30] = kGpibNoAddr;
    for (int board = 0; board < 4; ++board) {
        std::uint16_t results[31] = {};
        m_sendIfc(board);
        m_findLstn(board, addresses, results, 31);
        if (Failed())
            continue;
        const int found = std::min(m_ibcnt(), 31);
        for (int i = 0; i < found; ++i) {
            const std::string resource = GpibListenerResource(board, results[i]);
            if (resource.empty() || OpenConnection(resource.c_str(), 0, 300) != VI_SUCCESS)
                continue;
            ViUInt32 n = 0;
            if (Write(reinterpret_cast<const ViByte*>("*IDN?\n"), 6, &n) != VI_SUCCESS) {
                (void)CloseConnection(); // a listener that takes no query is left out
                continue;
            }
            // One byte of the buffer is kept for the NUL that ends the reply.
            // A listener that does not answer is still listed, by its
            // address, with what it sent (n counts it, nothing when silent).
            char reply[100] = {};
            (void)Read(reinterpret_cast<ViByte*>(reply), sizeof reply - 1, &n);
            (void)CloseConnection(); // the listing goes on whatever the close said
            const std::string record = GpibIdentityRecord(resource, reply, std::min<std::size_t>(n, 99));
            if (callback != nullptr)
                callback(this, record.c_str(), context);
        }
    }
    return VI_SUCCESS;
}

} // namespace qevisa
