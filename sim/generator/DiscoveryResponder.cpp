#include "DiscoveryResponder.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

namespace p9ksim {

DiscoveryResponder::DiscoveryResponder(DiscoveryAnswer answer) : answer_(std::move(answer)) {}

DiscoveryResponder::~DiscoveryResponder() {
    Stop();
}

std::string DiscoveryResponder::AnswerText() const {
    return answer_.address + "\t" + std::to_string(answer_.port) + "\tfree\t" + answer_.model + " " +
           answer_.serial + answer_.extra;
}

bool DiscoveryResponder::Start(const std::string& bindAddress, uint16_t port) {
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0)
        return false;
    const int one = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    socklen_t len = sizeof addr;
    if (::inet_pton(AF_INET, bindAddress.c_str(), &addr.sin_addr) != 1 ||
        ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        ::close(fd_);
        fd_ = -1;
        return false;
    }
    port_ = ntohs(addr.sin_port);
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC);
    thread_ = std::thread([this] { Loop(); });
    return true;
}

void DiscoveryResponder::Stop() {
    if (thread_.joinable()) {
        const uint64_t one = 1;
        (void)!::write(wakeFd_, &one, sizeof one);
        thread_.join();
    }
    if (fd_ >= 0)
        ::close(fd_);
    if (wakeFd_ >= 0)
        ::close(wakeFd_);
    fd_ = wakeFd_ = -1;
}

void DiscoveryResponder::Loop() {
    for (;;) {
        pollfd fds[2] = {{wakeFd_, POLLIN, 0}, {fd_, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0)
            continue;
        if (fds[0].revents)
            return;
        char request[65536];
        sockaddr_in from{};
        socklen_t len = sizeof from;
        if (::recvfrom(fd_, request, sizeof request, 0, reinterpret_cast<sockaddr*>(&from), &len) < 0)
            continue;
        ++requests_;
        while (answer_.sent && answer_.sent->load() < answer_.after) {
            pollfd wake{wakeFd_, POLLIN, 0};
            if (::poll(&wake, 1, 1) > 0) // polls the other answers' count
                return;
        }
        const std::string text = AnswerText();
        for (int i = 0; i < answer_.copies; ++i) {
            ::sendto(fd_, text.data(), text.size(), 0, reinterpret_cast<sockaddr*>(&from), len);
            if (answer_.sent)
                ++*answer_.sent;
        }
    }
}

} // namespace p9ksim
