#include "core/SettingsFile.h"

#include "core/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSettings>
#include <QTemporaryDir>

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>

namespace Torvel {
namespace {

// How long a change waits for another program's write of the same file.
constexpr int kLockWaitMs = 5000;

long long MillisecondOf(const struct timespec& t) {
    return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

int Fail(int err, const QString& what, QString* failedPath) {
    if (failedPath)
        *failedPath = QFileInfo(what).absoluteFilePath();
    errno = err;
    return -1;
}

} // namespace

int ChangeUserSettings(const QString& organization, const QString& application,
                       const std::function<void(QSettings&)>& change, QString* failedPath) {
    const QString target =
        QSettings(QSettings::IniFormat, QSettings::UserScope, organization, application).fileName();
    const QString folder = QFileInfo(target).absolutePath();
    errno = 0;
    if (!QDir().mkpath(folder))
        return Fail(errno ? errno : EACCES, folder, failedPath);
    // The lock QSettings itself takes around a write of the file: another
    // program's settings object never interleaves its write with this one.
    QLockFile lock(target + QStringLiteral(".lock"));
    if (!lock.tryLock(kLockWaitMs) && lock.error() == QLockFile::LockFailedError)
        return Fail(EBUSY, target + QStringLiteral(".lock"), failedPath);

    // The change is made on a private copy, which QSettings may write as it
    // likes; only its bytes reach the target.
    std::string before;
    struct stat old {};
    const QByteArray native = QFile::encodeName(target);
    const bool existed = ::stat(native.constData(), &old) == 0;
    if (existed && ReadWholeFile(target, before, kSettingsFileMaxBytes) != 0)
        return Fail(errno, target, failedPath);
    QTemporaryDir scratch;
    if (!scratch.isValid())
        return Fail(errno ? errno : EIO, target, failedPath);
    const QString copy = scratch.filePath(QStringLiteral("settings.ini"));
    {
        QFile file(copy);
        errno = 0;
        if (!file.open(QIODevice::WriteOnly) ||
            file.write(before.data(), static_cast<qint64>(before.size())) !=
                static_cast<qint64>(before.size()) ||
            !file.flush())
            return Fail(errno ? errno : EIO, target, failedPath);
    }
    {
        QSettings settings(copy, QSettings::IniFormat);
        change(settings);
        errno = 0;
        settings.sync();
        if (settings.status() != QSettings::NoError)
            return Fail(errno ? errno : EIO, target, failedPath);
    }
    std::string after;
    if (ReadWholeFile(copy, after, kSettingsFileMaxBytes) != 0)
        return Fail(errno, target, failedPath);
    if (WriteFileAtomic(target, after, {}, failedPath) != 0)
        return -1;
    // A settings object of this process that read the old file takes a file
    // of the same size and the same modification time, to the millisecond,
    // for unchanged: the new one is dated at least a millisecond later.
    struct stat now {};
    if (existed && ::stat(native.constData(), &now) == 0 &&
        MillisecondOf(now.st_mtim) == MillisecondOf(old.st_mtim)) {
        const long long later = MillisecondOf(old.st_mtim) + 1;
        const struct timespec times[2] = {{0, UTIME_OMIT},
                                          {static_cast<time_t>(later / 1000), (later % 1000) * 1000000}};
        ::utimensat(AT_FDCWD, native.constData(), times, 0);
    }
    return 0;
}

} // namespace Torvel
