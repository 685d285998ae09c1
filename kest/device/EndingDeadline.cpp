#include "device/EndingDeadline.h"

#include <algorithm>
#include <atomic>
#include <ctime>

namespace {
// Nanoseconds of the monotonic clock (steady_clock's own), 0 while not armed.
std::atomic<long long> gDeadlineNs{0};
std::atomic<bool> gWatched{false};
bool gFirstTimeoutEnds = false; // GUI thread only
static_assert(std::atomic<long long>::is_always_lock_free, "armed from a signal handler");
static_assert(std::atomic<bool>::is_always_lock_free, "read beside a signal handler");
static_assert(std::chrono::steady_clock::duration::period::den == 1000000000, "steady_clock counts ns");
} // namespace

namespace EndingDeadline {

void Arm() noexcept {
    // clock_gettime is async-signal-safe; steady_clock is CLOCK_MONOTONIC.
    timespec now{};
    if (::clock_gettime(CLOCK_MONOTONIC, &now) != 0)
        return;
    const long long deadline = (static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec) +
                               std::chrono::duration_cast<std::chrono::nanoseconds>(kClosingTime).count();
    long long unarmed = 0;
    gDeadlineNs.compare_exchange_strong(unarmed, deadline);
}

std::optional<Clock::time_point> Get() noexcept {
    const long long ns = gDeadlineNs.load();
    if (ns == 0)
        return std::nullopt;
    return Clock::time_point(Clock::duration(ns));
}

void ArmAtForTest(Clock::time_point deadline) noexcept {
    // 0 means not armed: a deadline at the clock's epoch is a nanosecond later.
    gDeadlineNs = std::max<long long>(1, deadline.time_since_epoch().count());
}

void DisarmForTest() noexcept {
    gDeadlineNs = 0;
}

void Watch(bool on) noexcept {
    gWatched = on;
}

bool Watched() noexcept {
    return gWatched.load();
}

bool EndsOnFirstTimeout() noexcept {
    return gFirstTimeoutEnds;
}

CFirstTimeoutEnds::CFirstTimeoutEnds() noexcept : m_was(gFirstTimeoutEnds) {
    gFirstTimeoutEnds = true;
}

CFirstTimeoutEnds::~CFirstTimeoutEnds() {
    gFirstTimeoutEnds = m_was;
}

} // namespace EndingDeadline
