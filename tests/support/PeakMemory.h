#pragma once
// The process's resident memory from /proc/self/status, and its peak counted
// anew, for tests that bound what an input may cost.
#include <fstream>
#include <string>

namespace p9ktest {

// What AddressSanitizer holds beyond the program's own memory: freed blocks
// wait in its 256 MiB quarantine before they are reused.
#if defined(__SANITIZE_ADDRESS__)
constexpr long kSanitizerSlackKiB = 256 * 1024;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr long kSanitizerSlackKiB = 256 * 1024;
#else
constexpr long kSanitizerSlackKiB = 0;
#endif
#else
constexpr long kSanitizerSlackKiB = 0;
#endif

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
