#pragma once
// The process's resident memory from /proc/self/status, and its peak counted
// anew, for tests that bound what an input may cost.
#include <fstream>
#include <string>

namespace p9ktest {

// A field of /proc/self/status in KiB ("VmRSS", "VmHWM"); -1 when missing.
inline long StatusKiB(const std::string& field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(field + ":", 0) == 0)
            return std::stol(line.substr(field.size() + 1));
    }
    return -1;
}

// Starts counting the peak resident size (VmHWM) anew from the current size.
inline bool ResetPeak() {
    std::ofstream out("/proc/self/clear_refs");
    out << "5";
    out.flush();
    return static_cast<bool>(out);
}

} // namespace p9ktest
