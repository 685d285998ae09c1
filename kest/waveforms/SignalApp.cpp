/*
 * Finds the outside program's folder, builds its configuration text, writes bytes to a private
 * temporary file and watches a process for its end. The three free functions keep no state and
 * report failure as an empty value, which the caller has to test. The watch holds either a pidfd
 * with its notifier or a polling timer, and both lead into Ended(), which runs the callback.
 */
#include "waveforms/SignalApp.h"

#include "text/NumberText.h"
#include "text/TempFileName.h"
#include "core/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <csignal>
#include <sys/syscall.h>
#include <unistd.h>

QString FindSignalAppFolder() {
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Torvel"),
                       QStringLiteral("Kest"));
    for (const char* key : {"Installed/Torvel Ondrel_is1", "Installed/Ondrel_is1"}) {
        settings.beginGroup(QLatin1String(key));
        // One key is enough for the group to count as present: a first group without a usable
        // InstallLocation ends the search, and the second is not tried.
        const bool exists = !settings.childKeys().isEmpty();
        const QString folder = settings.value(QStringLiteral("InstallLocation")).toString();
        settings.endGroup();
        if (exists)
            return QDir::isAbsolutePath(folder) ? folder : QString();
    }
    return QString();
}

QByteArray BuildSignalAppConfig(const QString& dataFolder, long long freeSamples, double rateMin,
                                double rateMax, double rateStep) {
    // The name goes between quotes on one line: a quote, a control character
    // (tab, line feed, U+0085 ...) or a line or paragraph separator would end
    // it early or leave the reader another line.
    for (const QChar c : dataFolder)
        if (c == QLatin1Char('"') || c.category() == QChar::Other_Control ||
            c.category() == QChar::Separator_Line || c.category() == QChar::Separator_Paragraph)
            return QByteArray();
    QString text = QStringLiteral("[Directory for saving files]\nDirectory=\"") + dataFolder +
                   QStringLiteral("\"\n\n[BBG]\nNumberOfSamples=") + QString::number(freeSamples) +
                   QStringLiteral("\nSampleRateMin=") + Torvel::FloatToStr(rateMin) +
                   QStringLiteral("\nSampleRateMax=") + Torvel::FloatToStr(rateMax) +
                   QStringLiteral("\nSampleRateStep=") + Torvel::FloatToStr(rateStep) + QLatin1Char('\n');
    // File names stay as the system spells them (UTF-8).
    return text.toUtf8();
}

QString WriteTempFile(const QByteArray& bytes, const QString& prefix) {
    const QString path = MakeTempFileName(prefix);
    if (path.isEmpty())
        return QString();
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    if (Torvel::WriteFileAtomic(path, bytes.toStdString()) != 0) {
        QFile::remove(path);
        return QString();
    }
    return path;
}

CProcessEndWatch::CProcessEndWatch(qint64 pid, std::function<void()> onEnded, QObject* parent)
    : QObject(parent), FPid(pid), FOnEnded(std::move(onEnded)) {
#ifdef SYS_pidfd_open
    // A refused call gives -1, the value the field also keeps where the call number is not
    // defined, so both cases take the timer below.
    FPidFd = int(syscall(SYS_pidfd_open, pid_t(pid), 0));
#endif
    if (FPidFd >= 0) {
        FNotifier = new QSocketNotifier(FPidFd, QSocketNotifier::Read, this);
        connect(FNotifier, &QSocketNotifier::activated, this, [this] { Ended(); });
    } else {
        FTimer = new QTimer(this);
        FTimer->setInterval(50);
        connect(FTimer, &QTimer::timeout, this, [this] {
            // Signal 0 delivers nothing and only tests the pid. EPERM means that a process is
            // still there, so ESRCH alone counts as the end.
            if (kill(pid_t(FPid), 0) != 0 && errno == ESRCH)
                Ended();
        });
        FTimer->start();
    }
}

CProcessEndWatch::~CProcessEndWatch() {
    // The notifier is a child, deleted after this body, so it must stop watching the descriptor
    // before that is closed.
    if (FNotifier)
        FNotifier->setEnabled(false);
    if (FPidFd >= 0)
        close(FPidFd);
}

void CProcessEndWatch::Ended() {
    // The pidfd of an ended process stays readable and would activate the notifier again and
    // again.
    if (FNotifier)
        FNotifier->setEnabled(false);
    if (FTimer)
        FTimer->stop();
    // The member is emptied before the call, so a nested or later Ended() finds nothing to run.
    if (auto onEnded = std::exchange(FOnEnded, nullptr))
        onEnded();
}
