#include "BcastUDP.h"

#include "DiscoveryPort.h"
#include "DiscoveryText.h"
#include "HostNameLookup.h"
#include "SearchStop.h"
#include "VisaText.h"

#include <algorithm>
#include <system_error>
#include <chrono>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace qevisa {

namespace {

using Clock = std::chrono::steady_clock;

// The record with the host part (between the first and second "::") replaced.
std::string WithHost(const std::string& record, const std::string& host) {
    const std::size_t first = record.find("::");
    const std::size_t second = first == std::string::npos ? first : record.find("::", first + 2);
    if (second == std::string::npos)
        return record;
    return record.substr(0, first + 2) + host + record.substr(second);
}

std::string HostPart(const std::string& record) {
    const std::size_t first = record.find("::");
    const std::size_t second = first == std::string::npos ? first : record.find("::", first + 2);
    if (second == std::string::npos)
        return {};
    return record.substr(first + 2, second - first - 2);
}

} // namespace

long long CBcastUDP::SearchMsLeft() const {
    if (CSearchStop::Requested())
        return 0;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(m_searchEnd - Clock::now()).count();
    return left > 0 ? left : 0;
}

long long CBcastUDP::QuestionMs(long long longest) const {
    const long long left = SearchMsLeft();
    const double load = m_questions != nullptr ? m_questions->Load() : 0.0;
    long long share = left;
    if (load > static_cast<double>(kMaxQuestions))
        share = std::max(
            static_cast<long long>(static_cast<double>(left) * static_cast<double>(kMaxQuestions) / load),
            kShortestQuestionMs);
    const long long wait = std::min({share, left, longest});
    CDiscoveryQuestions::Granted(wait);
    return wait;
}

ViStatus CBcastUDP::Discover(ISession* session, const char* expression, FindRecordCallback callback,
                             void* context, uint16_t localPort, uint16_t destPort) {
    const Clock::time_point searchEnd = Clock::now() + std::chrono::milliseconds(kSearchMs);
    m_searchEnd = searchEnd - std::chrono::milliseconds(kEndingMs);
    const std::vector<std::string> items = FilterItems(expression != nullptr ? expression : "");
    // Searches of the process at the same time share the port's sockets:
    // each sends its own requests and is handed every answer.
    CDiscoveryPort::CListener port(localPort);
    // A port the search cannot ask from (no socket, one that cannot
    // broadcast or be bound) is not a machine without instruments: the
    // listing breaks off, and the find list's end tells it was not whole.
    if (!port.Joined())
        throw std::system_error(port.Error(), std::generic_category(), "discovery port");
    std::vector<unsigned char> buffer(65536);
    for (std::size_t i = 0; i < port.Sockets(); ++i) {
        const std::size_t length = BuildRequest(buffer.data(), buffer.size());
        port.Broadcast(i, buffer.data(), length, destPort);
    }

    struct Found {
        std::string record;
        std::shared_ptr<CGetHostByAddrThread> lookup;
        Clock::time_point started;
    };
    // The records not reported yet, in the order found, the resource
    // strings of every record found, and how many of them each sender's
    // address named (a record names its sender's address: answers naming
    // another are dropped).
    std::vector<Found> pending;
    std::unordered_set<std::string> resources;
    std::unordered_map<std::string, std::size_t> bySender;
    auto reportEnded = [&](bool all) {
        std::size_t kept = 0;
        for (std::size_t i = 0; i < pending.size(); ++i) {
            Found& f = pending[i];
            const bool late = Clock::now() - f.started > std::chrono::milliseconds(kListenMs);
            if (!all && !late && !f.lookup->WaitEnded(0)) {
                if (kept != i)
                    pending[kept] = std::move(f);
                ++kept;
                continue;
            }
            // A lookup that has not ended by then is dropped below, the
            // record keeping its address.
            if (all && !late)
                (void)f.lookup->WaitEnded(static_cast<int>(std::min<long long>(
                    SearchMsLeft(), std::chrono::duration_cast<std::chrono::milliseconds>(
                                        f.started + std::chrono::milliseconds(kListenMs) - Clock::now())
                                        .count())));
            // A name not found in time is not waited for: the record names
            // the address, and a lookup still queued is never begun.
            f.lookup->Drop();
            callback(session, WithHost(f.record, f.lookup->Name()).c_str(), context);
        }
        pending.resize(kept);
    };
    auto add = [&](const std::string& record) {
        if (record.empty() || resources.size() >= kMaxRecords || !MatchesFilter(record, items))
            return;
        // The resource string names the instrument: another answer naming
        // it again (another serial number, say) is dropped before its name
        // is looked up.
        const std::string host = HostPart(record);
        std::size_t& named = bySender[host];
        if (named >= kMaxRecordsPerSender || !resources.insert(RecordField(record, 0)).second)
            return;
        ++named;
        pending.push_back({record, CGetHostByAddrThread::Start(host), Clock::now()});
    };
    CDiscoveryQuestions questions(kWorkingQuestions, kMaxQuestions - kWorkingQuestions);
    struct Asking {
        CDiscoveryQuestions*& current;
        ~Asking() { current = nullptr; }
    } asking{m_questions};
    m_questions = &questions;
    // Answers are awaited the whole time after the last broadcast; those
    // already queued when it is over are taken as well. Then the questions
    // put to the answering hosts are awaited.
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(kListenMs);
    bool listening = true;
    for (;;) {
        // Stopped, or answers still pouring in at the discovery's end: what
        // was found so far is all there is.
        const long long searchLeft = SearchMsLeft();
        if (searchLeft == 0)
            break;
        if (listening) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
            const bool over = left <= 0;
            const std::vector<CDiscoveryPort::Datagram> arrived =
                port.Take(over ? 0 : static_cast<int>(std::min<long long>(left, 20)));
            // A burst of answers is taken no further than the discovery's
            // end or its stop.
            for (const CDiscoveryPort::Datagram& d : arrived) {
                if (SearchMsLeft() == 0)
                    break;
                add(HandleReply(reinterpret_cast<const unsigned char*>(d.bytes.data()), d.bytes.size(),
                                d.index, d.sender));
            }
            if (arrived.empty() && over)
                listening = false;
            for (const std::string& record : questions.TakeRecords(0))
                add(record);
        } else {
            // Woken by each question's end; the stop is seen within 20 ms.
            const bool pending = questions.Pending();
            for (const std::string& record :
                 questions.TakeRecords(pending ? static_cast<int>(std::min<long long>(searchLeft, 20)) : 0))
                add(record);
            if (!pending)
                break;
        }
        questions.Tend(SearchMsLeft());
        reportEnded(false);
    }
    // A stopped search ends its questions within a slice and waits for them
    // (it ends with nothing of its own still running); at the questions'
    // deadline the workers are stopped too, but on a loaded machine they may
    // need long to see it, and the discovery does not wait past its own end
    // for them.
    if (CSearchStop::Requested())
        questions.Finish();
    else
        questions.Finish(searchEnd);
    if (!CSearchStop::Requested())
        reportEnded(true);
    // A stopped search wants none of the names it has not used.
    for (const Found& f : pending)
        f.lookup->Drop();
    return VI_SUCCESS;
}

void CBcastUDP::Ask(CDiscoveryQuestions::Question question) {
    if (m_questions != nullptr)
        m_questions->Ask(std::move(question));
}

} // namespace qevisa
