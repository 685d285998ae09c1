// Worker thread base: start, stop, waking a waiting worker, reports of a
// throwing cycle and of a stop that times out.
#include "core/KelMessageBox.h"
#include "PromptScript.h"
#include "core/ThreadObject.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <poll.h>
#include <stdexcept>

namespace {

// A gate the test opens to let a worker go on.
class Gate {
public:
    void Open() {
        std::lock_guard<std::mutex> g(m_lock);
        m_open = true;
        m_cv.notify_all();
    }
    void Wait() {
        std::unique_lock<std::mutex> g(m_lock);
        m_cv.wait(g, [this] { return m_open; });
    }

private:
    std::mutex m_lock;
    std::condition_variable m_cv;
    bool m_open = false;
};

void WaitForBoxes(Torvel::PromptScript& script, int count) {
    QElapsedTimer t;
    t.start();
    while (script.Count() < count && t.elapsed() < 10000)
        QCoreApplication::processEvents();
}

} // namespace

// Waits on the stop event the way a worker waits on its sockets.
class CWaitingWorker : public CThreadObject {
public:
    ~CWaitingWorker() { (void)ThreadStop(kInfinite); } // an endless wait cannot time out
    std::atomic<int> cycles{0};
    std::atomic<bool> woke{false};

protected:
    void ThreadCycle() override {
        ++cycles;
        pollfd p{GetStopEvent(), POLLIN, 0};
        poll(&p, 1, -1);
        woke = ThreadShouldStop();
    }
};

class CFindThread : public CThreadObject {
public:
    ~CFindThread() { (void)ThreadStop(kInfinite); } // an endless wait cannot time out
    int mode = 0;

protected:
    void ThreadCycle() override {
        if (mode == 0)
            throw std::runtime_error("x");
        throw 42;
    }
};

// Ignores the stop request until the test opens its gate.
class CStubborn : public CThreadObject {
public:
    ~CStubborn() { (void)ThreadStop(kInfinite); } // an endless wait cannot time out
    Gate gate;

protected:
    void ThreadCycle() override { gate.Wait(); }
};

TEST(CThreadObject, StopWakesAWaitingWorkerAndStartAgain) {
    CWaitingWorker w;
    EXPECT_EQ(w.ThreadStop(100), 0); // nothing runs
    EXPECT_FALSE(w.Active());
    ASSERT_EQ(w.ThreadStart(), 0);
    EXPECT_TRUE(w.Active());
    EXPECT_EQ(w.ThreadStart(), -1); // already running: nothing started
    // Without the wake-up the wait would outlast this limit and report a time-out.
    EXPECT_EQ(w.ThreadStop(60000), 0);
    EXPECT_TRUE(w.woke.load());
    EXPECT_FALSE(w.Active());
    EXPECT_FALSE(w.ThreadShouldStop());
    EXPECT_FALSE(w.WaitForStop(0)); // the event was reset with the reaping
    ASSERT_EQ(w.ThreadStart(), 0);
    EXPECT_EQ(w.ThreadStop(CThreadObject::kInfinite), 0);
    EXPECT_EQ(w.cycles.load(), 2);
}

TEST(CThreadObject, StopAsyncThenActiveReapsWhenTheWorkerHasReturned) {
    CStubborn s;
    ASSERT_EQ(s.ThreadStart(), 0);
    EXPECT_EQ(s.ThreadStopAsync(), 0);
    EXPECT_TRUE(s.ThreadShouldStop());
    EXPECT_TRUE(s.WaitForStop(0));
    EXPECT_TRUE(s.Active()); // still in its cycle
    s.gate.Open();
    QElapsedTimer t;
    t.start();
    while (s.Active() && t.elapsed() < 10000)
        QThread::msleep(1);
    EXPECT_FALSE(s.Active());
    EXPECT_FALSE(s.ThreadShouldStop());
}

