// A deadline of the calling thread for the socket sessions it closes: a call
// that drops a connection on failure within its own time-out reads away what
// the peer still sends only until then, not for the close's whole drain.
// While a Scope lives, closes drain until its time point at the latest; the
// default time point sets none.
#pragma once

#include "ThreadValue.h"

#include <chrono>

namespace qevisa {

class CDrainDeadline : public CThreadValue<CDrainDeadline, std::chrono::steady_clock::time_point> {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
};

} // namespace qevisa
