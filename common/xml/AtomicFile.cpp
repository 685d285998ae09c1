#include "xml/AtomicFile.h"

#include <QFile>

#include <cctype>
#include <cerrno>
#include <cstdio>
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

// The temporary names of target: "." + base + "." + 12 hex digits + ".tmp".
bool IsTempOf(const std::string& name, const std::string& base) {
    const std::string head = "." + base + ".";
    if (name.size() != head.size() + 12 + 4 || name.compare(0, head.size(), head) != 0 ||
        name.compare(name.size() - 4, 4, ".tmp") != 0)
        return false;
    for (size_t i = head.size(); i < head.size() + 12; ++i)
        if (!std::isxdigit(static_cast<unsigned char>(name[i])))
            return false;
    return true;
}

// A writer holds a lock on its temporary file until it is renamed; a kill
// releases it. So a temporary file of ours whose lock can be taken was left by
// a writer that died, and goes.
void RemoveStaleTemps(const std::string& dir, const std::string& base) {
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (!d)
        return;
    while (const dirent* e = ::readdir(d)) {
        if (!IsTempOf(e->d_name, base))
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

// A new file beside target, created exclusively with createMode (the umask
// applies) and locked while it is written.
int CreateTemp(const std::string& target, std::string& name, mode_t createMode) {
    std::string dir, base;
    SplitTarget(target, dir, base);
    for (int attempt = 0; attempt < 100; ++attempt) {
        unsigned long long r = 0;
        if (getrandom(&r, sizeof r, 0) != static_cast<ssize_t>(sizeof r))
            r = static_cast<unsigned long long>(getpid()) * 1000003u + static_cast<unsigned>(attempt);
        char suffix[24];
        std::snprintf(suffix, sizeof suffix, ".%012llx", r & 0xFFFFFFFFFFFFull);
        name = dir + "." + base + suffix + ".tmp";
        int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, createMode);
        if (fd >= 0) {
            ::flock(fd, LOCK_EX | LOCK_NB);
            return fd;
        }
        if (errno != EEXIST)
            return fd;
    }
    return -1;
}

} // namespace

int WriteFileAtomic(const QString& path, const std::string& data, const SFileMode& mode) {
    const std::string target = path.toStdString();
    if (target.empty()) {
        errno = ENOENT;
        return -1;
    }
    std::string dir, base;
    SplitTarget(target, dir, base);
    RemoveStaleTemps(dir, base);
    // The temporary file gets its final permissions before any data: created
    // private, then widened (or the group set) while still empty.
    struct stat st;
    const bool exists = ::stat(target.c_str(), &st) == 0;
    mode_t finalMode = 0;
    bool chmodNeeded = true;
    if (mode.Force)
        finalMode = mode.Mode & 07777;
    else if (exists)
        finalMode = st.st_mode & 07777;
    else
        chmodNeeded = false; // created with the new-file mode, the umask applied
    std::string temp;
    int fd = CreateTemp(target, temp, chmodNeeded ? 0600 : (mode.Mode & 07777));
    if (fd < 0)
        return -1;
    int err = 0;
    if (mode.Force && mode.Group >= 0 && ::fchown(fd, static_cast<uid_t>(-1), static_cast<gid_t>(mode.Group)) != 0)
        err = errno;
    else if (chmodNeeded && ::fchmod(fd, finalMode) != 0)
        err = errno;
    else if (!WriteAll(fd, data.data(), data.size()))
        err = errno;
    else if (::fsync(fd) != 0)
        err = errno;
    // The rename comes before the close, so the lock holds until the
    // temporary name is gone; the data is on disk by then.
    if (!err && ::rename(temp.c_str(), target.c_str()) != 0)
        err = errno;
    ::close(fd);
    if (err) {
        ::unlink(temp.c_str());
        errno = err;
        return -1;
    }
    // Make the rename itself durable; a failure here loses nothing.
    int dfd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return 0;
}

int OpenRegularFile(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    // Without O_NONBLOCK, opening a FIFO waits for a writer for ever.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return -1;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = EINVAL;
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

int ReadWholeFile(const QString& path, std::string& data) {
    data.clear();
    // Only a regular file is read: a folder opens too, and its reported end
    // is no size to make room for; a FIFO would block.
    const int fd = OpenRegularFile(path);
    if (fd < 0)
        return -1;
    FILE* f = ::fdopen(fd, "rb");
    if (!f) {
        ::close(fd);
        return -1;
    }
    struct stat st {};
    ::fstat(fd, &st);
    // Room for the whole file at once: no reallocation (and copy) while it is read.
    if (st.st_size > 0)
        data.reserve(size_t(st.st_size));
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        data.append(buf, n);
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    return failed ? -1 : 0;
}

} // namespace Torvel
