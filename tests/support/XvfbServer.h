// An X server of a test's own (Xvfb) on a display number it picks itself
// (-displayfd), so tests never meet another X server.
#pragma once
#include "WrappedTest.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTest>
#include <initializer_list>
#include <string>
#include <gtest/gtest.h>

namespace p9ktest {

// Whether a client reaches the server on the display and finds there the
// screen size it was started with. The socket folder is shared with servers
// in other network namespaces, and a server started by number takes no
// notice of one that picked its number itself: a display that answers with
// another screen, or not at all, is not this test's.
inline bool XvfbAnswers(const QString& display, const QString& screen) {
    QProcess info;
    info.start(QStringLiteral("xdpyinfo"), {QStringLiteral("-display"), display});
    // Generous: a loaded machine starts programs slowly.
    if (!info.waitForFinished(30000)) {
        info.kill();
        info.waitForFinished(5000);
        return false;
    }
    if (info.exitStatus() != QProcess::NormalExit || info.exitCode() != 0)
        return false;
    const QStringList size = screen.split(QLatin1Char('x'));
    if (size.size() < 2)
        return true;
    static const QRegularExpression dimensions(QStringLiteral("dimensions:\\s+(\\d+)x(\\d+) pixels"));
    const QRegularExpressionMatch m = dimensions.match(QString::fromLatin1(info.readAllStandardOutput()));
    return m.hasMatch() && m.captured(1) == size[0] && m.captured(2) == size[1];
}

// Starts Xvfb with one screen of the given size and the extra arguments;
// returns ":N" once a client reaches it there, or an empty text when no
// server of its own could be started (three tries).
inline QString LaunchXvfb(QProcess& xvfb, const QString& screen, const QStringList& extra = {}) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        // -noreset: by default the server resets when its last client
        // leaves (the check below is the first), and a client that connects
        // before a busy server has seen that one go is dropped by the reset.
        xvfb.start(QStringLiteral("Xvfb"),
                   QStringList{QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-noreset"),
                               QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-screen"),
                               QStringLiteral("0"), screen} +
                       extra);
        if (!xvfb.waitForStarted(30000))
            return {};
        // The number comes once the server listens; under load, starting
        // the server (its keymap compiler first) has taken over 30 s.
        if (QTest::qWaitFor([&] { return xvfb.canReadLine() || xvfb.state() == QProcess::NotRunning; },
                            90000) &&
            xvfb.canReadLine()) {
            const QString display = QLatin1Char(':') + QString::fromLatin1(xvfb.readLine()).trimmed();
            if (XvfbAnswers(display, screen))
                return display;
        }
        xvfb.kill();
        xvfb.waitForFinished(10000);
    }
    return {};
}

// Starts Xvfb and sets `display`; use with ASSERT_NO_FATAL_FAILURE.
inline void StartXvfb(QProcess& xvfb, QString& display,
                      const QString& screen = QStringLiteral("320x200x24")) {
    display = LaunchXvfb(xvfb, screen);
    ASSERT_FALSE(display.isEmpty()) << "Xvfb (package xvfb) is needed";
}

// A rectangle as xwininfo tells it of a window (its id in decimal or hex,
// or "-root" for the screen) on $DISPLAY: in the X server's own pixels,
// which at a scale factor are not the window's; empty when not read.
inline QRect XWindowRect(const QStringList& which) {
    QProcess info;
    info.start(QStringLiteral("xwininfo"), which);
    if (!info.waitForFinished(30000) || info.exitStatus() != QProcess::NormalExit || info.exitCode() != 0)
        return {};
    const QString out = QString::fromLatin1(info.readAllStandardOutput());
    const auto field = [&](const char* name) {
        const QRegularExpression re(QLatin1String(name) + QStringLiteral(":\\s+(-?\\d+)"));
        const QRegularExpressionMatch m = re.match(out);
        return m.hasMatch() ? m.captured(1).toInt() : -1;
    };
    return QRect(field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"),
                 field("Height"));
}

// A shown top-level window on the X server, in the server's pixels.
inline QRect XWindowRect(quintptr window) {
    return XWindowRect({QStringLiteral("-id"), QString::number(window)});
}

// The X server's screen (an Xvfb's has no panels: all of it is available).
inline QRect XScreenRect() {
    return XWindowRect({QStringLiteral("-root")});
}

// Why a window does not lie inside the X server's screen, in the server's
// pixels; empty when it does.
inline std::string XWindowOffScreen(quintptr window) {
    const QRect w = XWindowRect(window), screen = XScreenRect();
    if (w.isEmpty() || screen.isEmpty())
        return "xwininfo told no geometry";
    if (screen.contains(w))
        return {};
    return QStringLiteral("%1x%2 at (%3,%4) on a %5x%6 screen")
        .arg(w.width())
        .arg(w.height())
        .arg(w.x())
        .arg(w.y())
        .arg(screen.width())
        .arg(screen.height())
        .toStdString();
}

// Runs one test of this program in a copy of it on the display (the xcb
// platform), with the extra environment; returns what it printed, and its
// exit code in exitCode (-1 when it crashed or was stopped). The copy lifts
// the test's skip (P9K_ONLY_RUN_BY_ITS_WRAPPER); a copy that skipped it all
// the same, or found no such test, ran nothing, and fails.
inline QString RunTestOnDisplay(const QString& display, const QString& test, int& exitCode,
                                const QProcessEnvironment& extra = {}) {
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(extra);
    env.insert(QLatin1String(kWrappedTestVariable), test);
    // A sharded run's share would leave the one test out of the copy.
    env.remove(QStringLiteral("GTEST_SHARD_INDEX"));
    env.remove(QStringLiteral("GTEST_TOTAL_SHARDS"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // A test still named DISABLED_ runs too.
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_also_run_disabled_tests"),
                                                          QStringLiteral("--gtest_filter=") + test});
    if (!child.waitForFinished(120000))
        child.kill();
    exitCode = child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
    const QString out = QString::fromLocal8Bit(child.readAll());
    if (exitCode == 0 && (out.contains(QStringLiteral("[  SKIPPED ]")) ||
                          out.contains(QStringLiteral("[  PASSED  ] 0 tests"))))
        exitCode = 1;
    return out;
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
    qint64 ProcessId() const { return m_process.processId(); }

private:
    QProcess m_process;
    QString m_display;
};

namespace p9ktest {

// A screen size for Xvfb ("WxHxD") and the Qt scale factor to run at.
struct SScreenAndScale {
    const char* screen;
    const char* scale;
};

// Runs one test of this program on an X server of its own for each screen
// and scale; each must pass.
inline void RunTestOnScreens(const QString& test, std::initializer_list<SScreenAndScale> cases) {
    for (const SScreenAndScale& c : cases) {
        SCOPED_TRACE(c.scale);
        CXvfbServer x({}, QLatin1String(c.screen));
        ASSERT_FALSE(x.Display().isEmpty()) << "Xvfb (package xvfb) is needed";
        QProcessEnvironment env;
        env.insert(QStringLiteral("QT_SCALE_FACTOR"), QLatin1String(c.scale));
        int exitCode = -1;
        const QString out = RunTestOnDisplay(x.Display(), test, exitCode, env);
        EXPECT_EQ(exitCode, 0) << out.toStdString();
        EXPECT_TRUE(out.contains(QStringLiteral("[  PASSED  ] 1 test"))) << out.toStdString();
    }
}

} // namespace p9ktest
