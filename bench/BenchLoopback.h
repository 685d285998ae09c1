// A listening TCP socket on an ephemeral port of 127.0.0.1, a whole-count
// read and a peer that serves each connection, for the loopback benchmarks.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <functional>
#include <string>
#include <thread>
#include <vector>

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

// Listens on 127.0.0.1 and hands each accepted connection, TCP_NODELAY set,
// to `serve` on its accepting thread; `serve` owns the descriptor. Accepting
// ends when the peer is stopped or destroyed.
class BenchLoopbackPeer {
public:
    explicit BenchLoopbackPeer(std::function<void(int)> serve) : m_serve(std::move(serve)) {
        m_listen = BenchListenLoopback(m_port);
        m_thread = std::thread([this] { Accept(); });
    }
    ~BenchLoopbackPeer() { Stop(); }
    BenchLoopbackPeer(const BenchLoopbackPeer&) = delete;
    BenchLoopbackPeer& operator=(const BenchLoopbackPeer&) = delete;

    // Closes the listener and waits for the accepting thread (idempotent).
    void Stop() {
        if (!m_thread.joinable())
            return;
        ::shutdown(m_listen, SHUT_RDWR);
        ::close(m_listen);
        m_thread.join();
    }
    int Port() const { return m_port; }
    std::string Resource() const { return "TCPIP::127.0.0.1::" + std::to_string(m_port) + "::SOCKET"; }

private:
    void Accept() {
        for (;;) {
            const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                return;
            const int on = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            m_serve(fd);
        }
    }

    std::function<void(int)> m_serve;
    int m_listen = -1;
    int m_port = 0;
    std::thread m_thread;
};

// A peer that serves each connection on a thread of its own; on destruction
// it stops accepting, shuts every connection down and waits for its threads.
class BenchThreadedPeer {
public:
    explicit BenchThreadedPeer(std::function<void(int)> serveOne)
        : m_serveOne(std::move(serveOne)), m_peer([this](int fd) {
              m_conns.push_back(fd);
              m_workers.emplace_back([this, fd] { m_serveOne(fd); });
          }) {}
    ~BenchThreadedPeer() {
        m_peer.Stop();
        for (int fd : m_conns)
            ::shutdown(fd, SHUT_RDWR);
        for (auto& t : m_workers)
            t.join();
        for (int fd : m_conns)
            ::close(fd);
    }
    int Port() const { return m_peer.Port(); }
    std::string Resource() const { return m_peer.Resource(); }

private:
    std::function<void(int)> m_serveOne;
    std::vector<std::thread> m_workers;
    std::vector<int> m_conns;
    BenchLoopbackPeer m_peer; // last: it starts accepting once the rest is built
};
