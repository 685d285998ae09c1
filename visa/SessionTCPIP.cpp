#include "SessionTCPIP.h"

#include "DiscoveryText.h"
#include "DrainDeadline.h"
#include "NoReconnect.h"
#include "SearchStop.h"
#include "SocketBuffer.h"
#include "VisaText.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/tcp.h>
#include <new>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/uio.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace qevisa {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kReceiveBuffer = 65535;
constexpr ViUInt8 kTermChar = '\n';
constexpr auto kReconnectWindow = std::chrono::milliseconds(3000);
constexpr auto kReconnectPause = std::chrono::milliseconds(200);
// The longest a read's receive waits at once before it looks at the clock
// again: the kernel rounds a longer receive time-out up to a coarser tick
// (a 5 s one may end a quarter of a second late).
constexpr int kReceiveWaitMs = 50;
// A shorter wait is made with a timer of its own instead: the receive
// time-out ends on a scheduler tick, up to two ticks after it was due
// (several milliseconds), which at the end of a read would make the read end
// that late. A wait of a slice from this much before the end still ends
// before it.
constexpr auto kExactWait = std::chrono::milliseconds(2 * kReceiveWaitMs);
// What one receive may take beyond the bytes a read asks for: about all the
// socket's receive buffer holds. A caller reading a long reply in small
// pieces then finds most of them here instead of making a system call for
// each, and a receive that got less than a piece is not followed by another
// for the piece's last few bytes.
constexpr std::size_t kSpareBytes = 65536;
// A read asking for more than the spare store holds receives only into the
// caller's buffer: each byte the store takes in is copied once more when a
// later read hands it out, while so large a read already moves as much per
// system call as the store would add (read whole, the block's reads in
// megabyte pieces had each left up to 64 KiB in the store for the next to
// copy).
constexpr ViUInt32 kDirectReadBytes = kSpareBytes;

long long ElapsedMs(Clock::time_point since) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count();
}

// Milliseconds left of a time-out, for poll (at least 0, at most INT_MAX).
int RemainingMs(Clock::time_point since, ViUInt32 timeout) {
    const long long left = static_cast<long long>(timeout) - ElapsedMs(since);
    if (left <= 0)
        return 0;
    return left > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(left);
}

int CreateSocket() {
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (s < 0)
        return -1;
    const int on = 1;
    const int idle = 300;
    const int interval = 5;
    const int rcvbuf = kReceiveBuffer;
    if (::setsockopt(s, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on) != 0 ||
        ::setsockopt(s, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle) != 0 ||
        ::setsockopt(s, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval) != 0 ||
        ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) != 0 ||
        ::setsockopt(s, SOL_SOCKET, SO_RCVBUF, &rcvbuf, sizeof rcvbuf) != 0) {
        ::close(s);
        return -1;
    }
    return s;
}

// Number of configured IPv4 interfaces that are up, the loopback included.
int InterfaceCount() {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return -1; // unknown: the check is skipped
    int n = 0;
    for (ifaddrs* a = list; a != nullptr; a = a->ifa_next) {
        if (a->ifa_addr != nullptr && a->ifa_addr->sa_family == AF_INET && (a->ifa_flags & IFF_UP) != 0)
            ++n;
    }
    ::freeifaddrs(list);
    return n;
}

bool IsLoopbackHost(const std::string& host) {
    in_addr addr{};
    if (::inet_pton(AF_INET, host.c_str(), &addr) == 1)
        return (ntohl(addr.s_addr) >> 24) == 127;
    return UpperFold(host) == "LOCALHOST";
}

// A search's links are socket sessions opened on its question threads: a
// wait there is cut into slices of this, and ends as a time-out once the
// search is stopped, so that the search ends with its questions.
constexpr int kSearchStopSliceMs = 20;

// Milliseconds to wait at once of what is left: a slice on a search's thread.
int WaitSlice(int left) {
    return CSearchStop::Flag() != nullptr && left > kSearchStopSliceMs ? kSearchStopSliceMs : left;
}

