#include "core/AtomicFile.h"

#include "core/Translate.h"
#include "text/FormatString.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <vector>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <string>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Torvel {
namespace {

bool WriteAll(int fd, const char* p, size_t n) {
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

// The folder (with its slash, empty for the current one) and the name of target.
void SplitTarget(const std::string& target, std::string& dir, std::string& base) {
    const size_t slash = target.rfind('/');
    dir = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    base = slash == std::string::npos ? target : target.substr(slash + 1);
}

// A temporary name adds 18 bytes to its stem: "." + stem + "." + 12 hex
// digits + ".tmp".
constexpr size_t kTempNameExtra = 18;

// The stem of target's temporary names: its own name, or, when that leaves
// no room under the folder's limit on a name, the name's head (cut where a
// character starts) and "~" with 8 hex digits of the whole name, so long
// names that share their head keep their temporaries apart.
std::string TempStem(const std::string& dir, const std::string& base) {
    long limit = ::pathconf(dir.empty() ? "." : dir.c_str(), _PC_NAME_MAX);
    if (limit < 64)
        limit = limit < 0 ? NAME_MAX : 64;
    const size_t room = static_cast<size_t>(limit) - kTempNameExtra;
    if (base.size() <= room)
        return base;
    std::uint32_t digest = 2166136261u; // FNV-1a
    for (const char c : base)
        digest = (digest ^ static_cast<unsigned char>(c)) * 16777619u;
    char tail[16];
    std::snprintf(tail, sizeof tail, "~%08x", static_cast<unsigned>(digest));
    size_t cut = room - 9;
    while (cut > 0 && (static_cast<unsigned char>(base[cut]) & 0xC0) == 0x80)
        --cut;
    return base.substr(0, cut) + tail;
}

// The temporary names of the stem: "." + stem + "." + 12 hex digits + ".tmp".
bool IsTempOf(const std::string& name, const std::string& stem) {
    const std::string head = "." + stem + ".";
    if (name.size() != head.size() + 12 + 4 || name.compare(0, head.size(), head) != 0 ||
        name.compare(name.size() - 4, 4, ".tmp") != 0)
        return false;
    for (size_t i = head.size(); i < head.size() + 12; ++i)
        if (!std::isxdigit(static_cast<unsigned char>(name[i])))
            return false;
    return true;
}

// A writer marks its temporary file as alive with a read lock of its own
// open file on one byte far past any data, held until the file (the target
// by then) is closed; a kill releases it. The byte lies outside what the
// check for another process's lock on a target looks at, so a writer that
// has just renamed its file over the target holds no other writer off, and
// any flock on a target is someone else's.
constexpr off_t kLiveMark = 0x7FFFFFFFFFFFFFF0;

// The one byte of the mark, as a lock of the given type.
struct flock MarkByte(short type) {
    struct flock mark {};
    mark.l_type = type;
    mark.l_whence = SEEK_SET;
    mark.l_start = kLiveMark;
    mark.l_len = 1;
    return mark;
}

bool MarkAlive(int fd) {
    struct flock mark = MarkByte(F_RDLCK);
    return ::fcntl(fd, F_OFD_SETLK, &mark) == 0;
}

// Whether another open file holds the mark (or, as writers before the mark
// did, an flock) on the temporary file fd.
bool MarkedAlive(int fd) {
    struct flock probe = MarkByte(F_WRLCK);
    if (::fcntl(fd, F_OFD_GETLK, &probe) != 0 || probe.l_type != F_UNLCK)
        return true;
    return ::flock(fd, LOCK_EX | LOCK_NB) != 0;
}

// A temporary file of ours that no writer marks alive was left by a writer
// that died, and goes.
void RemoveStaleTemps(const std::string& dir, const std::string& stem) {
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (!d)
        return;
    while (const dirent* e = ::readdir(d)) {
        if (!IsTempOf(e->d_name, stem))
            continue;
        const std::string name = dir + e->d_name;
        const int fd = ::open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat st;
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && !MarkedAlive(fd))
            ::unlink(name.c_str());
        ::close(fd);
    }
    ::closedir(d);
}

// A name beside the target: dir + "." + stem + "." + 12 hex digits + ext.
std::string BesideName(const std::string& dir, const std::string& stem, const char* ext, int attempt) {
    unsigned long long r = 0;
    if (getrandom(&r, sizeof r, 0) != static_cast<ssize_t>(sizeof r))
        r = static_cast<unsigned long long>(getpid()) * 1000003u + static_cast<unsigned>(attempt);
    char suffix[24];
    std::snprintf(suffix, sizeof suffix, ".%012llx", r & 0xFFFFFFFFFFFFull);
    return dir + "." + stem + suffix + ext;
}

// A new file in dir with a name of BesideName, created exclusively (never an
// existing FIFO or link) with createMode (the umask applies).
int CreateBeside(const std::string& dir, const std::string& stem, const char* ext, std::string& name,
                 mode_t createMode) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = BesideName(dir, stem, ext, attempt);
        int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, createMode);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

