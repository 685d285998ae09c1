// The control program started with "-a" against the simulated generator
// program: the exchange its first connect begins with, and a picture of the
// connected main window (kept in <build>/artefacts for a look).
#include "NetNamespace.h"
#include "SilentPeer.h"
#include "TestPaths.h"
#include "XvfbServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {
QString BinFile(const char* name) {
    return QString::fromUtf8(P9K_BIN_DIR) + u'/' + QString::fromLatin1(name);
}

// The traffic-monitor blocks of this user's sessions in /dev/shm.
QStringList MonitorBlocks() {
    const QString prefix = QStringLiteral("qevisa.%1.").arg(::getuid());
    QStringList blocks;
    for (const QString& name : QDir(QStringLiteral("/dev/shm")).entryList(QDir::Files | QDir::System))
        if (name.startsWith(prefix))
            blocks << name;
    return blocks;
}

// True when a file whose path ends in `tail` is mapped into the process.
bool MapsName(qint64 pid, const QString& tail) {
    QFile f(QStringLiteral("/proc/%1/maps").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (QString::fromUtf8(line).trimmed().endsWith(tail))
            return true;
    return false;
}

// Starts the simulated generator program on a free port; the port, or an
// empty text when it did not start.
QString StartSimProgram(QProcess& sim, const QStringList& extra = {}) {
    sim.start(BinFile("p9k-sim"), QStringList{"--port", "0"} + extra);
    if (!sim.waitForStarted(5000) || !sim.waitForReadyRead(5000))
        return {};
    const QString port = QString::fromUtf8(sim.readLine()).trimmed().split(' ').last();
    return port.toInt() > 0 ? port : QString();
}

// The environment of a program on no screen, at home in the folder.
QProcessEnvironment Offscreen(const QTemporaryDir& dir) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("HOME", dir.path());
    env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
    return env;
}

// The environment of a program shown on the server, at home in the folder.
QProcessEnvironment OnDisplay(const CXvfbServer& xvfb, const QTemporaryDir& dir) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("QT_QPA_PLATFORM");
    env.insert("DISPLAY", xvfb.Display());
    env.insert("HOME", dir.path());
    env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
    return env;
}

// Waits up to ms for the program to end; one that does not is killed.
bool EndsWithin(QProcess& program, int ms) {
    if (program.waitForFinished(ms))
        return true;
    program.kill();
    program.waitForFinished(5000);
    return false;
}

// The program ended on its own after SIGTERM, normally and with code 0.
::testing::AssertionResult EndedCleanly(bool ended, const QProcess& kest) {
    if (!ended)
        return ::testing::AssertionFailure() << "Kest.dat still runs 60 s after SIGTERM";
    if (kest.exitStatus() != QProcess::NormalExit || kest.exitCode() != 0)
        return ::testing::AssertionFailure() << "Kest.dat ended with code " << kest.exitCode();
    return ::testing::AssertionSuccess();
}

// The simulated generator with its log at sim.log in the folder, and the
// program shown on the server, at home in the folder, connecting to it by "-a".
::testing::AssertionResult StartOnDisplay(const CXvfbServer& xvfb, const QTemporaryDir& dir, QProcess& sim,
                                          QProcess& kest) {
    const QString port = StartSimProgram(sim, {"--log", dir.filePath("sim.log")});
    if (port.isEmpty())
        return ::testing::AssertionFailure() << "p9k-sim did not start";
    kest.setProcessEnvironment(OnDisplay(xvfb, dir));
    kest.start(BinFile("Kest.dat"), {"-a", "127.0.0.1:" + port});
    if (!kest.waitForStarted(5000))
        return ::testing::AssertionFailure() << "Kest.dat did not start";
    return ::testing::AssertionSuccess();
}

QStringList LogLines(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
}
} // namespace

