// Raw socket discovery over a real broadcast, kept inside network namespaces
// of the test's own: a child process joins a new network and mount
// namespace, links it by a veth pair to a second network namespace where
// simulated instruments answer, and gives itself its own /etc/hosts.
#include "DiscoveryResponder.h"
#include "NetNamespace.h"
#include "SessionTCPIP.h"
#include "SessionVXI11.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Outcome {
    ViStatus status = 0;
    std::vector<std::string> records;
    long milliseconds = 0;
    std::string error; // set up failed
};

// Runs the search in a child inside fresh namespaces: the client side holds
// 192.0.2.1/24, the instrument side 192.0.2.9/24 (and the extra addresses
// given), where one responder per answer listens on UDP 8889.
Outcome SearchInNamespaces(const std::string& expression, const std::vector<p9ksim::DiscoveryAnswer>& answers,
                           const std::string& extraAddresses = "") {
    int fds[2];
    if (::pipe(fds) != 0)
        return {0, {}, 0, "pipe"};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        FILE* out = ::fdopen(fds[1], "w");
        auto fail = [&](const char* what) {
            std::fprintf(out, "E %s\n", what);
            std::fclose(out);
            ::_exit(1);
        };
        if (::unshare(CLONE_NEWNET | CLONE_NEWNS) != 0)
            fail("unshare (the test needs root)");
        if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            fail("private mounts");
        const std::string hosts = "/tmp/p9k-hosts-" + std::to_string(::getpid());
        std::ofstream(hosts) << "127.0.0.1 localhost\n192.0.2.9 gen9.test\n";
        if (::mount(hosts.c_str(), "/etc/hosts", nullptr, MS_BIND, nullptr) != 0)
            fail("own /etc/hosts");
        const std::string ns = "p9kinst" + std::to_string(::getpid());
        const std::string setup = "ip link set lo up && ip netns add " + ns +
                                  " && ip link add v0 type veth peer name v1 netns " + ns +
                                  " && ip addr add 192.0.2.1/24 dev v0 && ip link set v0 up && ip -n " + ns +
                                  " link set lo up && ip -n " + ns + " addr add 192.0.2.9/24 dev v1" +
                                  extraAddresses + " && ip -n " + ns + " link set v1 up";
        if (std::system(setup.c_str()) != 0)
            fail("veth pair");
        const int own = ::open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
        const int inst = ::open(("/run/netns/" + ns).c_str(), O_RDONLY | O_CLOEXEC);
        if (own < 0 || inst < 0 || ::setns(inst, CLONE_NEWNET) != 0)
            fail("instrument namespace");
        std::vector<std::unique_ptr<p9ksim::DiscoveryResponder>> responders;
        for (const auto& a : answers) {
            responders.push_back(std::make_unique<p9ksim::DiscoveryResponder>(a));
            if (!responders.back()->Start("0.0.0.0", 8889))
                fail("responder");
        }
        if (::setns(own, CLONE_NEWNET) != 0)
            fail("back to the client namespace");
        Outcome o;
        {
            qevisa::CSessionTCPIP session;
            struct Sink {
                FILE* out;
            } sink{out};
            const auto start = Clock::now();
            o.status = session.ListResources(
                expression.c_str(),
                [](qevisa::ISession*, const char* record, void* context) {
                    std::string line(record);
                    for (char& c : line)
                        c = c == '\n' ? '|' : c;
                    std::fprintf(static_cast<Sink*>(context)->out, "R %s\n", line.c_str());
                    return 0;
                },
                &sink);
            o.milliseconds =
                std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
        }
        std::fprintf(out, "S %d %ld\n", static_cast<int>(o.status), o.milliseconds);
        std::fclose(out);
        responders.clear();
        std::system(("ip netns del " + ns).c_str());
        ::_exit(0);
    }
    ::close(fds[1]);
    Outcome o;
    FILE* in = ::fdopen(fds[0], "r");
    char line[4096];
    while (in && std::fgets(line, sizeof line, in)) {
        std::string text(line);
        text.pop_back();
        if (text.rfind("R ", 0) == 0)
            o.records.push_back(text.substr(2));
        else if (text.rfind("S ", 0) == 0)
            std::sscanf(text.c_str() + 2, "%d %ld", &o.status, &o.milliseconds);
        else if (text.rfind("E ", 0) == 0)
            o.error = text.substr(2);
    }
    if (in)
        std::fclose(in);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return o;
}

p9ksim::DiscoveryAnswer Answer(const std::string& address, const std::string& serial = "777") {
    p9ksim::DiscoveryAnswer a;
    a.address = address;
    a.serial = serial;
    return a;
}

TEST(Discovery, FindsRawSocketInstrumentsByName) {
    auto crlf = Answer("192.0.2.9");
    crlf.extra = "\r\n";
    crlf.copies = 2;
    const Outcome o = SearchInNamespaces("", {crlf});
    ASSERT_EQ(o.error, "");
    EXPECT_EQ(o.status, VI_SUCCESS);
    EXPECT_EQ(o.records,
              std::vector<std::string>{"TCPIP0::gen9.test::5025::SOCKET|Vendor|P9K|777|FREE|192.0.2.9"});
}

TEST(Discovery, DropsAnswersNamingAnotherHostAndKeepsLateOnes) {
    auto spoofed = Answer("192.0.2.77", "1");
    auto late = Answer("192.0.2.9", "2");
    late.delayMs = 300;
    const Outcome o = SearchInNamespaces("P9K", {spoofed, late});
    ASSERT_EQ(o.error, "");
    EXPECT_EQ(o.records,
              std::vector<std::string>{"TCPIP0::gen9.test::5025::SOCKET|Vendor|P9K|2|FREE|192.0.2.9"});
}

TEST(Discovery, TheExpressionSelects) {
    for (const std::string expr : {"X", "Q;Z"}) {
        const Outcome o = SearchInNamespaces(expr, {Answer("192.0.2.9")});
        ASSERT_EQ(o.error, "");
        EXPECT_TRUE(o.records.empty()) << expr;
    }
}

} // namespace

namespace {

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
                      ASSERT_TRUE(OwnHosts(c.hosts));
                      std::ofstream("/run/p9k-host.conf") << "multi off\n";
                      ASSERT_EQ(::mount("/run/p9k-host.conf", "/etc/host.conf", nullptr, MS_BIND, nullptr),
                                0);
                      const std::string ns = visatest::AddInstrumentNamespace();
                      ASSERT_NE(ns, "");
                      std::unique_ptr<p9ksim::DiscoveryResponder> responder;
                      visatest::InNetns(ns, [&] {
                          responder = std::make_unique<p9ksim::DiscoveryResponder>(Answer("192.0.2.9"));
                          EXPECT_TRUE(responder->Start("0.0.0.0", 8889));
                      });
                      qevisa::CSessionTCPIP session;
                      EXPECT_EQ(Search(session, ""),
                                std::vector<std::string>{"TCPIP0::" + std::string(c.host) +
                                                         "::5025::SOCKET|Vendor|P9K|777|FREE|192.0.2.9"});
                      responder.reset();
                  }),
                  "");
    }
}

} // namespace
