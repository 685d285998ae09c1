// The library's default resource manager: owns every session it hands out,
// parses resource strings, creates the session kind a resource names and
// hands out random 32-bit handles.
#pragma once

#include "BaseSession.h"

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace qevisa {

class CResourceManager : public CBaseSession {
public:
    explicit CResourceManager(void* module = nullptr);
    ~CResourceManager() override;

    [[nodiscard]] ViStatus ParseRsrc(const char* rsrc, ViUInt16* intfType, ViUInt16* intfNum, char* rsrcClass,
                                     char* unaliased, char* alias) override;
    [[nodiscard]] ViStatus Open(const char* rsrc, ViAccessMode mode, ViUInt32 timeout,
                                ISession** session) override;
    [[nodiscard]] ViStatus Close(ViSession handle) override;
    // Runs a find list; registers it when the caller wants its handle.
    [[nodiscard]] ViStatus FindRsrc(const char* expr, ISession** session, ViUInt32* count,
                                    char* desc) override;
    // Test seam: the sessions the find lists ask instead of the transport kinds
    // (an empty function restores those).
    void SetFindPrototypes(std::function<std::vector<std::unique_ptr<ISession>>()> prototypes);

    // Opens a session and hands out its handle (left unchanged on failure).
    [[nodiscard]] ViStatus OpenSession(const char* rsrc, ViAccessMode mode, ViUInt32 timeout,
                                       ViSession* handle);
    // The registered session with that handle, kept alive while the caller
    // uses it even if another thread closes it meanwhile; null when unknown.
    std::shared_ptr<ISession> Lookup(ViSession handle) const;
    // Appends the session and gives it a fresh handle, which is returned.
    ViSession Register(std::shared_ptr<ISession> session);
    std::size_t SessionCount() const;
    void* ModuleHandle() const { return m_module; }

    // Callers share the one manager: each caller's open is counted, and a
    // caller's close takes its count away. The last close ends the searches
    // still running (a caller that gives up on its search expects it to end
    // at once); while another caller holds the manager open, its searches go
    // on. A close beyond the opens counts as the last.
    void OpenedByCaller();
    void ClosedByCaller();

private:
    ViSession DrawFreeHandle() const;

    mutable std::mutex m_lock; // guards m_sessions
    std::vector<std::shared_ptr<ISession>> m_sessions;
    void* m_module;
    std::function<std::vector<std::unique_ptr<ISession>>()> m_findPrototypes;
    // Held across a last close's stop, so that a search begun after an open
    // that returned is never taken for one of the closing caller's.
    std::mutex m_openersLock;
    std::size_t m_openers = 0;
};

// One handle from a generator seeded by the system's random source: never 0.
ViSession DrawHandle();

// Library state: created at first use, destroyed at unload.
CResourceManager* DefaultRM();
void DestroyDefaultRM();

// True once the process has begun to exit. A library loaded at run time has
// destroyed its own static state by the time this library is unloaded at
// exit, so sessions then leave such libraries alone. WatchProcessEnd arms the
// check; call it before loading such a library.
void WatchProcessEnd();
bool ProcessEnding();

} // namespace qevisa
