#include "DiscoveryQuestions.h"

#include "SearchStop.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <new>
#include <utility>

namespace qevisa {

struct CDiscoveryQuestions::State {
    State(std::size_t most, std::size_t held)
        : maxWorkers(most), heldWorkers(held), lastMove(std::chrono::steady_clock::now()),
          stop(CSearchStop::Flag()) {
        workers.reserve(most + held); // a started worker is always recorded
    }

    const std::size_t maxWorkers;
    const std::size_t heldWorkers;
    // When a question last began or ended.
    std::chrono::steady_clock::time_point lastMove;
    const std::atomic<bool>* stop;  // the search's own stop
    std::atomic<bool> ended{false}; // the stop the workers' questions see
    mutable std::mutex lock;
    std::condition_variable changed; // a question queued or ended, a worker ended, or the end
    std::deque<Question> queue;
    std::vector<std::string> records;
    std::exception_ptr failure;
    std::vector<pthread_t> workers;
    std::size_t alive = 0; // workers being started or not yet ended
    std::size_t idle = 0;
    std::size_t running = 0;
    long long longestGrant = 0; // the longest wait granted to a question
    double cost = 0;            // the costs of the questions ended after a grant
    std::size_t costed = 0;     // and their count
    bool finishing = false;
    // Held while a question uses what the asker owns; once detached, the
    // asker no longer waits for the questions and they use nothing of it.
    std::mutex attachLock;
    bool detached = false;
};

namespace {
// The grant of the question the thread answers, while it answers one.
thread_local long long* t_granted = nullptr;

// Workers a Finish stopped waiting for, with the state that tells whether
// they have ended; joined by a later Finish, the rest at the process's end.
struct LeftWorkers {
    std::mutex lock;
    std::vector<std::pair<std::shared_ptr<void>, std::vector<pthread_t>>> left;
    ~LeftWorkers() {
        for (auto& l : left)
            for (const pthread_t worker : l.second)
                pthread_join(worker, nullptr);
    }
};

LeftWorkers& Left() {
    static LeftWorkers left;
    return left;
}

// A worker's stack. A question makes one link, a socket session and a few
// calls on it, and needs a small part of the default stack; reserving that
// (and, under the sanitizers, clearing its shadow) made each worker's start
// cost milliseconds on a loaded machine, with a hundred started at once.
constexpr std::size_t kWorkerStack = std::size_t{512} << 10;
} // namespace

namespace {
// The state of the questions the thread works for, while it is a worker.
thread_local void* t_state = nullptr;
} // namespace

CDiscoveryQuestions::CDiscoveryQuestions(std::size_t maxWorkers, std::size_t heldWorkers)
    : m_state(std::make_shared<State>(maxWorkers, heldWorkers)) {}

CDiscoveryQuestions::~CDiscoveryQuestions() {
    Finish();
}

void CDiscoveryQuestions::Ask(Question question) {
    State& s = *m_state;
    std::unique_lock<std::mutex> lock(s.lock);
    if (s.finishing)
        return;
    s.queue.push_back(std::move(question));
    s.changed.notify_all();
    // Idle workers take the queue first; a worker is added only for a
    // question none of them will take.
    if (s.queue.size() <= s.idle || s.workers.size() >= s.maxWorkers)
        return;
    lock.unlock();
    if (AddWorker())
        return;
    lock.lock();
    if (!s.workers.empty() || s.idle > 0 || s.queue.empty())
        return;
    // Without any worker the question is answered in turn, here.
    Question waiting = std::move(s.queue.front());
    s.queue.pop_front();
    Answer(s, lock, std::move(waiting));
}

bool CDiscoveryQuestions::AddWorker() {
    // Started without the lock, so that the running questions end and the
    // started workers take theirs while the next worker is made. Only the
    // asker adds workers and finishes, so the list is not changed meanwhile.
    State& s = *m_state;
    {
        std::lock_guard<std::mutex> lock(s.lock);
        ++s.alive;
    }
    auto* state = new (std::nothrow) std::shared_ptr<State>(m_state);
    pthread_t worker{};
    pthread_attr_t attributes;
    bool started = false;
    if (state != nullptr && pthread_attr_init(&attributes) == 0) {
        pthread_attr_setstacksize(&attributes, kWorkerStack);
        started = pthread_create(&worker, &attributes, &RunWorker, state) == 0;
        pthread_attr_destroy(&attributes);
    }
    std::lock_guard<std::mutex> lock(s.lock);
    if (!started) {
        delete state;
        --s.alive;
        s.changed.notify_all();
        return false;
    }
    s.workers.push_back(worker);
    return true;
}

void* CDiscoveryQuestions::RunWorker(void* state) {
    const std::unique_ptr<std::shared_ptr<State>> owned(static_cast<std::shared_ptr<State>*>(state));
    Work(*owned);
    return nullptr;
}

void CDiscoveryQuestions::Tend(long long msLeft) {
    State& s = *m_state;
    std::size_t add = 0;
    {
        std::lock_guard<std::mutex> lock(s.lock);
        const auto now = std::chrono::steady_clock::now();
        if (s.finishing || s.queue.size() <= s.idle || now - s.lastMove < std::chrono::milliseconds(kHeldMs))
            return;
        const std::size_t most = s.maxWorkers + s.heldWorkers;
        if (s.workers.size() < most)
            add = std::min(s.queue.size() - s.idle, most - s.workers.size());
        if (msLeft > 0 && s.longestGrant > 0) {
            // Enough workers that each question not ended can still wait
            // the longest grant, with a round to spare for late starts.
            const auto rounds = static_cast<std::size_t>(std::max(1LL, msLeft / s.longestGrant - 1));
            const std::size_t needed = (s.queue.size() + s.running + rounds - 1) / rounds;
            add = std::min(add, needed > s.workers.size() ? needed - s.workers.size() : 0);
        }
        s.lastMove = now;
    }
    // Each takes the next question as soon as it runs.
    for (; add > 0; --add) {
        if (!AddWorker())
            break;
    }
}

bool CDiscoveryQuestions::Pending() const {
    std::lock_guard<std::mutex> lock(m_state->lock);
    return !m_state->queue.empty() || m_state->running > 0;
}

std::size_t CDiscoveryQuestions::Waiting() const {
    std::lock_guard<std::mutex> lock(m_state->lock);
    return m_state->queue.size();
}

void CDiscoveryQuestions::Granted(long long ms) {
    if (t_granted != nullptr)
        *t_granted = ms;
    auto* state = static_cast<State*>(t_state);
    if (state != nullptr) {
        std::lock_guard<std::mutex> lock(state->lock);
        state->longestGrant = std::max(state->longestGrant, ms);
    }
}

bool CDiscoveryQuestions::Attached(const std::function<void()>& fn) {
    auto* state = static_cast<State*>(t_state);
    if (state == nullptr) {
        fn(); // answered on the asker's own thread
        return true;
    }
    std::lock_guard<std::mutex> lock(state->attachLock);
    if (state->detached)
        return false;
    fn();
    return true;
}

double CDiscoveryQuestions::Load() const {
    const State& s = *m_state;
    std::lock_guard<std::mutex> lock(s.lock);
    const double waitingCost = s.costed > 0 ? s.cost / static_cast<double>(s.costed) : 0.0;
    return static_cast<double>(s.running) + static_cast<double>(s.queue.size()) * waitingCost;
}

std::vector<std::string> CDiscoveryQuestions::TakeRecords(int waitMs) {
    State& s = *m_state;
    std::unique_lock<std::mutex> lock(s.lock);
    s.changed.wait_for(lock, std::chrono::milliseconds(waitMs > 0 ? waitMs : 0), [&s] {
        return !s.records.empty() || s.failure || (s.queue.empty() && s.running == 0);
    });
    if (s.failure)
        std::rethrow_exception(std::exchange(s.failure, nullptr));
    return std::exchange(s.records, {});
}

void CDiscoveryQuestions::Finish() {
    Finish(std::chrono::steady_clock::time_point::max());
}

void CDiscoveryQuestions::Finish(std::chrono::steady_clock::time_point until) {
    State& s = *m_state;
    if (s.detached)
        return; // the workers were left to end on their own
    std::vector<pthread_t> workers;
    bool ended = true;
    {
        // The end is told under the lock, as every other change is.
        std::unique_lock<std::mutex> lock(s.lock);
        s.finishing = true;
        s.ended = true;
        s.queue.clear();
        workers = std::move(s.workers);
        s.workers.clear();
        s.changed.notify_all();
        const auto allEnded = [&s] { return s.alive == 0; };
        if (until == std::chrono::steady_clock::time_point::max())
            s.changed.wait(lock, allEnded);
        else
            ended = s.changed.wait_until(lock, until, allEnded);
        s.records.clear();
        s.failure = nullptr;
    }
    {
        // Workers of earlier discoveries that have ended since are joined.
        LeftWorkers& left = Left();
        std::lock_guard<std::mutex> lock(left.lock);
        auto& all = left.left;
        for (auto it = all.begin(); it != all.end();) {
            const auto* state = static_cast<const State*>(it->first.get());
            bool done = false;
            {
                std::lock_guard<std::mutex> stateLock(state->lock);
                done = state->alive == 0;
            }
            if (!done) {
                ++it;
                continue;
            }
            for (const pthread_t worker : it->second)
                pthread_join(worker, nullptr);
            it = all.erase(it);
        }
        if (!ended) {
            {
                std::lock_guard<std::mutex> attach(s.attachLock);
                s.detached = true;
            }
            all.emplace_back(m_state, std::move(workers));
            return;
        }
    }
    for (const pthread_t worker : workers)
        pthread_join(worker, nullptr);
}

void CDiscoveryQuestions::Work(const std::shared_ptr<State>& state) {
    State& s = *state;
    const CSearchStop::Scope scope(&s.ended);
    t_state = &s;
    std::unique_lock<std::mutex> lock(s.lock);
    for (;;) {
        ++s.idle;
        s.changed.wait(lock, [&s] { return s.finishing || !s.queue.empty(); });
        --s.idle;
        if (s.finishing)
            break;
        // The search's stop is handed on to the questions as they begin; the
        // ones running then see it once the asker finishes.
        if (s.stop != nullptr && s.stop->load())
            s.ended = true;
        Question question = std::move(s.queue.front());
        s.queue.pop_front();
        Answer(s, lock, std::move(question));
    }
    t_state = nullptr;
    --s.alive;
    s.changed.notify_all();
}

void CDiscoveryQuestions::Answer(State& s, std::unique_lock<std::mutex>& lock, Question question) {
    ++s.running;
    s.lastMove = std::chrono::steady_clock::now();
    lock.unlock();
    std::string record;
    std::exception_ptr failure;
    long long granted = 0;
    t_granted = &granted;
    const auto start = std::chrono::steady_clock::now();
    try {
        record = question();
    } catch (...) {
        failure = std::current_exception();
    }
    // The question, with what it holds, is gone before the end is told.
    question = nullptr;
    const auto took = std::chrono::steady_clock::now() - start;
    t_granted = nullptr;
    lock.lock();
    --s.running;
    s.lastMove = std::chrono::steady_clock::now();
    if (granted > 0) {
        s.cost += std::min(1.0, std::chrono::duration<double, std::milli>(took).count() /
                                    static_cast<double>(granted));
        ++s.costed;
    }
    // After the end nobody takes them.
    if (failure && !s.failure && !s.finishing)
        s.failure = failure;
    if (!record.empty() && !s.finishing)
        s.records.push_back(std::move(record));
    s.changed.notify_all();
}

} // namespace qevisa
