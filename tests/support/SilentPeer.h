// A TCP peer on 127.0.0.1 that takes connections and never answers: it
// keeps what each connection sent it, so a test can tell what reached it.
#pragma once
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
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
    SilentPeer() {
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::listen(m_listen, 8) != 0)
            return;
        socklen_t len = sizeof a;
        if (::getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len) == 0)
            m_port = ntohs(a.sin_port);
        m_thread = std::thread([this] { Run(); });
    }
    ~SilentPeer() {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_listen >= 0)
            ::close(m_listen);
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
            if (::poll(fds.data(), fds.size(), 50) <= 0)
                continue;
            if (fds[0].revents & POLLIN) {
                const int s = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
                if (s >= 0) {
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
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::string m_received;
};

} // namespace p9ktest
