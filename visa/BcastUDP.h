// Network discovery shared by the raw socket and VXI-11 session kinds: one
// UDP request broadcast on every IPv4 interface, the answers collected for a
// while, filtered by the search expression, named by a reverse lookup each
// and reported as find records.
#pragma once

#include "DiscoveryQuestions.h"
#include "ISession.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qevisa {

class CBcastUDP {
public:
    CBcastUDP() = default;
    CBcastUDP(const CBcastUDP&) = delete;
    CBcastUDP& operator=(const CBcastUDP&) = delete;
    // A name lookup still running when a discovery ends is left to end on
    // its own thread (CGetHostByAddrThread): nothing here waits for it.
    virtual ~CBcastUDP() = default;

    // Broadcasts from localPort to destPort on every interface and reports
    // the records of the answers that match the expression. VI_SUCCESS, or
    // VI_ERROR_RSRC_NFOUND when a socket could not be made or bound.
    [[nodiscard]] ViStatus Discover(ISession* session, const char* expression, FindRecordCallback callback,
                                    void* context, uint16_t localPort, uint16_t destPort);
    // How long answers are awaited after the last broadcast.
    static constexpr int kListenMs = 500;
    // The whole discovery ends within this, however many hosts answer and
    // however slowly each answers what it is asked behind its datagram.
    static constexpr int kSearchMs = 2000;
    // The questions' time ends this much before the discovery's: then the
    // ones still running are stopped and waited for until the discovery's
    // end; those that take longer end on their own.
    static constexpr int kEndingMs = 100;
    // Questions put to answering hosts at once, at most. While they work
    // (links refused at once) no more than kWorkingQuestions run at once;
    // while the running ones wait on silent hosts, more are asked at the
    // same time, as such a question costs a thread and a socket but no
    // processor: each of up to 256 hosts holding its link silent to the end
    // still has its whole identity wait within the discovery's time (two
    // waits each, with time to spare for the workers to be added and the
    // links to be made).
    static constexpr std::size_t kMaxQuestions = 128;
    static constexpr std::size_t kWorkingQuestions = 16;
    // Records one discovery reports at most, one per resource string: far
    // more instruments than a network holds, so that a host answering with
    // ever other ports cannot fill the list and the search's time with them.
    static constexpr std::size_t kMaxRecords = 1024;
    // Records one sender address takes of those at most. An instrument
    // names one raw socket port, or a few (one per channel, say); a host
    // naming more is making ports up, and what it names beyond its share
    // would only crowd the other instruments out of the list.
    static constexpr std::size_t kMaxRecordsPerSender = 16;
    // No question's share of the discovery's time is shorter (QuestionMs).
    static constexpr long long kShortestQuestionMs = 100;

protected:
    // The find record of one answer, or the empty text. A kind that must ask
    // the host more before its record is known returns the empty text and
    // hands the question to Ask.
    virtual std::string HandleReply(const unsigned char* data, std::size_t length, int interfaceIndex,
                                    const std::string& sender) = 0;
    // Within HandleReply: the question's record joins the answers as the
    // reply's own would. Up to kMaxQuestions questions run at once, each on a
    // thread of its own, in the order asked; those not begun when the
    // discovery ends are dropped, and those running are stopped (see
    // kEndingMs), so a question bounds its own time by SearchMsLeft. A
    // question uses this object only within CDiscoveryQuestions::Attached.
    void Ask(CDiscoveryQuestions::Question question);
    // Writes the request into the buffer; returns its length.
    virtual std::size_t BuildRequest(unsigned char* buffer, std::size_t size) = 0;
    // Milliseconds left of the questions' time (0 when over or stopped).
    long long SearchMsLeft() const;
    // Within a question: the longest it may wait now, at most `longest`. The
    // discovery's time left is shared among the questions not yet ended as
    // the workers take them, each weighed by what the ended ones cost
    // (CDiscoveryQuestions::Load), so hosts that hold every question to its
    // end cannot use up the time before the hosts that answered after them
    // are asked, while hosts that refuse at once take nothing from the
    // others; beyond the hosts the shortest share leaves time for, the last
    // ones are dropped.
    long long QuestionMs(long long longest) const;

private:
    std::chrono::steady_clock::time_point m_searchEnd{};
    CDiscoveryQuestions* m_questions = nullptr; // while a discovery runs
};

} // namespace qevisa
