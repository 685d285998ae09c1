// Bounds the process's address space while the scope lives: a few hundred MB
// past what it holds now, so an allocation of many GB fails at once (as
// std::bad_alloc, or a sanitizer's out-of-memory report) instead of taking
// the machine's memory.
#pragma once
#include <fstream>
#include <sys/resource.h>
#include <unistd.h>

namespace p9ktest {

class AddressSpaceLimit {
public:
    explicit AddressSpaceLimit(rlim_t headroom = rlim_t(512) << 20) {
        unsigned long long pages = 0;
        std::ifstream("/proc/self/statm") >> pages;
        if (pages == 0 || getrlimit(RLIMIT_AS, &FOld) != 0)
            return;
        rlimit small = FOld;
        small.rlim_cur = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + headroom;
        if (FOld.rlim_max != RLIM_INFINITY && small.rlim_cur > FOld.rlim_max)
            small.rlim_cur = FOld.rlim_max;
        FSet = setrlimit(RLIMIT_AS, &small) == 0;
    }
    ~AddressSpaceLimit() {
        if (FSet)
            setrlimit(RLIMIT_AS, &FOld);
    }
    AddressSpaceLimit(const AddressSpaceLimit&) = delete;
    AddressSpaceLimit& operator=(const AddressSpaceLimit&) = delete;
    // False when the limit could not be set.
    bool Set() const { return FSet; }

private:
    rlimit FOld{};
    bool FSet = false;
};

} // namespace p9ktest
