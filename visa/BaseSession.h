// Base of every session kind: the default answers of each operation and the
// formatted-I/O engines built on the session's own Read and Write.
#pragma once

#include "ISession.h"

#include <chrono>
#include <string>

namespace qevisa {

class CBaseSession : public ISession {
public:
    // The I/O time-out a session starts with. A connection is given at least
    // this long to be made: the open time-out only bounds the wait for a
    // lock, and callers commonly pass 0 for it.
    static constexpr ViUInt32 kDefaultIoTimeout = 2000;

    CBaseSession() = default;
    CBaseSession(const CBaseSession&) = delete;
    CBaseSession& operator=(const CBaseSession&) = delete;
    ~CBaseSession() override = default;

    [[nodiscard]] ViStatus FindRsrc(const char* expr, ISession** session, ViUInt32* count,
                                    char* desc) override;
    [[nodiscard]] ViStatus FindNext(char* desc) override;
    ViSession GetHandle() const final { return m_handle; }
    void SetHandle(ViSession handle) final { m_handle = handle; }
    [[nodiscard]] ViStatus ParseRsrc(const char* rsrc, ViUInt16* intfType, ViUInt16* intfNum, char* rsrcClass,
                                     char* unaliased, char* alias) override;
    [[nodiscard]] ViStatus Open(const char* rsrc, ViAccessMode mode, ViUInt32 timeout,
                                ISession** session) override;
    [[nodiscard]] ViStatus OpenConnection(const char* rsrc, ViAccessMode mode, ViUInt32 timeout) override;
    [[nodiscard]] ViStatus CloseConnection() override;
    [[nodiscard]] ViStatus ListResources(const char* expr, FindRecordCallback callback,
                                         void* context) override;
    [[nodiscard]] ViStatus EnableEvent(ViEventType type, ViUInt16 mechanism, ViEventFilter context) override;
    [[nodiscard]] ViStatus DisableEvent(ViEventType type, ViUInt16 mechanism) override;
    [[nodiscard]] ViStatus DiscardEvents(ViEventType type, ViUInt16 mechanism) override;
    [[nodiscard]] ViStatus SetAttribute(ViAttr attr, ViAttrState value) override;
    [[nodiscard]] ViStatus GetAttribute(ViAttr attr, void* value) override;
    [[nodiscard]] ViStatus Read(ViByte* buf, ViUInt32 count, ViUInt32* retCount) override;
    [[nodiscard]] ViStatus Write(const ViByte* buf, ViUInt32 count, ViUInt32* retCount) override;
    [[nodiscard]] ViStatus WritePart(const ViByte* buf, ViUInt32 count, ViUInt32* retCount) override;
    bool EveryWriteEndsAMessage() const override { return false; }
    [[nodiscard]] ViStatus Clear() override;
    [[nodiscard]] ViStatus Close(ViSession handle) override;
    [[nodiscard]] ViStatus SetBuf(ViUInt16 mask, ViUInt32 size) override;
    [[nodiscard]] ViStatus Flush(ViUInt16 mask) override;
    [[nodiscard]] ViStatus VPrintf(const char* format, va_list* args) override;
    [[nodiscard]] ViStatus VScanf(const char* format, va_list* args) override;
    void SetCallStart(std::chrono::steady_clock::time_point start) override;
    bool ReadsFillTheCount() const override { return false; }
    ViUInt32 BytesAhead() const override { return 0; }

protected:
    bool HasCallStart() const { return m_callStart != std::chrono::steady_clock::time_point{}; }
    // When the caller's operation began: the start a hooked call was given,
    // else now.
    std::chrono::steady_clock::time_point OperationStart() const;
    // What is left of a time-out counted from start, 0 once it has passed;
    // VI_TMO_INFINITE stays infinite.
    static ViUInt32 TimeLeft(ViUInt32 timeout, std::chrono::steady_clock::time_point start);
    // A time-out other than "at once" that has run out before a transfer
    // could start: a later piece of a call whose time is over.
    static bool TimeOver(ViUInt32 timeout, std::chrono::steady_clock::time_point start) {
        return timeout != 0 && TimeLeft(timeout, start) == 0;
    }

private:
    [[nodiscard]] ViStatus FillReply();

    std::string m_reply;  // received, not yet consumed by formatted reads
    char m_skipUntil = 0; // drop incoming bytes up to and including this one
    bool m_lineComplete = false;
    ViSession m_handle = 0;
    std::chrono::steady_clock::time_point m_callStart{};
};

} // namespace qevisa
