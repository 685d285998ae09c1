// Raw socket discovery over a real broadcast, kept inside network namespaces
// of the test's own: the test's child joins a new network and mount
// namespace (RunInNamespace), links it by a veth pair to a second network
// namespace where simulated instruments answer, and gives itself its own
// /etc/hosts.
#include "DiscoveryResponder.h"
#include "NetNamespace.h"
#include "SessionTCPIP.h"
#include "SessionVXI11.h"

#include <gtest/gtest.h>

#include <sys/mount.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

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

} // namespace