TEST(ConnectedRun, CommandLineAddressConnectsWithIdentitySignatureClearResetAndLimits) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString log = dir.filePath("sim.log");
    QProcess sim;
    const QString port = StartSimProgram(sim, {"--log", log});
    ASSERT_FALSE(port.isEmpty());

    const QString artefacts = QString::fromUtf8(P9K_BIN_DIR) + "/../artefacts";
    ASSERT_TRUE(QDir().mkpath(artefacts));
    const QString picture = artefacts + "/main-window-connected.png";
    QFile::remove(picture);
    QProcess kest;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!env.contains("DISPLAY"))
        env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("HOME", dir.path());
    env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
    kest.setProcessEnvironment(env);
    // The first connect runs 1.5 s after the start; the picture is taken after it.
    kest.start(BinFile("Kest.dat"),
               {"-a", "127.0.0.1:" + port, "--screenshot", picture, "--quit-after", "3500"});
    ASSERT_TRUE(kest.waitForFinished(30000));
    EXPECT_EQ(kest.exitCode(), 0) << kest.readAllStandardError().toStdString();
    sim.terminate();
    EXPECT_TRUE(sim.waitForFinished(5000));

    const QStringList lines = LogLines(log);
    ASSERT_GE(lines.size(), 8);
    EXPECT_EQ(lines[0], "*IDN?");
    EXPECT_TRUE(lines[1].startsWith("SYSTem:SIGNature ")) << lines[1].toStdString();
    EXPECT_EQ(lines[2], "*CLS");
    EXPECT_EQ(lines[3], "*RST");
    const qsizetype limits = lines.indexOf("SOURce:FREQuency? max");
    ASSERT_GE(limits, 4);
    for (qsizetype i = 4; i < limits; ++i) // only the error check and the output off before them
        EXPECT_TRUE(lines[i].startsWith("SYSTem:ERRor") || lines[i].startsWith("OUTPut:STATe"))
            << lines[i].toStdString();
    // The output was switched off at the connect and never on.
    QStringList rf;
    for (const QString& l : lines)
        if (l.startsWith("OUTPut:STATe "))
            rf << l;
    ASSERT_FALSE(rf.isEmpty());
    EXPECT_EQ(rf.last(), "OUTPut:STATe OFF");
    const QImage image(picture);
    ASSERT_FALSE(image.isNull());
    EXPECT_GE(image.width(), 1021);
}

// SIGTERM and SIGINT end the connected program through its window's close
// path: it exits normally and its sessions are closed, so the traffic
// monitor's block does not stay behind in /dev/shm. Started in Russian, it
// has Qt's own catalogue too.
TEST(ConnectedRun, TerminationSignalsEndTheProgramThroughItsClosePath) {
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        QProcess sim;
        const QString port = StartSimProgram(sim);
        ASSERT_FALSE(port.isEmpty());
        const QStringList before = MonitorBlocks();
        QProcess kest;
        kest.setProcessEnvironment(Offscreen(dir));
        kest.start(BinFile("Kest.dat"), {"-a", "127.0.0.1:" + port});
        ASSERT_TRUE(kest.waitForStarted(5000));
        // Connected: its session's monitor block is there. The sanitizer
        // build's start and first connect took over 20 s in a loaded gate.
        QStringList added;
        const bool connected = QTest::qWaitFor(
            [&] {
                added.clear();
                // Only this run's: its resource names the simulator's port.
                for (const QString& b : MonitorBlocks())
                    if (!before.contains(b) && b.contains(QStringLiteral("_") + port + QStringLiteral("_")))
                        added << b;
                return !added.isEmpty();
            },
            60000);
        ASSERT_TRUE(connected);
        // Qt's own texts (the file dialogs) speak the program's language:
        // the running program holds Qt's Russian catalogue.
        EXPECT_TRUE(MapsName(kest.processId(), QStringLiteral("/qtbase_ru.qm")));
        ::kill(pid_t(kest.processId()), signal);
        ASSERT_TRUE(kest.waitForFinished(20000));
        EXPECT_EQ(kest.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(kest.exitCode(), 0) << kest.readAllStandardError().toStdString();
        for (const QString& b : added)
            EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/dev/shm/") + b)) << b.toStdString();
        sim.terminate();
        EXPECT_TRUE(sim.waitForFinished(5000));
    }
}

