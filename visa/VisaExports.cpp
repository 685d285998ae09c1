// The exported C interface. Every function looks its handle up and calls the
// session's operation; no exception leaves this file.
#include "ResourceManager.h"
#include "StatusText.h"

#include <cstdarg>
#include <exception>

using qevisa::CResourceManager;
using qevisa::DefaultRM;
using qevisa::ISession;

#define QEVISA_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Runs fn, turning an escaping exception into its status: a lack of memory
// is VI_ERROR_ALLOC, anything else a system error.
template <class Fn> ViStatus Guard(Fn&& fn) noexcept {
    try {
        return fn();
    } catch (...) {
        return qevisa::StatusOfCurrentException();
    }
}

// Calls fn(session) on the registered session with that handle.
template <class Fn> ViStatus WithSession(ViObject vi, Fn&& fn) noexcept {
    return Guard([&]() -> ViStatus {
        CResourceManager* rm = DefaultRM();
        if (rm == nullptr)
            return VI_ERROR_INV_OBJECT;
        const auto session = rm->Lookup(vi);
        if (!session)
            return VI_ERROR_INV_OBJECT;
        return fn(*session);
    });
}

// Calls fn(manager) when sesn is the resource manager's handle.
template <class Fn> ViStatus WithManager(ViSession sesn, Fn&& fn) noexcept {
    return Guard([&]() -> ViStatus {
        CResourceManager* rm = DefaultRM();
        if (rm == nullptr)
            return VI_ERROR_SYSTEM_ERROR;
        if (sesn != rm->GetHandle())
            return VI_ERROR_INV_OBJECT;
        return fn(*rm);
    });
}

// A transfer of a non-zero count without a buffer: refused before the
// session's operation is called, so no session kind touches its port, connection or
// link for it and nothing already received is taken from the caller.
bool NoBuffer(const void* buf, ViUInt32 count, ViPUInt32 retCount) {
    if (buf != nullptr || count == 0)
        return false;
    if (retCount != nullptr)
        *retCount = 0;
    return true;
}

} // namespace

QEVISA_EXPORT ViStatus viOpenDefaultRM(ViPSession vi) {
    return Guard([&]() -> ViStatus {
        CResourceManager* rm = DefaultRM();
        if (rm == nullptr)
            return VI_ERROR_SYSTEM_ERROR;
        rm->OpenedByCaller();
        if (vi != nullptr)
            *vi = rm->GetHandle();
        return VI_SUCCESS;
    });
}

QEVISA_EXPORT ViStatus viGetDefaultRM(ViPSession vi) {
    return viOpenDefaultRM(vi);
}

QEVISA_EXPORT ViStatus viFindRsrc(ViSession sesn, ViConstString expr, ViPFindList vi, ViPUInt32 retCnt,
                                  ViChar desc[]) {
    return WithManager(sesn, [&](CResourceManager& rm) -> ViStatus {
        ISession* list = nullptr;
        const ViStatus status = rm.FindRsrc(expr, vi != nullptr ? &list : nullptr, retCnt, desc);
        if (status == VI_SUCCESS && vi != nullptr && list != nullptr)
            *vi = list->GetHandle();
        return status;
    });
}

QEVISA_EXPORT ViStatus viParseRsrc(ViSession rmSesn, ViConstRsrc rsrcName, ViPUInt16 intfType,
                                   ViPUInt16 intfNum) {
    return WithManager(rmSesn, [&](CResourceManager& rm) {
        return rm.ParseRsrc(rsrcName, intfType, intfNum, nullptr, nullptr, nullptr);
    });
}

QEVISA_EXPORT ViStatus viParseRsrcEx(ViSession rmSesn, ViConstRsrc rsrcName, ViPUInt16 intfType,
                                     ViPUInt16 intfNum, ViChar rsrcClass[], ViChar expandedUnaliasedName[],
                                     ViChar aliasIfExists[]) {
    return WithManager(rmSesn, [&](CResourceManager& rm) {
        return rm.ParseRsrc(rsrcName, intfType, intfNum, rsrcClass, expandedUnaliasedName, aliasIfExists);
    });
}

QEVISA_EXPORT ViStatus viOpen(ViSession sesn, ViConstRsrc name, ViAccessMode mode, ViUInt32 timeout,
                              ViPSession vi) {
    return WithManager(sesn, [&](CResourceManager& rm) { return rm.OpenSession(name, mode, timeout, vi); });
}

QEVISA_EXPORT ViStatus viClose(ViObject vi) {
    return Guard([&]() -> ViStatus {
        CResourceManager* rm = DefaultRM();
        if (rm == nullptr)
            return VI_ERROR_SYSTEM_ERROR;
        // The resource manager itself stays, its handle valid; the last
        // caller's close ends the searches still running.
        if (vi == rm->GetHandle()) {
            rm->ClosedByCaller();
            return VI_SUCCESS;
        }
        return rm->Close(vi);
    });
}

QEVISA_EXPORT ViStatus viFindNext(ViFindList vi, ViChar desc[]) {
    return WithSession(vi, [&](ISession& s) { return s.FindNext(desc); });
}

