// The running mark of the programs: a lock file in the user's runtime folder that
// never refuses a second instance.
#include "core/NamedMutex.h"

#include "TestFiles.h"

#include <QFile>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// Points the runtime folder at a fresh folder while alive.
class NamedMutexRuntimeFolder {
public:
    // Reads the old value in the initialiser, before the body overwrites the variable.
    NamedMutexRuntimeFolder() : m_old(qgetenv("XDG_RUNTIME_DIR")) {
        // The XDG rules ask for a runtime folder that only its owner can enter.
        chmod(m_dir.Path().c_str(), 0700);
        qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(m_dir.Path()));
    }
    ~NamedMutexRuntimeFolder() {
        // qgetenv gives a null array for an unset variable and an empty one for a variable set to
        // nothing, so each case is restored as it was. This runs before m_dir is destroyed.
        m_old.isNull() ? qunsetenv("XDG_RUNTIME_DIR") : qputenv("XDG_RUNTIME_DIR", m_old);
    }
    QString Path() const { return QString::fromStdString(m_dir.Path()); }

private:
    p9ktest::TempFolder m_dir;
    QByteArray m_old;
};

} // namespace

TEST(CNamedMutex, NameBecomesAFileInTheNamedMutexRuntimeFolder) {
    NamedMutexRuntimeFolder runtime;
    EXPECT_EQ(CNamedMutex::LockFilePath(QStringLiteral("Global\\TorvelKestLauncher")),
              runtime.Path() + QStringLiteral("/Global_TorvelKestLauncher.lock"));
    // Space, slash, colon and the Cyrillic letter each become one underscore, while dot, minus and
    // underscore stay; the colon and the letter side by side give the double one.
    EXPECT_EQ(CNamedMutex::LockFilePath(QStringLiteral("a b/c:д.1-x_y")),
              runtime.Path() + QStringLiteral("/a_b_c__.1-x_y.lock"));
}

TEST(CNamedMutex, SecondInstanceIsNotRefusedAndTheLockGoesWithTheOwner) {
    NamedMutexRuntimeFolder runtime;
    const QString name = QStringLiteral("Global\\TorvelKestLauncher");
    const QString path = CNamedMutex::LockFilePath(name);
    {
        CNamedMutex first(name);
        EXPECT_TRUE(first.Owned());
        EXPECT_TRUE(QFile::exists(path));
        EXPECT_FALSE(p9ktest::LockIsFree(path.toStdString()));
        // Built while the first still holds the lock: construction succeeds and only Owned() tells
        // the two apart.
        CNamedMutex second(name);
        EXPECT_FALSE(second.Owned());
    }
    EXPECT_TRUE(p9ktest::LockIsFree(path.toStdString()));
}
