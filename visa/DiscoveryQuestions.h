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
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace qevisa {

class CDiscoveryQuestions {
public:
    // A question's record, or the empty text.
    using Question = std::function<std::string()>;

    // At most maxWorkers questions run at once, and heldWorkers more while
    // the running ones are held by their hosts (Tend). The workers work for
    // the search the constructing thread works for, so its stop reaches them,
    // and so does Finish.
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
    // Given the time left of the questions' deadline, no more are added
    // than let every question not ended have the longest wait granted so
    // far (Granted) within it, with a round to spare: a worker costs its
    // start, which on a loaded machine is milliseconds each.
    void Tend(long long msLeft = 0);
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
    // Drops the questions not begun, stops the running ones (their waits end
    // as a stopped search's do), waits for them and ends the workers;
    // records not yet taken are dropped.
    void Finish();
    // As Finish, waiting no later than `until`: on a loaded machine the
    // workers may need longer to see the stop and end, and the asker is not
    // held for them. Those still running are left to end on their own
    // (joined by a later Finish, or at the process's end); their questions
    // reach nothing of the asker's any more (Attached).
    void Finish(std::chrono::steady_clock::time_point until);
    // Within a question: runs fn, which may use what the asker owns, unless
    // the asker has stopped waiting for the question; false then.
    [[nodiscard]] static bool Attached(const std::function<void()>& fn);

private:
    struct State;
    static void Work(const std::shared_ptr<State>& state);
    // A worker thread's start: owns the state's pointer it is given.
    static void* RunWorker(void* state);
    // Starts a worker; false when none could be started. Called without the lock.
    [[nodiscard]] bool AddWorker();
    // Runs one question and keeps its record; the lock is released meanwhile.
    static void Answer(State& state, std::unique_lock<std::mutex>& lock, Question question);

    // Shared with the workers, which may outlive this object (Finish).
    std::shared_ptr<State> m_state;
};

} // namespace qevisa
