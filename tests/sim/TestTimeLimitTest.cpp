// The per-test time limit of a sharded run: a test that runs past it ends its
// process with its name, and a test within it is left alone.
#include "WrappedTest.h"

#include <chrono>
#include <csignal>
#include <cstring>
#include <gtest/gtest.h>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Checks the per-test time limit from outside: the last two tests each start this same program
// again as a child, limited to one wrapped test, and judge it by its output and wait status. The
// child's tests are the first two, one that never returns and one that returns at once. Limits
// reach the child only through environment variables, so each run can have its own.
struct ChildRun {
    std::string output;
    int status = 0;
};

// Runs one wrapped test of this program in a child with the extra
// environment, and collects what it wrote.
ChildRun RunLimited(const std::string& test, const std::vector<std::string>& extra) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        // Settings inherited from the outer run are dropped: a GTEST_ shard index, for instance,
        // could deselect the one test asked for, and an outer time limit would mix with the one
        // under test.
        if (std::strncmp(*e, "GTEST_", 6) != 0 && std::strncmp(*e, "P9K_TEST_TIME_", 14) != 0)
            env.emplace_back(*e);
    }
    env.insert(env.end(), extra.begin(), extra.end());
    env.push_back(std::string(p9ktest::kWrappedTestVariable) + '=' + test);
    // These pointers lead into the strings of env, so env must not change from here until execve.
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string self = "/proc/self/exe";
    std::string filter = "--gtest_filter=" + test;
    char* argv[] = {self.data(), filter.data(), nullptr};
    int fds[2];
    ChildRun run;
    if (::pipe(fds) != 0)
        return run;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(fds[1], STDOUT_FILENO);
        ::dup2(fds[1], STDERR_FILENO);
        ::close(fds[0]);
        ::close(fds[1]);
        ::execve(argv[0], argv, envp.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    // A child the limit does not end is ended here, so that this test fails
    // rather than hangs.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    char buf[4096];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd fd{fds[0], POLLIN, 0};
        // The wait is worked out anew each round, so a child that keeps writing cannot push the
        // deadline back.
        if (left.count() <= 0 || ::poll(&fd, 1, static_cast<int>(left.count())) == 0) {
            run.output += "\n(still running after 30 s: ended by the test)\n";
            ::kill(pid, SIGKILL);
            break;
        }
        // Reads 0 once every copy of the writing end is closed, normally when the child has ended.
        const ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n <= 0)
            break;
        run.output.append(buf, static_cast<size_t>(n));
    }
    ::close(fds[0]);
    ::waitpid(pid, &run.status, 0);
    return run;
}

TEST(TestTimeLimit, RunsPastItsLimit) {
    P9K_ONLY_RUN_BY_ITS_WRAPPER("under a time limit that is to end it");
    // pause() returns after a handled signal, so only a loop keeps the test hanging.
    for (;;)
        ::pause();
}

TEST(TestTimeLimit, EndsWithinItsLimit) {
    P9K_ONLY_RUN_BY_ITS_WRAPPER("under a time limit that is to end it");
}

TEST(TestTimeLimit, AHungTestEndsItsProcessWithItsNameAndItsOwnLimit) {
    const std::string hung = "TestTimeLimit.RunsPastItsLimit";
    // The limit is 1 s alone, 1 * 3 = 3 s with the scale, and 2 s where the list names this test;
    // the entry for Other.Test has no effect.
    struct Case {
        std::vector<std::string> env;
        const char* said;
    } cases[] = {
        {{"P9K_TEST_TIME_LIMIT=1"},
         "[ TIME OUT ] TestTimeLimit.RunsPastItsLimit still ran after its 1 s limit"},
        {{"P9K_TEST_TIME_LIMIT=1", "P9K_TEST_TIME_SCALE=3"},
         "[ TIME OUT ] TestTimeLimit.RunsPastItsLimit still ran after its 3 s limit"},
        {{"P9K_TEST_TIME_LIMIT=1", "P9K_TEST_TIME_LIMITS=Other.Test=5," + hung + "=2"},
         "[ TIME OUT ] TestTimeLimit.RunsPastItsLimit still ran after its 2 s limit"},
    };
    for (const Case& c : cases) {
        ChildRun run = RunLimited(hung, c.env);
        EXPECT_NE(run.output.find(c.said), std::string::npos) << run.output;
        // Death by a signal and a nonzero exit both count. The 30 s kill would pass here too, so
        // the message check above tells them apart.
        EXPECT_FALSE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.output;
    }
}

TEST(TestTimeLimit, ATestWithinItsLimitPasses) {
    ChildRun run = RunLimited("TestTimeLimit.EndsWithinItsLimit", {"P9K_TEST_TIME_LIMIT=1"});
    EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.output;
    EXPECT_EQ(run.output.find("TIME OUT"), std::string::npos) << run.output;
}

} // namespace
