// The library's own worker-thread base and re-entrant lock holder. It stands
// apart from the common package's CThreadObject because the library links no
// Qt and reports nothing in boxes: a stop here just waits for one pass of
// ThreadCycle, which polls the stop flag.
#pragma once

#include "visa.h"

#include <atomic>
#include <mutex>
#include <thread>

namespace qevisa {

class CThreadObject {
public:
    CThreadObject() = default;
    CThreadObject(const CThreadObject&) = delete;
    CThreadObject& operator=(const CThreadObject&) = delete;
    virtual ~CThreadObject();

    // Starts the thread unless one is running (an ended one is reaped first).
    void ThreadStart();
    // Asks the thread to stop and waits for it. The body polls the stop flag,
    // so the wait is bounded by one pass of ThreadCycle.
    void ThreadStop();
    bool ThreadRunning() const { return m_thread.joinable() && !m_ended.load(); }
    bool StopRequested() const { return m_stop.load(std::memory_order_relaxed); }
    // The status of the exception that ended the last run of the thread's
    // body (VI_ERROR_ALLOC for a lack of memory), VI_SUCCESS while none did.
    [[nodiscard]] ViStatus ThreadFailure() const { return m_failure.load(); }

protected:
    // Every derived destructor calls ThreadStop before its members go.
    virtual void ThreadCycle() {}
    // Called on the thread when its body ended in an exception, with that
    // exception's status, for the owner to report: the library shows and
    // logs nothing itself. By default the status is only kept.
    virtual void ThreadFailed(ViStatus) {}

private:
    static void ThreadBounceProc(CThreadObject* object);

    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_ended{false};
    std::atomic<ViStatus> m_failure{VI_SUCCESS};
};

class CSafeObject {
public:
    virtual ~CSafeObject() = default;
    void Lock() { m_section.lock(); }
    void Unlock() { m_section.unlock(); }
    std::recursive_mutex& Section() { return m_section; }

private:
    std::recursive_mutex m_section;
};

} // namespace qevisa
