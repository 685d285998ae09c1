#include "FifoRescue.h"
#include "TestFiles.h"
#include "xml/AtomicFile.h"

#include <QFile>
#include <QString>
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <csignal>
#include <vector>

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

// A FIFO is no file to read: refused at once, never waited on for a writer.
TEST(ReadWholeFile, AFifoIsRefusedWithoutBlocking) {
    TempFolder folder;
    p9ktest::FifoRescue fifo(folder.File("fifo"));
    ASSERT_TRUE(fifo.Made());
    const QString path = QString::fromStdString(fifo.Path());
    std::string data = "old";
    EXPECT_EQ(Torvel::ReadWholeFile(path, data), -1);
    EXPECT_TRUE(data.empty());
    EXPECT_EQ(Torvel::OpenRegularFile(path), -1);
    QFile file(path);
    EXPECT_FALSE(Torvel::OpenRegularFile(file));
    EXPECT_FALSE(fifo.Done()) << "the read blocked on the FIFO";
    // A regular file opens, and reads block as usual.
    ASSERT_TRUE(WriteFile(folder.File("plain"), "abc"));
    QFile plain(QString::fromStdString(folder.File("plain")));
    ASSERT_TRUE(Torvel::OpenRegularFile(plain));
    EXPECT_EQ(plain.readAll(), QByteArray("abc"));
}

namespace {

mode_t AtomicModeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : mode_t(-1);
}

// The temporary files of "target" in the folder: ".target.", 12 characters, ".tmp".
std::vector<std::string> AtomicTemps(const TempFolder& folder) {
    std::vector<std::string> names;
    if (DIR* d = ::opendir(folder.Path().c_str())) {
        while (const dirent* e = ::readdir(d))
            if (const std::string n = e->d_name; n.rfind(".target.", 0) == 0 && n.size() == 24 &&
                                                 n.compare(20, 4, ".tmp") == 0)
                names.push_back(folder.File(e->d_name));
        ::closedir(d);
    }
    return names;
}

} // namespace

// A writer killed in the middle of a save (here by the file-size limit, whose
// signal ends it as a kill would) leaves its temporary file: it already has
// the target's permissions, so a private file is never readable by others
// while being rewritten, and the next save of the target removes it, while a
// temporary file another writer is still writing stays.
TEST(WriteFileAtomic, TemporaryFilesHaveTheTargetsModeAndStaleOnesGo) {
    TempFolder folder;
    const std::string target = folder.File("target");
    ASSERT_TRUE(WriteFile(target, "old secret"));
    ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const rlimit fsize{4096, 4096}, core{0, 0};
        ::setrlimit(RLIMIT_CORE, &core);
        ::setrlimit(RLIMIT_FSIZE, &fsize);
        ::signal(SIGXFSZ, SIG_DFL);
        Torvel::WriteFileAtomic(QString::fromStdString(target), std::string(1 << 20, 's'));
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;
    const std::vector<std::string> left = AtomicTemps(folder);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(p9ktest::ReadFile(left[0]).size(), 4096u);
    EXPECT_EQ(AtomicModeOf(left[0]), mode_t(0600));
    EXPECT_EQ(p9ktest::ReadFile(target), "old secret");

    // A temporary file that a live writer holds locked is not stale.
    const std::string busy = folder.File(".target.0123456789ab.tmp");
    ASSERT_TRUE(WriteFile(busy, "in progress"));
    const int busyFd = ::open(busy.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(busyFd, 0);
    ASSERT_EQ(::flock(busyFd, LOCK_EX), 0);
    // Names of other files stay whatever they look like.
    ASSERT_TRUE(WriteFile(folder.File(".target.tmp"), "x"));
    ASSERT_TRUE(WriteFile(folder.File(".targets.0123456789ab.tmp"), "x"));

    ASSERT_EQ(Torvel::WriteFileAtomic(QString::fromStdString(target), "new secret"), 0);
    EXPECT_EQ(p9ktest::ReadFile(target), "new secret");
    EXPECT_EQ(AtomicModeOf(target), mode_t(0600));
    EXPECT_EQ(AtomicTemps(folder), std::vector<std::string>{busy});
    EXPECT_TRUE(p9ktest::FileExists(folder.File(".target.tmp")));
    EXPECT_TRUE(p9ktest::FileExists(folder.File(".targets.0123456789ab.tmp")));
    ::close(busyFd);
}

// New files get the asked mode (the umask applies unless forced); a forced
// mode replaces an existing file's.
TEST(WriteFileAtomic, NewAndForcedModes) {
    TempFolder folder;
    const mode_t mask = ::umask(022);
    const struct {
        const char* name;
        bool existing;
        mode_t before;
        Torvel::SFileMode mode;
        mode_t after;
    } cases[] = {
        {"new, default", false, 0, {}, 0644},
        {"new, private", false, 0, {0600}, 0600},
        {"existing keeps its own", true, 0640, {0600}, 0640},
        {"existing, forced private", true, 0644, {0600, true}, 0600},
        {"new, forced past the umask", false, 0, {0660, true}, 0660},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.File("f" + std::to_string(n++));
        if (c.existing) {
            ASSERT_TRUE(WriteFile(path, "old"));
            ASSERT_EQ(::chmod(path.c_str(), c.before), 0);
        }
        ASSERT_EQ(Torvel::WriteFileAtomic(QString::fromStdString(path), "new", c.mode), 0);
        EXPECT_EQ(AtomicModeOf(path), c.after);
        EXPECT_EQ(p9ktest::ReadFile(path), "new");
    }
    ::umask(mask);
}
