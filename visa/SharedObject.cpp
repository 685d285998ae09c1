#include "SharedObject.h"

#include "MonitorWaitLimit.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <thread>
#include <climits>
#include <linux/futex.h>
#include <mutex>
#include <set>
#include <sys/syscall.h>
#include <unistd.h>

namespace qevisa {

namespace {

constexpr std::uint32_t kMonitorSlots = 128;
constexpr std::uint32_t kReady = 0x51455631; // written last by the creator
constexpr auto kPendingBound = std::chrono::milliseconds(100);

// Whether the process runs, as the user (real or effective) given, with
// memory of its own. Only a process of the block's owner can hold a block
// closed to others; a pid now of a process of another user was reused and
// names nobody. A process without memory (a kernel thread, or one that
// ended and waits to be reaped) maps nothing, so it holds no block either.
// Without /proc any process the signal check finds counts.
bool RunsAs(pid_t pid, uid_t uid) {
    char path[48];
    std::snprintf(path, sizeof path, "/proc/%d/status", static_cast<int>(pid));
    std::FILE* status = std::fopen(path, "re");
    if (status == nullptr) {
        if (::access("/proc/self/status", R_OK) == 0)
            return false;
        return ::kill(pid, 0) == 0;
    }
    bool same = false;
    bool mapped = false;
    char line[256];
    while (std::fgets(line, sizeof line, status) != nullptr) {
        unsigned long real = 0;
        unsigned long effective = 0;
        char state = 0;
        if (std::sscanf(line, "State: %c", &state) == 1 && (state == 'Z' || state == 'X'))
            break;
        if (std::sscanf(line, "Uid: %lu %lu", &real, &effective) == 2)
            same = real == uid || effective == uid;
        else if (std::strncmp(line, "VmSize:", 7) == 0)
            mapped = true;
    }
    std::fclose(status);
    return same && mapped;
}

// When the process started, in clock ticks after boot. With its pid it
// names one process for good, where the pid alone may by now name a later
// one: pids are reused, kernel threads take them too. 0 when /proc cannot
// tell, and for a process that ended and waits to be reaped (it maps
// nothing, so it holds no block).
std::uint64_t StartedAt(pid_t pid) {
    char path[48];
    std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
    std::FILE* stat = std::fopen(path, "re");
    if (stat == nullptr)
        return 0;
    char text[1024];
    const std::size_t n = std::fread(text, 1, sizeof text - 1, stat);
    std::fclose(stat);
    text[n] = '\0';
    // The command name may hold spaces and parentheses: the fields follow
    // its last closing parenthesis, the state first, the start 19 later.
    const char* fields = std::strrchr(text, ')');
    char state = 0;
    unsigned long long started = 0;
    if (fields == nullptr ||
        std::sscanf(fields + 1,
                    " %c %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %llu",
                    &state, &started) != 2)
        return 0;
    return state == 'Z' || state == 'X' ? 0 : started;
}

// Whether the process that took an opener slot still runs: the pid still
// names a process and, where the slot knows when its own started, the same.
bool OpenerRuns(std::int32_t pid, std::uint64_t started) {
    if (::kill(pid, 0) != 0 && errno == ESRCH)
        return false;
    return started == 0 || StartedAt(pid) == started;
}

} // namespace

// A process holding the block, with how many times it opened it.
struct OpenerSlot {
    std::int32_t pid;
    std::uint32_t count;
};

// One attached monitor.
struct MonitorSlot {
    std::int32_t pid;     // 0 when the slot is free
    std::uint8_t owes;    // the current record is waited for until it takes it
    std::uint8_t lagging; // missed the bound: not waited for until it caught up
    std::uint8_t reserved[2];
};

// Lives behind the record data in the same shared object.
struct TrafficControl {
    std::atomic<std::uint32_t> ready;
    std::uint32_t openers;   // opens by processes without a slot
    std::uint32_t unlinked;  // the name was removed; openers must start anew
    std::uint32_t untracked; // monitors without a slot
    pthread_mutex_t mutex;
    // Futex words: monitors sleep on the first until a record is published,
    // hooks on the second until a monitor took a record or left.
    std::atomic<std::uint32_t> published;
    std::atomic<std::uint32_t> taken;
    // Threads asleep on each word: with none, the futex is not woken, which
    // spares a system call at every record published and every record taken.
    // (They make the block larger than one of the earlier layout, which the
    // size check keeps apart.)
    std::atomic<std::uint32_t> publishedSleepers;
    std::atomic<std::uint32_t> takenSleepers;
    MonitorSlot monitors[kMonitorSlots];
    // Kept per process so that the opens of a process that ended without
    // closing can be dropped, and the name removed once nobody holds it.
    OpenerSlot openerSlots[kMonitorSlots];
    // When the process of the opener slot of the same index started (0 when
    // unknown): tells it from a later process that got the same pid, which
    // would keep a dead process's block for good.
    std::uint64_t openerStarted[kMonitorSlots];
};

namespace {

constexpr std::size_t kControlOffset = (sizeof(TrafficHeader) + kTrafficDataSize + 63) / 64 * 64;
constexpr std::size_t kObjectSize = kControlOffset + sizeof(TrafficControl);

// The count of attached monitors: changed under the mutex, read without it
// by every transfer of a hooked session (CSharedObject::Watched).
std::atomic_ref<std::uint32_t> MonitorCount(TrafficHeader* h) {
    return std::atomic_ref<std::uint32_t>(h->monitors);
}

void FutexWait(const std::atomic<std::uint32_t>& word, std::uint32_t seen, long long timeoutMs) {
    static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t), "futex word");
    if (timeoutMs <= 0)
        return;
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(timeoutMs / 1000);
    ts.tv_nsec = static_cast<long>(timeoutMs % 1000) * 1000000L;
    // Shared between processes: no FUTEX_PRIVATE_FLAG. Returns at once when
    // the word no longer holds seen, so no wake-up is lost.
    ::syscall(SYS_futex, reinterpret_cast<const std::uint32_t*>(&word), FUTEX_WAIT, seen, &ts, nullptr, 0);
}

