#include "FifoRescue.h"
#include "FileLockHolder.h"
#include "InChild.h"
#include "TestFiles.h"
#include "core/AtomicFile.h"

#include <QFile>
#include <QString>
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <cerrno>
#include <csignal>
#include <grp.h>
#include <unistd.h>
#include <cstring>
#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <string_view>
#include <sched.h>
#include <sys/mount.h>
#include <vector>

using p9ktest::TempFolder;
using p9ktest::WriteFile;

// The bytes of path as a plain stream reads them.
std::string StreamedBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(ReadWholeFile, ReadsRegularFilesOnlyAndSaysSo) {
    TempFolder folder;
    const std::string bytes("a\0b\r\n\xff", 6);
    ASSERT_TRUE(WriteFile(folder.File("data.bin"), bytes));
    ASSERT_TRUE(WriteFile(folder.File("empty"), ""));
    // Larger than a block the large-page allocator maps on its own.
    std::string large(std::size_t(5) << 20, '\0');
    for (std::size_t i = 0; i < large.size(); ++i)
        large[i] = static_cast<char>(i * 131 + i / 4099);
    ASSERT_TRUE(WriteFile(folder.File("large.bin"), large));
    // A kernel file tells no size and still holds bytes.
    const std::string cmdline = StreamedBytes("/proc/self/cmdline");
    ASSERT_FALSE(cmdline.empty());
    struct Case {
        const char* name;
        std::string path;
        size_t cap;
        int result;
        std::string data;
    };
    const Case cases[] = {
        {"bytes as they are", folder.File("data.bin"), 64, 0, bytes},
        {"empty file", folder.File("empty"), 64, 0, ""},
        {"several megabytes", folder.File("large.bin"), large.size(), 0, large},
        {"a file of no told size", "/proc/self/cmdline", 4096, 0, cmdline},
        {"a file of no told size over the cap", "/proc/self/cmdline", cmdline.size() - 1,
         Torvel::kFileTooLarge, ""},
        {"missing file", folder.File("none"), 64, -1, ""},
        // A folder opens like a file; reading it must fail cleanly, not
        // try to make room for its reported end.
        {"folder", folder.File(""), 64, -1, ""},
        {"device", "/dev/zero", 64, -1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string data = "old";
        EXPECT_EQ(Torvel::ReadWholeFile(QString::fromStdString(c.path), data, c.cap), c.result);
        EXPECT_TRUE(data == c.data) << data.size() << " bytes";
        // The same into bytes held in large pages.
        Torvel::CFileBytes held("old");
        EXPECT_EQ(Torvel::ReadWholeFile(QString::fromStdString(c.path), held, c.cap), c.result);
        EXPECT_TRUE(std::string_view(held.data(), held.size()) == c.data) << held.size() << " bytes";
    }
}

// A file larger than the caller's cap is refused by its size before a byte
// is read: a sparse terabyte costs neither time nor memory.
TEST(ReadWholeFile, AFileOverTheCapIsRefusedUnread) {
    TempFolder folder;
    struct Case {
        const char* name;
        long long size;
        size_t cap;
        int result;
    };
    const Case cases[] = {
        {"at the cap", 4096, 4096, 0},
        {"one byte over", 4097, 4096, Torvel::kFileTooLarge},
        {"empty, cap 0", 0, 0, 0},
        {"a sparse terabyte", 1LL << 40, size_t(64) << 20, Torvel::kFileTooLarge},
    };
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.File("sized");
        ASSERT_TRUE(WriteFile(path, ""));
        ASSERT_EQ(::truncate(path.c_str(), c.size), 0);
        std::string data = "old";
        errno = 0;
        EXPECT_EQ(Torvel::ReadWholeFile(QString::fromStdString(path), data, c.cap), c.result);
        EXPECT_EQ(data.size(), c.result == 0 ? size_t(c.size) : 0u);
        if (c.result == Torvel::kFileTooLarge) {
            EXPECT_EQ(errno, EFBIG);
        }
    }
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 16L * 1024) << "KiB";
}

