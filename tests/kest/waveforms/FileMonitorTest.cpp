// The folder monitor on real temporary folders: what each change reports,
// the folder text, subfolders and stopping.
#include "waveforms/FileMonitor.h"

#include "FileRightsHonoured.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <ostream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Collects every batch the worker hands over.
class FileMonitorTest : public ::testing::Test {
protected:
    // Both closures and waits go through the one lock, since the closure runs on the worker's
    // thread while the test reads the records. The closure is set before a test calls Start, so no
    // batch can come before there is something to collect it.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(outside.isValid());
        monitor.SetOnChange([this](const QString& directory, std::vector<FileNotifyParam>& list) {
            std::lock_guard<std::mutex> g(lock);
            directories.push_back(directory);
            for (const FileNotifyParam& p : list)
                changes.push_back(p);
            batches.push_back(list);
            arrived.notify_all();
        });
    }
    // The worker ends before the records it writes into go.
    void TearDown() override { monitor.Stop(); }
    // Waits until a change of that action and name has come; false after 5 s.
    bool WaitFor(int action, const QString& name) {
        std::unique_lock<std::mutex> g(lock);
        // The predicate looks through everything recorded since the last Forget, not only at what
        // arrives during the wait. A change that came before the call therefore ends the wait at
        // once, and a leftover of the same action and name would do so too, which is why the tests
        // call Forget between steps.
        return arrived.wait_for(g, std::chrono::seconds(5), [&] {
            for (const FileNotifyParam& p : changes)
                if (p.Action == action && p.FileName == name)
                    return true;
            return false;
        });
    }
    // Copies action and name under the lock, so a test can compare the list while the worker may
    // still be adding to the original.
    std::vector<std::pair<int, QString>> Seen() {
        std::lock_guard<std::mutex> g(lock);
        std::vector<std::pair<int, QString>> seen;
        for (const FileNotifyParam& p : changes)
            seen.emplace_back(p.Action, p.FileName);
        return seen;
    }
    // The directories stay, so that a test can still check at its end which folder each batch
    // since its start named.
    void Forget() {
        std::lock_guard<std::mutex> g(lock);
        changes.clear();
        batches.clear();
    }
    // A new file with bytes gives a creation and then a write; with no bytes it gives the creation
    // alone. The file is closed when f goes out of scope. A failed open ends only this helper, as
    // ASSERT returns from the function it stands in, and the test runs on with the failure
    // recorded.
    static void Put(const QString& path, const QByteArray& bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    // Only dir is watched. A move between the two shows the monitor one half of a rename: the name
    // that goes, or the name that comes.
    QTemporaryDir dir, outside;
    // Declared before the lock and the records, so it would be destroyed after them. The Stop in
    // TearDown is what keeps the closure from using members that are already gone.
    CWaveFormFileMonitor monitor;
    std::mutex lock;
    std::condition_variable arrived;
    std::vector<QString> directories;
    std::vector<FileNotifyParam> changes;
    std::vector<std::vector<FileNotifyParam>> batches;
};

