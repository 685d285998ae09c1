// End to end over VXI-11: a simulated generator serving the VXI-11 core
// channel in an instruments' network namespace behind a veth pair, its
// portmapper beside it. The address the search lists for it ("host:inst0")
// connects the main window, and the operator's settings reach it through
// the same command layer as over a raw socket.
#include "MainFixture.h"
#include "NetNamespace.h"

#include "SimServer.h"
#include "Vxi11Server.h"
#include "entry/KelNumEdit.h"

#include <QAction>
#include <QLabel>
#include <QTest>
#include <algorithm>
#include <string>

TEST_F(MainWindowTest, AVxi11InstrumentTheSearchListsConnects) {
    EXPECT_EQ(visatest::RunInNamespace([this] {
                  const std::string ns = visatest::AddInstrumentNamespace({"192.0.2.10/24"});
                  ASSERT_NE(ns, "");
                  // Stopped however the checks end, so no portmapper outlives the test.
                  const struct Portmapper {
                      pid_t pid;
                      ~Portmapper() { visatest::StopProcess(pid); }
                  } rpcbind{visatest::StartRpcbind(ns, "192.0.2.10")};
                  p9ksim::SimServer sim;
                  p9ksim::Vxi11Server core(sim);
                  bool started = false;
                  visatest::InNetns(ns, [&] { started = core.Start("0.0.0.0", 0, true); });
                  ASSERT_TRUE(started);
                  TestMain& m = Make(
                      {QStringLiteral("Kest.dat"), QStringLiteral("-a"), QStringLiteral("192.0.2.10:inst0")});
                  m.show();
                  m.FirstActivateTimerTimer();
                  ASSERT_TRUE(m.FConnected) << (prompts.Count() ? prompts.Last().text.toStdString() : "");
                  EXPECT_EQ(m.StatusPanels[3]->text(), QStringLiteral("Подключен"));
                  const auto log = core.CallLog();
                  // The library names the device in capitals.
                  EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string& l) {
                      return l.rfind("create_link", 0) == 0 && l.find("device=INST0") != std::string::npos;
                  })) << (log.empty() ? std::string("no calls") : log.front());
                  // An operator's setting goes the same way.
                  m.edtCenter->Edit()->setFocus();
                  m.edtCenter->Edit()->selectAll();
                  QTest::keyClicks(m.edtCenter->Edit(), QStringLiteral("1.5G"));
                  EXPECT_EQ(sim.Get("SOURce:FREQuency:CW"), "1500000000");
                  m.DisconnectAction->trigger();
                  EXPECT_FALSE(m.FConnected);
                  EXPECT_EQ(core.OpenLinks(), 0);
                  main.reset();
                  core.Stop();
              }),
              "");
}
