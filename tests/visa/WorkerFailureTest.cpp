// What the library reports of an exception: a worker thread whose body ends
// in one keeps its status and hands it to its owner, and the status tells a
// lack of memory apart from any other failure, as the C interface returns it.
#include "BaseSession.h"
#include "ResourceManager.h"
#include "StatusText.h"
#include "ThreadObject.h"
#include "visa.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>

namespace {

class Worker : public qevisa::CThreadObject {
public:
    explicit Worker(std::function<void()> body) : m_body(std::move(body)) {}
    ~Worker() override { ThreadStop(); }
    // Waits for the owner's report of a failure: its status, or VI_SUCCESS
    // when none came within 10 s.
    ViStatus Told() {
        std::unique_lock<std::mutex> lock(m_lock);
        m_changed.wait_for(lock, std::chrono::seconds(10), [this] { return m_told != VI_SUCCESS; });
        return m_told;
    }

protected:
    void ThreadCycle() override { m_body(); }
    void ThreadFailed(ViStatus status) override {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_told = status;
        }
        m_changed.notify_all();
    }

private:
    std::function<void()> m_body;
    std::mutex m_lock;
    std::condition_variable m_changed;
    ViStatus m_told = VI_SUCCESS;
};

// A session that runs out of memory in whatever it is asked to do.
class OutOfMemorySession : public qevisa::CBaseSession {
public:
    ViStatus SetAttribute(ViAttr, ViAttrState) override { throw std::bad_alloc(); }
    ViStatus GetAttribute(ViAttr, void*) override { throw std::bad_alloc(); }
    ViStatus Read(ViByte*, ViUInt32, ViUInt32*) override { throw std::bad_alloc(); }
    ViStatus Write(const ViByte*, ViUInt32, ViUInt32*) override { throw std::bad_alloc(); }
    ViStatus Clear() override { throw std::bad_alloc(); }
};

} // namespace

// The library's exported functions answer a lack of memory inside a session
// with VI_ERROR_ALLOC, which a caller can act on, not a system error.
TEST(WorkerFailure, ALackOfMemoryInASessionIsVI_ERROR_ALLOCAtTheCInterface) {
    ViSession rm = 0;
    ASSERT_EQ(viOpenDefaultRM(&rm), VI_SUCCESS);
    const ViSession vi = qevisa::DefaultRM()->Register(std::make_shared<OutOfMemorySession>());
    ViByte buf[8] = {};
    ViUInt32 n = 0;
    ViUInt32 value = 0;
    const struct {
        const char* name;
        std::function<ViStatus()> call;
    } calls[] = {
        {"viRead", [&] { return viRead(vi, buf, sizeof buf, &n); }},
        {"viWrite", [&] { return viWrite(vi, reinterpret_cast<ViConstBuf>("*IDN?\n"), 6, &n); }},
        {"viSetAttribute", [&] { return viSetAttribute(vi, VI_ATTR_TMO_VALUE, 100); }},
        {"viGetAttribute", [&] { return viGetAttribute(vi, VI_ATTR_TMO_VALUE, &value); }},
        {"viClear", [&] { return viClear(vi); }},
        {"viPrintf", [&] { return viPrintf(vi, "*IDN?\n"); }},
    };
    for (const auto& c : calls)
        EXPECT_EQ(c.call(), VI_ERROR_ALLOC) << c.name;
    EXPECT_EQ(viClose(vi), VI_SUCCESS);
    EXPECT_EQ(viClose(rm), VI_SUCCESS);
}

TEST(WorkerFailure, AnExceptionThatEndsAWorkerIsKeptAndTold) {
    const struct {
        const char* name;
        std::function<void()> body;
        ViStatus status;
    } cases[] = {
        {"out of memory", [] { throw std::bad_alloc(); }, VI_ERROR_ALLOC},
        {"any other exception", [] { throw std::runtime_error("socket gone"); }, VI_ERROR_SYSTEM_ERROR},
        {"not even a standard one", [] { throw 7; }, VI_ERROR_SYSTEM_ERROR},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Worker worker(c.body);
        worker.ThreadStart();
        EXPECT_EQ(worker.Told(), c.status);
        worker.ThreadStop();
        EXPECT_EQ(worker.ThreadFailure(), c.status);
    }
    // A body that ends well leaves no failure behind.
    Worker fine([] {});
    fine.ThreadStart();
    fine.ThreadStop();
    EXPECT_EQ(fine.ThreadFailure(), VI_SUCCESS);
}

TEST(WorkerFailure, TheStatusOfAnExceptionTellsALackOfMemory) {
    const auto statusOf = [](const std::function<void()>& raise) {
        try {
            raise();
        } catch (...) {
            return qevisa::StatusOfCurrentException();
        }
        return ViStatus{VI_SUCCESS};
    };
    EXPECT_EQ(statusOf([] { throw std::bad_alloc(); }), VI_ERROR_ALLOC);
    EXPECT_EQ(statusOf([] { throw std::bad_array_new_length(); }), VI_ERROR_ALLOC);
    EXPECT_EQ(statusOf([] { throw std::length_error("x"); }), VI_ERROR_SYSTEM_ERROR);
    EXPECT_EQ(statusOf([] { throw 1; }), VI_ERROR_SYSTEM_ERROR);
}
