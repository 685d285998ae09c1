#include "DiscoveryQuestions.h"

#include "SearchStop.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace qevisa {

namespace {
// The grant of the question the thread answers, while it answers one.
thread_local long long* t_granted = nullptr;
} // namespace

CDiscoveryQuestions::CDiscoveryQuestions(std::size_t maxWorkers, std::size_t heldWorkers)
    : m_maxWorkers(maxWorkers), m_heldWorkers(heldWorkers), m_lastMove(std::chrono::steady_clock::now()),
      m_stop(CSearchStop::Flag()) {}

CDiscoveryQuestions::~CDiscoveryQuestions() {
    Finish();
}

void CDiscoveryQuestions::Ask(Question question) {
    std::unique_lock<std::mutex> lock(m_lock);
    if (m_finishing)
        return;
    m_queue.push_back(std::move(question));
    // Idle workers take the queue first; a worker is added only for a
    // question none of them will take.
    if (m_queue.size() > m_idle && m_workers.size() < m_maxWorkers && !AddWorker() && m_workers.empty() &&
        m_idle == 0) {
        // Without any worker the question is answered in turn, here.
        Question waiting = std::move(m_queue.front());
        m_queue.pop_front();
        Answer(lock, std::move(waiting));
        return;
    }
    m_changed.notify_all();
}

bool CDiscoveryQuestions::AddWorker() {
    try {
        m_workers.emplace_back([this] { Work(); });
        return true;
    } catch (...) {
        return false;
    }
}

void CDiscoveryQuestions::Tend() {
    std::lock_guard<std::mutex> lock(m_lock);
    const auto now = std::chrono::steady_clock::now();
    if (m_finishing || m_queue.size() <= m_idle || now - m_lastMove < std::chrono::milliseconds(kHeldMs))
        return;
    const std::size_t most = m_maxWorkers + m_heldWorkers;
    for (std::size_t added = m_idle; added < m_queue.size() && m_workers.size() < most; ++added) {
        if (!AddWorker())
            break;
    }
    m_lastMove = now;
    m_changed.notify_all();
}

bool CDiscoveryQuestions::Pending() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return !m_queue.empty() || m_running > 0;
}

std::size_t CDiscoveryQuestions::Waiting() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_queue.size();
}

void CDiscoveryQuestions::Granted(long long ms) {
    if (t_granted != nullptr)
        *t_granted = ms;
}

double CDiscoveryQuestions::Load() const {
    std::lock_guard<std::mutex> lock(m_lock);
    const double waitingCost = m_costed > 0 ? m_cost / static_cast<double>(m_costed) : 0.0;
    return static_cast<double>(m_running) + static_cast<double>(m_queue.size()) * waitingCost;
}

std::vector<std::string> CDiscoveryQuestions::TakeRecords(int waitMs) {
    std::unique_lock<std::mutex> lock(m_lock);
    m_changed.wait_for(lock, std::chrono::milliseconds(waitMs > 0 ? waitMs : 0), [this] {
        return !m_records.empty() || m_failure || (m_queue.empty() && m_running == 0);
    });
    if (m_failure)
        std::rethrow_exception(std::exchange(m_failure, nullptr));
    return std::exchange(m_records, {});
}

void CDiscoveryQuestions::Finish() {
    std::vector<std::thread> workers;
    {
        // The end is told under the lock, as every other change is.
        std::lock_guard<std::mutex> lock(m_lock);
        m_finishing = true;
        m_queue.clear();
        workers = std::move(m_workers);
        m_workers.clear();
        m_changed.notify_all();
    }
    for (auto& worker : workers)
        worker.join();
    std::lock_guard<std::mutex> lock(m_lock);
    m_records.clear();
    m_failure = nullptr;
}

void CDiscoveryQuestions::Work() {
    const CSearchStop::Scope scope(m_stop);
    std::unique_lock<std::mutex> lock(m_lock);
    for (;;) {
        ++m_idle;
        m_changed.wait(lock, [this] { return m_finishing || !m_queue.empty(); });
        --m_idle;
        if (m_finishing)
            return;
        Question question = std::move(m_queue.front());
        m_queue.pop_front();
        Answer(lock, std::move(question));
    }
}

void CDiscoveryQuestions::Answer(std::unique_lock<std::mutex>& lock, Question question) {
    ++m_running;
    m_lastMove = std::chrono::steady_clock::now();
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
    const auto took = std::chrono::steady_clock::now() - start;
    t_granted = nullptr;
    lock.lock();
    --m_running;
    m_lastMove = std::chrono::steady_clock::now();
    if (granted > 0) {
        m_cost += std::min(1.0, std::chrono::duration<double, std::milli>(took).count() /
                                    static_cast<double>(granted));
        ++m_costed;
    }
    if (failure && !m_failure)
        m_failure = failure;
    if (!record.empty())
        m_records.push_back(std::move(record));
    m_changed.notify_all();
}

} // namespace qevisa
