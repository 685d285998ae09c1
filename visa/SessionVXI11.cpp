#include "SessionVXI11.h"

#include "DiscoveryText.h"
#include "DrainDeadline.h"
#include "MonitorWaitLimit.h"
#include "NoReconnect.h"
#include "ResourceManager.h"
#include "SessionTCPIP.h"
#include "TrafficOnDemand.h"
#include "VisaText.h"
#include "Vxi11Rpc.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

namespace qevisa {

namespace {

constexpr ViUInt32 kWriteIoTimeout = 3000;
constexpr ViUInt32 kWriteLockTimeout = 3000;
constexpr ViUInt32 kLinkLockTimeout = 2000;
constexpr ViUInt32 kDestroyWaitMs = 2000;
// The portmapper's connect and reply waits of an open.
constexpr ViUInt32 kPortmapOpenMs = 3000;
constexpr ViUInt32 kPortmapReplyMs = 2000;
// The pause between attempts to make a link again within one call.
constexpr ViUInt32 kRelinkPauseMs = 100;
constexpr uint32_t kXidCreateLink = 1001;
constexpr uint32_t kXidWrite = 1002;
constexpr uint32_t kXidRead = 1003;
constexpr uint32_t kXidDestroy = 1006;
// Room for a reply's header, words and padding beside its data.
constexpr uint64_t kReplyOverhead = 4096;
// Data of a device_write up to this size travel in one write with the call.
constexpr ViUInt32 kOneWriteBytes = 4096;
// Bytes of an identity answer used in a find record.
constexpr ViUInt32 kIdentityBytes = 1000;

// The links' sockets are opened through the manager without opening it as a
// caller: a caller's close of the manager counts the callers' opens only.
[[nodiscard]] ViStatus SharedManager(ViSession* rm) {
    CResourceManager* manager = DefaultRM();
    if (manager == nullptr)
        return VI_ERROR_SYSTEM_ERROR;
    *rm = manager->GetHandle();
    return VI_SUCCESS;
}

// Milliseconds from now to the time point (negative when it has passed),
// rounded up: a wait given this many milliseconds ends at the time point or
// after it, never a fraction of a millisecond before, so a call that says
// "time-out" has always had its whole time.
long long MsUntil(std::chrono::steady_clock::time_point when) {
    return std::chrono::ceil<std::chrono::milliseconds>(when - std::chrono::steady_clock::now()).count();
}

std::string CoreCall(uint32_t xid, uint32_t procedure, std::initializer_list<uint32_t> words) {
    std::string call = rpc::CallHeader(xid, rpc::kCoreProgram, rpc::kCoreVersion, procedure);
    for (uint32_t w : words)
        rpc::PutWord(call, w);
    return call;
}

// A core call's record as it goes out: its mark, which counts the call and
// `data` bytes with their padding that the caller sends behind it, then the
// call. The mark goes into the room the call was made with: a query's calls
// are made with one allocation each.
std::string CoreRecord(uint32_t xid, uint32_t procedure, std::initializer_list<uint32_t> words,
                       uint32_t data = 0) {
    std::string record = CoreCall(xid, procedure, words);
    record.insert(0, rpc::RecordMark(static_cast<uint32_t>(record.size()) + data + rpc::PadLength(data)));
    return record;
}

// The fields of an identity answer split at commas, trimmed and free of
// control characters; missing ones empty.
std::string IdentityField(const std::string& text, int n) {
    std::size_t start = 0;
    for (int i = 0; i < n; ++i) {
        const std::size_t comma = text.find(',', start);
        if (comma == std::string::npos)
            return {};
        start = comma + 1;
    }
    const std::size_t end = text.find(',', start);
    return Printable(
        Trim(std::string_view(text).substr(start, end == std::string::npos ? text.npos : end - start)));
}

} // namespace

CSessionVXI11::~CSessionVXI11() {
    (void)CloseConnection(); // a destructor has no one to tell
}

ViStatus CSessionVXI11::OpenConnection(const char* rsrc, ViAccessMode, ViUInt32 timeout) {
    m_ioTimeout = kDefaultIoTimeout;
    return Connect(rsrc, timeout, 0);
}

ViStatus CSessionVXI11::Relink(std::chrono::steady_clock::time_point start) {
    if (m_link != 0)
        return VI_SUCCESS;
    // A link dropped after a failed call is made afresh the way it was made
    // first, as the socket session re-establishes its connection; a session
    // closed or never linked has nothing to make again.
    if (m_resource.empty())
        return VI_ERROR_CONN_LOST;
    const std::string resource = m_resource;
    const ViUInt32 openTimeout = m_openTimeout;
    const ViUInt32 wait = openTimeout == 0 ? kDefaultIoTimeout : openTimeout;
    // A deadline set by the caller (a search's question) is kept as it is:
    // one attempt within it.
    const bool ownDeadline = m_replyDeadline == std::chrono::steady_clock::time_point{};
    for (;;) {
        // Making it is part of the caller's call, and its time-out bounds both.
        if (TimeOver(m_ioTimeout, start))
            return VI_ERROR_TMO;
        const ViUInt32 left = TimeLeft(m_ioTimeout, start);
        const bool bounded = ownDeadline && left != VI_TMO_INFINITE;
        if (bounded)
            m_replyDeadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(left);
        m_portmapTimedOut = false;
        const ViStatus status = Connect(resource.c_str(), std::min(wait, left), m_givenPort);
        if (bounded)
            m_replyDeadline = {};
        m_openTimeout = openTimeout; // the next link is made as the first was
        if (status == VI_SUCCESS)
            return VI_SUCCESS;
        // A peer that refuses at once is the lost connection. One that does
        // not answer (a portmapper or core silent, or a host the network no
        // longer reaches, which fails at once while its address stays
        // unresolved) may answer a moment later: the link is tried again,
        // after a pause, until the call's time is over, and only then is
        // the call's time-out reported.
        const bool unanswered = status == VI_ERROR_TMO || m_portmapTimedOut;
        if (!unanswered)
            return TimeOver(m_ioTimeout, start) ? VI_ERROR_TMO : VI_ERROR_CONN_LOST;
        if (!ownDeadline || m_ioTimeout == VI_TMO_IMMEDIATE)
            return VI_ERROR_TMO;
        std::this_thread::sleep_for(
            std::chrono::milliseconds(std::min(kRelinkPauseMs, TimeLeft(m_ioTimeout, start))));
    }
}

ViStatus CSessionVXI11::ListResources(const char* expr, FindRecordCallback callback, void* context) {
    m_sentXids.clear();
    m_asked.clear();
    {
        const std::lock_guard<std::mutex> lock(m_listedLock);
        m_listed.clear();
    }
    return Discover(this, expr, callback, context, 9757, 111);
}

std::string CSessionVXI11::NextGetPortCall(uint32_t& xid) {
    xid = m_xid;
    m_xid = (m_xid + 1) % 1000 + 1000;
    return rpc::GetPortCall(xid);
}

std::size_t CSessionVXI11::BuildRequest(unsigned char* buffer, std::size_t size) {
    uint32_t xid = 0;
    const std::string call = NextGetPortCall(xid);
    if (size < call.size())
        return 0;
    // The discovery builds one request per socket, in socket order: an answer
    // counts only with the id sent on its own socket.
    m_sentXids.push_back(xid);
    std::memcpy(buffer, call.data(), call.size());
    return call.size();
}

std::string CSessionVXI11::HandleReply(const unsigned char* data, std::size_t length, int interfaceIndex,
                                       const std::string& sender) {
    if (interfaceIndex < 0 || static_cast<std::size_t>(interfaceIndex) >= m_sentXids.size() ||
        !IsDottedIPv4(sender))
        return {};
    const uint16_t port =
        rpc::GetPortReply(data, length, m_sentXids[static_cast<std::size_t>(interfaceIndex)]);
    if (port == 0)
        return {};
    // An answer is linked to once, however often it comes, and a host once
    // it is listed. Another answer of a host whose link could not be made
    // (a dead port first, or a forged answer ahead of the host's own) is
    // asked in its own right. Links are made many at once, so hosts that
    // hold their links silent cannot use up the discovery's time before the
    // instruments behind later answers are asked.
    const std::string host = std::to_string(interfaceIndex) + " " + sender;
    if (Listed(host) || !m_asked.insert(host + " " + std::to_string(port)).second)
        return {};
    const std::string resource = "TCPIP" + std::to_string(interfaceIndex) + "::" + sender + "::inst0::INSTR";
    Ask([this, host, resource, port] {
        // Each link, from its making to its end, waits no longer than the
        // identity wait, or its share of the discovery's time when many
        // hosts wait to be asked, and none starts once that time is over.
        // This session is used only while the discovery waits for the
        // question: one that ran over the discovery's end ends on its own.
        long long wait = 0;
        bool listed = false;
        if (!CDiscoveryQuestions::Attached([&] {
                wait = QuestionMs(kIdentityWaitMs);
                listed = wait > 0 && Listed(host);
            }) ||
            wait <= 0 || listed)
            return std::string();
        CSessionVXI11 link;
        std::string record = link.IdentityRecord(resource, port, static_cast<ViUInt32>(wait));
        if (!record.empty() && !CDiscoveryQuestions::Attached([&] {
                const std::lock_guard<std::mutex> lock(m_listedLock);
                m_listed.insert(host);
            }))
            return std::string();
        return record;
    });
    return {};
}

bool CSessionVXI11::Listed(const std::string& host) const {
    const std::lock_guard<std::mutex> lock(m_listedLock);
    return m_listed.count(host) != 0;
}

std::string CSessionVXI11::IdentityRecord(const std::string& resource, uint16_t corePort, ViUInt32 waitMs) {
    // A search makes many such links at once, each within its short wait: a
    // link makes no traffic block of its own, yet a monitor already watching
    // its socket sees its traffic. Such a monitor may hold each record only
    // briefly, and only within the first half of the wait: the rest is the
    // link's own, for its exchange on a loaded machine.
    const CTrafficOnDemand::Scope onDemand;
    m_replyDeadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    const CMonitorWaitLimit::Scope monitorsWait(m_replyDeadline - std::chrono::milliseconds(waitMs / 2));
    ViUInt32 count = 0;
    std::string answer(kIdentityBytes, '\0');
    const bool linked = Connect(resource.c_str(), waitMs, corePort) == VI_SUCCESS;
    if (linked) {
        m_ioTimeout = waitMs;
        static const ViByte kQuery[] = "*IDN?\n";
        if (Write(kQuery, 6, &count) < 0 ||
            Read(reinterpret_cast<ViByte*>(answer.data()), kIdentityBytes, &count) < 0)
            count = 0;
        (void)CloseConnection(); // the identity read is what the record needs
    }
    m_replyDeadline = {};
    if (!linked)
        return {};
    answer.resize(std::min<ViUInt32>(count, kIdentityBytes - 1));
    return resource + "\n" + IdentityField(answer, 0) + "\n" + IdentityField(answer, 1) + "\n" +
           IdentityField(answer, 2) + "\n";
}

ViStatus CSessionVXI11::Send(ViSession session, const std::string& bytes) {
    return SendBytes(session, reinterpret_cast<const ViByte*>(bytes.data()),
                     static_cast<ViUInt32>(bytes.size()));
}

ViStatus CSessionVXI11::SendBytes(ViSession session, const ViByte* bytes, ViUInt32 count) {
    const CNoReconnect::Scope lostStaysLost;
    ViUInt32 sent = 0;
    const ViStatus status = viWrite(session, bytes, count, &sent);
    if (status < 0)
        return status;
    return sent == count ? VI_SUCCESS : VI_ERROR_IO;
}

void CSessionVXI11::AwaitReplyFor(ViUInt32 ms, ViUInt32 margin) {
    ViUInt32 wait = ms >= VI_TMO_INFINITE - margin ? VI_TMO_INFINITE : ms + margin;
    if (m_replyDeadline != std::chrono::steady_clock::time_point{}) {
        wait = static_cast<ViUInt32>(std::clamp<long long>(MsUntil(m_replyDeadline), 1, wait));
    }
    if (m_link != 0 && wait != m_linkTimeout && viSetAttribute(m_link, VI_ATTR_TMO_VALUE, wait) == VI_SUCCESS)
        m_linkTimeout = wait;
}

void CSessionVXI11::UseLink(ViSession link) {
    // Looked up outside the lock: the manager's own lock is never taken
    // under it.
    std::shared_ptr<ISession> socket;
    if (CResourceManager* manager = DefaultRM(); manager != nullptr && link != 0)
        socket = manager->Lookup(link);
    {
        const std::lock_guard<std::mutex> lock(m_linkLock);
        m_link = link;
        m_linkSocket.swap(socket);
    }
    // The previous link's session is let go here, before its close.
}

void CSessionVXI11::DropLink() {
    // Attribute calls see no link from here on; one that reached the link
    // before has its answer before the link is closed.
    const ViSession link = m_link;
    UseLink(0);
    if (link != 0) {
        // Dropped under a call, the link is closed within what is left of it.
        const CDrainDeadline::Scope bound(m_replyDeadline);
        viClose(link);
    }
    m_rm = 0;
    m_linkTimeout = 0;
}

// The words of a reply, which its socket mostly holds whole after the first
// read, are then taken in one read rather than one each: every read through
// the library's interface costs its look-up, the hook's traffic block and
// the clock.
rpc::CReplyReader CSessionVXI11::LinkReader(uint64_t bound) {
    // Made for each call of a query: the link's session is the one kept
    // since the link was made, and neither function takes memory of its own.
    rpc::CReplyReader::Ready ready;
    if (ISession* socket = m_linkSocket.get())
        ready = [socket] { return socket->BytesAhead(); };
    return rpc::CReplyReader(
        [this](ViByte* buf, ViUInt32 count, ViUInt32* got) {
            return ReadBeforeDeadline(m_link, m_linkTimeout, buf, count, got);
        },
        bound, std::move(ready));
}

rpc::CReplyReader CSessionVXI11::DeadlineReader(ViSession session, ViUInt32& sessionTimeout, uint64_t bound) {
    rpc::CReplyReader::Ready ready;
    if (CResourceManager* manager = DefaultRM()) {
        if (std::shared_ptr<ISession> socket = manager->Lookup(session))
            ready = [socket] { return socket->BytesAhead(); };
    }
    return rpc::CReplyReader(
        [this, session, &sessionTimeout](ViByte* buf, ViUInt32 count, ViUInt32* got) {
            return ReadBeforeDeadline(session, sessionTimeout, buf, count, got);
        },
        bound, std::move(ready));
}

ViStatus CSessionVXI11::ReadBeforeDeadline(ViSession session, ViUInt32& sessionTimeout, ViByte* buf,
                                           ViUInt32 count, ViUInt32* got) {
    if (m_replyDeadline != std::chrono::steady_clock::time_point{}) {
        const long long left = MsUntil(m_replyDeadline);
        if (left <= 0) {
            *got = 0;
            return VI_ERROR_TMO;
        }
        const auto wait = static_cast<ViUInt32>(left);
        if ((sessionTimeout == 0 || wait < sessionTimeout) &&
            viSetAttribute(session, VI_ATTR_TMO_VALUE, wait) == VI_SUCCESS)
            sessionTimeout = wait;
    }
    // A connection closed under the call is reported at once: a new one
    // would carry neither the link nor the call, and the next call makes the
    // link anew.
    const CNoReconnect::Scope lostStaysLost;
    return viRead(session, buf, count, got);
}

bool CSessionVXI11::BoundReplies(ViUInt32 timeout, std::chrono::steady_clock::time_point start) {
    if (m_replyDeadline != std::chrono::steady_clock::time_point{} || timeout == VI_TMO_INFINITE)
        return false;
    m_replyDeadline = start + std::chrono::milliseconds(timeout);
    return true;
}

uint16_t CSessionVXI11::GetCorePort(const std::string& host) {
    // An open asks the portmapper with waits of its own. A link made again
    // within a read or write asks it within what is left of that call's
    // time-out: an instrument gone from the network costs the call its
    // time-out, not the portmapper's waits.
    ViUInt32 openWait = kPortmapOpenMs;
    ViUInt32 replyWait = kPortmapReplyMs;
    const bool bounded = m_replyDeadline != std::chrono::steady_clock::time_point{};
    m_portmapTimedOut = false;
    if (bounded) {
        const long long left = MsUntil(m_replyDeadline);
        if (left <= 0) {
            m_portmapTimedOut = true;
            return 0;
        }
        openWait = static_cast<ViUInt32>(std::min<long long>(openWait, left));
    }
    ViSession rm = 0;
    ViSession socket = 0;
    if (SharedManager(&rm) != VI_SUCCESS)
        return 0;
    const std::string resource = "TCPIP::" + host + "::111::SOCKET";
    const ViStatus opened = viOpen(rm, resource.c_str(), 1, openWait, &socket);
    if (opened != VI_SUCCESS) {
        m_portmapTimedOut = opened == VI_ERROR_TMO;
        return 0;
    }
    if (bounded)
        replyWait = static_cast<ViUInt32>(std::clamp<long long>(MsUntil(m_replyDeadline), 1, replyWait));
    ViUInt32 socketTimeout = 0;
    if (viSetAttribute(socket, VI_ATTR_TMO_VALUE, replyWait) == VI_SUCCESS)
        socketTimeout = replyWait;
    // The reply wait bounds the question and its whole reply: a portmapper
    // trickling its reply in gets no more time than one that stays silent.
    const auto callersDeadline = m_replyDeadline;
    const auto replyEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(replyWait);
    m_replyDeadline = bounded ? std::min(callersDeadline, replyEnd) : replyEnd;
    uint32_t xid = 0;
    const std::string call = NextGetPortCall(xid);
    ViStatus status = Send(socket, rpc::RecordMark(static_cast<uint32_t>(call.size())));
    if (status == VI_SUCCESS)
        status = Send(socket, call);
    uint16_t port = 0;
    if (status == VI_SUCCESS) {
        rpc::CReplyReader reader = DeadlineReader(socket, socketTimeout, kReplyOverhead);
        uint32_t word = 0;
        status = reader.Begin(xid, rpc::kGetPortReplyBytes);
        if (status == VI_SUCCESS)
            status = reader.Word(word);
        if (status == VI_SUCCESS && reader.Finish() == VI_SUCCESS && word >= 1 && word <= 65535)
            port = static_cast<uint16_t>(word);
    }
    m_replyDeadline = callersDeadline;
    m_portmapTimedOut = status == VI_ERROR_TMO;
    viClose(socket);
    return port;
}

ViStatus CSessionVXI11::Connect(const char* rsrc, ViUInt32 openTimeout, uint16_t corePort) {
    DropLink();
    const std::vector<std::string> parts = SplitRsrc(rsrc != nullptr ? rsrc : "");
    if (parts.size() < 3)
        return VI_ERROR_INV_RSRC_NAME;
    ViStatus status = SharedManager(&m_rm);
    if (status != VI_SUCCESS)
        return status;
    const std::string device = parts.size() > 3 ? parts[2] : "inst0";
    const uint16_t givenPort = corePort;
    if (corePort == 0)
        corePort = GetCorePort(parts[1]);
    if (corePort == 0) {
        m_rm = 0;
        return VI_ERROR_INV_RSRC_NAME; // no portmapper, or no core channel registered there
    }
    const std::string core = parts[0] + "::" + parts[1] + "::" + std::to_string(corePort) + "::SOCKET";
    // The open time-out bounds the link's making, its connect and the
    // create_link reply together (0 stands for the default wait).
    const ViUInt32 wait = openTimeout == 0 ? kDefaultIoTimeout : openTimeout;
    const bool bounded = m_replyDeadline == std::chrono::steady_clock::time_point{};
    if (bounded)
        m_replyDeadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait);
    ViSession link = 0;
    status = viOpen(m_rm, core.c_str(), 1, wait, &link);
    if (status != VI_SUCCESS) {
        if (bounded)
            m_replyDeadline = {};
        m_rm = 0;
        return status;
    }
    UseLink(link);
    AwaitReplyFor(wait);

