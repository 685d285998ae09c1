// The questions a network discovery puts to the hosts that answered it before
// their records are known (a VXI-11 host's identity behind a link of its
// own): many run at once on worker threads, so that hosts slow to answer
// hold up neither each other nor the hosts that answer at once, all within
// the discovery's one deadline.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qevisa {

class CDiscoveryQuestions {
public:
    // A question's record, or the empty text.
    using Question = std::function<std::string()>;

    // At most maxWorkers questions run at once, and heldWorkers more while
    // the running ones are held by their hosts (Tend). The workers work for
    // the search the constructing thread works for, so its stop reaches them.
    explicit CDiscoveryQuestions(std::size_t maxWorkers, std::size_t heldWorkers = 0);
    // Finishes.
    ~CDiscoveryQuestions();
    CDiscoveryQuestions(const CDiscoveryQuestions&) = delete;
    CDiscoveryQuestions& operator=(const CDiscoveryQuestions&) = delete;

    // Queues the question; questions begin in the order asked. When no
    // worker can be started, the question is answered here before returning.
    void Ask(Question question);
    // True while a question waits or runs.
    bool Pending() const;
    // The questions asked and not begun.
    std::size_t Waiting() const;
    // Called often by the asker: when questions wait, no worker is free and
    // none has begun or ended a question for kHeldMs, the running ones wait
    // on their hosts rather than work, so workers are added up to the held
    // bound and take the waiting questions at once. Questions that end
    // quickly (hosts that refuse) never get more than maxWorkers at once.
    void Tend();
    static constexpr int kHeldMs = 100;
    // Within a question: the time it may wait. Its cost, once it has ended,
    // is the part of that time it took.
    static void Granted(long long ms);
    // The questions not ended, counted by what they are likely to cost: each
    // running one whole, each waiting one at the mean cost of those ended so
    // far. A host that refused at once costs nothing, so hosts like it take
    // no share of the time from those asked with them; while none has ended,
    // the waiting ones count for nothing.
    double Load() const;
    // Waits up to the time for a record or for no question to be pending,
    // then takes the records of the questions ended so far. A question that
    // threw has its exception thrown here.
    std::vector<std::string> TakeRecords(int waitMs);
    // Drops the questions not begun, waits for the running ones and ends the
    // workers; records not yet taken are dropped.
    void Finish();

private:
    void Work();
    // Starts a worker; false when none could be started.
    bool AddWorker();
    // Runs one question and keeps its record; the lock is released meanwhile.
    void Answer(std::unique_lock<std::mutex>& lock, Question question);

    const std::size_t m_maxWorkers;
    const std::size_t m_heldWorkers;
    // When a question last began or ended.
    std::chrono::steady_clock::time_point m_lastMove;
    const std::atomic<bool>* m_stop;
    mutable std::mutex m_lock;
    std::condition_variable m_changed; // a question queued or ended, or the end
    std::deque<Question> m_queue;
    std::vector<std::string> m_records;
    std::exception_ptr m_failure;
    std::vector<std::thread> m_workers;
    std::size_t m_idle = 0;
    std::size_t m_running = 0;
    double m_cost = 0;        // the costs of the questions ended after a grant
    std::size_t m_costed = 0; // and their count
    bool m_finishing = false;
};

} // namespace qevisa
