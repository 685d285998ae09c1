#include "ScriptedPeer.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace visatest {

namespace {

// Listens on the port given, or on an ephemeral one when it is 0.
int ListenLoopback(int& port) {
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(s, 16);
    // With port 0 the kernel picks the port during bind, so the address is read back to give the
    // caller the real number.
    socklen_t len = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
    return s;
}

} // namespace

ScriptedPeer::ScriptedPeer(Script script, int port) : m_script(std::move(script)), m_port(port) {
    // The socket listens before the thread starts, so a client can connect as soon as the
    // constructor returns; the backlog holds it until the acceptor gets there.
    m_listen = ListenLoopback(m_port);
    m_acceptor = std::thread([this] { AcceptLoop(); });
}

ScriptedPeer::~ScriptedPeer() {
    m_stop.store(true);
    // Joined first: after this no connection or worker can be added behind the swap below.
    m_acceptor.join();
    StopListening();
    std::vector<std::thread> workers;
    {
        // Wake the scripts still waiting on their connections.
        std::lock_guard<std::mutex> guard(m_lock);
        // Shut down rather than closed, because the worker still owns the descriptor and closes it
        // itself.
        for (int fd : m_open)
            ::shutdown(fd, SHUT_RDWR);
        // Taken out and joined without the lock: a worker needs m_lock to finish, so joining under
        // it would deadlock.
        workers.swap(m_workers);
    }
    for (auto& t : workers)
        t.join();
}

std::string ScriptedPeer::Resource() const {
    return "TCPIP::127.0.0.1::" + std::to_string(m_port) + "::SOCKET";
}

void ScriptedPeer::StopListening() {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_listen >= 0)
        ::close(m_listen);
    // The -1 makes a second call, such as the destructor's, harmless and tells AcceptLoop to idle.
    m_listen = -1;
}

void ScriptedPeer::AcceptLoop() {
    while (!m_stop.load()) {
        int listenFd = -1;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            listenFd = m_listen;
        }
        if (listenFd < 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        pollfd p{listenFd, POLLIN, 0};
        // The 10 ms limit lets the loop notice m_stop while nobody connects.
        if (::poll(&p, 1, 10) <= 0)
            continue;
        const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        const int index = m_accepted.fetch_add(1);
        // Held until the worker is stored, so even a script that returns at once finds its fd in
        // m_open.
        std::lock_guard<std::mutex> guard(m_lock);
        m_open.push_back(fd);
        m_workers.emplace_back([this, fd, index] {
            m_script(fd, index);
            // Removal and close share one lock, so the destructor cannot shut down a number that
            // was already closed and reused.
            std::lock_guard<std::mutex> closing(m_lock);
            m_open.erase(std::find(m_open.begin(), m_open.end(), fd));
            ::close(fd);
        });
    }
}

bool ScriptedPeer::WaitConnections(int n, int timeoutMs) const {
    for (int waited = 0; m_accepted.load() < n && waited < timeoutMs; ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return m_accepted.load() >= n;
}

// Takes one byte at a time so nothing behind the line feed is consumed. On a time-out or a closed
// connection it returns what came so far, possibly an empty string.
std::string ScriptedPeer::ReadLine(int fd, int timeoutMs) {
    std::string line;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 10) <= 0)
            continue;
        char c = 0;
        if (::recv(fd, &c, 1, 0) != 1)
            break;
        line += c;
        if (c == '\n')
            break;
    }
    return line;
}

std::string ScriptedPeer::ReadCount(int fd, std::size_t count, int timeoutMs) {
    std::string out;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    char buf[65536];
    while (out.size() < count && std::chrono::steady_clock::now() < end) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 10) <= 0)
            continue;
        // Never asks beyond count: for 100000 the first recv asks for 65536 bytes and, if it gets
        // them all, the next for 34464.
        const std::size_t want = count - out.size() < sizeof buf ? count - out.size() : sizeof buf;
        const ssize_t n = ::recv(fd, buf, want, 0);
        if (n <= 0)
            break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    return out;
}

void ScriptedPeer::Send(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        // MSG_NOSIGNAL turns a vanished peer into an error return instead of a SIGPIPE that would
        // end the test process.
        const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        done += static_cast<std::size_t>(n);
    }
}

void ScriptedPeer::SendWithoutEnd(int fd, std::size_t chunk) {
    const int wide = 8 << 20;
    ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &wide, sizeof wide);
    const std::string bytes(chunk, 'A');
    for (;;) {
        if (::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) <= 0)
            return;
    }
}

// Arriving bytes are read and dropped, since unread data would hide the end of the connection; an
// orderly close and a reset both end the wait.
void ScriptedPeer::WaitClosed(int fd, int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    char buf[4096];
    while (std::chrono::steady_clock::now() < end) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 10) <= 0)
            continue;
        if (::recv(fd, buf, sizeof buf, 0) <= 0)
            return;
    }
}

int ClosedPort() {
    int port = 0;
    const int s = ListenLoopback(port);
    ::close(s);
    return port;
}

} // namespace visatest
