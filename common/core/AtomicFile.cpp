#include "core/AtomicFile.h"

#include "core/Translate.h"
#include "text/FormatString.h"

#include <QFile>
#include <QFileInfo>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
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

// A writer holds a shared lock on its temporary file until it is renamed; a
// kill releases it. So a temporary file of ours whose exclusive lock can be
// taken was left by a writer that died, and goes.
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
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0)
            ::unlink(name.c_str());
        ::close(fd);
    }
    ::closedir(d);
}

// A new file in dir named from stem, created exclusively (never an existing
// FIFO or link) with createMode (the umask applies) and locked while it is
// written. The lock is shared: once renamed, the file is the target, and
// another writer's check for a lock on the target must not find it.
int CreateTemp(const std::string& dir, const std::string& stem, std::string& name, mode_t createMode) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        unsigned long long r = 0;
        if (getrandom(&r, sizeof r, 0) != static_cast<ssize_t>(sizeof r))
            r = static_cast<unsigned long long>(getpid()) * 1000003u + static_cast<unsigned>(attempt);
        char suffix[24];
        std::snprintf(suffix, sizeof suffix, ".%012llx", r & 0xFFFFFFFFFFFFull);
        name = dir + "." + stem + suffix + ".tmp";
        int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, createMode);
        if (fd >= 0) {
            ::flock(fd, LOCK_SH | LOCK_NB);
            return fd;
        }
        if (errno != EEXIST)
            return fd;
    }
    return -1;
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
// an exclusive flock), or an office program's lock file beside it: the path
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
        bool held = ::fcntl(fd, F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
        // A shared flock is what writers of this kind hold on their own
        // files until they are closed, so only an exclusive one counts.
        held = held || (::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK);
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
    struct stat dst;
    if (::stat(folder.c_str(), &dst) != 0)
        return Fail(errno, folder, failedPath);
    if (const int refusal = WriteRefusal(folder, dst))
        return Fail(refusal, folder, failedPath);
    struct stat st;
    const bool exists = ::lstat(target.c_str(), &st) == 0;
    if (exists) {
        if (!S_ISREG(st.st_mode))
            return Fail(S_ISDIR(st.st_mode) ? EISDIR : EINVAL, target, failedPath);
        if (const int refusal = WriteRefusal(target, st))
            return Fail(refusal, target, failedPath);
    }
    if (std::string holder; LockedBy(target, holder))
        return Fail(EBUSY, holder, failedPath);
    const std::string stem = TempStem(dir, base);
    RemoveStaleTemps(dir, stem);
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
        if (mode.Group >= 0 && ::fchown(fd, static_cast<uid_t>(-1), static_cast<gid_t>(mode.Group)) != 0)
            err = errno;
    } else if (exists && (tst.st_gid != st.st_gid || (::geteuid() == 0 && tst.st_uid != st.st_uid))) {
        const uid_t owner = ::geteuid() == 0 ? st.st_uid : static_cast<uid_t>(-1);
        // A group the writer may not give keeps no permissions: nobody
        // gains access to the data through the writer's own group.
        if (::fchown(fd, owner, st.st_gid) != 0 && ::fchown(fd, static_cast<uid_t>(-1), st.st_gid) != 0)
            finalMode &= ~mode_t(S_IRWXG);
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

int ReadWholeFile(const QString& path, std::string& data, size_t maxBytes) {
    data.clear();
    // Only a regular file is read: a folder opens too, and its reported end
    // is no size to make room for; a FIFO would block.
    const int fd = OpenRegularFile(path);
    if (fd < 0)
        return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return -1;
    }
    // Refused by its size alone: a sparse file of a terabyte costs nothing.
    if (st.st_size < 0 || static_cast<unsigned long long>(st.st_size) > maxBytes) {
        ::close(fd);
        errno = EFBIG;
        return kFileTooLarge;
    }
    FILE* f = ::fdopen(fd, "rb");
    if (!f) {
        ::close(fd);
        return -1;
    }
    // Room for the whole file at once: no reallocation (and copy) while it is read.
    if (st.st_size > 0)
        data.reserve(size_t(st.st_size));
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