// The action numbers are fixed here by what causes them: 1 a name that appears, 2 one that goes, 3
// a write, 4 and 5 the old and the new name of a rename. Each step starts with Forget and compares
// the whole list, so an extra report fails as well as a missing one.
TEST_F(FileMonitorTest, EachChangeGivesItsAction) {
    ASSERT_EQ(monitor.Start(dir.path(), fnFileName | fnSize, false), 0);
    Put(dir.filePath("a.wv"), QByteArray(4096, 'a'));
    ASSERT_TRUE(WaitFor(1, "a.wv"));
    ASSERT_TRUE(WaitFor(3, "a.wv"));
    // Only the first report is compared, because the number of writes reported for one Put is not
    // fixed; the creation has to come before them.
    EXPECT_EQ(Seen().front(), std::make_pair(1, QStringLiteral("a.wv")));

    Forget();
    // A rename inside the folder is told as a pair, old name first. Waiting for the 5 is enough:
    // when it has come, the 4 before it is in the list too.
    ASSERT_TRUE(QFile::rename(dir.filePath("a.wv"), dir.filePath("b.wv")));
    ASSERT_TRUE(WaitFor(5, "b.wv"));
    EXPECT_EQ(Seen(), (std::vector<std::pair<int, QString>>{{4, "a.wv"}, {5, "b.wv"}}));

    Forget();
    // Moved out of the watched folder, the file has no new name to tell, so the report is a plain
    // 2 and not half a pair with a 4.
    ASSERT_TRUE(QFile::rename(dir.filePath("b.wv"), outside.filePath("b.wv")));
    ASSERT_TRUE(WaitFor(2, "b.wv"));
    EXPECT_EQ(Seen(), (std::vector<std::pair<int, QString>>{{2, "b.wv"}}));

    Forget();
    // The other half: a file moved in is reported like a new one, with 1 and not 5. No 3 follows,
    // since nothing is written.
    ASSERT_TRUE(QFile::rename(outside.filePath("b.wv"), dir.filePath("c.wv")));
    ASSERT_TRUE(WaitFor(1, "c.wv"));
    EXPECT_EQ(Seen(), (std::vector<std::pair<int, QString>>{{1, "c.wv"}}));

    Forget();
    ASSERT_TRUE(QFile::remove(dir.filePath("c.wv")));
    ASSERT_TRUE(WaitFor(2, "c.wv"));
    EXPECT_EQ(Seen(), (std::vector<std::pair<int, QString>>{{2, "c.wv"}}));
    // Stop comes before the lock is taken. The closure needs the same lock, so waiting for the
    // worker while holding it could never end.
    monitor.Stop();
    std::lock_guard<std::mutex> g(lock);
    // Start was given the path without a slash at its end, yet each batch names the folder with
    // one.
    for (const QString& d : directories)
        EXPECT_EQ(d, dir.path() + QLatin1Char('/'));
}

// The folder text is brought to exactly one slash at its end, whether it came with none, one or
// two. A failed start still leaves its text in Directory(), and an empty text becomes "/" there
// without the root being watched.
TEST_F(FileMonitorTest, FolderTextAndMissingFolders) {
    const struct {
        QString text;
        int result;
        QString directory;
    } cases[] = {{dir.path(), 0, dir.path() + "/"},
                 {dir.path() + "/", 0, dir.path() + "/"},
                 {dir.path() + "//", 0, dir.path() + "/"},
                 {dir.filePath("missing"), 1, dir.filePath("missing") + "/"},
                 {QString(), 1, "/"}};
    for (const auto& c : cases) {
        EXPECT_EQ(monitor.Start(c.text, fnFileName, false), c.result) << c.text.toStdString();
        EXPECT_EQ(monitor.Directory(), c.directory);
        EXPECT_EQ(monitor.Watching(), c.result == 0);
        // Stop is called twice in each round, also after a start that failed, so it has to do
        // nothing when no watch is running.
        monitor.Stop();
        monitor.Stop();
        EXPECT_FALSE(monitor.Watching());
    }
    // An existing path that is a file is refused with the same result as a missing folder.
    Put(dir.filePath("plain"), "x");
    EXPECT_EQ(monitor.Start(dir.filePath("plain"), fnFileName, false), 1);
}

// A folder that cannot be watched says why, as the system tells it; a later
// start that watches forgets it.
TEST_F(FileMonitorTest, AFolderThatCannotBeWatchedSaysWhy) {
    Put(dir.filePath("plain"), "x");
    // Folders whose files the process may not list, or not reach.
    for (const auto& [name, mode] : {std::pair{"shut", 0}, {"unlisted", 0300}, {"unreachable", 0600}}) {
        ASSERT_TRUE(QDir(dir.path()).mkdir(name));
        // The mode is set by chmod and not at creation, so the umask has no part in it. Mode 0
        // denies everything, 0300 leaves write and search but no listing, 0600 leaves listing but
        // no way to reach what is inside.
        ASSERT_EQ(::chmod(QFile::encodeName(dir.filePath(name)).constData(), mode_t(mode)), 0);
    }
    // Root's overrides would read through any mode.
    const p9ktest::FileRightsHonoured rights;
    // Without these rights in force the EACCES rows could not come out for root, so the test ends
    // here instead of giving misleading failures below.
    ASSERT_TRUE(rights.Held());
    // The error is the errno of the path: ENOENT when a part of it is missing, ENOTDIR when it is
    // a file or leads through one, EACCES when the rights do not let it be watched. The row that
    // succeeds stands last, after eight failures, so that its 0 shows the kept error being
    // cleared.
    const struct {
        QString text;
        int result;
        int error;
    } cases[] = {{dir.filePath("missing"), 1, ENOENT},
                 {QString(), 1, ENOENT},
                 {dir.filePath("plain"), 1, ENOTDIR},
                 {dir.filePath("plain/under"), 1, ENOTDIR},
                 {dir.filePath("missing/under"), 1, ENOENT},
                 {dir.filePath("shut"), 1, EACCES},
                 {dir.filePath("unlisted"), 1, EACCES},
                 {dir.filePath("unreachable"), 1, EACCES},
                 {dir.path(), 0, 0}};
    // No Stop is needed between the rows: the failed starts leave nothing watching, and the only
    // row that watches is the last, ended by TearDown.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(monitor.Start(c.text, fnFileName, false), c.result);
        EXPECT_EQ(monitor.StartError(), c.error) << std::strerror(monitor.StartError());
        EXPECT_EQ(monitor.Watching(), c.result == 0);
    }
}

