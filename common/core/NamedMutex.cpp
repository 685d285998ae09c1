/*
 * Maps a name to a lock file path and holds a non-blocking exclusive flock on that file for the
 * object's lifetime.
 */
#include "core/NamedMutex.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

QString CNamedMutex::LockFilePath(const QString& name) {
    QString file = name;
    for (QChar& c : file)
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != u'.' && c != u'_' && c != u'-')
            c = u'_';
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath();
    return dir + u'/' + file + QStringLiteral(".lock");
}

CNamedMutex::CNamedMutex(const QString& name) {
    const QByteArray path = QFile::encodeName(LockFilePath(name));
    m_fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    // LOCK_NB makes the call fail at once when another process holds the lock, so m_owned stays
    // false and startup never waits.
    if (m_fd >= 0)
        m_owned = ::flock(m_fd, LOCK_EX | LOCK_NB) == 0;
}

CNamedMutex::~CNamedMutex() {
    if (m_fd >= 0)
        ::close(m_fd);
}
