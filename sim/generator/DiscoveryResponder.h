// The simulated generator's answer to network discovery: every datagram that
// reaches its UDP port gets back "<address>\t<port>\tfree\tP9K <serial>".
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

namespace p9ksim {

struct DiscoveryAnswer {
    std::string address;  // the instrument's address in the answer
    uint16_t port = 5025; // its raw socket port
    std::string serial = "100234";
    std::string extra; // appended to the answer (line ends, hostile bytes)
    int copies = 1;    // datagrams sent per request
    // Responders given the same counter count the answers they sent there;
    // this one answers only once it counts `after` (a later answer than
    // theirs, however busy the machine is).
    std::shared_ptr<std::atomic<int>> sent;
    int after = 0;
    std::string model = "P9K"; // as sent: code page 1251 for Cyrillic letters
};

class DiscoveryResponder {
public:
    explicit DiscoveryResponder(DiscoveryAnswer answer);
    ~DiscoveryResponder();
    DiscoveryResponder(const DiscoveryResponder&) = delete;
    DiscoveryResponder& operator=(const DiscoveryResponder&) = delete;

    // Listens on bindAddress:port (0 picks a free port); false when it cannot.
    bool Start(const std::string& bindAddress, uint16_t port);
    uint16_t Port() const { return port_; }
    void Stop();
    int Requests() const { return requests_.load(); }
    // The text one answer carries.
    std::string AnswerText() const;

private:
    void Loop();

    DiscoveryAnswer answer_;
    int fd_ = -1;
    int wakeFd_ = -1;
    uint16_t port_ = 0;
    std::thread thread_;
    std::atomic<int> requests_{0};
};

} // namespace p9ksim
