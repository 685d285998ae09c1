// Ring buffer filled by a receive thread that drains a socket in the
// background; exists only after a large read buffer was asked for.
#pragma once

#include "ThreadObject.h"
#include "visa.h"

#include <atomic>
#include <memory>

namespace qevisa {

class CSocketBuffer : public CThreadObject {
public:
    // sessionLock guards the socket between this thread and the session.
    CSocketBuffer(ViUInt32 capacity, int socket, CSafeObject* sessionLock);
    // The same on storage of capacity bytes the caller obtained.
    CSocketBuffer(std::unique_ptr<ViByte[]> storage, ViUInt32 capacity, int socket, CSafeObject* sessionLock);
    ~CSocketBuffer() override;

    // Takes up to atMost bytes (all held when 0), and with a stop byte (0 to
    // 255) no byte behind the first one equal to it. Returns -1 when nothing
    // is held yet, VI_ERROR_CONN_LOST once the held bytes are gone after the
    // connection ended, the status of the exception that ended the receive
    // thread once the held bytes are gone after that, else VI_SUCCESS.
    [[nodiscard]] ViStatus Take(ViByte* dest, ViUInt32 atMost, ViUInt32* count, int stopAfter = -1);
    // Pauses and stops the thread.
    void Stop();
    // Points the buffer at a new socket, empties it and (re)starts the thread.
    void Restart(int socket);
    ViUInt32 Held() const;
    ViUInt32 Capacity() const { return m_capacity; }

protected:
    void ThreadCycle() override;
    // The receive thread ended in an exception: reads tell it.
    void ThreadFailed(ViStatus status) override { m_status.store(status); }

private:
    ViUInt32 m_write = 0;
    ViUInt32 m_read = 0;
    ViUInt32 m_capacity;
    // Left unfilled: the pages of a large ring cost memory only once bytes
    // arrive in them, so a size asked for "just in case" costs nothing.
    std::unique_ptr<ViByte[]> m_data;
    bool m_wrapped = false;
    std::atomic<int> m_socket;
    mutable CSafeObject m_bufferLock;
    CSafeObject* m_sessionLock;
    std::atomic<bool> m_paused{false};
    std::atomic<ViStatus> m_status{VI_SUCCESS};
};

} // namespace qevisa
