// The one interface every session kind of the library implements. The
// exported functions look a handle up and call the matching operation.
#pragma once

#include "visa.h"

#include <chrono>
#include <cstdarg>

namespace qevisa {

class ISession;

// Reports one find record (newline-separated fields) to a find list.
using FindRecordCallback = int (*)(ISession* session, const char* record, void* context);

class ISession {
public:
    [[nodiscard]] virtual ViStatus FindRsrc(const char* expr, ISession** session, ViUInt32* count,
                                            char* desc) = 0;
    [[nodiscard]] virtual ViStatus FindNext(char* desc) = 0;
    virtual ~ISession() = default;
    virtual ViSession GetHandle() const = 0;
    virtual void SetHandle(ViSession handle) = 0;
    [[nodiscard]] virtual ViStatus ParseRsrc(const char* rsrc, ViUInt16* intfType, ViUInt16* intfNum,
                                             char* rsrcClass, char* unaliased, char* alias) = 0;
    [[nodiscard]] virtual ViStatus Open(const char* rsrc, ViAccessMode mode, ViUInt32 timeout,
                                        ISession** session) = 0;
    [[nodiscard]] virtual ViStatus OpenConnection(const char* rsrc, ViAccessMode mode, ViUInt32 timeout) = 0;
    [[nodiscard]] virtual ViStatus CloseConnection() = 0;
    [[nodiscard]] virtual ViStatus ListResources(const char* expr, FindRecordCallback callback,
                                                 void* context) = 0;
    [[nodiscard]] virtual ViStatus EnableEvent(ViEventType type, ViUInt16 mechanism,
                                               ViEventFilter context) = 0;
    [[nodiscard]] virtual ViStatus DisableEvent(ViEventType type, ViUInt16 mechanism) = 0;
    [[nodiscard]] virtual ViStatus DiscardEvents(ViEventType type, ViUInt16 mechanism) = 0;
    [[nodiscard]] virtual ViStatus SetAttribute(ViAttr attr, ViAttrState value) = 0;
    [[nodiscard]] virtual ViStatus GetAttribute(ViAttr attr, void* value) = 0;
    [[nodiscard]] virtual ViStatus Read(ViByte* buf, ViUInt32 count, ViUInt32* retCount) = 0;
    [[nodiscard]] virtual ViStatus Write(const ViByte* buf, ViUInt32 count, ViUInt32* retCount) = 0;
    // Writes the leading part of a message that the next WritePart or Write
    // continues: a message-based session sends no end of message (END, EOM,
    // EOI) with it. Sessions without one write it as Write does.
    [[nodiscard]] virtual ViStatus WritePart(const ViByte* buf, ViUInt32 count, ViUInt32* retCount) = 0;
    // Whether every write ends a message whatever it is called as: a
    // message in several writes would reach the instrument as several, so
    // the caller's whole buffer must go in one.
    virtual bool EveryWriteEndsAMessage() const = 0;
    [[nodiscard]] virtual ViStatus Clear() = 0;
    [[nodiscard]] virtual ViStatus Close(ViSession handle) = 0;
    [[nodiscard]] virtual ViStatus SetBuf(ViUInt16 mask, ViUInt32 size) = 0;
    [[nodiscard]] virtual ViStatus Flush(ViUInt16 mask) = 0;
    // The cursor is advanced past every argument consumed, so a following
    // call (viQueryf's read part) continues behind them.
    [[nodiscard]] virtual ViStatus VPrintf(const char* format, va_list* args) = 0;
    [[nodiscard]] virtual ViStatus VScanf(const char* format, va_list* args) = 0;
    // The moment the caller's read or write began, while the traffic hook
    // moves it in several pieces: the caller's time-out bounds the whole
    // call, so each piece waits only what is left of it. A default moment
    // (the clock's epoch) ends the call: each operation then counts from
    // its own start.
    virtual void SetCallStart(std::chrono::steady_clock::time_point start) = 0;
    // True for sessions whose reads know no end of message and go on until
    // the count is filled: such a read's VI_SUCCESS says the count was
    // reached, not that a message ended.
    virtual bool ReadsFillTheCount() const = 0;
    // Bytes already received and kept, which a read hands out at once
    // without waiting for the instrument.
    virtual ViUInt32 BytesAhead() const = 0;
};

} // namespace qevisa
