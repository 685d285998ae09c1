#pragma once
// The settings files a program saves its settings into, laid out as the
// tests of those saves need them: read-only, group-owned, private, and one
// behind a link. As root, nogroup is a group the test may give a file that
// is not its own.
#include "TestFiles.h"

#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace p9ktest {

struct SSettingsFileCase {
    const char* what;
    mode_t mode;
    bool otherGroup; // nogroup, else the test's own group
    bool link;       // the settings file is a link to the file elsewhere
    bool written;    // a save goes through; else it is refused and the file kept
};

inline constexpr SSettingsFileCase kSettingsFileCases[] = {
    {"read-only", 0444, false, false, false},
    {"read-only, group-owned", 0440, true, false, false},
    {"group-owned", 0640, true, false, true},
    {"private", 0600, false, false, true},
    {"a link to a group-owned file", 0640, true, true, true},
};

// The bytes in real, with the case's group and mode, and at path a link to
// real where the case asks for one (path is real otherwise). before gets
// real's state; false when the file could not be laid out.
inline bool LaySettingsFile(const SSettingsFileCase& c, const std::string& path, const std::string& real,
                            const std::string& bytes, struct stat& before) {
    constexpr gid_t kNoGroup = 65534;
    ::unlink(path.c_str());
    if (!WriteFile(real, bytes) || (c.link && ::symlink(real.c_str(), path.c_str()) != 0))
        return false;
    return ::chown(real.c_str(), static_cast<uid_t>(-1), c.otherGroup ? kNoGroup : ::getegid()) == 0 &&
           ::chmod(real.c_str(), c.mode) == 0 && ::stat(real.c_str(), &before) == 0;
}

// After the saves: the file keeps its mode and group, the link stays a
// link, and a refused save left the same file byte for byte.
inline void ExpectSettingsFileKept(const SSettingsFileCase& c, const std::string& path,
                                   const std::string& real, const std::string& bytes,
                                   const struct stat& before) {
    struct stat after {};
    ASSERT_EQ(::stat(real.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode & 07777, c.mode);
    EXPECT_EQ(after.st_gid, before.st_gid);
    struct stat named {};
    ASSERT_EQ(::lstat(path.c_str(), &named), 0);
    EXPECT_EQ(S_ISLNK(named.st_mode), c.link);
    if (!c.written) {
        EXPECT_EQ(ReadFile(real), bytes);
        EXPECT_EQ(after.st_ino, before.st_ino);
    }
}

} // namespace p9ktest