// Waits for a non-blocking connect; 0 on success, else the socket error.
int WaitConnected(int s, ViUInt32 timeout) {
    const Clock::time_point start = Clock::now();
    for (;;) {
        if (CSearchStop::Requested())
            return ETIMEDOUT;
        pollfd p{s, POLLOUT, 0};
        const int left = RemainingMs(start, timeout);
        const int r = ::poll(&p, 1, WaitSlice(left));
        if (r < 0 && errno == EINTR)
            continue;
        if (r == 0 && RemainingMs(start, timeout) > 0)
            continue;
        if (r == 0)
            return ETIMEDOUT;
        if (r < 0)
            return errno;
        int err = 0;
        socklen_t len = sizeof err;
        if (::getsockopt(s, SOL_SOCKET, SO_ERROR, &err, &len) != 0)
            return errno;
        return err;
    }
}

} // namespace

CSessionTCPIP::CSessionTCPIP() = default;

std::unique_ptr<ViByte[]> CSessionTCPIP::NewRing(ViUInt32 capacity) {
    return std::unique_ptr<ViByte[]>(new (std::nothrow) ViByte[capacity]);
}

ViStatus CSessionTCPIP::ListResources(const char* expr, FindRecordCallback callback, void* context) {
    return Discover(this, expr, callback, context, 8890, 8889);
}

std::string CSessionTCPIP::HandleReply(const unsigned char* data, std::size_t length, int interfaceIndex,
                                       const std::string& sender) {
    return RawSocketRecord(std::string_view(reinterpret_cast<const char*>(data), length), interfaceIndex,
                           sender);
}

std::size_t CSessionTCPIP::BuildRequest(unsigned char* buffer, std::size_t size) {
    const std::size_t length = size < 16 ? size : 16;
    std::memset(buffer, 0, length); // the instruments answer any datagram
    return length;
}

CSessionTCPIP::~CSessionTCPIP() {
    if (m_buffer)
        m_buffer->Stop();
    (void)CloseConnection(); // a destructor has no one to tell
    m_buffer.reset();
}

void CSessionTCPIP::CloseSocket() {
    if (m_socket >= 0)
        ::close(m_socket);
    m_socket = -1;
}

