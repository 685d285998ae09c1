// An X server of a test's own (Xvfb) on a display number it picks itself.
#pragma once
#include <QProcess>
#include <QString>
#include <QTest>
#include <gtest/gtest.h>

namespace p9ktest {

// Starts Xvfb with one screen of the given size and sets `display` (":N");
// use with ASSERT_NO_FATAL_FAILURE.
inline void StartXvfb(QProcess& xvfb, QString& display,
                      const QString& screen = QStringLiteral("320x200x24")) {
    xvfb.start(QStringLiteral("Xvfb"),
               {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"), screen});
    ASSERT_TRUE(xvfb.waitForStarted(5000)) << "Xvfb (package xvfb) is needed";
    ASSERT_TRUE(QTest::qWaitFor([&] { return xvfb.canReadLine(); }, 30000));
    display = QLatin1Char(':') + QString::fromLatin1(xvfb.readLine()).trimmed();
}

} // namespace p9ktest