void FutexWakeAll(std::atomic<std::uint32_t>& word) {
    ::syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0);
}

// Sleeps on word as FutexWait does, counted in sleepers while it may sleep.
// A waker changes the word before it looks at the count, and a sleeper
// counts itself before the kernel compares the word: either the waker sees
// the sleeper, or the sleeper sees the changed word and does not sleep.
void CountedFutexWait(const std::atomic<std::uint32_t>& word, std::atomic<std::uint32_t>& sleepers,
                      std::uint32_t seen, long long timeoutMs) {
    sleepers.fetch_add(1);
    FutexWait(word, seen, timeoutMs);
    sleepers.fetch_sub(1);
}

// Changes word and wakes its sleepers, if any.
void AdvanceAndWake(std::atomic<std::uint32_t>& word, const std::atomic<std::uint32_t>& sleepers) {
    word.fetch_add(1);
    if (sleepers.load() != 0)
        FutexWakeAll(word);
}

long long MsLeft(std::chrono::steady_clock::time_point deadline) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
               .count() +
           1;
}

} // namespace

std::string CSharedObject::ObjectName(const std::string& r) {
    std::string safe;
    for (char c : r) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                        c == '.' || c == '_' || c == '-';
        safe += ok ? c : '_';
    }
    if (safe.size() > 160) {
        std::uint64_t h = 1469598103934665603ULL;
        for (unsigned char c : r)
            h = (h ^ c) * 1099511628211ULL;
        char tail[24];
        std::snprintf(tail, sizeof tail, ".%016llx", static_cast<unsigned long long>(h));
        safe = safe.substr(0, 140) + tail;
    }
    return "/qevisa." + std::to_string(::getuid()) + "." + safe + "_v2_Map";
}

