// The simulated generator's VXI-11 core channel: ONC RPC over TCP served by
// the system's RPC library (libtirpc), registered with the portmapper when
// asked. Each link executes its device_write data as program messages on the
// shared instrument and hands the replies out through device_read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace p9ksim {

class SimServer;

struct Vxi11Options {
    bool refuseLinks = false;        // create_link answers error 11 (device locked)
    int readError = 0;               // device_read answers this error (15, 17) instead of data
    uint32_t maxRecvSize = 1u << 20; // announced in the create_link reply
    int readDelayMs = 0;             // device_read answers this long after it came
    size_t logLines = 10000;         // the call log keeps the most recent lines...
    size_t logBytes = 1u << 20;      // ...within this many bytes
};

class Vxi11Server {
public:
    explicit Vxi11Server(SimServer& instrument, Vxi11Options options = {});
    ~Vxi11Server();
    Vxi11Server(const Vxi11Server&) = delete;
    Vxi11Server& operator=(const Vxi11Server&) = delete;

    // Listens on bindAddress:port (0 picks a free port); with registerPort the
    // core channel's port is set at the portmapper (rpcbind must run). False
    // when the socket or the registration fails.
    bool Start(const std::string& bindAddress, uint16_t port = 0, bool registerPort = true);
    uint16_t Port() const { return port_; }
    void Stop();

    void SetOptions(const Vxi11Options& options);
    // One line per call served, e.g. "create_link client=0 lock=0 lock_timeout=2000 device=inst0";
    // the most recent ones, so a long run of calls keeps its size.
    std::vector<std::string> CallLog() const;
    int OpenLinks() const;

    // Serves one call (run by the RPC service thread).
    void Serve(void* request, void* transport);
    // Forgets the links whose connection has closed, as an instrument does
    // when its client drops the connection without destroy_link (run by the
    // RPC service thread after each round of calls; accepting when a
    // listening socket was ready in it).
    void ForgetClosedLinks(bool accepting);

private:
    struct Link;

    void AppendLog(std::string line); // with mutex_ held

    SimServer& instrument_;
    Vxi11Options options_;
    mutable std::mutex mutex_;
    std::deque<std::string> log_;
    size_t logSize_ = 0;
    std::vector<Link*> links_;
    long nextLink_ = 1;
    void* transport_ = nullptr;
    uint16_t port_ = 0;
    bool registered_ = false;
};

} // namespace p9ksim