TEST_F(FileMonitorTest, FilterChoosesWhatIsReported) {
    // Made before the first Start, so its creation belongs to neither watch and only its removal
    // can be seen.
    ASSERT_TRUE(QDir(dir.path()).mkdir("old"));
    // Names only: writing reports nothing, folders are not files.
    ASSERT_EQ(monitor.Start(dir.path(), fnFileName, false), 0);
    // This makes a creation and a write, of which the filter lets only the creation through.
    Put(dir.filePath("a.wv"), "1");
    ASSERT_TRUE(QDir(dir.path()).mkdir("sub"));
    Put(dir.filePath("z.wv"), "");
    // z.wv is the last thing made and serves as an end mark: reports come in order, so once it is
    // told, anything wrongly told about "sub" or the write to a.wv is already in the list.
    ASSERT_TRUE(WaitFor(1, "z.wv"));
    for (const auto& [action, name] : Seen())
        EXPECT_TRUE(action == 1 && (name == "a.wv" || name == "z.wv")) << action << " " << name.toStdString();
    // Folders only.
    Forget();
    // Started again without a Stop: the new filter takes the place of the old one. If the file
    // filter were still at work, b.wv would turn up in the list below.
    ASSERT_EQ(monitor.Start(dir.path(), fnDirName, false), 0);
    Put(dir.filePath("b.wv"), "1");
    // The removal is the end mark here. It comes after b.wv was made, so a list holding nothing
    // but "old" shows that the file was left out and not merely late.
    ASSERT_TRUE(QDir(dir.path()).rmdir("old"));
    ASSERT_TRUE(WaitFor(2, "old"));
    EXPECT_EQ(Seen(), (std::vector<std::pair<int, QString>>{{2, "old"}}));
}

TEST_F(FileMonitorTest, SubtreeFollowsNewFolders) {
    // Both levels exist before Start, so the first file below checks that starting reaches folders
    // already there, more than one level down.
    ASSERT_TRUE(QDir(dir.path()).mkpath("one/two"));
    ASSERT_EQ(monitor.Start(dir.path(), fnFileName | fnDirName, true), 0);
    Put(dir.filePath("one/two/a.wv"), "a");
    // Names in a subtree are relative to the folder given to Start, with '/' between the levels.
    ASSERT_TRUE(WaitFor(1, "one/two/a.wv"));
    ASSERT_TRUE(QDir(dir.path()).mkpath("new"));
    // The watch of the new folder is in place once its creation was reported.
    ASSERT_TRUE(WaitFor(1, "new"));
    // Made only after the wait above. Without that wait the file could come before the watch on
    // its folder, and the test would depend on timing.
    Put(dir.filePath("new/f.wv"), "f");
    EXPECT_TRUE(WaitFor(1, "new/f.wv"));
}

TEST_F(FileMonitorTest, StopEndsAnOutstandingWatchAndAMonitorWithoutClosuresIsQuiet) {
    // This monitor gets neither a change closure nor an error closure, yet watches the same
    // folder, so its worker meets the same events with nobody to tell.
    CWaveFormFileMonitor quiet;
    ASSERT_EQ(quiet.Start(dir.path(), fnFileName | fnSize, false), 0);
    ASSERT_EQ(monitor.Start(dir.path(), fnFileName | fnSize, false), 0);
    Put(dir.filePath("q.wv"), "q");
    // Shows that the watch was working before the stop; otherwise the empty list at the end would
    // prove nothing.
    ASSERT_TRUE(WaitFor(1, "q.wv"));
    quiet.Stop();
    monitor.Stop();
    EXPECT_FALSE(monitor.Watching());
    Forget();
    Put(dir.filePath("r.wv"), "r");
    // Read at once and without waiting: after Stop there is no worker left that could still add a
    // report.
    EXPECT_TRUE(Seen().empty());
}

} // namespace

