// Test helpers around the simulated generator: an RAII server on a free port
// and a small blocking SCPI client for talking to it directly.
#pragma once

#include "SimServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>

namespace p9ksim {

// Starts a SimServer on an ephemeral port of 127.0.0.1; stops it on destruction.
class SimFixture {
public:
    explicit SimFixture(SimOptions options = {});
    ~SimFixture();
    SimFixture(const SimFixture&) = delete;
    SimFixture& operator=(const SimFixture&) = delete;

    SimServer* operator->() { return &server_; }
    uint16_t Port() const { return server_.Port(); }
    std::string Address() const;  // "127.0.0.1:<port>"
    std::string Resource() const; // "TCPIP::127.0.0.1::<port>::SOCKET"

private:
    SimServer server_;
};

// A gtest fixture with a running simulator in `sim`.
class SimTest : public ::testing::Test {
protected:
    SimFixture sim;
};

// A plain TCP client: writes bytes, reads line-feed-terminated replies.
class SimLink {
public:
    SimLink() = default;
    explicit SimLink(uint16_t port) { Connect(port); }
    ~SimLink();
    SimLink(const SimLink&) = delete;
    SimLink& operator=(const SimLink&) = delete;

    bool Connect(uint16_t port);
    void Close();
    bool Connected() const { return fd_ >= 0; }
    bool Send(const std::string& bytes);
    // Sends the line with a line feed.
    bool Write(const std::string& line) { return Send(line + "\n"); }
    // One reply without its line feed; false on time-out or a closed link.
    bool ReadLine(std::string& line, int timeoutMs = 2000);
    // Writes a query and returns its reply ("<no reply>" when none came).
    std::string Query(const std::string& line, int timeoutMs = 2000);
    // True when the peer closed the connection within the time.
    bool WaitClosed(int timeoutMs = 2000);

private:
    // Waits for bytes: 1 some arrived, 0 the link closed, -1 the time ran out.
    int Receive(std::chrono::steady_clock::time_point deadline);

    int fd_ = -1;
    std::string pending_;
};

} // namespace p9ksim
