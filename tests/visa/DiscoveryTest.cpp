// Raw socket discovery over a real broadcast, kept inside network namespaces
// of the test's own: the test's child joins a new network and mount
// namespace (RunInNamespace), links it by a veth pair to a second network
// namespace where simulated instruments answer, and gives itself its own
// /etc/hosts.
#include "DiscoveryResponder.h"
#include "Elapsed.h"
#include "HostNameLookup.h"
#include "NetNamespace.h"
#include "SearchOnThread.h"
#include "SessionTCPIP.h"
#include "SessionVXI11.h"
#include "ThreadCount.h"
#include "visa.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <dlfcn.h>
#include <poll.h>
#include <sys/uio.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// The test program's setsockopt stands before the system's: while
// g_refuseBroadcast is set it refuses SO_BROADCAST, as a system whose policy
// forbids broadcasts does, and passes every other option on.
namespace {
std::atomic<bool> g_refuseBroadcast{false};
} // namespace

extern "C" int setsockopt(int fd, int level, int name, const void* value, socklen_t length) noexcept {
    if (g_refuseBroadcast.load() && level == SOL_SOCKET && name == SO_BROADCAST) {
        errno = EACCES;
        return -1;
    }
    using Real = int (*)(int, int, int, const void*, socklen_t);
    static const Real real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "setsockopt"));
    return real(fd, level, name, value, length);
}

