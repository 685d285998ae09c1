#include "waveforms/FileMonitor.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <new>
#include <system_error>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace {

constexpr size_t kMonitorFirstBuffer = 1024;
constexpr size_t kMonitorMaxBuffer = 65536;
// How long an old name waits for its new name before it counts as removed.
constexpr int kMonitorMovePairMs = 50;

} // namespace

CFileMonitor::CFileMonitor() {
    FStopFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (FStopFd < 0)
        FStopFdError = errno;
}

CFileMonitor::~CFileMonitor() {
    Stop();
    if (FStopFd >= 0)
        close(FStopFd);
}

int CFileMonitor::Start(const QString& directory, unsigned notifyFilter, bool watchSubtree) {
    Stop();
    FWatchSubtree = watchSubtree;
    FNotifyFilter = notifyFilter;
    FDirectory = directory;
    while (FDirectory.size() > 1 && FDirectory.endsWith(QLatin1Char('/')))
        FDirectory.chop(1);
    if (!FDirectory.endsWith(QLatin1Char('/')))
        FDirectory += QLatin1Char('/');
    const auto refuse = [this](int err, int result) {
        Stop();
        FStartError = err;
        return result;
    };
    FStartError = 0;
    if (directory.isEmpty())
        return refuse(ENOENT, 1);
    struct stat st {};
    if (::stat(QFile::encodeName(FDirectory).constData(), &st) != 0)
        return refuse(errno, 1);
    if (!S_ISDIR(st.st_mode))
        return refuse(ENOTDIR, 1);
    if (const int err = FolderAccessError(FDirectory); err != 0)
        return refuse(err, 1);
    if (FStopFd < 0)
        return refuse(FStopFdError, 1);
    FNotifyFd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (FNotifyFd < 0 || !AddWatch(QString()))
        return refuse(errno, 1);
    if (FWatchSubtree)
        AddSubtree(QString());
    // A stop left over from an earlier watch must not end this one.
    uint64_t drained = 0;
    while (read(FStopFd, &drained, sizeof drained) > 0) {
    }
    try {
        FThread = std::thread([this] { ThreadProc(); });
    } catch (const std::system_error& e) {
        return refuse(e.code().value(), 2);
    } catch (const std::bad_alloc&) {
        return refuse(ENOMEM, 2);
    }
    return 0;
}

void CFileMonitor::Stop() {
    if (FThread.joinable()) {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = write(FStopFd, &one, sizeof one);
        FThread.join();
    }
    if (FNotifyFd >= 0) {
        close(FNotifyFd);
        FNotifyFd = -1;
    }
    FWatches.clear();
    FRootWatch = -1;
    FRootLost = 0;
    FEnded = false;
}

int CFileMonitor::FolderAccessError(const QString& folder) {
    // Opening "<folder>/." for reading needs both the right to list the
    // folder and the right to reach what is in it, as the catalogue must to
    // read the files saved there; the system checks it for this process as
    // it is (a check by mode bits would be wrong for root and for ACLs).
    const int fd = ::open(QFile::encodeName(folder + QStringLiteral(".")).constData(),
                          O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    ::close(fd);
    return 0;
}

bool CFileMonitor::AddWatch(const QString& relative) {
    uint32_t mask = IN_ONLYDIR | IN_EXCL_UNLINK;
    if (FNotifyFilter & (fnFileName | fnDirName))
        mask |= IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
    if (FNotifyFilter & (fnSize | fnLastWrite))
        mask |= IN_MODIFY;
    if (FWatchSubtree)
        mask |= IN_CREATE | IN_MOVED_TO;
    // The folder itself moved away, or its rights changed: a watch goes on
    // following the moved folder, and one the process may no longer read
    // through goes on telling names whose files cannot be read.
    if (relative.isEmpty())
        mask |= IN_MOVE_SELF | IN_ATTRIB;
    const QByteArray path = QFile::encodeName(FDirectory + relative);
    const int wd = inotify_add_watch(FNotifyFd, path.constData(), mask);
    if (wd < 0)
        return false;
    FWatches[wd] = relative;
    if (relative.isEmpty())
        FRootWatch = wd;
    return true;
}

void CFileMonitor::AddSubtree(const QString& relative) {
    const QDir dir(FDirectory + relative);
    for (const QString& sub :
         dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks | QDir::Hidden)) {
        const QString child = relative + sub + QLatin1Char('/');
        if (AddWatch(child))
            AddSubtree(child);
    }
}

