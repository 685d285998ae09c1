// The stop request of an instrument search, seen by the transports that list
// for it on the search's threads: a listing that would go on linking to
// answering hosts ends early once the search is no longer wanted.
#pragma once

#include <atomic>

namespace qevisa {

class CSearchStop {
public:
    // While it lives, the calling thread works for the search whose flag it is.
    class Scope {
    public:
        explicit Scope(const std::atomic<bool>* flag);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        const std::atomic<bool>* m_previous;
    };

    // True when the search the calling thread works for was asked to stop.
    static bool Requested();
    // The flag of the search the calling thread works for, or null: handed
    // to a Scope on a thread that helps that search.
    static const std::atomic<bool>* Flag();
};

} // namespace qevisa
