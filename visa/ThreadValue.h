// A value of the calling thread, set while a Scope of its kind lives on it:
// what a caller asks of the sessions it opens or calls further down, where
// no argument reaches (they are reached through the exported functions).
// Without a Scope it is T's default.
#pragma once

namespace qevisa {

template <typename Kind, typename T> class CThreadValue {
public:
    class Scope {
    public:
        explicit Scope(T value) : m_previous(t_value) { t_value = value; }
        ~Scope() { t_value = m_previous; }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        T m_previous;
    };

    static T Get() { return t_value; }

private:
    static inline thread_local T t_value{};
};

} // namespace qevisa