// SIGTERM comes as the generator stops answering (a logout while the
// instrument is switched off): the close path's commands fail, and the
// program, on a display where a box would wait for an answer nobody gives,
// asks nothing. It writes what failed to its log and ends.
TEST(ConnectedRun, ATerminationSignalWhileTheInstrumentVanishesAsksNothingAndEnds) {
    CXvfbServer xvfb;
    ASSERT_FALSE(xvfb.Display().isEmpty()) << "Xvfb (package xvfb) is needed";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString simLog = dir.filePath("sim.log");
    QProcess sim, kest;
    ASSERT_TRUE(StartOnDisplay(xvfb, dir, sim, kest));
    // Connected and idle: the status poll has begun.
    const bool connected = QTest::qWaitFor(
        [&] { return !LogLines(simLog).filter(QRegularExpression(QStringLiteral("^\\*ESR\\?"))).isEmpty(); },
        30000);
    ASSERT_TRUE(connected);
    // The generator stops answering, and the signal comes at once.
    ::kill(pid_t(sim.processId()), SIGSTOP);
    ::kill(pid_t(kest.processId()), SIGTERM);
    const bool ended = kest.waitForFinished(60000);
    ::kill(pid_t(sim.processId()), SIGCONT);
    sim.terminate();
    EXPECT_TRUE(sim.waitForFinished(5000));
    ASSERT_TRUE(EndedCleanly(ended, kest));
    // The generator may have been stopped between logging the poll's query
    // and answering it: the poll then finds the link lost and the close path
    // has nothing to ask. A question the close path did reach is declined.
    const QString log = QString::fromUtf8(kest.readAllStandardError());
    if (log.contains(QStringLiteral("Продолжить выполнение программы?"))) {
        EXPECT_TRUE(log.contains(QStringLiteral("not asked"))) << log.toStdString();
    }
}