    std::string call = CoreCall(kXidCreateLink, rpc::kCreateLink,
                                {0u, 0u, kLinkLockTimeout, static_cast<uint32_t>(device.size())});
    const uint32_t pad = rpc::PadLength(static_cast<uint32_t>(device.size()));
    // The call goes out in one piece: one segment, and a server that reads
    // a record at a time is not left waiting on its first piece for the rest.
    status = Send(m_link, rpc::RecordMark(static_cast<uint32_t>(call.size() + device.size() + pad)) + call +
                              device + std::string(pad, '\0'));
    rpc::CreateLinkReply reply;
    if (status == VI_SUCCESS) {
        rpc::CReplyReader reader = LinkReader(kReplyOverhead);
        status = reader.Begin(kXidCreateLink, rpc::kCreateLinkReplyBytes);
        if (status == VI_SUCCESS)
            status = rpc::ReadCreateLinkReply(reader, reply);
    }
    if (bounded)
        m_replyDeadline = {};
    if (status == VI_SUCCESS && reply.error != 0)
        status = VI_ERROR_RSRC_BUSY;
    if (status != VI_SUCCESS) {
        DropLink();
        return status;
    }
    m_linkId = reply.linkId;
    m_maxRecvSize = std::max<uint32_t>(reply.maxRecvSize, 1);
    m_resource = rsrc;
    m_openTimeout = openTimeout;
    m_givenPort = givenPort;
    return VI_SUCCESS;
}

