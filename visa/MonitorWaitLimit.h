// While a Scope lives on a thread, the traffic hooks of the sessions it
// calls wait for monitors at most kRecordMs for a record, and not at all
// past the Scope's time: a search's link has a short wait of its own for
// its whole exchange, and a monitor watching its socket must not spend it.
// A record not waited for goes out as when the hooks' own bound passes.
#pragma once

#include "ThreadValue.h"

#include <algorithm>
#include <chrono>

namespace qevisa {

class CMonitorWaitLimit : public CThreadValue<CMonitorWaitLimit, std::chrono::steady_clock::time_point> {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    static constexpr std::chrono::milliseconds kRecordMs{10};

    // The latest time a hook on the calling thread may wait for monitors
    // for a record whose wait began at start, never past bound.
    static TimePoint Until(TimePoint start, TimePoint bound) {
        const TimePoint until = Get();
        if (until == TimePoint{})
            return bound;
        return std::min({bound, start + kRecordMs, until});
    }
};

} // namespace qevisa
