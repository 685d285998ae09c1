// Session kind CSessionFindList: the result of viFindRsrc. One background
// search asks every transport kind for its resources, all kinds at the same
// time (each network discovery listens a while for late answers, so waiting
// for them in turn would add the waits up). The records still go out in the
// order of the kinds: a kind's records are held until every kind before it
// has ended, then go out one descriptor at a time, as soon as reported.
// A plain text is handed to the transports, which look for it in their
// records; a pattern is matched against every resource string they list.
#pragma once

#include "BaseSession.h"
#include "ThreadObject.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace qevisa {

class CSessionFindList : public CBaseSession, public CThreadObject, public CSafeObject {
public:
    // Makes the unopened sessions the search asks, in the order it asks them.
    using PrototypeFactory = std::function<std::vector<std::unique_ptr<ISession>>()>;

    // Asks the library's transport kinds.
    CSessionFindList();
    explicit CSessionFindList(PrototypeFactory prototypes);
    // Waits for the search to end.
    ~CSessionFindList() override;

    [[nodiscard]] ViStatus FindRsrc(const char* expr, ISession** session, ViUInt32* count,
                                    char* desc) override;
    [[nodiscard]] ViStatus FindNext(char* desc) override;
    [[nodiscard]] ViStatus OpenConnection(const char* rsrc, ViAccessMode mode, ViUInt32 timeout) override;
    [[nodiscard]] ViStatus CloseConnection() override;
    [[nodiscard]] ViStatus GetAttribute(ViAttr attr, void* value) override;
    [[nodiscard]] ViStatus SetAttribute(ViAttr attr, ViAttrState value) override;

    // Asks every search in progress in the process to end: what it found so
    // far is handed out, and its transports stop linking to more hosts.
    static void StopAll();

    // Queues a copy of one record; the context is the kind's lane of the list.
    static int FindRecordCallback(ISession* session, const char* record, void* context);
    // The descriptor of a record: resource, NUL, information text, NUL; the
    // whole within VI_FIND_BUFLEN bytes, the information text cut first.
    static std::string Descriptor(const std::string& record);

protected:
    void ThreadCycle() override;

private:
    // What one transport kind reported while an earlier kind was still running.
    struct Lane {
        CSessionFindList* list = nullptr;
        std::size_t index = 0;
        std::deque<std::string> held;
        bool ended = false;
    };
    // Under the lock: waits for the search's end, or with orRecord for a
    // record to hand out first.
    void AwaitEnd(std::unique_lock<std::recursive_mutex>& lock, bool orRecord);
    // Under the lock: moves the records of the kinds whose turn has come.
    void AdvanceLanes();
    // A transport's listing (or the search itself) ended in an exception of
    // that status: the list's end reports it (the first one) in place of
    // "no more".
    void RecordFailure(ViStatus status);
    void ThreadFailed(ViStatus status) override { RecordFailure(status); }

    PrototypeFactory m_prototypes;
    std::vector<std::unique_ptr<Lane>> m_lanes;
    std::size_t m_front = 0; // the kind whose records go out directly
    std::deque<std::string> m_records;
    std::string m_expression; // handed to the transports
    std::string m_pattern;    // resource strings must match it; empty for none
    std::string m_current;
    // The search thread's work is over, and with it every thread the
    // transports started for it: a stopped search still returns only then.
    bool m_over = true;
    std::atomic<bool> m_stop{false};
    ViStatus m_failure = VI_SUCCESS;       // what the list's end reports in place of "no more"
    std::condition_variable_any m_changed; // a record queued, or the search over
};

} // namespace qevisa
