// A failure while the control program starts reaches the operator in the
// application's exception box on the screen, and the program then ends with
// a failure code. The failure is made by a library preloaded into the
// program whose document reader throws: the first document the start reads
// is the default profile list.
#include "TestPaths.h"
#include "XvfbServer.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace start_failure_test {
namespace {

QString RunFile(const char* name) {
    return QString::fromUtf8(P9K_BIN_DIR) + u'/' + QString::fromLatin1(name);
}

// Runs xdotool on the display; what it printed, trimmed.
QString Xdo(const QString& display, const QStringList& args) {
    QProcess xdo;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    xdo.setProcessEnvironment(env);
    xdo.start(QStringLiteral("xdotool"), args);
    if (!xdo.waitForFinished(10000))
        xdo.kill();
    return QString::fromUtf8(xdo.readAllStandardOutput()).trimmed();
}

// The environment of a control program whose document reader fails, with a
// home of its own.
QProcessEnvironment FailingStartEnvironment(const QTemporaryDir& home) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("LD_PRELOAD"),
               QString::fromUtf8(P9K_FAKES_DIR) + QStringLiteral("/libstartfault.so"));
    // Under the address sanitizer its run-time stays first all the same.
    const QString asan = env.value(QStringLiteral("ASAN_OPTIONS"));
    env.insert(QStringLiteral("ASAN_OPTIONS"),
               (asan.isEmpty() ? QString() : asan + u':') + QStringLiteral("verify_asan_link_order=0"));
    return env;
}

} // namespace

TEST(StartFailure, TheExceptionBoxShowsTheFailureAndTheProgramEndsWithAFailureCode) {
    CXvfbServer xvfb;
    ASSERT_FALSE(xvfb.Display().isEmpty()) << "Xvfb (package xvfb) is needed";
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QProcess kest;
    QProcessEnvironment env = FailingStartEnvironment(home);
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.insert(QStringLiteral("DISPLAY"), xvfb.Display());
    kest.setProcessEnvironment(env);
    kest.start(RunFile("Kest.dat"), {});
    ASSERT_TRUE(kest.waitForStarted(5000));
    // The box is a window of its own on the screen, while the program waits for it.
    QString box;
    [[maybe_unused]] const bool settled = QTest::qWaitFor(
        [&] {
            box = Xdo(xvfb.Display(),
                      {QStringLiteral("search"), QStringLiteral("--name"), QStringLiteral("^Ошибка$")});
            return !box.isEmpty() || kest.state() == QProcess::NotRunning;
        },
        60000);
    ASSERT_FALSE(box.isEmpty()) << "no box; the program wrote: " << kest.readAllStandardError().toStdString();
    EXPECT_EQ(kest.state(), QProcess::Running);
    // Return on the box presses its OK.
    Xdo(xvfb.Display(), {QStringLiteral("windowfocus"), QStringLiteral("--sync"), box.split(u'\n').first(),
                         QStringLiteral("key"), QStringLiteral("Return")});
    ASSERT_TRUE(kest.waitForFinished(30000));
    EXPECT_EQ(kest.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(kest.exitCode(), 1);
    // Shown, not written to the error output as a run without a screen would.
    const QString written = QString::fromUtf8(kest.readAllStandardError());
    EXPECT_FALSE(written.contains(QStringLiteral("[prompt]"))) << written.toStdString();
}

// A start failing with an exception of no standard type is said as any other
// unknown failure is. Without a screen the box's caption and text are written
// to the error output.
TEST(StartFailure, AnExceptionOfNoStandardTypeIsSaidAsAnUnknownError) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QProcess kest;
    QProcessEnvironment env = FailingStartEnvironment(home);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("START_FAULT"), QStringLiteral("unknown"));
    kest.setProcessEnvironment(env);
    kest.start(RunFile("Kest.dat"), {});
    ASSERT_TRUE(kest.waitForStarted(5000));
    ASSERT_TRUE(kest.waitForFinished(60000));
    EXPECT_EQ(kest.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(kest.exitCode(), 1);
    const QString written = QString::fromUtf8(kest.readAllStandardError());
    EXPECT_TRUE(written.contains(QStringLiteral("[prompt] Ошибка: Неизвестная ошибка\n")))
        << written.toStdString();
}

} // namespace start_failure_test
