// An X server of a test's own (Xvfb) on a display number it picks itself
// (-displayfd), so tests never meet another X server.
#pragma once
#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTest>
#include <gtest/gtest.h>

namespace p9ktest {

// Starts Xvfb with one screen of the given size and the extra arguments;
// returns ":N", or an empty text when the server did not start.
inline QString LaunchXvfb(QProcess& xvfb, const QString& screen, const QStringList& extra = {}) {
    xvfb.start(QStringLiteral("Xvfb"),
               QStringList{QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                           QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"), screen} +
                   extra);
    if (!xvfb.waitForStarted(5000))
        return {};
    if (!QTest::qWaitFor([&] { return xvfb.canReadLine(); }, 30000))
        return {};
    return QLatin1Char(':') + QString::fromLatin1(xvfb.readLine()).trimmed();
}

// Starts Xvfb and sets `display`; use with ASSERT_NO_FATAL_FAILURE.
inline void StartXvfb(QProcess& xvfb, QString& display,
                      const QString& screen = QStringLiteral("320x200x24")) {
    display = LaunchXvfb(xvfb, screen);
    ASSERT_FALSE(display.isEmpty()) << "Xvfb (package xvfb) is needed";
}

// Runs one test of this program in a copy of it on the display (the xcb
// platform), with the extra environment; returns what it printed, and its
// exit code in exitCode (-1 when it crashed or was stopped).
inline QString RunTestOnDisplay(const QString& display, const QString& test, int& exitCode,
                                const QProcessEnvironment& extra = {}) {
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(extra);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_also_run_disabled_tests"),
                                                          QStringLiteral("--gtest_filter=") + test});
    if (!child.waitForFinished(120000))
        child.kill();
    exitCode = child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
    return QString::fromLocal8Bit(child.readAll());
}

} // namespace p9ktest

// The same server, stopped when the object goes.
class CXvfbServer {
public:
    explicit CXvfbServer(const QStringList& extra = {}, const QString& screen = QStringLiteral("800x600x24"))
        : m_display(p9ktest::LaunchXvfb(m_process, screen, extra)) {}
    ~CXvfbServer() { Stop(); }
    void Stop() {
        m_process.terminate();
        m_process.waitForFinished(5000);
    }
    // ":N", or empty when the server did not start (package xvfb).
    QString Display() const { return m_display; }

private:
    QProcess m_process;
    QString m_display;
};