// The instrument stops answering while the program is connected (SIGUSR1
// to the simulator, which marks the place in its log), or answers the
// close's first query with a line that never ends; SIGTERM comes at once.
// All the closing exchanges share one short deadline, and the first reply
// that does not come within it means the link is lost: nothing is sent
// after that query, and no box is even declined. The program ends normally.
// (How soon is measured in bench/kest_close_by_signal.cpp.)
TEST(ConnectedRun, ATerminationSignalAsksNothingAfterTheFirstReplyThatDoesNotCome) {
    const struct {
        const char* name;
        QStringList simArgs;
        bool silence;
        const char* unanswered; // the query the reply of which does not come, when known
    } cases[] = {
        {"silent", {}, true, nullptr},
        {"endless line", {"--endless-reply", "OUTPut:STATe?"}, false, "OUTPut:STATe?"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString simLog = dir.filePath("sim.log");
        QProcess sim;
        const QString port = StartSimProgram(sim, QStringList{"--log", simLog} + c.simArgs);
        ASSERT_FALSE(port.isEmpty());
        QProcess kest;
        kest.setProcessEnvironment(Offscreen(dir));
        kest.start(BinFile("Kest.dat"), {"-a", "127.0.0.1:" + port});
        ASSERT_TRUE(kest.waitForStarted(5000));
        // Connected and idle: the status poll has begun.
        const bool connected = QTest::qWaitFor(
            [&] {
                return !LogLines(simLog).filter(QRegularExpression(QStringLiteral("^\\*ESR\\?"))).isEmpty();
            },
            60000);
        ASSERT_TRUE(connected);
        if (c.silence) {
            ::kill(pid_t(sim.processId()), SIGUSR1);
            ASSERT_TRUE(QTest::qWaitFor([&] { return LogLines(simLog).contains(QStringLiteral("<silent>")); },
                                        10000));
        }
        ::kill(pid_t(kest.processId()), SIGTERM);
        // Bounded by the behaviour, not by a speed: a close that waited out
        // each reply's own time and went on asking would still end before.
        const bool ended = EndsWithin(kest, 60000);
        sim.terminate();
        EXPECT_TRUE(sim.waitForFinished(5000));
        ASSERT_TRUE(EndedCleanly(ended, kest));
        const QString said = QString::fromUtf8(kest.readAllStandardError());
        EXPECT_FALSE(said.contains(QStringLiteral("not asked"))) << said.toStdString();
        QStringList lines = LogLines(simLog);
        if (c.silence) {
            const qsizetype silent = lines.indexOf(QStringLiteral("<silent>"));
            ASSERT_GE(silent, 0);
            lines = lines.mid(silent + 1);
        } else {
            const qsizetype first = lines.indexOf(QString::fromLatin1(c.unanswered));
            ASSERT_GE(first, 0) << lines.join('\n').toStdString();
            lines = lines.mid(first);
        }
        // At most one query after the instrument stopped answering, and
        // nothing after it.
        const QStringList queries = lines.filter(QStringLiteral("?"));
        EXPECT_LE(queries.size(), 1) << lines.join('\n').toStdString();
        if (!queries.isEmpty()) {
            EXPECT_EQ(lines.last(), queries.first()) << lines.join('\n').toStdString();
        }
    }
}

namespace {
// xdotool on the server's display; what it printed, or nothing when it failed
// (a search that finds no window fails too).
std::optional<QString> XDoTool(const CXvfbServer& xvfb, const QStringList& args) {
    QProcess tool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", xvfb.Display());
    tool.setProcessEnvironment(env);
    tool.start(QStringLiteral("xdotool"), args);
    if (!tool.waitForFinished(30000) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(tool.readAllStandardOutput());
}

// The program's windows shown on the server.
QStringList ShownWindows(const CXvfbServer& xvfb, const QProcess& program) {
    const std::optional<QString> found =
        XDoTool(xvfb, {"search", "--onlyvisible", "--pid", QString::number(program.processId())});
    return found ? found->split('\n', Qt::SkipEmptyParts) : QStringList();
}

// The log's lines after the simulator's "<silent>" mark.
QStringList AfterSilence(const QString& log) {
    const QStringList lines = LogLines(log);
    const qsizetype silent = lines.indexOf(QStringLiteral("<silent>"));
    return silent < 0 ? QStringList() : lines.mid(silent + 1);
}
} // namespace

// The instrument stops answering while the program is connected (SIGUSR1 to
// the simulator); the operator clicks the menu "Управление" as a status
// poll, or a reconnect, begins to wait for its reply, chooses "Выход из
// программы" by its keys and answers the question "Да". Each wait for a
// reply is over after three read time-outs of 2 s, and the window takes the
// click once the wait under way is over: the menu opens after that one wait,
// not after a poll and a reconnect (or two) waited out back to back, and
// the program ends as soon as the question is answered.
TEST(ConnectedRun, ExitWhileTheInstrumentIsSilentWaitsOutOneReplyAtMost) {
    // One reply's time (3 x 2 s) and the pause before a reopen; a second
    // reply waited out before the click is taken would pass it.
    constexpr qint64 kOneReplyMs = 3 * 2000 + 300;
    constexpr qint64 kTwoRepliesMs = 2 * 3 * 2000;
    const struct {
        const char* name;
        const char* waiting; // the query whose reply is awaited as the click comes
        int seen;            // its n-th time after the silence
    } cases[] = {
        {"as a status poll waits", "*ESR? ", 1},
        {"as a reconnect waits", "SYSTem:SIGNature?", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        CXvfbServer xvfb({}, QStringLiteral("1280x1024x24"));
        ASSERT_FALSE(xvfb.Display().isEmpty()) << "Xvfb (package xvfb) is needed";
        QProcess sim, kest;
        ASSERT_TRUE(StartOnDisplay(xvfb, dir, sim, kest));
        const QString simLog = dir.filePath("sim.log");
        const auto stop = qScopeGuard([&] {
            if (kest.state() != QProcess::NotRunning) {
                kest.kill();
                kest.waitForFinished(5000);
            }
            sim.terminate();
            sim.waitForFinished(5000);
        });
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return LogLines(simLog).contains(QStringLiteral("*ESR? ")) &&
                       !ShownWindows(xvfb, kest).isEmpty();
            },
            60000));
        const QString window = ShownWindows(xvfb, kest).first();
        const std::optional<QString> geometry = XDoTool(xvfb, {"getwindowgeometry", "--shell", window});
        ASSERT_TRUE(geometry) << "xdotool (package xdotool) is needed";
        const QRegularExpressionMatch at =
            QRegularExpression(QStringLiteral("X=(\\d+)\\s+Y=(\\d+)")).match(*geometry);
        ASSERT_TRUE(at.hasMatch()) << geometry->toStdString();
        ::kill(pid_t(sim.processId()), SIGUSR1);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return AfterSilence(simLog).count(QString::fromLatin1(c.waiting)) >= c.seen; }, 60000))
            << LogLines(simLog).join('\n').toStdString();
        // The menu "Управление" leads the menu bar, at the window's top left.
        QElapsedTimer clicked;
        clicked.start();
        ASSERT_TRUE(XDoTool(xvfb, {"mousemove", QString::number(at.captured(1).toInt() + 30),
                                   QString::number(at.captured(2).toInt() + 10), "click", "1"}));
        ASSERT_TRUE(QTest::qWaitFor([&] { return ShownWindows(xvfb, kest).size() >= 2; }, 60000));
        const qint64 menuMs = clicked.elapsed();
        // "Выход из программы" ends the menu: Up from the top reaches it.
        ASSERT_TRUE(XDoTool(xvfb, {"key", "Up", "Return"}));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return XDoTool(xvfb,
                               {"search", "--onlyvisible", "--name", "Подтверждение закрытия программы"})
                    .has_value();
            },
            60000));
        const qint64 questionMs = clicked.elapsed();
        QElapsedTimer answered;
        answered.start();
        ASSERT_TRUE(XDoTool(xvfb, {"key", "Return"})); // "Да", the question's default
        const bool ended = kest.waitForFinished(60000);
        const qint64 endMs = answered.elapsed();
        std::printf("%s: menu open %lld ms, question %lld ms after the click; ended %lld ms after \"Да\"\n",
                    c.name, static_cast<long long>(menuMs), static_cast<long long>(questionMs),
                    static_cast<long long>(endMs));
        ASSERT_TRUE(ended) << "Kest.dat still runs 60 s after \"Да\"";
        EXPECT_EQ(kest.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(kest.exitCode(), 0) << kest.readAllStandardError().toStdString();
        // Limits of the behaviour, not speeds: the click waits for the one
        // reply under way, and the exit asks the instrument nothing.
        EXPECT_LT(questionMs, kTwoRepliesMs) << "the click waited for more than the reply under way";
        EXPECT_LT(questionMs, kOneReplyMs + 3000);
        EXPECT_LT(endMs, 3000);
    }
}