namespace {

// inotifywait (inotify-tools) watches the same folder as a peer: both read
// the kernel's events, so the actions, repeats of one change aside, agree.
TEST_F(FileMonitorTest, InotifywaitSeesTheSameEvents) {
    QProcess peer;
    // With -m the peer goes on after the first event. The format puts the event's name, one blank
    // and the file name on each line, which is what the parsing below splits at.
    peer.start(QStringLiteral("inotifywait"),
               {"-m", "-e", "create,delete,modify,moved_from,moved_to", "--format", "%e %f", dir.path()});
    ASSERT_TRUE(peer.waitForStarted()) << "inotifywait is missing: run scripts/deps.sh";
    QByteArray peerErr;
    peer.setReadChannel(QProcess::StandardError);
    // The peer says on its error output when its watches are in place. Changes made before that
    // would be missing from its list but not from the monitor's.
    while (!peerErr.contains("Watches established") && peer.waitForReadyRead(5000))
        peerErr += peer.readAllStandardError();
    // waitForReadyRead waits on the current channel only, so it has to be switched back before the
    // events are read from the standard output.
    peer.setReadChannel(QProcess::StandardOutput);
    ASSERT_TRUE(peerErr.contains("Watches established")) << peerErr.toStdString();
    ASSERT_EQ(monitor.Start(dir.path(), fnFileName | fnSize, false), 0);

    Put(dir.filePath("a.wv"), QByteArray(8192, 'a'));
    ASSERT_TRUE(QFile::rename(dir.filePath("a.wv"), dir.filePath("b.wv")));
    ASSERT_TRUE(QFile::remove(dir.filePath("b.wv")));
    ASSERT_TRUE(WaitFor(2, "b.wv"));
    QByteArray lines;
    // The removal of b.wv is the last change made, so its line ends the reading. Output can arrive
    // in pieces of any length, hence the search in everything gathered so far.
    while (!lines.contains("DELETE b.wv")) {
        ASSERT_TRUE(peer.waitForReadyRead(5000)) << lines.toStdString();
        lines += peer.readAllStandardOutput();
    }
    // In monitor mode the peer does not end by itself.
    peer.kill();
    peer.waitForFinished();
    const std::map<QByteArray, int> actions{
        {"CREATE", 1}, {"DELETE", 2}, {"MODIFY", 3}, {"MOVED_FROM", 4}, {"MOVED_TO", 5}};
    std::vector<std::pair<int, QString>> expected;
    for (const QByteArray& line : lines.split('\n')) {
        // The text after the last line end is an empty piece without a blank and is passed over.
        const qsizetype blank = line.indexOf(' ');
        if (blank < 0)
            continue;
        // at() throws on an event name the map lacks, so an unexpected event fails the test
        // instead of being counted as some action.
        const std::pair<int, QString> change(actions.at(line.left(blank)),
                                             QString::fromUtf8(line.mid(blank + 1)));
        // Runs of the same change become one. The kernel may merge equal events that follow each
        // other in a queue, and each of the two readers has its own queue, so one may see MODIFY
        // twice where the other sees it once.
        if (expected.empty() || expected.back() != change)
            expected.push_back(change);
    }
    // The same folding for the monitor's reports, so that both lists are compared in the same
    // form.
    std::vector<std::pair<int, QString>> seen;
    for (const auto& change : Seen())
        if (seen.empty() || seen.back() != change)
            seen.push_back(change);
    EXPECT_EQ(seen, expected);
    // The two lists could agree and both lack the beginning; this fixes that the peer saw the
    // creation.
    EXPECT_EQ(expected.front(), std::make_pair(1, QStringLiteral("a.wv")));
}

} // namespace

