// Raw socket reads against a peer on the loopback that sends what the input
// says. The first byte picks the termination flag and whether a receive
// buffer is asked for; then pairs of bytes: the peer sends a piece of the
// input, the session reads some bytes, the termination flag flips, or the
// peer closes. Across all reads every byte sent comes out once and in
// order (also from a read that reports the lost connection), a read never
// gives more than asked, and with termination on and no receive buffer a
// read ends with the first line feed and reports it.
#include "SessionTCPIP.h"

#include <arpa/inet.h>
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

// One listening socket on the loopback for the whole run.
struct Listener {
    int fd = -1;
    unsigned port = 0;
    Listener() {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), len) != 0 || ::listen(fd, 8) != 0 ||
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            __builtin_trap();
        port = ntohs(a.sin_port);
    }
    // The peer end of the next connection the session makes.
    int Accept() const {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 5000) != 1)
            __builtin_trap();
        const int peer = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (peer < 0)
            __builtin_trap();
        return peer;
    }
};

struct Peer {
    int fd = -1;
    ~Peer() { Close(); }
    void Close() {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const Listener listener;
    if (size < 1)
        return 0;
    bool term = (data[0] & 1) != 0;
    const bool buffered = (data[0] & 2) != 0;
    qevisa::CSessionTCPIP session;
    const std::string rsrc = "TCPIP::127.0.0.1::" + std::to_string(listener.port) + "::SOCKET";
    if (session.OpenConnection(rsrc.c_str(), 0, 2000) != VI_SUCCESS)
        __builtin_trap();
    Peer peer;
    peer.fd = listener.Accept();
    if (session.SetAttribute(VI_ATTR_TMO_VALUE, 0) != VI_SUCCESS ||
        session.SetAttribute(VI_ATTR_TERMCHAR_EN, term ? 1 : 0) != VI_SUCCESS)
        __builtin_trap();
    if (buffered && session.SetBuf(VI_READ_BUF, 70000) != VI_SUCCESS)
        __builtin_trap();
    std::size_t sent = 0;
    bool closedOnce = false;
    std::vector<ViByte> received;
    std::vector<ViByte> buf(64 + 1);
    const auto read = [&](ViUInt32 count) {
        std::fill(buf.begin(), buf.end(), ViByte(0xA5));
        ViUInt32 got = 0xFFFFFFFF;
        const ViStatus status = session.Read(buf.data(), count, &got);
        if (got > count || buf[count] != 0xA5)
            __builtin_trap();
        if (status == VI_SUCCESS_MAX_CNT && got != count)
            __builtin_trap();
        if (term && !buffered && got > 0) {
            const auto lf = std::find(buf.begin(), buf.begin() + got, ViByte('\n'));
            if (lf != buf.begin() + got && lf != buf.begin() + got - 1)
                __builtin_trap(); // bytes behind the line feed were taken
            if ((buf[got - 1] == '\n') != (status == VI_SUCCESS_TERM_CHAR))
                __builtin_trap();
        }
        received.insert(received.end(), buf.begin(), buf.begin() + got);
        if (status == VI_ERROR_CONN_LOST) {
            // The session has connected again by itself.
            peer.Close();
            peer.fd = listener.Accept();
        }
        return status;
    };
    for (std::size_t i = 1; i + 1 < size && i < 64; i += 2) {
        const unsigned op = data[i] % 5, arg = data[i + 1];
        if (op <= 1) {
            const std::size_t n = std::min<std::size_t>(arg % 32 + 1, size - sent);
            if (peer.fd >= 0 && n > 0) {
                if (::send(peer.fd, data + sent, n, MSG_NOSIGNAL) != static_cast<ssize_t>(n))
                    __builtin_trap();
                sent += n;
            }
        } else if (op == 2) {
            read(arg % 65);
        } else if (op == 3) {
            term = !term;
            if (session.SetAttribute(VI_ATTR_TERMCHAR_EN, term ? 1 : 0) != VI_SUCCESS)
                __builtin_trap();
        } else if (!closedOnce && (arg & 0xF0) == 0xF0) {
            // Each close costs the session's pause before it connects again.
            closedOnce = true;
            peer.Close();
        }
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (received.size() < sent) {
        read(64);
        if (std::chrono::steady_clock::now() > deadline)
            __builtin_trap();
    }
    if (received.size() != sent || !std::equal(received.begin(), received.end(), data))
        __builtin_trap();
    return 0;
}
