// Hostile VXI-11 instrument hosts for searches in a network namespace of
// the test's own (see NetNamespace.h).
#pragma once
#include "NetNamespace.h"

#include <arpa/inet.h>
#include <atomic>
#include <cstdint>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace visatest {

// An instrument core channel that answers broadcasts from an address of its
// own, each time after an answer from the same address naming a port that
// cannot be linked to when one is given.
struct AnsweringCore {
    // A port where connects are refused, or the silent hosts' port.
    enum class First { None, Refused, Silent };
    std::string address;
    uint16_t port = 0;
    First first = First::None;
    // Answers after this many of the hostile addresses' answers; after all
    // of them when negative.
    int after = -1;
};

// Connects to the listener of a backlog of 0 at 127.0.0.1, never accepted,
// until the kernel answers a SYN no more (the connections go to fillers);
// true when it has stopped answering, as a firewalled port does.
inline bool FillAcceptQueue(int port, std::vector<int>& fillers) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    for (int i = 0; i < 8; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        fillers.push_back(fd);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0)
            continue;
        pollfd p{fd, POLLOUT, 0};
        if (::poll(&p, 1, 300) == 0)
            return true; // this handshake was dropped: the queue is full
    }
    return false;
}

// A hostile instrument host: answers every GETPORT broadcast `repeats` times
// from each of its addresses, naming a core port whose listener takes every
// link and never answers a call (or, dropping links, one whose full accept
// queue lets the kernel drop every SYN, as a firewalled port does; or,
// refusing, a port where every connect is refused at once); only then, or
// where a core's answer is placed among them, once from each of the answering
// cores' addresses, with that core's port.
class HostileVxi11Host {
public:
    // The first `padded` addresses send each answer padded to a datagram of
    // the largest size.
    bool Start(const std::string& ns, const std::vector<std::string>& addresses, int repeats,
               const std::vector<AnsweringCore>& cores = {}, bool dropsLinks = false, int padded = 0,
               bool refusing = false) {
        m_repeats = repeats;
        m_refusing = refusing;
        m_dropsLinks = dropsLinks;
        m_padded = padded;
        bool ok = false;
        visatest::InNetns(ns, [&] {
            m_udp = ::socket(AF_INET, SOCK_DGRAM, 0);
            m_tcp = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in any{};
            any.sin_family = AF_INET;
            any.sin_port = htons(111);
            if (::bind(m_udp, reinterpret_cast<sockaddr*>(&any), sizeof any) != 0)
                return;
            any.sin_port = 0;
            socklen_t length = sizeof any;
            if (::bind(m_tcp, reinterpret_cast<sockaddr*>(&any), sizeof any) != 0 ||
                ::listen(m_tcp, dropsLinks ? 0 : 1024) != 0 ||
                ::getsockname(m_tcp, reinterpret_cast<sockaddr*>(&any), &length) != 0)
                return;
            m_port = ntohs(any.sin_port);
            if (dropsLinks && !FillAcceptQueue(m_port, m_fillers))
                return;
            for (const std::string& a : addresses) {
                const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
                sockaddr_in from{};
                from.sin_family = AF_INET;
                ::inet_pton(AF_INET, a.c_str(), &from.sin_addr);
                if (::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0)
                    return;
                m_senders.push_back(fd);
            }
            // Bound and never listening: a connect to its port is refused.
            m_closed = ::socket(AF_INET, SOCK_STREAM, 0);
            any.sin_port = 0;
            length = sizeof any;
            if (::bind(m_closed, reinterpret_cast<sockaddr*>(&any), sizeof any) != 0 ||
                ::getsockname(m_closed, reinterpret_cast<sockaddr*>(&any), &length) != 0)
                return;
            const int closedPort = ntohs(any.sin_port);
            m_closedPort = closedPort;
            for (const AnsweringCore& core : cores) {
                const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
                sockaddr_in from{};
                from.sin_family = AF_INET;
                ::inet_pton(AF_INET, core.address.c_str(), &from.sin_addr);
                if (::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0)
                    return;
                const int first = core.first == AnsweringCore::First::Refused  ? closedPort
                                  : core.first == AnsweringCore::First::Silent ? m_port
                                                                               : 0;
                m_cores.push_back({fd, first, core.port, core.after});
            }
            ok = true;
        });
        if (ok)
            m_thread = std::thread([this] { Serve(); });
        return ok;
    }
    ~HostileVxi11Host() {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        for (int fd : m_senders)
            ::close(fd);
        for (const Core& core : m_cores)
            ::close(core.fd);
        if (m_closed >= 0)
            ::close(m_closed);
        for (int fd : m_held)
            ::close(fd);
        for (int fd : m_fillers)
            ::close(fd);
        ::close(m_udp);
        ::close(m_tcp);
    }
    int Links() const { return m_links.load(); }

private:
    void Serve() {
        while (!m_stop) {
            pollfd p[2] = {{m_udp, POLLIN, 0}, {m_tcp, POLLIN, 0}};
            if (::poll(p, m_dropsLinks ? 1 : 2, 20) <= 0)
                continue;
            if (p[0].revents & POLLIN) {
                unsigned char call[512];
                sockaddr_in client{};
                socklen_t length = sizeof client;
                const ssize_t n =
                    ::recvfrom(m_udp, call, sizeof call, 0, reinterpret_cast<sockaddr*>(&client), &length);
                if (n >= 4) {
                    const std::string xid(reinterpret_cast<const char*>(call), 4);
                    const auto reply = [&xid](int port) {
                        std::string words = xid;
                        for (uint32_t w : {1u, 0u, 0u, 0u, 0u, static_cast<uint32_t>(port)})
                            for (int shift = 24; shift >= 0; shift -= 8)
                                words.push_back(static_cast<char>((w >> shift) & 0xff));
                        return words;
                    };
                    const std::string silent = reply(m_refusing ? m_closedPort : m_port);
                    std::string huge = silent;
                    huge.resize(65000, '\0');
                    // The cores placed at the sender's position answer first.
                    const auto answerFromCores = [&](int position) {
                        for (const Core& core : m_cores) {
                            const bool last =
                                core.after < 0 || core.after >= static_cast<int>(m_senders.size());
                            if (last ? position >= 0 : core.after != position)
                                continue;
                            for (const int port : {core.firstPort, static_cast<int>(core.port)}) {
                                if (port == 0)
                                    continue;
                                const std::string answer = reply(port);
                                ::sendto(core.fd, answer.data(), answer.size(), 0,
                                         reinterpret_cast<sockaddr*>(&client), length);
                            }
                        }
                    };
                    for (std::size_t s = 0; s < m_senders.size(); ++s) {
                        answerFromCores(static_cast<int>(s));
                        const std::string& answer = static_cast<int>(s) < m_padded ? huge : silent;
                        for (int i = 0; i < m_repeats; ++i)
                            ::sendto(m_senders[s], answer.data(), answer.size(), 0,
                                     reinterpret_cast<sockaddr*>(&client), length);
                    }
                    answerFromCores(-1);
                }
            }
            if ((p[1].revents & POLLIN) && !m_dropsLinks) {
                const int fd = ::accept(m_tcp, nullptr, nullptr);
                if (fd >= 0) {
                    m_held.push_back(fd);
                    ++m_links;
                }
            }
        }
    }

    int m_udp = -1;
    int m_tcp = -1;
    int m_port = 0;
    int m_repeats = 1;
    int m_padded = 0;
    bool m_dropsLinks = false;
    std::vector<int> m_fillers;
    std::vector<int> m_senders;
    struct Core {
        int fd = -1;       // sender socket
        int firstPort = 0; // answered first, unless 0
        uint16_t port = 0;
        int after = -1;
    };
    std::vector<Core> m_cores;
    int m_closed = -1;
    int m_closedPort = 0;
    bool m_refusing = false;
    std::vector<int> m_held;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_links{0};
    std::thread m_thread;
};

} // namespace visatest
