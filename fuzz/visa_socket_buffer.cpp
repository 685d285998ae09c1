// The receive thread's ring buffer behind a raw socket session, fed by a
// peer on the other end of a socket pair. The first input byte picks a
// small capacity (so the buffer wraps); then pairs of bytes: the peer sends
// a piece of the rest of the input, the session takes up to some bytes, or
// the peer closes. Every byte comes out once and in order, a take never
// gives more than asked, and after the close the held bytes come out before
// the lost connection is reported.
#include "SocketBuffer.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

struct SocketPair {
    int fd[2] = {-1, -1};
    SocketPair() {
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fd) != 0)
            __builtin_trap();
    }
    ~SocketPair() {
        for (int f : fd)
            if (f >= 0)
                ::close(f);
    }
    void ClosePeer() {
        if (fd[1] >= 0)
            ::close(fd[1]);
        fd[1] = -1;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    const ViUInt32 capacity = 1 + data[0] % 48;
    // The bytes the peer sends are the input itself, from its start.
    const std::vector<ViByte> stream(data, data + size);
    std::size_t sent = 0;
    std::vector<ViByte> taken;
    SocketPair pair;
    qevisa::CSafeObject lock;
    qevisa::CSocketBuffer buffer(capacity, pair.fd[0], &lock);
    buffer.Restart(pair.fd[0]);
    std::vector<ViByte> dest(capacity + 1);
    const auto take = [&](ViUInt32 atMost) {
        ViUInt32 count = 0xFFFFFFFF;
        std::fill(dest.begin(), dest.end(), ViByte(0xA5));
        const ViStatus status = buffer.Take(dest.data(), atMost, &count);
        if (status != VI_SUCCESS && count != 0)
            __builtin_trap();
        if (count > capacity || (atMost != 0 && count > atMost) || dest[count] != 0xA5)
            __builtin_trap();
        taken.insert(taken.end(), dest.begin(), dest.begin() + count);
        return status;
    };
    for (std::size_t i = 1; i + 1 < size && i < 64; i += 2) {
        const unsigned op = data[i] % 3, arg = data[i + 1];
        if (op == 0 && pair.fd[1] >= 0) {
            const std::size_t n = std::min<std::size_t>(arg % 24 + 1, stream.size() - sent);
            if (n > 0 && ::send(pair.fd[1], stream.data() + sent, n, MSG_NOSIGNAL) != static_cast<ssize_t>(n))
                __builtin_trap();
            sent += n;
        } else if (op == 1) {
            take(arg % 20);
        } else if (op == 2) {
            pair.ClosePeer();
        }
    }
    pair.ClosePeer();
    // Everything sent comes out, then the end of the connection.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;) {
        if (take(0) == VI_ERROR_CONN_LOST)
            break;
        if (std::chrono::steady_clock::now() > deadline)
            __builtin_trap();
        if (taken.size() < sent)
            std::this_thread::yield();
    }
    if (taken.size() != sent || !std::equal(taken.begin(), taken.end(), stream.begin()))
        __builtin_trap();
    buffer.Stop();
    return 0;
}