ViStatus CSessionVXI11::CloseConnection() {
    bool bounded = false;
    if (m_link != 0) {
        // The goodbye's reply is awaited as any reply, for the session's
        // time-out in all, however it trickles in; an infinite one does not
        // hold the close for good.
        const ViUInt32 timeout = m_ioTimeout;
        const ViUInt32 wait = timeout == VI_TMO_INFINITE ? kDestroyWaitMs : timeout;
        bounded = BoundReplies(wait, std::chrono::steady_clock::now());
        AwaitReplyFor(wait, 0);
        if (Send(m_link, CoreRecord(kXidDestroy, rpc::kDestroyLink, {m_linkId})) == VI_SUCCESS) {
            rpc::CReplyReader reader = LinkReader(kReplyOverhead);
            uint32_t error = 0;
            if (reader.Begin(kXidDestroy, rpc::kDestroyReplyBytes) == VI_SUCCESS)
                (void)rpc::ReadDestroyReply(reader, error); // the link is dropped below whatever it says
        }
    }
    DropLink();
    if (bounded)
        m_replyDeadline = {};
    m_resource.clear();
    return VI_SUCCESS;
}

ViStatus CSessionVXI11::Write(const ViByte* buf, ViUInt32 count, ViUInt32* retCount) {
    return WriteData(buf, count, retCount, true);
}