int CFileMonitor::ReadEvents(std::vector<char>& buffer, std::vector<FileNotifyParam>& list,
                             std::map<unsigned, size_t>& pendingMoves) {
    for (;;) {
        const ssize_t n = FRead ? FRead(FNotifyFd, buffer.data(), buffer.size())
                                : read(FNotifyFd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINVAL && buffer.size() < kMonitorMaxBuffer) {
            // An event larger than the buffer: the buffer grows and never shrinks.
            buffer.resize(buffer.size() + kMonitorFirstBuffer, 0);
            continue;
        }
        if (n < 0)
            return errno == EAGAIN || errno == EINTR ? 0 : errno;
        if (n == 0)
            return 0;
        for (ssize_t at = 0; at + ssize_t(sizeof(inotify_event)) <= n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(buffer.data() + at);
            at += ssize_t(sizeof(inotify_event) + e->len);
            if (e->mask & IN_Q_OVERFLOW) {
                // The changes queued before the loss go out before it is told.
                Deliver(list, pendingMoves);
                OnError(0, EOVERFLOW);
                continue;
            }
            if (e->mask & IN_IGNORED) {
                // The folder of this watch has gone.
                FWatches.erase(e->wd);
                continue;
            }
            if (e->wd == FRootWatch && e->len == 0 && FRootLost == 0) {
                if (e->mask & IN_MOVE_SELF)
                    FRootLost = ENOENT;
                else if (e->mask & IN_ATTRIB)
                    FRootLost = FolderAccessError(FDirectory);
            }
            // What comes after the folder was lost belongs to no folder of
            // this name.
            const auto watch = FWatches.find(e->wd);
            if (watch == FWatches.end() || e->len == 0 || FRootLost != 0)
                continue;
            const QString name = watch->second + QFile::decodeName(e->name);
            const bool isDir = e->mask & IN_ISDIR;
            if (isDir && FWatchSubtree && (e->mask & (IN_CREATE | IN_MOVED_TO))) {
                const QString child = name + QLatin1Char('/');
                if (AddWatch(child))
                    AddSubtree(child);
            }
            const bool wanted = (e->mask & IN_MODIFY)
                                    ? (FNotifyFilter & (fnSize | fnLastWrite)) != 0
                                    : (FNotifyFilter & (isDir ? fnDirName : fnFileName)) != 0;
            if (!wanted)
                continue;
            if (e->mask & IN_CREATE) {
                list.push_back({1, name});
            } else if (e->mask & IN_DELETE) {
                list.push_back({2, name});
            } else if (e->mask & IN_MODIFY) {
                list.push_back({3, name});
            } else if (e->mask & IN_MOVED_FROM) {
                pendingMoves[e->cookie] = list.size();
                list.push_back({4, name});
            } else if (e->mask & IN_MOVED_TO) {
                const auto from = pendingMoves.find(e->cookie);
                if (from != pendingMoves.end() && from->second + 1 == list.size()) {
                    pendingMoves.erase(from);
                    list.push_back({5, name});
                } else {
                    list.push_back({1, name});
                }
            }
        }
    }
}

void CFileMonitor::ThreadProc() {
    std::vector<char> buffer(kMonitorFirstBuffer, 0);
    std::vector<FileNotifyParam> list;
    std::map<unsigned, size_t> pendingMoves;
    pollfd fds[2] = {{FStopFd, POLLIN, 0}, {FNotifyFd, POLLIN, 0}};
    const auto stopped = [this] {
        uint64_t value = 0;
        return read(FStopFd, &value, sizeof value) > 0;
    };
    for (;;) {
        fds[0].revents = fds[1].revents = 0;
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            OnError(0, unsigned(errno));
            if (poll(fds, 1, 1000) > 0 && stopped())
                return;
            continue;
        }
        if (fds[0].revents && stopped())
            return;
        if (!fds[1].revents)
            continue;
        int failed = ReadEvents(buffer, list, pendingMoves);
        // An old name waits a little for its new name, which the system
        // queues right behind it.
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(kMonitorMovePairMs);
        while (!failed && !pendingMoves.empty()) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  deadline - std::chrono::steady_clock::now())
                                  .count();
            if (left <= 0)
                break;
            fds[0].revents = fds[1].revents = 0;
            if (poll(fds, 2, int(left)) <= 0)
                continue;
            if (fds[0].revents && stopped())
                return;
            if (fds[1].revents)
                failed = ReadEvents(buffer, list, pendingMoves);
        }
        Deliver(list, pendingMoves);
        if (failed) {
            OnError(1, unsigned(failed));
            if (poll(fds, 1, 1000) > 0 && stopped())
                return;
        }
        if (FRootLost != 0 || FWatches.find(FRootWatch) == FWatches.end()) {
            // The watched folder itself has gone, moved away or become
            // unreadable: nothing more can come from it under its name.
            FEnded = true;
            OnError(1, unsigned(FRootLost != 0 ? FRootLost : ENOENT));
            for (;;)
                if (poll(fds, 1, -1) > 0 && stopped())
                    return;
        }
    }
}

void CFileMonitor::Deliver(std::vector<FileNotifyParam>& list, std::map<unsigned, size_t>& pendingMoves) {
    for (const auto& [cookie, index] : pendingMoves)
        list[index].Action = 2;
    if (!list.empty())
        OnChange(FDirectory, list);
    list.clear();
    pendingMoves.clear();
}

bool ListFolderFiles(const QString& folder, QStringList& names) {
    names.clear();
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return false;
    }
    bool whole = true;
    for (;;) {
        errno = 0;
        const dirent* e = ::readdir(dir);
        if (!e) {
            whole = errno == 0;
            break;
        }
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
            continue;
        struct stat st {};
        if (::fstatat(fd, e->d_name, &st, 0) != 0) {
            // Gone since it was listed, or a link to nothing: no file.
            if (errno == ENOENT)
                continue;
            whole = false;
            break;
        }
        if (S_ISREG(st.st_mode))
            names << QFile::decodeName(e->d_name);
    }
    ::closedir(dir);
    if (!whole) {
        names.clear();
        return false;
    }
    names.sort();
    return true;
}

CWaveFormFileMonitor::~CWaveFormFileMonitor() {
    // The worker calls the overrides: it must end before they go.
    Stop();
}

void CWaveFormFileMonitor::OnChange(const QString& directory, std::vector<FileNotifyParam>& list) {
    if (FOnChange)
        FOnChange(directory, list);
}

void CWaveFormFileMonitor::OnError(int flag, unsigned errorCode) {
    if (FOnError)
        FOnError(flag, errorCode);
}
