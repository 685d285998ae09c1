/*
 * Replays saved inputs in this process, one after another: each file is read whole into memory and
 * its bytes go to the target, so an abort there ends the run before the count is printed.
 */
#include "ReplayCorpus.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

int ReplayCorpus(FuzzTarget target, int argc, char** argv) {
    int files = 0;
    for (int i = 1; i < argc; ++i) {
        std::error_code ec;
        // A missing path is skipped, adding nothing to the count.
        if (!std::filesystem::exists(argv[i], ec))
            continue;
        for (const auto& e : std::filesystem::recursive_directory_iterator(argv[i])) {
            if (!e.is_regular_file())
                continue;
            std::ifstream in(e.path(), std::ios::binary);
            std::vector<char> buf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            target(reinterpret_cast<const uint8_t*>(buf.data()), buf.size());
            ++files;
        }
    }
    std::printf("replayed %d inputs\n", files);
    return 0;
}
