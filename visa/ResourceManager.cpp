/*
 * Opens resources by their text name, keeps the open sessions under random handles, and provides a
 * shared default manager. OpenSession checks the text with ParseRsrc, picks a session type by
 * class and interface, opens it and only then hands it to Register, so no session that failed to
 * open gets into the list. Lookup and Close find sessions by handle. m_lock guards the list, and
 * sessions are destroyed after it is let go. DestroyDefaultRM is final: DefaultRM returns null
 * from then on.
 */
#include "ResourceManager.h"

#include "HostNameLookup.h"
#include "SessionASRL.h"
#include "SessionDebug.h"
#include "SessionExt.h"
#include "SessionFindList.h"
#include "SessionGPIB.h"
#include "SessionHook.h"
#include "SessionKELS.h"
#include "SessionTCPIP.h"
#include "SessionUSB.h"
#include "SessionVXI11.h"
#include "VisaText.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <mutex>
#include <random>
#include <sys/random.h>

namespace qevisa {

namespace {

std::uint32_t RandomSeed() {
    std::uint32_t seed = 0;
    // A failed or short read leaves the seed unfit for use, so it is then drawn from
    // random_device.
    if (getrandom(&seed, sizeof seed, 0) != static_cast<ssize_t>(sizeof seed)) {
        std::random_device rd;
        seed = rd();
    }
    return seed;
}

bool RsrcIsDigit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

ViSession DrawHandle() {
    std::mt19937 gen(RandomSeed());
    std::uint32_t v = gen();
    // The largest value is drawn again because adding 1 would wrap it to 0. Handles therefore run
    // from 1 to 0xFFFFFFFF.
    while (v == 0xFFFFFFFFu)
        v = gen();
    return v + 1;
}

CResourceManager::CResourceManager(void* module) : m_module(module) {
    SetHandle(DrawHandle());
}

CResourceManager::~CResourceManager() {
    // Newest first; each session is destroyed outside the lock.
    for (;;) {
        // Taking the session out under the lock and destroying it afterwards matters because
        // m_lock is not recursive: a session that calls this manager while it ends would block
        // itself. A session still held elsewhere lives on until that holder lets go.
        std::shared_ptr<ISession> last;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            if (m_sessions.empty())
                break;
            last = std::move(m_sessions.back());
            m_sessions.pop_back();
        }
        last.reset();
    }
}

void CResourceManager::OpenedByCaller() {
    const std::lock_guard<std::mutex> guard(m_openersLock);
    ++m_openers;
}

void CResourceManager::ClosedByCaller() {
    const std::lock_guard<std::mutex> guard(m_openersLock);
    // A close without a matching open leaves the count at 0. The lock is held through StopAll, so
    // an open arriving meanwhile waits until it has returned.
    if (m_openers > 0)
        --m_openers;
    if (m_openers == 0)
        CSessionFindList::StopAll();
}

// Checks the text and fills the outputs only once the whole of it has passed. OpenSession uses it
// for the check and the interface type alone and passes null for the rest.
ViStatus CResourceManager::ParseRsrc(const char* rsrc, ViUInt16* intfType, ViUInt16* intfNum, char* rsrcClass,
                                     char* unaliased, char* alias) {
    if (rsrc == nullptr)
        return VI_ERROR_INV_RSRC_NAME;
    const std::vector<std::string> parts = SplitRsrc(rsrc);
    if (parts.size() < 2)
        return VI_ERROR_INV_RSRC_NAME;
    const std::string& first = parts.front();
    // Splits the first part at its first digit. Only digits may follow, so "TCPIP0" and plain
    // "TCPIP" pass while "TCPIP0x" is refused.
    std::size_t digit = 0;
    while (digit < first.size() && !RsrcIsDigit(first[digit]))
        ++digit;
    for (std::size_t i = digit; i < first.size(); ++i) {
        if (!RsrcIsDigit(first[i]))
            return VI_ERROR_INV_RSRC_NAME;
    }
    const std::string intf = UpperFold(first.substr(0, digit));
    ViUInt16 type = 0;
    if (intf == "TCPIP")
        type = VI_INTF_TCPIP;
    else if (intf == "USB")
        type = VI_INTF_USB;
    else if (intf == "ASRL")
        type = VI_INTF_ASRL;
    else if (intf == "GPIB")
        type = VI_INTF_GPIB;
    else
        return VI_ERROR_INV_RSRC_NAME;
    const std::string cls = UpperFold(parts.back());
    // A TCPIP socket needs its port as the third part; 0 from SocketPort counts as no port.
    if (type == VI_INTF_TCPIP && cls == "SOCKET" && (parts.size() < 3 || SocketPort(parts[2]) == 0))
        return VI_ERROR_INV_RSRC_NAME;
    if (intfType != nullptr)
        *intfType = type;
    if (intfNum != nullptr)
        *intfNum = 0;
    // The caller's buffers hold the standard 256 bytes; longer texts are cut.
    CopyText(rsrcClass, VI_FIND_BUFLEN, cls);
    CopyText(unaliased, VI_FIND_BUFLEN, rsrc);
    CopyText(alias, VI_FIND_BUFLEN, "");
    return VI_SUCCESS;
}

ViStatus CResourceManager::Open(const char* rsrc, ViAccessMode mode, ViUInt32 timeout, ISession** session) {
    ViSession handle = 0;
    const ViStatus status = OpenSession(rsrc, mode, timeout, &handle);
    // The manager goes on owning the session: the plain pointer must not be used after its handle
    // is closed.
    if (status == VI_SUCCESS && session != nullptr)
        *session = Lookup(handle).get();
    return status;
}

ViStatus CResourceManager::OpenSession(const char* rsrc, ViAccessMode mode, ViUInt32 timeout,
                                       ViSession* handle) {
    ViUInt16 type = 0;
    ViStatus status = ParseRsrc(rsrc, &type, nullptr, nullptr, nullptr, nullptr);
    if (status != VI_SUCCESS)
        return status;
    const std::string folded = UpperFold(rsrc);
    std::vector<std::string> parts = SplitRsrc(folded);
    const std::string cls = parts.back();
    // Looks through the whole text, not just the class. A resource whose class is HOOKOLD returns
    // from the branch below before this flag is used.
    const bool hookOld = folded.find("HOOKOLD") != std::string::npos;

    if (cls == "HOOK" || cls == "HOOKOLD") {
        std::string name = CanonicalRsrc(folded);
        if (cls == "HOOKOLD") {
            const std::string original(rsrc);
            // Cuts the class off the caller's own spelling and puts HOOK in its place, so the rest
            // of the text keeps its case.
            name = original.substr(0, original.size() - cls.size()) + "HOOK";
        }
        // A monitor session is registered directly, without the CSessionHook that the other
        // sessions are wrapped in.
        auto monitor = std::make_shared<CSessionDebug>();
        status = monitor->OpenConnection(name.c_str(), mode, timeout);
        if (status != VI_SUCCESS)
            return status;
        const ViSession h = Register(monitor);
        if (handle != nullptr)
            *handle = h;
        return VI_SUCCESS;
    }

    std::string softLibrary;
    // The status has three uses below: success selects the library found, VI_ERROR_LIBRARY_NFOUND
    // ends the open, and any other result falls through to the built-in sessions. KELS is tested
    // first and so cannot be taken over by a library.
    const ViStatus softInstrument = CSessionExt::LocateSoftInstrument(cls, softLibrary);
    std::unique_ptr<ISession> inner;
    if (cls == "KELS") {
        inner = std::make_unique<CSessionKELS>(this);
    } else if (softInstrument == VI_ERROR_LIBRARY_NFOUND) {
        return VI_ERROR_LIBRARY_NFOUND; // a class whose library is nowhere: nothing is created
    } else if (softInstrument == VI_SUCCESS) {
        inner = std::make_unique<CSessionExt>(softLibrary);
    } else if (cls == "INSTR") {
        switch (type) {
        case VI_INTF_GPIB:
            inner = std::make_unique<CSessionGPIB>();
            break;
        case VI_INTF_ASRL:
            inner = std::make_unique<CSessionASRL>();
            break;
        case VI_INTF_TCPIP:
            inner = std::make_unique<CSessionVXI11>();
            break;
        // Only USB can arrive here, as ParseRsrc lets just four interface types through.
        default:
            inner = std::make_unique<CSessionUSBTMC>();
            break;
        }
    } else {
        switch (type) {
        case VI_INTF_ASRL:
            inner = std::make_unique<CSessionASRL>();
            break;
        case VI_INTF_TCPIP:
            inner = std::make_unique<CSessionTCPIP>();
            break;
        case VI_INTF_USB:
            inner = std::make_unique<CSessionUSB>();
            break;
        // This is GPIB with a class other than INSTR, for which there is no raw session.
        default:
            return VI_ERROR_INV_RSRC_NAME;
        }
    }

    // Every spelling of one resource meets in one traffic block; HOOKOLD
    // keeps the exact text the caller gave. The session itself gets the
    // resource string as given, upper-cased, and nothing added to it.
    const std::string sessionName = hookOld ? std::string(rsrc) : folded;
    auto hook = std::make_shared<CSessionHook>(std::move(inner));
    hook->SetBlockName(hookOld ? sessionName : CanonicalRsrc(folded));
    // On failure the hook is destroyed on return, and the inner session it owns with it; no handle
    // has been drawn yet.
    status = hook->OpenConnection(sessionName.c_str(), mode, timeout);
    if (status != VI_SUCCESS)
        return status;
    const ViSession h = Register(hook);
    if (handle != nullptr)
        *handle = h;
    return VI_SUCCESS;
}

ViStatus CResourceManager::FindRsrc(const char* expr, ISession** session, ViUInt32* count, char* desc) {
    if (count != nullptr)
        *count = 0;
    // Prototypes set through SetFindPrototypes replace the list's own choice of sessions to search
    // with.
    auto list = m_findPrototypes ? std::make_shared<CSessionFindList>(m_findPrototypes)
                                 : std::make_shared<CSessionFindList>();
    const ViStatus status = list->FindRsrc(expr, nullptr, count, desc);
    if (status != VI_SUCCESS || session == nullptr)
        return status; // the list is destroyed here, once its search has ended
    // Register gets a copy of the shared pointer, so `list` is still valid for the line below. The
    // manager keeps the session alive for the caller.
    Register(list);
    *session = list.get();
    return VI_SUCCESS;
}

void CResourceManager::SetFindPrototypes(std::function<std::vector<std::unique_ptr<ISession>>()> prototypes) {
    m_findPrototypes = std::move(prototypes);
}

// Of two threads closing the same handle, one takes the session out and the other gets
// VI_ERROR_INV_OBJECT.
ViStatus CResourceManager::Close(ViSession handle) {
    std::shared_ptr<ISession> victim;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        for (auto it = m_sessions.rbegin(); it != m_sessions.rend(); ++it) {
            if ((*it)->GetHandle() == handle) {
                victim = std::move(*it);
                // base() of a reverse iterator points one element past the one it names, so the
                // iterator is moved on by one first to erase the session just found.
                m_sessions.erase(std::next(it).base());
                break;
            }
        }
    }
    if (!victim)
        return VI_ERROR_INV_OBJECT;
    victim.reset(); // destroyed outside the lock (a find list waits for its thread)
    return VI_SUCCESS;
}

