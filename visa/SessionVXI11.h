// VXI-11 session (class INSTR over TCPIP): ONC remote procedure calls to the
// instrument's core channel, carried over a raw socket session of the
// library's own that is opened through the exported functions, so monitors
// of that socket see the calls. The core port comes from the portmapper.
#pragma once

#include "BaseSession.h"
#include "BcastUDP.h"
#include "Vxi11Rpc.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace qevisa {

class CSessionVXI11 : public CBaseSession, public CBcastUDP {
public:
    CSessionVXI11() = default;
    ~CSessionVXI11() override;

    [[nodiscard]] ViStatus OpenConnection(const char* rsrc, ViAccessMode mode, ViUInt32 timeout) override;
    [[nodiscard]] ViStatus CloseConnection() override;
    // VXI-11 instruments answering the portmapper's broadcast (UDP 9757 to 111).
    [[nodiscard]] ViStatus ListResources(const char* expr, FindRecordCallback callback,
                                         void* context) override;
    [[nodiscard]] ViStatus SetAttribute(ViAttr attr, ViAttrState value) override;
    [[nodiscard]] ViStatus GetAttribute(ViAttr attr, void* value) override;
    [[nodiscard]] ViStatus Read(ViByte* buf, ViUInt32 count, ViUInt32* retCount) override;
    [[nodiscard]] ViStatus Write(const ViByte* buf, ViUInt32 count, ViUInt32* retCount) override;
    [[nodiscard]] ViStatus WritePart(const ViByte* buf, ViUInt32 count, ViUInt32* retCount) override;

    // Makes the link to the resource's device; with a core port of 0 the
    // portmapper of the host is asked for it.
    [[nodiscard]] ViStatus Connect(const char* rsrc, ViUInt32 openTimeout, uint16_t corePort);
    // The core channel's port from the host's portmapper, or 0; the reply
    // is awaited for the portmapper's reply wait in all, and within the
    // reply deadline when one is set.
    uint16_t GetCorePort(const std::string& host);
    ViSession LinkSession() const { return m_link; }

    // Data bytes of one device_write at most.
    static constexpr ViUInt32 kMaxWrite = 65475;
    // Replies are awaited this much longer than the instrument may take.
    static constexpr ViUInt32 kReplyMarginMs = 1000;
    // How long the search waits for a link and for an instrument's identity.
    static constexpr ViUInt32 kIdentityWaitMs = 500;

protected:
    std::string HandleReply(const unsigned char* data, std::size_t length, int interfaceIndex,
                            const std::string& sender) override;
    std::size_t BuildRequest(unsigned char* buffer, std::size_t size) override;

private:
    // True when this discovery has listed the host (interface and sender).
    bool Listed(const std::string& host) const;
    // The find record of the instrument behind the resource, linked to at the
    // core port and asked for its identity, all within the wait; the empty
    // text when no link could be made.
    std::string IdentityRecord(const std::string& resource, uint16_t corePort, ViUInt32 waitMs);
    // The next GETPORT call; advances the transaction id (1000 to 1999).
    std::string NextGetPortCall(uint32_t& xid);
    // Sends the pieces, one write each; false drops the link.
    [[nodiscard]] ViStatus Send(ViSession session, const std::string& bytes);
    [[nodiscard]] ViStatus SendBytes(ViSession session, const ViByte* bytes, ViUInt32 count);
    // The caller's data in device_write calls; with ends the last carries END.
    [[nodiscard]] ViStatus WriteData(const ViByte* buf, ViUInt32 count, ViUInt32* retCount, bool ends);
    // One device_write of at most the link's maximum, with END when ends and
    // it takes the rest of the count; accepted is what the instrument took.
    // The reply is awaited for what is left of the time-out counted from start.
    [[nodiscard]] ViStatus WritePiece(const ViByte* buf, ViUInt32 count, bool ends, ViUInt32& accepted,
                                      std::chrono::steady_clock::time_point start);
    // Sets the link's socket wait for a reply the instrument may take ms for,
    // plus the margin.
    void AwaitReplyFor(ViUInt32 ms, ViUInt32 margin = kReplyMarginMs);
    // A reader of a reply on the link that awaits no piece of it beyond the
    // reply deadline, when one is set: a reply trickling in gets no more
    // time in all than one that comes at once.
    rpc::CReplyReader LinkReader(uint64_t bound);
    // The same on another session whose time-out is sessionTimeout.
    rpc::CReplyReader DeadlineReader(ViSession session, ViUInt32& sessionTimeout, uint64_t bound);
    // One read of their source: on the session, its time-out shortened to
    // the reply deadline when one is set, a connection lost under it not
    // made again.
    [[nodiscard]] ViStatus ReadBeforeDeadline(ViSession session, ViUInt32& sessionTimeout, ViByte* buf,
                                              ViUInt32 count, ViUInt32* got);
    // Sets the reply deadline to the time-out counted from start, unless one
    // is set or the time-out is infinite; true when it did (the caller
    // clears it at the call's end).
    [[nodiscard]] bool BoundReplies(ViUInt32 timeout, std::chrono::steady_clock::time_point start);
    // Makes the link again after a failure dropped it, within what is left
    // of the I/O time-out counted from start. A host or channel that does
    // not answer is tried again after a pause until that time is over, then
    // VI_ERROR_TMO; one that refuses gives VI_ERROR_CONN_LOST at once.
    [[nodiscard]] ViStatus Relink(std::chrono::steady_clock::time_point start);
    // Closes the link without a goodbye: its stream can no longer be trusted.
    void DropLink();
    // Makes link (0: none) the one attribute calls reach.
    void UseLink(ViSession link);

    // How the link was made, to make it again: cleared by CloseConnection.
    std::string m_resource;
    ViUInt32 m_openTimeout = 0;
    uint16_t m_givenPort = 0; // 0: the portmapper is asked
    // Changed only by the thread calling through the link, under the lock;
    // attribute calls on other threads use the link under it, so a failing
    // call never closes a link one of them is using.
    ViSession m_link = 0;
    // The link's socket session, as registered, for what it holds already;
    // used by the calling thread only, let go before the link is closed.
    std::shared_ptr<ISession> m_linkSocket;
    std::mutex m_linkLock;
    ViSession m_rm = 0;
    uint32_t m_linkId = 0;
    uint32_t m_maxRecvSize = kMaxWrite;
    std::atomic<ViUInt32> m_ioTimeout{kDefaultIoTimeout}; // set by attribute calls on any thread
    // What the caller set VI_ATTR_TERMCHAR_EN to; reads end at the
    // instrument's END either way.
    std::atomic<bool> m_termCharEn{true};
    ViUInt32 m_linkTimeout = 0; // set on the link's socket session
    uint32_t m_xid = 1000;
    std::vector<uint32_t> m_sentXids; // of this discovery's sockets, in order
    std::set<std::string> m_asked;    // interface, sender and port of this discovery's links
    // Interface and sender of the hosts this discovery has listed, added by its questions.
    mutable std::mutex m_listedLock;
    std::set<std::string> m_listed;
    // While set, no reply is awaited beyond it (a discovery's link).
    std::chrono::steady_clock::time_point m_replyDeadline{};
    // The last portmapper question went unanswered (no handshake, the host
    // unreachable, or no answer before its deadline), rather than being refused.
    bool m_portmapTimedOut = false;
};

} // namespace qevisa
