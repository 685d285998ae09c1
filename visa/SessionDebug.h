// Traffic monitor (classes HOOK and HOOKOLD): viRead hands out the records
// the hooks of any process publish for the resource, one after the other.
// A monitor too slow to keep up gets whole records only: once records went
// by unread (or the one it was taking was replaced), one read answers
// VI_ERROR_IO with no bytes, and the next starts the current record afresh.
// Each monitor marks every change of direction once for itself. A monitor
// whose resource's block cannot be used opens all the same and sees nothing.
#pragma once

#include "BaseSession.h"
#include "SharedObject.h"

namespace qevisa {

class CSessionDebug : public CBaseSession {
public:
    CSessionDebug() = default;
    ~CSessionDebug() override;

    ViStatus OpenConnection(const char* rsrc, ViAccessMode mode, ViUInt32 timeout) override;
    ViStatus CloseConnection() override;
    ViStatus SetAttribute(ViAttr attr, ViAttrState value) override;
    ViStatus GetAttribute(ViAttr attr, void* value) override;
    ViStatus Read(ViByte* buf, ViUInt32 count, ViUInt32* retCount) override;
    ViStatus Write(const ViByte* buf, ViUInt32 count, ViUInt32* retCount) override;
    ViStatus Clear() override;

private:
    CSharedObject m_shared;
    bool m_changeReported = false;
    std::uint32_t m_readOffset = 0;
    // Records are told apart by the block's publish count: the last one this
    // monitor took whole, and the one it is taking.
    std::uint32_t m_lastTaken = 0;
    std::uint32_t m_reading = 0;
    int m_slot = -1;
    std::uint32_t m_lastSeen = 0; // the direction this monitor last looked at
};

} // namespace qevisa
