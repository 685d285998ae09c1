#include "TestPaths.h"

#include <climits>
#include <string>
#include <unistd.h>

namespace p9ktest {

const char* BinDir() {
    static const std::string dir = [] {
        char buf[PATH_MAX];
        const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
        if (n <= 0)
            return std::string(".");
        std::string exe(buf, static_cast<size_t>(n));
        const size_t slash = exe.rfind('/');
        return slash == std::string::npos ? std::string(".") : exe.substr(0, slash);
    }();
    return dir.c_str();
}

const char* FakesDir() {
    static const std::string dir = std::string(BinDir()) + "/../fakes";
    return dir.c_str();
}

const char* SourceDir() {
    return P9K_SOURCE_ROOT;
}

} // namespace p9ktest