// The shared pointer returned keeps the session alive for its holder even when another thread
// closes the handle meanwhile.
std::shared_ptr<ISession> CResourceManager::Lookup(ViSession handle) const {
    std::lock_guard<std::mutex> guard(m_lock);
    for (const auto& s : m_sessions) {
        if (s->GetHandle() == handle)
            return s;
    }
    return nullptr;
}

// The caller must hold m_lock, as Register does; taking it here again would deadlock. The
// manager's own handle is skipped too, so a handle names either the manager or one session.
ViSession CResourceManager::DrawFreeHandle() const {
    for (;;) {
        const ViSession h = DrawHandle();
        if (h == GetHandle())
            continue;
        bool used = false;
        for (const auto& s : m_sessions)
            used = used || s->GetHandle() == h;
        if (!used)
            return h;
    }
}

ViSession CResourceManager::Register(std::shared_ptr<ISession> session) {
    std::lock_guard<std::mutex> guard(m_lock);
    // Drawing the handle and adding the session happen under one lock, so two threads cannot be
    // given the same handle.
    const ViSession h = DrawFreeHandle();
    session->SetHandle(h);
    m_sessions.push_back(std::move(session));
    return h;
}

std::size_t CResourceManager::SessionCount() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_sessions.size();
}

namespace {
// Guards g_unloaded and the making and removal of the manager. g_manager is atomic so that
// DefaultRM can read it without this lock.
std::mutex g_stateLock;
std::atomic<CResourceManager*> g_manager{nullptr};
bool g_unloaded = false;
std::atomic<bool> g_processEnding{false};
std::once_flag g_processEndWatch;
} // namespace

