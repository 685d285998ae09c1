// A listening TCP socket on an ephemeral port of 127.0.0.1 and a whole-count
// read, for the peers of the loopback benchmarks.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstddef>

// The listening socket; its port goes to `port`.
inline int BenchListenLoopback(int& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd, 8);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
    return fd;
}

// Reads exactly n bytes; false when the connection ends first.
inline bool BenchReadAll(int fd, void* p, std::size_t n) {
    auto* b = static_cast<char*>(p);
    while (n > 0) {
        const ssize_t got = ::recv(fd, b, n, 0);
        if (got <= 0)
            return false;
        b += got;
        n -= static_cast<std::size_t>(got);
    }
    return true;
}
