// VXI-11 through the portmapper and by broadcast, each test in network
// namespaces of its own with a real rpcbind: viOpen of a TCPIP INSTR
// resource asks port 111 for the core channel, and a search finds the
// instruments whose portmapper answers the GETPORT broadcast.
#include "BcastUDP.h"
#include "DiscoveryResponder.h"
#include "Elapsed.h"
#include "HostileVxi11Host.h"
#include "LeftBlock.h"
#include "NetNamespace.h"
#include "ScriptedPeer.h"
#include "SearchOnThread.h"
#include "Vxi11Rpc.h"
#include "ResourceManager.h"
#include "SessionVXI11.h"
#include "SimProcess.h"
#include "SharedObject.h"
#include "VisaText.h"
#include "ManagedSession.h"
#include "SimServer.h"
#include "ThreadCount.h"
#include "Vxi11Server.h"
#include "visa.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <rpc/pmap_clnt.h>
#include <string>
#include <sys/mount.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using visatest::AnsweringCore;
using visatest::HostileVxi11Host;
using visatest::RunInNamespace;

using visatest::RM;

std::string Query(ViSession vi, const std::string& text) {
    ViUInt32 n = 0;
    if (viWrite(vi, reinterpret_cast<const ViByte*>(text.data()), static_cast<ViUInt32>(text.size()), &n) < 0)
        return "<write failed>";
    char buf[256];
    if (viRead(vi, reinterpret_cast<ViByte*>(buf), sizeof buf, &n) < 0)
        return "<read failed>";
    return std::string(buf, n);
}

// The resources a search through the exported functions lists, in its order.
std::vector<std::string> FindAll(const char* expression) {
    std::vector<std::string> found;
    char desc[VI_FIND_BUFLEN];
    ViFindList list = 0;
    ViUInt32 count = 0;
    ViStatus status = viFindRsrc(RM(), expression, &list, &count, desc);
    while (status == VI_SUCCESS) {
        found.push_back(desc);
        status = viFindNext(list, desc);
    }
    if (list != 0)
        viClose(list);
    return found;
}