ViStatus CSessionVXI11::WritePart(const ViByte* buf, ViUInt32 count, ViUInt32* retCount) {
    return WriteData(buf, count, retCount, false);
}

ViStatus CSessionVXI11::WriteData(const ViByte* buf, ViUInt32 count, ViUInt32* retCount, bool ends) {
    if (retCount != nullptr)
        *retCount = 0;
    // The exported functions refuse this first; kept for callers of the
    // session itself, before the link is made or used: nothing is sent.
    if (buf == nullptr && count > 0)
        return VI_ERROR_USER_BUF;
    if (count == 0 && !ends)
        return VI_SUCCESS; // nothing to send and no end to mark
    const auto start = OperationStart();
    if (const ViStatus linked = Relink(start); linked != VI_SUCCESS)
        return linked;
    // Data longer than one call carries go in pieces; only the piece that
    // ends the caller's message carries END, and the caller learns the whole
    // count or an error, never a part as success.
    const bool bounded = BoundReplies(m_ioTimeout, start);
    ViUInt32 done = 0;
    ViStatus status = VI_SUCCESS;
    do {
        ViUInt32 accepted = 0;
        status = WritePiece(buf + done, count - done, ends, accepted, start);
        done += accepted;
        if (retCount != nullptr)
            *retCount = done;
        if (status == VI_SUCCESS && accepted == 0 && done < count)
            status = VI_ERROR_IO; // the instrument takes nothing more
    } while (status == VI_SUCCESS && done < count);
    if (bounded)
        m_replyDeadline = {};
    return status;
}

