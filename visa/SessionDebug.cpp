#include "SessionDebug.h"

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

namespace qevisa {

namespace {

// How long a read waits for a record before it answers VI_ERROR_RSRC_BUSY.
constexpr std::chrono::milliseconds kReadWait{100};

} // namespace

CSessionDebug::~CSessionDebug() {
    (void)CloseConnection(); // a destructor has no one to tell
}

ViStatus CSessionDebug::OpenConnection(const char* rsrc, ViAccessMode, ViUInt32) {
    std::string r = rsrc != nullptr ? rsrc : "";
    const std::size_t cut = r.rfind("::");
    if (cut != std::string::npos)
        r.erase(cut);
    std::lock_guard<std::mutex> lock(m_attaching);
    m_rsrc = r;
    m_watching = true;
    m_changeReported = false;
    m_readOffset = 0;
    m_lastAttempt = std::chrono::steady_clock::now();
    // A block this library cannot use (one another program keeps, or one not
    // the user's own alone; Open says so once on stderr) is left as it is:
    // the monitor still opens and reads as on a resource without traffic,
    // and its reads try the block again.
    (void)Attach(CSharedObject::kMakerWaitMs);
    return VI_SUCCESS;
}

bool CSessionDebug::Attach(long long makerWaitMs) {
    if (!m_shared.Open(m_rsrc, true, makerWaitMs))
        return false;
    if (!m_shared.Lock()) {
        m_shared.Close();
        return false;
    }
    // Joining while monitors still take a record: this one receives it too.
    const bool join = m_shared.Header()->pending != 0;
    m_slot = m_shared.AttachMonitor(join);
    m_lastTaken = m_shared.Published() - (join ? 1 : 0);
    m_reading = m_lastTaken;
    m_readOffset = 0;
    m_lastSeen = m_shared.Header()->lastSeen;
    m_idleKnown = false;
    m_shared.Unlock();
    m_attached.store(true);
    return true;
}

bool CSessionDebug::Reattach(std::chrono::steady_clock::time_point start) {
    // The block that was refused may have gone since (its program ended, its
    // owner removed it), and a new one carry the resource's traffic: a
    // monitor that stayed without it would never see any.
    std::lock_guard<std::mutex> lock(m_attaching);
    if (m_attached.load())
        return true;
    if (!m_watching || start - m_lastAttempt < kReadWait)
        return false;
    m_lastAttempt = start;
    // A maker still at work is not waited for: the next read tries again.
    return Attach(0);
}

ViStatus CSessionDebug::CloseConnection() {
    std::lock_guard<std::mutex> lock(m_attaching);
    m_watching = false;
    if (!m_attached.load())
        return VI_SUCCESS;
    if (m_shared.Lock()) {
        m_shared.DetachMonitor(m_slot);
        m_shared.Unlock();
    }
    m_slot = -1;
    m_shared.Close();
    m_attached.store(false);
    return VI_SUCCESS;
}

ViStatus CSessionDebug::SetAttribute(ViAttr, ViAttrState) {
    return VI_ERROR_NSUP_ATTR;
}

ViStatus CSessionDebug::GetAttribute(ViAttr attr, void* value) {
    if (attr != VI_ATTR_MONITOR_DIRECTION)
        return VI_ERROR_NSUP_ATTR;
    if (value == nullptr)
        return VI_ERROR_NSUP_ATTR_STATE;
    if (!m_attached.load()) {
        std::lock_guard<std::mutex> lock(m_attaching);
        if (!m_attached.load()) {
            *static_cast<ViUInt32*>(value) = m_lastSeen;
            m_changeReported = true;
            return VI_SUCCESS;
        }
    }
    if (!m_shared.Lock())
        return VI_ERROR_SYSTEM_ERROR;
    *static_cast<ViUInt32*>(value) = m_lastSeen;
    m_changeReported = true;
    m_shared.Unlock();
    return VI_SUCCESS;
}

ViStatus CSessionDebug::Read(ViByte* buf, ViUInt32 count, ViUInt32* retCount) {
    ViUInt32 scratch = 0;
    ViUInt32& out = retCount != nullptr ? *retCount : scratch;
    out = 0;
    if (!m_attached.load()) {
        const auto start = std::chrono::steady_clock::now();
        if (!Reattach(start)) {
            // Without a block nothing arrives: the read's whole wait.
            std::this_thread::sleep_until(start + kReadWait);
            return VI_ERROR_RSRC_BUSY;
        }
    }
    const auto start = std::chrono::steady_clock::now();
    auto waitLeft = [start] {
        return kReadWait.count() -
               std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
                   .count();
    };
    ViStatus result = VI_ERROR_RSRC_BUSY;
    for (;;) {
        if (m_idleKnown && m_shared.Published() == m_idleAt) {
            // Nothing published since that look: no record and no change of
            // direction, as a look under the mutex would find.
            m_changeReported = false;
            const long long left = waitLeft();
            if (left <= 0)
                return result;
            m_shared.WaitPublished(m_idleAt, left);
            continue;
        }
        if (!m_shared.Lock())
            return VI_ERROR_SYSTEM_ERROR;
        TrafficHeader* h = m_shared.Header();
        if (m_lastSeen != h->direction && !m_changeReported) {
            // Each change between written and read traffic is marked once.
            out = 0;
            m_changeReported = true;
            m_shared.Unlock();
            return VI_ERROR_TMO;
        }
        m_changeReported = false;
        ViUInt32 taken = 0;
        const std::uint32_t current = m_shared.Published();
        if (count != 0 && current != m_lastTaken) {
            // Records published since the last one taken, beyond the
            // current one, or the current one replacing a record begun:
            // they are gone, and the reader must know before it gets more.
            if (current - m_lastTaken > 1 || (current != m_reading && m_readOffset != 0)) {
                m_lastTaken = current - 1;
                m_reading = current;
                m_readOffset = 0;
                m_lastSeen = h->direction;
                h->lastSeen = h->direction;
                m_shared.Unlock();
                return VI_ERROR_IO;
            }
            if (current != m_reading) {
                // A record not begun yet.
                m_reading = current;
                m_readOffset = 0;
            }
            const std::uint32_t length = h->length <= kTrafficDataSize ? h->length : kTrafficDataSize;
            const std::uint32_t left = m_readOffset < length ? length - m_readOffset : 0;
            taken = count < left ? count : left;
            if (taken > 0)
                std::memcpy(buf, m_shared.Data() + m_readOffset, taken);
            out = taken;
            m_readOffset += taken;
            result = VI_SUCCESS;
            if (m_readOffset >= length) {
                m_shared.RecordTaken(m_slot);
                m_lastTaken = current;
                m_readOffset = 0;
                // A record cut to the block's size ends with VI_SUCCESS_MAX_CNT
                // instead of a success, so the watcher knows more was moved.
                result = h->cut != 0 && h->status >= VI_SUCCESS ? VI_SUCCESS_MAX_CNT : h->status;
            }
        } else {
            out = 0;
        }
        m_lastSeen = h->direction;
        h->lastSeen = h->direction;
        // Nothing of the current record is left for this monitor.
        m_idleKnown = m_readOffset == 0 && current == m_lastTaken;
        m_idleAt = current;
        m_shared.Unlock();
        if (taken != 0)
            return result;
        const long long left = waitLeft();
        if (left <= 0)
            return result;
        m_shared.WaitPublished(current, left);
    }
}

ViStatus CSessionDebug::Write(const ViByte*, ViUInt32, ViUInt32*) {
    return VI_SUCCESS;
}

ViStatus CSessionDebug::Clear() {
    return VI_SUCCESS;
}

} // namespace qevisa
