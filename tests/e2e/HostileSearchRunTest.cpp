// The control program started without an address opens the connection
// dialog, whose search asks the network for VXI-11 instruments. Hosts that
// answer the portmapper broadcast many times over and hold every link they
// are given silent must not hold the program: a termination signal during
// that search ends it within the search's own time, in a network of the
// test's own.
#include "HostileVxi11Host.h"
#include "NetNamespace.h"
#include "TestPaths.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <chrono>
#include <csignal>
#include <string>
#include <vector>

// Twenty hosts answering eight times each: the program had stayed 42 s after
// SIGTERM, its dialog waiting for a search that linked to every answer in
// turn. It now ends within a few seconds of the signal, normally.
TEST(HostileSearchRun, ATerminationSignalDuringASearchBehindSilentHostsEndsTheProgram) {
    EXPECT_EQ(visatest::RunInNamespace([] {
                  std::vector<std::string> hosts, withPrefix;
                  for (int i = 0; i < 20; ++i) {
                      hosts.push_back("192.0.2." + std::to_string(10 + i));
                      withPrefix.push_back(hosts.back() + "/24");
                  }
                  const std::string ns = visatest::AddInstrumentNamespace(withPrefix);
                  ASSERT_NE(ns, "");
                  visatest::HostileVxi11Host answering;
                  ASSERT_TRUE(answering.Start(ns, hosts, 8));
                  QTemporaryDir dir;
                  ASSERT_TRUE(dir.isValid());
                  QProcess kest;
                  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
                  env.insert("QT_QPA_PLATFORM", "offscreen");
                  env.insert("HOME", dir.path());
                  env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
                  kest.setProcessEnvironment(env);
                  kest.start(QString::fromUtf8(P9K_BIN_DIR) + QStringLiteral("/Kest.dat"), QStringList());
                  ASSERT_TRUE(kest.waitForStarted(5000));
                  // The dialog's search is under way: it has linked to a silent host.
                  ASSERT_TRUE(QTest::qWaitFor([&] { return answering.Links() > 0; }, 60000))
                      << "no search reached the hosts";
                  const auto signalled = std::chrono::steady_clock::now();
                  ::kill(pid_t(kest.processId()), SIGTERM);
                  const bool ended = kest.waitForFinished(60000);
                  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::steady_clock::now() - signalled)
                                        .count();
                  if (!ended) {
                      kest.kill();
                      kest.waitForFinished(5000);
                  }
                  ASSERT_TRUE(ended) << "Kest.dat still runs 60 s after SIGTERM";
                  EXPECT_EQ(kest.exitStatus(), QProcess::NormalExit);
                  EXPECT_EQ(kest.exitCode(), 0) << kest.readAllStandardError().toStdString();
                  // Closing the dialog ends its search at once (about 0.1 s
                  // here), and no search runs past its whole time of 2 s;
                  // the bound leaves room for a slow end of the program.
                  EXPECT_LT(took, 10000);
              }),
              "");
}
