// Wrapper around every instrument session: passes each operation on and
// mirrors every read, write and clear into the resource's traffic block.
#pragma once

#include "BaseSession.h"
#include "SharedObject.h"

#include <memory>
#include <string>

namespace qevisa {

class CSessionHook : public CBaseSession {
public:
    explicit CSessionHook(std::unique_ptr<ISession> inner);
    ~CSessionHook() override;

    [[nodiscard]] ViStatus ParseRsrc(const char* rsrc, ViUInt16* intfType, ViUInt16* intfNum, char* rsrcClass,
                                     char* unaliased, char* alias) override;
    [[nodiscard]] ViStatus Open(const char* rsrc, ViAccessMode mode, ViUInt32 timeout,
                                ISession** session) override;
    [[nodiscard]] ViStatus OpenConnection(const char* rsrc, ViAccessMode mode, ViUInt32 timeout) override;
    [[nodiscard]] ViStatus CloseConnection() override;
    [[nodiscard]] ViStatus EnableEvent(ViEventType type, ViUInt16 mechanism, ViEventFilter context) override;
    [[nodiscard]] ViStatus DisableEvent(ViEventType type, ViUInt16 mechanism) override;
    [[nodiscard]] ViStatus DiscardEvents(ViEventType type, ViUInt16 mechanism) override;
    [[nodiscard]] ViStatus SetAttribute(ViAttr attr, ViAttrState value) override;
    [[nodiscard]] ViStatus GetAttribute(ViAttr attr, void* value) override;
    [[nodiscard]] ViStatus Read(ViByte* buf, ViUInt32 count, ViUInt32* retCount) override;
    [[nodiscard]] ViStatus Write(const ViByte* buf, ViUInt32 count, ViUInt32* retCount) override;
    [[nodiscard]] ViStatus WritePart(const ViByte* buf, ViUInt32 count, ViUInt32* retCount) override;
    [[nodiscard]] ViStatus Clear() override;
    [[nodiscard]] ViStatus Close(ViSession handle) override;
    [[nodiscard]] ViStatus SetBuf(ViUInt16 mask, ViUInt32 size) override;
    [[nodiscard]] ViStatus Flush(ViUInt16 mask) override;
    ViUInt32 BytesAhead() const override { return m_inner->BytesAhead(); }

    ISession* Inner() const { return m_inner.get(); }
    // The name the traffic block is kept under, when it is not the resource
    // string the session opens (every spelling of a resource meets in one).
    void SetBlockName(std::string name) { m_blockName = std::move(name); }
    // False when the block could not be opened, or when a hook opened under
    // CTrafficOnDemand has not yet found a monitor's: traffic then passes
    // unmirrored.
    bool Mirrored() const { return m_shared.IsOpen(); }

private:
    // A hook opened on demand joins the block once a monitor has made it,
    // before each transfer is published.
    void JoinWatchedBlock();

    // Moves the caller's data in pieces of at most one record; with ends the
    // last piece closes the message.
    [[nodiscard]] ViStatus WritePieces(const ViByte* buf, ViUInt32 count, ViUInt32* retCount, bool ends);

    CSharedObject m_shared;
    std::unique_ptr<ISession> m_inner;
    std::string m_blockName;
    std::string m_openedName; // the block's name while opened on demand
};

} // namespace qevisa
