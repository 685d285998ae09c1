/*
 * Lets a caller talk in text lines to an instrument session that carries binary packets.
 * OpenConnection loads the dictionary library and opens the inner session through the resource
 * manager; both stay until CloseConnection. Write gathers text up to a terminator, has it parsed
 * into a packet and sends that; Read collects one whole packet, formats it as a line and hands it
 * out over as many calls as the caller's buffer needs. A partial packet and undelivered output
 * share the same packet buffer, so Read empties the output before it asks the inner session for
 * more. In raw mode the bytes pass straight through.
 */
#include "SessionKELS.h"

#include "ResourceManager.h"
#include "SessionExt.h"

#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string_view>
#include <thread>

namespace qevisa {

namespace {

constexpr const char* kKelsSuffix = "::KELS";

// Leaves the target untouched when the symbol is missing, so a chain of these joined by && stops
// at the first gap with the earlier targets already set.
template <typename F> bool KelsBind(void* module, const char* name, F& target) {
    void* symbol = ::dlsym(module, name);
    if (symbol == nullptr)
        return false;
    target = reinterpret_cast<F>(symbol);
    return true;
}

} // namespace

CSessionKELS::~CSessionKELS() {
    (void)CloseConnection();
}

// Binds into a local dictionary and stores it in the members only once every symbol was found.
ViStatus CSessionKELS::BindProtocolLibrary(const std::string& folder) {
    // The file name is fixed here; nothing of the resource string reaches it.
    const std::string path = (folder.empty() ? CSessionExt::OwnFolder() : folder) + "/libdorvane.so";
    WatchProcessEnd();
    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr)
        return VI_ERROR_LIBRARY_NFOUND;
    KelsDictionary dict;
    const bool bound = KelsBind(module, "OpenSession", m_openSession) &&
                       KelsBind(module, "ProtLoadFromFile", m_loadFromFile) &&
                       KelsBind(module, "GetErrorName", dict.getErrorName) &&
                       KelsBind(module, "GetCommandName", dict.getCommandName) &&
                       KelsBind(module, "GetParameterName", dict.getParameterName) &&
                       KelsBind(module, "GetCommandID", dict.getCommandID) &&
                       KelsBind(module, "GetParameterFract", dict.getParameterFract) &&
                       KelsBind(module, "GetParameterSize", dict.getParameterSize) &&
                       KelsBind(module, "GetParameterID", dict.getParameterID) &&
                       KelsBind(module, "CloseSession", m_closeSession);
    if (!bound) {
        ::dlclose(module);
        // The symbols bound before the missing one point into the module just unloaded; left set,
        // they could be called later.
        m_openSession = nullptr;
        m_loadFromFile = nullptr;
        m_closeSession = nullptr;
        return VI_ERROR_LIBRARY_NFOUND;
    }
    m_library = module;
    // Each open puts these settings back to their defaults, so attributes set before
    // OpenConnection do not survive it.
    m_splitWrite = false;
    m_showAll = false;
    m_raw = false;
    m_bodyMode = 0;
    m_terminator = '\n';
    (void)m_openSession(&dict.handle);
    (void)m_loadFromFile(dict.handle, "Protocol.xml");
    // Copied only now, because the copy must carry the handle that the library's OpenSession
    // filled in; CloseConnection hands that handle back.
    m_dict = dict;
    m_dictOpen = true;
    return VI_SUCCESS;
}

// The library is bound before the inner resource is opened, so without it the instrument is not
// touched. When a later step fails, the library stays loaded until CloseConnection, which the
// destructor also calls.
ViStatus CSessionKELS::OpenConnection(const char* rsrc, ViAccessMode mode, ViUInt32 timeout) {
    if (rsrc == nullptr)
        return VI_ERROR_INV_RSRC_NAME;
    std::string inner(rsrc);
    // Only the suffix is cut out, and the rest names the instrument's own resource:
    // "ASRL3::INSTR::KELS" opens "ASRL3::INSTR".
    const std::size_t at = inner.find(kKelsSuffix);
    if (at != std::string::npos)
        inner.erase(at, std::strlen(kKelsSuffix));
    const ViStatus bound = BindProtocolLibrary({});
    if (bound != VI_SUCCESS)
        return bound;
    if (m_manager == nullptr)
        return VI_ERROR_RSRC_NFOUND;
    ViSession handle = 0;
    const ViStatus status = m_manager->OpenSession(inner.c_str(), mode, timeout, &handle);
    if (status == VI_SUCCESS)
        m_inner = m_manager->Lookup(handle); // shared: a close elsewhere leaves it valid here
    return status;
}

