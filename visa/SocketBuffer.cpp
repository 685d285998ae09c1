#include "SocketBuffer.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <sys/socket.h>
#include <vector>

namespace qevisa {

CSocketBuffer::CSocketBuffer(ViUInt32 capacity, int socket, CSafeObject* sessionLock)
    : CSocketBuffer(std::make_unique_for_overwrite<ViByte[]>(capacity), capacity, socket, sessionLock) {}

CSocketBuffer::CSocketBuffer(std::unique_ptr<ViByte[]> storage, ViUInt32 capacity, int socket,
                             CSafeObject* sessionLock)
    : m_capacity(capacity), m_data(std::move(storage)), m_socket(socket), m_sessionLock(sessionLock) {}

CSocketBuffer::~CSocketBuffer() {
    Stop();
}

ViUInt32 CSocketBuffer::Held() const {
    std::lock_guard<std::recursive_mutex> guard(m_bufferLock.Section());
    return m_wrapped ? m_capacity - m_read + m_write : m_write - m_read;
}

void CSocketBuffer::ThreadCycle() {
    std::vector<ViByte> scratch(65535);
    while (!StopRequested() && m_status.load() != VI_ERROR_CONN_LOST) {
        const int sock = m_socket.load();
        if (m_paused.load() || sock < 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        ViUInt32 room = m_capacity - Held();
        if (room > scratch.size())
            room = static_cast<ViUInt32>(scratch.size());
        ssize_t got = 0;
        int error = 0;
        if (room > 0) {
            std::lock_guard<std::recursive_mutex> guard(m_sessionLock->Section());
            got = ::recv(sock, scratch.data(), room, MSG_DONTWAIT);
            error = errno;
        }
        if (room > 0 && got == 0) {
            // The peer closed the connection: the next Read finds it dead.
            m_status.store(VI_ERROR_CONN_LOST);
            break;
        }
        if (got < 0 && error != EAGAIN && error != EWOULDBLOCK && error != EINTR) {
            m_status.store(VI_ERROR_CONN_LOST);
            break;
        }
        if (got > 0) {
            std::lock_guard<std::recursive_mutex> guard(m_bufferLock.Section());
            const auto n = static_cast<ViUInt32>(got);
            if (m_write + n < m_capacity) {
                std::memcpy(&m_data[m_write], scratch.data(), n);
                m_write += n;
            } else {
                const ViUInt32 first = m_capacity - m_write;
                std::memcpy(&m_data[m_write], scratch.data(), first);
                std::memcpy(m_data.get(), scratch.data() + first, n - first);
                m_write = n - first;
                m_wrapped = true;
            }
            m_status.store(VI_SUCCESS);
            continue; // more may be waiting; poll again at once
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

ViStatus CSocketBuffer::Take(ViByte* dest, ViUInt32 atMost, ViUInt32* count, int stopAfter) {
    *count = 0;
    const ViStatus status = m_status.load();
    std::lock_guard<std::recursive_mutex> guard(m_bufferLock.Section());
    const ViUInt32 held = m_wrapped ? m_capacity - m_read + m_write : m_write - m_read;
    if (held == 0)
        return status < VI_SUCCESS ? status : -1;
    ViUInt32 n = atMost == 0 ? held : atMost;
    if (n > held)
        n = held;
    if (stopAfter >= 0) {
        // The held bytes run from the read index to the end of the data
        // area, then on from its start when wrapped.
        const ViUInt32 first = std::min(n, m_capacity - m_read);
        const void* at = std::memchr(&m_data[m_read], stopAfter, first);
        if (at != nullptr) {
            n = static_cast<ViUInt32>(static_cast<const ViByte*>(at) - &m_data[m_read]) + 1;
        } else if (n > first) {
            at = std::memchr(m_data.get(), stopAfter, n - first);
            if (at != nullptr)
                n = first + static_cast<ViUInt32>(static_cast<const ViByte*>(at) - m_data.get()) + 1;
        }
    }
    if (m_read + n >= m_capacity) {
        const ViUInt32 first = m_capacity - m_read;
        std::memcpy(dest, &m_data[m_read], first);
        std::memcpy(dest + first, m_data.get(), n - first);
        m_read = n - first;
        m_wrapped = false;
    } else {
        std::memcpy(dest, &m_data[m_read], n);
        m_read += n;
    }
    *count = n;
    return VI_SUCCESS;
}

void CSocketBuffer::Stop() {
    m_paused.store(true);
    ThreadStop();
}

void CSocketBuffer::Restart(int socket) {
    ThreadStop();
    {
        std::lock_guard<std::recursive_mutex> guard(m_bufferLock.Section());
        m_socket.store(socket);
        m_read = 0;
        m_write = 0;
        m_wrapped = false;
    }
    m_status.store(VI_SUCCESS);
    m_paused.store(false);
    ThreadStart();
}

} // namespace qevisa