namespace {
// An instrument on 127.0.0.1 that answers its first query with "A"s, a piece
// every 50 ms and never a line feed, until the client goes away.
class TricklingInstrument {
public:
    TricklingInstrument() {
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof a;
        if (::bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(m_listen, 4) == 0 &&
            ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &length) == 0)
            m_port = ntohs(a.sin_port);
        m_thread = std::thread([this] { Serve(); });
    }
    ~TricklingInstrument() {
        m_stop = true;
        m_thread.join();
        ::close(m_listen);
    }
    int Port() const { return m_port; }
    size_t Sent() const { return m_sent; }

private:
    void Serve() {
        pollfd p{m_listen, POLLIN, 0};
        while (!m_stop && ::poll(&p, 1, 50) <= 0) {
        }
        if (m_stop)
            return;
        const int s = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        bool asked = false;
        const std::string piece(100, 'A');
        while (!m_stop) {
            pollfd q{s, POLLIN, 0};
            if (::poll(&q, 1, 50) > 0) {
                char in[256];
                const ssize_t n = ::recv(s, in, sizeof in, 0);
                if (n <= 0)
                    break;
                asked = asked || std::memchr(in, '\n', size_t(n)) != nullptr;
            }
            if (asked) {
                const ssize_t n = ::send(s, piece.data(), piece.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
                if (n > 0)
                    m_sent += size_t(n);
            }
        }
        ::close(s);
    }

    int m_listen = -1;
    int m_port = 0;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<size_t> m_sent{0};
};
} // namespace