// call_once keeps repeated calls from adding more handlers. The inner lambda captures nothing, as
// atexit takes a plain function pointer.
void WatchProcessEnd() {
    // Exit handlers run newest first and all before the unload destructors,
    // so this one has run by the time sessions are destroyed at exit; when
    // the library is only unloaded, it runs after them.
    std::call_once(g_processEndWatch, [] { std::atexit([] { g_processEnding.store(true); }); });
}

bool ProcessEnding() {
    return g_processEnding.load();
}

CResourceManager* DefaultRM() {
    // The acquire load pairs with the release store below, so a thread that sees the pointer also
    // sees the finished object.
    CResourceManager* rm = g_manager.load(std::memory_order_acquire);
    if (rm != nullptr)
        return rm;
    std::lock_guard<std::mutex> guard(g_stateLock);
    // Another thread may have made the manager while this one waited for the lock, so the pointer
    // is read again. The lock already gives the ordering, and relaxed is enough.
    rm = g_manager.load(std::memory_order_relaxed);
    if (rm == nullptr && !g_unloaded) {
        rm = new CResourceManager(nullptr);
        g_manager.store(rm, std::memory_order_release);
    }
    return rm;
}

void DestroyDefaultRM() {
    CResourceManager* rm = nullptr;
    {
        std::lock_guard<std::mutex> guard(g_stateLock);
        // Set under the same lock as the removal, so no thread can make a new manager in between.
        g_unloaded = true;
        rm = g_manager.exchange(nullptr);
    }
    // Deleted after the lock is let go: code that calls DefaultRM while sessions are being
    // destroyed gets null and does not block. On a second call the pointer is null and delete does
    // nothing.
    delete rm;
    // Name lookups that outlived their search still run code of the library,
    // which an unload takes away; at the process's end they end with it, and
    // a resolver that does not answer no longer holds the exit up.
    if (!ProcessEnding())
        CGetHostByAddrThread::WaitForAll();
}

} // namespace qevisa