bool CSharedObject::Trusted(int fd, const std::string& name) {
    struct stat st {};
    if (::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0)
        return true;
    Refuse(name, "belongs to another user or is open to others");
    return false;
}

void CSharedObject::Refuse(const std::string& name, const char* why) {
    // Somebody else's object, one others may open, or one of another size
    // would let them read the traffic, feed the monitors or stall and crash
    // the session: it goes without a monitor, and says so once a name.
    static std::mutex told;
    static std::set<std::string> names;
    std::lock_guard<std::mutex> lock(told);
    if (names.insert(name).second)
        std::fprintf(stderr, "qevisa: the traffic block %s %s; its resource runs without a traffic monitor\n",
                     name.c_str(), why);
}

bool CSharedObject::Complete(int fd) {
    struct stat st {};
    std::uint32_t ready = 0;
    return ::fstat(fd, &st) == 0 && st.st_size == static_cast<off_t>(kObjectSize) &&
           ::pread(fd, &ready, sizeof ready, static_cast<off_t>(kControlOffset)) ==
               static_cast<ssize_t>(sizeof ready) &&
           ready == kReady;
}

bool CSharedObject::NamesLiveOpener(int fd) {
    // A block of another size (made by another build of the library, one a
    // running program may still use) keeps the ready mark and the opener
    // slots at these offsets; whatever of it lies past its end is not read.
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return true;
    const auto size = static_cast<std::size_t>(st.st_size);
    const std::size_t slotsAt = kControlOffset + offsetof(TrafficControl, openerSlots);
    if (size < slotsAt + sizeof(OpenerSlot))
        return false;
    std::uint32_t ready = 0;
    OpenerSlot slots[kMonitorSlots] = {};
    const std::size_t held = std::min<std::size_t>((size - slotsAt) / sizeof(OpenerSlot), kMonitorSlots);
    const auto readAt = [fd](void* into, std::size_t n, std::size_t at) {
        return ::pread(fd, into, n, static_cast<off_t>(at)) == static_cast<ssize_t>(n);
    };
    if (!readAt(&ready, sizeof ready, kControlOffset + offsetof(TrafficControl, ready)) ||
        !readAt(slots, held * sizeof(OpenerSlot), slotsAt))
        return true; // changed under us: leave it alone
    if (ready != kReady)
        return false; // its maker never finished it: nobody ever used it
    // Its count of opens without a slot is not read: nobody can ever take it
    // down, so alone it would keep the block for good.
    for (std::size_t i = 0; i < held; ++i) {
        if (slots[i].pid > 0 && RunsAs(slots[i].pid, st.st_uid))
            return true;
    }
    return false;
}

CSharedObject::Unfinished CSharedObject::Settle(int fd, const std::string& name, long long waitMs) {
    // Its maker holds the file lock until the block is ready; the lock is
    // free once the maker finished or ended.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() >= end)
            return Unfinished::Busy;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    struct stat st {};
    Unfinished result = Unfinished::Busy;
    if (::fstat(fd, &st) != 0)
        result = Unfinished::Busy;
    else if (st.st_nlink == 0)
        result = Unfinished::Removed; // another opener removed it meanwhile
    else if (Complete(fd))
        result = Unfinished::Ready;
    else if (NamesLiveOpener(fd))
        result = Unfinished::InUse;
    else if (::shm_unlink(name.c_str()) == 0 || errno == ENOENT)
        // Half made by a process that ended, or of a size no process uses:
        // nobody can ever use it, so it makes way for a new block. Only the
        // lock's holder removes a block not yet ready, so the name is still
        // this object's.
        result = Unfinished::Removed;
    ::flock(fd, LOCK_UN);
    return result;
}