// What each of that many searches started at once lists, and how long it took.
struct FoundInTime {
    std::vector<std::string> found;
    long long ms = 0;
};
std::vector<FoundInTime> FindAllAtOnce(int searches, const char* expression) {
    std::atomic<int> ready{0};
    std::vector<FoundInTime> results(static_cast<std::size_t>(searches));
    std::vector<std::thread> threads;
    for (FoundInTime& result : results) {
        threads.emplace_back([&] {
            ++ready;
            while (ready.load() < searches)
                std::this_thread::yield();
            const visatest::Clock::time_point start = visatest::Clock::now();
            result.found = FindAll(expression);
            result.ms = visatest::MsSince(start);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    return results;
}

TEST(Vxi11Portmap, OpenAsksThePortmapperForTheCoreChannel) {
    EXPECT_EQ(
        RunInNamespace([] {
            const pid_t rpcbind = visatest::StartRpcbind("", "127.0.0.1");
            p9ksim::SimServer sim;
            p9ksim::Vxi11Server core(sim);
            ASSERT_TRUE(core.Start("127.0.0.1", 0, true));
            const std::size_t before = qevisa::DefaultRM()->SessionCount();
            ViSession vi = 0;
            ASSERT_EQ(viOpen(RM(), "TCPIP::127.0.0.1::INSTR", VI_NULL, 2000, &vi), VI_SUCCESS);
            EXPECT_EQ(Query(vi, "*IDN?\n"), "Torvel,P9K,100234,1.0.3\n");
            EXPECT_EQ(viClear(vi), VI_ERROR_NIMPL_OPER);
            // The session and its link's socket session.
            EXPECT_EQ(qevisa::DefaultRM()->SessionCount(), before + 2);
            EXPECT_EQ(viClose(vi), VI_SUCCESS);
            EXPECT_EQ(qevisa::DefaultRM()->SessionCount(), before);
            ASSERT_EQ(viOpen(RM(), "tcpip0::127.0.0.1::gpib0,5::instr", VI_NULL, 2000, &vi), VI_SUCCESS);
            EXPECT_EQ(viClose(vi), VI_SUCCESS);
            const auto log = core.CallLog();
            ASSERT_FALSE(log.empty());
            EXPECT_EQ(log.front(), "create_link client=0 lock=0 lock_timeout=2000 device=inst0");
            EXPECT_EQ(log[log.size() - 2], "create_link client=0 lock=0 lock_timeout=2000 device=GPIB0,5");
            core.Stop();
            visatest::StopProcess(rpcbind);
        }),
        "");
}

TEST(Vxi11Portmap, RefusedLinksAndMissingPortmappers) {
    EXPECT_EQ(
        RunInNamespace([] {
            const std::size_t before = qevisa::DefaultRM()->SessionCount();
            ViSession vi = 0;
            // Nothing listens on port 111.
            EXPECT_EQ(viOpen(RM(), "TCPIP::127.0.0.1::INSTR", VI_NULL, 2000, &vi), VI_ERROR_INV_RSRC_NAME);
            EXPECT_EQ(qevisa::DefaultRM()->SessionCount(), before);
            // A portmapper without the core channel.
            const pid_t rpcbind = visatest::StartRpcbind("", "127.0.0.1");
            EXPECT_EQ(viOpen(RM(), "TCPIP::127.0.0.1::INSTR", VI_NULL, 2000, &vi), VI_ERROR_INV_RSRC_NAME);
            p9ksim::SimServer sim;
            p9ksim::Vxi11Options refuse;
            refuse.refuseLinks = true;
            p9ksim::Vxi11Server core(sim, refuse);
            ASSERT_TRUE(core.Start("127.0.0.1", 0, true));
            EXPECT_EQ(viOpen(RM(), "TCPIP::127.0.0.1::INSTR", VI_NULL, 2000, &vi), VI_ERROR_RSRC_BUSY);
            EXPECT_EQ(vi, 0u);
            EXPECT_EQ(qevisa::DefaultRM()->SessionCount(), before);
            core.Stop();
            visatest::StopProcess(rpcbind);
        }),
        "");
}

TEST(Vxi11Portmap, APortmapperTricklingItsReplyHoldsTheOpenForItsReplyWaitOnly) {
    // Each byte of the GETPORT reply comes well within the portmapper's
    // 2000 ms reply wait, the whole reply far beyond it: the open gives up
    // on the portmapper once that wait has passed, whatever its own
    // time-out, as it does when the portmapper says nothing.
    constexpr long long kReplyWaitMs = 2000;
    for (const ViUInt32 openTimeout : {1000u, 5000u}) {
        SCOPED_TRACE(openTimeout);
        EXPECT_EQ(RunInNamespace([openTimeout] {
                      const int corePort = visatest::ClosedPort();
                      visatest::ScriptedPeer portmapper(
                          [corePort](int fd, int) {
                              const std::string mark = visatest::ScriptedPeer::ReadCount(fd, 4);
                              const std::string call = visatest::ScriptedPeer::ReadCount(fd, 56);
                              if (mark.size() != 4 || call.size() != 56)
                                  return;
                              uint32_t xid = 0;
                              for (int i = 0; i < 4; ++i)
                                  xid = xid << 8 |
                                        static_cast<unsigned char>(call[static_cast<std::size_t>(i)]);
                              std::string record;
                              for (uint32_t w : {xid, 1u, 0u, 0u, 0u, 0u, static_cast<uint32_t>(corePort)})
                                  qevisa::rpc::PutWord(record, w);
                              for (const char byte :
                                   qevisa::rpc::RecordMark(static_cast<uint32_t>(record.size())) + record) {
                                  visatest::ScriptedPeer::Send(fd, std::string(1, byte));
                                  visatest::ScriptedPeer::WaitClosed(fd, 200);
                              }
                          },
                          111);
                      ViSession vi = 0;
                      const auto t = visatest::Clock::now();
                      EXPECT_EQ(viOpen(RM(), "TCPIP::127.0.0.1::INSTR", VI_NULL, openTimeout, &vi),
                                VI_ERROR_INV_RSRC_NAME);
                      const long long ms = visatest::MsSince(t);
                      EXPECT_GE(ms, kReplyWaitMs - 20);
                      EXPECT_LT(ms, kReplyWaitMs + 1000);
                      EXPECT_EQ(vi, 0u);
                      EXPECT_EQ(portmapper.Connections(), 1);
                  }),
                  "");
    }
}

std::vector<std::string> ListVxi11(const std::string& expression) {
    std::vector<std::string> records;
    qevisa::CSessionVXI11 session;
    EXPECT_EQ(session.ListResources(
                  expression.c_str(),
                  [](qevisa::ISession*, const char* record, void* context) {
                      std::string line(record);
                      for (char& c : line)
                          c = c == '\n' ? '|' : c;
                      static_cast<std::vector<std::string>*>(context)->push_back(line);
                      return 0;
                  },
                  &records),
              VI_SUCCESS);
    return records;
}

// Runs the body in a namespace of its own beside an instrument at 192.0.2.9
// (gen9.test) whose portmapper answers the search; the body is given the
// instrument's namespace and its core channel's port.
void WithInstrumentAtGen9(const std::function<void(const std::string& ns, uint16_t corePort)>& body) {
    EXPECT_EQ(RunInNamespace([&body] {
                  const std::string hosts = "/run/p9k-hosts";
                  std::ofstream(hosts) << "127.0.0.1 localhost\n192.0.2.9 gen9.test\n";
                  ASSERT_EQ(::mount(hosts.c_str(), "/etc/hosts", nullptr, MS_BIND, nullptr), 0);
                  const std::string ns = visatest::AddInstrumentNamespace();
                  ASSERT_NE(ns, "");
                  const pid_t rpcbind = visatest::StartRpcbind(ns, "192.0.2.9");
                  p9ksim::SimServer sim;
                  p9ksim::Vxi11Server core(sim);
                  bool started = false;
                  visatest::InNetns(ns, [&] { started = core.Start("0.0.0.0", 0, true); });
                  ASSERT_TRUE(started);
                  body(ns, core.Port());
                  core.Stop();
                  visatest::StopProcess(rpcbind);
              }),
              "");
}

TEST(Vxi11Discovery, FindsInstrumentsWhosePortmapperAnswers) {
    WithInstrumentAtGen9([](const std::string&, uint16_t) {
        // Resource names and other texts are matched in either case.
        for (const std::string expression :
             {"", "?*", "TCPIP", "TCPIP?*", "P9K", "П9К; P9K", "TCPIP0::192.0.2.9::INST0::INSTR",
              "tcpip0::192.0.2.9::inst0::instr", "torvel"}) {
            EXPECT_EQ(ListVxi11(expression == "?*" ? "" : expression),
                      std::vector<std::string>{"TCPIP0::gen9.test::inst0::INSTR|Torvel|P9K|100234|"})
                << expression;
        }
        EXPECT_TRUE(ListVxi11("X").empty());
    });
}

TEST(Vxi11Discovery, SearchesAtTheSameTimeEachListTheInstruments) {
    WithInstrumentAtGen9([](const std::string&, uint16_t) {
        for (const FoundInTime& search : FindAllAtOnce(3, "TCPIP?*INSTR"))
            EXPECT_EQ(search.found, std::vector<std::string>{"TCPIP0::gen9.test::inst0::INSTR"});
    });
}

// A link a search makes mirrors its traffic into its socket's block only
// when a monitor made it; a block some process left half made neither holds
// the link up nor stays.
TEST(Vxi11Discovery, ABlockLeftHalfMadeUnderALinksNameKeepsNoInstrumentFromTheList) {
    WithInstrumentAtGen9([](const std::string&, uint16_t corePort) {
        const std::string name = qevisa::CSharedObject::ObjectName(
            qevisa::CanonicalRsrc("TCPIP0::192.0.2.9::" + std::to_string(corePort) + "::SOCKET"));
        for (const visatest::LeftBlock& shape : visatest::LeftBlocks()) {
            SCOPED_TRACE(shape.what);
            ASSERT_NE(visatest::PlantLeftBlock(name, shape), 0u);
            EXPECT_EQ(FindAll("TCPIP?*INSTR"), std::vector<std::string>{"TCPIP0::gen9.test::inst0::INSTR"});
            EXPECT_EQ(visatest::ObjectInode(name), 0u) << "the half-made block stayed";
            ASSERT_NE(visatest::PlantLeftBlock(name, shape), 0u);
            EXPECT_EQ(ListVxi11(""),
                      std::vector<std::string>{"TCPIP0::gen9.test::inst0::INSTR|Torvel|P9K|100234|"});
            ::shm_unlink(name.c_str());
        }
    });
}

// A monitor watching the socket a search's identity link talks over, that
// looks for a record once every period as a tool keeping up by polling
// does: a transfer that waited for the monitor's next look would take up to
// that period, and the link has only its own short wait for its exchange.
TEST(Vxi11Discovery, AMonitorPollingTheInstrumentsSocketCostsTheSearchNoIdentity) {
    WithInstrumentAtGen9([](const std::string&, uint16_t corePort) {
        const std::string hook = "TCPIP::192.0.2.9::" + std::to_string(corePort) + "::SOCKET::HOOK";
        for (const int periodMs : {50, 90}) {
            for (int run = 0; run < 3; ++run) {
                SCOPED_TRACE("polling every " + std::to_string(periodMs) + " ms, run " + std::to_string(run));
                ViSession monitor = 0;
                ASSERT_EQ(viOpen(RM(), hook.c_str(), 0, 0, &monitor), VI_SUCCESS);
                std::mutex lock;
                std::condition_variable changed;
                bool stop = false;
                int records = 0;
                int lostNotices = 0;
                std::thread poller([&] {
                    std::unique_lock<std::mutex> held(lock);
                    while (
                        !changed.wait_for(held, std::chrono::milliseconds(periodMs), [&] { return stop; })) {
                        held.unlock();
                        // Asking the direction first makes the read take a
                        // record rather than a change of direction.
                        ViUInt32 direction = 0;
                        viGetAttribute(monitor, VI_ATTR_MONITOR_DIRECTION, &direction);
                        char buf[256];
                        ViUInt32 got = 0;
                        const ViStatus status =
                            viRead(monitor, reinterpret_cast<ViByte*>(buf), sizeof buf, &got);
                        held.lock();
                        records += got > 0 ? 1 : 0;
                        lostNotices += status == VI_ERROR_IO ? 1 : 0;
                        changed.notify_all();
                    }
                });
                EXPECT_EQ(ListVxi11(""),
                          std::vector<std::string>{"TCPIP0::gen9.test::inst0::INSTR|Torvel|P9K|100234|"});
                {
                    // The monitor watched the link's traffic: it takes a
                    // record of it, at the latest the last one, and is told
                    // that the records it was too slow for went by.
                    std::unique_lock<std::mutex> held(lock);
                    EXPECT_TRUE(changed.wait_for(held, std::chrono::seconds(5),
                                                 [&] { return records > 0 && lostNotices > 0; }))
                        << records << " records, " << lostNotices << " notices of lost ones";
                    stop = true;
                }
                changed.notify_all();
                poller.join();
                EXPECT_EQ(viClose(monitor), VI_SUCCESS);
            }
        }
    });
}

// The hostile hosts' addresses: 192.0.2.10 to 192.0.2.199, then as many as
// needed beyond the instruments' subnet, in 198.18.0.0/16 behind its side.
constexpr int kHostsInSubnet = 190;

std::vector<std::string> HostileAddresses(int n) {
    std::vector<std::string> list;
    for (int i = 0; i < n; ++i) {
        const int beyond = i - kHostsInSubnet;
        list.push_back(beyond < 0 ? "192.0.2." + std::to_string(10 + i)
                                  : "198.18." + std::to_string(beyond / 250) + "." +
                                        std::to_string(beyond % 250 + 1));
    }
    return list;
}

std::vector<std::string> WithPrefix(const std::vector<std::string>& addresses) {
    std::vector<std::string> list;
    for (const std::string& a : addresses)
        list.push_back(a + (a.rfind("192.0.2.", 0) == 0 ? "/24" : "/16"));
    return list;
}

// The instruments' namespace with the silent hosts' addresses and the others given.
std::string SilentHostsNamespace(int count, const std::vector<std::string>& others = {}) {
    std::vector<std::string> all = WithPrefix(HostileAddresses(count));
    for (const std::string& other : others)
        all.push_back(other + "/24");
    const std::string ns = visatest::AddInstrumentNamespace(all);
    if (ns.empty() || count <= kHostsInSubnet)
        return ns;
    if (std::system("ip route add 198.18.0.0/16 via 192.0.2.9") != 0) {
        ADD_FAILURE() << "cannot route to the hosts beyond the subnet";
        return "";
    }
    return ns;
}

// Inside RunInNamespace: the hosts file names only localhost, so that a
// search's records keep the instruments' addresses.
bool NameOnlyLocalhost() {
    const std::string hosts = "/run/p9k-hosts";
    std::ofstream(hosts) << "127.0.0.1 localhost\n";
    return ::mount(hosts.c_str(), "/etc/hosts", nullptr, MS_BIND, nullptr) == 0;
}

// Starts the core channel in the named namespace on every address there,
// known to no portmapper (the test's hosts answer for it).
bool ServeIn(const std::string& ns, p9ksim::Vxi11Server& core) {
    bool started = false;
    visatest::InNetns(ns, [&] { started = core.Start("0.0.0.0", 0, false); });
    return started;
}

// Starts p9k-sim's core channel in the named namespace as ServeIn does, in a
// process of its own: served from this one, its one RPC thread waits out the
// searches' bursts of thread starts, and a test would time the peer's
// answers along with the search.
bool ServeFromItsOwnProcessIn(const std::string& ns, visatest::SimProcess& instrument) {
    return instrument.Start(ns, {"--port", "0", "--vxi11", "0.0.0.0", "--vxi11-unregistered"});
}

// Hosts that each answer the search once and hold their link silent, more
// than the search links to at once.
void StartSilentHosts(HostileVxi11Host& host,
                      int count = static_cast<int>(qevisa::CBcastUDP::kMaxQuestions) + 4) {
    const std::string ns = SilentHostsNamespace(count);
    ASSERT_NE(ns, "");
    ASSERT_TRUE(host.Start(ns, HostileAddresses(count), 1));
}

// Waits for the condition, at most ten seconds; true when it came.
template <class Condition> bool Eventually(Condition condition) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::yield();
    }
    return true;
}

ViStatus FindVxi11(ViUInt32& count) {
    char desc[VI_FIND_BUFLEN];
    ViFindList list = 0;
    const ViStatus status = viFindRsrc(RM(), "TCPIP?*INSTR", &list, &count, desc);
    if (list != 0)
        viClose(list);
    return status;
}

TEST(Vxi11HostileSearch, AHostAnsweringManyTimesIsLinkedToOnce) {
    EXPECT_EQ(RunInNamespace([] {
                  const std::string ns = visatest::AddInstrumentNamespace();
                  ASSERT_NE(ns, "");
                  HostileVxi11Host host;
                  ASSERT_TRUE(host.Start(ns, {"192.0.2.9"}, 8));
                  ViUInt32 count = 7;
                  EXPECT_EQ(FindVxi11(count), VI_ERROR_RSRC_NFOUND);
                  EXPECT_EQ(count, 0u);
                  EXPECT_EQ(host.Links(), 1);
              }),
              "");
}

TEST(Vxi11HostileSearch, AnInstrumentIsListedBehindAnUnusableAnswerFromItsAddress) {
    // An answer from the instrument's address naming a port no link can be
    // made to (the host's own dead port, or forged by another on the LAN)
    // comes first; the instrument's own answer behind it still lists it.
    using First = AnsweringCore::First;
    const struct {
        const char* name;
        First first;
    } cases[] = {{"a refused port first", First::Refused}, {"a silent port first", First::Silent}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RunInNamespace([&c] {
                      ASSERT_TRUE(NameOnlyLocalhost());
                      const std::string ns = SilentHostsNamespace(0, {"192.0.2.200"});
                      ASSERT_NE(ns, "");
                      p9ksim::SimServer sim;
                      p9ksim::Vxi11Server core(sim);
                      ASSERT_TRUE(ServeIn(ns, core));
                      HostileVxi11Host host;
                      ASSERT_TRUE(host.Start(ns, {}, 1, {{"192.0.2.200", core.Port(), c.first}}));
                      for (int search = 0; search < 2; ++search) {
                          SCOPED_TRACE(search);
                          EXPECT_EQ(FindAll("TCPIP?*INSTR"),
                                    std::vector<std::string>{"TCPIP0::192.0.2.200::inst0::INSTR"});
                      }
                      core.Stop();
                  }),
                  "");
    }
}

