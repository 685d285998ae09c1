// A private folder for the files a fuzz target writes: made on first use in
// the temporary folder, one per process (parallel fuzzers never share a
// file), and removed with everything in it when the program exits.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

namespace p9kfuzz {

inline const std::string& TempFolder() {
    // Kept on the heap on purpose: the clean-up runs at exit, after static
    // objects made later than its registration are already destroyed.
    static const std::string* folder = [] {
        std::error_code ec;
        std::filesystem::path base = std::filesystem::temp_directory_path(ec);
        if (ec)
            base = "/tmp";
        std::string pattern = (base / "p9k_fuzz_XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            std::abort(); // no place for the input file: nothing can run
        auto* made = new std::string(pattern);
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(TempFolder(), ignored);
        });
        return made;
    }();
    return *folder;
}

// A path inside the folder.
inline std::string TempFile(const std::string& name) {
    return TempFolder() + "/" + name;
}

} // namespace p9kfuzz
