#include "SessionHook.h"

namespace qevisa {

CSessionHook::CSessionHook(std::unique_ptr<ISession> inner) : m_inner(std::move(inner)) {}

CSessionHook::~CSessionHook() {
    m_inner.reset();
    m_shared.Close();
}

ViStatus CSessionHook::ParseRsrc(const char* rsrc, ViUInt16* intfType, ViUInt16* intfNum, char* rsrcClass,
                                 char* unaliased, char* alias) {
    return m_inner->ParseRsrc(rsrc, intfType, intfNum, rsrcClass, unaliased, alias);
}

ViStatus CSessionHook::Open(const char* rsrc, ViAccessMode mode, ViUInt32 timeout, ISession** session) {
    return m_inner->Open(rsrc, mode, timeout, session);
}

ViStatus CSessionHook::OpenConnection(const char* rsrc, ViAccessMode mode, ViUInt32 timeout) {
    m_shared.Open(rsrc != nullptr ? rsrc : "");
    return m_inner->OpenConnection(rsrc, mode, timeout);
}

ViStatus CSessionHook::CloseConnection() {
    m_shared.Close();
    return m_inner->CloseConnection();
}

ViStatus CSessionHook::EnableEvent(ViEventType type, ViUInt16 mechanism, ViEventFilter context) {
    return m_inner->EnableEvent(type, mechanism, context);
}

ViStatus CSessionHook::DisableEvent(ViEventType type, ViUInt16 mechanism) {
    return m_inner->DisableEvent(type, mechanism);
}

ViStatus CSessionHook::DiscardEvents(ViEventType type, ViUInt16 mechanism) {
    return m_inner->DiscardEvents(type, mechanism);
}

ViStatus CSessionHook::SetAttribute(ViAttr attr, ViAttrState value) {
    return m_inner->SetAttribute(attr, value);
}

ViStatus CSessionHook::GetAttribute(ViAttr attr, void* value) {
    return m_inner->GetAttribute(attr, value);
}

// Everything the caller gives or asks for is moved; only the copy mirrored to
// monitors is cut to the block's size (the record says so).
ViStatus CSessionHook::Read(ViByte* buf, ViUInt32 count, ViUInt32* retCount) {
    ViUInt32 got = 0;
    const ViStatus status = m_inner->Read(buf, count, &got);
    if (retCount != nullptr)
        *retCount = got;
    if (got > 0)
        m_shared.Publish(0, buf, got, status);
    else
        m_shared.WaitNotPending();
    return status;
}

ViStatus CSessionHook::Write(const ViByte* buf, ViUInt32 count, ViUInt32* retCount) {
    ViUInt32 sent = 0;
    const ViStatus status = m_inner->Write(buf, count, &sent);
    if (retCount != nullptr)
        *retCount = sent;
    if (sent > 0)
        m_shared.Publish(1, buf, sent, status);
    return status;
}

ViStatus CSessionHook::Clear() {
    m_shared.Publish(1, nullptr, 0, VI_ERROR_ABORT);
    return m_inner->Clear();
}

ViStatus CSessionHook::Close(ViSession handle) {
    return m_inner->Close(handle);
}

ViStatus CSessionHook::SetBuf(ViUInt16 mask, ViUInt32 size) {
    return m_inner->SetBuf(mask, size);
}

ViStatus CSessionHook::Flush(ViUInt16 mask) {
    return m_inner->Flush(mask);
}

} // namespace qevisa
