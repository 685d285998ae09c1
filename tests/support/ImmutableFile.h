// A file the file system refuses to rename, replace or delete, even for the
// superuser (the immutable attribute of ext2-4, XFS and btrfs); the
// attribute is taken off again when the guard goes.
#pragma once
#include <fcntl.h>
#include <linux/fs.h>
#include <string>
#include <sys/ioctl.h>
#include <unistd.h>
#include <utility>

namespace p9ktest {

class CImmutableFile {
public:
    explicit CImmutableFile(std::string path) : m_path(std::move(path)) { m_set = SetImmutable(true); }
    ~CImmutableFile() {
        if (m_set)
            SetImmutable(false);
    }
    CImmutableFile(const CImmutableFile&) = delete;
    CImmutableFile& operator=(const CImmutableFile&) = delete;
    // False when the file system or the process's rights did not allow it.
    bool Set() const { return m_set; }

private:
    bool SetImmutable(bool on) {
        const int fd = ::open(m_path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
            return false;
        int flags = 0;
        bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (ok) {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        return ok;
    }
    std::string m_path;
    bool m_set = false;
};

} // namespace p9ktest
