// Ending the control program by SIGTERM while it is connected to the
// simulated generator program and idle (its status poll has begun): from the
// signal to the process's end, offscreen, nothing stored. Three instruments:
// one that answers (the peer run beside, whose close switches the output off
// and the pulse modulation off), one that has just fallen silent (SIGUSR1 to
// the simulator), and one that answers the close's first query with a line
// that never ends. Goal: the silent and the endless ones end within 3 s, and
// within 2 s (the closing exchanges' deadline) plus the answering close's
// own time; the counters give each close in ms and the silent one over the
// answering one. Run it in a network namespace of its own (unshare --net,
// lo up), as every run of Kest.dat by hand.
//
// Measured on the shared development machine (Release -O1, 5 iterations,
// means): answering 160 ms, silent 2126 ms, endless 83 ms (silent over
// answering 13). Before the closing deadline: answering 110 ms, silent
// 18087 ms (output off, its read-back, the error query and the pulse
// modulation's, each reply waited for 6 s; silent over answering 165),
// endless 129 ms; and 24 s when the signal came during a status poll.
#include "BenchProgramBeside.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace closebysignal {

using Clock = std::chrono::steady_clock;

std::string ReadAll(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Waits up to `seconds` for the file to hold the text at a line's start.
bool WaitForLine(const std::string& path, const std::string& start, int seconds) {
    const Clock::time_point end = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < end) {
        const std::string text = '\n' + ReadAll(path);
        if (text.find('\n' + start) != std::string::npos)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

pid_t Spawn(const std::vector<std::string>& args, const std::string& output) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, (output + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int failed = posix_spawn(&pid, args[0].c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return failed == 0 ? pid : -1;
}

enum class EInstrument { Answering, Silent, Endless };

// Milliseconds from SIGTERM to the end of Kest.dat; negative when a step failed.
double CloseOnce(const std::string& home, EInstrument instrument) {
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
    std::filesystem::create_directories(home, ignored);
    const std::string log = home + "/sim.log";
    std::vector<std::string> simArgs = {BenchProgramBeside("p9k-sim"), "--port", "0", "--log", log};
    if (instrument == EInstrument::Endless)
        simArgs.insert(simArgs.end(), {"--endless-reply", "OUTPut:STATe?"});
    const pid_t sim = Spawn(simArgs, home + "/sim.out");
    if (sim < 0)
        return -1;
    double ms = -1;
    pid_t kest = -1;
    if (WaitForLine(home + "/sim.out", "PORT ", 10)) {
        std::string port = ReadAll(home + "/sim.out");
        port = port.substr(port.find("PORT ") + 5);
        port = port.substr(0, port.find('\n'));
        kest = Spawn({BenchProgramBeside("Kest.dat"), "-a", "127.0.0.1:" + port}, home + "/kest.out");
    }
    if (kest > 0 && WaitForLine(log, "*ESR?", 60)) {
        if (instrument == EInstrument::Silent) {
            ::kill(sim, SIGUSR1);
            WaitForLine(log, "<silent>", 10);
        }
        const Clock::time_point signalled = Clock::now();
        ::kill(kest, SIGTERM);
        int status = 0;
        ::waitpid(kest, &status, 0);
        kest = -1;
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
            ms = std::chrono::duration<double, std::milli>(Clock::now() - signalled).count();
    }
    if (kest > 0) {
        ::kill(kest, SIGKILL);
        ::waitpid(kest, nullptr, 0);
    }
    ::kill(sim, SIGTERM);
    ::waitpid(sim, nullptr, 0);
    return ms;
}

void BM_CloseBySignal(benchmark::State& state) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    char tmp[] = "/tmp/kest-close-bench-XXXXXX";
    if (mkdtemp(tmp) == nullptr) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string home = std::string(tmp) + "/home";
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
    double answering = 0, silent = 0, endless = 0;
    for (auto _ : state) {
        const double a = CloseOnce(home, EInstrument::Answering);
        const double s = CloseOnce(home, EInstrument::Silent);
        const double e = CloseOnce(home, EInstrument::Endless);
        if (a < 0 || s < 0 || e < 0) {
            state.SkipWithError("a run did not connect or did not end cleanly");
            break;
        }
        answering += a;
        silent += s;
        endless += e;
        state.SetIterationTime(s / 1000.0);
    }
    std::error_code ignored;
    std::filesystem::remove_all(tmp, ignored);
    if (state.iterations() > 0 && answering > 0) {
        const double n = double(state.iterations());
        state.counters["answering_ms"] = answering / n;
        state.counters["silent_ms"] = silent / n;
        state.counters["endless_ms"] = endless / n;
        state.counters["silent_over_answering"] = silent / answering;
    }
}
BENCHMARK(BM_CloseBySignal)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

} // namespace closebysignal

BENCHMARK_MAIN();
