// A TCP peer on 127.0.0.1 that takes connections and never answers: it
// keeps what each connection sent it, so a test can tell what reached it.
// Made holding the handshake, it lets no connection in (its queue is full,
// so a new one's SYN is dropped and sent again) until Release. Given a port,
// it takes the place of a server that listened there.
#pragma once
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace p9ktest {

class SilentPeer {
public:
    enum class EHandshake { Taken, Held };
    explicit SilentPeer(EHandshake handshake = EHandshake::Taken, in_port_t port = 0) {
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(port);
        // The connections of the server that was there may still wait out
        // their end on the port.
        const int reuse = 1;
        if (port != 0 && m_listen >= 0)
            ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
        const bool held = handshake == EHandshake::Held;
        if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::listen(m_listen, held ? 0 : 8) != 0)
            return;
        socklen_t len = sizeof a;
        if (::getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len) == 0)
            m_port = ntohs(a.sin_port);
        if (held) {
            // One connection of its own, never taken, fills the queue.
            m_filler = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in f{};
            len = sizeof f;
            if (m_filler < 0 || ::connect(m_filler, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
                ::getsockname(m_filler, reinterpret_cast<sockaddr*>(&f), &len) != 0) {
                m_port = 0;
                return;
            }
            m_fillerPort = f.sin_port;
            m_accepting = false;
        }
        m_thread = std::thread([this] { Run(); });
    }
    ~SilentPeer() {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_listen >= 0)
            ::close(m_listen);
        if (m_filler >= 0)
            ::close(m_filler);
    }
    // Lets connections in from now on: the next SYN sent again gets through.
    void Release() { m_accepting = true; }
    // Connections that ended from the other side (the own filler not counted).
    int Closed() const { return m_closed; }
    // True once a handshake with the peer waits in SYN_SENT, as a client's
    // does while the queue is full (false after the time).
    bool WaitForAHeldHandshake(std::chrono::milliseconds within) const {
        char remote[16];
        std::snprintf(remote, sizeof remote, "0100007F:%04X", m_port);
        const auto end = std::chrono::steady_clock::now() + within;
        do {
            std::ifstream tcp("/proc/net/tcp");
            std::string sl, local, rem, state, rest;
            std::getline(tcp, rest); // the header
            while (tcp >> sl >> local >> rem >> state && std::getline(tcp, rest))
                if (rem == remote && state == "02")
                    return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        } while (std::chrono::steady_clock::now() < end);
        return false;
    }
    SilentPeer(const SilentPeer&) = delete;
    SilentPeer& operator=(const SilentPeer&) = delete;

    // 0 when the peer could not listen.
    int Port() const { return m_port; }
    // Everything every connection sent, in the order it came.
    std::string Received() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_received;
    }
    int Connections() const { return m_connections; }
    // Waits until what was received holds the text (false after the time).
    bool WaitFor(const std::string& text, std::chrono::milliseconds within) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, within, [&] { return m_received.find(text) != std::string::npos; });
    }

private:
    void Run() {
        std::vector<pollfd> fds{{m_listen, POLLIN, 0}};
        char buffer[4096];
        while (!m_stop) {
            fds[0].events = m_accepting ? POLLIN : 0;
            if (::poll(fds.data(), fds.size(), 50) <= 0)
                continue;
            if (fds[0].revents & POLLIN) {
                sockaddr_in from{};
                socklen_t len = sizeof from;
                const int s = ::accept4(m_listen, reinterpret_cast<sockaddr*>(&from), &len, SOCK_CLOEXEC);
                if (s >= 0 && m_fillerPort != 0 && from.sin_port == m_fillerPort) {
                    ::close(s); // the own filler
                    m_fillerPort = 0;
                } else if (s >= 0) {
                    fds.push_back({s, POLLIN, 0});
                    ++m_connections;
                }
            }
            for (size_t i = 1; i < fds.size(); ++i) {
                if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                    continue;
                const ssize_t n = ::recv(fds[i].fd, buffer, sizeof buffer, 0);
                if (n <= 0) {
                    ::close(fds[i].fd);
                    fds[i].fd = -1; // poll skips it
                    ++m_closed;
                    continue;
                }
                std::lock_guard<std::mutex> lock(m_mutex);
                m_received.append(buffer, size_t(n));
                m_changed.notify_all();
            }
        }
        for (size_t i = 1; i < fds.size(); ++i)
            if (fds[i].fd >= 0)
                ::close(fds[i].fd);
    }

    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_connections{0};
    std::atomic<int> m_closed{0};
    std::atomic<bool> m_accepting{true};
    int m_filler = -1;
    in_port_t m_fillerPort = 0; // network order; 0 once taken
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::string m_received;
};

} // namespace p9ktest
