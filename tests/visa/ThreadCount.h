// The threads the test process has now, as the kernel lists them: what a
// call leaves running behind it shows here, whoever started it.
#pragma once

#include <dirent.h>

namespace visatest {

inline int ThreadCount() {
    DIR* tasks = ::opendir("/proc/self/task");
    if (tasks == nullptr)
        return -1;
    int n = 0;
    while (const dirent* entry = ::readdir(tasks)) {
        if (entry->d_name[0] != '.')
            ++n;
    }
    ::closedir(tasks);
    return n;
}

} // namespace visatest
