// The built launcher as the operator starts it: a copy beside a fake
// control program that records its arguments, on the offscreen platform.
#include "FakeProgram.h"
#include "TestFiles.h"
#include "TestPaths.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using launchertest::RecordedArguments;
using launchertest::WriteFakeProgram;

namespace {

constexpr int kQuickStartMs = 300;

class LauncherProcess : public ::testing::Test {
protected:
    void SetUp() override {
        // The copy finds the libraries and catalogues beside it, as installed.
        const QString bin = QString::fromUtf8(P9K_BIN_DIR);
        const QDir binDir(bin);
        for (const QString& lib : binDir.entryList({QStringLiteral("lib*.so*")}, QDir::Files))
            ASSERT_TRUE(QFile::link(binDir.filePath(lib), File(lib.toUtf8().constData())));
        ASSERT_TRUE(QFile::link(binDir.filePath(QStringLiteral("locale")), File("locale")));
        chmod(m_runtime.Path().c_str(), 0700);
    }

    QString File(const char* name) const { return QString::fromStdString(m_dir.File(name)); }

    // Runs a copy named Launcher to its end; false when it did not end by
    // itself. The copy is of the shipped launcher, or when quick of the
    // tests' build of the same run whose program starts 300 ms after the
    // window is active, not 3 s.
    bool Run(const QStringList& args, bool quick = true) {
        const QString from = quick ? QString::fromUtf8(P9K_FAKES_DIR) + QStringLiteral("/quick_launcher")
                                   : QString::fromUtf8(P9K_BIN_DIR) + QStringLiteral("/Launcher");
        QFile::remove(File("Launcher"));
        if (!QFile::copy(from, File("Launcher")))
            return false;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString(m_runtime.Path()));
        m_launcher.setProcessEnvironment(env);
        m_clock.start();
        m_launcher.start(File("Launcher"), args);
        if (!m_launcher.waitForStarted(10000))
            return false;
        // The exit timer ends it 8 s after its window was made at the latest;
        // allow for a slow start.
        const bool ended = m_launcher.waitForFinished(15000);
        m_ran = m_clock.elapsed();
        m_stderr = QString::fromUtf8(m_launcher.readAllStandardError());
        return ended && m_launcher.exitStatus() == QProcess::NormalExit && m_launcher.exitCode() == 0;
    }

    std::optional<QStringList> WaitForArguments(const QString& program) {
        if (!QTest::qWaitFor([&] { return RecordedArguments(program).has_value(); }, 10000))
            return std::nullopt;
        return RecordedArguments(program);
    }

    p9ktest::TempFolder m_dir, m_runtime;
    QProcess m_launcher;
    QElapsedTimer m_clock;
    qint64 m_ran = 0;
    QString m_stderr;
};

} // namespace

// The first run keeps the real interval; the others are started quickly.
TEST_F(LauncherProcess, PassesItsArgumentsOneForOneAboutThreeSecondsLater) {
    struct SCase {
        QStringList args;
        bool quick;
    };
    const SCase cases[] = {
        {{QStringLiteral("-a"), QStringLiteral("10.0.0.5:5025"), QStringLiteral("two words")}, false},
        // Options the toolkit would take for itself reach the program too.
        {{QStringLiteral("-style"), QStringLiteral("fusion"), QStringLiteral("-reverse"),
          QStringLiteral("x")},
         true},
        {{}, true},
    };
    ASSERT_TRUE(WriteFakeProgram(File("Kest.dat")));
    for (const SCase& c : cases) {
        const QStringList& args = c.args;
        SCOPED_TRACE(args.join(u'|').toStdString());
        QFile::remove(File("Kest.dat.args"));
        ASSERT_TRUE(Run(args, c.quick)) << m_stderr.toStdString();
        const auto recorded = WaitForArguments(File("Kest.dat"));
        ASSERT_TRUE(recorded.has_value()) << m_stderr.toStdString();
        EXPECT_EQ(*recorded, args) << recorded->join(u'|').toStdString();
        EXPECT_GE(m_ran, c.quick ? kQuickStartMs : 3000);
        EXPECT_FALSE(m_stderr.contains(QStringLiteral("[prompt]"))) << m_stderr.toStdString();
    }
    // The running mark was taken in the user's runtime folder.
    EXPECT_TRUE(QFile::exists(QString::fromStdString(m_runtime.File("Global_TorvelKestLauncher.lock"))));
}

