// Build tool: reads a profile list written as plain XML and writes it in the
// program's compressed form (the default list delivered beside the program).
// Usage: p9p-pack <source.xml> <target.p9p>
#include "profiles/ProfileListFile.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: p9p-pack <source.xml> <target.p9p>\n");
        return 2;
    }
    std::vector<SProfile> profiles;
    const SProfileListReadResult read =
        CProfileListFile::Read(QString::fromLocal8Bit(argv[1]), false, SProfileLimits(), profiles, false);
    if (read.Result != 0 || profiles.empty()) {
        std::fprintf(stderr, "p9p-pack: %s holds no readable profile list\n", argv[1]);
        return 1;
    }
    if (CProfileListFile::Write(QString::fromLocal8Bit(argv[2]), profiles, false) != 0) {
        std::fprintf(stderr, "p9p-pack: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
