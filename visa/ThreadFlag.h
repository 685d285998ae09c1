// A flag of the calling thread, set while a Scope of its kind lives on it:
// what a caller asks of the sessions it opens or calls further down, where
// no argument reaches (they are reached through the exported functions).
#pragma once

namespace qevisa {

template <typename Kind> class CThreadFlag {
public:
    class Scope {
    public:
        Scope() : m_previous(t_set) { t_set = true; }
        ~Scope() { t_set = m_previous; }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        bool m_previous;
    };

    // True while a Scope lives on the calling thread.
    static bool Requested() { return t_set; }

private:
    static inline thread_local bool t_set = false;
};

} // namespace qevisa