namespace {

// One thing the worker told: a change, or an error with its flag and code.
struct FileMonitorReport {
    bool Error = false;
    int Code = 0; // the action, or the error's flag
    // Stays 0 for a change, as Name stays empty for an error, so that comparing all fields works
    // for both kinds.
    unsigned ErrorCode = 0;
    QString Name;
    bool operator==(const FileMonitorReport&) const = default;
};

FileMonitorReport MonitorChange(int action, const QString& name) {
    return {false, action, 0, name};
}

// In the tests below flag 0 goes with EOVERFLOW, changes lost while the watch goes on, and flag 1
// with a failed read or the end of the watch.
FileMonitorReport MonitorError(int flag, unsigned errorCode) {
    return {true, flag, errorCode, {}};
}

// GoogleTest finds this by argument lookup, so it has to stay in the namespace of the type.
// Without it a failed comparison would print the record's raw bytes.
void PrintTo(const FileMonitorReport& r, std::ostream* os) {
    if (r.Error)
        *os << "error " << r.Code << " " << r.ErrorCode;
    else
        *os << "change " << r.Code << " " << r.Name.toStdString();
}

// Records changes and errors in the order the worker tells them; while
// `held`, the worker stays in the first batch it hands over, so the system
// queues everything that happens meanwhile.
class FileMonitorFailureTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // The reports are recorded and announced before the worker waits, so a test can see the
        // first batch while the worker is still held in it. The wait gives the lock free, which
        // lets WaitFor and Reports work meanwhile; with held false it returns at once.
        monitor.SetOnChange([this](const QString&, std::vector<FileNotifyParam>& list) {
            std::unique_lock<std::mutex> g(lock);
            for (const FileNotifyParam& p : list)
                reports.push_back(MonitorChange(p.Action, p.FileName));
            told.notify_all();
            told.wait(g, [this] { return !held; });
        });
        monitor.SetOnError([this](int flag, unsigned errorCode) {
            std::lock_guard<std::mutex> g(lock);
            reports.push_back(MonitorError(flag, errorCode));
            told.notify_all();
        });
    }
    // Released first: if a test ends early with held still true, the worker sits in the closure
    // and a Stop that waits for it would never return.
    void TearDown() override {
        Release();
        monitor.Stop();
    }
    void Release() {
        {
            // The flag changes under the lock, so the change cannot fall between the worker's look
            // at it and its going to sleep. The test and the worker wait on the same condition,
            // hence notify_all: a single wake-up could go to the wrong one.
            std::lock_guard<std::mutex> g(lock);
            held = false;
        }
        told.notify_all();
    }
    // False when it has not been told within 10 s.
    bool WaitFor(const FileMonitorReport& report) {
        std::unique_lock<std::mutex> g(lock);
        return told.wait_for(g, std::chrono::seconds(10), [&] {
            return std::find(reports.begin(), reports.end(), report) != reports.end();
        });
    }
    std::vector<FileMonitorReport> Reports() {
        std::lock_guard<std::mutex> g(lock);
        return reports;
    }
    void Forget() {
        std::lock_guard<std::mutex> g(lock);
        reports.clear();
    }
    // Creates the file without writing, so one call gives one creation and no write. An existing
    // file is left as it is, as there is no O_TRUNC.
    static void Touch(const QString& path) {
        const int fd = ::open(QFile::encodeName(path).constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0) << path.toStdString();
        ::close(fd);
    }

    QTemporaryDir dir;
    std::mutex lock;
    std::condition_variable told;
    bool held = false;
    std::vector<FileMonitorReport> reports;
    CWaveFormFileMonitor monitor; // last: its worker ends before the rest goes
};

