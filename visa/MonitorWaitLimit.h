// A time past which the traffic hooks of the calling thread wait for no
// monitor, set while a Scope lives on the thread: a search's link has a
// short wait of its own, and a monitor watching its socket must not spend it.
#pragma once

#include <chrono>

namespace qevisa {

class CMonitorWaitLimit {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    class Scope {
    public:
        explicit Scope(TimePoint until) : m_previous(t_until) { t_until = until; }
        ~Scope() { t_until = m_previous; }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        TimePoint m_previous;
    };

    // True while a Scope lives on the calling thread.
    static bool Set() { return t_until != TimePoint{}; }
    // Milliseconds left until the limit (0 or less once it passed).
    static long long MsLeft() {
        return std::chrono::duration_cast<std::chrono::milliseconds>(t_until -
                                                                     std::chrono::steady_clock::now())
            .count();
    }

private:
    static inline thread_local TimePoint t_until{};
};

} // namespace qevisa
