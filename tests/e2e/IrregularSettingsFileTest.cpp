// A FIFO where the per-user settings file belongs: the control program
// starts all the same, says so once, and leaves the FIFO as it is. The
// program runs as a child with a deadline, so a start that blocks on the
// FIFO fails the test instead of hanging it.
#include "TestPaths.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

TEST(IrregularSettingsFile, AFifoAsTheSettingsFileIsRefusedWithoutBlockingTheStart) {
    QTemporaryDir config;
    ASSERT_TRUE(config.isValid());
    ASSERT_TRUE(QDir().mkpath(config.filePath("Torvel")));
    const QString ini = config.filePath("Torvel/Kest.ini");
    ASSERT_EQ(mkfifo(QFile::encodeName(ini).constData(), 0600), 0);
    const QString shot = config.filePath("main.png");

    QProcess kest;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_CONFIG_HOME", config.path());
    kest.setProcessEnvironment(env);
    kest.start(QString::fromUtf8(P9K_BIN_DIR) + "/Kest.dat", {"--screenshot", shot, "--quit-after", "800"});
    ASSERT_TRUE(kest.waitForStarted(5000));
    const bool ended = kest.waitForFinished(60000);
    if (!ended) {
        kest.kill();
        kest.waitForFinished(5000);
    }
    ASSERT_TRUE(ended) << "the program did not end: blocked at its start";
    const QString written = QString::fromUtf8(kest.readAllStandardError());
    EXPECT_EQ(kest.exitCode(), 0) << written.toStdString();
    // The main window came up, and the operator was told once, the file named.
    EXPECT_FALSE(QImage(shot).isNull());
    EXPECT_EQ(written.count(QStringLiteral("не является обычным файлом")), 1) << written.toStdString();
    EXPECT_TRUE(written.contains(ini)) << written.toStdString();
    // The FIFO is neither replaced nor written through.
    struct stat st {};
    ASSERT_EQ(lstat(QFile::encodeName(ini).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

} // namespace
