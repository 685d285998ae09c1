// The questions a discovery puts to answering hosts: a bounded number run at
// once, in the order asked; the end of the discovery drops those not begun,
// waits for those running and reaches them with the search's stop.
#include "DiscoveryQuestions.h"
#include "SearchStop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <numeric>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using qevisa::CDiscoveryQuestions;

// Questions that each hold until the test lets them go, counting how many
// run at once and in which order they began.
class HeldQuestions {
public:
    CDiscoveryQuestions::Question Make(int n) {
        return [this, n] {
            std::unique_lock<std::mutex> lock(m_lock);
            m_started.push_back(n);
            m_mostAtOnce = std::max(m_mostAtOnce, ++m_running);
            m_changed.notify_all();
            m_changed.wait(lock, [this] { return m_released > 0; });
            --m_released;
            --m_running;
            return "record " + std::to_string(n);
        };
    }
    // Asks questions 0 to count - 1 and waits until `begun` of them have begun.
    void AskAll(CDiscoveryQuestions& questions, int count, std::size_t begun) {
        for (int n = 0; n < count; ++n)
            questions.Ask(Make(n));
        WaitStarted(begun);
    }
    void WaitStarted(std::size_t count) {
        std::unique_lock<std::mutex> lock(m_lock);
        m_changed.wait(lock, [&] { return m_started.size() >= count; });
    }
    void Release(int count) {
        std::lock_guard<std::mutex> lock(m_lock);
        m_released += count;
        m_changed.notify_all();
    }
    // Questions begun on several workers at once may note their start in
    // any order: the set shows which began.
    std::vector<int> Started() {
        std::lock_guard<std::mutex> lock(m_lock);
        std::vector<int> started = m_started;
        std::sort(started.begin(), started.end());
        return started;
    }
    int MostAtOnce() {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_mostAtOnce;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<int> m_started;
    int m_running = 0;
    int m_mostAtOnce = 0;
    int m_released = 0;
};

// Questions 0 to n - 1.
std::vector<int> First(std::size_t n) {
    std::vector<int> numbers(n);
    std::iota(numbers.begin(), numbers.end(), 0);
    return numbers;
}

TEST(DiscoveryQuestions, AtMostTheBoundRunAtOnceInTheOrderAsked) {
    HeldQuestions held;
    CDiscoveryQuestions questions(3);
    held.AskAll(questions, 7, 3);
    EXPECT_EQ(held.Started(), First(3));
    EXPECT_EQ(questions.Waiting(), 4u);
    EXPECT_TRUE(questions.Pending());
    std::vector<std::string> records;
    for (std::size_t ended = 1; ended <= 7; ++ended) {
        held.Release(1);
        while (records.size() < ended) {
            for (std::string& r : questions.TakeRecords(1000))
                records.push_back(std::move(r));
        }
        // Each end lets the next question asked begin.
        const std::size_t begun = std::min<std::size_t>(ended + 3, 7);
        held.WaitStarted(begun);
        EXPECT_EQ(held.Started(), First(begun));
    }
    EXPECT_EQ(held.MostAtOnce(), 3);
    EXPECT_FALSE(questions.Pending());
    std::sort(records.begin(), records.end());
    EXPECT_EQ(records, (std::vector<std::string>{"record 0", "record 1", "record 2", "record 3", "record 4",
                                                 "record 5", "record 6"}));
}

TEST(DiscoveryQuestions, HeldQuestionsLetMoreRunAtOnce) {
    // Questions held by their hosts: once none has begun or ended for a
    // while, tending adds the held workers, which take the next questions
    // in the order asked, and no more than those.
    HeldQuestions held;
    CDiscoveryQuestions questions(2, 3);
    held.AskAll(questions, 8, 2);
    while (held.Started().size() < 5)
        questions.Tend();
    EXPECT_EQ(held.Started(), First(5));
    EXPECT_EQ(questions.Waiting(), 3u);
    std::size_t records = 0;
    held.Release(8);
    while (records < 8) {
        questions.Tend();
        records += questions.TakeRecords(1000).size();
    }
    EXPECT_EQ(held.MostAtOnce(), 5);
}

TEST(DiscoveryQuestions, HeldQuestionsGetOnlyTheWorkersTheirTimeNeeds) {
    // Each of the 20 questions is granted 500 ms: with 1800 ms left, two
    // rounds of 10 at once (a third spared for late starts) give each its
    // whole wait, so no more are started; with 900 ms left, all at once.
    HeldQuestions held;
    CDiscoveryQuestions questions(2, 30);
    for (int n = 0; n < 20; ++n) {
        questions.Ask([question = held.Make(n)] {
            CDiscoveryQuestions::Granted(500);
            return question();
        });
    }
    held.WaitStarted(2);
    while (held.Started().size() < 10)
        questions.Tend(1800);
    // Tended past the held time again: still 10.
    const auto until =
        std::chrono::steady_clock::now() + 3 * std::chrono::milliseconds(CDiscoveryQuestions::kHeldMs);
    while (std::chrono::steady_clock::now() < until)
        questions.Tend(1800);
    EXPECT_EQ(held.Started(), First(10));
    while (held.Started().size() < 20)
        questions.Tend(900);
    EXPECT_EQ(held.Started(), First(20));
    held.Release(20);
    std::size_t records = 0;
    while (records < 20)
        records += questions.TakeRecords(1000).size();
    EXPECT_EQ(held.MostAtOnce(), 20);
}

TEST(DiscoveryQuestions, FinishDropsTheQuestionsNotBegunAndWaitsForTheRunningOnes) {
    HeldQuestions held;
    CDiscoveryQuestions questions(2);
    held.AskAll(questions, 5, 2);
    std::atomic<bool> finished{false};
    std::thread finish([&] {
        questions.Finish();
        finished = true;
    });
    while (questions.Waiting() != 0)
        std::this_thread::yield();
    // Finish cannot return while a question runs, and the worker that ended
    // its question takes no other.
    held.Release(1);
    EXPECT_FALSE(finished.load());
    EXPECT_TRUE(questions.Pending());
    held.Release(1);
    finish.join();
    EXPECT_EQ(held.Started(), First(2));
    EXPECT_FALSE(questions.Pending());
    EXPECT_TRUE(questions.TakeRecords(0).empty());
    // Asked after the end, a question is never begun.
    questions.Ask(held.Make(9));
    EXPECT_FALSE(questions.Pending());
}

TEST(DiscoveryQuestions, TheWorkersSeeTheSearchsStopAndItsFailures) {
    std::atomic<bool> stop{false};
    const qevisa::CSearchStop::Scope scope(&stop);
    CDiscoveryQuestions questions(4);
    auto stopSeen = [] { return std::string(qevisa::CSearchStop::Requested() ? "stopped" : "going"); };
    questions.Ask(stopSeen);
    EXPECT_EQ(questions.TakeRecords(60000), std::vector<std::string>{"going"});
    stop = true;
    questions.Ask(stopSeen);
    EXPECT_EQ(questions.TakeRecords(60000), std::vector<std::string>{"stopped"});
    // A question that throws reaches the discovery, which reports the search
    // as not whole; the questions after it go on.
    questions.Ask([]() -> std::string { throw std::runtime_error("no memory"); });
    EXPECT_THROW(questions.TakeRecords(60000), std::runtime_error);
    questions.Ask(stopSeen);
    EXPECT_EQ(questions.TakeRecords(60000), std::vector<std::string>{"stopped"});
}

TEST(DiscoveryQuestions, AnEndedDiscoveryStopsItsQuestionsAndIsNotHeldByOnesThatRunOver) {
    // One question waits for the stop; the other is held past the end, as a
    // question on a loaded machine may be. The discovery's end stops the
    // first and does not wait for the second beyond the given time; that one
    // ends on its own later and no longer uses what the asker owns.
    std::mutex lock;
    std::condition_variable changed;
    bool heldAttached = false;
    bool released = false;
    int ranAfterEnd = 0;
    std::atomic<bool> stopSeen{false};
    std::atomic<bool> heldDone{false};
    std::atomic<int> begun{0};
    CDiscoveryQuestions questions(2);
    questions.Ask([&] {
        ++begun;
        while (!qevisa::CSearchStop::Requested())
            std::this_thread::yield();
        stopSeen = true;
        return std::string("stopped");
    });
    questions.Ask([&] {
        ++begun;
        heldAttached = CDiscoveryQuestions::Attached([] {});
        {
            std::unique_lock<std::mutex> held(lock);
            changed.wait(held, [&] { return released; });
        }
        const bool attached = CDiscoveryQuestions::Attached([&] { ++ranAfterEnd; });
        heldDone = true;
        return std::string(attached ? "attached" : "left");
    });
    while (begun.load() < 2)
        std::this_thread::yield();
    auto finishing = std::async(std::launch::async, [&] {
        questions.Finish(std::chrono::steady_clock::now() + std::chrono::milliseconds(100));
    });
    EXPECT_EQ(finishing.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_TRUE(stopSeen.load());
    EXPECT_TRUE(heldAttached);
    {
        std::lock_guard<std::mutex> held(lock);
        released = true;
        changed.notify_all();
    }
    finishing.wait();
    while (!heldDone.load())
        std::this_thread::yield();
    EXPECT_EQ(ranAfterEnd, 0);
    EXPECT_TRUE(questions.TakeRecords(0).empty());
}

// A question given the time and taking the part of it given, or all of it.
CDiscoveryQuestions::Question Costing(long long grantedMs, bool wholeGrant) {
    return [grantedMs, wholeGrant] {
        CDiscoveryQuestions::Granted(grantedMs);
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(grantedMs);
        while (wholeGrant && std::chrono::steady_clock::now() < end)
            std::this_thread::yield();
        return std::string("ended");
    };
}

TEST(DiscoveryQuestions, WaitingQuestionsWeighWhatTheEndedOnesCost) {
    // Each case: the questions ended first (true: took their whole time),
    // then one held running with four waiting behind it.
    const struct {
        const char* name;
        std::vector<bool> ended;
        double load;
    } cases[] = {
        {"none ended yet", {}, 1.0},
        {"refused at once", {false, false, false}, 1.0},
        {"held to their end", {true, true}, 5.0},
        {"half of each", {true, false}, 3.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CDiscoveryQuestions questions(1);
        for (const bool whole : c.ended) {
            questions.Ask(Costing(whole ? 20 : 60000, whole));
            EXPECT_EQ(questions.TakeRecords(60000), std::vector<std::string>{"ended"});
        }
        HeldQuestions held;
        held.AskAll(questions, 5, 1);
        EXPECT_NEAR(questions.Load(), c.load, 0.01);
        held.Release(5);
        questions.Finish();
    }
}

} // namespace
