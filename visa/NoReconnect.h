// Socket sessions that carry another protocol's state (a VXI-11 link, a
// portmapper question) are of no use connected anew: the state is gone with
// the old connection. While a Scope lives on a thread, the socket sessions
// that thread calls report a lost connection at once rather than spending
// their reconnect window on a connection nobody can use; the protocol above
// makes its own afresh.
#pragma once

namespace qevisa {

class CNoReconnect {
public:
    class Scope {
    public:
        Scope();
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        bool m_previous;
    };

    // True while a Scope lives on the calling thread.
    static bool Requested();
};

} // namespace qevisa