ViStatus CSessionVXI11::WritePiece(const ViByte* buf, ViUInt32 count, bool ends, ViUInt32& accepted,
                                   std::chrono::steady_clock::time_point start) {
    accepted = 0;
    // The caller's time-out bounds the write as it bounds a read: the reply
    // is awaited only for what is left of it.
    if (TimeOver(m_ioTimeout, start))
        return VI_ERROR_TMO;
    const ViUInt32 wait = TimeLeft(m_ioTimeout, start);
    const ViUInt32 n = std::min({count, kMaxWrite, m_maxRecvSize});
    const uint32_t flags = ends && n == count ? rpc::kFlagEnd : 0;
    const uint32_t pad = rpc::PadLength(n);
    std::string record =
        CoreRecord(kXidWrite, rpc::kDeviceWrite, {m_linkId, kWriteIoTimeout, kWriteLockTimeout, flags, n}, n);
    AwaitReplyFor(wait, 0);
    ViStatus status = VI_SUCCESS;
    if (n <= kOneWriteBytes) {
        // A short call goes out in one piece: one segment, one wake-up of the instrument.
        record.reserve(record.size() + n + pad);
        record.append(reinterpret_cast<const char*>(buf), n);
        record.append(pad, '\0');
        status = Send(m_link, record);
    } else {
        status = Send(m_link, record);
        if (status == VI_SUCCESS)
            status = SendBytes(m_link, buf, n);
        if (status == VI_SUCCESS && pad > 0)
            status = Send(m_link, std::string(pad, '\0'));
    }
    uint32_t error = 0;
    uint32_t size = 0;
    if (status == VI_SUCCESS) {
        rpc::CReplyReader reader = LinkReader(kReplyOverhead);
        status = reader.Begin(kXidWrite, rpc::kWriteReplyBytes);
        if (status == VI_SUCCESS)
            status = rpc::ReadWriteReply(reader, n, error, size);
    }
    if (status != VI_SUCCESS) {
        DropLink(); // a reply may still come and pass for the next call's
        return status;
    }
    accepted = size;
    return rpc::WriteStatus(error);
}

