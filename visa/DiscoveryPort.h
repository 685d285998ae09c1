// The UDP sockets of one local discovery port, one bound on each broadcast
// interface, shared by the discoveries of the process that run at the same
// time: a second socket could not bind the port, and the answers come back to
// it. A reader thread of the port's own takes every datagram off the sockets
// as it arrives, so a burst of answers waits in memory rather than in the
// sockets' buffers, where it would push out the answers behind it, and hands
// each listening discovery a copy, dropping the copies a listener has had
// before from the same sender on the same socket.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

namespace qevisa {

class CDiscoveryPort {
public:
    struct Datagram {
        int index = 0;      // the socket's position: the interface index
        std::string sender; // dotted address
        std::string bytes;
    };

    // One discovery's place at a port: from its making to its end, it is
    // handed every datagram that arrives there (Take).
    class CListener {
    public:
        // Joins the port, making and binding its sockets when no other
        // discovery of the process has them.
        explicit CListener(uint16_t port);
        ~CListener();
        CListener(const CListener&) = delete;
        CListener& operator=(const CListener&) = delete;

        // False when a socket could not be made, allowed to broadcast or
        // bound: nothing is handed, and Error says why (an errno value).
        bool Joined() const { return m_port != nullptr; }
        int Error() const { return m_error; }
        std::size_t Sockets() const;
        // Sends the request from the socket to its interface's broadcast
        // address and to the limited broadcast address.
        void Broadcast(std::size_t index, const unsigned char* data, std::size_t length,
                       uint16_t destPort) const;
        // Waits up to the time for a datagram, then takes those waiting.
        std::vector<Datagram> Take(int waitMs);

    private:
        friend class CDiscoveryPort;
        std::shared_ptr<CDiscoveryPort> m_port;
        int m_error = 0;
        std::condition_variable m_arrived;
        std::vector<Datagram> m_waiting;
        std::size_t m_waitingBytes = 0;
        std::unordered_set<std::string> m_seen; // socket, sender, length and hash of each one handed
    };

    // Bytes waiting for one listener at most, and datagrams it remembers as
    // handed: beyond either, what arrives is dropped, as a full socket would.
    static constexpr std::size_t kMaxWaitingBytes = std::size_t{4} << 20;
    static constexpr std::size_t kMaxSeen = 65536;
    // Each socket's receive buffer asked for (the system may give less): room
    // for a burst that arrives while the reader waits for a processor.
    static constexpr int kReceiveBuffer = 4 << 20;
    // The longest datagram handed: an instrument's answer is a short text or
    // a 28-byte reply; longer ones are dropped unread.
    static constexpr std::size_t kLongestAnswer = 8192;

    // Made by the first listener of the port.
    explicit CDiscoveryPort(uint16_t port) : m_port(port) {}
    ~CDiscoveryPort();
    CDiscoveryPort(const CDiscoveryPort&) = delete;
    CDiscoveryPort& operator=(const CDiscoveryPort&) = delete;

private:
    struct Socket {
        int fd = -1;
        uint32_t broadcast = 0; // the interface's broadcast address, network order
    };
    // Makes and binds the sockets and starts the reader; false on failure.
    [[nodiscard]] bool Open();
    // Stops the reader and closes the sockets.
    void Close();
    void Read();
    void Deliver(int index, const std::string& sender, const unsigned char* data, std::size_t length);

    const uint16_t m_port;
    std::vector<Socket> m_sockets;
    int m_wake = -1;   // eventfd: the reader is to end
    std::mutex m_lock; // the listeners and what waits for them
    std::vector<CListener*> m_listeners;
    std::thread m_reader;
};

} // namespace qevisa