TEST(CThreadObject, ThrowingCycleIsReportedAndTheThreadCanStartAgain) {
    Torvel::PromptScript script;
    CFindThread f;
    ASSERT_EQ(f.ThreadStart(), 0);
    WaitForBoxes(script, 1);
    ASSERT_EQ(script.Count(), 1);
    EXPECT_EQ(script.Last().text, QStringLiteral("Исключение в потоке модуля \"CFindThread\":\nx"));
    EXPECT_EQ(script.Last().caption, QStringLiteral("Ошибка"));
    EXPECT_EQ(script.Last().icon, Torvel::PromptIcon::Error);
    f.mode = 1;
    EXPECT_EQ(f.ThreadStop(60000), 0); // reaps the ended thread
    ASSERT_EQ(f.ThreadStart(), 0);
    WaitForBoxes(script, 2);
    ASSERT_EQ(script.Count(), 2);
    EXPECT_EQ(script.Last().text, QStringLiteral("Неизвестное исключение потоке модуля \"CFindThread\""));
}

TEST(CThreadObject, TimedOutStopReportsAndKeepsTheThread) {
    Torvel::PromptScript script;
    script.Reply(IDNO);
    CStubborn s;
    ASSERT_EQ(s.ThreadStart(), 0);
    EXPECT_EQ(s.ThreadStop(10), CThreadObject::kTimeout);
    ASSERT_EQ(script.Count(), 1);
    EXPECT_TRUE(
        script.Last().text.contains(QStringLiteral("Вышло время ожидания завершения потока \"CStubborn\"")));
    EXPECT_TRUE(script.Last().text.contains(QStringLiteral("Thread.cpp")));
    EXPECT_TRUE(s.Active());           // not forgotten
    EXPECT_TRUE(s.ThreadShouldStop()); // the request stands
    s.gate.Open();
    EXPECT_EQ(s.ThreadStop(CThreadObject::kInfinite), 0);
    EXPECT_FALSE(s.Active());
}

// A worker that stops only on the stop request and keeps no stop of its
// own: what it reports lives outside it, since it outlives its object's parts.
class CBareWaitingWorker : public CThreadObject {
public:
    CBareWaitingWorker(std::atomic<bool>* started, std::atomic<bool>* stopped, std::atomic<bool>* returned)
        : m_started(started), m_stopped(stopped), m_returned(returned) {}

protected:
    void ThreadCycle() override {
        std::atomic<bool>* stopped = m_stopped;
        std::atomic<bool>* returned = m_returned;
        const int stopEvent = GetStopEvent();
        m_started->store(true);
        pollfd p{stopEvent, POLLIN, 0};
        poll(&p, 1, -1);
        stopped->store(ThreadShouldStop());
        returned->store(true);
    }

private:
    std::atomic<bool>* m_started;
    std::atomic<bool>* m_stopped;
    std::atomic<bool>* m_returned;
};

TEST(CThreadObject, DestructorStopsTheThread) {
    // The base destructor's own stop wakes the waiting worker, and the
    // worker has returned before the object is gone; no time-out is reported.
    Torvel::PromptScript script;
    std::atomic<bool> started{false}, stopped{false}, returned{false};
    auto* w = new CBareWaitingWorker(&started, &stopped, &returned);
    ASSERT_EQ(w->ThreadStart(), 0);
    while (!started.load())
        QThread::yieldCurrentThread();
    EXPECT_TRUE(w->Active());
    EXPECT_FALSE(returned.load());
    delete w;
    EXPECT_TRUE(returned.load());
    EXPECT_TRUE(stopped.load()); // woken by the stop request, not by chance
    EXPECT_EQ(script.Count(), 0);
}

TEST(CSafeObject, ReentrantLock) {
    CSafeObject lock;
    lock.Lock();
    EXPECT_TRUE(lock.TryLock()); // the same thread may enter again
    std::atomic<bool> other{true};
    std::thread t([&] { other = lock.TryLock(); });
    t.join();
    EXPECT_FALSE(other.load());
    lock.Unlock();
    lock.Unlock();
    std::thread t2([&] {
        other = lock.TryLock();
        if (other)
            lock.Unlock();
    });
    t2.join();
    EXPECT_TRUE(other.load());
}

TEST(ClassNameOf, DropsNamespaces) {
    struct Local {};
    EXPECT_EQ(Torvel::ClassNameOf(typeid(CStubborn)), QStringLiteral("CStubborn"));
    EXPECT_EQ(Torvel::ClassNameOf(typeid(std::runtime_error)), QStringLiteral("runtime_error"));
}