// Gives up the library first, then the inner session. Each part is skipped when it is not held, so
// a second call, such as the destructor's after an explicit close, does nothing and succeeds.
ViStatus CSessionKELS::CloseConnection() {
    if (m_library != nullptr && ProcessEnding()) {
        // The dictionary library's state is gone at exit: calling it would
        // free its data twice. The process ends, so nothing is kept.
        m_dictOpen = false;
        m_dict = KelsDictionary{};
        m_library = nullptr;
    }
    if (m_library != nullptr) {
        if (m_dictOpen && m_closeSession != nullptr)
            (void)m_closeSession(m_dict.handle);
        m_dictOpen = false;
        m_dict = KelsDictionary{};
        ::dlclose(m_library);
        m_library = nullptr;
    }
    if (!m_inner)
        return VI_SUCCESS;
    // The member is emptied before the manager is called, while the local reference keeps the
    // session alive until its handle has been read and closed.
    std::shared_ptr<ISession> inner = std::move(m_inner);
    m_inner.reset();
    if (m_manager == nullptr)
        return VI_SUCCESS;
    return m_manager->Close(inner->GetHandle());
}

ViStatus CSessionKELS::SetAttribute(ViAttr attr, ViAttrState value) {
    switch (attr) {
    // Kept here and not passed on: it ends the text lines of this session, while the inner session
    // carries binary packets in which the same byte may occur anywhere.
    case VI_ATTR_TERMCHAR:
        m_terminator = static_cast<char>(value & 0xFF);
        return VI_SUCCESS;
    // Refused instead of falling to the default branch: an inner read that stopped at a
    // termination character would cut packets short.
    case VI_ATTR_TERMCHAR_EN:
        return VI_ERROR_NSUP_ATTR;
    case VI_ATTR_KELS_SPLIT_WRITE:
        m_splitWrite = value != 0;
        return VI_SUCCESS;
    case VI_ATTR_KELS_SHOW_ALL:
        m_showAll = value != 0;
        return VI_SUCCESS;
    case VI_ATTR_KELS_BODY_MODE:
        m_bodyMode = static_cast<std::int32_t>(value);
        return VI_SUCCESS;
    case VI_ATTR_KELS_RAW:
        m_raw = value != 0;
        return VI_SUCCESS;
    // Everything else, the time-out included, belongs to the inner session; before an open there
    // is none to ask.
    default:
        return m_inner ? m_inner->SetAttribute(attr, value) : VI_ERROR_NSUP_ATTR;
    }
}

ViStatus CSessionKELS::GetAttribute(ViAttr attr, void* value) {
    if (value == nullptr)
        return VI_ERROR_SYSTEM_ERROR;
    switch (attr) {
    case VI_ATTR_TERMCHAR:
        // One byte, as every session writes this attribute, not the
        // terminator sign-extended to 32 bits: VISA declares the attribute a
        // ViUInt8 and pyvisa hands a one-byte buffer for it, which four
        // bytes would overrun.
        *static_cast<ViUInt8*>(value) = static_cast<ViUInt8>(m_terminator);
        return VI_SUCCESS;
    // The direction of the last packet Read completed, not a fresh question to the inner session.
    case VI_ATTR_MONITOR_DIRECTION:
        *static_cast<ViInt32*>(value) = m_direction;
        return VI_SUCCESS;
    case VI_ATTR_KELS_SPLIT_WRITE:
        *static_cast<ViInt32*>(value) = m_splitWrite ? 1 : 0;
        return VI_SUCCESS;
    case VI_ATTR_KELS_SHOW_ALL:
        *static_cast<ViInt32*>(value) = m_showAll ? 1 : 0;
        return VI_SUCCESS;
    case VI_ATTR_KELS_BODY_MODE:
        *static_cast<ViInt32*>(value) = m_bodyMode;
        return VI_SUCCESS;
    case VI_ATTR_KELS_RAW:
        *static_cast<ViInt32*>(value) = m_raw ? 1 : 0;
        return VI_SUCCESS;
    default:
        return m_inner ? m_inner->GetAttribute(attr, value) : VI_ERROR_NSUP_ATTR;
    }
}

// Needs an open inner session, which Write has checked. In split mode the header and the body go
// as two writes with a pause of 1 ms between them, and a failed header write keeps the body from
// being sent.
ViStatus CSessionKELS::SendPacket(const std::vector<std::uint8_t>& packet) {
    ViUInt32 written = 0;
    if (!m_splitWrite)
        return m_inner->Write(packet.data(), static_cast<ViUInt32>(packet.size()), &written);
    ViStatus status = m_inner->Write(packet.data(), static_cast<ViUInt32>(kKelsHeaderSize), &written);
    if (status < VI_SUCCESS)
        return status;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return m_inner->Write(packet.data() + kKelsHeaderSize,
                          static_cast<ViUInt32>(packet.size() - kKelsHeaderSize), &written);
}