// A FIFO is no file to read: refused at once, never waited on for a writer.
TEST(ReadWholeFile, AFifoIsRefusedWithoutBlocking) {
    TempFolder folder;
    p9ktest::FifoRescue fifo(folder.File("fifo"));
    ASSERT_TRUE(fifo.Made());
    const QString path = QString::fromStdString(fifo.Path());
    std::string data = "old";
    EXPECT_EQ(Torvel::ReadWholeFile(path, data, 64), -1);
    EXPECT_TRUE(data.empty());
    EXPECT_EQ(Torvel::OpenRegularFile(path), -1);
    QFile file(path);
    EXPECT_FALSE(Torvel::OpenRegularFile(file));
    EXPECT_FALSE(fifo.Done()) << "the read blocked on the FIFO";
    // A regular file opens, and reads block as usual.
    ASSERT_TRUE(WriteFile(folder.File("plain"), "abc"));
    QFile plain(QString::fromStdString(folder.File("plain")));
    ASSERT_TRUE(Torvel::OpenRegularFile(plain));
    EXPECT_EQ(plain.readAll(), QByteArray("abc"));
}

namespace {

mode_t AtomicModeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : mode_t(-1);
}

// The temporary files of "target" in the folder: ".target.", 12 characters, ".tmp".
std::vector<std::string> AtomicTemps(const TempFolder& folder) {
    std::vector<std::string> names;
    if (DIR* d = ::opendir(folder.Path().c_str())) {
        while (const dirent* e = ::readdir(d))
            if (const std::string n = e->d_name;
                n.rfind(".target.", 0) == 0 && n.size() == 24 && n.compare(20, 4, ".tmp") == 0)
                names.push_back(folder.File(e->d_name));
        ::closedir(d);
    }
    return names;
}

// A writer of target killed in the middle of a save of 1 MiB (by the
// file-size limit at 4096 bytes, whose signal ends it as a kill would): true
// when it died so.
bool KillWriterMidway(const std::string& target) {
    const pid_t child = ::fork();
    if (child < 0)
        return false;
    if (child == 0) {
        const rlimit fsize{4096, 4096}, core{0, 0};
        ::setrlimit(RLIMIT_CORE, &core);
        ::setrlimit(RLIMIT_FSIZE, &fsize);
        ::signal(SIGXFSZ, SIG_DFL);
        // The limit ends the writer midway: no result comes back to look at.
        (void)Torvel::WriteFileAtomic(QString::fromStdString(target), std::string(1 << 20, 's'));
        ::_exit(0);
    }
    int status = 0;
    return ::waitpid(child, &status, 0) == child && WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ;
}

