// The traffic block of one resource, shared by the hooks and monitors of all
// processes of the user: a 28-byte header and 1 MiB of record data in POSIX
// shared memory, guarded by a process-shared robust mutex kept behind it.
#pragma once

#include "visa.h"

#include <cstdint>
#include <string>

namespace qevisa {

struct TrafficHeader {
    std::uint8_t toggle; // inverted each time a record is published
    std::uint8_t cut;    // 1 when the record holds only the first kTrafficDataSize bytes moved
    std::uint8_t reserved[2];
    std::uint32_t monitors;  // monitors attached
    std::uint32_t length;    // record length
    std::uint32_t pending;   // monitors that have not taken the whole record
    std::uint32_t direction; // 0 read from the instrument, 1 written or clear
    std::uint32_t lastSeen;  // direction as a monitor last looked at it
    std::int32_t status;     // status of the wrapped operation
};
static_assert(sizeof(TrafficHeader) == 28, "traffic header layout");

constexpr std::uint32_t kTrafficDataSize = 1048576;

struct TrafficControl;

class CSharedObject {
public:
    CSharedObject() = default;
    CSharedObject(const CSharedObject&) = delete;
    CSharedObject& operator=(const CSharedObject&) = delete;
    ~CSharedObject() { Close(); }

    // Creates or joins the block of resource name r; false when it cannot be
    // created or mapped (the object then holds nothing). Without create only
    // a block somebody holds is joined; false when there is none. An own
    // object its maker left half made, or of another size and named by no
    // running process, is removed (and, with create, made anew); one of
    // another size that a running process holds is left to it, unused.
    // With create, a maker still at work on the block is waited for up to
    // makerWaitMs.
    static constexpr long long kMakerWaitMs = 1000;
    [[nodiscard]] bool Open(const std::string& r, bool create = true, long long makerWaitMs = kMakerWaitMs);
    void Close();
    bool IsOpen() const { return m_view != nullptr; }

    // Takes the mutex; a holder that died is recovered from.
    [[nodiscard]] bool Lock();
    void Unlock();
    TrafficHeader* Header() const { return reinterpret_cast<TrafficHeader*>(m_view); }
    std::uint8_t* Data() const { return m_view + sizeof(TrafficHeader); }

    // Publishes a record (hook side) when a monitor is attached; data beyond
    // kTrafficDataSize is left out and the record marked cut. Waits at most
    // about 100 ms for the monitors still taking the previous record (less
    // under the thread's CMonitorWaitLimit); a monitor that missed that bound
    // is not waited for again until it has taken a record whole.
    void Publish(std::uint32_t direction, const ViByte* data, std::uint32_t length, ViStatus status);
    // Waits the same bounded time until no monitor is pending.
    void WaitNotPending();
    // A monitor is attached (read without the mutex).
    bool Watched() const;

    // Monitor bookkeeping; call with the mutex held. A monitor that joins
    // takes the record being taken as well. Attach returns the monitor's
    // slot (-1 when all are used) for the other calls.
    [[nodiscard]] int AttachMonitor(bool join);
    void DetachMonitor(int slot);
    // The monitor took the current record whole.
    void RecordTaken(int slot);
    // Records published so far (wraps); identifies the current record.
    std::uint32_t Published() const;
    // Without the mutex: sleeps until a record is published after the one
    // numbered seen, or the time passes.
    void WaitPublished(std::uint32_t seen, long long timeoutMs) const;

    // Shared memory object name for a resource name (exposed for tests).
    static std::string ObjectName(const std::string& r);

private:
    // An existing object is used only when it is the caller's own and closed
    // to everyone else (and, see Complete, whole).
    static bool Trusted(int fd, const std::string& name);
    // Says once a name why the resource runs without a monitor.
    static void Refuse(const std::string& name, const char* why);
    // Of the block's size and marked ready by its maker.
    static bool Complete(int fd);
    // Marked ready, and its opener slots, as many as its size holds, name a
    // process that still runs.
    static bool NamesLiveOpener(int fd);
    // What became of an object found not complete, after waiting at most
    // waitMs for a maker still at work: it is ready now, it was removed (a
    // leftover nobody can use; open anew), a process it names still runs,
    // or its maker is still at work.
    enum class Unfinished { Ready, Removed, InUse, Busy };
    static Unfinished Settle(int fd, const std::string& name, long long waitMs);
    [[nodiscard]] bool WaitLockedNotPending();
    void PruneDeadMonitors();
    std::uint32_t OwingMonitors() const;
    void WakeHooks();
    void AddOpener();
    void RemoveOpener();
    bool HasLiveOpeners();

    std::uint8_t* m_view = nullptr;
    TrafficControl* m_control = nullptr;
    std::string m_name;
};

} // namespace qevisa
