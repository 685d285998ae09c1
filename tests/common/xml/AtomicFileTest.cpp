#include "TestFiles.h"
#include "xml/AtomicFile.h"

#include <gtest/gtest.h>

using p9ktest::TempFolder;
using p9ktest::WriteFile;

TEST(ReadWholeFile, ReadsRegularFilesOnlyAndSaysSo) {
    TempFolder folder;
    const std::string bytes("a\0b\r\n\xff", 6);
    ASSERT_TRUE(WriteFile(folder.File("data.bin"), bytes));
    ASSERT_TRUE(WriteFile(folder.File("empty"), ""));
    struct Case {
        const char* name;
        std::string path;
        int result;
        std::string data;
    };
    const Case cases[] = {
        {"bytes as they are", folder.File("data.bin"), 0, bytes},
        {"empty file", folder.File("empty"), 0, ""},
        {"missing file", folder.File("none"), -1, ""},
        // A folder opens like a file; reading it must fail cleanly, not
        // try to make room for its reported end.
        {"folder", folder.File(""), -1, ""},
        {"device", "/dev/zero", -1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string data = "old";
        EXPECT_EQ(Torvel::ReadWholeFile(QString::fromStdString(c.path), data), c.result);
        EXPECT_EQ(data, c.data);
    }
}