TEST(Vxi11HostileSearch, ManySilentHostsShareOneDeadline) {
    EXPECT_EQ(RunInNamespace([] {
                  // More silent hosts than the search could wait the whole
                  // identity wait for.
                  constexpr int kPerQuestion =
                      qevisa::CBcastUDP::kSearchMs / static_cast<int>(qevisa::CSessionVXI11::kIdentityWaitMs);
                  constexpr int kWholeWaits =
                      static_cast<int>(qevisa::CBcastUDP::kMaxQuestions) * kPerQuestion;
                  // The most links the search can make: each waits at least
                  // the shortest share, and no more are made at once than
                  // the bound.
                  constexpr int kMostLinks = static_cast<int>(qevisa::CBcastUDP::kMaxQuestions) *
                                             qevisa::CBcastUDP::kSearchMs /
                                             static_cast<int>(qevisa::CBcastUDP::kShortestQuestionMs);
                  HostileVxi11Host host;
                  ASSERT_NO_FATAL_FAILURE(StartSilentHosts(host, kWholeWaits + 6));
                  ViUInt32 count = 7;
                  const visatest::Clock::time_point start = visatest::Clock::now();
                  EXPECT_EQ(FindVxi11(count), VI_ERROR_RSRC_NFOUND);
                  // None starts once the discovery's time is over, and those
                  // running then end with it.
                  EXPECT_LT(visatest::MsSince(start), qevisa::CBcastUDP::kSearchMs + 1000);
                  EXPECT_GE(host.Links(), 1);
                  EXPECT_LE(host.Links(), std::min(kMostLinks, kWholeWaits + 6));
              }),
              "");
}

TEST(Vxi11HostileSearch, InstrumentsAnsweringAfterManySilentHostsAreListed) {
    // Hosts that take the link and never answer, and hosts whose core port
    // drops the SYN: either kind holds a question no longer than the link's
    // own wait, so more of them than run at once hide no instrument; and
    // more of them than the search could wait the whole identity wait for
    // shorten each one's wait, so all are asked within the search's time.
    constexpr int kWholeWaits = static_cast<int>(qevisa::CBcastUDP::kMaxQuestions) *
                                qevisa::CBcastUDP::kSearchMs /
                                static_cast<int>(qevisa::CSessionVXI11::kIdentityWaitMs);
    // A burst of answers from hosts that answer every broadcast many times
    // over, more than a socket's buffer holds, hides no instrument either.
    struct Case {
        int silent;
        bool dropsLinks;
        int repeats;
    };
    const Case cases[] = {
        {static_cast<int>(qevisa::CBcastUDP::kMaxQuestions) + 4, false, 1},
        {static_cast<int>(qevisa::CBcastUDP::kMaxQuestions) + 4, true, 1},
        {kWholeWaits + 36, false, 1},
        {kWholeWaits + 36, true, 1},
        {100, false, 5},
    };
    for (const Case& c : cases) {
        const bool dropsLinks = c.dropsLinks;
        const int silent = c.silent;
        const int repeats = c.repeats;
        SCOPED_TRACE(std::to_string(silent) + " answering " + std::to_string(repeats) + " times, " +
                     (dropsLinks ? "core ports dropping the SYN" : "links held silent"));
        EXPECT_EQ(RunInNamespace([dropsLinks, silent, repeats] {
                      ASSERT_TRUE(NameOnlyLocalhost());
                      const std::string ns = SilentHostsNamespace(silent, {"192.0.2.200", "192.0.2.201"});
                      ASSERT_NE(ns, "");
                      p9ksim::SimOptions first;
                      first.identity.serial = "200001";
                      p9ksim::SimOptions second;
                      second.identity.serial = "200002";
                      p9ksim::SimServer sim1(first);
                      p9ksim::SimServer sim2(second);
                      p9ksim::Vxi11Server core1(sim1);
                      p9ksim::Vxi11Server core2(sim2);
                      bool started = false;
                      visatest::InNetns(ns, [&] {
                          started = core1.Start("0.0.0.0", 0, false) && core2.Start("0.0.0.0", 0, false);
                      });
                      ASSERT_TRUE(started);
                      // The instruments answer the broadcast after every hostile host.
                      HostileVxi11Host host;
                      ASSERT_TRUE(host.Start(ns, HostileAddresses(silent), repeats,
                                             {{"192.0.2.200", core1.Port()}, {"192.0.2.201", core2.Port()}},
                                             dropsLinks));
                      char desc[VI_FIND_BUFLEN];
                      ViFindList list = 0;
                      ViUInt32 count = 0;
                      std::vector<std::string> found;
                      ViStatus status = viFindRsrc(RM(), "TCPIP?*INSTR", &list, &count, desc);
                      while (status == VI_SUCCESS) {
                          char serial[VI_FIND_BUFLEN] = {};
                          viGetAttribute(list, VI_ATTR_USB_SERIAL_NUM, serial);
                          found.push_back(std::string(desc) + " " + serial);
                          status = viFindNext(list, desc);
                      }
                      viClose(list);
                      std::sort(found.begin(), found.end());
                      EXPECT_EQ(found,
                                (std::vector<std::string>{"TCPIP0::192.0.2.200::inst0::INSTR 200001",
                                                          "TCPIP0::192.0.2.201::inst0::INSTR 200002"}));
                      EXPECT_EQ(count, 2u);
                      if (!dropsLinks) {
                          // Every silent host was linked to, once.
                          EXPECT_TRUE(Eventually([&] { return host.Links() >= silent; }));
                          EXPECT_EQ(host.Links(), silent);
                      }
                      core1.Stop();
                      core2.Stop();
                  }),
                  "");
    }
}