bool CSharedObject::Open(const std::string& r, bool create, long long makerWaitMs) {
    Close();
    const std::string name = ObjectName(r);
    for (int attempt = 0; attempt < 20; ++attempt) {
        bool created = create;
        int fd = create ? ::shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600) : -1;
        if (!create || (fd < 0 && errno == EEXIST)) {
            created = false;
            fd = ::shm_open(name.c_str(), O_RDWR | O_CLOEXEC, 0600);
        }
        if (fd < 0) {
            if (errno == ENOENT && create)
                continue; // removed between the two calls
            return false;
        }
        if (created) {
            // Held until the block is ready. An opener that took the new,
            // still empty object for a leftover before the lock was taken
            // removed it: start again.
            struct stat st {};
            int locked = -1;
            while ((locked = ::flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
            }
            if (locked != 0 || ::fstat(fd, &st) != 0 || st.st_nlink == 0) {
                ::close(fd);
                if (locked != 0)
                    return false;
                continue;
            }
            if (::ftruncate(fd, static_cast<off_t>(kObjectSize)) != 0) {
                ::shm_unlink(name.c_str());
                ::close(fd);
                return false;
            }
        } else if (!Trusted(fd, name)) {
            ::close(fd);
            return false;
        } else if (!Complete(fd)) {
            // An application's session waits a while for a maker still at
            // work; a session joining a monitor's block never waits: it
            // joins at its next transfer.
            const Unfinished state = Settle(fd, name, create ? makerWaitMs : 0);
            if (state != Unfinished::Ready) {
                ::close(fd);
                if (state == Unfinished::Removed)
                    continue;
                if (create)
                    Refuse(name, state == Unfinished::InUse ? "has a foreign size"
                                                            : "is still being made by another process");
                return false;
            }
        }
        void* view = ::mmap(nullptr, kObjectSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (view == MAP_FAILED) {
            if (created)
                ::shm_unlink(name.c_str());
            ::close(fd);
            return false;
        }
        auto* bytes = static_cast<std::uint8_t*>(view);
        auto* control = reinterpret_cast<TrafficControl*>(bytes + kControlOffset);
        if (created) {
            // A fresh object is zero-filled; only the toggle and the mutex need setting.
            bytes[0] = 1;
            pthread_mutexattr_t attr;
            pthread_mutexattr_init(&attr);
            pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
            pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST);
            pthread_mutex_init(&control->mutex, &attr);
            pthread_mutexattr_destroy(&attr);
            control->ready.store(kReady, std::memory_order_release);
            ::flock(fd, LOCK_UN);
        }
        ::close(fd);
        if (control->ready.load(std::memory_order_acquire) != kReady) {
            ::munmap(view, kObjectSize);
            return false;
        }
        m_view = bytes;
        m_control = control;
        m_name = name;
        if (!Lock()) {
            ::munmap(view, kObjectSize);
            m_view = nullptr;
            m_control = nullptr;
            return false;
        }
        // The last holder removed the name meanwhile, or everyone who opened
        // it ended without closing (its leftovers would stay for ever):
        // start again with a new block.
        const bool stale = control->unlinked == 0 && !created && !HasLiveOpeners();
        if (stale) {
            control->unlinked = 1;
            ::shm_unlink(name.c_str());
        }
        if (control->unlinked != 0) {
            Unlock();
            ::munmap(view, kObjectSize);
            m_view = nullptr;
            m_control = nullptr;
            continue;
        }
        AddOpener();
        Unlock();
        return true;
    }
    return false;
}

void CSharedObject::Close() {
    if (m_view == nullptr)
        return;
    if (Lock()) {
        RemoveOpener();
        if (!HasLiveOpeners()) {
            m_control->unlinked = 1;
            ::shm_unlink(m_name.c_str());
        }
        Unlock();
    }
    ::munmap(m_view, kObjectSize);
    m_view = nullptr;
    m_control = nullptr;
}

bool CSharedObject::Lock() {
    const int rc = pthread_mutex_lock(&m_control->mutex);
    if (rc == EOWNERDEAD) {
        // The holder's process ended while it held the block.
        pthread_mutex_consistent(&m_control->mutex);
        PruneDeadMonitors();
        return true;
    }
    return rc == 0;
}

