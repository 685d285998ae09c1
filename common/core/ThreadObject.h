#pragma once
// Base of the worker threads: a derived class puts its work into ThreadCycle;
// the base starts, watches and stops one thread that runs it. The stop event
// is an eventfd, so ThreadCycle can wait on it together with its own sockets.
// The VISA library keeps a base of its own (qevisa::CThreadObject in visa/):
// it links no Qt and shows no boxes, where this one reports a thread that
// fails or will not stop through the package's message boxes.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <typeinfo>

#include <QString>

class CThreadObject {
public:
    CThreadObject();
    // Stops the thread (ThreadStop(1000)) and, should it not end in time,
    // waits for it: no thread outlives its object. Owners stop the thread
    // themselves before deleting, since the derived members are gone here.
    virtual ~CThreadObject();
    CThreadObject(const CThreadObject&) = delete;
    CThreadObject& operator=(const CThreadObject&) = delete;

    // -1 while a thread runs; else starts a new one (reaping a finished one) and returns 0.
    [[nodiscard]] int ThreadStart();
    // Requests the stop and waits up to the limit (kInfinite: no limit). 0 when
    // nothing ran or the thread ended; kTimeout after the time-out report, the
    // thread still running, the request standing and the thread kept for a
    // later ThreadStop or Active.
    [[nodiscard]] int ThreadStop(unsigned milliseconds);
    // Requests the stop and returns 0 at once.
    int ThreadStopAsync();
    // Whether a thread runs; a finished one is reaped (request and event cleared).
    bool Active();
    bool ThreadShouldStop() const { return m_bStop.load(); }
    // The stop event: a descriptor that polls readable once a stop is requested.
    int GetStopEvent() const { return m_hStopEvent; }
    // Waits up to milliseconds (kInfinite: no limit) for a stop request; true when one came.
    bool WaitForStop(unsigned milliseconds) const;

    static constexpr unsigned kInfinite = 0xFFFFFFFFu;
    static constexpr int kTimeout = 0x102;

protected:
    // The work; runs once per ThreadStart on the worker thread and returns
    // when done or when ThreadShouldStop turns true.
    virtual void ThreadCycle() {}

private:
    static void ThreadBounceProc(CThreadObject* self);
    void Reap();
    void SetStopEvent();
    void ResetStopEvent();

    std::thread m_hThread;
    int m_hStopEvent = -1;
    std::atomic<bool> m_bStop{false};
    // Set by the worker as its last act; guarded by m_lock.
    std::mutex m_lock;
    std::condition_variable m_ended;
    bool m_finished = false;
};

// A re-entrant lock for data shared with a worker.
class CSafeObject {
public:
    CSafeObject() = default;
    virtual ~CSafeObject() = default;
    void Lock() { m_cs.lock(); }
    bool TryLock() { return m_cs.try_lock(); }
    void Unlock() { m_cs.unlock(); }

private:
    std::recursive_mutex m_cs;
};

namespace Torvel {
// The unqualified class name of an object's dynamic type.
QString ClassNameOf(const std::type_info& type);
} // namespace Torvel
