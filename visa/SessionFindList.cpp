#include "SessionFindList.h"

#include "FindPattern.h"
#include "SearchStop.h"
#include "SessionASRL.h"
#include "SessionGPIB.h"
#include "SessionTCPIP.h"
#include "SessionUSB.h"
#include "SessionVXI11.h"
#include "StatusText.h"
#include "VisaText.h"

#include <chrono>
#include <cstring>
#include <mutex>
#include <new>
#include <set>
#include <thread>

namespace qevisa {

namespace {

std::vector<std::unique_ptr<ISession>> TransportPrototypes() {
    std::vector<std::unique_ptr<ISession>> list;
    list.push_back(std::make_unique<CSessionASRL>());
    list.push_back(std::make_unique<CSessionTCPIP>());
    list.push_back(std::make_unique<CSessionVXI11>());
    list.push_back(std::make_unique<CSessionGPIB>());
    list.push_back(std::make_unique<CSessionUSB>());
    list.push_back(std::make_unique<CSessionUSBTMC>());
    return list;
}

// The find lists in existence, for StopAll.
// Never destroyed: lists left open are destroyed with the resource manager
// when the library is unloaded, which at process exit comes after the
// library's static objects are gone. It is built in the library's own
// storage, not on the heap, so an unload (by then no list is left, the set
// holds no node) leaves nothing allocated behind.
struct SOpenLists {
    std::mutex lock;
    std::set<CSessionFindList*> lists;
};
alignas(SOpenLists) unsigned char g_openListsStorage[sizeof(SOpenLists)];
SOpenLists& g_openLists = *new (g_openListsStorage) SOpenLists;
std::mutex& g_listsLock = g_openLists.lock;
std::set<CSessionFindList*>& g_lists = g_openLists.lists;

int RecordFieldOf(ViAttr attr) {
    switch (attr) {
    case VI_ATTR_MANF_NAME:
        return 1;
    case VI_ATTR_MODEL_NAME:
        return 2;
    case VI_ATTR_USB_SERIAL_NUM:
        return 3;
    case VI_ATTR_FIND_STATE:
        return 4;
    case VI_ATTR_TCPIP_ADDR:
        return 5;
    default:
        return -1;
    }
}

// How long a stopped search is given to end its transports' threads.
constexpr std::chrono::milliseconds kStopGrace(1000);

} // namespace

CSessionFindList::CSessionFindList() : CSessionFindList(TransportPrototypes) {}

CSessionFindList::CSessionFindList(PrototypeFactory prototypes) : m_prototypes(std::move(prototypes)) {
    std::lock_guard<std::mutex> lock(g_listsLock);
    g_lists.insert(this);
}

CSessionFindList::~CSessionFindList() {
    {
        std::lock_guard<std::mutex> lock(g_listsLock);
        g_lists.erase(this);
    }
    // The transports end by their own bounds (sooner when stopped): this
    // waits for the search's end.
    ThreadStop();
}

void CSessionFindList::StopAll() {
    std::lock_guard<std::mutex> lock(g_listsLock);
    for (CSessionFindList* list : g_lists) {
        {
            std::lock_guard<std::recursive_mutex> section(list->Section());
            list->m_stop = true;
        }
        list->m_changed.notify_all();
    }
}

ViStatus CSessionFindList::FindRsrc(const char* expr, ISession**, ViUInt32* count, char* desc) {
    // The list knows no attribute to test a condition on: listing everything
    // instead would pass for an answer to it. A pattern that does not parse
    // is a mistake to tell, not a search that finds nothing. Names separated
    // by "|" are no pattern: the transports look for them.
    const std::string_view given = expr != nullptr ? expr : "";
    const bool names = IsNameList(given);
    if (HasFindCondition(given) || !IsValidFindPattern(given))
        return VI_ERROR_INV_EXPR;
    {
        std::lock_guard<std::recursive_mutex> lock(Section());
        m_records.clear();
        const std::string expression = expr != nullptr ? expr : "";
        const bool everything = expression == "?*" || expression == "?*[T,E][R,T]";
        m_pattern = !everything && !names && IsFindPattern(expression) ? expression : std::string();
        m_expression = everything || !m_pattern.empty() ? std::string() : expression;
        m_over = false;
        m_stop = false;
        m_failure = VI_SUCCESS;
    }
    ThreadStart();
    if (count != nullptr) {
        std::unique_lock<std::recursive_mutex> lock(Section());
        AwaitEnd(lock, false);
        *count = static_cast<ViUInt32>(m_records.size());
    }
    return FindNext(desc);
}

ViStatus CSessionFindList::FindNext(char* desc) {
    std::unique_lock<std::recursive_mutex> lock(Section());
    AwaitEnd(lock, true);
    if (m_records.empty())
        return m_failure != VI_SUCCESS ? m_failure : VI_ERROR_RSRC_NFOUND;
    m_current = std::move(m_records.front());
    m_records.pop_front();
    if (desc != nullptr) {
        const std::string bytes = Descriptor(m_current);
        std::memcpy(desc, bytes.data(), bytes.size());
    }
    return VI_SUCCESS;
}

void CSessionFindList::AwaitEnd(std::unique_lock<std::recursive_mutex>& lock, bool orRecord) {
    const auto ended = [this, orRecord] { return m_over || (orRecord && !m_records.empty()); };
    m_changed.wait(lock, [&] { return ended() || m_stop; });
    // A stopped search still ends its transports' threads before it
    // returns; a transport that does not heed the stop in time (a driver
    // call that hangs) is not waited for without limit.
    if (!ended())
        m_changed.wait_for(lock, kStopGrace, ended);
}

std::string CSessionFindList::Descriptor(const std::string& record) {
    const std::string info = "\t" + RecordField(record, 4) + "\t" + RecordField(record, 2) + " " +
                             RecordField(record, 3) + "\t" + RecordField(record, 5) + "\t";
    std::string bytes = RecordField(record, 0).substr(0, VI_FIND_BUFLEN - 2);
    bytes.push_back('\0');
    bytes.append(info, 0, VI_FIND_BUFLEN - 1 - bytes.size());
    bytes.push_back('\0');
    return bytes;
}

ViStatus CSessionFindList::OpenConnection(const char*, ViAccessMode, ViUInt32) {
    return VI_SUCCESS;
}

ViStatus CSessionFindList::CloseConnection() {
    return VI_SUCCESS;
}

ViStatus CSessionFindList::GetAttribute(ViAttr attr, void* value) {
    const int field = RecordFieldOf(attr);
    if (field < 0)
        return VI_ERROR_NSUP_ATTR;
    std::lock_guard<std::recursive_mutex> lock(Section());
    CopyText(static_cast<char*>(value), VI_FIND_BUFLEN, RecordField(m_current, field));
    return VI_SUCCESS;
}

ViStatus CSessionFindList::SetAttribute(ViAttr, ViAttrState) {
    return VI_ERROR_NSUP_ATTR;
}

int CSessionFindList::FindRecordCallback(ISession*, const char* record, void* context) {
    auto* lane = static_cast<Lane*>(context);
    CSessionFindList* list = lane->list;
    // The pattern is set before the search starts and read only while it runs.
    if (!list->m_pattern.empty() &&
        !MatchesFindPattern(list->m_pattern, RecordField(record != nullptr ? record : "", 0)))
        return 0;
    {
        std::lock_guard<std::recursive_mutex> lock(list->Section());
        auto& queue = lane->index == list->m_front ? list->m_records : lane->held;
        queue.emplace_back(record != nullptr ? record : "");
    }
    list->m_changed.notify_all();
    return 0;
}

void CSessionFindList::RecordFailure(ViStatus status) {
    std::lock_guard<std::recursive_mutex> lock(Section());
    // The first cause stands: later ones most often follow from it.
    if (m_failure == VI_SUCCESS)
        m_failure = status;
}

void CSessionFindList::AdvanceLanes() {
    while (m_front < m_lanes.size() && m_lanes[m_front]->ended) {
        ++m_front;
        if (m_front < m_lanes.size()) {
            auto& held = m_lanes[m_front]->held;
            for (auto& record : held)
                m_records.push_back(std::move(record));
            held.clear();
        }
    }
}

void CSessionFindList::ThreadCycle() {
    // However the search ends, its waiters learn it.
    struct Over {
        CSessionFindList& list;
        ~Over() {
            {
                std::lock_guard<std::recursive_mutex> lock(list.Section());
                list.m_over = true;
            }
            list.m_changed.notify_all();
        }
    } over{*this};
    std::string expression;
    std::vector<std::unique_ptr<ISession>> prototypes;
    try {
        prototypes = m_prototypes();
    } catch (...) {
        RecordFailure(StatusOfCurrentException());
    }
    {
        std::lock_guard<std::recursive_mutex> lock(Section());
        expression = m_expression;
        m_lanes.clear();
        for (std::size_t i = 0; i < prototypes.size(); ++i) {
            m_lanes.push_back(std::make_unique<Lane>());
            m_lanes.back()->list = this;
            m_lanes.back()->index = i;
        }
        m_front = 0;
    }
    auto listKind = [this, &expression, &prototypes](std::size_t i) {
        const CSearchStop::Scope scope(&m_stop);
        try {
            // A transport that is not here (its library missing, no device of
            // its kind) answers so and simply adds nothing to the list; only a
            // listing that breaks off, by an exception, leaves the list short.
            (void)prototypes[i]->ListResources(expression.c_str(), &CSessionFindList::FindRecordCallback,
                                               m_lanes[i].get());
        } catch (...) {
            // A transport whose listing fails reports no more; the others go
            // on, and the end of the list tells the search was not whole,
            // and why.
            RecordFailure(StatusOfCurrentException());
        }
        {
            std::lock_guard<std::recursive_mutex> lock(Section());
            m_lanes[i]->ended = true;
            AdvanceLanes();
        }
        m_changed.notify_all();
    };
    // Every kind but the first on a thread of its own, all joined before the
    // search ends; a kind whose thread cannot start is asked here in turn.
    std::vector<std::thread> workers;
    std::vector<std::size_t> askedInTurn;
    for (std::size_t i = 1; i < prototypes.size(); ++i) {
        try {
            workers.emplace_back(listKind, i);
        } catch (...) {
            askedInTurn.push_back(i);
        }
    }
    if (!prototypes.empty())
        listKind(0);
    for (std::size_t i : askedInTurn)
        listKind(i);
    for (auto& worker : workers)
        worker.join();
    {
        std::lock_guard<std::recursive_mutex> lock(Section());
        AdvanceLanes();
    }
    m_changed.notify_all();
    prototypes.clear();
}

} // namespace qevisa