TEST_F(FileMonitorFailureTest, AFailedReadIsToldAfterWhatCameBeforeItAndTheWatchGoesOn) {
    const struct {
        // Which call of the read function fails, counted from 1. With 1 the error comes before
        // anything has been read; with 2 the report of a.wv has been read and must be told first.
        int failingCall;
        std::vector<FileMonitorReport> told;
    } cases[] = {
        {1, {MonitorError(1, EIO), MonitorChange(1, "a.wv"), MonitorChange(1, "b.wv")}},
        {2, {MonitorChange(1, "a.wv"), MonitorError(1, EIO), MonitorChange(1, "b.wv")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failingCall);
        const QString folder = dir.filePath(QString::number(c.failingCall));
        ASSERT_TRUE(QDir().mkdir(folder));
        // The worker of the round before has to end before its reports are cleared and the read
        // function is replaced under it.
        monitor.Stop();
        Forget();
        // Shared, because the monitor keeps the function beyond this round of the loop, and
        // atomic, because the worker does the counting.
        auto calls = std::make_shared<std::atomic<int>>(0);
        monitor.SetReadFunction(
            [calls, failing = c.failingCall](int fd, void* buffer, size_t size) -> ssize_t {
                // The failing call never touches the descriptor, so the events stay queued in the
                // kernel. That is why a.wv is still told after the error when the first read
                // fails.
                if (++*calls == failing) {
                    errno = EIO;
                    return -1;
                }
                return ::read(fd, buffer, size);
            });
        ASSERT_EQ(monitor.Start(folder, fnFileName, false), 0);
        Touch(folder + "/a.wv");
        ASSERT_TRUE(WaitFor(MonitorError(1, EIO)));
        ASSERT_TRUE(WaitFor(MonitorChange(1, "a.wv")));
        // Once the worker has waited after the failure, it reads again.
        Touch(folder + "/b.wv");
        ASSERT_TRUE(WaitFor(MonitorChange(1, "b.wv")));
        // Stopped before the comparison, so that the list can no longer grow; its order is what
        // the test is about.
        monitor.Stop();
        EXPECT_EQ(Reports(), c.told);
    }
}

TEST_F(FileMonitorFailureTest, ChangesTheSystemDroppedAreToldAfterTheChangesQueuedBeforeThem) {
    // The limit belongs to the system and differs between machines, so it is read instead of
    // assumed.
    QFile limit(QStringLiteral("/proc/sys/fs/inotify/max_queued_events"));
    ASSERT_TRUE(limit.open(QIODevice::ReadOnly));
    const int queued = limit.readAll().trimmed().toInt();
    ASSERT_GT(queued, 0);
    ASSERT_LE(queued, 1 << 20) << "the system queues too many changes for this test to fill";
    // Set without the lock, as no worker is running yet.
    held = true;
    ASSERT_EQ(monitor.Start(dir.path(), fnFileName, false), 0);
    Touch(dir.filePath("gate"));
    // Once "gate" is told, the worker is held in a batch with that one change, and everything made
    // from here on stays in the kernel's queue.
    ASSERT_TRUE(WaitFor(MonitorChange(1, "gate")));
    // The worker is held: the system queues `queued` changes, then drops the rest.
    for (int i = 0; i < queued + 16; ++i)
        Touch(dir.filePath(QStringLiteral("f%1").arg(i)));
    Release();
    ASSERT_TRUE(WaitFor(MonitorError(0, EOVERFLOW)));
    monitor.Stop();
    const std::vector<FileMonitorReport> seen = Reports();
    // One report for the gate, one for each queued change and a single one for all that was
    // dropped. With a limit of 16384, 16400 files are made and 16386 reports come.
    ASSERT_EQ(seen.size(), size_t(queued) + 2);
    EXPECT_EQ(seen.front(), MonitorChange(1, "gate"));
    EXPECT_EQ(seen.back(), MonitorError(0, EOVERFLOW));
    // Ends the comparison after five wrong reports; one that is missing shifts all that follow,
    // which could print many thousands of lines. File i is expected at i + 1, since the gate is at
    // 0.
    int wrong = 0;
    for (int i = 0; i < queued && wrong < 5; ++i)
        if (seen[size_t(i) + 1] != MonitorChange(1, QStringLiteral("f%1").arg(i))) {
            ++wrong;
            ADD_FAILURE() << "report " << i + 1 << ": " << ::testing::PrintToString(seen[size_t(i) + 1]);
        }
}

TEST_F(FileMonitorFailureTest, AWatchedFolderThatGoesIsToldOnceAndItsSubfoldersAreNot) {
    for (const bool subtree : {false, true}) {
        SCOPED_TRACE(subtree);
        const QString folder = dir.filePath(subtree ? "tree" : "flat");
        // The subfolder exists before Start, so with subtree true it has a watch of its own, and
        // with false it has none. The reports have to be the same in both rounds.
        ASSERT_TRUE(QDir().mkpath(folder + "/sub"));
        monitor.Stop();
        Forget();
        ASSERT_EQ(monitor.Start(folder, fnFileName, subtree), 0);
        Touch(folder + "/a.wv");
        // A subfolder that goes ends its own watch only: later changes still come.
        ASSERT_TRUE(QDir(folder).rmdir("sub"));
        Touch(folder + "/b.wv");
        ASSERT_TRUE(WaitFor(MonitorChange(1, "b.wv")));
        // The folder must be empty before it can be removed, so these two removals are told as
        // changes before the watch ends.
        ASSERT_TRUE(QFile::remove(folder + "/a.wv"));
        ASSERT_TRUE(QFile::remove(folder + "/b.wv"));
        ASSERT_TRUE(QDir(dir.path()).rmdir(QFileInfo(folder).fileName()));
        ASSERT_TRUE(WaitFor(MonitorError(1, ENOENT)));
        // A folder of the same name later is another folder.
        ASSERT_TRUE(QDir().mkdir(folder));
        Touch(folder + "/c.wv");
        // The list after the stop must not hold c.wv: the folder made anew has the old name but is
        // not the one that was watched.
        monitor.Stop();
        // An exact list: it also shows that the end is told once and that the loss of "sub" is
        // neither an error nor, with file names only, a change.
        EXPECT_EQ(Reports(), (std::vector<FileMonitorReport>{
                                 MonitorChange(1, "a.wv"), MonitorChange(1, "b.wv"), MonitorChange(2, "a.wv"),
                                 MonitorChange(2, "b.wv"), MonitorError(1, ENOENT)}));
    }
}

// The watched folder moved away or made unreadable can no longer be
// followed under its name: told once with why, after the changes before it,
// and nothing that happens in it afterwards is told.
TEST_F(FileMonitorFailureTest, AWatchedFolderMovedAwayOrMadeUnreadableIsToldOnceWithWhy) {
    const QString folder = dir.filePath("watched"), moved = dir.filePath("moved");
    const struct {
        const char* what;
        // The code told when the watch ends; 0 stands for a row in which the watch must go on.
        int error;
        // Ends the watch of folder; true when the folder is still there.
        bool (*act)(const QString& folder, const QString& moved);
    } cases[] = {
        {"moved away", ENOENT,
         [](const QString& f, const QString& m) { return QDir().rename(f, m) && QDir().mkdir(f); }},
        {"made unreadable", EACCES,
         [](const QString& f, const QString&) { return ::chmod(QFile::encodeName(f).constData(), 0) == 0; }},
        {"made unlistable", EACCES,
         [](const QString& f, const QString&) {
             // Write and search remain, so files can still be made in the folder, but it can no
             // longer be listed.
             return ::chmod(QFile::encodeName(f).constData(), 0300) == 0;
         }},
        {"given other rights it may read through", 0,
         [](const QString& f, const QString&) {
             // Reading and search are kept and only writing is taken away, which must not end the
             // watch although the rights did change.
             return ::chmod(QFile::encodeName(f).constData(), 0500) == 0;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A folder left under this name would make the rename of the first row fail and would
        // mislead the choice of `later` in the others.
        QDir(moved).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
        monitor.Stop();
        Forget();
        {
            // The worker keeps the rights of the thread that starts it.
            const p9ktest::FileRightsHonoured rights;
            ASSERT_TRUE(rights.Held());
            // The block ends right after this start, so the guard covers the start alone and not
            // the test's own chmod and Touch calls further down.
            ASSERT_EQ(monitor.Start(folder, fnFileName, false), 0);
        }
        Touch(folder + "/a.wv");
        ASSERT_TRUE(WaitFor(MonitorChange(1, "a.wv")));
        ASSERT_TRUE(c.act(folder, moved));
        // After the end: in the moved folder, and in the one of its name.
        const QString later = QDir(moved).exists() ? moved : folder;
        // b.wv is made before the wait for the error, so the list at the end also shows that it
        // was not told once the watch was over.
        Touch(later + "/b.wv");
        if (c.error == 0) {
            ASSERT_TRUE(WaitFor(MonitorChange(1, "b.wv")));
            EXPECT_FALSE(monitor.Ended());
        } else {
            ASSERT_TRUE(WaitFor(MonitorError(1, unsigned(c.error))));
            EXPECT_TRUE(monitor.Ended());
        }
        // Ended() is true only while a watch that ended by itself has not been stopped; Stop
        // clears it in every row.
        monitor.Stop();
        EXPECT_FALSE(monitor.Ended());
        const std::vector<FileMonitorReport> seen = Reports();
        EXPECT_EQ(seen, (std::vector<FileMonitorReport>{MonitorChange(1, "a.wv"),
                                                        c.error == 0 ? MonitorChange(1, "b.wv")
                                                                     : MonitorError(1, unsigned(c.error))}));
        // The rights are given back first, as a folder that cannot be listed could not be emptied.
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
        ASSERT_TRUE(QDir(folder).removeRecursively());
    }
}

} // namespace
