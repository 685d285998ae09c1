#include "SharedObject.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace qevisa {

namespace {

constexpr std::uint32_t kMonitorSlots = 128;
constexpr std::uint32_t kReady = 0x51455631; // written last by the creator
constexpr auto kPendingBound = std::chrono::milliseconds(100);

} // namespace

// A process holding the block, with how many times it opened it.
struct OpenerSlot {
    std::int32_t pid;
    std::uint32_t count;
};

// Lives behind the record data in the same shared object.
struct TrafficControl {
    std::atomic<std::uint32_t> ready;
    std::uint32_t openers;   // opens by processes without a slot
    std::uint32_t unlinked;  // the name was removed; openers must start anew
    std::uint32_t untracked; // monitors without a slot
    pthread_mutex_t mutex;
    std::int32_t monitorPids[kMonitorSlots];
    // Kept per process so that the opens of a process that ended without
    // closing can be dropped, and the name removed once nobody holds it.
    OpenerSlot openerSlots[kMonitorSlots];
};

namespace {

constexpr std::size_t kControlOffset = (sizeof(TrafficHeader) + kTrafficDataSize + 63) / 64 * 64;
constexpr std::size_t kObjectSize = kControlOffset + sizeof(TrafficControl);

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

bool CSharedObject::Open(const std::string& r) {
    Close();
    const std::string name = ObjectName(r);
    for (int attempt = 0; attempt < 20; ++attempt) {
        bool created = true;
        int fd = ::shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && errno == EEXIST) {
            created = false;
            fd = ::shm_open(name.c_str(), O_RDWR | O_CLOEXEC, 0600);
        }
        if (fd < 0) {
            if (errno == ENOENT)
                continue; // removed between the two calls
            return false;
        }
        if (created) {
            if (::ftruncate(fd, static_cast<off_t>(kObjectSize)) != 0) {
                ::close(fd);
                ::shm_unlink(name.c_str());
                return false;
            }
        } else {
            // The creator may still be sizing it.
            struct stat st {};
            for (int i = 0; i < 1000 && ::fstat(fd, &st) == 0 && st.st_size < static_cast<off_t>(kObjectSize);
                 ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (st.st_size < static_cast<off_t>(kObjectSize)) {
                ::close(fd);
                return false;
            }
        }
        void* view = ::mmap(nullptr, kObjectSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        ::close(fd);
        if (view == MAP_FAILED) {
            if (created)
                ::shm_unlink(name.c_str());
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
        } else {
            for (int i = 0; i < 1000 && control->ready.load(std::memory_order_acquire) != kReady; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (control->ready.load(std::memory_order_acquire) != kReady) {
                ::munmap(view, kObjectSize);
                return false;
            }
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
        if (control->unlinked != 0) {
            // The last holder removed the name meanwhile: join a new block.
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
    OpenerSlot* free = nullptr;
    for (auto& slot : m_control->openerSlots) {
        if (slot.pid == self) {
            ++slot.count;
            return;
        }
        if (slot.pid == 0 && !free)
            free = &slot;
    }
    if (free)
        *free = {self, 1};
    else
        ++m_control->openers;
}

void CSharedObject::RemoveOpener() {
    const auto self = static_cast<std::int32_t>(::getpid());
    for (auto& slot : m_control->openerSlots) {
        if (slot.pid == self) {
            if (--slot.count == 0)
                slot.pid = 0;
            return;
        }
    }
    if (m_control->openers > 0)
        --m_control->openers;
}

bool CSharedObject::HasLiveOpeners() {
    bool any = m_control->openers > 0;
    for (auto& slot : m_control->openerSlots) {
        if (slot.pid != 0 && ::kill(slot.pid, 0) != 0 && errno == ESRCH)
            slot = {0, 0};
        if (slot.pid != 0)
            any = true;
    }
    return any;
}

void CSharedObject::AttachMonitor() {
    ++Header()->monitors;
    for (auto& pid : m_control->monitorPids) {
        if (pid == 0) {
            pid = static_cast<std::int32_t>(::getpid());
            return;
        }
    }
    ++m_control->untracked;
}

void CSharedObject::DetachMonitor() {
    TrafficHeader* h = Header();
    if (h->monitors > 0)
        --h->monitors;
    const auto self = static_cast<std::int32_t>(::getpid());
    for (auto& pid : m_control->monitorPids) {
        if (pid == self) {
            pid = 0;
            return;
        }
    }
    if (m_control->untracked > 0)
        --m_control->untracked;
}

void CSharedObject::PruneDeadMonitors() {
    std::uint32_t alive = m_control->untracked;
    for (auto& pid : m_control->monitorPids) {
        if (pid != 0 && ::kill(pid, 0) != 0 && errno == ESRCH)
            pid = 0;
        if (pid != 0)
            ++alive;
    }
    TrafficHeader* h = Header();
    h->monitors = alive;
    if (h->pending > alive)
        h->pending = alive;
}

bool CSharedObject::WaitLockedNotPending() {
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        if (!Lock())
            return false;
        if (Header()->pending == 0)
            return true;
        if (std::chrono::steady_clock::now() - start >= kPendingBound) {
            // A monitor that stopped reading or died must not hold up the
            // instrument: drop the dead ones and give up the old record.
            PruneDeadMonitors();
            Header()->pending = 0;
            return true;
        }
        Unlock();
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
}

void CSharedObject::WaitNotPending() {
    if (m_view != nullptr && WaitLockedNotPending())
        Unlock();
}

void CSharedObject::Publish(std::uint32_t direction, const ViByte* data, std::uint32_t length,
                            ViStatus status) {
    if (m_view == nullptr || !WaitLockedNotPending())
        return;
    TrafficHeader* h = Header();
    if (length > kTrafficDataSize)
        length = kTrafficDataSize;
    if (length > 0)
        std::memcpy(Data(), data, length);
    h->length = length;
    h->pending = h->monitors;
    h->toggle = h->toggle != 0 ? 0 : 1;
    h->direction = direction;
    h->status = status;
    Unlock();
}

} // namespace qevisa
