// A search run on a thread of its own, for tests that close the resource
// manager while it runs: what it returned, the process's threads as it
// started and as it returned (counted on its thread), and when it returned.
#pragma once

#include "Elapsed.h"
#include "ThreadCount.h"
#include "visa.h"

#include <atomic>
#include <string>
#include <thread>
#include <utility>

namespace visatest {

class SearchOnThread {
public:
    SearchOnThread(ViSession rm, std::string expression)
        : m_thread([this, rm, expression = std::move(expression)] {
              char desc[VI_FIND_BUFLEN];
              ViFindList list = 0;
              ViUInt32 count = 0;
              m_threadsBefore = ThreadCount();
              m_status = viFindRsrc(rm, expression.c_str(), &list, &count, desc);
              m_threadsAfter = ThreadCount();
              m_returned = Clock::now();
              if (list != 0)
                  viClose(list);
              m_ended = true;
          }) {}
    SearchOnThread(const SearchOnThread&) = delete;
    SearchOnThread& operator=(const SearchOnThread&) = delete;
    ~SearchOnThread() { Join(); }

    bool Ended() const { return m_ended; }
    void Join() {
        if (m_thread.joinable())
            m_thread.join();
    }
    // Read once joined.
    ViStatus Status() const { return m_status; }
    int ThreadsBefore() const { return m_threadsBefore; }
    int ThreadsAfter() const { return m_threadsAfter; }
    Clock::time_point Returned() const { return m_returned; }

private:
    std::atomic<bool> m_ended{false};
    ViStatus m_status = VI_SUCCESS;
    int m_threadsBefore = 0;
    int m_threadsAfter = 0;
    Clock::time_point m_returned{};
    // Last: the search starts once every result above is in place.
    std::thread m_thread;
};

} // namespace visatest
