// Traffic monitor (classes HOOK and HOOKOLD): viRead hands out the records
// the hooks of any process publish for the resource, one after the other.
// A monitor too slow to keep up gets whole records only: once records went
// by unread (or the one it was taking was replaced), one read answers
// VI_ERROR_IO with no bytes, and the next starts the current record afresh.
// Each monitor marks every change of direction once for itself. A monitor
// whose resource's block cannot be used opens all the same and sees nothing
// until a read finds the block usable again.
#pragma once

#include "BaseSession.h"
#include "SharedObject.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>

namespace qevisa {

class CSessionDebug : public CBaseSession {
public:
    CSessionDebug() = default;
    ~CSessionDebug() override;

    [[nodiscard]] ViStatus OpenConnection(const char* rsrc, ViAccessMode mode, ViUInt32 timeout) override;
    [[nodiscard]] ViStatus CloseConnection() override;
    [[nodiscard]] ViStatus SetAttribute(ViAttr attr, ViAttrState value) override;
    [[nodiscard]] ViStatus GetAttribute(ViAttr attr, void* value) override;
    [[nodiscard]] ViStatus Read(ViByte* buf, ViUInt32 count, ViUInt32* retCount) override;
    [[nodiscard]] ViStatus Write(const ViByte* buf, ViUInt32 count, ViUInt32* retCount) override;
    [[nodiscard]] ViStatus Clear() override;

private:
    // Joins the resource's block and takes a monitor slot in it; false when
    // the block cannot be used. Called with m_attaching held.
    [[nodiscard]] bool Attach(long long makerWaitMs);
    // A monitor without a block tries to join it again, at most once a
    // read's wait (counted from the read's start); true once joined.
    [[nodiscard]] bool Reattach(std::chrono::steady_clock::time_point start);

    CSharedObject m_shared;
    std::mutex m_attaching; // guards joining and the state a monitor has without a block
    std::atomic<bool> m_attached{false};
    bool m_watching = false; // opened and not closed
    std::string m_rsrc;
    std::chrono::steady_clock::time_point m_lastAttempt{};
    bool m_changeReported = false;
    std::uint32_t m_readOffset = 0;
    // Records are told apart by the block's publish count: the last one this
    // monitor took whole, and the one it is taking.
    std::uint32_t m_lastTaken = 0;
    std::uint32_t m_reading = 0;
    int m_slot = -1;
    std::uint32_t m_lastSeen = 0; // the direction this monitor last looked at
    // The publish count at this monitor's last look that found nothing left
    // for it, when m_idleKnown: while the count stays, the block holds
    // nothing new, and a read waits without taking the block's mutex from
    // the hooks.
    bool m_idleKnown = false;
    std::uint32_t m_idleAt = 0;
};

} // namespace qevisa