ViStatus CSessionTCPIP::OpenConnection(const char* rsrc, ViAccessMode, ViUInt32 timeout) {
    m_host = rsrc != nullptr ? rsrc : "";
    m_lastError = 0;
    m_socket = -1;
    const std::vector<std::string> parts = SplitRsrc(m_host);
    if (parts.size() != 4 || UpperFold(parts[3]) != "SOCKET")
        return VI_ERROR_INV_RSRC_NAME;
    m_host = parts[1];
    const unsigned port = SocketPort(parts[2]);
    if (port == 0)
        return VI_ERROR_INV_RSRC_NAME;
    m_port = static_cast<ViUInt16>(port);

    m_socket = CreateSocket();
    if (m_socket < 0)
        return VI_ERROR_RSRC_NFOUND;
    // A machine without a network interface besides the loopback can still
    // reach a peer on the loopback itself. A search's link goes to a host
    // that has just answered it over an interface, so it is not asked again:
    // the list of interfaces costs a netlink dump, and a search opens up to
    // dozens of links at once.
    if (!IsLoopbackHost(m_host) && CSearchStop::Flag() == nullptr) {
        const int interfaces = InterfaceCount();
        if (interfaces >= 0 && interfaces < 2) {
            CloseSocket();
            return VI_ERROR_INTF_NUM_NCONFIG;
        }
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int rc = ::getaddrinfo(m_host.c_str(), nullptr, &hints, &found);
    if (rc != 0 || found == nullptr) {
        CloseSocket();
        return rc == EAI_NONAME || rc == EAI_NODATA ? VI_ERROR_RSRC_NFOUND : VI_ERROR_TMO;
    }
    m_peer = *reinterpret_cast<const sockaddr_in*>(found->ai_addr);
    m_peer.sin_port = htons(m_port);
    ::freeaddrinfo(found);
    // Standard clients pass an open time-out of 0 (it bounds a lock there,
    // not the connect): the connect then waits the default I/O time-out,
    // long enough for a dropped SYN to be sent again. Any other time-out
    // bounds the connect, so a search's link to a host that never answers
    // the handshake ends when its own short wait does.
    m_openTimeout = timeout == VI_TMO_IMMEDIATE ? kDefaultIoTimeout : timeout;

    if (::connect(m_socket, reinterpret_cast<const sockaddr*>(&m_peer), sizeof m_peer) == 0) {
        Connected();
        return VI_SUCCESS;
    }
    if (errno != EINPROGRESS) {
        m_lastError = errno;
        const bool unreachable = m_lastError == EHOSTUNREACH || m_lastError == ENETUNREACH;
        CloseSocket();
        return unreachable ? VI_ERROR_TMO : VI_ERROR_RSRC_NFOUND;
    }
    m_lastError = WaitConnected(m_socket, m_openTimeout);
    if (m_lastError == 0) {
        Connected();
        return VI_SUCCESS;
    }
    const bool timedOut = m_lastError == ETIMEDOUT || m_lastError == EHOSTUNREACH;
    CloseSocket();
    return timedOut ? VI_ERROR_TMO : VI_ERROR_RSRC_NFOUND;
}

void CSessionTCPIP::Connected() {
    const int flags = ::fcntl(m_socket, F_GETFL);
    if (flags >= 0)
        ::fcntl(m_socket, F_SETFL, flags & ~O_NONBLOCK);
    m_receiveWaitMs = -1; // a new socket waits without end until told
}

ViStatus CSessionTCPIP::CloseConnection() {
    m_aheadBegin = m_aheadEnd = 0; // they belong to the connection that ends here
    if (m_buffer) {
        m_buffered = false;
        m_buffer->Stop();
    }
    if (m_socket < 0)
        return VI_SUCCESS;
    if (::shutdown(m_socket, SHUT_WR) != 0 && errno != ENOTCONN) {
        CloseSocket();
        return VI_ERROR_CLOSING_FAILED;
    }
    // What the peer already sent is read away so that it sees a clean close
    // rather than a reset; a peer that keeps sending at full speed would
    // hold the close for as long as it likes, so the drain stops after
    // 1 MiB or 20 ms, whichever comes first, and a call that closes within
    // its own time-out does not drain beyond it.
    constexpr std::size_t kDrainCap = std::size_t{1} << 20;
    constexpr auto kDrainTime = std::chrono::milliseconds(20);
    auto drainEnd = std::chrono::steady_clock::now() + kDrainTime;
    if (const auto bound = CDrainDeadline::Get(); bound != CDrainDeadline::TimePoint{})
        drainEnd = std::min(drainEnd, bound);
    std::vector<ViByte> scratch(65535);
    std::size_t drained = 0;
    while (drained < kDrainCap && std::chrono::steady_clock::now() < drainEnd) {
        const ssize_t got = ::recv(m_socket, scratch.data(), scratch.size(), MSG_DONTWAIT);
        if (got <= 0)
            break;
        drained += static_cast<std::size_t>(got);
    }
    const int rc = ::close(m_socket);
    m_socket = -1;
    return rc == 0 || errno == EBADF ? VI_SUCCESS : VI_ERROR_CLOSING_FAILED;
}

ViStatus CSessionTCPIP::Reconnect() {
    if (CloseConnection() != VI_SUCCESS || CNoReconnect::Requested())
        return VI_ERROR_CONN_LOST;
    const Clock::time_point start = Clock::now();
    for (;;) {
        if (Clock::now() - start >= kReconnectWindow || CSearchStop::Requested())
            return VI_ERROR_CONN_LOST;
        m_socket = CreateSocket();
        if (m_socket < 0)
            return VI_ERROR_CONN_LOST;
        std::this_thread::sleep_for(kReconnectPause);
        int err = 0;
        if (::connect(m_socket, reinterpret_cast<const sockaddr*>(&m_peer), sizeof m_peer) != 0) {
            err = errno;
            if (err == EINPROGRESS)
                err = WaitConnected(m_socket, m_openTimeout);
        }
        if (err == 0) {
            Connected();
            if (m_buffer) {
                m_buffer->Restart(m_socket);
                m_buffered = true;
            }
            return VI_SUCCESS;
        }
        m_lastError = err;
        (void)CloseConnection(); // the failed attempt's socket goes; the next one is made anew
    }
}

ViStatus CSessionTCPIP::Read(ViByte* buf, ViUInt32 count, ViUInt32* retCount) {
    if (retCount != nullptr)
        *retCount = 0;
    // The exported functions refuse this first; kept for callers of the
    // session itself, before the connection is touched: nothing the
    // instrument sent is lost.
    if (buf == nullptr && count > 0)
        return VI_ERROR_USER_BUF;
    ViUInt32 got = 0;
    ViStatus status = VI_SUCCESS;
    // A connection the peer ended shows where the bytes come from: at the
    // read's first receive, or buffered, once the receive thread's ring is
    // empty after the end. The socket itself is no witness when buffered:
    // the thread may have taken the last bytes from it and not yet put
    // them into the ring.
    if (m_socket < 0) {
        // An earlier call has already told the caller that the connection
        // went down; the read goes on over the new one, as after a peer's
        // orderly close. Only an instrument that stays away is a loss here.
        status = Reconnect();
    }
    if (status == VI_SUCCESS && count > 0)
        status = ReadLoop(buf, count, got);
    if (retCount != nullptr)
        *retCount = got;
    return status;
}

ssize_t CSessionTCPIP::Receive(ViByte* buf, ViUInt32 want, Clock::duration wait, bool spare) {
    if (spare && m_ahead.size() < kSpareBytes)
        m_ahead.resize(kSpareBytes);
    iovec parts[2] = {{buf, want}, {m_ahead.data(), spare ? m_ahead.size() : 0}};
    msghdr message{};
    message.msg_iov = parts;
    message.msg_iovlen = spare ? 2 : 1;
    if (wait < kExactWait) {
        if (wait > Clock::duration::zero()) {
            const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(wait).count();
            const timespec ts{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
            pollfd p{m_socket, POLLIN, 0};
            ::ppoll(&p, 1, &ts, nullptr); // what it found, the receive finds again
        }
        return ::recvmsg(m_socket, &message, MSG_DONTWAIT);
    }
    // The receive waits in the kernel, one system call as a bare blocking
    // socket makes, a slice at a time; the socket's receive time-out is set
    // once.
    if (m_receiveWaitMs != kReceiveWaitMs) {
        const timeval tv{0, kReceiveWaitMs * 1000};
        if (::setsockopt(m_socket, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) != 0)
            return -1;
        m_receiveWaitMs = kReceiveWaitMs;
    }
    return ::recvmsg(m_socket, &message, 0);
}

void CSessionTCPIP::KeepInFront(const ViByte* from, std::size_t length) {
    if (length == 0)
        return;
    const std::size_t kept = m_aheadEnd - m_aheadBegin;
    if (m_aheadBegin >= length) {
        m_aheadBegin -= length;
    } else {
        if (m_ahead.size() < length + kept)
            m_ahead.resize(length + kept);
        std::memmove(m_ahead.data() + length, m_ahead.data() + m_aheadBegin, kept);
        m_aheadBegin = 0;
        m_aheadEnd = length + kept;
    }
    std::memcpy(m_ahead.data() + m_aheadBegin, from, length);
}

ViStatus CSessionTCPIP::ReadLoop(ViByte* buf, ViUInt32 count, ViUInt32& got) {
    const Clock::time_point deadline = OperationStart() + std::chrono::milliseconds(m_readTimeout);
    if (m_aheadEnd > m_aheadBegin) {
        const ViStatus status = TakeAhead(buf, count, got);
        if (status != VI_SUCCESS)
            return status;
    }
    ViStatus status = VI_SUCCESS;
    bool first = true; // no receive yet in this read
    for (;;) {
        bool closed = false;
        if (m_buffered) {
            // With termination on, a buffered read ends at the line feed as
            // an unbuffered one does; what came behind it stays in the ring.
            ViUInt32 taken = 0;
            status = m_buffer->Take(buf + got, count - got, &taken, m_termChar ? kTermChar : -1);
            got += taken;
            if (status == VI_ERROR_CONN_LOST)
                closed = true;
            else if (status < VI_SUCCESS && status != -1)
                return status; // the receive thread failed, and says why
            else if (taken == 0)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            else if (m_termChar && buf[got - 1] == kTermChar)
                return VI_SUCCESS_TERM_CHAR;
        } else {
            // Straight into the caller's buffer; with termination on, what
            // came behind the line feed is kept for the next read.
            const ViUInt32 want = count - got;
            Clock::duration wait = deadline - Clock::now();
            if (CSearchStop::Flag() != nullptr)
                wait = std::min<Clock::duration>(wait, std::chrono::milliseconds(kSearchStopSliceMs));
            const ssize_t n = Receive(buf + got, want, wait, count <= kDirectReadBytes);
            status = VI_SUCCESS;
            if (n > 0) {
                // Bytes beyond the count are the kept ones now, in order.
                const std::size_t mine = std::min<std::size_t>(static_cast<std::size_t>(n), want);
                m_aheadBegin = 0;
                m_aheadEnd = static_cast<std::size_t>(n) - mine;
                if (m_termChar) {
                    const void* lf = std::memchr(buf + got, kTermChar, mine);
                    if (lf != nullptr) {
                        const auto* end = static_cast<const ViByte*>(lf) + 1;
                        KeepInFront(end, static_cast<std::size_t>(buf + got + mine - end));
                        got = static_cast<ViUInt32>(end - buf);
                        return VI_SUCCESS_TERM_CHAR;
                    }
                }
                got += static_cast<ViUInt32>(mine);
            } else if (n == 0) {
                closed = true;
            } else if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
                // The wait ended with nothing: the time-out decides below.
            } else if (first) {
                closed = true; // dead before the read began: made anew below
            } else {
                (void)CloseConnection(); // the lost connection is what the read tells
                return VI_ERROR_CONN_LOST;
            }
            first = false;
        }
        if (closed) {
            // The peer ended the connection: re-establish it for the next
            // exchange and hand back what this read got so far. The request
            // is not repeated on the new connection, so no reply comes there.
            // The read tells the lost connection either way; where the new
            // one could not be made, the next write tries again.
            (void)Reconnect();
            return VI_ERROR_CONN_LOST;
        }
        if (got >= count)
            return VI_SUCCESS_MAX_CNT;
        if (Clock::now() >= deadline || CSearchStop::Requested())
            return VI_ERROR_TMO;
    }
}

ViStatus CSessionTCPIP::TakeAhead(ViByte* buf, ViUInt32 count, ViUInt32& got) {
    const ViByte* kept = m_ahead.data() + m_aheadBegin;
    std::size_t n = std::min<std::size_t>(count, m_aheadEnd - m_aheadBegin);
    const void* lf = m_termChar ? std::memchr(kept, kTermChar, n) : nullptr;
    if (lf != nullptr)
        n = static_cast<std::size_t>(static_cast<const ViByte*>(lf) - kept) + 1;
    std::memcpy(buf, kept, n);
    m_aheadBegin += n;
    if (m_aheadBegin == m_aheadEnd) {
        m_aheadBegin = m_aheadEnd = 0;
        if (m_ahead.size() > kSpareBytes) // grown for one long tail
            std::vector<ViByte>(kSpareBytes).swap(m_ahead);
    }
    got = static_cast<ViUInt32>(n);
    if (lf != nullptr)
        return VI_SUCCESS_TERM_CHAR;
    return got >= count ? VI_SUCCESS_MAX_CNT : VI_SUCCESS;
}

ViStatus CSessionTCPIP::Write(const ViByte* buf, ViUInt32 count, ViUInt32* retCount) {
    if (retCount != nullptr)
        *retCount = 0;
    // The exported functions refuse this first; kept for callers of the
    // session itself, before the connection is touched: nothing is sent.
    if (buf == nullptr && count > 0)
        return VI_ERROR_USER_BUF;
    if (m_socket < 0 && Reconnect() != VI_SUCCESS)
        return VI_ERROR_CONN_LOST;
    const Clock::time_point start = OperationStart();
    ViUInt32 sent = 0;
    while (sent < count) {
        ssize_t n = 0;
        int error = 0;
        {
            std::lock_guard<std::recursive_mutex> guard(m_lock.Section());
            n = ::send(m_socket, buf + sent, count - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
            error = errno;
        }
        if (n > 0) {
            sent += static_cast<ViUInt32>(n);
        } else if (n < 0 && error != EAGAIN && error != EWOULDBLOCK && error != EINTR) {
            (void)CloseConnection(); // the lost connection is what the write tells
            if (retCount != nullptr)
                *retCount = sent;
            return VI_ERROR_CONN_LOST;
        }
        if (sent < count) {
            if (ElapsedMs(start) >= static_cast<long long>(m_writeTimeout) || CSearchStop::Requested()) {
                if (retCount != nullptr)
                    *retCount = sent;
                return VI_ERROR_TMO;
            }
            if (n <= 0) {
                pollfd p{m_socket, POLLOUT, 0};
                const int left = RemainingMs(start, m_writeTimeout);
                ::poll(&p, 1, WaitSlice(left > 50 ? 50 : left));
            }
        }
    }
    if (retCount != nullptr)
        *retCount = sent;
    return VI_SUCCESS;
}

ViStatus CSessionTCPIP::Clear() {
    return Reconnect();
}

ViStatus CSessionTCPIP::SetAttribute(ViAttr attr, ViAttrState value) {
    switch (attr) {
    case VI_ATTR_TMO_VALUE:
        m_readTimeout = value;
        m_writeTimeout = value;
        return VI_SUCCESS;
    case VI_ATTR_TERMCHAR_EN:
        m_termChar = value != 0;
        return VI_SUCCESS;
    case VI_ATTR_TERMCHAR:
        // The termination character of a socket is always the line feed.
        return value == kTermChar ? VI_SUCCESS : VI_ERROR_NSUP_ATTR_STATE;
    default:
        return VI_ERROR_NSUP_ATTR;
    }
}

ViStatus CSessionTCPIP::GetAttribute(ViAttr attr, void* value) {
    // Each attribute is written at its own width: the caller's variable may
    // be as small as the attribute's type.
    if (value == nullptr) {
        switch (attr) {
        case VI_ATTR_TMO_VALUE:
        case VI_ATTR_RD_BUF_SIZE:
        case VI_ATTR_TERMCHAR_EN:
        case VI_ATTR_TERMCHAR:
        case VI_ATTR_INTF_TYPE:
            return VI_ERROR_NSUP_ATTR_STATE;
        default:
            return VI_ERROR_NSUP_ATTR;
        }
    }
    switch (attr) {
    case VI_ATTR_TMO_VALUE:
        *static_cast<ViUInt32*>(value) = m_readTimeout;
        return VI_SUCCESS;
    case VI_ATTR_RD_BUF_SIZE:
        *static_cast<ViUInt32*>(value) = m_readBufSize;
        return VI_SUCCESS;
    case VI_ATTR_TERMCHAR_EN:
        *static_cast<ViBoolean*>(value) = m_termChar ? VI_TRUE : VI_FALSE;
        return VI_SUCCESS;
    case VI_ATTR_TERMCHAR:
        *static_cast<ViUInt8*>(value) = kTermChar;
        return VI_SUCCESS;
    case VI_ATTR_INTF_TYPE:
        *static_cast<ViUInt16*>(value) = VI_INTF_TCPIP;
        return VI_SUCCESS;
    default:
        return VI_ERROR_NSUP_ATTR;
    }
}

ViStatus CSessionTCPIP::SetBuf(ViUInt16 mask, ViUInt32 size) {
    if ((mask & VI_READ_BUF) == 0)
        return VI_WARN_NSUP_BUF;
    if (size == m_readBufSize)
        return VI_SUCCESS;
    // The new ring is made before the old one goes: without memory for it
    // the session keeps the size and the ring it had, and what that holds.
    std::unique_ptr<CSocketBuffer> ring;
    if (size > 65535) {
        std::unique_ptr<ViByte[]> storage = m_ringStorage(size);
        if (!storage)
            return VI_ERROR_ALLOC;
        ring = std::make_unique<CSocketBuffer>(std::move(storage), size, m_socket, &m_lock);
    }
    m_readBufSize = size;
    if (m_buffer) {
        m_buffered = false;
        m_buffer->Stop();
        m_buffer.reset();
    }
    if (ring) {
        m_buffer = std::move(ring);
        m_buffer->Restart(m_socket);
        m_buffered = true;
    }
    return VI_SUCCESS;
}

} // namespace qevisa