TEST(Vxi11HostileSearch, RefusingOrSilentHostsTakeNoShareOfAnInstrumentsIdentityWait) {
    // Hosts whose answers name a port where every connect is refused end
    // their questions at once, and hosts that take the link and never
    // answer (or whose core port drops the SYN) are asked at the same time
    // as the instrument, each waiting on its own: an instrument whose answer
    // comes among many of either still has the whole identity wait for its
    // link, so one that answers late within that wait is listed with its
    // identity, and the search ends by its own deadline.
    enum class Hosts { Refusing, Silent, DroppingSyn };
    // Up to 256 hosts holding their links to the end each have the whole
    // wait; the instrument answering last among 250 of them still has it.
    constexpr int kMany = 250;
    // Late in the wait for the instrument answering after all of them; well
    // inside it for the answers behind many refusing hosts, and in the middle
    // of the silent ones, whose link is made while a hundred others are:
    // under the sanitizers on a loaded machine the refused connects and the
    // links' making take time of their own.
    constexpr int kLateMs = 450;
    constexpr int kMiddleMs = 300;
    constexpr int kSoonMs = 200;
    static_assert(kLateMs < static_cast<int>(qevisa::CSessionVXI11::kIdentityWaitMs));
    const struct {
        Hosts hosts;
        int count;
        int after; // -1: after all of them
        int answerMs;
    } cases[] = {{Hosts::Refusing, 200, 100, kSoonMs},         {Hosts::Refusing, 200, 0, kSoonMs},
                 {Hosts::Silent, 200, 100, kSoonMs},           {Hosts::Silent, 200, 0, kSoonMs},
                 {Hosts::Silent, kMany, kMany / 2, kMiddleMs}, {Hosts::Silent, kMany, -1, kLateMs},
                 {Hosts::DroppingSyn, kMany, -1, kLateMs}};
    for (const auto& c : cases) {
        SCOPED_TRACE("the instrument answers in " + std::to_string(c.answerMs) + " ms after " +
                     std::to_string(c.after < 0 ? c.count : c.after) + " of " + std::to_string(c.count) +
                     (c.hosts == Hosts::Refusing ? " refusing"
                      : c.hosts == Hosts::Silent ? " silent"
                                                 : " SYN-dropping") +
                     " hosts");
        EXPECT_EQ(RunInNamespace([&c] {
                      ASSERT_TRUE(NameOnlyLocalhost());
                      const std::string ns = SilentHostsNamespace(c.count, {"192.0.2.250"});
                      ASSERT_NE(ns, "");
                      p9ksim::SimServer sim;
                      p9ksim::Vxi11Options slow;
                      slow.readDelayMs = c.answerMs;
                      p9ksim::Vxi11Server core(sim, slow);
                      ASSERT_TRUE(ServeIn(ns, core));
                      AnsweringCore instrument{"192.0.2.250", core.Port()};
                      instrument.after = c.after;
                      HostileVxi11Host host;
                      ASSERT_TRUE(host.Start(ns, HostileAddresses(c.count), 1, {instrument},
                                             c.hosts == Hosts::DroppingSyn, 0, c.hosts == Hosts::Refusing));
                      // Its identity is in the record: the link lasted until it answered.
                      const visatest::Clock::time_point start = visatest::Clock::now();
                      EXPECT_EQ(ListVxi11(""), std::vector<std::string>{
                                                   "TCPIP0::192.0.2.250::inst0::INSTR|Torvel|P9K|100234|"});
                      EXPECT_LT(visatest::MsSince(start), qevisa::CBcastUDP::kSearchMs + 1000);
                      if (c.hosts != Hosts::Silent) {
                          EXPECT_EQ(host.Links(), 0);
                      } else {
                          // Every silent host was linked to, once.
                          EXPECT_TRUE(Eventually([&] { return host.Links() >= c.count; }));
                          EXPECT_EQ(host.Links(), c.count);
                      }
                      core.Stop();
                  }),
                  "");
    }
}

TEST(Vxi11HostileSearch, SearchesAtTheSameTimeBehindSilentHostsEachListTheInstrumentInTheirOwnTime) {
    // Each search of the process at the same time links to the silent hosts
    // on its own and ends by its own deadline, as a lone search does: none
    // waits for another's end, nor goes without the instrument; nor when the
    // hosts answer many times over, some with the largest datagrams.
    constexpr int kSilent = 100;
    constexpr int kSearches = 4;
    const struct {
        int repeats;
        int padded;
    } cases[] = {{1, 0}, {5, 20}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.repeats) + " answers each, " + std::to_string(c.padded) +
                     " hosts' padded");
        EXPECT_EQ(RunInNamespace([&c] {
                      ASSERT_TRUE(NameOnlyLocalhost());
                      const std::string ns = SilentHostsNamespace(kSilent, {"192.0.2.200"});
                      ASSERT_NE(ns, "");
                      visatest::SimProcess instrument;
                      ASSERT_TRUE(ServeFromItsOwnProcessIn(ns, instrument));
                      HostileVxi11Host host;
                      ASSERT_TRUE(host.Start(ns, HostileAddresses(kSilent), c.repeats,
                                             {{"192.0.2.200", instrument.Vxi11Port()}}, false, c.padded));
                      for (const FoundInTime& search : FindAllAtOnce(kSearches, "TCPIP?*INSTR")) {
                          EXPECT_EQ(search.found,
                                    std::vector<std::string>{"TCPIP0::192.0.2.200::inst0::INSTR"});
                          EXPECT_LT(search.ms, qevisa::CBcastUDP::kSearchMs + 1000);
                      }
                      instrument.Stop();
                  }),
                  "");
    }
}

TEST(Vxi11HostileSearch, ClosingTheResourceManagerEndsTheSearch) {
    EXPECT_EQ(RunInNamespace([] {
                  // A first search with nothing to find: the threads the
                  // transports' libraries keep for the process are there
                  // before the count.
                  ViUInt32 none = 0;
                  EXPECT_EQ(FindVxi11(none), VI_ERROR_RSRC_NFOUND);
                  HostileVxi11Host host;
                  ASSERT_NO_FATAL_FAILURE(StartSilentHosts(host));
                  visatest::SearchOnThread search(RM(), "TCPIP?*INSTR");
                  while (host.Links() == 0 && !search.Ended())
                      std::this_thread::yield();
                  const visatest::Clock::time_point closed = visatest::Clock::now();
                  EXPECT_EQ(viClose(RM()), VI_SUCCESS);
                  search.Join();
                  const visatest::Clock::time_point returned = search.Returned();
                  EXPECT_EQ(search.Status(), VI_ERROR_RSRC_NFOUND);
                  // The search returned with nothing of its own still
                  // running, its questions cut short by the stop rather than
                  // left to their own waits.
                  EXPECT_EQ(search.ThreadsAfter(), search.ThreadsBefore());
                  EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(returned - closed).count(),
                            static_cast<long long>(qevisa::CSessionVXI11::kIdentityWaitMs));
                  // The links under way when the manager closed were the
                  // last: the hosts still waiting for theirs got none.
                  EXPECT_LE(host.Links(), static_cast<int>(qevisa::CBcastUDP::kMaxQuestions));
              }),
              "");
}

TEST(Vxi11HostileSearch, AnotherCallersCloseOfTheResourceManagerLeavesASearchRunning) {
    // Two callers of the process open the one manager; the search of the
    // second goes on when the first closes "its" manager, and lists the
    // instrument answering behind hosts that hold the search's links. The
    // second's close, the last, then ends a search at once.
    EXPECT_EQ(RunInNamespace([] {
                  ASSERT_TRUE(NameOnlyLocalhost());
                  const int silent = static_cast<int>(qevisa::CBcastUDP::kMaxQuestions) + 4;
                  const std::string ns = SilentHostsNamespace(silent, {"192.0.2.200"});
                  ASSERT_NE(ns, "");
                  visatest::SimProcess instrument;
                  ASSERT_TRUE(ServeFromItsOwnProcessIn(ns, instrument));
                  HostileVxi11Host host;
                  ASSERT_TRUE(
                      host.Start(ns, HostileAddresses(silent), 1, {{"192.0.2.200", instrument.Vxi11Port()}}));
                  ViSession first = 0;
                  ViSession second = 0;
                  ASSERT_EQ(viOpenDefaultRM(&first), VI_SUCCESS);
                  ASSERT_EQ(viOpenDefaultRM(&second), VI_SUCCESS);
                  struct Search {
                      std::atomic<bool> ended{false};
                      ViStatus status = VI_SUCCESS;
                      std::vector<std::string> found;
                      visatest::Clock::time_point returned{};
                  };
                  const auto searchOn = [](ViSession rm, Search& search) {
                      return std::thread([rm, &search] {
                          char desc[VI_FIND_BUFLEN];
                          ViFindList list = 0;
                          ViUInt32 count = 0;
                          search.status = viFindRsrc(rm, "TCPIP?*INSTR", &list, &count, desc);
                          search.returned = visatest::Clock::now();
                          for (ViStatus s = search.status; s == VI_SUCCESS; s = viFindNext(list, desc))
                              search.found.push_back(desc);
                          if (list != 0)
                              viClose(list);
                          search.ended = true;
                      });
                  };
                  Search goesOn;
                  std::thread running = searchOn(second, goesOn);
                  while (host.Links() == 0 && !goesOn.ended)
                      std::this_thread::yield();
                  EXPECT_EQ(viClose(first), VI_SUCCESS);
                  running.join();
                  EXPECT_EQ(goesOn.status, VI_SUCCESS);
                  EXPECT_EQ(goesOn.found, std::vector<std::string>{"TCPIP0::192.0.2.200::inst0::INSTR"});

                  const int linksBefore = host.Links();
                  Search ends;
                  running = searchOn(second, ends);
                  while (host.Links() == linksBefore && !ends.ended)
                      std::this_thread::yield();
                  const visatest::Clock::time_point closed = visatest::Clock::now();
                  EXPECT_EQ(viClose(second), VI_SUCCESS);
                  running.join();
                  EXPECT_LT(
                      std::chrono::duration_cast<std::chrono::milliseconds>(ends.returned - closed).count(),
                      static_cast<long long>(qevisa::CSessionVXI11::kIdentityWaitMs));
                  instrument.Stop();
              }),
              "");
}

TEST(Vxi11HostileSearch, AStoppedSearchEndsItsListWithNothingOfItsOwnStillRunning) {
    EXPECT_EQ(RunInNamespace([] {
                  const std::string ns =
                      SilentHostsNamespace(static_cast<int>(qevisa::CBcastUDP::kMaxQuestions));
                  ASSERT_NE(ns, "");
                  // A first search with nothing to find: the threads the
                  // transports' libraries keep for the process are there
                  // before the count.
                  ViUInt32 none = 0;
                  EXPECT_EQ(FindVxi11(none), VI_ERROR_RSRC_NFOUND);
                  // A raw socket instrument gives the list a first record at
                  // once, while the silent hosts hold their links.
                  p9ksim::DiscoveryAnswer answer;
                  answer.address = "192.0.2.9";
                  p9ksim::DiscoveryResponder responder(answer);
                  bool answering = false;
                  visatest::InNetns(ns, [&] { answering = responder.Start("0.0.0.0", 8889); });
                  ASSERT_TRUE(answering);
                  HostileVxi11Host host;
                  ASSERT_TRUE(host.Start(
                      ns, HostileAddresses(static_cast<int>(qevisa::CBcastUDP::kMaxQuestions)), 1));
                  const int threadsBefore = visatest::ThreadCount();
                  char desc[VI_FIND_BUFLEN];
                  ViFindList list = 0;
                  ASSERT_EQ(viFindRsrc(RM(), "?*", &list, nullptr, desc), VI_SUCCESS);
                  while (host.Links() == 0)
                      std::this_thread::yield();
                  EXPECT_EQ(viClose(RM()), VI_SUCCESS);
                  while (viFindNext(list, desc) == VI_SUCCESS) {
                  }
                  // The end of the list comes once the search's threads have
                  // ended (the list's own, its work over, may not be gone yet).
                  EXPECT_LE(visatest::ThreadCount(), threadsBefore + 1);
                  viClose(list);
              }),
              "");
}

