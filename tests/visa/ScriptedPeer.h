// A loopback TCP peer for the raw socket tests: listens on an ephemeral
// port of 127.0.0.1 and runs a script on every accepted connection.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace visatest {

class ScriptedPeer {
public:
    // The script gets the connection and its number (0 for the first one).
    using Script = std::function<void(int fd, int index)>;

    // port: the port to listen on (a portmapper's, in a namespace of the
    // test's own), 0 for an ephemeral one.
    explicit ScriptedPeer(Script script, int port = 0);
    ~ScriptedPeer();
    ScriptedPeer(const ScriptedPeer&) = delete;
    ScriptedPeer& operator=(const ScriptedPeer&) = delete;

    int Port() const { return m_port; }
    std::string Resource() const;
    int Connections() const { return m_accepted.load(); }
    // Waits up to the time for at least n accepted connections.
    bool WaitConnections(int n, int timeoutMs = 3000) const;
    // Stops listening: later connects are refused.
    void StopListening();

    // Script helpers.
    static std::string ReadLine(int fd, int timeoutMs = 5000);
    static std::string ReadCount(int fd, std::size_t count, int timeoutMs = 5000);
    static void Send(int fd, const std::string& bytes);
    // Sends chunks of the size given as fast as the socket takes them, until
    // the other side goes.
    static void SendWithoutEnd(int fd, std::size_t chunk);
    // Waits until the other side closes or the time passes.
    static void WaitClosed(int fd, int timeoutMs = 5000);

private:
    void AcceptLoop();

    Script m_script;
    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_accepted{0};
    std::thread m_acceptor;
    std::mutex m_lock;
    std::vector<std::thread> m_workers;
    std::vector<int> m_open; // connections whose script still runs
};

// A port on 127.0.0.1 where nothing listens.
int ClosedPort();

} // namespace visatest