TEST_F(LauncherProcess, StartsTheFileTheConfigurationNames) {
    ASSERT_TRUE(WriteFakeProgram(File("Kest.dat")));
    ASSERT_TRUE(WriteFakeProgram(File("Other.dat")));
    ASSERT_TRUE(p9ktest::WriteFile(m_dir.File("Launcher.cfg"),
                                   "[Version]\nv=3.3\n[File]\nrun=Other.dat\nKest=Kest.dat\n"));
    ASSERT_TRUE(Run({QStringLiteral("-a"), QStringLiteral("h:1")})) << m_stderr.toStdString();
    const auto recorded = WaitForArguments(File("Other.dat"));
    ASSERT_TRUE(recorded.has_value());
    EXPECT_EQ(*recorded, (QStringList{QStringLiteral("-a"), QStringLiteral("h:1")}));
    EXPECT_FALSE(RecordedArguments(File("Kest.dat")).has_value());
}

// A program of that name in the current folder is never taken for the
// missing one beside the launcher, nor one the configuration names relatively.
TEST_F(LauncherProcess, MissingProgramIsReportedAndTheLauncherEnds) {
    p9ktest::TempFolder current;
    const QString planted = QString::fromStdString(current.File("Kest.dat"));
    ASSERT_TRUE(WriteFakeProgram(planted));
    ASSERT_TRUE(WriteFakeProgram(QString::fromStdString(current.File("Other.dat"))));
    m_launcher.setWorkingDirectory(QString::fromStdString(current.Path()));
    for (const char* name : {"Kest.dat", "Other.dat"}) {
        SCOPED_TRACE(name);
        if (std::string(name) != "Kest.dat") {
            ASSERT_TRUE(
                p9ktest::WriteFile(m_dir.File("Launcher.cfg"), std::string("[File]\nrun=") + name + "\n"));
        }
        ASSERT_TRUE(Run({QStringLiteral("-a"), QStringLiteral("10.0.0.5:5025")}));
        // Unattended, the box's question goes to the error output.
        EXPECT_TRUE(m_stderr.contains(
            QStringLiteral("Ошибка: Файл \"%1\" не найден. Пожалуйста переустановите программу.")
                .arg(QLatin1String(name))))
            << m_stderr.toStdString();
    }
    EXPECT_FALSE(RecordedArguments(planted).has_value());
}

// A configuration that is no small regular file is neither waited for nor
// read whole: the launcher names it in its error box and starts the program
// as without one, within its usual time.
TEST_F(LauncherProcess, UnreadableConfigurationIsToldAndTheProgramStartsAsWithoutOne) {
    struct SCase {
        const char* what;
        bool (*make)(const QByteArray& path);
        const char* reason;
    };
    const SCase cases[] = {
        {"FIFO without a writer", [](const QByteArray& p) { return ::mkfifo(p.constData(), 0600) == 0; },
         "это не обычный файл"},
        {"link to /dev/zero", [](const QByteArray& p) { return ::symlink("/dev/zero", p.constData()) == 0; },
         "это не обычный файл"},
        {"sparse file of 1 TiB",
         [](const QByteArray& p) {
             QFile f(QFile::decodeName(p));
             return f.open(QIODevice::WriteOnly) && f.resize(qint64(1) << 40);
         },
         "он больше 64 КиБ"},
    };
    ASSERT_TRUE(WriteFakeProgram(File("Kest.dat")));
    const QString config = File("Launcher.cfg");
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(config);
        QFile::remove(File("Kest.dat.args"));
        ASSERT_TRUE(c.make(QFile::encodeName(config)));
        ASSERT_TRUE(Run({QStringLiteral("-a"), QStringLiteral("h:1")})) << m_stderr.toStdString();
        const auto recorded = WaitForArguments(File("Kest.dat"));
        ASSERT_TRUE(recorded.has_value()) << m_stderr.toStdString();
        EXPECT_EQ(*recorded, (QStringList{QStringLiteral("-a"), QStringLiteral("h:1")}));
        EXPECT_TRUE(m_stderr.contains(
            QStringLiteral("Файл \"%1\" не прочитан: %2.").arg(config, QString::fromUtf8(c.reason))))
            << m_stderr.toStdString();
    }
}
