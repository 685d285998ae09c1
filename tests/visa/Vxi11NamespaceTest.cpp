// VXI-11 through the portmapper and by broadcast, each test in network
// namespaces of its own with a real rpcbind: viOpen of a TCPIP INSTR
// resource asks port 111 for the core channel, and a search finds the
// instruments whose portmapper answers the GETPORT broadcast.
#include "NetNamespace.h"
#include "ResourceManager.h"
#include "SessionVXI11.h"
#include "SimServer.h"
#include "Vxi11Server.h"
#include "visa.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <sys/mount.h>
#include <unistd.h>
#include <vector>

namespace {

using visatest::RunInNamespace;

ViSession RM() {
    ViSession rm = 0;
    viOpenDefaultRM(&rm);
    return rm;
}

std::string Query(ViSession vi, const std::string& text) {
    ViUInt32 n = 0;
    if (viWrite(vi, reinterpret_cast<const ViByte*>(text.data()), static_cast<ViUInt32>(text.size()), &n) < 0)
        return "<write failed>";
    char buf[256];
    if (viRead(vi, reinterpret_cast<ViByte*>(buf), sizeof buf, &n) < 0)
        return "<read failed>";
    return std::string(buf, n);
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

TEST(Vxi11Discovery, FindsInstrumentsWhosePortmapperAnswers) {
    EXPECT_EQ(RunInNamespace([] {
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
                  for (const std::string expression : {"", "?*", "TCPIP", "TCPIP?*", "P9K", "П9К; P9K"}) {
                      EXPECT_EQ(
                          ListVxi11(expression == "?*" ? "" : expression),
                          std::vector<std::string>{"TCPIP0::gen9.test::inst0::INSTR|Torvel|P9K|100234|"})
                          << expression;
                  }
                  EXPECT_TRUE(ListVxi11("X").empty());
                  core.Stop();
                  visatest::StopProcess(rpcbind);
              }),
              "");
}

} // namespace
