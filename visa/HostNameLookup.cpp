#include "HostNameLookup.h"

#include "DiscoveryText.h"
#include "ResourceManager.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <condition_variable>
#include <list>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

namespace qevisa {

namespace {

// The lookups waiting for a thread and the threads alive. Never destroyed: a
// lookup thread still asking the resolver when the process exits touches it
// after the library's static objects are gone. It lives in the library's own
// storage, and an empty std::list holds no heap, so an unload (which waits
// for the threads and empties the queue) leaves nothing allocated behind.
struct SLookupPool {
    std::mutex lock;
    std::condition_variable changed; // a lookup ended, or a thread did
    std::list<std::shared_ptr<CGetHostByAddrThread>> queue;
    int threads = 0;
};
alignas(SLookupPool) unsigned char g_poolStorage[sizeof(SLookupPool)];
SLookupPool& g_pool = *new (g_poolStorage) SLookupPool;

// True when the forward lookup of the name includes the address.
bool LeadsBackTo(const char* name, in_addr address) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(name, nullptr, &hints, &found) != 0)
        return false;
    bool included = false;
    for (const addrinfo* a = found; a != nullptr && !included; a = a->ai_next)
        included = a->ai_family == AF_INET &&
                   reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr.s_addr == address.s_addr;
    ::freeaddrinfo(found);
    return included;
}

} // namespace

std::shared_ptr<CGetHostByAddrThread> CGetHostByAddrThread::Start(const std::string& address) {
    auto lookup = std::make_shared<CGetHostByAddrThread>(address);
    in_addr parsed{};
    // Link-local addresses have no names worth asking for.
    if (::inet_pton(AF_INET, address.c_str(), &parsed) != 1 || address.rfind("169.254.", 0) == 0) {
        lookup->m_ended = true;
        return lookup;
    }
    // A thread still asking when the process exits is left to end with it.
    WatchProcessEnd();
    std::lock_guard<std::mutex> lock(g_pool.lock);
    g_pool.queue.push_back(lookup);
    if (g_pool.threads < kMaxThreads) {
        try {
            std::thread(&CGetHostByAddrThread::Work).detach();
            ++g_pool.threads;
        } catch (const std::system_error&) {
            // No thread to spare: a running one takes it, or none is asked.
            if (g_pool.threads == 0) {
                g_pool.queue.pop_back();
                lookup->m_ended = true;
            }
        }
    }
    return lookup;
}

void CGetHostByAddrThread::Work() {
    std::unique_lock<std::mutex> lock(g_pool.lock);
    while (!g_pool.queue.empty()) {
        std::shared_ptr<CGetHostByAddrThread> lookup = std::move(g_pool.queue.front());
        g_pool.queue.pop_front();
        lock.unlock();
        lookup->Run();
        lookup.reset();
        lock.lock();
    }
    --g_pool.threads;
    g_pool.changed.notify_all();
}

void CGetHostByAddrThread::Run() {
    std::string name = m_address;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(8889);
    if (::inet_pton(AF_INET, m_address.c_str(), &addr.sin_addr) == 1) {
        char host[1025] = {};
        char service[32] = {};
        // Anything but a plain name could change what the resource string
        // names; and a name whose own addresses do not include the one that
        // answered would send the operator to another machine.
        if (::getnameinfo(reinterpret_cast<sockaddr*>(&addr), sizeof addr, host, sizeof host, service,
                          sizeof service, NI_NUMERICSERV) == 0 &&
            IsPlainHostName(host) && LeadsBackTo(host, addr.sin_addr))
            name = host;
    }
    std::lock_guard<std::mutex> lock(g_pool.lock);
    m_name = std::move(name);
    m_ended = true;
    g_pool.changed.notify_all();
}

bool CGetHostByAddrThread::WaitEnded(int milliseconds) {
    std::unique_lock<std::mutex> lock(g_pool.lock);
    // A look without a wait costs no wait: the discovery looks at every
    // unnamed record after each datagram, and with a resolver that does not
    // answer even an empty timed wait per record made it fall behind the
    // answers until the socket dropped some.
    if (m_ended || milliseconds <= 0)
        return m_ended;
    return g_pool.changed.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return m_ended; });
}

std::string CGetHostByAddrThread::Name() const {
    std::lock_guard<std::mutex> lock(g_pool.lock);
    return m_ended && !m_name.empty() ? m_name : m_address;
}

void CGetHostByAddrThread::Drop() {
    std::lock_guard<std::mutex> lock(g_pool.lock);
    for (auto i = g_pool.queue.begin(); i != g_pool.queue.end(); ++i) {
        if (i->get() == this) {
            g_pool.queue.erase(i);
            m_ended = true;
            return;
        }
    }
}

void CGetHostByAddrThread::WaitForAll() {
    std::unique_lock<std::mutex> lock(g_pool.lock);
    for (const auto& lookup : g_pool.queue)
        lookup->m_ended = true;
    g_pool.queue.clear();
    g_pool.changed.wait(lock, [] { return g_pool.threads == 0; });
}

} // namespace qevisa