ViStatus CSessionVXI11::Read(ViByte* buf, ViUInt32 count, ViUInt32* retCount) {
    if (retCount != nullptr)
        *retCount = 0;
    // The exported functions refuse this first; kept for callers of the
    // session itself, before the link is made or used: no reply is left
    // behind on it.
    if (buf == nullptr && count > 0)
        return VI_ERROR_USER_BUF;
    const auto start = OperationStart();
    if (const ViStatus linked = Relink(start); linked != VI_SUCCESS)
        return linked;
    // What is left of the caller's time-out: a read the hook moves in pieces
    // ends when that has passed, not a whole time-out after each piece.
    if (TimeOver(m_ioTimeout, start))
        return VI_ERROR_TMO;
    const ViUInt32 ioTimeout = TimeLeft(m_ioTimeout, start);
    const std::string call = CoreRecord(kXidRead, rpc::kDeviceRead, {m_linkId, count, ioTimeout, 0u, 0u, 0u});
    // The caller waits the I/O time-out, no longer: an instrument that says
    // nothing, or trickles its reply, costs no more than one that answers
    // with its time-out.
    const bool bounded = BoundReplies(m_ioTimeout, start);
    AwaitReplyFor(ioTimeout, 0);
    ViStatus status = Send(m_link, call);
    uint32_t error = 0;
    uint32_t reason = 0;
    ViUInt32 got = 0;
    if (status == VI_SUCCESS) {
        rpc::CReplyReader reader = LinkReader(uint64_t{count} + kReplyOverhead);
        status = reader.Begin(kXidRead, rpc::kReadReplyBytes);
        if (status == VI_SUCCESS)
            status = rpc::ReadReadReply(reader, buf, count, error, reason, got);
    }
    if (status != VI_SUCCESS)
        DropLink();
    if (bounded)
        m_replyDeadline = {};
    if (retCount != nullptr)
        *retCount = got;
    if (status != VI_SUCCESS)
        return status;
    return rpc::ReadStatus(error, reason, got, count);
}

