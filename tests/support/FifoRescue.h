#pragma once
// A FIFO with no writer, for tests of code that must refuse it without
// blocking. Should the code under test block in opening or reading it
// anyway, the rescue opens the writing end once the grace period is over
// (the blocked reader then sees the end of the data) and records that it had
// to, so the test fails instead of hanging.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace p9ktest {

class FifoRescue {
public:
    explicit FifoRescue(std::string path, std::chrono::seconds grace = std::chrono::seconds(5))
        : m_path(std::move(path)) {
        m_made = ::mkfifo(m_path.c_str(), 0600) == 0;
        m_thread = std::thread([this, grace] {
            std::unique_lock<std::mutex> lock(m_mutex);
            if (m_cv.wait_for(lock, grace, [this] { return m_done; }))
                return;
            // Past the grace period: release every blocked reader until the test ends.
            while (!m_cv.wait_for(lock, std::chrono::milliseconds(50), [this] { return m_done; })) {
                const int fd = ::open(m_path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0) {
                    m_rescued = true;
                    ::close(fd);
                }
            }
        });
    }
    ~FifoRescue() {
        Done();
        ::unlink(m_path.c_str());
    }
    FifoRescue(const FifoRescue&) = delete;
    FifoRescue& operator=(const FifoRescue&) = delete;

    bool Made() const { return m_made; }
    const std::string& Path() const { return m_path; }
    // Ends the rescue; true when a reader had blocked on the FIFO.
    bool Done() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_done = true;
        }
        m_cv.notify_all();
        if (m_thread.joinable())
            m_thread.join();
        return m_rescued;
    }

private:
    std::string m_path;
    bool m_made = false;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_done = false;
    std::atomic<bool> m_rescued{false};
    std::thread m_thread;
};

} // namespace p9ktest
