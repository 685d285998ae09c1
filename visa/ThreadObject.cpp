#include "ThreadObject.h"

#include "StatusText.h"

namespace qevisa {

CThreadObject::~CThreadObject() {
    ThreadStop();
}

void CThreadObject::ThreadBounceProc(CThreadObject* object) {
    try {
        object->ThreadCycle();
    } catch (...) {
        // Only this thread ends; what ended it is kept and handed to the
        // owner, which reports it through its next status.
        const ViStatus status = StatusOfCurrentException();
        object->m_failure.store(status);
        try {
            object->ThreadFailed(status);
        } catch (...) {
            // Kept above all the same.
        }
    }
    object->m_ended.store(true);
}

void CThreadObject::ThreadStart() {
    if (m_thread.joinable()) {
        if (!m_ended.load())
            return;
        m_thread.join();
    }
    m_stop.store(false);
    m_ended.store(false);
    m_failure.store(VI_SUCCESS);
    m_thread = std::thread(&CThreadObject::ThreadBounceProc, this);
}

void CThreadObject::ThreadStop() {
    if (!m_thread.joinable())
        return;
    m_stop.store(true);
    if (m_thread.get_id() == std::this_thread::get_id()) {
        m_thread.detach();
        return;
    }
    m_thread.join();
    m_stop.store(false);
}

} // namespace qevisa