void CSharedObject::Unlock() {
    pthread_mutex_unlock(&m_control->mutex);
}

void CSharedObject::AddOpener() {
    const auto self = static_cast<std::int32_t>(::getpid());
    const std::uint64_t started = StartedAt(self);
    std::size_t free = kMonitorSlots;
    for (std::size_t i = 0; i < kMonitorSlots; ++i) {
        OpenerSlot& slot = m_control->openerSlots[i];
        if (slot.pid == self && m_control->openerStarted[i] == started) {
            ++slot.count;
            return;
        }
        if (slot.pid == 0 && free == kMonitorSlots)
            free = i;
    }
    if (free < kMonitorSlots) {
        m_control->openerSlots[free] = {self, 1};
        m_control->openerStarted[free] = started;
    } else {
        ++m_control->openers;
    }
}

void CSharedObject::RemoveOpener() {
    const auto self = static_cast<std::int32_t>(::getpid());
    const std::uint64_t started = StartedAt(self);
    for (std::size_t i = 0; i < kMonitorSlots; ++i) {
        OpenerSlot& slot = m_control->openerSlots[i];
        if (slot.pid == self && m_control->openerStarted[i] == started) {
            if (--slot.count == 0) {
                slot.pid = 0;
                m_control->openerStarted[i] = 0;
            }
            return;
        }
    }
    if (m_control->openers > 0)
        --m_control->openers;
}

bool CSharedObject::HasLiveOpeners() {
    bool any = m_control->openers > 0;
    for (std::size_t i = 0; i < kMonitorSlots; ++i) {
        OpenerSlot& slot = m_control->openerSlots[i];
        if (slot.pid != 0 && !OpenerRuns(slot.pid, m_control->openerStarted[i])) {
            slot = {0, 0};
            m_control->openerStarted[i] = 0;
        }
        if (slot.pid != 0)
            any = true;
    }
    return any;
}

int CSharedObject::AttachMonitor(bool join) {
    TrafficHeader* h = Header();
    MonitorCount(h).fetch_add(1);
    if (join)
        ++h->pending;
    for (std::size_t i = 0; i < kMonitorSlots; ++i) {
        MonitorSlot& slot = m_control->monitors[i];
        if (slot.pid == 0) {
            slot = {static_cast<std::int32_t>(::getpid()), static_cast<std::uint8_t>(join ? 1 : 0), 0, {}};
            return static_cast<int>(i);
        }
    }
    ++m_control->untracked;
    return -1;
}

void CSharedObject::DetachMonitor(int slot) {
    TrafficHeader* h = Header();
    if (MonitorCount(h).load() > 0)
        MonitorCount(h).fetch_sub(1);
    if (slot >= 0 && static_cast<std::size_t>(slot) < kMonitorSlots) {
        MonitorSlot& s = m_control->monitors[slot];
        if (s.owes != 0 && h->pending > 0)
            --h->pending;
        s = {};
    } else {
        if (m_control->untracked > 0)
            --m_control->untracked;
        if (h->pending > OwingMonitors())
            --h->pending;
    }
    WakeHooks();
}

void CSharedObject::RecordTaken(int slot) {
    TrafficHeader* h = Header();
    if (slot >= 0 && static_cast<std::size_t>(slot) < kMonitorSlots) {
        MonitorSlot& s = m_control->monitors[slot];
        if (s.owes != 0 && h->pending > 0)
            --h->pending;
        s.owes = 0;
        s.lagging = 0; // up to date again: waited for from the next record on
    } else if (h->pending > OwingMonitors()) {
        --h->pending;
    }
    WakeHooks();
}

std::uint32_t CSharedObject::Published() const {
    return m_control->published.load();
}

void CSharedObject::WaitPublished(std::uint32_t seen, long long timeoutMs) const {
    CountedFutexWait(m_control->published, m_control->publishedSleepers, seen, timeoutMs);
}

