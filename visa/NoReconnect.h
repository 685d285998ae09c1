// Socket sessions that carry another protocol's state (a VXI-11 link, a
// portmapper question) are of no use connected anew: the state is gone with
// the old connection. While a Scope lives on a thread, the socket sessions
// that thread calls report a lost connection at once rather than spending
// their reconnect window on a connection nobody can use; the protocol above
// makes its own afresh.
#pragma once

#include "ThreadFlag.h"

namespace qevisa {

class CNoReconnect : public CThreadFlag<CNoReconnect> {};

} // namespace qevisa
