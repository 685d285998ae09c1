// Milliseconds since a moment, for tests that bound how long a call takes.
#pragma once

#include <chrono>

namespace visatest {

using Clock = std::chrono::steady_clock;

inline long long MsSince(Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

} // namespace visatest
