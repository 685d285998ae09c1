// A traffic block is 1 MiB of shared memory, made, sized and mapped when its
// session opens: a search's links, made by the hundred at once, each paid
// that for a block no monitor looked at. While a Scope lives on a thread,
// the sessions opened on it make no block of their own: they join their
// resource's block when a monitor has made it, before the traffic it is to
// see, and pass their traffic on unmirrored while nobody watches.
#pragma once

#include "ThreadFlag.h"

namespace qevisa {

class CTrafficOnDemand : public CThreadFlag<CTrafficOnDemand> {};

} // namespace qevisa
