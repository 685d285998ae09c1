// The p9k-sim program: its first output line, its fault flags and its log file.
#include "TestPaths.h"
#include "SimFixture.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace p9ksim {
namespace {

// Runs p9k-sim with the arguments; reads its first line; stops it with SIGTERM.
class SimProgram {
public:
    // limits: resource limits (setrlimit) the program starts under.
    explicit SimProgram(std::vector<std::string> args, std::vector<std::pair<int, rlim_t>> limits = {}) {
        args.insert(args.begin(), std::string(P9K_BIN_DIR) + "/p9k-sim");
        int fds[2];
        if (::pipe(fds) != 0)
            return;
        // Built before the fork: the child may only call what cannot block.
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_ = ::fork();
        if (pid_ == 0) {
            for (const auto& [resource, value] : limits) {
                const rlimit limit{value, value};
                ::setrlimit(resource, &limit);
            }
            ::dup2(fds[1], STDOUT_FILENO);
            ::close(fds[0]);
            ::close(fds[1]);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(fds[1]);
        out_ = ::fdopen(fds[0], "r");
        char line[256] = {};
        if (out_ && std::fgets(line, sizeof line, out_))
            firstLine_ = line;
    }
    ~SimProgram() { Stop(); }

    int Stop() {
        int status = -1;
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, &status, 0);
            pid_ = -1;
        }
        if (out_)
            std::fclose(out_);
        out_ = nullptr;
        return status;
    }
    const std::string& FirstLine() const { return firstLine_; }
    // True while the program has not ended.
    bool Running() const { return pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == 0; }
    // Processor time the program used so far, in clock ticks.
    long CpuTicks() const {
        std::ifstream in("/proc/" + std::to_string(pid_) + "/stat");
        std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::istringstream fields(stat.substr(stat.rfind(')') + 2));
        std::string field;
        long ticks = 0;
        for (int i = 3; i <= 15 && fields >> field; ++i) {
            if (i == 14 || i == 15) // utime, stime
                ticks += std::stol(field);
        }
        return ticks;
    }
    uint16_t Port() const {
        const size_t blank = firstLine_.rfind(' ');
        return static_cast<uint16_t>(
            std::atoi(firstLine_.c_str() + (blank == std::string::npos ? 0 : blank + 1)));
    }

private:
    pid_t pid_ = -1;
    FILE* out_ = nullptr;
    std::string firstLine_;
};

TEST(SimProgram, PrintsItsPortFirstAndAppliesItsFlags) {
    const auto log = std::filesystem::temp_directory_path() / ("p9k-sim-log-" + std::to_string(::getpid()));
    std::filesystem::remove(log);
    SimProgram program({"--port", "0", "--error", "106,-32740", "--serial", "777", "--log", log.string()});
    ASSERT_EQ(program.FirstLine().rfind("PORT ", 0), 0u) << program.FirstLine();
    ASSERT_NE(program.Port(), 0);

    SimLink link(program.Port());
    EXPECT_EQ(link.Query("*IDN?"), "Torvel,P9K,777,1.0.3");
    EXPECT_EQ(link.Query("SYSTem:ERRor?"), "106,\"Output level unleveled\"");
    EXPECT_EQ(link.Query("SYSTem:ERRor?"), "-32740,\"External reference lost\"");
    link.Close();
    const int status = program.Stop();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    std::ifstream in(log);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(all, "*IDN?\nSYSTem:ERRor?\nSYSTem:ERRor?\n");
    std::filesystem::remove(log);
}

TEST(SimProgram, ReportsAndTakesTheListMaximumItIsGiven) {
    SimProgram program({"--port", "0", "--list-points", "3"});
    ASSERT_NE(program.Port(), 0) << program.FirstLine();
    SimLink link(program.Port());
    EXPECT_EQ(link.Query("SOURce:LIST:FREQuency:POINts? MAX"), "3");
    ASSERT_TRUE(link.Write("SOURce:LIST:POWer -1, -2, -3, -4"));
    EXPECT_EQ(link.Query("SYSTem:ERRor?").rfind("-223,", 0), 0u);
}

