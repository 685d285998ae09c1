#include "SimFixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace p9ksim {

SimFixture::SimFixture(SimOptions options) : server_(options) {
    if (!server_.Start(0))
        ADD_FAILURE() << "the simulated generator did not start";
}

SimFixture::~SimFixture() {
    server_.Stop();
}

std::string SimFixture::Address() const {
    return "127.0.0.1:" + std::to_string(Port());
}

std::string SimFixture::Resource() const {
    return "TCPIP::127.0.0.1::" + std::to_string(Port()) + "::SOCKET";
}

SimLink::~SimLink() {
    Close();
}

bool SimLink::Connect(uint16_t port) {
    Close();
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0)
        return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        Close();
        return false;
    }
    const int one = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return true;
}

void SimLink::Close() {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    pending_.clear();
}

bool SimLink::Send(const std::string& bytes) {
    size_t sent = 0;
    while (fd_ >= 0 && sent < bytes.size()) {
        const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        sent += static_cast<size_t>(n);
    }
    return fd_ >= 0;
}

int SimLink::Receive(std::chrono::steady_clock::time_point deadline) {
    while (fd_ >= 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return -1;
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0)
            continue;
        char buf[65536];
        const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return 0;
        pending_.append(buf, static_cast<size_t>(n));
        return 1;
    }
    return 0;
}

bool SimLink::ReadLine(std::string& line, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (true) {
        const size_t lf = pending_.find('\n');
        if (lf != std::string::npos) {
            line = pending_.substr(0, lf);
            pending_.erase(0, lf + 1);
            return true;
        }
        if (Receive(deadline) <= 0)
            return false;
    }
}

std::string SimLink::Query(const std::string& line, int timeoutMs) {
    std::string reply;
    if (!Write(line) || !ReadLine(reply, timeoutMs))
        return "<no reply>";
    return reply;
}

bool SimLink::WaitClosed(int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    int r = 1;
    while ((r = Receive(deadline)) > 0) {
    }
    return r == 0;
}

} // namespace p9ksim
