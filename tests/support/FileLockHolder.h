#pragma once
// Another process holding a lock on a whole file: a POSIX write lock, as an
// office program holds the workbook it has open, or a flock. The lock is
// taken before the constructor returns and released when the holder is
// destroyed.
#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace p9ktest {

enum class LockKind { Posix, Flock, SharedFlock };

class FileLockHolder {
public:
    explicit FileLockHolder(const std::string& path, LockKind kind = LockKind::Posix) {
        int ready[2], stop[2];
        if (::pipe2(ready, O_CLOEXEC) != 0)
            return;
        if (::pipe2(stop, O_CLOEXEC) != 0) {
            ::close(ready[0]);
            ::close(ready[1]);
            return;
        }
        m_pid = ::fork();
        if (m_pid == 0) {
            // Only async-signal-safe calls in the child of a threaded program.
            ::close(ready[0]);
            ::close(stop[1]);
            const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
            struct flock lock {};
            lock.l_type = F_WRLCK;
            lock.l_whence = SEEK_SET;
            bool locked = false;
            if (fd >= 0 && kind == LockKind::Posix)
                locked = ::fcntl(fd, F_SETLK, &lock) == 0;
            else if (fd >= 0)
                locked = ::flock(fd, (kind == LockKind::Flock ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0;
            const char ok = locked ? 1 : 0;
            if (::write(ready[1], &ok, 1) != 1)
                ::_exit(1);
            char c;
            while (::read(stop[0], &c, 1) < 0 && errno == EINTR) {
            }
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(stop[0]);
        m_stop = stop[1];
        char ok = 0;
        m_locked = m_pid > 0 && ::read(ready[0], &ok, 1) == 1 && ok == 1;
        ::close(ready[0]);
    }
    ~FileLockHolder() {
        if (m_stop >= 0)
            ::close(m_stop);
        if (m_pid > 0)
            ::waitpid(m_pid, nullptr, 0);
    }
    FileLockHolder(const FileLockHolder&) = delete;
    FileLockHolder& operator=(const FileLockHolder&) = delete;

    bool Locked() const { return m_locked; }

private:
    pid_t m_pid = -1;
    int m_stop = -1;
    bool m_locked = false;
};

// Both kinds of lock a writer must respect, held by other processes: a POSIX
// write lock on one file and an flock on another.
class FileLockPair {
public:
    FileLockPair(const std::string& posixLocked, const std::string& flocked)
        : m_posix(posixLocked), m_flock(flocked, LockKind::Flock) {}

    bool Locked() const { return m_posix.Locked() && m_flock.Locked(); }

private:
    const FileLockHolder m_posix;
    const FileLockHolder m_flock;
};

} // namespace p9ktest
