#pragma once
// An Xvfb of the test's own on a display it picks itself (-displayfd), so
// tests never meet another X server; stopped when the object goes.
#include <QProcess>
#include <QStringList>
#include <QTest>

class CXvfbServer {
public:
    explicit CXvfbServer(const QStringList& extra = {},
                         const QString& screen = QStringLiteral("800x600x24")) {
        m_process.start(QStringLiteral("Xvfb"),
                        QStringList{QStringLiteral("-displayfd"), QStringLiteral("1"),
                                    QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                                    QStringLiteral("-screen"), QStringLiteral("0"), screen} +
                            extra);
        if (!m_process.waitForStarted(5000))
            return;
        if (QTest::qWaitFor([this] { return m_process.canReadLine(); }, 30000))
            m_display = QLatin1Char(':') + QString::fromLatin1(m_process.readLine()).trimmed();
    }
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