// The temporary file of a save, marked alive while it is written. It is
// made without a name and marked before it gets one, so another writer's
// sweep of stale temporary files never finds it unmarked; where the file
// system makes no unnamed files, it is named at once and marked after.
int CreateTemp(const std::string& dir, const std::string& stem, std::string& name, mode_t createMode) {
    const int unnamed = ::open(dir.empty() ? "." : dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, createMode);
    if (unnamed >= 0) {
        MarkAlive(unnamed);
        char self[40];
        std::snprintf(self, sizeof self, "/proc/self/fd/%d", unnamed);
        for (int attempt = 0; attempt < 100; ++attempt) {
            name = BesideName(dir, stem, ".tmp", attempt);
            if (::linkat(AT_FDCWD, self, AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
                return unnamed;
            if (errno != EEXIST)
                break;
        }
        ::close(unnamed);
    }
    const int fd = CreateBeside(dir, stem, ".tmp", name, createMode);
    if (fd >= 0)
        MarkAlive(fd);
    return fd;
}

// Follows target through its symbolic links to the name of the file they
// lead to (which need not exist yet).
bool FollowLinks(std::string& target) {
    for (int hop = 0; hop < 40; ++hop) {
        struct stat st;
        if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return true;
        std::string link(PATH_MAX, '\0');
        const ssize_t n = ::readlink(target.c_str(), link.data(), link.size());
        if (n < 0)
            return false;
        if (n == 0 || static_cast<size_t>(n) >= link.size()) {
            errno = n == 0 ? ENOENT : ENAMETOOLONG;
            return false;
        }
        link.resize(static_cast<size_t>(n));
        if (link[0] != '/') {
            std::string dir, base;
            SplitTarget(target, dir, base);
            link = dir + link;
        }
        target = link;
    }
    errno = ELOOP;
    return false;
}

// 0 when the writer may replace what st describes, else why not: a read-only
// file system (EROFS), no write access, or its owner made it read-only
// (EACCES; read from the mode bits too, as root could write it anyway).
int WriteRefusal(const std::string& path, const struct stat& st) {
    if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0)
        return errno;
    return st.st_mode & S_IWUSR ? 0 : EACCES;
}

// Another process's lock on target (a traditional or an open-file lock, or
// an flock of either kind), or an office program's lock file beside it: the path
// that holds it. A file the writer may write but not read is opened for
// writing to look, changing nothing.
bool LockedBy(const std::string& target, std::string& holder) {
    constexpr int kFlags = O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC;
    int fd = ::open(target.c_str(), O_RDONLY | kFlags);
    if (fd < 0 && errno == EACCES)
        fd = ::open(target.c_str(), O_WRONLY | kFlags);
    if (fd >= 0) {
        struct flock probe {};
        probe.l_type = F_WRLCK;
        probe.l_whence = SEEK_SET;
        probe.l_len = kLiveMark; // up to a writer's own mark
        bool held = ::fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
        // Any flock, shared or exclusive, is another process's: a shared
        // one shows only as an exclusive one that cannot be taken. Another
        // writer looking the same way holds it a moment only.
        for (int look = 0; !held && look < 5; ++look) {
            if (::flock(fd, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK)
                break;
            held = look == 4;
            if (!held) {
                const timespec moment{0, 1000000};
                ::nanosleep(&moment, nullptr);
            }
        }
        ::close(fd);
        if (held) {
            holder = target;
            return true;
        }
    }
    std::string dir, base;
    SplitTarget(target, dir, base);
    struct stat st;
    if (const std::string lock = dir + ".~lock." + base + "#"; ::lstat(lock.c_str(), &st) == 0) {
        holder = lock;
        return true;
    }
    return false;
}

// Whether the writer is a member of group g.
bool InGroup(gid_t g) {
    if (g == ::getegid())
        return true;
    const int n = ::getgroups(0, nullptr);
    if (n <= 0)
        return false;
    std::vector<gid_t> groups(static_cast<size_t>(n));
    const int got = ::getgroups(n, groups.data());
    return got > 0 && std::find(groups.begin(), groups.begin() + got, g) != groups.begin() + got;
}

// Whether a new file renamed over st would keep what st has that a save must
// not change: its owner, its group (unless the mode forces one) and its other
// names (hard links). Only root gives a file away; the writer gives a group
// it is a member of.
bool RenameKeeps(const struct stat& st, const SFileMode& mode) {
    if (st.st_nlink > 1)
        return false;
    if (::geteuid() == 0)
        return true;
    return st.st_uid == ::geteuid() && (mode.Force || InGroup(st.st_gid));
}

bool PwriteAll(int fd, const char* p, size_t n) {
    off_t at = 0;
    while (n > 0) {
        const ssize_t w = ::pwrite(fd, p, n, at);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += w;
        at += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

// Copies the whole of from into to (both from their start), to's length made
// from's, and flushes to to disk.
bool CopyWhole(int from, int to) {
    char buf[65536];
    off_t at = 0;
    for (;;) {
        const ssize_t n = ::pread(from, buf, sizeof buf, at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::pwrite(to, buf + done, static_cast<size_t>(n - done), at + done);
            if (w < 0 && errno != EINTR)
                return false;
            done += w > 0 ? w : 0;
        }
        at += n;
    }
    return ::ftruncate(to, at) == 0 && ::fsync(to) == 0;
}

int Fail(int err, const std::string& what, QString* failedPath);

// The save of a file whose owner, group or other links a rename would not
// keep: the data goes into the file itself. Its old bytes are copied aside
// first (".<stem>.<12 hex digits>.old" beside it, the writer's only), and a
// write that fails puts them back; the copy goes once the new bytes are on
// disk. A copy that could not be put back stays, and the failure names it.
// The file is locked against other writers meanwhile.
int WriteInPlace(const std::string& target, const struct stat& st, const std::string& dir,
                 const std::string& stem, const std::string& folder, const std::string& data,
                 const SFileMode& mode, QString* failedPath) {
    const int fd = ::open(target.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return Fail(errno, target, failedPath);
    struct stat now {};
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_len = kLiveMark;
    int err = 0;
    if (::fstat(fd, &now) != 0)
        err = errno;
    else if (now.st_dev != st.st_dev || now.st_ino != st.st_ino || !S_ISREG(now.st_mode))
        err = EBUSY; // replaced since it was looked at
    else if (::fcntl(fd, F_OFD_SETLK, &lock) != 0)
        err = EBUSY;
    else if (mode.Force &&
             (::fchmod(fd, mode.Mode & 07777) != 0 ||
              (mode.Group >= 0 && ::fchown(fd, static_cast<uid_t>(-1), static_cast<gid_t>(mode.Group)) != 0)))
        err = errno;
    if (err) {
        ::close(fd);
        return Fail(err, target, failedPath);
    }
    std::string aside;
    const int copy = CreateBeside(dir, stem, ".old", aside, 0600);
    if (copy < 0) {
        err = errno;
        ::close(fd);
        return Fail(err, err == EACCES || err == EROFS ? folder : target, failedPath);
    }
    if (!CopyWhole(fd, copy)) {
        err = errno;
        ::close(copy);
        ::unlink(aside.c_str());
        ::close(fd);
        return Fail(err, target, failedPath);
    }
    if (!PwriteAll(fd, data.data(), data.size()) || ::ftruncate(fd, static_cast<off_t>(data.size())) != 0 ||
        ::fsync(fd) != 0)
        err = errno;
    // Put back, the old bytes need no more room than they had.
    const bool restored = !err || CopyWhole(copy, fd);
    ::close(copy);
    ::close(fd);
    if (restored)
        ::unlink(aside.c_str());
    if (err)
        return Fail(err, restored ? target : aside, failedPath);
    return 0;
}

// An absolute name for a failure message; the current folder for "".
QString FailedName(const std::string& path) {
    return QFileInfo(QFile::decodeName(path.empty() ? std::string(".").c_str() : path.c_str()))
        .absoluteFilePath();
}

int Fail(int err, const std::string& what, QString* failedPath) {
    if (failedPath)
        *failedPath = FailedName(what);
    errno = err;
    return -1;
}

} // namespace

int WriteFileAtomic(const QString& path, const std::string& data, const SFileMode& mode,
                    QString* failedPath) {
    std::string target = QFile::encodeName(path).toStdString();
    if (target.empty())
        return Fail(ENOENT, target, failedPath);
    // A link is written through: the file it names is replaced, the link kept.
    if (std::string named = target; FollowLinks(named)) {
        std::string holder;
        if (named != target && LockedBy(target, holder))
            return Fail(EBUSY, holder, failedPath);
        target = named;
    } else {
        return Fail(errno, target, failedPath);
    }
    std::string dir, base;
    SplitTarget(target, dir, base);
    const std::string folder =
        dir.empty() ? std::string(".") : dir.substr(0, dir.size() > 1 ? dir.size() - 1 : 1);
    // What stands at the name is looked at before its folder: a device or a
    // FIFO (a link to /dev/zero, say) is refused for what it is, whoever
    // writes, not for a folder such as /dev that only root may write.
    struct stat st;
    const bool exists = ::lstat(target.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode))
        return Fail(S_ISDIR(st.st_mode) ? EISDIR : EINVAL, target, failedPath);
    struct stat dst;
    if (::stat(folder.c_str(), &dst) != 0)
        return Fail(errno, folder, failedPath);
    if (const int refusal = WriteRefusal(folder, dst))
        return Fail(refusal, folder, failedPath);
    if (exists) {
        if (const int refusal = WriteRefusal(target, st))
            return Fail(refusal, target, failedPath);
    }
    if (std::string holder; LockedBy(target, holder))
        return Fail(EBUSY, holder, failedPath);
    const std::string stem = TempStem(dir, base);
    RemoveStaleTemps(dir, stem);
    if (exists && !RenameKeeps(st, mode))
        return WriteInPlace(target, st, dir, stem, folder, data, mode, failedPath);
    // The temporary file gets its final owner, group and permissions before
    // any data: created with the owner's part of them only, then given the
    // group and widened while still empty.
    mode_t finalMode = 0;
    bool chmodNeeded = true;
    if (mode.Force)
        finalMode = mode.Mode & 07777;
    else if (exists)
        finalMode = st.st_mode & 07777;
    else
        chmodNeeded = false; // created with the new-file mode, the umask applied
    std::string temp;
    int fd = CreateTemp(dir, stem, temp, chmodNeeded ? finalMode & 0700 : mode.Mode & 07777);
    if (fd < 0)
        return Fail(errno, errno == ENOENT || errno == EACCES || errno == EROFS ? folder : target,
                    failedPath);
    int err = 0;
    struct stat tst;
    if (::fstat(fd, &tst) != 0) {
        err = errno;
    } else if (mode.Force) {
        // The group forced; as root, the owner an existing file had.
        const uid_t owner = exists && ::geteuid() == 0 ? st.st_uid : static_cast<uid_t>(-1);
        const gid_t group = mode.Group >= 0 ? static_cast<gid_t>(mode.Group) : static_cast<gid_t>(-1);
        if ((mode.Group >= 0 || owner != static_cast<uid_t>(-1)) && ::fchown(fd, owner, group) != 0)
            err = errno;
    } else if (exists && (tst.st_gid != st.st_gid || tst.st_uid != st.st_uid)) {
        // The owner (only root gives one) and a group the writer is a
        // member of: RenameKeeps let no other case come here.
        const uid_t owner = ::geteuid() == 0 ? st.st_uid : static_cast<uid_t>(-1);
        if (::fchown(fd, owner, st.st_gid) != 0)
            err = errno;
    }
    if (!err && chmodNeeded && ::fchmod(fd, finalMode) != 0)
        err = errno;
    else if (!err && !WriteAll(fd, data.data(), data.size()))
        err = errno;
    else if (!err && ::fsync(fd) != 0)
        err = errno;
    // The rename comes before the close, so the lock holds until the
    // temporary name is gone; the data is on disk by then.
    if (!err && ::rename(temp.c_str(), target.c_str()) != 0)
        err = errno;
    ::close(fd);
    if (err) {
        ::unlink(temp.c_str());
        return Fail(err, target, failedPath);
    }
    // Make the rename itself durable; a failure here loses nothing.
    int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return 0;
}

QString FileFailureReason(int err, const QString& path) {
    // A FIFO or a device is refused as an invalid argument, which tells the
    // operator nothing: the reason is said in words.
    struct stat st {};
    if (err == EINVAL && ::stat(QFile::encodeName(path).constData(), &st) == 0 && !S_ISREG(st.st_mode) &&
        !S_ISDIR(st.st_mode))
        return _("Это не обычный файл");
    return QString::fromLocal8Bit(std::strerror(err));
}

QString FileFailureText(int err, const QString& path) {
    if (err == 0)
        return path;
    return FileFailureReason(err, path) + QStringLiteral(": ") + path;
}

QString FileReadFailureText(int readResult, int err, const QString& path, size_t maxBytes) {
    if (readResult == kFileTooLarge)
        return FormatString(_("Файл \"%0\" больше %1 байт и не будет прочитан."), path,
                            QString::number(maxBytes));
    return FileFailureText(err, path);
}

int OpenRegularFile(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    // Without O_NONBLOCK, opening a FIFO waits for a writer for ever.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        // A folder is told as one, as the write tells it.
        const int err = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        ::close(fd);
        errno = err;
        return -1;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

bool OpenRegularFile(QFile& file) {
    const int fd = OpenRegularFile(file.fileName());
    if (fd < 0)
        return false;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
}

namespace {

// The regular file at path opened for a whole read, its size in size: the
// descriptor, -1 when it cannot be opened or is no regular file (a folder
// opens too, and its reported end is no size to make room for; a FIFO would
// block), or kFileTooLarge (errno EFBIG) when its size alone is over the cap:
// a sparse file of a terabyte costs nothing.
int OpenForWholeRead(const QString& path, size_t maxBytes, size_t& size) {
    const int fd = OpenRegularFile(path);
    if (fd < 0)
        return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int err = errno;
        ::close(fd);
        errno = err;
        return -1;
    }
    if (st.st_size < 0 || static_cast<unsigned long long>(st.st_size) > maxBytes) {
        ::close(fd);
        errno = EFBIG;
        return kFileTooLarge;
    }
    size = static_cast<size_t>(st.st_size);
    return fd;
}

} // namespace

// Into a buffer of large pages, made the file's size at once: zeroing it
// costs little there, where in 4 KiB pages filling fresh memory twice costs
// more than copying in through a small buffer.
int ReadWholeFile(const QString& path, CFileBytes& data, size_t maxBytes) {
    data.clear();
    size_t size = 0;
    const int fd = OpenForWholeRead(path, maxBytes, size);
    if (fd < 0)
        return fd;
    const auto fail = [&](int err, int result) {
        ::close(fd);
        data.clear();
        data.shrink_to_fit();
        errno = err;
        return result;
    };
    // The bytes go straight to their place, made the file's size and one
    // byte more at once: that byte read tells a file that grew meanwhile,
    // which is then read on (room made as it comes) up to one byte over the cap.
    const std::size_t limit = maxBytes == std::size_t(-1) ? maxBytes : maxBytes + 1;
    std::size_t got = 0;
    data.resize(size + 1);
    for (;;) {
        if (got == data.size()) {
            if (got > maxBytes)
                return fail(EFBIG, kFileTooLarge);
            data.resize(std::min(limit, got + std::max<std::size_t>(got, 65536)));
        }
        const ssize_t n = ::read(fd, data.data() + got, data.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return fail(errno, -1);
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (got > maxBytes) {
        data.clear();
        data.shrink_to_fit();
        errno = EFBIG;
        return kFileTooLarge;
    }
    data.resize(got);
    return 0;
}

int ReadWholeFile(const QString& path, std::string& data, size_t maxBytes) {
    data.clear();
    size_t size = 0;
    const int fd = OpenForWholeRead(path, maxBytes, size);
    if (fd < 0)
        return fd;
    FILE* f = ::fdopen(fd, "rb");
    if (!f) {
        ::close(fd);
        return -1;
    }
    // Room for the whole file at once: no reallocation (and copy) while it is read.
    if (size > 0)
        data.reserve(size);
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
        if (n > maxBytes - data.size()) {
            std::fclose(f);
            data.clear();
            data.shrink_to_fit();
            errno = EFBIG;
            return kFileTooLarge;
        }
        data.append(buf, n);
    }
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed)
        data.clear();
    return failed ? -1 : 0;
}

} // namespace Torvel
