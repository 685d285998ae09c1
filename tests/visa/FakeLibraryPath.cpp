// The sessions load the GPIB and FTDI libraries by their plain names, as on a
// real system; the fake ones live in fakes beside bin. Before anything else runs the
// test program puts that folder first on LD_LIBRARY_PATH and starts itself
// again, because the loader reads the variable only when a program starts.
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct FakeLibraryPath {
    FakeLibraryPath() {
        char exe[4096];
        const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
        if (n <= 0)
            return;
        std::string dir(exe, static_cast<std::size_t>(n));
        dir = dir.substr(0, dir.find_last_of('/')) + "/../fakes";
        const char* current = std::getenv("LD_LIBRARY_PATH");
        const std::string path = current != nullptr ? current : "";
        if (path.rfind(dir, 0) == 0)
            return;
        ::setenv("LD_LIBRARY_PATH", (dir + (path.empty() ? "" : ":" + path)).c_str(), 1);
        std::ifstream cmdline("/proc/self/cmdline", std::ios::binary);
        const std::string all((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
        std::vector<std::string> args;
        std::size_t start = 0;
        while (start < all.size()) {
            const std::size_t end = all.find('\0', start);
            args.push_back(all.substr(start, end - start));
            start = end == std::string::npos ? all.size() : end + 1;
        }
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv("/proc/self/exe", argv.data());
        // execv failing leaves the program running without the fakes: the
        // tests that need them then fail on the missing library.
    }
};

const FakeLibraryPath g_fakeLibraryPath;

} // namespace