namespace {

using Clock = std::chrono::steady_clock;

std::vector<std::string> Search(qevisa::ISession& session, const std::string& expression,
                                ViStatus* status = nullptr, long long* milliseconds = nullptr) {
    std::vector<std::string> records;
    const auto start = Clock::now();
    const ViStatus s = session.ListResources(
        expression.c_str(),
        [](qevisa::ISession*, const char* record, void* context) {
            std::string line(record);
            for (char& c : line)
                c = c == '\n' ? '|' : c;
            static_cast<std::vector<std::string>*>(context)->push_back(line);
            return 0;
        },
        &records);
    if (status != nullptr)
        *status = s;
    if (milliseconds != nullptr)
        *milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    std::sort(records.begin(), records.end());
    return records;
}

bool OwnHosts(const std::string& lines) {
    const std::string hosts = "/run/p9k-hosts";
    std::ofstream(hosts) << "127.0.0.1 localhost\n" << lines;
    return ::mount(hosts.c_str(), "/etc/hosts", nullptr, MS_BIND, nullptr) == 0;
}

p9ksim::DiscoveryAnswer Answer(const std::string& address, const std::string& serial = "777") {
    p9ksim::DiscoveryAnswer a;
    a.address = address;
    a.serial = serial;
    return a;
}

// Inside RunInNamespace: the raw socket search of the client side
// (192.0.2.1/24) while one responder per answer listens on UDP 8889 in the
// instruments' namespace (192.0.2.9/24), the hosts file holding the lines.
std::vector<std::string> SearchAnswered(const std::string& expression,
                                        const std::vector<p9ksim::DiscoveryAnswer>& answers,
                                        const std::string& hosts = "192.0.2.9 gen9.test\n") {
    EXPECT_TRUE(OwnHosts(hosts));
    const std::string ns = visatest::AddInstrumentNamespace();
    std::vector<std::unique_ptr<p9ksim::DiscoveryResponder>> responders;
    visatest::InNetns(ns, [&] {
        for (const auto& a : answers) {
            responders.push_back(std::make_unique<p9ksim::DiscoveryResponder>(a));
            EXPECT_TRUE(responders.back()->Start("0.0.0.0", 8889));
        }
    });
    qevisa::CSessionTCPIP session;
    ViStatus status = -1;
    std::vector<std::string> records = Search(session, expression, &status);
    EXPECT_EQ(status, VI_SUCCESS);
    return records;
}

TEST(Discovery, FindsRawSocketInstrumentsByName) {
    EXPECT_EQ(visatest::RunInNamespace([] {
                  auto crlf = Answer("192.0.2.9");
                  crlf.extra = "\r\n";
                  crlf.copies = 2;
                  EXPECT_EQ(SearchAnswered("", {crlf}),
                            std::vector<std::string>{
                                "TCPIP0::gen9.test::5025::SOCKET|Vendor|P9K|777|FREE|192.0.2.9"});
              }),
              "");
}

TEST(Discovery, DropsAnswersNamingAnotherHostAndKeepsLateOnes) {
    EXPECT_EQ(visatest::RunInNamespace([] {
                  // The true answer comes after the one naming another host.
                  auto spoofed = Answer("192.0.2.77", "1");
                  auto late = Answer("192.0.2.9", "2");
                  spoofed.sent = late.sent = std::make_shared<std::atomic<int>>(0);
                  late.after = 1;
                  EXPECT_EQ(SearchAnswered("P9K", {spoofed, late}),
                            std::vector<std::string>{
                                "TCPIP0::gen9.test::5025::SOCKET|Vendor|P9K|2|FREE|192.0.2.9"});
              }),
              "");
}

TEST(Discovery, TheExpressionSelects) {
    for (const std::string expr : {"X", "Q;Z"}) {
        EXPECT_EQ(visatest::RunInNamespace(
                      [&expr] { EXPECT_TRUE(SearchAnswered(expr, {Answer("192.0.2.9")}).empty()) << expr; }),
                  "");
    }
}

TEST(Discovery, LoopbackOnlyMachinesListenAndFindNothing) {
    EXPECT_EQ(visatest::RunInNamespace([] {
                  qevisa::CSessionTCPIP raw;
                  qevisa::CSessionVXI11 vxi11;
                  for (qevisa::ISession* session :
                       {static_cast<qevisa::ISession*>(&raw), static_cast<qevisa::ISession*>(&vxi11)}) {
                      ViStatus status = -1;
                      long long ms = 0;
                      EXPECT_TRUE(Search(*session, "", &status, &ms).empty());
                      EXPECT_EQ(status, VI_SUCCESS);
                      EXPECT_GE(ms, qevisa::CBcastUDP::kListenMs - 20);
                      EXPECT_LT(ms, 3000);
                  }
              }),
              "");
}

// A search whose sockets may not broadcast has asked nobody: its list's end
// says the search failed, where a search that asked and heard nothing says
// nothing was found.
TEST(Discovery, ASearchThatCannotBroadcastEndsItsListWithAFailure) {
    EXPECT_EQ(visatest::RunInNamespace([] {
                  const std::string ns = visatest::AddInstrumentNamespace();
                  ASSERT_NE(ns, "");
                  ViSession rm = 0;
                  ASSERT_EQ(viOpenDefaultRM(&rm), VI_SUCCESS);
                  ViUInt32 count = 0;
                  EXPECT_EQ(viFindRsrc(rm, "TCPIP?*SOCKET", nullptr, &count, nullptr), VI_ERROR_RSRC_NFOUND);
                  g_refuseBroadcast = true;
                  const ViStatus refused = viFindRsrc(rm, "TCPIP?*SOCKET", nullptr, &count, nullptr);
                  g_refuseBroadcast = false;
                  EXPECT_EQ(refused, VI_ERROR_SYSTEM_ERROR);
                  EXPECT_EQ(count, 0u);
                  EXPECT_EQ(viClose(rm), VI_SUCCESS);
              }),
              "");
}

TEST(Discovery, EachInterfaceAnswersOnceAndLinkLocalAddressesStay) {
    EXPECT_EQ(
        visatest::RunInNamespace([] {
            ASSERT_TRUE(OwnHosts("192.0.2.9 gen9.test\n169.254.7.7 link.test\n"));
            // Two links to the instruments' machine: the first with a
            // link-local address besides, the second in a network of its own
            // over which the machine answers from its first address too.
            const std::string ns = visatest::AddInstrumentNamespace({"169.254.7.7/16"}, {"169.254.1.1/16"});
            ASSERT_NE(ns, "");
            ASSERT_TRUE(visatest::AddSecondLink(ns, "198.51.100.1/24", "198.51.100.9/24"));
            ASSERT_EQ(std::system(("ip -n " + ns +
                                   " route replace 198.51.100.0/24 dev w1 src 192.0.2.9 && "
                                   "sysctl -qw net.ipv4.conf.all.rp_filter=0 net.ipv4.conf.w0.rp_filter=0")
                                      .c_str()),
                      0);
            std::vector<std::unique_ptr<p9ksim::DiscoveryResponder>> responders;
            visatest::InNetns(ns, [&] {
                for (const char* address : {"192.0.2.9", "169.254.7.7"}) {
                    responders.push_back(std::make_unique<p9ksim::DiscoveryResponder>(Answer(address)));
                    EXPECT_TRUE(responders.back()->Start("0.0.0.0", 8889));
                }
            });
            qevisa::CSessionTCPIP session;
            // The interface index follows the system's order of the addresses.
            const std::vector<std::string> all = {
                "TCPIP::169.254.7.7::5025::SOCKET|Vendor|P9K|777|FREE|169.254.7.7",
                "TCPIP::gen9.test::5025::SOCKET|Vendor|P9K|777|FREE|192.0.2.9",
                "TCPIP::gen9.test::5025::SOCKET|Vendor|P9K|777|FREE|192.0.2.9",
            };
            for (const std::string expression : {"", "TCPIP", "TCPIP?*", "P9K", "П9К; P9K"}) {
                std::vector<std::string> records = Search(session, expression);
                std::string indexes;
                for (auto& r : records) {
                    indexes += r.substr(5, 1);
                    r.erase(5, 1);
                }
                std::sort(records.begin(), records.end());
                std::sort(indexes.begin(), indexes.end());
                EXPECT_EQ(records, all) << expression;
                EXPECT_EQ(indexes, "012") << expression;
            }
            EXPECT_TRUE(Search(session, "X").empty());
            responders.clear();
        }),
        "");
}

TEST(Discovery, AReverseNameIsKeptOnlyWhenItLeadsBackToTheAnsweringAddress) {
    struct Case {
        const char* hosts;
        const char* host; // in the record
    };
    // Each name lookup uses the first line that fits (no multiple
    // addresses), so a name's forward lookup can miss the address whose
    // reverse lookup gave it, as in a DNS zone with a lying PTR record.
    const std::vector<Case> cases = {
        {"192.0.2.9 gen9.test\n", "gen9.test"},
        {"192.0.2.77 rogue-gen\n192.0.2.9 rogue-gen\n", "192.0.2.9"},
        {"192.0.2.9 gen9.test\n192.0.2.9 other.test\n", "gen9.test"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hosts);
        EXPECT_EQ(visatest::RunInNamespace([&c] {
                      std::ofstream("/run/p9k-host.conf") << "multi off\n";
                      ASSERT_EQ(::mount("/run/p9k-host.conf", "/etc/host.conf", nullptr, MS_BIND, nullptr),
                                0);
                      EXPECT_EQ(SearchAnswered("", {Answer("192.0.2.9")}, c.hosts),
                                std::vector<std::string>{"TCPIP0::" + std::string(c.host) +
                                                         "::5025::SOCKET|Vendor|P9K|777|FREE|192.0.2.9"});
                  }),
                  "");
    }
}

// A discovery request taken off the socket within 20 ms, and who sent it.
bool TakeRequest(int fd, sockaddr_in& client, socklen_t& length) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 20) <= 0)
        return false;
    char request[512];
    return ::recvfrom(fd, request, sizeof request, 0, reinterpret_cast<sockaddr*>(&client), &length) >= 0;
}