// An instrument that trickles an endless reply to the connect's first query,
// each piece well within a read's time-out: the reply is refused when its
// own time is over, so a SIGTERM that came meanwhile ends the program then,
// long before the reply could fill its byte cap (at 2 KB/s: 8 minutes).
TEST(ConnectedRun, ATerminationSignalWhileAnInstrumentTricklesAnEndlessReplyEndsTheProgram) {
    CXvfbServer xvfb;
    ASSERT_FALSE(xvfb.Display().isEmpty()) << "Xvfb (package xvfb) is needed";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TricklingInstrument instrument;
    ASSERT_GT(instrument.Port(), 0);
    QProcess kest;
    kest.setProcessEnvironment(OnDisplay(xvfb, dir));
    kest.start(BinFile("Kest.dat"), {"-a", "127.0.0.1:" + QString::number(instrument.Port())});
    ASSERT_TRUE(kest.waitForStarted(5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return instrument.Sent() >= 1000; }, 30000));
    ::kill(pid_t(kest.processId()), SIGTERM);
    const bool ended = kest.waitForFinished(30000);
    if (!ended)
        kest.kill();
    ASSERT_TRUE(ended) << "Kest.dat still runs 30 s after SIGTERM, " << instrument.Sent() << " bytes sent";
    EXPECT_EQ(kest.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(kest.exitCode(), 0);
    EXPECT_LT(instrument.Sent(), size_t(256) << 10);
}

// SIGTERM while the program's first connect waits for a host that drops the
// handshake: the program ends through its close path at once, well before
// the open's own 15 s time-out would let the given-up open's thread end.
void TerminatedWhileTheSocketOpens() {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    p9ktest::SilentPeer held(p9ktest::SilentPeer::EHandshake::Held);
    ASSERT_GT(held.Port(), 0);
    QProcess kest;
    kest.setProcessEnvironment(Offscreen(dir));
    kest.start(BinFile("Kest.dat"), {"-a", "127.0.0.1:" + QString::number(held.Port())});
    ASSERT_TRUE(kest.waitForStarted(5000));
    ASSERT_TRUE(held.WaitForAHeldHandshake(std::chrono::seconds(30)));
    ::kill(pid_t(kest.processId()), SIGTERM);
    // Bounded by the open's time-out, not by a speed: a program that waited
    // for its given-up open would end only then.
    const bool ended = EndsWithin(kest, 10000);
    ASSERT_TRUE(ended) << "Kest.dat waited for the open it had given up";
    EXPECT_EQ(kest.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(kest.exitCode(), 0) << kest.readAllStandardError().toStdString();
}

TEST(ConnectedRun, ATerminationSignalWhileTheSocketOpensEndsTheProgramAtOnce) {
    EXPECT_EQ(visatest::RunInNamespace([] { TerminatedWhileTheSocketOpens(); }), "");
}