// Scripted core channels: the calls they read and the replies they send.
uint32_t CoreWordOf(const std::string& s, std::size_t at) {
    const auto b = [&](std::size_t i) {
        return static_cast<uint32_t>(static_cast<unsigned char>(s[at + i]));
    };
    return s.size() < at + 4 ? 0 : b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3);
}
std::string ReadCoreCall(int fd) {
    const std::string mark = visatest::ScriptedPeer::ReadCount(fd, 4);
    if (mark.size() != 4)
        return {};
    return visatest::ScriptedPeer::ReadCount(fd, CoreWordOf(mark, 0) & 0x7FFFFFFF);
}
// An accepted, successful reply record with its mark.
std::string CoreReply(uint32_t xid, std::initializer_list<uint32_t> body) {
    std::string record;
    for (uint32_t w : {xid, 1u, 0u, 0u, 0u, 0u})
        qevisa::rpc::PutWord(record, w);
    for (uint32_t w : body)
        qevisa::rpc::PutWord(record, w);
    return qevisa::rpc::RecordMark(static_cast<uint32_t>(record.size())) + record;
}
void SendCoreReply(int fd, uint32_t xid, std::initializer_list<uint32_t> body) {
    visatest::ScriptedPeer::Send(fd, CoreReply(xid, body));
}
void AcceptCoreLink(int fd) {
    const std::string call = ReadCoreCall(fd);
    SendCoreReply(fd, CoreWordOf(call, 0), {0, 7, 0, 1u << 20});
}

// A core channel that answers a link and then each call with a reply the
// case makes hostile (late, none, of another transaction, or denied); every
// later connection is an instrument that behaves.
class Vxi11FailingCore {
public:
    // NoLink: no create_link is ever answered; SilentThenNoLink: the first
    // link's read goes unanswered, and so does every later create_link;
    // Trickle: the first read's reply comes a byte at a time, each
    // kTrickleGapMs after the one before; EveryOtherReadCut: every link
    // answers its first read and closes its connection at the second.
    // LongRead, LongReadInFragments, LongReplyOfAnotherCall: the first read's
    // reply announces nearly 2 GiB of data (in one fragment, or its header
    // a fragment of its own), or is one that long of another transaction,
    // and then its data trickle in a byte every kTrickleGapMs until the
    // client goes or EndTrickles. StalledReadOfAnotherCall, StalledDeniedRead
    // and their write twins: the first read's (write's) reply is a record
    // announced nearly 2 GiB long whose first five words say it is another
    // transaction's or denied, and then nothing comes until the client goes
    // or EndTrickles. EmptyFragments, EmptyFragmentsAfterHeader: the first
    // read's reply record goes on in empty fragments, none of them the last,
    // as fast as the client takes them, from its start or after a fragment
    // of its header and words that announce three bytes of data, until the
    // client goes or EndTrickles. LateReply, LateData: the first read's
    // reply comes kLateMs after the call, whole or all but its header and
    // words, and the link is then served as by an instrument that behaves.
    enum class Fault {
        WrongXid,
        Denied,
        Silent,
        NoLink,
        SilentThenNoLink,
        Trickle,
        EveryOtherReadCut,
        LongRead,
        LongReadInFragments,
        LongReplyOfAnotherCall,
        StalledReadOfAnotherCall,
        StalledDeniedRead,
        StalledWriteOfAnotherCall,
        StalledDeniedWrite,
        EmptyFragments,
        EmptyFragmentsAfterHeader,
        LateReply,
        LateData
    };
    static constexpr int kTrickleGapMs = 150;
    static constexpr int kLateMs = 600;

    explicit Vxi11FailingCore(Fault fault)
        : m_peer([fault, ended = &m_trickleEnded](int fd, int index) {
              if (fault == Fault::NoLink || (fault == Fault::SilentThenNoLink && index > 0)) {
                  ReadCoreCall(fd);
                  visatest::ScriptedPeer::WaitClosed(fd, 8000);
                  return;
              }
              AcceptCoreLink(fd);
              int reads = 0;
              for (;;) {
                  const std::string call = ReadCoreCall(fd);
                  if (call.size() < 24)
                      return;
                  const uint32_t xid = CoreWordOf(call, 0);
                  const uint32_t procedure = CoreWordOf(call, 20);
                  if (fault == Fault::EveryOtherReadCut) {
                      if (procedure == 12 && ++reads == 2)
                          return; // closes the connection
                  } else if (index == 0 && procedure == 12 &&
                             (fault == Fault::LateReply || fault == Fault::LateData) && ++reads == 1) {
                      // A client that kept the link would take this for its next read's reply.
                      const std::string late =
                          CoreReply(xid, {0, 4, 5, 0x4C415445u, 0x0A000000u});     // "LATE\n"
                      const std::size_t early = fault == Fault::LateData ? 40 : 0; // mark, header, 3 words
                      visatest::ScriptedPeer::Send(fd, late.substr(0, early));
                      visatest::ScriptedPeer::WaitClosed(fd, kLateMs);
                      visatest::ScriptedPeer::Send(fd, late.substr(early));
                      continue;
                  } else if (index == 0 && StallsAfterHeader(fault, procedure)) {
                      StallAfterHeader(fd, xid, fault, *ended);
                      visatest::ScriptedPeer::WaitClosed(fd, 5000);
                      return;
                  } else if (index == 0 && procedure == 12) {
                      if (fault == Fault::WrongXid)
                          SendCoreReply(fd, xid + 1, {0, 4, 0});
                      else if (fault == Fault::Denied)
                          SendRecord(fd, {xid, 1, 1, 0, 2, 2});
                      else if (fault == Fault::Trickle)
                          for (const char byte : CoreReply(xid, {0, 4, 3, 0x4F4B0A00u})) {
                              visatest::ScriptedPeer::Send(fd, std::string(1, byte));
                              visatest::ScriptedPeer::WaitClosed(fd, kTrickleGapMs);
                          }
                      else if (fault == Fault::LongRead || fault == Fault::LongReadInFragments ||
                               fault == Fault::LongReplyOfAnotherCall)
                          TrickleLongReply(fd, xid, fault, *ended);
                      else if (fault == Fault::EmptyFragments || fault == Fault::EmptyFragmentsAfterHeader)
                          SendEmptyFragments(fd, xid, fault, *ended);
                      else
                          visatest::ScriptedPeer::WaitClosed(fd, 5000);
                      visatest::ScriptedPeer::WaitClosed(fd, 5000);
                      return;
                  }
                  if (procedure == 11)
                      SendCoreReply(fd, xid, {0, CoreWordOf(call, 56)});
                  else if (procedure == 12)
                      SendCoreReply(fd, xid, {0, 4, 3, 0x4F4B0A00u}); // "OK\n", END
                  else if (procedure == 23)
                      SendCoreReply(fd, xid, {0});
              }
          }) {}
    int Port() const { return m_peer.Port(); }
    int Connections() const { return m_peer.Connections(); }
    void EndTrickles() { m_trickleEnded = true; }

private:
    static void TrickleLongReply(int fd, uint32_t xid, Fault fault, const std::atomic<bool>& ended) {
        const bool pieces = fault == Fault::LongReadInFragments;
        std::string head;
        qevisa::rpc::PutWord(head, pieces ? 36u : 0x7FFFFFFFu); // neither the last fragment
        for (uint32_t w : {fault == Fault::LongReplyOfAnotherCall ? xid + 1 : xid, 1u, 0u, 0u, 0u, 0u, 0u, 4u,
                           0x7FFF0000u})
            qevisa::rpc::PutWord(head, w);
        visatest::ScriptedPeer::Send(fd, head);
        const std::string piece = pieces ? std::string("\0\0\0\1A", 5) : std::string("A");
        for (int i = 0; i < 1000 && !ended.load(); ++i) {
            visatest::ScriptedPeer::Send(fd, piece);
            visatest::ScriptedPeer::WaitClosed(fd, kTrickleGapMs);
        }
    }

    static void SendEmptyFragments(int fd, uint32_t xid, Fault fault, const std::atomic<bool>& ended) {
        if (fault == Fault::EmptyFragmentsAfterHeader) {
            std::string head;
            qevisa::rpc::PutWord(head, 36u); // not the last fragment
            for (uint32_t w : {xid, 1u, 0u, 0u, 0u, 0u, 0u, 4u, 3u})
                qevisa::rpc::PutWord(head, w);
            visatest::ScriptedPeer::Send(fd, head);
        }
        const std::string empty(4096, '\0'); // 1024 marks of empty fragments, none the last
        while (!ended.load()) {
            if (::send(fd, empty.data(), empty.size(), MSG_NOSIGNAL) <= 0)
                return; // the client went
        }
    }

