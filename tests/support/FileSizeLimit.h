// Makes file writes fail for every user, root included: while the scope
// lives, a file cannot grow past a few bytes (and the signal such a write
// raises is ignored).
#pragma once
#include <csignal>
#include <sys/resource.h>

namespace p9ktest {

class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes = 64) : FOldSignal(std::signal(SIGXFSZ, SIG_IGN)) {
        if (getrlimit(RLIMIT_FSIZE, &FOld) != 0)
            return;
        rlimit small = FOld;
        small.rlim_cur = bytes;
        FSet = setrlimit(RLIMIT_FSIZE, &small) == 0;
    }
    ~FileSizeLimit() {
        if (FSet)
            setrlimit(RLIMIT_FSIZE, &FOld);
        std::signal(SIGXFSZ, FOldSignal);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    // False when the limit could not be set (the writes would not fail).
    bool Set() const { return FSet; }

private:
    void (*FOldSignal)(int);
    rlimit FOld{};
    bool FSet = false;
};

} // namespace p9ktest
