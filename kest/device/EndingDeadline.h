#pragma once
// The one deadline every instrument exchange keeps to once the program is
// ending by signal: the closing exchanges together get a short time, and the
// first reply not in by then means the link is lost, so nothing more is
// asked. Armed from the signal handler: Arm is async-signal-safe.
#include <chrono>
#include <optional>

namespace EndingDeadline {

using Clock = std::chrono::steady_clock;

// What the closing exchanges get together.
constexpr std::chrono::milliseconds kClosingTime{2000};

// Arms the deadline kClosingTime from now; one already armed stays.
void Arm() noexcept;
// The deadline once armed.
std::optional<Clock::time_point> Get() noexcept;
// For tests only, as a clock that jumps: the deadline set to a point of
// their choosing, or taken back (the program never disarms it).
void ArmAtForTest(Clock::time_point deadline) noexcept;
void DisarmForTest() noexcept;
// Said where a deadline may be armed while an exchange waits (a signal
// handler is installed): replies are then waited for in short slices, so that
// the wait under way keeps to a deadline armed meanwhile.
void Watch(bool on) noexcept;
bool Watched() noexcept;

// While the window closes or disconnects, the first reply that does not
// come in its read time means the link is lost too: nothing more is asked,
// and an instrument that has gone silent does not hold the window for the
// whole time of each closing exchange.
bool EndsOnFirstTimeout() noexcept;
class CFirstTimeoutEnds {
public:
    CFirstTimeoutEnds() noexcept;
    ~CFirstTimeoutEnds();
    CFirstTimeoutEnds(const CFirstTimeoutEnds&) = delete;
    CFirstTimeoutEnds& operator=(const CFirstTimeoutEnds&) = delete;

private:
    bool m_was;
};

} // namespace EndingDeadline