    static bool StallsAfterHeader(Fault fault, uint32_t procedure) {
        if (fault == Fault::StalledReadOfAnotherCall || fault == Fault::StalledDeniedRead)
            return procedure == 12;
        return (fault == Fault::StalledWriteOfAnotherCall || fault == Fault::StalledDeniedWrite) &&
               procedure == 11;
    }
    static void StallAfterHeader(int fd, uint32_t xid, Fault fault, const std::atomic<bool>& ended) {
        std::string head;
        qevisa::rpc::PutWord(head, 0x7FFFFFFFu); // not the last fragment
        const bool denied = fault == Fault::StalledDeniedRead || fault == Fault::StalledDeniedWrite;
        // Denied: an authentication error, bad credentials.
        const std::vector<uint32_t> words =
            denied ? std::vector<uint32_t>{xid, 1, 1, 1, 2} : std::vector<uint32_t>{xid + 1, 1, 0, 0, 0};
        for (uint32_t w : words)
            qevisa::rpc::PutWord(head, w);
        visatest::ScriptedPeer::Send(fd, head);
        for (int i = 0; i < 1000 && !ended.load(); ++i)
            visatest::ScriptedPeer::WaitClosed(fd, kTrickleGapMs);
    }

    static void SendRecord(int fd, std::initializer_list<uint32_t> words) {
        std::string record;
        for (uint32_t w : words)
            qevisa::rpc::PutWord(record, w);
        visatest::ScriptedPeer::Send(fd,
                                     qevisa::rpc::RecordMark(static_cast<uint32_t>(record.size())) + record);
    }

    std::atomic<bool> m_trickleEnded{false};
    visatest::ScriptedPeer m_peer;
};

TEST(Vxi11LinkRecovery, AFailedCallIsReportedAndTheNextMakesANewLink) {
    using Fault = Vxi11FailingCore::Fault;
    // Whatever the fault, the failing read ends by its time-out. A reply
    // trickling in takes longer than the time-out in all while each byte
    // comes well within it.
    const struct {
        const char* name;
        Fault fault;
        ViStatus status;
        ViUInt32 timeout;
    } cases[] = {{"reply of another transaction", Fault::WrongXid, VI_ERROR_IO, 300},
                 {"call denied", Fault::Denied, VI_ERROR_IO, 300},
                 {"no reply", Fault::Silent, VI_ERROR_TMO, 300},
                 {"reply a byte at a time", Fault::Trickle, VI_ERROR_TMO,
                  static_cast<ViUInt32>(4 * Vxi11FailingCore::kTrickleGapMs)},
                 // The late reply, or its data, never passes for the next call's.
                 {"reply after the time-out", Fault::LateReply, VI_ERROR_TMO, 300},
                 {"reply's data after the time-out", Fault::LateData, VI_ERROR_TMO, 300}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RunInNamespace([&c] {
                      const pid_t rpcbind = visatest::StartRpcbind("", "127.0.0.1");
                      Vxi11FailingCore core(c.fault);
                      ASSERT_TRUE(pmap_set(395183, 1, IPPROTO_TCP, static_cast<unsigned short>(core.Port())));
                      ViSession vi = 0;
                      ASSERT_EQ(viOpen(RM(), "TCPIP::127.0.0.1::INSTR", VI_NULL, 2000, &vi), VI_SUCCESS);
                      ASSERT_EQ(viSetAttribute(vi, VI_ATTR_TMO_VALUE, c.timeout), VI_SUCCESS);
                      char buf[64];
                      ViUInt32 n = 0;
                      const visatest::Clock::time_point start = visatest::Clock::now();
                      EXPECT_EQ(viRead(vi, reinterpret_cast<ViByte*>(buf), sizeof buf, &n), c.status);
                      EXPECT_LT(visatest::MsSince(start), static_cast<long long>(c.timeout) + 250);
                      // The link is made again: the session goes on as if nothing happened.
                      EXPECT_EQ(viWrite(vi, reinterpret_cast<const ViByte*>("*IDN?\n"), 6, &n), VI_SUCCESS);
                      EXPECT_EQ(n, 6u);
                      EXPECT_EQ(viRead(vi, reinterpret_cast<ViByte*>(buf), sizeof buf, &n),
                                VI_SUCCESS_TERM_CHAR);
                      EXPECT_EQ(std::string(buf, n), "OK\n");
                      EXPECT_EQ(core.Connections(), 2);
                      EXPECT_EQ(viClose(vi), VI_SUCCESS);
                      visatest::StopProcess(rpcbind);
                  }),
                  "");
    }
}

// In the test's namespace: the core's port registered with a portmapper of
// its own, and a session opened through it with the I/O time-out given. The
// caller stops the portmapper; when the session could not be opened, 0 (the
// failure is recorded) and the portmapper is stopped.
ViSession OpenThroughPortmapper(int corePort, ViUInt32 timeout, pid_t& rpcbind) {
    rpcbind = visatest::StartRpcbind("", "127.0.0.1");
    ViSession vi = 0;
    EXPECT_TRUE(pmap_set(395183, 1, IPPROTO_TCP, static_cast<unsigned short>(corePort)));
    EXPECT_EQ(viOpen(RM(), "TCPIP::127.0.0.1::INSTR", VI_NULL, 2000, &vi), VI_SUCCESS);
    if (vi == 0) {
        visatest::StopProcess(rpcbind);
        return 0;
    }
    EXPECT_EQ(viSetAttribute(vi, VI_ATTR_TMO_VALUE, timeout), VI_SUCCESS);
    return vi;
}

TEST(Vxi11LinkRecovery, AttributesAnswerOnOtherThreadsWhileFailuresDropAndMakeTheLink) {
    // One thread queries while every other read is cut and the next call
    // links anew; two others get and set the link's attributes meanwhile,
    // and each answers as on a live session whether or not the link is
    // there at that moment.
    EXPECT_EQ(RunInNamespace([] {
                  Vxi11FailingCore core(Vxi11FailingCore::Fault::EveryOtherReadCut);
                  pid_t rpcbind = -1;
                  const ViSession vi = OpenThroughPortmapper(core.Port(), 3000, rpcbind);
                  ASSERT_NE(vi, 0u);
                  constexpr int kQueries = 60;
                  std::atomic<bool> done{false};
                  std::mutex lock;
                  std::vector<std::string> wrong; // the attribute answers that differ
                  std::atomic<long> rounds{0};
                  std::atomic<long> wrongRounds{0};
                  const auto attributes = [&] {
                      while (!done.load()) {
                          ViUInt8 termChar = 0;
                          ViUInt16 intfType = 0;
                          ViUInt32 bufferSize = 0;
                          const ViStatus got[] = {viGetAttribute(vi, VI_ATTR_TERMCHAR, &termChar),
                                                  viGetAttribute(vi, VI_ATTR_INTF_TYPE, &intfType),
                                                  viGetAttribute(vi, VI_ATTR_RD_BUF_SIZE, &bufferSize),
                                                  viSetAttribute(vi, VI_ATTR_TERMCHAR, '\n')};
                          ++rounds;
                          const std::string answers =
                              std::to_string(got[0]) + " " + std::to_string(got[1]) + " " +
                              std::to_string(got[2]) + " " + std::to_string(got[3]) + ": " +
                              std::to_string(termChar) + " " + std::to_string(intfType) + " " +
                              std::to_string(bufferSize);
                          if (answers != "0 0 0 0: 10 6 65535") {
                              ++wrongRounds;
                              const std::lock_guard<std::mutex> guard(lock);
                              if (wrong.size() < 10)
                                  wrong.push_back(answers);
                          }
                      }
                  };
                  std::thread first(attributes);
                  std::thread second(attributes);
                  std::vector<std::string> replies;
                  for (int query = 0; query < kQueries; ++query) {
                      char buf[64];
                      ViUInt32 n = 0;
                      ViStatus status = viWrite(vi, reinterpret_cast<const ViByte*>("*IDN?\n"), 6, &n);
                      if (status == VI_SUCCESS)
                          status = viRead(vi, reinterpret_cast<ViByte*>(buf), sizeof buf, &n);
                      replies.push_back(status == VI_SUCCESS_TERM_CHAR ? std::string(buf, n)
                                                                       : std::to_string(status));
                  }
                  done = true;
                  first.join();
                  second.join();
                  EXPECT_EQ(wrong, std::vector<std::string>{})
                      << wrongRounds.load() << " rounds of " << rounds.load();
                  // The queries go on as scheduled: every other one is cut, and
                  // the next is answered over a new link.
                  std::vector<std::string> expected;
                  for (int query = 0; query < kQueries; ++query)
                      expected.push_back(query % 2 == 0 ? "OK\n" : std::to_string(VI_ERROR_CONN_LOST));
                  EXPECT_EQ(replies, expected);
                  EXPECT_EQ(core.Connections(), kQueries / 2);
                  EXPECT_EQ(viClose(vi), VI_SUCCESS);
                  visatest::StopProcess(rpcbind);
              }),
              "");
}