// The other attributes are the link's. While a failure has left the session
// without a link (the next read or write makes it again), a socket session
// not connected answers them: the link's attributes do not depend on its
// connection, so the caller sees the same answers as before the failure,
// also on another thread while a failing call drops the link and the next
// one makes it again.
ViStatus CSessionVXI11::SetAttribute(ViAttr attr, ViAttrState value) {
    switch (attr) {
    case VI_ATTR_TMO_VALUE:
        m_ioTimeout = static_cast<ViUInt32>(value);
        return VI_SUCCESS;
    case VI_ATTR_TERMCHAR_EN:
        // The link carries RPC records: stopping its reads at a line feed
        // would cut them, so the link's own termination stays off. A
        // device_read never asks the instrument to stop at a termination
        // character, so reads end at the instrument's END whatever is set
        // here: "off" is what the wire does, and "on" changes nothing either.
        // The value is kept so that it reads back as set.
        m_termCharEn = value != 0;
        return VI_SUCCESS;
    default:
        break;
    }
    {
        // Held for the call: the link cannot be closed under it.
        const std::lock_guard<std::mutex> lock(m_linkLock);
        if (m_link != 0)
            return viSetAttribute(m_link, attr, value);
    }
    return CSessionTCPIP().SetAttribute(attr, value);
}

ViStatus CSessionVXI11::GetAttribute(ViAttr attr, void* value) {
    switch (attr) {
    case VI_ATTR_TERMCHAR_EN:
        if (value == nullptr)
            return VI_ERROR_NSUP_ATTR_STATE;
        *static_cast<ViBoolean*>(value) = m_termCharEn ? VI_TRUE : VI_FALSE;
        return VI_SUCCESS;
    case VI_ATTR_TMO_VALUE:
        if (value == nullptr)
            return VI_ERROR_NSUP_ATTR_STATE;
        *static_cast<ViUInt32*>(value) = m_ioTimeout;
        return VI_SUCCESS;
    default:
        break;
    }
    {
        const std::lock_guard<std::mutex> lock(m_linkLock);
        if (m_link != 0)
            return viGetAttribute(m_link, attr, value);
    }
    return CSessionTCPIP().GetAttribute(attr, value);
}

} // namespace qevisa