ViStatus CSessionKELS::Write(const ViByte* buf, ViUInt32 count, ViUInt32* retCount) {
    if (retCount != nullptr)
        *retCount = 0;
    if (!m_inner)
        return VI_ERROR_CONN_LOST;
    if (m_raw)
        return m_inner->Write(buf, count, retCount);
    if (buf == nullptr && count > 0)
        return VI_ERROR_SYSTEM_ERROR;
    const std::string_view bytes(reinterpret_cast<const char*>(buf), count);
    std::size_t start = 0;
    // A NUL ends a line just as the terminator does. One call may carry several lines or only part
    // of one: "ab\ncd" sends the packet for "ab" and keeps "cd" in m_pending, where the next
    // call's text is appended.
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != m_terminator && bytes[i] != '\0')
            continue;
        m_pending.append(bytes.substr(start, i - start));
        start = i + 1;
        std::vector<std::uint8_t> packet;
        const ViStatus parsed = ParsePacketText(m_pending, m_dict, m_terminator, packet);
        // Emptied before the result is looked at, so a line that was refused does not become the
        // start of the next one.
        m_pending.clear();
        if (parsed < VI_SUCCESS)
            return parsed;
        // Counted before the send, so a line whose sending fails is reported as taken. A line that
        // does not parse leaves the count at the end of the line before it.
        if (retCount != nullptr)
            *retCount = static_cast<ViUInt32>(i + 1);
        const ViStatus sent = SendPacket(packet);
        if (sent < VI_SUCCESS)
            return sent;
    }
    m_pending.append(bytes.substr(start));
    if (retCount != nullptr)
        *retCount = count;
    return VI_SUCCESS;
}

// Decoded text is gathered up to its terminator whatever the calls; raw
// bytes pass on with the instrument session's own end of message rule.
ViStatus CSessionKELS::WritePart(const ViByte* buf, ViUInt32 count, ViUInt32* retCount) {
    // Without an inner session this falls through to Write, which reports the lost connection.
    if (m_raw && m_inner)
        return m_inner->WritePart(buf, count, retCount);
    return Write(buf, count, retCount);
}

// The inner session does the actual transfers, so it too must count its time-out from the start of
// the caller's call.
void CSessionKELS::SetCallStart(std::chrono::steady_clock::time_point start) {
    CBaseSession::SetCallStart(start);
    if (m_inner)
        m_inner->SetCallStart(start);
}

// Falls back to 2000 ms when the inner session does not tell its time-out.
std::uint32_t CSessionKELS::BusyBoundMs() {
    ViUInt32 timeout = 0;
    if (m_inner->GetAttribute(VI_ATTR_TMO_VALUE, &timeout) != VI_SUCCESS)
        return 2000;
    return timeout;
}

// Hands out from one source per call, the text line first and the block only once the text is
// gone. A line of 12 characters read with a count of 5 comes as 5, 5 and 2. With nothing to
// deliver, the count stays at the 0 Read has set.
ViStatus CSessionKELS::Deliver(ViByte* buf, ViUInt32 count, ViUInt32* retCount, ViStatus status) {
    if (!m_output.empty()) {
        const std::size_t n = std::min<std::size_t>(count, m_output.size());
        if (n > 0)
            std::memcpy(buf, m_output.data(), n);
        m_output.erase(0, n);
        if (retCount != nullptr)
            *retCount = static_cast<ViUInt32>(n);
    } else if (m_position < m_total) {
        const std::size_t n = std::min<std::size_t>(count, m_total - m_position);
        if (n > 0)
            std::memcpy(buf, m_packet.data() + m_position, n);
        m_position += static_cast<std::uint32_t>(n);
        if (retCount != nullptr)
            *retCount = static_cast<ViUInt32>(n);
    }
    return status;
}