// Instruments at many addresses of the instruments' namespace answering the
// raw socket discovery each from its own address, and a name server there
// that takes every question and never answers.
class SilentResolverNetwork {
public:
    static constexpr const char* kNameServer = "192.0.2.53";

    bool Start(const std::string& ns, const std::vector<std::string>& addresses) {
        bool ok = false;
        visatest::InNetns(ns, [&] {
            m_dns = Bound(SOCK_DGRAM, kNameServer, 53);
            m_listen = Bound(SOCK_DGRAM, "0.0.0.0", 8889);
            if (m_dns < 0 || m_listen < 0)
                return;
            for (const std::string& a : addresses) {
                const int fd = Bound(SOCK_DGRAM, a, 0);
                if (fd < 0)
                    return;
                m_senders.push_back({fd, a});
            }
            ok = true;
        });
        if (ok)
            m_thread = std::thread([this] { Serve(); });
        return ok;
    }
    ~SilentResolverNetwork() {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        for (const auto& sender : m_senders)
            ::close(sender.first);
        ::close(m_dns);
        ::close(m_listen);
    }

private:
    static int Bound(int type, const std::string& address, uint16_t port) {
        const int fd = ::socket(AF_INET, type, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_port = htons(port);
        ::inet_pton(AF_INET, address.c_str(), &at.sin_addr);
        if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0)
            return fd;
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    void Serve() {
        while (!m_stop) {
            sockaddr_in client{};
            socklen_t length = sizeof client;
            if (!TakeRequest(m_listen, client, length))
                continue;
            for (const auto& [fd, address] : m_senders) {
                const std::string answer = address + "\t5025\tfree\tP9K 1";
                ::sendto(fd, answer.data(), answer.size(), 0, reinterpret_cast<sockaddr*>(&client), length);
            }
        }
    }

    int m_dns = -1;
    int m_listen = -1;
    std::vector<std::pair<int, std::string>> m_senders;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

TEST(Discovery, ANameServerThatNeverAnswersHoldsNeitherTheSearchNorItsThreads) {
    EXPECT_EQ(
        visatest::RunInNamespace([] {
            std::ofstream("/run/p9k-resolv.conf")
                << "nameserver " << SilentResolverNetwork::kNameServer << "\n";
            ASSERT_EQ(::mount("/run/p9k-resolv.conf", "/etc/resolv.conf", nullptr, MS_BIND, nullptr), 0);
            std::ofstream("/run/p9k-nsswitch.conf") << "hosts: files dns\n";
            ASSERT_EQ(::mount("/run/p9k-nsswitch.conf", "/etc/nsswitch.conf", nullptr, MS_BIND, nullptr), 0);
            constexpr int kInstruments = 150;
            std::vector<std::string> addresses;
            std::vector<std::string> withPrefix = {std::string(SilentResolverNetwork::kNameServer) + "/24"};
            std::vector<std::string> expected;
            std::vector<std::string> expectedNamed;
            std::string names;
            for (int i = 0; i < kInstruments; ++i) {
                addresses.push_back("192.0.2." + std::to_string(60 + i));
                withPrefix.push_back(addresses.back() + "/24");
                expected.push_back("TCPIP0::" + addresses.back() + "::5025::SOCKET");
                expectedNamed.push_back("TCPIP0::inst" + std::to_string(i) + ".test::5025::SOCKET");
                names += addresses.back() + " inst" + std::to_string(i) + ".test\n";
            }
            std::sort(expected.begin(), expected.end());
            std::sort(expectedNamed.begin(), expectedNamed.end());
            // First every name is in the hosts file, and no name server is asked.
            ASSERT_TRUE(OwnHosts(names));
            const std::string ns = visatest::AddInstrumentNamespace(withPrefix);
            ASSERT_NE(ns, "");
            ViSession rm = 0;
            ASSERT_EQ(viOpenDefaultRM(&rm), VI_SUCCESS);
            // A first search with no instrument answering: the threads the
            // transports' libraries keep for the process are there before
            // the count.
            ViUInt32 none = 0;
            EXPECT_EQ(viFindRsrc(rm, "TCPIP?*SOCKET", nullptr, &none, nullptr), VI_ERROR_RSRC_NFOUND);
            const int threadsBefore = visatest::ThreadCount();
            SilentResolverNetwork network;
            ASSERT_TRUE(network.Start(ns, addresses));
            const auto search = [rm](long long& took) {
                const visatest::Clock::time_point start = visatest::Clock::now();
                char desc[VI_FIND_BUFLEN];
                ViFindList list = 0;
                ViUInt32 count = 0;
                std::vector<std::string> found;
                ViStatus status = viFindRsrc(rm, "TCPIP?*SOCKET", &list, &count, desc);
                while (status == VI_SUCCESS) {
                    found.push_back(desc);
                    status = viFindNext(list, desc);
                }
                if (list != 0)
                    viClose(list);
                took = visatest::MsSince(start);
                std::sort(found.begin(), found.end());
                return found;
            };
            // The same searches with every name at hand: what this machine,
            // as loaded as it is now, takes for them.
            long long named = 0;
            for (int i = 0; i < 2; ++i) {
                long long took = 0;
                EXPECT_EQ(search(took), expectedNamed);
                named = std::max(named, took);
            }
            // No name in the hosts file: every answering instrument's name is
            // asked of the name server, which keeps each lookup for its
            // resolver's time-out, seconds.
            ASSERT_TRUE(OwnHosts(""));
            // Searches one after another: none waits for the names, and the
            // lookups still asking do not pile up from one to the next.
            long long quickest = 0;
            for (int i = 0; i < 3; ++i) {
                SCOPED_TRACE(i);
                long long took = 0;
                EXPECT_EQ(search(took), expected);
                quickest = i == 0 ? took : std::min(quickest, took);
                // None is held for the names anywhere near the resolver's
                // time-out.
                EXPECT_LT(took, named + qevisa::CBcastUDP::kSearchMs) << "named: " << named;
                // The responders' thread, and at most the lookup threads.
                EXPECT_LE(visatest::ThreadCount(),
                          threadsBefore + 1 + qevisa::CGetHostByAddrThread::kMaxThreads);
            }
            // A name holds its record no longer than the listening time from
            // the record's arrival: beyond the searches whose names were at
            // hand, the quickest search of the three (a load on the machine
            // only ever adds to a search's time) takes no more than that.
            EXPECT_LT(quickest, named + qevisa::CBcastUDP::kListenMs) << "named: " << named;
        }),
        "");
}

// A host of the instruments' namespace (192.0.2.9) that answers each raw
// socket discovery request with a flood of distinct, well-formed answers
// naming itself: each another serial number of one instrument, or each
// another port. With an honest instrument, one at kHonest (an address of
// the namespace) answers each request once the flood has begun.
class FloodingHost {
public:
    // Answers to each request.
    static constexpr int kFlood = 65536;
    static constexpr const char* kHonest = "192.0.2.10";
    enum class Varies { Serial, Port };

    bool Start(const std::string& ns, Varies varies, bool withHonest = false) {
        m_varies = varies;
        visatest::InNetns(ns, [&] {
            m_socket = ::socket(AF_INET, SOCK_DGRAM, 0);
            sockaddr_in at{};
            at.sin_family = AF_INET;
            at.sin_port = htons(8889);
            if (m_socket >= 0 && ::bind(m_socket, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0) {
                ::close(m_socket);
                m_socket = -1;
            }
            if (!withHonest)
                return;
            m_honest = ::socket(AF_INET, SOCK_DGRAM, 0);
            sockaddr_in own{};
            own.sin_family = AF_INET;
            ::inet_pton(AF_INET, kHonest, &own.sin_addr);
            if (m_honest >= 0 && ::bind(m_honest, reinterpret_cast<sockaddr*>(&own), sizeof own) != 0) {
                ::close(m_honest);
                m_honest = -1;
            }
        });
        if (m_socket < 0 || (withHonest && m_honest < 0))
            return false;
        m_thread = std::thread([this] { Serve(); });
        return true;
    }
    // Answers sent so far.
    int Sent() const { return m_sent; }
    ~FloodingHost() {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_socket >= 0)
            ::close(m_socket);
        if (m_honest >= 0)
            ::close(m_honest);
    }

private:
    void Serve() {
        // Sent many datagrams a call: the whole flood arrives well within
        // the search's listening time.
        constexpr std::size_t kBatch = 256;
        std::vector<std::string> answers(kBatch);
        std::vector<iovec> parts(kBatch);
        std::vector<mmsghdr> messages(kBatch);
        sockaddr_in client{};
        socklen_t length = sizeof client;
        // The honest answer may be lost where the flood overflows the
        // searcher's socket: it is sent again a few times, every 20 ms,
        // within the search's listening time.
        int repeats = 0;
        while (!m_stop) {
            length = sizeof client;
            if (!TakeRequest(m_socket, client, length)) {
                if (repeats > 0) {
                    --repeats;
                    AnswerHonestly(client, length);
                }
                continue;
            }
            bool answered = false;
            for (int first = 0; first < kFlood && !m_stop;) {
                const std::size_t count =
                    std::min<std::size_t>(kBatch, static_cast<std::size_t>(kFlood - first));
                for (std::size_t n = 0; n < count; ++n) {
                    const int i = first + static_cast<int>(n);
                    answers[n] =
                        m_varies == Varies::Serial
                            ? "192.0.2.9\t5025\tfree\tP9K-FLOOD SN" + Padded(i)
                            : "192.0.2.9\t" + std::to_string(1 + i % 65535) + "\tfree\tP9K-FLOOD SN1";
                    parts[n] = {answers[n].data(), answers[n].size()};
                    messages[n] = {};
                    messages[n].msg_hdr.msg_name = &client;
                    messages[n].msg_hdr.msg_namelen = length;
                    messages[n].msg_hdr.msg_iov = &parts[n];
                    messages[n].msg_hdr.msg_iovlen = 1;
                }
                const int sent = ::sendmmsg(m_socket, messages.data(), static_cast<unsigned>(count), 0);
                if (sent <= 0) {
                    std::this_thread::yield();
                    continue;
                }
                first += sent;
                m_sent += sent;
                // The honest instrument answers once the flooding host has
                // sent more answers than a search lists.
                if (!answered && first > static_cast<int>(qevisa::CBcastUDP::kMaxRecords)) {
                    answered = true;
                    AnswerHonestly(client, length);
                }
            }
            repeats = 10;
            // The same search's other requests (each interface's broadcast
            // and the limited one) get no flood of their own.
            char request[512];
            while (::recv(m_socket, request, sizeof request, MSG_DONTWAIT) >= 0) {
            }
        }
    }
    void AnswerHonestly(const sockaddr_in& client, socklen_t length) {
        if (m_honest < 0)
            return;
        const std::string answer = std::string(kHonest) + "\t5025\tfree\tP9K SN1";
        ::sendto(m_honest, answer.data(), answer.size(), 0, reinterpret_cast<const sockaddr*>(&client),
                 length);
    }
    static std::string Padded(int i) {
        char digits[16];
        std::snprintf(digits, sizeof digits, "%08d", i);
        return digits;
    }

    Varies m_varies = Varies::Serial;
    int m_socket = -1;
    int m_honest = -1;
    std::atomic<int> m_sent{0};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

TEST(Discovery, AHostFloodingTheSearchIsListedOncePerResourceWithinTheSearchsTime) {
    struct Case {
        FloodingHost::Varies varies;
        std::size_t records;
    };
    // Every answer from one sender and port names one instrument; answers
    // naming ever other ports are kept up to the sender's share, and an
    // honest instrument answering amid the flood is listed too.
    const std::vector<Case> cases = {
        {FloodingHost::Varies::Serial, 1},
        {FloodingHost::Varies::Port, qevisa::CBcastUDP::kMaxRecordsPerSender},
    };
    const std::string honest = "TCPIP0::honest.test::5025::SOCKET|Vendor|P9K|SN1|FREE|192.0.2.10";
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.varies));
        EXPECT_EQ(visatest::RunInNamespace([&c, &honest] {
                      ASSERT_TRUE(OwnHosts("192.0.2.9 flood.test\n192.0.2.10 honest.test\n"));
                      const std::string ns =
                          visatest::AddInstrumentNamespace({std::string(FloodingHost::kHonest) + "/24"});
                      ASSERT_NE(ns, "");
                      FloodingHost host;
                      ASSERT_TRUE(host.Start(ns, c.varies, true));
                      qevisa::CSessionTCPIP session;
                      ViStatus status = -1;
                      long long ms = 0;
                      const std::vector<std::string> records = Search(session, "", &status, &ms);
                      EXPECT_EQ(status, VI_SUCCESS);
                      EXPECT_GT(host.Sent(), static_cast<int>(qevisa::CBcastUDP::kMaxRecords));
                      EXPECT_LT(ms, 2 * qevisa::CBcastUDP::kSearchMs);
                      ASSERT_EQ(records.size(), c.records + 1);
                      EXPECT_EQ(std::count(records.begin(), records.end(), honest), 1);
                      std::vector<std::string> resources;
                      for (const std::string& r : records) {
                          if (r != honest)
                              resources.push_back(r.substr(0, r.find('|')));
                      }
                      resources.erase(std::unique(resources.begin(), resources.end()), resources.end());
                      EXPECT_EQ(resources.size(), c.records);
                      // The instrument as its first answer described it.
                      if (c.varies == FloodingHost::Varies::Serial) {
                          EXPECT_EQ(
                              records[0],
                              "TCPIP0::flood.test::5025::SOCKET|Vendor|P9K-FLOOD|SN00000000|FREE|192.0.2.9");
                      }
                  }),
                  "");
    }
}

