/*
 * Supplies the answers for operations a session kind does not override: mostly an error status,
 * with the output arguments left untouched, so a caller must check the status before using them.
 * The functions at the end share the stored call start: SetCallStart sets it, OperationStart falls
 * back to the present without one, and TimeLeft counts a time-out from the start it is handed.
 */
#include "BaseSession.h"

namespace qevisa {

ViStatus CBaseSession::FindRsrc(const char*, ISession**, ViUInt32*, char*) {
    return VI_ERROR_NIMPL_OPER;
}
ViStatus CBaseSession::FindNext(char*) {
    return VI_ERROR_NIMPL_OPER;
}
ViStatus CBaseSession::ParseRsrc(const char*, ViUInt16*, ViUInt16*, char*, char*, char*) {
    return VI_ERROR_NIMPL_OPER;
}
ViStatus CBaseSession::Open(const char*, ViAccessMode, ViUInt32, ISession**) {
    return VI_ERROR_NSUP_OPER;
}
ViStatus CBaseSession::OpenConnection(const char*, ViAccessMode, ViUInt32) {
    return VI_ERROR_NIMPL_OPER;
}
ViStatus CBaseSession::CloseConnection() {
    return VI_ERROR_NIMPL_OPER;
}
ViStatus CBaseSession::ListResources(const char*, FindRecordCallback, void*) {
    return VI_ERROR_NIMPL_OPER;
}
ViStatus CBaseSession::EnableEvent(ViEventType, ViUInt16, ViEventFilter) {
    return VI_ERROR_NIMPL_OPER;
}
// Succeeds because EnableEvent here refuses, which leaves nothing to switch off.
ViStatus CBaseSession::DisableEvent(ViEventType, ViUInt16) {
    return VI_SUCCESS;
}
ViStatus CBaseSession::DiscardEvents(ViEventType, ViUInt16) {
    return VI_SUCCESS;
}
ViStatus CBaseSession::SetAttribute(ViAttr, ViAttrState) {
    return VI_ERROR_NIMPL_OPER;
}
ViStatus CBaseSession::GetAttribute(ViAttr, void*) {
    return VI_ERROR_NSUP_ATTR;
}
ViStatus CBaseSession::Read(ViByte*, ViUInt32, ViUInt32*) {
    return VI_ERROR_NIMPL_OPER;
}
ViStatus CBaseSession::Write(const ViByte*, ViUInt32, ViUInt32*) {
    return VI_ERROR_NIMPL_OPER;
}
ViStatus CBaseSession::WritePart(const ViByte* buf, ViUInt32 count, ViUInt32* retCount) {
    // A virtual call, so a kind that overrides only Write has its parts sent by that too.
    return Write(buf, count, retCount);
}
ViStatus CBaseSession::Clear() {
    return VI_ERROR_NIMPL_OPER;
}
ViStatus CBaseSession::Close(ViSession) {
    return VI_ERROR_NIMPL_OPER;
}
ViStatus CBaseSession::SetBuf(ViUInt16, ViUInt32) {
    return VI_ERROR_NIMPL_OPER;
}
ViStatus CBaseSession::Flush(ViUInt16) {
    return VI_ERROR_NIMPL_OPER;
}

void CBaseSession::SetCallStart(std::chrono::steady_clock::time_point start) {
    // A default-made time point counts as no start in HasCallStart, so passing one clears it.
    m_callStart = start;
}

std::chrono::steady_clock::time_point CBaseSession::OperationStart() const {
    return HasCallStart() ? m_callStart : std::chrono::steady_clock::now();
}

ViUInt32 CBaseSession::TimeLeft(ViUInt32 timeout, std::chrono::steady_clock::time_point start) {
    // The infinite value is a number too and would otherwise be counted down.
    if (timeout == VI_TMO_INFINITE)
        return timeout;
    const long long elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
            .count();
    // Of 2000 ms, 1500 elapsed leave 500, and 2000 or more leave 0; comparing first keeps the
    // unsigned result from wrapping.
    return elapsed < static_cast<long long>(timeout) ? static_cast<ViUInt32>(timeout - elapsed) : 0;
}

} // namespace qevisa
