// A TCP peer on 127.0.0.1 (a free port) that answers one query with more
// than any instrument reply may be: at the query it sends `head` (a block
// header, say), then `fill` without a line end until its client goes away
// or `most` bytes have gone, and then stays silent. Given a piece, the fill
// trickles: that many bytes every `everyMs` milliseconds. With an empty
// query the stream starts as soon as the client connects. Lines before the
// query go to the simulated generator at `simPort` when one is given, and
// its answers come back as they are; without one they go unanswered.
#pragma once
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace p9ktest {

struct SHostileReply {
    std::string query; // the start of the line the stream answers; empty: at once
    std::string head;
    char fill = 'A';
    size_t most = size_t(64) << 20;
    size_t piece = 0;
    int everyMs = 0;
    uint16_t simPort = 0;
};

class HostileReplyPeer {
public:
    explicit HostileReplyPeer(SHostileReply reply) : m_reply(std::move(reply)) {
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::listen(m_listen, 4) != 0 || ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            return;
        m_port = ntohs(a.sin_port);
        m_thread = std::thread([this] { Run(); });
    }
    ~HostileReplyPeer() {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_listen >= 0)
            ::close(m_listen);
    }
    HostileReplyPeer(const HostileReplyPeer&) = delete;
    HostileReplyPeer& operator=(const HostileReplyPeer&) = delete;

    // 0 when the peer could not listen.
    int Port() const { return m_port; }
    std::string Address() const { return "127.0.0.1:" + std::to_string(m_port); }
    // Bytes of the hostile reply sent so far.
    size_t Sent() const { return m_sent; }
    // True once the query has come and the stream begun.
    bool Streaming() const { return m_streaming; }
    // Waits until the client has closed its end (false after 10 s).
    bool WaitClientGone() {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(10), [this] { return m_gone.load(); });
    }

private:
    // Writes all of the bytes to a non-blocking socket; false when it ended.
    static bool SendAll(int s, const char* data, size_t size) {
        while (size > 0) {
            const ssize_t n = ::send(s, data, size, MSG_NOSIGNAL);
            if (n > 0) {
                data += n;
                size -= size_t(n);
                continue;
            }
            if (n < 0 && errno != EAGAIN && errno != EINTR)
                return false;
            pollfd w{s, POLLOUT, 0};
            ::poll(&w, 1, 50);
        }
        return true;
    }
    int ConnectToSim() const {
        if (m_reply.simPort == 0)
            return -1;
        const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(m_reply.simPort);
        if (s >= 0 && ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            ::close(s);
            return -1;
        }
        return s;
    }
    // Takes the client's lines until the query: each other line goes on to
    // the simulator. Returns false when the client went away first.
    bool ForwardUntilTheQuery(int client, int sim) {
        std::string pending;
        char buffer[4096];
        while (!m_stop) {
            pollfd p[2] = {{client, POLLIN, 0}, {sim, POLLIN, 0}};
            if (::poll(p, sim >= 0 ? 2 : 1, 50) <= 0)
                continue;
            if (sim >= 0 && (p[1].revents & (POLLIN | POLLHUP | POLLERR))) {
                const ssize_t n = ::recv(sim, buffer, sizeof buffer, 0);
                if (n <= 0 || !SendAll(client, buffer, size_t(n)))
                    return false;
            }
            if (!(p[0].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
            if (n == 0 || (n < 0 && errno != EAGAIN))
                return false;
            if (n < 0)
                continue;
            pending.append(buffer, size_t(n));
            for (size_t end; (end = pending.find('\n')) != std::string::npos;) {
                const std::string line = pending.substr(0, end + 1);
                pending.erase(0, end + 1);
                if (line.compare(0, m_reply.query.size(), m_reply.query) == 0)
                    return true;
                if (sim >= 0 && !SendAll(sim, line.data(), line.size()))
                    return false;
            }
        }
        return false;
    }
    void Run() {
        pollfd p{m_listen, POLLIN, 0};
        while (!m_stop && ::poll(&p, 1, 50) <= 0) {
        }
        if (m_stop)
            return;
        const int s = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        const int sim = ConnectToSim();
        if (m_reply.query.empty() || ForwardUntilTheQuery(s, sim))
            Stream(s);
        else
            m_gone = true;
        if (sim >= 0)
            ::close(sim);
        ::close(s);
        std::lock_guard<std::mutex> lock(m_mutex);
        m_changed.notify_all();
    }
    void Stream(int s) {
        m_streaming = true;
        std::string chunk = m_reply.head + std::string(65536, m_reply.fill);
        char sink[4096];
        auto next = std::chrono::steady_clock::now();
        const size_t piece = m_reply.piece;
        while (!m_stop && !m_gone) {
            const bool due = piece == 0 || std::chrono::steady_clock::now() >= next;
            pollfd q{s, short(POLLIN | (m_sent < m_reply.most && due ? POLLOUT : 0)), 0};
            if (::poll(&q, 1, piece == 0 ? 50 : std::min(50, m_reply.everyMs)) <= 0)
                continue;
            if (q.revents & (POLLIN | POLLHUP | POLLERR)) {
                const ssize_t n = ::recv(s, sink, sizeof sink, 0);
                if (n == 0 || (n < 0 && errno != EAGAIN))
                    m_gone = true;
            }
            if (!m_gone && (q.revents & POLLOUT) && m_sent < m_reply.most) {
                const size_t most = piece == 0 ? chunk.size() : piece;
                const ssize_t n =
                    ::send(s, chunk.data(), std::min(most, m_reply.most - m_sent), MSG_NOSIGNAL);
                if (n > 0) {
                    m_sent += size_t(n);
                    if (chunk.size() > 65536) // what of the head has gone out
                        chunk.erase(0, std::min(size_t(n), chunk.size() - 65536));
                } else if (n < 0 && errno != EAGAIN) {
                    m_gone = true;
                }
                next = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_reply.everyMs);
            }
        }
    }

    SHostileReply m_reply;
    int m_listen = -1;
    int m_port = 0;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_gone{false};
    std::atomic<bool> m_streaming{false};
    std::atomic<size_t> m_sent{0};
    std::mutex m_mutex;
    std::condition_variable m_changed;
};

} // namespace p9ktest
