#include "xml/AtomicFile.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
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

// A new file beside target, created exclusively (the umask applies).
int CreateTemp(const std::string& target, std::string& name) {
    const size_t slash = target.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    for (int attempt = 0; attempt < 100; ++attempt) {
        unsigned long long r = 0;
        if (getrandom(&r, sizeof r, 0) != static_cast<ssize_t>(sizeof r))
            r = static_cast<unsigned long long>(getpid()) * 1000003u + static_cast<unsigned>(attempt);
        char suffix[24];
        std::snprintf(suffix, sizeof suffix, ".%012llx", r & 0xFFFFFFFFFFFFull);
        name = dir + "." + base + suffix + ".tmp";
        int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

} // namespace

int WriteFileAtomic(const QString& path, const std::string& data) {
    const std::string target = path.toStdString();
    if (target.empty()) {
        errno = ENOENT;
        return -1;
    }
    std::string temp;
    int fd = CreateTemp(target, temp);
    if (fd < 0)
        return -1;
    int err = 0;
    struct stat st;
    if (!WriteAll(fd, data.data(), data.size()))
        err = errno;
    else if (::stat(target.c_str(), &st) == 0 && ::fchmod(fd, st.st_mode & 07777) != 0)
        err = errno;
    else if (::fsync(fd) != 0)
        err = errno;
    if (::close(fd) != 0 && !err)
        err = errno;
    if (!err && ::rename(temp.c_str(), target.c_str()) != 0)
        err = errno;
    if (err) {
        ::unlink(temp.c_str());
        errno = err;
        return -1;
    }
    // Make the rename itself durable; a failure here loses nothing.
    const size_t slash = target.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string(".") : target.substr(0, slash + 1);
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return 0;
}

int ReadWholeFile(const QString& path, std::string& data) {
    data.clear();
    const std::string name = path.toStdString();
    FILE* f = std::fopen(name.c_str(), "rb");
    if (!f)
        return -1;
    // Only a regular file is read: a folder opens too, and its reported end
    // is no size to make room for.
    struct stat st {};
    if (::fstat(::fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) {
        std::fclose(f);
        return -1;
    }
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
