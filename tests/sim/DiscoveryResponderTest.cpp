// The simulated generator's discovery answer over UDP on the loopback.
#include "DiscoveryResponder.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace p9ksim {
namespace {

// Sends 16 zero bytes to the port; returns the datagrams that come back
// until none arrives for the given time.
std::vector<std::string> Ask(uint16_t port, int quietMs) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const char request[16] = {};
    ::sendto(fd, request, sizeof request, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    std::vector<std::string> answers;
    pollfd p{fd, POLLIN, 0};
    while (::poll(&p, 1, quietMs) > 0) {
        char buf[2048];
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n < 0)
            break;
        answers.emplace_back(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return answers;
}

TEST(DiscoveryResponder, AnswersEachRequestWithItsDescription) {
    DiscoveryAnswer answer;
    answer.address = "127.0.0.1";
    answer.port = 5026;
    answer.serial = "777";
    DiscoveryResponder responder(answer);
    ASSERT_TRUE(responder.Start("127.0.0.1", 0));
    EXPECT_EQ(Ask(responder.Port(), 300), std::vector<std::string>{"127.0.0.1\t5026\tfree\tP9K 777"});
    EXPECT_EQ(responder.Requests(), 1);
}

TEST(DiscoveryResponder, SendsTheCopiesAndExtraBytesAsked) {
    DiscoveryAnswer answer;
    answer.address = "10.9.9.9";
    answer.extra.append("\r\n");
    answer.copies = 2;
    DiscoveryResponder responder(answer);
    ASSERT_TRUE(responder.Start("127.0.0.1", 0));
    const std::string text = "10.9.9.9\t5025\tfree\tP9K 100234\r\n";
    EXPECT_EQ(Ask(responder.Port(), 300), (std::vector<std::string>{text, text}));
}

} // namespace
} // namespace p9ksim