TEST(Discovery, ClosingTheResourceManagerEndsAFloodedSearchAtOnce) {
    EXPECT_EQ(visatest::RunInNamespace([] {
                  ASSERT_TRUE(OwnHosts("192.0.2.9 flood.test\n"));
                  const std::string ns = visatest::AddInstrumentNamespace();
                  ASSERT_NE(ns, "");
                  ViSession rm = 0;
                  ASSERT_EQ(viOpenDefaultRM(&rm), VI_SUCCESS);
                  // A first search with nothing to find: the threads the
                  // transports' libraries keep for the process are there
                  // before the count.
                  ViUInt32 none = 0;
                  EXPECT_EQ(viFindRsrc(rm, "TCPIP?*SOCKET", nullptr, &none, nullptr), VI_ERROR_RSRC_NFOUND);
                  FloodingHost host;
                  ASSERT_TRUE(host.Start(ns, FloodingHost::Varies::Serial));
                  visatest::SearchOnThread search(rm, "TCPIP?*SOCKET");
                  // Closed once the flood is sent, while the search takes its
                  // answers (on a loaded machine it may have stopped
                  // listening by then; what follows then holds at once).
                  while (host.Sent() < FloodingHost::kFlood && !search.Ended())
                      std::this_thread::yield();
                  const visatest::Clock::time_point closed = visatest::Clock::now();
                  EXPECT_EQ(viClose(rm), VI_SUCCESS);
                  search.Join();
                  const visatest::Clock::time_point returned = search.Returned();
                  // The search returned because it ended, not because the
                  // list gave up waiting for it: nothing of its own is still
                  // running (the list's own thread, its work over, may not
                  // be gone yet).
                  EXPECT_LE(search.ThreadsAfter(), search.ThreadsBefore() + 1);
                  EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(returned - closed).count(),
                            static_cast<long long>(qevisa::CBcastUDP::kListenMs));
              }),
              "");
}

} // namespace
