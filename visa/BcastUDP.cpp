#include "BcastUDP.h"

#include "DiscoveryText.h"
#include "HostNameLookup.h"
#include "SearchStop.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

namespace qevisa {

namespace {

using Clock = std::chrono::steady_clock;

// The local ports a discovery of this process is using: a second discovery
// on the same port could bind none of its sockets and would list nothing.
std::mutex g_portsLock;
std::condition_variable g_portFreed;
std::set<uint16_t> g_portsInUse;

// Holds the port for one discovery, once the discovery that had it is over.
class CPortClaim {
public:
    // Waits at most waitMs, and only while the search the thread works for
    // goes on.
    CPortClaim(uint16_t port, int waitMs) : m_port(port) {
        const Clock::time_point until = Clock::now() + std::chrono::milliseconds(waitMs);
        std::unique_lock<std::mutex> lock(g_portsLock);
        while (g_portsInUse.count(port) != 0) {
            if (CSearchStop::Requested() || Clock::now() >= until)
                return;
            g_portFreed.wait_for(lock, std::chrono::milliseconds(20));
        }
        g_portsInUse.insert(port);
        m_held = true;
    }
    ~CPortClaim() {
        if (!m_held)
            return;
        {
            std::lock_guard<std::mutex> lock(g_portsLock);
            g_portsInUse.erase(m_port);
        }
        g_portFreed.notify_all();
    }
    CPortClaim(const CPortClaim&) = delete;
    CPortClaim& operator=(const CPortClaim&) = delete;

private:
    uint16_t m_port;
    bool m_held = false;
};

struct Interface {
    in_addr address{};
    in_addr broadcast{};
};

std::vector<Interface> BroadcastInterfaces() {
    std::vector<Interface> list;
    ifaddrs* all = nullptr;
    if (::getifaddrs(&all) != 0)
        return list;
    for (ifaddrs* i = all; i != nullptr; i = i->ifa_next) {
        if (i->ifa_addr == nullptr || i->ifa_netmask == nullptr || i->ifa_addr->sa_family != AF_INET ||
            !(i->ifa_flags & IFF_UP) || (i->ifa_flags & IFF_LOOPBACK))
            continue;
        Interface entry;
        entry.address = reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr;
        const in_addr mask = reinterpret_cast<sockaddr_in*>(i->ifa_netmask)->sin_addr;
        entry.broadcast.s_addr = entry.address.s_addr | ~mask.s_addr;
        list.push_back(entry);
    }
    ::freeifaddrs(all);
    return list;
}

std::string DottedText(in_addr address) {
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &address, text, sizeof text);
    return text;
}

void SendTo(int fd, const unsigned char* data, std::size_t length, in_addr to, uint16_t port) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr = to;
    ::sendto(fd, data, length, 0, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
}

// The record with the host part (between the first and second "::") replaced.
std::string WithHost(const std::string& record, const std::string& host) {
    const std::size_t first = record.find("::");
    const std::size_t second = first == std::string::npos ? first : record.find("::", first + 2);
    if (second == std::string::npos)
        return record;
    return record.substr(0, first + 2) + host + record.substr(second);
}

std::string HostPart(const std::string& record) {
    const std::size_t first = record.find("::");
    const std::size_t second = first == std::string::npos ? first : record.find("::", first + 2);
    if (second == std::string::npos)
        return {};
    return record.substr(first + 2, second - first - 2);
}

} // namespace

long long CBcastUDP::SearchMsLeft() const {
    if (CSearchStop::Requested())
        return 0;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(m_searchEnd - Clock::now()).count();
    return left > 0 ? left : 0;
}

long long CBcastUDP::QuestionMs(long long longest) const {
    const long long left = SearchMsLeft();
    const std::size_t outstanding = m_questions != nullptr ? m_questions->Outstanding() : 0;
    long long share = left;
    if (outstanding > kMaxQuestions)
        share = std::max(left * static_cast<long long>(kMaxQuestions) / static_cast<long long>(outstanding),
                         kShortestQuestionMs);
    return std::min({share, left, longest});
}

