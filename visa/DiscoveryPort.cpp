#include "DiscoveryPort.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <map>
#include <new>
#include <string_view>
#include <system_error>

namespace qevisa {

namespace {

// The ports in use by discoveries of the process. Never destroyed, and in the
// library's own storage: an empty map holds no heap, so an unload (no
// discovery runs by then) leaves nothing behind.
struct SPorts {
    std::mutex lock;
    std::map<uint16_t, std::shared_ptr<CDiscoveryPort>> open;
};
alignas(SPorts) unsigned char g_portsStorage[sizeof(SPorts)];
SPorts& g_ports = *new (g_portsStorage) SPorts;

// Datagrams taken off one socket before the others are looked at.
constexpr int kBurst = 256;

std::string DottedText(in_addr address) {
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &address, text, sizeof text);
    return text;
}

void SendTo(int fd, const unsigned char* data, std::size_t length, uint32_t to, uint16_t port) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = to;
    ::sendto(fd, data, length, 0, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
}

} // namespace

CDiscoveryPort::CListener::CListener(uint16_t port) {
    std::lock_guard<std::mutex> registry(g_ports.lock);
    std::shared_ptr<CDiscoveryPort>& shared = g_ports.open[port];
    if (shared == nullptr) {
        auto made = std::make_shared<CDiscoveryPort>(port);
        errno = 0;
        if (!made->Open()) {
            m_error = errno != 0 ? errno : EIO;
            g_ports.open.erase(port);
            return;
        }
        shared = std::move(made);
    }
    std::lock_guard<std::mutex> lock(shared->m_lock);
    shared->m_listeners.push_back(this);
    m_port = shared;
}

CDiscoveryPort::CListener::~CListener() {
    if (m_port == nullptr)
        return;
    std::lock_guard<std::mutex> registry(g_ports.lock);
    bool last = false;
    {
        std::lock_guard<std::mutex> lock(m_port->m_lock);
        auto& listeners = m_port->m_listeners;
        std::erase(listeners, this);
        last = listeners.empty();
    }
    // The last one out closes the sockets before another discovery can bind
    // the port anew.
    if (last) {
        g_ports.open.erase(m_port->m_port);
        m_port->Close();
    }
}

std::size_t CDiscoveryPort::CListener::Sockets() const {
    return m_port != nullptr ? m_port->m_sockets.size() : 0;
}

void CDiscoveryPort::CListener::Broadcast(std::size_t index, const unsigned char* data, std::size_t length,
                                          uint16_t destPort) const {
    if (m_port == nullptr || index >= m_port->m_sockets.size())
        return;
    const Socket& socket = m_port->m_sockets[index];
    SendTo(socket.fd, data, length, socket.broadcast, destPort);
    SendTo(socket.fd, data, length, htonl(INADDR_BROADCAST), destPort);
}

