// The launcher's running mark: a lock file in the user's runtime folder that
// never refuses a second instance.
#include "app/NamedMutex.h"

#include "TestFiles.h"

#include <QFile>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// Points the runtime folder at a fresh folder while alive.
class RuntimeFolder {
public:
    RuntimeFolder() : m_old(qgetenv("XDG_RUNTIME_DIR")) {
        chmod(m_dir.Path().c_str(), 0700);
        qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(m_dir.Path()));
    }
    ~RuntimeFolder() { m_old.isNull() ? qunsetenv("XDG_RUNTIME_DIR") : qputenv("XDG_RUNTIME_DIR", m_old); }
    QString Path() const { return QString::fromStdString(m_dir.Path()); }

private:
    p9ktest::TempFolder m_dir;
    QByteArray m_old;
};

// Whether another open of the file could take the lock now.
bool LockIsFree(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR);
    if (fd < 0)
        return false;
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free;
}

} // namespace

TEST(CNamedMutex, NameBecomesAFileInTheRuntimeFolder) {
    RuntimeFolder runtime;
    EXPECT_EQ(CNamedMutex::LockFilePath(QStringLiteral("Global\\TorvelKestLauncher")),
              runtime.Path() + QStringLiteral("/Global_TorvelKestLauncher.lock"));
    EXPECT_EQ(CNamedMutex::LockFilePath(QStringLiteral("a b/c:д.1-x_y")),
              runtime.Path() + QStringLiteral("/a_b_c__.1-x_y.lock"));
}

TEST(CNamedMutex, SecondInstanceIsNotRefusedAndTheLockGoesWithTheOwner) {
    RuntimeFolder runtime;
    const QString name = QStringLiteral("Global\\TorvelKestLauncher");
    const QString path = CNamedMutex::LockFilePath(name);
    {
        CNamedMutex first(name);
        EXPECT_TRUE(first.Owned());
        EXPECT_TRUE(QFile::exists(path));
        EXPECT_FALSE(LockIsFree(path));
        CNamedMutex second(name);
        EXPECT_FALSE(second.Owned());
    }
    EXPECT_TRUE(LockIsFree(path));
}