ViStatus CBcastUDP::Discover(ISession* session, const char* expression, FindRecordCallback callback,
                             void* context, uint16_t localPort, uint16_t destPort) {
    // Searches at the same time share the port in turn: a discovery ends
    // within its own deadline and the questions it waits for.
    const CPortClaim claim(localPort, kSearchMs + kListenMs + 1000);
    m_searchEnd = Clock::now() + std::chrono::milliseconds(kSearchMs);
    const std::vector<std::string> items = FilterItems(expression != nullptr ? expression : "");
    std::vector<int> sockets;
    auto closeAll = [&sockets] {
        for (int fd : sockets)
            ::close(fd);
        sockets.clear();
    };
    std::vector<unsigned char> buffer(65536);
    for (const Interface& entry : BroadcastInterfaces()) {
        const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            closeAll();
            return VI_ERROR_RSRC_NFOUND;
        }
        // Linux refuses even a directed broadcast without SO_BROADCAST.
        const int one = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_port = htons(localPort);
        local.sin_addr = entry.address;
        if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
            ::close(fd);
            closeAll();
            return VI_ERROR_RSRC_NFOUND;
        }
        const std::size_t length = BuildRequest(buffer.data(), buffer.size());
        SendTo(fd, buffer.data(), length, entry.broadcast, destPort);
        in_addr everyone{};
        everyone.s_addr = htonl(INADDR_BROADCAST);
        SendTo(fd, buffer.data(), length, everyone, destPort);
        sockets.push_back(fd);
    }

    struct Found {
        std::string record;
        std::shared_ptr<CGetHostByAddrThread> lookup;
        Clock::time_point started;
        bool reported = false;
    };
    std::vector<Found> found;
    auto reportEnded = [&](bool all) {
        for (auto& f : found) {
            if (f.reported)
                continue;
            const bool late = Clock::now() - f.started > std::chrono::milliseconds(kListenMs);
            if (!all && !late && !f.lookup->WaitEnded(0))
                continue;
            if (all && !late)
                f.lookup->WaitEnded(static_cast<int>(std::min<long long>(
                    SearchMsLeft(), std::chrono::duration_cast<std::chrono::milliseconds>(
                                        f.started + std::chrono::milliseconds(kListenMs) - Clock::now())
                                        .count())));
            // A name not found in time is not waited for: the record names
            // the address, and a lookup still queued is never begun.
            f.lookup->Drop();
            callback(session, WithHost(f.record, f.lookup->Name()).c_str(), context);
            f.reported = true;
        }
    };
    auto add = [&](const std::string& record) {
        if (record.empty() || !MatchesFilter(record, items))
            return;
        for (const auto& f : found) {
            if (f.record == record)
                return;
        }
        found.push_back({record, CGetHostByAddrThread::Start(HostPart(record)), Clock::now()});
    };
    auto receive = [&](int index) {
        sockaddr_in from{};
        socklen_t fromLength = sizeof from;
        const ssize_t n = ::recvfrom(sockets[static_cast<std::size_t>(index)], buffer.data(), buffer.size(),
                                     MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (n < 0)
            return;
        add(HandleReply(buffer.data(), static_cast<std::size_t>(n), index, DottedText(from.sin_addr)));
    };

    CDiscoveryQuestions questions(kMaxQuestions);
    struct Asking {
        CDiscoveryQuestions*& current;
        ~Asking() { current = nullptr; }
    } asking{m_questions};
    m_questions = &questions;
    // Answers are awaited the whole time after the last broadcast; those
    // already queued when it is over are taken as well. Then the questions
    // put to the answering hosts are awaited.
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(kListenMs);
    std::vector<pollfd> polls;
    for (int fd : sockets)
        polls.push_back({fd, POLLIN, 0});
    bool listening = true;
    for (;;) {
        // Stopped, or answers still pouring in at the discovery's end: what
        // was found so far is all there is.
        const long long searchLeft = SearchMsLeft();
        if (searchLeft == 0)
            break;
        if (listening) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
            const bool over = left <= 0;
            const int ready = polls.empty()
                                  ? 0
                                  : ::poll(polls.data(), polls.size(),
                                           over ? 0 : static_cast<int>(std::min<long long>(left, 20)));
            if (polls.empty() && !over) {
                std::this_thread::sleep_until(end);
                continue;
            }
            if (ready > 0) {
                for (std::size_t i = 0; i < polls.size(); ++i) {
                    if (polls[i].revents & POLLIN)
                        receive(static_cast<int>(i));
                }
            } else if (over) {
                listening = false;
            }
            for (const std::string& record : questions.TakeRecords(0))
                add(record);
        } else {
            // Woken by each question's end; the stop is seen within 20 ms.
            const bool pending = questions.Pending();
            for (const std::string& record :
                 questions.TakeRecords(pending ? static_cast<int>(std::min<long long>(searchLeft, 20)) : 0))
                add(record);
            if (!pending)
                break;
        }
        reportEnded(false);
    }
    questions.Finish();
    if (!CSearchStop::Requested())
        reportEnded(true);
    // A stopped search wants none of the names it has not used.
    for (const Found& f : found)
        f.lookup->Drop();
    closeAll();
    return VI_SUCCESS;
}

void CBcastUDP::Ask(CDiscoveryQuestions::Question question) {
    if (m_questions != nullptr)
        m_questions->Ask(std::move(question));
}

} // namespace qevisa