TEST(SimProgram, RefusesTheCommandsItIsToldTo) {
    SimProgram program(
        {"--port", "0", "--refuse-command", "OUTPut:STATe,-221,1", "--refuse-command", "POW,-222"});
    ASSERT_NE(program.Port(), 0) << program.FirstLine();
    SimLink link(program.Port());
    ASSERT_TRUE(link.Write("OUTPut:STATe ON"));
    EXPECT_EQ(link.Query("OUTPut:STATe?"), "0");
    EXPECT_EQ(link.Query("SYSTem:ERRor?"), "-221,\"Settings conflict\"");
    ASSERT_TRUE(link.Write("OUTPut:STATe ON"));
    EXPECT_EQ(link.Query("OUTPut:STATe?"), "1");
    const std::string power = link.Query("POW?");
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(link.Write("SOURce:POWer -7"));
        EXPECT_EQ(link.Query("SYSTem:ERRor?"), "-222,\"Data out of range\"");
    }
    EXPECT_EQ(link.Query("POW?"), power);
}

TEST(SimProgram, RefusesBadArguments) {
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"--port", "70000"},
                                               {"--port"},
                                               {"--error", "1,x"},
                                               {"--bogus"},
                                               {"--delay", "-1"},
                                               {"--list-points", "-1"},
                                               {"--fail-threads", "3"},
                                               {"--fail-threads", "0,1"},
                                               {"--refuse-command", "FREQ"},
                                               {"--refuse-command", "FREQ,x"},
                                               {"--refuse-command", "FREQ,-221,0"},
                                               {"--refuse-command", "NOSuch,-221"}}) {
        SimProgram program(args);
        EXPECT_EQ(program.FirstLine(), "") << args[0];
        const int status = program.Stop();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << args[0];
    }
}

TEST(SimProgram, ThreadsThatCannotStartRefuseTheirConnectionOnly) {
    // The threads of the third to sixth connections cannot start (as when the
    // process is out of threads or address space): those connections are
    // closed, the others served.
    SimProgram program({"--port", "0", "--fail-threads", "3,4"});
    ASSERT_NE(program.Port(), 0) << program.FirstLine();
    std::vector<std::unique_ptr<SimLink>> links;
    std::string served;
    for (int i = 0; i < 8; ++i) {
        links.push_back(std::make_unique<SimLink>(program.Port()));
        const bool answered = links.back()->Query("*OPC?") == "+1";
        served += answered ? 'y' : 'n';
        if (!answered) {
            EXPECT_TRUE(links.back()->WaitClosed()) << i;
        }
    }
    EXPECT_EQ(served, "yynnnnyy");
    EXPECT_TRUE(program.Running());
    links.clear();
    SimLink again(program.Port());
    EXPECT_EQ(again.Query("*OPC?"), "+1");
}

TEST(SimProgram, WaitsInsteadOfSpinningAtTheDescriptorLimit) {
    // With few descriptors the connections beyond them wait in the queue;
    // while they do, the accepting thread must not spin. Replies come after
    // 1000 ms, so one query spans that much time.
    SimProgram program({"--port", "0", "--delay", "1000"}, {{RLIMIT_NOFILE, 12}});
    ASSERT_NE(program.Port(), 0) << program.FirstLine();
    SimLink first(program.Port());
    EXPECT_EQ(first.Query("*OPC?", 5000), "+1");
    std::vector<std::unique_ptr<SimLink>> queued;
    for (int i = 0; i < 12; ++i)
        queued.push_back(std::make_unique<SimLink>(program.Port()));
    const long before = program.CpuTicks();
    EXPECT_EQ(first.Query("*OPC?", 5000), "+1");
    const long used = program.CpuTicks() - before;
    // Spinning took most of a processor for the second (about 70 of 100
    // ticks); waiting between attempts takes almost nothing.
    EXPECT_LT(used, 20) << used << " ticks";
    EXPECT_TRUE(program.Running());
}

} // namespace
} // namespace p9ksim
