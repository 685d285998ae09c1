// Raw TCP socket session (class SOCKET): a plain TCP connection to an
// instrument port, re-established by itself when the instrument drops it.
#pragma once

#include "BaseSession.h"
#include "BcastUDP.h"
#include "ThreadObject.h"

#include <chrono>
#include <memory>
#include <netinet/in.h>
#include <string>
#include <vector>
#include <sys/types.h>

namespace qevisa {

class CSocketBuffer;

class CSessionTCPIP : public CBaseSession, public CBcastUDP {
public:
    CSessionTCPIP();
    ~CSessionTCPIP() override;

    [[nodiscard]] ViStatus OpenConnection(const char* rsrc, ViAccessMode mode, ViUInt32 timeout) override;
    [[nodiscard]] ViStatus CloseConnection() override;
    [[nodiscard]] ViStatus SetAttribute(ViAttr attr, ViAttrState value) override;
    [[nodiscard]] ViStatus GetAttribute(ViAttr attr, void* value) override;
    [[nodiscard]] ViStatus Read(ViByte* buf, ViUInt32 count, ViUInt32* retCount) override;
    [[nodiscard]] ViStatus Write(const ViByte* buf, ViUInt32 count, ViUInt32* retCount) override;
    [[nodiscard]] ViStatus Clear() override;
    [[nodiscard]] ViStatus SetBuf(ViUInt16 mask, ViUInt32 size) override;
    // Raw socket instruments answering the discovery datagram (UDP 8890 to 8889).
    [[nodiscard]] ViStatus ListResources(const char* expr, FindRecordCallback callback,
                                         void* context) override;

    // Re-establishes the connection to the stored peer address: attempts
    // start during 3000 ms, each waiting up to the open time-out.
    [[nodiscard]] ViStatus Reconnect();
    int LastSocketError() const { return m_lastError; }
    bool Buffered() const { return m_buffered; }
    // Obtains the storage of a receive ring, nullptr when there is no memory
    // for it; replaceable so that running out of memory can be tried.
    using RingStorage = std::unique_ptr<ViByte[]> (*)(ViUInt32 capacity);
    void SetRingStorage(RingStorage storage) { m_ringStorage = storage; }
    ViUInt32 BytesAhead() const override { return static_cast<ViUInt32>(m_aheadEnd - m_aheadBegin); }

protected:
    std::string HandleReply(const unsigned char* data, std::size_t length, int interfaceIndex,
                            const std::string& sender) override;
    std::size_t BuildRequest(unsigned char* buffer, std::size_t size) override;

private:
    [[nodiscard]] ViStatus ReadLoop(ViByte* buf, ViUInt32 count, ViUInt32& got);
    // One receive that waits for its first byte up to wait (none when it is
    // not above zero), a long wait in a slice of it: up to want bytes into
    // buf and, with spare, what else the socket holds, up to the spare
    // store's size, into the kept bytes (empty when it is called). As recv,
    // with errno set when it returns -1.
    ssize_t Receive(ViByte* buf, ViUInt32 want, std::chrono::steady_clock::duration wait, bool spare);
    // Puts bytes in front of the kept ones.
    void KeepInFront(const ViByte* from, std::size_t length);
    // A socket just connected: its receives wait in the kernel from now on;
    // sends and the receive thread keep to MSG_DONTWAIT.
    void Connected();
    // Hands out kept bytes up to count or their line feed; VI_SUCCESS when
    // the read goes on at the socket.
    [[nodiscard]] ViStatus TakeAhead(ViByte* buf, ViUInt32 count, ViUInt32& got);
    void CloseSocket();
    // The ring's storage from the heap, left unfilled.
    static std::unique_ptr<ViByte[]> NewRing(ViUInt32 capacity);

    // Bytes received beyond a read's count or behind its line feed, handed
    // out before the socket's: [m_aheadBegin, m_aheadEnd) of m_ahead.
    std::vector<ViByte> m_ahead;
    std::size_t m_aheadBegin = 0;
    std::size_t m_aheadEnd = 0;
    bool m_termChar = false;
    bool m_buffered = false;
    int m_socket = -1;
    int m_receiveWaitMs = -1; // the socket's receive time-out, -1 when unset
    sockaddr_in m_peer{};
    std::string m_host;
    ViUInt16 m_port = 0;
    int m_lastError = 0;
    CSafeObject m_lock; // guards the socket between caller and receive thread
    std::unique_ptr<CSocketBuffer> m_buffer;
    ViUInt32 m_readTimeout = 100000;
    ViUInt32 m_writeTimeout = 100000;
    ViUInt32 m_openTimeout = 5000;
    ViUInt32 m_readBufSize = 65535;
    RingStorage m_ringStorage = &NewRing;
};

} // namespace qevisa
