// A FIFO where the per-user settings file belongs: the control program
// starts all the same, says so once, and leaves the FIFO as it is. The
// program runs as a child with a deadline, so a start that blocks on the
// FIFO fails the test instead of hanging it.
#include "TestPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

// AddressSanitizer reserves terabytes of address space for its shadow: a
// program built with it cannot start under an address-space limit.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSettingsUnderAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSettingsUnderAddressSanitizer = true;
#else
constexpr bool kSettingsUnderAddressSanitizer = false;
#endif
#else
constexpr bool kSettingsUnderAddressSanitizer = false;
#endif

// One start of the program with its settings below config, shown offscreen
// into shot and ended after 800 ms, with a deadline; an address-space limit
// (outside AddressSanitizer) keeps a file read whole from the machine's
// memory. false when it did not end in time.
bool RunKestOnSettings(QProcess& kest, const QString& config, const QString& shot, bool limitAddressSpace) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_CONFIG_HOME", config);
    kest.setProcessEnvironment(env);
    if (limitAddressSpace && !kSettingsUnderAddressSanitizer)
        kest.setChildProcessModifier([] {
            const rlimit limit{rlim_t(4) << 30, rlim_t(4) << 30};
            setrlimit(RLIMIT_AS, &limit);
        });
    kest.start(QString::fromUtf8(P9K_BIN_DIR) + "/Kest.dat", {"--screenshot", shot, "--quit-after", "800"});
    if (!kest.waitForStarted(5000))
        return false;
    if (kest.waitForFinished(60000))
        return true;
    kest.kill();
    kest.waitForFinished(5000);
    return false;
}

TEST(IrregularSettingsFile, AFifoAsTheSettingsFileIsRefusedWithoutBlockingTheStart) {
    QTemporaryDir config;
    ASSERT_TRUE(config.isValid());
    ASSERT_TRUE(QDir().mkpath(config.filePath("Torvel")));
    const QString ini = config.filePath("Torvel/Kest.ini");
    ASSERT_EQ(mkfifo(QFile::encodeName(ini).constData(), 0600), 0);
    const QString shot = config.filePath("main.png");

    QProcess kest;
    ASSERT_TRUE(RunKestOnSettings(kest, config.path(), shot, false))
        << "the program did not end: blocked at its start";
    const QString written = QString::fromUtf8(kest.readAllStandardError());
    EXPECT_EQ(kest.exitCode(), 0) << written.toStdString();
    // The main window came up, and the operator was told once, the file named.
    EXPECT_FALSE(QImage(shot).isNull());
    EXPECT_EQ(written.count(QStringLiteral("не является обычным файлом")), 1) << written.toStdString();
    EXPECT_TRUE(written.contains(ini)) << written.toStdString();
    // The FIFO is neither replaced nor written through.
    struct stat st {};
    ASSERT_EQ(lstat(QFile::encodeName(ini).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// A settings file far larger than any the program writes (a sparse
// terabyte; one byte past the cap) is refused by its size before a byte of
// it is read: the program starts in its usual time and memory, says so once
// naming the file and the cap, and leaves the file as it was. A file at the
// cap is read without a word.
TEST(IrregularSettingsFile, ASettingsFileOverTheCapIsRefusedByItsSizeUnread) {
    constexpr qint64 kCap = qint64(1) << 20;
    const struct {
        const char* what;
        qint64 size;
        bool refused;
    } cases[] = {
        {"a sparse terabyte", qint64(1) << 40, true},
        {"one byte past the cap", kCap + 1, true},
        {"at the cap", kCap, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir config;
        ASSERT_TRUE(config.isValid());
        ASSERT_TRUE(QDir().mkpath(config.filePath("Torvel")));
        const QString ini = config.filePath("Torvel/Kest.ini");
        {
            QFile f(ini);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            ASSERT_TRUE(f.resize(c.size));
        }
        struct stat before {};
        ASSERT_EQ(stat(QFile::encodeName(ini).constData(), &before), 0);
        const QString shot = config.filePath("main.png");

        QProcess kest;
        ASSERT_TRUE(RunKestOnSettings(kest, config.path(), shot, true)) << "the program did not end";
        const QString written = QString::fromUtf8(kest.readAllStandardError());
        EXPECT_EQ(kest.exitStatus(), QProcess::NormalExit) << written.toStdString();
        EXPECT_EQ(kest.exitCode(), 0) << written.toStdString();
        EXPECT_FALSE(QImage(shot).isNull());
        // The largest of the runs so far (the test's only children).
        rusage children{};
        ASSERT_EQ(getrusage(RUSAGE_CHILDREN, &children), 0);
        EXPECT_LT(children.ru_maxrss, (kSettingsUnderAddressSanitizer ? 1024L : 384L) * 1024) << "KiB";
        const QString told = QStringLiteral("Файл \"%1\" больше 1048576 байт и не будет прочитан.\n"
                                            "Программа работает с настройками по умолчанию, изменения "
                                            "настроек не сохранятся.")
                                 .arg(ini);
        EXPECT_EQ(written.count(told), c.refused ? 1 : 0) << written.toStdString();
        if (!c.refused)
            continue;
        struct stat after {};
        ASSERT_EQ(stat(QFile::encodeName(ini).constData(), &after), 0);
        EXPECT_EQ(after.st_size, before.st_size);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
        EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    }
}

} // namespace