std::uint32_t CSharedObject::OwingMonitors() const {
    std::uint32_t n = 0;
    for (const MonitorSlot& slot : m_control->monitors)
        n += slot.owes;
    return n;
}

void CSharedObject::WakeHooks() {
    AdvanceAndWake(m_control->taken, m_control->takenSleepers);
}

void CSharedObject::PruneDeadMonitors() {
    TrafficHeader* h = Header();
    const std::uint32_t owing = OwingMonitors();
    std::uint32_t untrackedPending = h->pending > owing ? h->pending - owing : 0;
    if (untrackedPending > m_control->untracked)
        untrackedPending = m_control->untracked;
    std::uint32_t alive = m_control->untracked;
    for (MonitorSlot& slot : m_control->monitors) {
        if (slot.pid != 0 && ::kill(slot.pid, 0) != 0 && errno == ESRCH)
            slot = {};
        if (slot.pid != 0)
            ++alive;
    }
    MonitorCount(h).store(alive);
    h->pending = OwingMonitors() + untrackedPending;
}

bool CSharedObject::WaitLockedNotPending() {
    // The clock is read only once a record is found pending: every transfer
    // of a hooked session comes here, and mostly nothing is.
    std::chrono::steady_clock::time_point deadline{};
    for (;;) {
        if (!Lock())
            return false;
        if (Header()->pending == 0)
            return true;
        if (deadline == std::chrono::steady_clock::time_point{}) {
            const auto start = std::chrono::steady_clock::now();
            deadline = CMonitorWaitLimit::Until(start, start + kPendingBound);
        }
        const long long left = MsLeft(deadline);
        if (left <= 0) {
            // A monitor that stopped reading or died must not hold up the
            // instrument: drop the dead ones, give up the old record, and
            // wait no more for the living laggards until they caught up.
            PruneDeadMonitors();
            for (MonitorSlot& slot : m_control->monitors) {
                if (slot.owes != 0)
                    slot.lagging = 1;
                slot.owes = 0;
            }
            Header()->pending = 0;
            return true;
        }
        const std::uint32_t seen = m_control->taken.load();
        Unlock();
        CountedFutexWait(m_control->taken, m_control->takenSleepers, seen, left);
    }
}

bool CSharedObject::Watched() const {
    return MonitorCount(Header()).load() != 0;
}

void CSharedObject::WaitNotPending() {
    if (m_view != nullptr && Watched() && WaitLockedNotPending())
        Unlock();
}

void CSharedObject::Publish(std::uint32_t direction, const ViByte* data, std::uint32_t length,
                            ViStatus status) {
    // Nobody watches, the mutex is not taken at all: no record of a
    // monitor can be pending then, and one attaching meanwhile takes the
    // next record, as one attaching just after this transfer would.
    if (m_view == nullptr || !Watched() || !WaitLockedNotPending())
        return;
    TrafficHeader* h = Header();
    if (MonitorCount(h).load() == 0) {
        // Nobody watches: a monitor attached later takes the next record,
        // never this one, so the copy would only cost the transfer.
        Unlock();
        return;
    }
    h->cut = length > kTrafficDataSize ? 1 : 0;
    if (length > kTrafficDataSize)
        length = kTrafficDataSize;
    if (length > 0)
        std::memcpy(Data(), data, length);
    h->length = length;
    std::uint32_t owing = 0;
    for (MonitorSlot& slot : m_control->monitors) {
        slot.owes = slot.pid != 0 && slot.lagging == 0 ? 1 : 0;
        owing += slot.owes;
    }
    h->pending = owing + m_control->untracked;
    h->toggle = h->toggle != 0 ? 0 : 1;
    h->direction = direction;
    h->status = status;
    m_control->published.fetch_add(1);
    Unlock();
    if (m_control->publishedSleepers.load() != 0)
        FutexWakeAll(m_control->published);
}

} // namespace qevisa