QEVISA_EXPORT ViStatus viSetAttribute(ViObject vi, ViAttr attrName, ViAttrState attrValue) {
    return WithSession(vi, [&](ISession& s) { return s.SetAttribute(attrName, attrValue); });
}

QEVISA_EXPORT ViStatus viGetAttribute(ViObject vi, ViAttr attrName, void* attrValue) {
    return WithSession(vi, [&](ISession& s) { return s.GetAttribute(attrName, attrValue); });
}

QEVISA_EXPORT ViStatus viEnableEvent(ViSession vi, ViEventType eventType, ViUInt16 mechanism,
                                     ViEventFilter context) {
    return WithSession(vi, [&](ISession& s) { return s.EnableEvent(eventType, mechanism, context); });
}

QEVISA_EXPORT ViStatus viDisableEvent(ViSession vi, ViEventType eventType, ViUInt16 mechanism) {
    return WithSession(vi, [&](ISession& s) { return s.DisableEvent(eventType, mechanism); });
}

QEVISA_EXPORT ViStatus viDiscardEvents(ViSession vi, ViEventType eventType, ViUInt16 mechanism) {
    return WithSession(vi, [&](ISession& s) { return s.DiscardEvents(eventType, mechanism); });
}

QEVISA_EXPORT ViStatus viRead(ViSession vi, ViPBuf buf, ViUInt32 cnt, ViPUInt32 retCnt) {
    return WithSession(vi, [&](ISession& s) {
        return NoBuffer(buf, cnt, retCnt) ? VI_ERROR_USER_BUF : s.Read(buf, cnt, retCnt);
    });
}

QEVISA_EXPORT ViStatus viBufRead(ViSession vi, ViPBuf buf, ViUInt32 cnt, ViPUInt32 retCnt) {
    return viRead(vi, buf, cnt, retCnt);
}

QEVISA_EXPORT ViStatus viWrite(ViSession vi, ViConstBuf buf, ViUInt32 cnt, ViPUInt32 retCnt) {
    return WithSession(vi, [&](ISession& s) {
        return NoBuffer(buf, cnt, retCnt) ? VI_ERROR_USER_BUF : s.Write(buf, cnt, retCnt);
    });
}

QEVISA_EXPORT ViStatus viBufWrite(ViSession vi, ViConstBuf buf, ViUInt32 cnt, ViPUInt32 retCnt) {
    return viWrite(vi, buf, cnt, retCnt);
}

QEVISA_EXPORT ViStatus viClear(ViSession vi) {
    return WithSession(vi, [&](ISession& s) { return s.Clear(); });
}

QEVISA_EXPORT ViStatus viSetBuf(ViSession vi, ViUInt16 mask, ViUInt32 size) {
    return WithSession(vi, [&](ISession& s) { return s.SetBuf(mask, size); });
}

QEVISA_EXPORT ViStatus viFlush(ViSession vi, ViUInt16 mask) {
    return WithSession(vi, [&](ISession& s) { return s.Flush(mask); });
}

QEVISA_EXPORT ViStatus viVPrintf(ViSession vi, ViConstString writeFmt, ViVAList params) {
    va_list args;
    va_copy(args, params);
    const ViStatus status = WithSession(vi, [&](ISession& s) { return s.VPrintf(writeFmt, &args); });
    va_end(args);
    return status;
}

QEVISA_EXPORT ViStatus viPrintf(ViSession vi, ViConstString writeFmt, ...) {
    va_list args;
    va_start(args, writeFmt);
    const ViStatus status = WithSession(vi, [&](ISession& s) { return s.VPrintf(writeFmt, &args); });
    va_end(args);
    return status;
}

QEVISA_EXPORT ViStatus viVScanf(ViSession vi, ViConstString readFmt, ViVAList params) {
    va_list args;
    va_copy(args, params);
    const ViStatus status = WithSession(vi, [&](ISession& s) { return s.VScanf(readFmt, &args); });
    va_end(args);
    return status;
}

QEVISA_EXPORT ViStatus viScanf(ViSession vi, ViConstString readFmt, ...) {
    va_list args;
    va_start(args, readFmt);
    const ViStatus status = WithSession(vi, [&](ISession& s) { return s.VScanf(readFmt, &args); });
    va_end(args);
    return status;
}

QEVISA_EXPORT ViStatus viQueryf(ViSession vi, ViConstString writeFmt, ViConstString readFmt, ...) {
    va_list args;
    va_start(args, readFmt);
    const ViStatus status = WithSession(vi, [&](ISession& s) {
        const ViStatus written = s.VPrintf(writeFmt, &args);
        if (written != VI_SUCCESS)
            return written;
        return s.VScanf(readFmt, &args);
    });
    va_end(args);
    return status;
}

QEVISA_EXPORT ViStatus viStatusDesc(ViObject, ViStatus status, ViChar desc[]) {
    if (desc != nullptr)
        qevisa::CopyStatusText(status, desc);
    return VI_SUCCESS;
}
