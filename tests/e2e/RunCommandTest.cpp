// The README's run command in miniature: the simulated generator on an
// ephemeral port, the control program connected to it, both ending cleanly.
#include "TestPaths.h"
#include <QProcess>
#include <QStringList>
#include <gtest/gtest.h>

namespace {
QString Bin(const char* name) {
    return QString::fromUtf8(P9K_BIN_DIR) + u'/' + QString::fromLatin1(name);
}

QProcessEnvironment Offscreen() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    return env;
}
} // namespace

TEST(RunCommand, ProgramConnectsToSimulatorAndQuitsOnTestFlag) {
    QProcess sim;
    sim.start(Bin("p9k-sim"), {"--port", "0"});
    ASSERT_TRUE(sim.waitForStarted(5000));
    ASSERT_TRUE(sim.waitForReadyRead(5000));
    const QString first = QString::fromUtf8(sim.readLine()).trimmed();
    const QString port = first.split(' ').last();
    ASSERT_GT(port.toInt(), 0) << first.toStdString();

    QProcess kest;
    kest.setProcessEnvironment(Offscreen());
    kest.start(Bin("Kest.dat"), {"-a", "127.0.0.1:" + port, "--quit-after", "4000"});
    ASSERT_TRUE(kest.waitForStarted(5000));
    ASSERT_TRUE(kest.waitForFinished(30000));
    EXPECT_EQ(kest.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(kest.exitCode(), 0);
    EXPECT_TRUE(kest.readAllStandardOutput().contains("connected:"));

    sim.terminate();
    EXPECT_TRUE(sim.waitForFinished(5000));
}

TEST(RunCommand, BadCommandLineIsRefusedWithAMessage) {
    QProcess kest;
    kest.setProcessEnvironment(Offscreen());
    kest.start(Bin("Kest.dat"), {"--quit-after", "soon"});
    ASSERT_TRUE(kest.waitForFinished(30000));
    EXPECT_EQ(kest.exitCode(), 2);
    EXPECT_TRUE(kest.readAllStandardError().contains("--quit-after"));
}