std::vector<CDiscoveryPort::Datagram> CDiscoveryPort::CListener::Take(int waitMs) {
    std::vector<Datagram> taken;
    if (m_port == nullptr) {
        if (waitMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
        return taken;
    }
    std::unique_lock<std::mutex> lock(m_port->m_lock);
    m_arrived.wait_for(lock, std::chrono::milliseconds(waitMs > 0 ? waitMs : 0),
                       [this] { return !m_waiting.empty(); });
    taken.swap(m_waiting);
    m_waitingBytes = 0;
    return taken;
}

CDiscoveryPort::~CDiscoveryPort() {
    Close();
}

bool CDiscoveryPort::Open() {
    bool ok = true;
    ifaddrs* all = nullptr;
    if (::getifaddrs(&all) == 0) {
        for (ifaddrs* i = all; i != nullptr; i = i->ifa_next) {
            if (i->ifa_addr == nullptr || i->ifa_netmask == nullptr || i->ifa_addr->sa_family != AF_INET ||
                !(i->ifa_flags & IFF_UP) || (i->ifa_flags & IFF_LOOPBACK))
                continue;
            const in_addr address = reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr;
            const in_addr mask = reinterpret_cast<sockaddr_in*>(i->ifa_netmask)->sin_addr;
            const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            if (fd < 0) {
                ok = false;
                break;
            }
            m_sockets.push_back({fd, address.s_addr | ~mask.s_addr});
            // Linux refuses even a directed broadcast without SO_BROADCAST:
            // a socket that cannot have it is one the search cannot use.
            const int one = 1;
            if (::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &one, sizeof one) != 0) {
                ok = false;
                break;
            }
            const int room = kReceiveBuffer;
            ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &room, sizeof room);
            sockaddr_in local{};
            local.sin_family = AF_INET;
            local.sin_port = htons(m_port);
            local.sin_addr = address;
            if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
                ok = false;
                break;
            }
        }
        ::freeifaddrs(all);
    }
    m_wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (ok && m_wake >= 0) {
        try {
            m_reader = std::thread([this] { Read(); });
        } catch (const std::system_error&) {
            ok = false;
        }
    } else {
        ok = false;
    }
    if (!ok) {
        const int error = errno; // of the call that failed, for the listener to tell
        Close();
        errno = error;
    }
    return ok;
}

void CDiscoveryPort::Close() {
    if (m_reader.joinable()) {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(m_wake, &one, sizeof one);
        m_reader.join();
    }
    for (Socket& socket : m_sockets) {
        if (socket.fd >= 0)
            ::close(socket.fd);
    }
    m_sockets.clear();
    if (m_wake >= 0)
        ::close(m_wake);
    m_wake = -1;
}

void CDiscoveryPort::Read() {
    std::vector<pollfd> polls;
    for (const Socket& socket : m_sockets)
        polls.push_back({socket.fd, POLLIN, 0});
    polls.push_back({m_wake, POLLIN, 0});
    // One byte more than the longest answer tells a longer one.
    std::vector<unsigned char> buffer(kLongestAnswer + 1);
    for (;;) {
        if (::poll(polls.data(), polls.size(), -1) < 0)
            continue;
        if (polls.back().revents != 0)
            return;
        for (std::size_t i = 0; i + 1 < polls.size(); ++i) {
            if (polls[i].revents == 0)
                continue;
            for (int n = 0; n < kBurst; ++n) {
                sockaddr_in from{};
                socklen_t fromLength = sizeof from;
                const ssize_t got = ::recvfrom(polls[i].fd, buffer.data(), buffer.size(), MSG_TRUNC,
                                               reinterpret_cast<sockaddr*>(&from), &fromLength);
                if (got < 0)
                    break;
                // Longer than any answer: dropped as it is taken off, so a
                // flood of large datagrams costs the reader no more than small
                // ones, and cannot fill the socket ahead of the answers.
                if (static_cast<std::size_t>(got) > kLongestAnswer)
                    continue;
                Deliver(static_cast<int>(i), DottedText(from.sin_addr), buffer.data(),
                        static_cast<std::size_t>(got));
            }
        }
    }
}

void CDiscoveryPort::Deliver(int index, const std::string& sender, const unsigned char* data,
                             std::size_t length) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), length);
    // A sender can only ever hide its own answers behind a hash it makes collide.
    const std::string key = std::to_string(index) + " " + sender + " " + std::to_string(length) + " " +
                            std::to_string(std::hash<std::string_view>{}(bytes));
    std::lock_guard<std::mutex> lock(m_lock);
    for (CListener* listener : m_listeners) {
        if (listener->m_seen.size() >= kMaxSeen || listener->m_waitingBytes + length > kMaxWaitingBytes)
            continue;
        if (!listener->m_seen.insert(key).second)
            continue;
        listener->m_waiting.push_back({index, sender, std::string(bytes)});
        listener->m_waitingBytes += length;
        listener->m_arrived.notify_all();
    }
}

} // namespace qevisa