// At an infinite time-out, the first read (or write) over a core with the
// fault fails with VI_ERROR_IO, the link goes, and the next query is
// answered over a new one. Without a verdict within the watchdog's time the
// peer stops sending, which ends the call.
void ExpectFailsAtOnceAndTheNextQueryIsAnswered(Vxi11FailingCore::Fault fault, bool write) {
    constexpr auto kWatchdog = std::chrono::seconds(3);
    EXPECT_EQ(RunInNamespace([fault, write, kWatchdog] {
                  Vxi11FailingCore core(fault);
                  pid_t rpcbind = -1;
                  const ViSession vi = OpenThroughPortmapper(core.Port(), VI_TMO_INFINITE, rpcbind);
                  ASSERT_NE(vi, 0u);
                  auto read = std::async(std::launch::async, [vi, write] {
                      char buf[100] = "*IDN?\n";
                      ViUInt32 n = 0;
                      return write ? viWrite(vi, reinterpret_cast<ViByte*>(buf), 6, &n)
                                   : viRead(vi, reinterpret_cast<ViByte*>(buf), sizeof buf, &n);
                  });
                  if (read.wait_for(kWatchdog) != std::future_status::ready) {
                      ADD_FAILURE() << "the call still waits for the reply";
                      core.EndTrickles();
                  }
                  EXPECT_EQ(read.get(), VI_ERROR_IO);
                  EXPECT_EQ(Query(vi, "*IDN?\n"), "OK\n");
                  EXPECT_EQ(core.Connections(), 2);
                  EXPECT_EQ(viClose(vi), VI_SUCCESS);
                  visatest::StopProcess(rpcbind);
              }),
              "");
}

TEST(Vxi11LinkRecovery, AReplyRefusedByItsHeaderFailsAtOnceAndTheNextQueryIsAnswered) {
    // At an infinite time-out the reply is refused as soon as its header
    // says it is not the one asked for, whatever it announces after it and
    // however slowly that comes.
    using Fault = Vxi11FailingCore::Fault;
    const struct {
        const char* name;
        Fault fault;
        bool write = false;
    } cases[] = {
        {"more data than asked, in one fragment", Fault::LongRead},
        {"more data than asked, its header a fragment of its own", Fault::LongReadInFragments},
        {"a long reply of another transaction", Fault::LongReplyOfAnotherCall},
        {"a read reply of another transaction, stalled after its header", Fault::StalledReadOfAnotherCall},
        {"a denied read reply, stalled after its header", Fault::StalledDeniedRead},
        {"a write reply of another transaction, stalled after its header", Fault::StalledWriteOfAnotherCall,
         true},
        {"a denied write reply, stalled after its header", Fault::StalledDeniedWrite, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectFailsAtOnceAndTheNextQueryIsAnswered(c.fault, c.write);
    }
}

TEST(Vxi11LinkRecovery, AReadReplyOfEndlessEmptyFragmentsFailsAndTheNextQueryIsAnswered) {
    // Empty fragments carry nothing of a reply: a record that goes on in
    // them without end, as fast as the client takes them, fails the read
    // after a few, at an infinite time-out too, before or after the reply's
    // header.
    using Fault = Vxi11FailingCore::Fault;
    for (const Fault fault : {Fault::EmptyFragments, Fault::EmptyFragmentsAfterHeader}) {
        SCOPED_TRACE(fault == Fault::EmptyFragments ? "from the record's start" : "after the header");
        ExpectFailsAtOnceAndTheNextQueryIsAnswered(fault, false);
    }
}

// The byte at that place of the data a fragmenting core sends.
char DataByte(std::size_t at) {
    return static_cast<char>(at % 251);
}

// A core channel that answers every device_read with as many bytes as it
// asks for, those of DataByte and END, the reply record cut into fragments
// of the size given (the last one shorter); links and their ends are taken
// as an instrument takes them.
class Vxi11FragmentingCore {
public:
    explicit Vxi11FragmentingCore(uint32_t fragmentBytes)
        : m_peer([fragmentBytes](int fd, int) {
              AcceptCoreLink(fd);
              for (;;) {
                  const std::string call = ReadCoreCall(fd);
                  const uint32_t xid = CoreWordOf(call, 0);
                  const uint32_t procedure = CoreWordOf(call, 20);
                  if (procedure == qevisa::rpc::kDestroyLink)
                      SendCoreReply(fd, xid, {0});
                  if (procedure != qevisa::rpc::kDeviceRead)
                      return;
                  const uint32_t count = CoreWordOf(call, 44);
                  std::string record;
                  for (uint32_t w : {xid, 1u, 0u, 0u, 0u, 0u, 0u, qevisa::rpc::kReasonEnd, count})
                      qevisa::rpc::PutWord(record, w);
                  for (std::size_t at = 0; at < count; ++at)
                      record += DataByte(at);
                  record.append(qevisa::rpc::PadLength(count), '\0');
                  std::string fragments;
                  for (std::size_t at = 0; at < record.size(); at += fragmentBytes) {
                      const std::size_t n = std::min<std::size_t>(fragmentBytes, record.size() - at);
                      qevisa::rpc::PutWord(fragments, (at + n == record.size() ? 0x80000000u : 0u) |
                                                          static_cast<uint32_t>(n));
                      fragments.append(record, at, n);
                  }
                  visatest::ScriptedPeer::Send(fd, fragments);
              }
          }) {}
    int Port() const { return m_peer.Port(); }
    int Connections() const { return m_peer.Connections(); }

private:
    visatest::ScriptedPeer m_peer;
};

TEST(Vxi11Fragments, AReadReplyCutIntoManySmallFragmentsReadsWhole) {
    // Record marking lets a reply come in fragments of any size: the data
    // are read whole, and the link carries the next read.
    const struct {
        ViUInt32 count;
        uint32_t fragmentBytes;
    } cases[] = {{1u << 20, 512}, {64u << 10, 16}, {2001, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.count) + " bytes in fragments of " + std::to_string(c.fragmentBytes));
        EXPECT_EQ(RunInNamespace([&c] {
                      Vxi11FragmentingCore core(c.fragmentBytes);
                      pid_t rpcbind = -1;
                      const ViSession vi = OpenThroughPortmapper(core.Port(), 20000, rpcbind);
                      ASSERT_NE(vi, 0u);
                      std::string expected(c.count, '\0');
                      for (std::size_t at = 0; at < expected.size(); ++at)
                          expected[at] = DataByte(at);
                      for (int read = 0; read < 2; ++read) {
                          SCOPED_TRACE(read);
                          std::string buf(c.count, '\0');
                          ViUInt32 n = 0;
                          EXPECT_EQ(viRead(vi, reinterpret_cast<ViByte*>(buf.data()), c.count, &n),
                                    VI_SUCCESS_TERM_CHAR);
                          EXPECT_EQ(n, c.count);
                          EXPECT_TRUE(buf == expected) << "the data read differ from those sent";
                      }
                      EXPECT_EQ(core.Connections(), 1);
                      EXPECT_EQ(viClose(vi), VI_SUCCESS);
                      visatest::StopProcess(rpcbind);
                  }),
                  "");
    }
}

TEST(Vxi11LinkRecovery, MakingALinkIsBoundedByTheOpenOrTheCallsTimeOut) {
    using visatest::MsSince;
    // viOpen: the open time-out bounds the connect and the create_link reply.
    for (const ViUInt32 openTimeout : {500u, 1200u}) {
        SCOPED_TRACE(openTimeout);
        EXPECT_EQ(RunInNamespace([openTimeout] {
                      const pid_t rpcbind = visatest::StartRpcbind("", "127.0.0.1");
                      Vxi11FailingCore core(Vxi11FailingCore::Fault::NoLink);
                      ASSERT_TRUE(pmap_set(395183, 1, IPPROTO_TCP, static_cast<unsigned short>(core.Port())));
                      ViSession vi = 0;
                      const auto t = visatest::Clock::now();
                      EXPECT_EQ(viOpen(RM(), "TCPIP::127.0.0.1::INSTR", VI_NULL, openTimeout, &vi),
                                VI_ERROR_TMO);
                      EXPECT_GE(MsSince(t), static_cast<long long>(openTimeout));
                      EXPECT_LT(MsSince(t), static_cast<long long>(openTimeout) + 700);
                      visatest::StopProcess(rpcbind);
                  }),
                  "");
    }
    // A call that has to make the link again: its I/O time-out bounds the
    // making too.
    EXPECT_EQ(RunInNamespace([] {
                  const pid_t rpcbind = visatest::StartRpcbind("", "127.0.0.1");
                  Vxi11FailingCore core(Vxi11FailingCore::Fault::SilentThenNoLink);
                  ASSERT_TRUE(pmap_set(395183, 1, IPPROTO_TCP, static_cast<unsigned short>(core.Port())));
                  ViSession vi = 0;
                  ASSERT_EQ(viOpen(RM(), "TCPIP::127.0.0.1::INSTR", VI_NULL, 2000, &vi), VI_SUCCESS);
                  ASSERT_EQ(viSetAttribute(vi, VI_ATTR_TMO_VALUE, 400), VI_SUCCESS);
                  char buf[64];
                  ViUInt32 n = 0;
                  EXPECT_EQ(viRead(vi, reinterpret_cast<ViByte*>(buf), sizeof buf, &n), VI_ERROR_TMO);
                  for (int call = 0; call < 2; ++call) {
                      SCOPED_TRACE(call);
                      const auto t = visatest::Clock::now();
                      const ViStatus status =
                          call == 0 ? viWrite(vi, reinterpret_cast<const ViByte*>("*IDN?\n"), 6, &n)
                                    : viRead(vi, reinterpret_cast<ViByte*>(buf), sizeof buf, &n);
                      EXPECT_EQ(status, VI_ERROR_TMO);
                      EXPECT_GE(MsSince(t), 400);
                      EXPECT_LT(MsSince(t), 1100);
                  }
                  EXPECT_EQ(viClose(vi), VI_SUCCESS);
                  visatest::StopProcess(rpcbind);
              }),
              "");
}

