#include "SessionHook.h"

#include "TrafficOnDemand.h"

#include <algorithm>
#include <chrono>

namespace qevisa {

namespace {

// Gives the wrapped session the start of the caller's call for all its
// pieces, the first one too: the clock is read once for the call, here,
// and not again by the session (every transfer comes through, and on a
// query of a few microseconds each reading counts).
class CCallScope {
public:
    CCallScope(ISession& inner, std::chrono::steady_clock::time_point start) : m_inner(inner) {
        m_inner.SetCallStart(start);
    }
    ~CCallScope() { m_inner.SetCallStart({}); }
    CCallScope(const CCallScope&) = delete;
    CCallScope& operator=(const CCallScope&) = delete;

private:
    ISession& m_inner;
};

} // namespace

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
    const std::string name = !m_blockName.empty() ? m_blockName : rsrc != nullptr ? rsrc : "";
    const bool onDemand = CTrafficOnDemand::Requested();
    // Without the block the session works unwatched (Open has said why on
    // stderr); a monitor's block made later is joined by JoinWatchedBlock.
    (void)m_shared.Open(name, !onDemand);
    m_openedName = onDemand ? name : std::string();
    return m_inner->OpenConnection(rsrc, mode, timeout);
}

ViStatus CSessionHook::CloseConnection() {
    m_shared.Close();
    m_openedName.clear();
    return m_inner->CloseConnection();
}

void CSessionHook::JoinWatchedBlock() {
    if (!m_openedName.empty() && !m_shared.IsOpen())
        (void)m_shared.Open(m_openedName, false); // no block yet: tried again at the next exchange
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

// The wrapped session moves at most one traffic block's worth per call, so
// every transfer reaches the monitors whole as a record of its own. A longer
// transfer goes as several such calls, each published: callers that expect
// the whole count moved by one viWrite or viRead still get it, within one
// time-out counted from the start of their call.
ViStatus CSessionHook::Read(ViByte* buf, ViUInt32 count, ViUInt32* retCount) {
    const CCallScope call(*m_inner, OperationStart());
    ViUInt32 total = 0;
    ViStatus status = VI_SUCCESS;
    do {
        const ViUInt32 piece = std::min(count - total, kTrafficDataSize);
        ViUInt32 got = 0;
        status = m_inner->Read(buf + total, piece, &got);
        got = std::min(got, piece);
        JoinWatchedBlock();
        if (got > 0)
            m_shared.Publish(0, buf + total, got, status);
        else
            m_shared.WaitNotPending();
        total += got;
        // Only a piece that filled its count with the message still going on
        // is followed by another: a piece that ended with the message (END,
        // EOM, the termination character) leaves the rest to the next read.
        // A session that reads until the count is filled says so with a
        // plain success.
        const bool goesOn =
            status == VI_SUCCESS_MAX_CNT || (status == VI_SUCCESS && m_inner->ReadsFillTheCount());
        if (!goesOn || got < piece)
            break;
    } while (total < count);
    if (retCount != nullptr)
        *retCount = total;
    return status;
}

ViStatus CSessionHook::Write(const ViByte* buf, ViUInt32 count, ViUInt32* retCount) {
    return WritePieces(buf, count, retCount, true);
}

ViStatus CSessionHook::WritePart(const ViByte* buf, ViUInt32 count, ViUInt32* retCount) {
    return WritePieces(buf, count, retCount, false);
}

// The caller's data is one message however many pieces it takes: only the
// piece that ends it, when the caller ends it, goes with the end of message.
// A session whose every write ends a message gets the whole buffer at once,
// published in records of one block each.
ViStatus CSessionHook::WritePieces(const ViByte* buf, ViUInt32 count, ViUInt32* retCount, bool ends) {
    const CCallScope call(*m_inner, OperationStart());
    ViUInt32 total = 0;
    ViStatus status = VI_SUCCESS;
    if (m_inner->EveryWriteEndsAMessage()) {
        status = ends ? m_inner->Write(buf, count, &total) : m_inner->WritePart(buf, count, &total);
        total = std::min(total, count);
        JoinWatchedBlock();
        for (ViUInt32 at = 0; at < total; at += kTrafficDataSize)
            m_shared.Publish(1, buf + at, std::min(total - at, kTrafficDataSize), status);
        if (retCount != nullptr)
            *retCount = total;
        return status;
    }
    do {
        const ViUInt32 piece = std::min(count - total, kTrafficDataSize);
        const bool last = total + piece == count;
        ViUInt32 sent = 0;
        status = ends && last ? m_inner->Write(buf + total, piece, &sent)
                              : m_inner->WritePart(buf + total, piece, &sent);
        sent = std::min(sent, piece);
        JoinWatchedBlock();
        if (sent > 0)
            m_shared.Publish(1, buf + total, sent, status);
        total += sent;
        if (status < VI_SUCCESS || sent < piece)
            break;
    } while (total < count);
    if (retCount != nullptr)
        *retCount = total;
    return status;
}

ViStatus CSessionHook::Clear() {
    JoinWatchedBlock();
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