ViStatus CSessionKELS::Read(ViByte* buf, ViUInt32 count, ViUInt32* retCount) {
    if (retCount != nullptr)
        *retCount = 0;
    if (!m_inner)
        return VI_ERROR_CONN_LOST;
    if (m_raw)
        return m_inner->Read(buf, count, retCount);
    if (buf == nullptr && count > 0)
        return VI_ERROR_SYSTEM_ERROR;
    if (!m_output.empty() || m_position < m_total)
        return Deliver(buf, count, retCount, VI_SUCCESS);

    // Busy is the starting value so that a call resuming a packet whose header is already in
    // enters the body loop below. If 8 of 20 body bytes came before a time-out, the next call
    // skips the header and asks for the other 12.
    ViStatus status = VI_ERROR_RSRC_BUSY;
    if (m_received < kKelsHeaderSize) {
        // Header bytes that came are kept, whatever the read answered, so
        // the next read continues the same header.
        ViUInt32 got = 0;
        status = m_inner->Read(m_packet.data() + m_received,
                               static_cast<ViUInt32>(kKelsHeaderSize - m_received), &got);
        m_received += std::min<ViUInt32>(got, static_cast<ViUInt32>(kKelsHeaderSize - m_received));
        if (m_received < kKelsHeaderSize)
            return status;
        m_total = static_cast<std::uint32_t>(kKelsHeaderSize) + PacketU16(m_packet.data(), 6);
        // An equal position and total mean nothing to deliver; otherwise the check at the top of
        // the next Read would hand out a half-received packet as a block.
        m_position = m_total;
    }
    if (m_received < m_total || status == VI_ERROR_RSRC_BUSY) {
        // A monitor answers busy while nothing new arrived; the wait is
        // bounded by the inner session's time-out.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(BusyBoundMs());
        // Runs at least once, even with a time-out of 0. Only a busy answer repeats it; any other
        // status ends the wait at once.
        do {
            ViUInt32 got = 0;
            const ViUInt32 want = m_total - m_received;
            status = m_inner->Read(m_packet.data() + m_received, want, &got);
            m_received += std::min(got, want);
        } while (status == VI_ERROR_RSRC_BUSY && m_received < m_total &&
                 std::chrono::steady_clock::now() < deadline);
        if (status == VI_ERROR_RSRC_BUSY)
            status = m_received < m_total ? VI_ERROR_TMO : VI_SUCCESS;
    }
    if (m_received != m_total) {
        // A time-out keeps the bytes received so far for the next call. Any other ending drops the
        // partial packet, and the next call starts with a new header.
        if (status == VI_ERROR_TMO)
            return Deliver(buf, count, retCount, status);
        m_received = 0;
        m_total = 0;
        m_position = 0;
        return status;
    }
    m_direction = 2;
    // Stays 2 when the inner session does not know the attribute.
    ViInt32 direction = 2;
    if (m_inner->GetAttribute(VI_ATTR_MONITOR_DIRECTION, &direction) == VI_SUCCESS)
        m_direction = direction;
    const std::uint16_t expected = m_direction == 1 ? kKelsRequestStatus : 0;
    m_output = FormatPacketText(m_packet.data(), m_total, m_showAll, m_bodyMode, m_dict, expected);
    m_output.push_back(m_terminator);
    m_received = 0;
    const std::uint32_t bodyLen = m_total - static_cast<std::uint32_t>(kKelsHeaderSize);
    // Here the body, less its last two bytes, follows the text as a block of its own. Its "#" head
    // is written over the end of the header, already formatted by now, so that head and data lie
    // together. A body of 102 bytes gives n = 100 and the head "#3100"; the position is then 5
    // bytes before the body, and 105 bytes go out after the line.
    if (m_bodyMode == 2 && PacketU16(m_packet.data(), 2) == 6 && bodyLen > 2) {
        const std::uint32_t n = bodyLen - 2;
        const std::string digits = std::to_string(n);
        const std::string head = "#" + std::to_string(digits.size()) + digits;
        std::memcpy(m_packet.data() + kKelsHeaderSize - head.size(), head.data(), head.size());
        m_position = static_cast<std::uint32_t>(kKelsHeaderSize - head.size());
        m_total = static_cast<std::uint32_t>(kKelsHeaderSize) + n;
    } else {
        m_position = m_total;
    }
    // The inner read filled its count because that was the packet's size, not
    // because the caller's count cut anything: the line is whole. Passed on,
    // VI_SUCCESS_MAX_CNT would have VISA callers read on for a line never sent.
    if (status == VI_SUCCESS_MAX_CNT)
        status = VI_SUCCESS;
    return Deliver(buf, count, retCount, status);
}

ViStatus CSessionKELS::Clear() {
    // Total and position stay as they are: equal during a partial packet, so nothing counts as
    // undelivered, and apart while a block still waits.
    m_received = 0; // a partial packet goes; undelivered text and block stay
    return m_inner ? m_inner->Clear() : VI_ERROR_CONN_LOST;
}

ViStatus CSessionKELS::Flush(ViUInt16 mask) {
    return m_inner ? m_inner->Flush(mask) : VI_ERROR_CONN_LOST;
}

} // namespace qevisa