TEST(Vxi11LinkRecovery, ACallWhoseInstrumentEndedEndsWithinItsTimeOutAndALaterOneLinksAgain) {
    // The instrument's process ends between two calls, its registration left
    // at the portmapper as a killed server leaves it: the call that finds
    // the link's connection closed reports it lost within its own time-out,
    // and once the instrument is back the session links to it again.
    const struct {
        const char* name;
        bool writeBefore; // the query's write went out before the end
        ViUInt32 timeout;
    } cases[] = {
        {"a query", false, 100}, {"the read of a query", true, 500}, {"the read of a query", true, 1000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ", time-out " + std::to_string(c.timeout));
        EXPECT_EQ(RunInNamespace([&c] {
                      const pid_t rpcbind = visatest::StartRpcbind("", "127.0.0.1");
                      p9ksim::SimServer sim;
                      auto core = std::make_unique<p9ksim::Vxi11Server>(sim);
                      ASSERT_TRUE(core->Start("127.0.0.1", 0, true));
                      ViSession vi = 0;
                      ASSERT_EQ(viOpen(RM(), "TCPIP::127.0.0.1::INSTR", VI_NULL, 2000, &vi), VI_SUCCESS);
                      ASSERT_EQ(viSetAttribute(vi, VI_ATTR_TMO_VALUE, c.timeout), VI_SUCCESS);
                      EXPECT_EQ(Query(vi, "*IDN?\n"), "Torvel,P9K,100234,1.0.3\n");
                      ViUInt32 n = 0;
                      if (c.writeBefore) {
                          ASSERT_EQ(viWrite(vi, reinterpret_cast<const ViByte*>("*IDN?\n"), 6, &n),
                                    VI_SUCCESS);
                      }
                      const uint16_t port = core->Port();
                      core.reset();
                      ASSERT_TRUE(pmap_set(395183, 1, IPPROTO_TCP, port));
                      char buf[64];
                      const auto t = visatest::Clock::now();
                      const ViStatus status =
                          c.writeBefore ? viRead(vi, reinterpret_cast<ViByte*>(buf), sizeof buf, &n)
                                        : viWrite(vi, reinterpret_cast<const ViByte*>("*IDN?\n"), 6, &n);
                      EXPECT_EQ(status, VI_ERROR_CONN_LOST);
                      EXPECT_LT(visatest::MsSince(t), static_cast<long long>(c.timeout) + 500);
                      // The instrument is back on another port.
                      core = std::make_unique<p9ksim::Vxi11Server>(sim);
                      ASSERT_TRUE(core->Start("127.0.0.1", 0, true));
                      EXPECT_EQ(Query(vi, "*IDN?\n"), "Torvel,P9K,100234,1.0.3\n");
                      EXPECT_EQ(viClose(vi), VI_SUCCESS);
                      core.reset();
                      visatest::StopProcess(rpcbind);
                  }),
                  "");
    }
}

// What stands at 127.0.0.1:111 once the instrument is gone: a port that
// drops every SYN, a listener that takes connections and never answers, or
// nothing, where a connect is refused at once.
class GonePortmapper {
public:
    enum class Kind { DropsSyn, Silent, Refuses };

    explicit GonePortmapper(Kind kind) {
        if (kind == Kind::Refuses)
            return;
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        const int one = 1;
        ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_port = htons(111);
        ::inet_pton(AF_INET, "127.0.0.1", &at.sin_addr);
        const bool drops = kind == Kind::DropsSyn;
        m_ok = ::bind(m_listen, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0 &&
               ::listen(m_listen, drops ? 0 : 16) == 0 &&
               (!drops || visatest::FillAcceptQueue(111, m_fillers));
    }
    ~GonePortmapper() {
        for (int fd : m_fillers)
            ::close(fd);
        if (m_listen >= 0)
            ::close(m_listen);
    }
    GonePortmapper(const GonePortmapper&) = delete;
    GonePortmapper& operator=(const GonePortmapper&) = delete;
    bool Ready() const { return m_ok; }

private:
    int m_listen = -1;
    bool m_ok = true;
    std::vector<int> m_fillers;
};

TEST(Vxi11LinkRecovery, CallsAfterTheInstrumentIsGoneEndAtTheirTimeOut) {
    using Kind = GonePortmapper::Kind;
    // Once the link has failed, every later call makes it afresh through
    // the portmapper: a portmapper that never answers costs each call its
    // own time-out, one that refuses at once costs nothing.
    constexpr ViUInt32 kTimeout = 500;
    const struct {
        const char* name;
        Kind kind;
        ViStatus status;
    } cases[] = {{"port 111 drops the SYN", Kind::DropsSyn, VI_ERROR_TMO},
                 {"portmapper silent", Kind::Silent, VI_ERROR_TMO},
                 {"port 111 refused", Kind::Refuses, VI_ERROR_CONN_LOST}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RunInNamespace([&c] {
                      const pid_t rpcbind = visatest::StartRpcbind("", "127.0.0.1");
                      Vxi11FailingCore core(Vxi11FailingCore::Fault::Silent);
                      ASSERT_TRUE(pmap_set(395183, 1, IPPROTO_TCP, static_cast<unsigned short>(core.Port())));
                      ViSession vi = 0;
                      ASSERT_EQ(viOpen(RM(), "TCPIP::127.0.0.1::INSTR", VI_NULL, 2000, &vi), VI_SUCCESS);
                      ASSERT_EQ(viSetAttribute(vi, VI_ATTR_TMO_VALUE, kTimeout), VI_SUCCESS);
                      char buf[64];
                      ViUInt32 n = 0;
                      // The instrument goes silent, then its host goes.
                      EXPECT_EQ(viRead(vi, reinterpret_cast<ViByte*>(buf), sizeof buf, &n), VI_ERROR_TMO);
                      visatest::StopProcess(rpcbind);
                      GonePortmapper gone(c.kind);
                      ASSERT_TRUE(gone.Ready());
                      for (int call = 0; call < 4; ++call) {
                          SCOPED_TRACE(call);
                          const auto t = visatest::Clock::now();
                          const ViStatus status =
                              call % 2 == 0 ? viWrite(vi, reinterpret_cast<const ViByte*>("*IDN?\n"), 6, &n)
                                            : viRead(vi, reinterpret_cast<ViByte*>(buf), sizeof buf, &n);
                          EXPECT_EQ(status, c.status);
                          if (c.status == VI_ERROR_TMO) {
                              EXPECT_GE(visatest::MsSince(t), static_cast<long long>(kTimeout));
                          }
                          EXPECT_LT(visatest::MsSince(t), static_cast<long long>(kTimeout) + 400);
                      }
                      EXPECT_EQ(viClose(vi), VI_SUCCESS);
                  }),
                  "");
    }
}

// The instrument's host drops off the network (its side of the link goes
// down: nothing answers the address any more, not even ARP) and comes back.
TEST(Vxi11LinkRecovery, CallsToAnUnreachableInstrumentEndAtTheirTimeOutAndOneAfterItIsBackAnswers) {
    WithInstrumentAtGen9([](const std::string& ns, uint16_t) {
        // The instrument's server runs in this process: a reply it writes to
        // a connection the client has dropped meanwhile must not end it.
        std::signal(SIGPIPE, SIG_IGN);
        ViSession vi = 0;
        ASSERT_EQ(viOpen(RM(), "TCPIP::192.0.2.9::INSTR", VI_NULL, 2000, &vi), VI_SUCCESS);
        EXPECT_EQ(Query(vi, "*IDN?\n"), "Torvel,P9K,100234,1.0.3\n");
        ASSERT_EQ(std::system(("ip -n " + ns + " link set v1 down").c_str()), 0);
        // Calls of every length, before and after the host's address is
        // known to be unreachable (that takes a few seconds).
        const struct {
            ViUInt32 timeout;
            bool read;
        } calls[] = {{300, false}, {1000, true}, {4000, false}, {500, false}, {2500, true}};
        char buf[64];
        ViUInt32 n = 0;
        for (const auto& c : calls) {
            SCOPED_TRACE(std::string(c.read ? "read" : "write") + ", time-out " + std::to_string(c.timeout));
            ASSERT_EQ(viSetAttribute(vi, VI_ATTR_TMO_VALUE, c.timeout), VI_SUCCESS);
            const auto t = visatest::Clock::now();
            const ViStatus status = c.read ? viRead(vi, reinterpret_cast<ViByte*>(buf), sizeof buf, &n)
                                           : viWrite(vi, reinterpret_cast<const ViByte*>("*IDN?\n"), 6, &n);
            const long long ms = visatest::MsSince(t);
            EXPECT_EQ(status, VI_ERROR_TMO);
            EXPECT_GE(ms, static_cast<long long>(c.timeout));
            EXPECT_LT(ms, static_cast<long long>(c.timeout) + 1000);
        }
        // Back on the network: the next call links afresh and answers.
        ASSERT_EQ(std::system(("ip -n " + ns + " link set v1 up").c_str()), 0);
        ASSERT_EQ(viSetAttribute(vi, VI_ATTR_TMO_VALUE, 2000), VI_SUCCESS);
        EXPECT_EQ(Query(vi, "*IDN?\n"), "Torvel,P9K,100234,1.0.3\n");
        EXPECT_EQ(viClose(vi), VI_SUCCESS);
    });
}

} // namespace
