// The README's run command in miniature: the simulated generator on an
// ephemeral port, the control program connected to it, both ending cleanly;
// and pictures of the main window not connected, in both themes.
#include "TestPaths.h"
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
QString Bin(const char* name) {
    return QString::fromUtf8(P9K_BIN_DIR) + u'/' + QString::fromLatin1(name);
}

// Offscreen, with the user's settings in `configHome` when one is given.
QProcessEnvironment Offscreen(const QString& configHome = QString()) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    if (!configHome.isEmpty())
        env.insert("XDG_CONFIG_HOME", configHome);
    return env;
}

QStringList ReadLines(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
}
} // namespace

TEST(RunCommand, ProgramConnectsToSimulatorAndQuitsOnTestFlag) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString log = dir.filePath("sim.log");
    QProcess sim;
    sim.start(Bin("p9k-sim"), {"--port", "0", "--log", log});
    ASSERT_TRUE(sim.waitForStarted(5000));
    ASSERT_TRUE(sim.waitForReadyRead(5000));
    const QString first = QString::fromUtf8(sim.readLine()).trimmed();
    const QString port = first.split(' ').last();
    ASSERT_GT(port.toInt(), 0) << first.toStdString();

    QProcess kest;
    kest.setProcessEnvironment(Offscreen(dir.path()));
    kest.start(Bin("Kest.dat"), {"-a", "127.0.0.1:" + port, "--quit-after", "4000"});
    ASSERT_TRUE(kest.waitForStarted(5000));
    ASSERT_TRUE(kest.waitForFinished(30000));
    EXPECT_EQ(kest.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(kest.exitCode(), 0);
    // The program connected through the command layer: identity, then its signature.
    const QStringList lines = ReadLines(log);
    ASSERT_GE(lines.size(), 2) << kest.readAllStandardError().toStdString();
    EXPECT_EQ(lines[0], "*IDN?");
    EXPECT_TRUE(lines[1].startsWith("SYSTem:SIGNature")) << lines[1].toStdString();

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

// The main window not connected, dark (the default) and light; the pictures
// stay in <build>/artefacts for a look.
TEST(RunCommand, ScreenshotsOfTheMainWindowNotConnected) {
    const QString artefacts = QString::fromUtf8(P9K_BIN_DIR) + "/../artefacts";
    ASSERT_TRUE(QDir().mkpath(artefacts));
    const struct {
        const char* file;
        const char* theme; // settings file content; empty: nothing stored
    } shots[] = {{"main-window-dark.png", ""}, {"main-window-light.png", "[Settings]\nKestTheme=6\n"}};
    for (const auto& shot : shots) {
        SCOPED_TRACE(shot.file);
        QTemporaryDir config;
        ASSERT_TRUE(config.isValid());
        if (*shot.theme) {
            ASSERT_TRUE(QDir().mkpath(config.filePath("Torvel")));
            QFile ini(config.filePath("Torvel/Kest.ini"));
            ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
            ini.write(shot.theme);
        }
        const QString file = artefacts + '/' + shot.file;
        QFile::remove(file);
        QProcess kest;
        kest.setProcessEnvironment(Offscreen(config.path()));
        kest.start(Bin("Kest.dat"), {"--screenshot", file, "--quit-after", "800"});
        ASSERT_TRUE(kest.waitForFinished(30000));
        EXPECT_EQ(kest.exitCode(), 0) << kest.readAllStandardError().toStdString();
        const QImage image(file);
        ASSERT_FALSE(image.isNull());
        EXPECT_GE(image.width(), 1021);
        EXPECT_GE(image.height(), 680);
    }
}