// Every name in the folder, sorted.
std::vector<std::string> AtomicNamesIn(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* d = ::opendir(folder.c_str())) {
        while (const dirent* e = ::readdir(d))
            if (const std::string n = e->d_name; n != "." && n != "..")
                names.push_back(n);
        ::closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

// A writer killed in the middle of a save leaves its temporary file: it
// already has the target's permissions, so a private file is never readable
// by others while being rewritten, and the next save of the target removes
// it, while a temporary file another writer is still writing stays.
TEST(WriteFileAtomic, TemporaryFilesHaveTheTargetsModeAndStaleOnesGo) {
    TempFolder folder;
    const std::string target = folder.File("target");
    ASSERT_TRUE(WriteFile(target, "old secret"));
    ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
    ASSERT_TRUE(KillWriterMidway(target));
    const std::vector<std::string> left = AtomicTemps(folder);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(p9ktest::ReadFile(left[0]).size(), 4096u);
    EXPECT_EQ(AtomicModeOf(left[0]), mode_t(0600));
    EXPECT_EQ(p9ktest::ReadFile(target), "old secret");

    // A temporary file that a live writer holds locked is not stale.
    const std::string busy = folder.File(".target.0123456789ab.tmp");
    ASSERT_TRUE(WriteFile(busy, "in progress"));
    const int busyFd = ::open(busy.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(busyFd, 0);
    ASSERT_EQ(::flock(busyFd, LOCK_EX), 0);
    // Names of other files stay whatever they look like.
    ASSERT_TRUE(WriteFile(folder.File(".target.tmp"), "x"));
    ASSERT_TRUE(WriteFile(folder.File(".targets.0123456789ab.tmp"), "x"));

    ASSERT_EQ(Torvel::WriteFileAtomic(QString::fromStdString(target), "new secret"), 0);
    EXPECT_EQ(p9ktest::ReadFile(target), "new secret");
    EXPECT_EQ(AtomicModeOf(target), mode_t(0600));
    EXPECT_EQ(AtomicTemps(folder), std::vector<std::string>{busy});
    EXPECT_TRUE(p9ktest::FileExists(folder.File(".target.tmp")));
    EXPECT_TRUE(p9ktest::FileExists(folder.File(".targets.0123456789ab.tmp")));
    ::close(busyFd);
}

// New files get the asked mode (the umask applies unless forced); a forced
// mode replaces an existing file's.
TEST(WriteFileAtomic, NewAndForcedModes) {
    TempFolder folder;
    const mode_t mask = ::umask(022);
    const struct {
        const char* name;
        bool existing;
        mode_t before;
        Torvel::SFileMode mode;
        mode_t after;
    } cases[] = {
        {"new, default", false, 0, {}, 0644},
        {"new, private", false, 0, {0600}, 0600},
        {"existing keeps its own", true, 0640, {0600}, 0640},
        {"existing, forced private", true, 0644, {0600, true}, 0600},
        {"new, forced past the umask", false, 0, {0660, true}, 0660},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.File("f" + std::to_string(n++));
        if (c.existing) {
            ASSERT_TRUE(WriteFile(path, "old"));
            ASSERT_EQ(::chmod(path.c_str(), c.before), 0);
        }
        ASSERT_EQ(Torvel::WriteFileAtomic(QString::fromStdString(path), "new", c.mode), 0);
        EXPECT_EQ(AtomicModeOf(path), c.after);
        EXPECT_EQ(p9ktest::ReadFile(path), "new");
    }
    ::umask(mask);
}

namespace {

// A group the writer may give its files other than its own: nogroup as root,
// else one of its supplementary groups.
gid_t AtomicOtherGroup() {
    if (::geteuid() == 0)
        return 65534;
    gid_t groups[256];
    const int n = ::getgroups(256, groups);
    for (int i = 0; i < n; ++i)
        if (groups[i] != ::getegid())
            return groups[i];
    return static_cast<gid_t>(-1);
}

struct stat AtomicStat(const std::string& path) {
    struct stat st {};
    ::lstat(path.c_str(), &st);
    return st;
}

} // namespace

// A written file keeps its mode, group (and, as root, its owner); a link is
// written through to the file it names and stays a link.
TEST(WriteFileAtomic, KeepsModeGroupOwnerAndWritesThroughLinks) {
    TempFolder folder;
    const gid_t group = AtomicOtherGroup();
    ASSERT_NE(group, static_cast<gid_t>(-1)) << "the writer needs a second group to give files";
    const std::string kept = folder.File("kept");
    ASSERT_TRUE(WriteFile(kept, "keep"));
    ASSERT_EQ(::chown(kept.c_str(), ::geteuid() == 0 ? 65534 : static_cast<uid_t>(-1), group), 0);
    ASSERT_EQ(::chmod(kept.c_str(), 0640), 0);
    const struct stat before = AtomicStat(kept);
    ASSERT_EQ(Torvel::WriteFileAtomic(QString::fromStdString(kept), "AAAAA"), 0);
    const struct stat after = AtomicStat(kept);
    EXPECT_EQ(p9ktest::ReadFile(kept), "AAAAA");
    EXPECT_EQ(after.st_mode & 07777, mode_t(0640));
    EXPECT_EQ(after.st_gid, group);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_NE(after.st_ino, before.st_ino) << "written in place, not renamed over";

    // A relative link to a link to a private file; a link to no file yet.
    ASSERT_EQ(::mkdir(folder.File("data").c_str(), 0700), 0);
    const std::string real = folder.File("data/book");
    ASSERT_TRUE(WriteFile(real, "old"));
    ASSERT_EQ(::chmod(real.c_str(), 0600), 0);
    ASSERT_EQ(::symlink("data/book", folder.File("inner").c_str()), 0);
    ASSERT_EQ(::symlink(folder.File("inner").c_str(), folder.File("outer").c_str()), 0);
    ASSERT_EQ(::symlink("data/later", folder.File("dangling").c_str()), 0);
    ASSERT_EQ(Torvel::WriteFileAtomic(QString::fromStdString(folder.File("outer")), "through"), 0);
    EXPECT_EQ(p9ktest::ReadFile(real), "through");
    EXPECT_EQ(AtomicModeOf(real), mode_t(0600));
    EXPECT_TRUE(S_ISLNK(AtomicStat(folder.File("outer")).st_mode));
    EXPECT_TRUE(S_ISLNK(AtomicStat(folder.File("inner")).st_mode));
    ASSERT_EQ(Torvel::WriteFileAtomic(QString::fromStdString(folder.File("dangling")), "new"), 0);
    EXPECT_TRUE(S_ISLNK(AtomicStat(folder.File("dangling")).st_mode));
    EXPECT_EQ(p9ktest::ReadFile(folder.File("data/later")), "new");
    // A loop of links is refused.
    ASSERT_EQ(::symlink("loop", folder.File("loop").c_str()), 0);
    EXPECT_EQ(Torvel::WriteFileAtomic(QString::fromStdString(folder.File("loop")), "x"), -1);
    EXPECT_EQ(errno, ELOOP);
}

// What the writer may not replace is refused, nothing written, and the
// failure names the file, the folder or the lock file it concerns. Read-only
// is read from the mode bits: root could write anything.
TEST(WriteFileAtomic, RefusesWhatItMayNotReplace) {
    TempFolder folder;
    const std::string file = folder.File("book");
    const std::string closed = folder.File("closed");
    ASSERT_EQ(::mkdir(closed.c_str(), 0700), 0);
    const std::string inClosed = closed + "/book";
    const std::string office = folder.File("office");
    const std::string officeLock = folder.File(".~lock.office#");
    const std::string held = folder.File("held");
    const std::string flocked = folder.File("flocked");
    p9ktest::FifoRescue fifo(folder.File("fifo"));
    ASSERT_TRUE(fifo.Made());
    const struct {
        const char* name;
        std::string path;
        int err;
        std::string failed;
    } cases[] = {
        {"read-only file", file, EACCES, file},
        {"file in a read-only folder", inClosed, EACCES, closed},
        {"file an office program has open", office, EBUSY, officeLock},
        {"file another process locked", held, EBUSY, held},
        {"file another process holds an flock on", flocked, EBUSY, flocked},
        {"FIFO", fifo.Path(), EINVAL, fifo.Path()},
        {"folder", closed, EISDIR, closed},
    };
    for (const std::string& f : {file, inClosed, office, held, flocked})
        ASSERT_TRUE(WriteFile(f, "keep"));
    ASSERT_TRUE(WriteFile(officeLock, ",someone,host,15.12.2026 10:00,/home/someone/.config/office;"));
    ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
    ASSERT_EQ(::chmod(closed.c_str(), 0555), 0);
    const p9ktest::FileLockPair locks(held, flocked);
    ASSERT_TRUE(locks.Locked());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QString failed;
        errno = 0;
        EXPECT_EQ(Torvel::WriteFileAtomic(QString::fromStdString(c.path), "AAAAA", {}, &failed), -1);
        EXPECT_EQ(errno, c.err) << std::strerror(errno);
        EXPECT_EQ(failed.toStdString(), c.failed);
        if (c.path != closed && c.path != fifo.Path()) {
            EXPECT_EQ(p9ktest::ReadFile(c.path), "keep");
        }
    }
    EXPECT_FALSE(fifo.Done()) << "the write blocked on the FIFO";
    struct stat st {};
    EXPECT_TRUE(::lstat(fifo.Path().c_str(), &st) == 0 && S_ISFIFO(st.st_mode));
    ::chmod(closed.c_str(), 0700);
    // Gone the lock and the lock file, the same files are written.
    ASSERT_EQ(::unlink(officeLock.c_str()), 0);
    EXPECT_EQ(Torvel::WriteFileAtomic(QString::fromStdString(office), "AAAAA"), 0);
    EXPECT_EQ(Torvel::WriteFileAtomic(QString::fromStdString(inClosed), "AAAAA"), 0);
    EXPECT_EQ(p9ktest::ReadFile(office), "AAAAA");
}

// A shared flock another process holds keeps the file as the other kinds of
// lock do: refused, naming the file, nothing written. A writer's own file,
// just renamed over the target and not yet closed, holds no other writer
// off: two processes saving the same file by turns all succeed.
TEST(WriteFileAtomic, ASharedFlockHoldsTheFile) {
    TempFolder folder;
    const std::string file = folder.File("read");
    ASSERT_TRUE(WriteFile(file, "keep"));
    {
        const p9ktest::FileLockHolder reader(file, p9ktest::LockKind::SharedFlock);
        ASSERT_TRUE(reader.Locked());
        QString failed;
        errno = 0;
        EXPECT_EQ(Torvel::WriteFileAtomic(QString::fromStdString(file), "AAAAA", {}, &failed), -1);
        EXPECT_EQ(errno, EBUSY) << std::strerror(errno);
        EXPECT_EQ(failed.toStdString(), file);
        EXPECT_EQ(p9ktest::ReadFile(file), "keep");
    }
    const auto saves = [&file] {
        int failures = 0;
        for (int i = 0; i < 100; ++i)
            failures +=
                Torvel::WriteFileAtomic(QString::fromStdString(file), "save " + std::to_string(i)) != 0;
        return std::to_string(failures) + " failed";
    };
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(saves() == "0 failed" ? 0 : 1);
    ASSERT_GT(child, 0);
    EXPECT_EQ(saves(), "0 failed");
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other writer's saves failed";
}

// Names up to the file system's limit of 255 bytes are saved, new and over
// an existing file, however little room they leave for a temporary name; a
// writer of such a name killed midway leaves a temporary file that the next
// save of that name removes, and a save of another long name sharing all but
// its last byte leaves alone.
TEST(WriteFileAtomic, NamesUpToTheLimitAreSavedAndTheirStaleTemporariesGo) {
    TempFolder folder;
    std::string cyrillic;
    for (int i = 0; i < 127; ++i)
        cyrillic += "ж";
    const std::string one = std::string(254, 'd') + "1", two = std::string(254, 'd') + "2";
    const std::vector<std::string> names = {
        std::string(237, 'a'), std::string(238, 'b'), std::string(255, 'c'), cyrillic + "z", one, two};
    for (const std::string& name : names) {
        SCOPED_TRACE(std::to_string(name.size()) + " bytes: " + name.substr(0, 4));
        ASSERT_LE(name.size(), 255u);
        const QString path = QString::fromStdString(folder.File(name));
        errno = 0;
        EXPECT_EQ(Torvel::WriteFileAtomic(path, "new"), 0) << std::strerror(errno);
        EXPECT_EQ(Torvel::WriteFileAtomic(path, "again"), 0) << std::strerror(errno);
        EXPECT_EQ(p9ktest::ReadFile(folder.File(name)), "again");
    }
    std::vector<std::string> sorted = names;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(AtomicNamesIn(folder.Path()), sorted);

    ASSERT_TRUE(KillWriterMidway(folder.File(one)));
    EXPECT_EQ(AtomicNamesIn(folder.Path()).size(), names.size() + 1) << "no temporary file left";
    ASSERT_EQ(Torvel::WriteFileAtomic(QString::fromStdString(folder.File(two)), "two"), 0);
    EXPECT_EQ(AtomicNamesIn(folder.Path()).size(), names.size() + 1) << "another name's temporary went";
    ASSERT_EQ(Torvel::WriteFileAtomic(QString::fromStdString(folder.File(one)), "one"), 0);
    EXPECT_EQ(AtomicNamesIn(folder.Path()), sorted);
    EXPECT_EQ(p9ktest::ReadFile(folder.File(one)), "one");
}

namespace {

// The folder read-only in a mount namespace of the child's own.
bool AtomicMountReadOnly(const std::string& folder) {
    return ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           ::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
           ::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
}

} // namespace

// A lock on a file its owner may write but not read (0200) is seen as on any
// other, and a read-only file system is told as such, naming the folder; the
// file keeps its bytes. The writer is an ordinary user (as root, the test
// makes its writer one) and the file system is made read-only in a mount
// namespace of the writer's own: both run in a child.
TEST(WriteFileAtomic, LocksOnWriteOnlyFilesAndReadOnlyFileSystemsAreTold) {
    TempFolder folder;
    const bool root = ::geteuid() == 0;
    ASSERT_EQ(::chmod(folder.Path().c_str(), 0711), 0);
    const std::string own = folder.File("own"), locked = own + "/locked", flocked = own + "/flocked",
                      frozen = folder.File("frozen"), onFrozen = frozen + "/book";
    ASSERT_EQ(::mkdir(own.c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(frozen.c_str(), 0700), 0);
    for (const std::string& f : {locked, flocked, onFrozen})
        ASSERT_TRUE(WriteFile(f, "keep"));
    for (const std::string& f : {own, locked, flocked})
        ASSERT_EQ(root ? ::chown(f.c_str(), 65534, 65534) : 0, 0);
    for (const std::string& f : {locked, flocked})
        ASSERT_EQ(::chmod(f.c_str(), 0200), 0);
    const p9ktest::FileLockPair locks(locked, flocked);
    ASSERT_TRUE(locks.Locked());
    const struct {
        const char* name;
        std::function<bool()> prepare;
        std::string path;
        int err;
        std::string failed;
    } cases[] = {
        {"write-only file under a POSIX lock", p9ktest::BecomeNobody, locked, EBUSY, locked},
        {"write-only file under an flock", p9ktest::BecomeNobody, flocked, EBUSY, flocked},
        {"file on a read-only file system", [&] { return AtomicMountReadOnly(frozen); }, onFrozen, EROFS,
         frozen},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string told = p9ktest::InChild(c.prepare, [&] {
            QString failed;
            errno = 0;
            const int result = Torvel::WriteFileAtomic(QString::fromStdString(c.path), "AAAAA", {}, &failed);
            return std::to_string(result) + " " + std::strerror(errno) + " " + failed.toStdString();
        });
        EXPECT_EQ(told, "-1 " + std::string(std::strerror(c.err)) + " " + c.failed);
        EXPECT_EQ(p9ktest::ReadFile(c.path), "keep");
    }
}

namespace {

// A writer of another user: its user, its primary group and its groups.
struct SAtomicWriter {
    uid_t uid;
    gid_t gid;
    std::vector<gid_t> groups;
};

bool AtomicBecome(const SAtomicWriter& w) {
    return ::setgroups(w.groups.size(), w.groups.data()) == 0 && ::setgid(w.gid) == 0 && ::setuid(w.uid) == 0;
}

// Owner, group, mode, links and inode of a file, and its bytes.
std::string AtomicKept(const std::string& path) {
    const struct stat st = AtomicStat(path);
    char text[96];
    std::snprintf(text, sizeof text, "%u:%u %04o links %u ino %llu ", static_cast<unsigned>(st.st_uid),
                  static_cast<unsigned>(st.st_gid), static_cast<unsigned>(st.st_mode & 07777),
                  static_cast<unsigned>(st.st_nlink), static_cast<unsigned long long>(st.st_ino));
    return text + p9ktest::ReadFile(path);
}

} // namespace

// Saves a rename cannot make without changing what the file is: written by
// its owner who is no member of its group, by a member of its group who is
// not its owner, or through one of its hard links. Each keeps owner, group,
// mode, links and inode (written in place), gets the new bytes under every
// name, and leaves nothing beside it. The writers are other users, made in
// children of the test, which makes them as root.
TEST(WriteFileAtomic, OwnerGroupAndLinksARenameWouldChangeAreKept) {
    ASSERT_EQ(::geteuid(), 0u) << "the test makes writers of other users and groups, as root";
    TempFolder folder;
    ASSERT_EQ(::chmod(folder.Path().c_str(), 0711), 0);
    const std::string shared = folder.File("shared");
    ASSERT_EQ(::mkdir(shared.c_str(), 0777), 0);
    ASSERT_EQ(::chmod(shared.c_str(), 0777), 0);
    const SAtomicWriter owner{4001, 4001, {4001}}, member{4002, 4002, {4002, 4100}}, root{0, 0, {0}};
    const struct {
        const char* name;
        SAtomicWriter writer;
        uid_t uid;
        gid_t gid;
        mode_t mode;
        bool linked;
    } cases[] = {
        {"owner outside the file's group", owner, 4001, 4100, 0660, false},
        {"group member, not the owner", member, 4001, 4100, 0660, false},
        {"a hard-linked file, by its owner", owner, 4001, 4001, 0640, true},
        {"a hard-linked file, by root", root, 4001, 4100, 0664, true},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = shared + "/book" + std::to_string(n),
                          other = shared + "/other" + std::to_string(n);
        ++n;
        ASSERT_TRUE(WriteFile(file, "old bytes"));
        ASSERT_EQ(::chown(file.c_str(), c.uid, c.gid), 0);
        ASSERT_EQ(::chmod(file.c_str(), c.mode), 0);
        if (c.linked) {
            ASSERT_EQ(::link(file.c_str(), other.c_str()), 0);
        }
        const std::string before = AtomicKept(file);
        const std::string told = p9ktest::InChild(
            [&] { return AtomicBecome(c.writer); },
            [&] {
                QString failed;
                const int result = Torvel::WriteFileAtomic(QString::fromStdString(file), "new", {}, &failed);
                return std::to_string(result) + " " + failed.toStdString();
            });
        EXPECT_EQ(told, "0 ");
        EXPECT_EQ(AtomicKept(file), before.substr(0, before.size() - 9) + "new");
        if (c.linked) {
            EXPECT_EQ(AtomicKept(other), AtomicKept(file));
        }
        std::vector<std::string> names = {"book" + std::to_string(n - 1)};
        if (c.linked)
            names.push_back("other" + std::to_string(n - 1));
        std::vector<std::string> left;
        for (const std::string& name : AtomicNamesIn(shared))
            if (name.find(std::to_string(n - 1)) != std::string::npos)
                left.push_back(name);
        EXPECT_EQ(left, names);
    }
}

// A save in place that fails midway (here at the file-size limit) puts the
// old bytes back, links and all, and leaves no copy behind.
TEST(WriteFileAtomic, AFailedSaveInPlaceLeavesTheOldBytes) {
    TempFolder folder;
    const std::string file = folder.File("book"), other = folder.File("other");
    const std::string old = p9ktest::Repeated("old line\n", 300);
    ASSERT_TRUE(WriteFile(file, old));
    ASSERT_EQ(::link(file.c_str(), other.c_str()), 0);
    const std::string before = AtomicKept(file);
    const std::string told = p9ktest::InChild(
        [] {
            const rlimit fsize{4096, 4096};
            ::signal(SIGXFSZ, SIG_IGN);
            return ::setrlimit(RLIMIT_FSIZE, &fsize) == 0;
        },
        [&] {
            QString failed;
            errno = 0;
            const int result =
                Torvel::WriteFileAtomic(QString::fromStdString(file), std::string(1 << 20, 'n'), {}, &failed);
            return std::to_string(result) + " " + std::strerror(errno) + " " + failed.toStdString();
        });
    EXPECT_EQ(told, "-1 " + std::string(std::strerror(EFBIG)) + " " + file);
    EXPECT_EQ(AtomicKept(file), before);
    EXPECT_EQ(AtomicKept(other), before);
    EXPECT_EQ(AtomicNamesIn(folder.Path()), (std::vector<std::string>{"book", "other"}));
}

// The reason line of a failure: the system's text and the path, except that
// a FIFO or a device refused as no regular file (EINVAL) is said so in words,
// which "invalid argument" does not tell the operator.
TEST(FileFailureText, SaysThatAFifoOrADeviceIsNoRegularFile) {
    p9ktest::TempFolder dir;
    const std::string regular = dir.File("regular");
    ASSERT_TRUE(WriteFile(regular, "x"));
    p9ktest::FifoRescue fifo(dir.File("fifo"));
    ASSERT_TRUE(fifo.Made());
    const std::string device = dir.File("device");
    ASSERT_EQ(::symlink("/dev/null", device.c_str()), 0);
    const std::string notRegular = "Это не обычный файл: ";
    const struct {
        const char* name;
        int err;
        std::string path;
        std::string text;
    } cases[] = {
        {"FIFO", EINVAL, fifo.Path(), notRegular + fifo.Path()},
        {"link to a device", EINVAL, device, notRegular + device},
        {"regular file, invalid argument", EINVAL, regular,
         std::string(std::strerror(EINVAL)) + ": " + regular},
        {"FIFO, access denied", EACCES, fifo.Path(), std::string(std::strerror(EACCES)) + ": " + fifo.Path()},
        {"no error", 0, regular, regular},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Torvel::FileFailureText(c.err, QString::fromStdString(c.path)).toStdString(), c.text);
    }
    EXPECT_FALSE(fifo.Done()) << "reading the reason blocked on the FIFO";
}
