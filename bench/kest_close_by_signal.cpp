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
// BM_CloseByExit: "Выход из программы" chosen by the operator on an X server
// of the benchmark's own (Xvfb, xdotool): from the click on the menu
// "Управление" to the end of Kest.dat, the exit question answered "Да" as soon
// as it shows. Three instruments: the one that answers (the peer), one that
// has just fallen silent, clicked as
// the next status poll begins to wait for its reply (the click is taken once
// that wait is over), and one that answers the status poll's event-status
// query with a line that never ends (the poll refuses it over the byte cap
// and ends the connection with a box; "Отмена" in it, then the click). Goal:
// the silent one within one reply's time (3 x 2 s) and the exit's own.
//
// Measured on the shared development machine (Release -O1, 5 iterations,
// means): answering 160 ms, silent 2126 ms, endless 83 ms (silent over
// answering 13). Before the closing deadline: answering 110 ms, silent
// 18087 ms (output off, its read-back, the error query and the pulse
// modulation's, each reply waited for 6 s; silent over answering 165),
// endless 129 ms; and 24 s when the signal came during a status poll.
// Again at the change that bounds "Выход" (load average about 50): answering
// 159 ms, silent 2170 ms, endless 142 ms. "Выход" (3 iterations, means):
// answering 217 ms, silent 6116 ms (the one poll's wait under way, then the
// menu, the question and the end within about 100 ms; silent over answering
// 28), endless 239 ms. Before that change the
// silent click waited 24.6 s for the menu to open and 36.9 s for the question
// (a poll and a reconnect each waited out back to back on every tick, the
// next tick due at once, and one more inside the open menu); the end after
// "Да" took 30 to 60 ms then as now.
//
// BM_CloseBySignalOnDisplay: SIGTERM to Kest.dat shown on an X server of the
// benchmark's own, at a random moment within the second after the instrument
// fell silent, so that as often as not a status poll's read is under way when
// it comes (the deadline must count from the signal and cut that read); also
// with the exit question open when the instrument falls silent, and with a
// peer answering the close's first query with a line that never ends; the
// answering peer run beside. Counters: each one's mean and max in ms, and the
// silent ones' max over the answering mean. Goal: every max within 3 s.
// Measured (20 iterations, load average 35 to 41): answering mean 77 ms (max
// 140), silent 2069 ms (max 2127), silent with the question open 2095 ms (max
// 2579), endless 78 ms (max 135); silent max over answering 33.
#include "BenchProgramBeside.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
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

// The simulator (its log at sim.log in home, the extra arguments given) and
// Kest.dat connecting to it by "-a"; whichever still runs at the end is ended.
class CRun {
public:
    CRun(const std::string& home, const std::vector<std::string>& simExtra) : log(home + "/sim.log") {
        std::error_code ignored;
        std::filesystem::remove_all(home, ignored);
        std::filesystem::create_directories(home, ignored);
        std::vector<std::string> simArgs = {BenchProgramBeside("p9k-sim"), "--port", "0", "--log", log};
        simArgs.insert(simArgs.end(), simExtra.begin(), simExtra.end());
        sim = Spawn(simArgs, home + "/sim.out");
        if (sim < 0 || !WaitForLine(home + "/sim.out", "PORT ", 10))
            return;
        std::string port = ReadAll(home + "/sim.out");
        port = port.substr(port.find("PORT ") + 5);
        port = port.substr(0, port.find('\n'));
        kest = Spawn({BenchProgramBeside("Kest.dat"), "-a", "127.0.0.1:" + port}, home + "/kest.out");
    }
    ~CRun() {
        if (kest > 0) {
            ::kill(kest, SIGKILL);
            ::waitpid(kest, nullptr, 0);
        }
        if (sim > 0) {
            ::kill(sim, SIGTERM);
            ::waitpid(sim, nullptr, 0);
        }
    }
    CRun(const CRun&) = delete;
    CRun& operator=(const CRun&) = delete;
    // Connected and idle: the status poll has begun.
    bool Polled() const { return kest > 0 && WaitForLine(log, "*ESR?", 60); }
    // Milliseconds from the time point to the end of Kest.dat, negative when
    // it did not end cleanly.
    double EndedSince(Clock::time_point from) {
        int status = 0;
        ::waitpid(kest, &status, 0);
        kest = -1;
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            return -1;
        return std::chrono::duration<double, std::milli>(Clock::now() - from).count();
    }

    const std::string log;
    pid_t sim = -1;
    pid_t kest = -1;
};

// Milliseconds from SIGTERM to the end of Kest.dat; negative when a step failed.
double CloseOnce(const std::string& home, EInstrument instrument) {
    CRun run(home, instrument == EInstrument::Endless
                       ? std::vector<std::string>{"--endless-reply", "OUTPut:STATe?"}
                       : std::vector<std::string>{});
    if (!run.Polled())
        return -1;
    if (instrument == EInstrument::Silent) {
        ::kill(run.sim, SIGUSR1);
        WaitForLine(run.log, "<silent>", 10);
    }
    const Clock::time_point signalled = Clock::now();
    ::kill(run.kest, SIGTERM);
    return run.EndedSince(signalled);
}

// A fresh temporary folder with HOME in it; empty when none could be made.
std::string TemporaryHome(benchmark::State& state, const char* pattern) {
    std::string tmp = std::string("/tmp/") + pattern + "-XXXXXX";
    if (mkdtemp(tmp.data()) == nullptr) {
        state.SkipWithError("no temporary folder");
        return {};
    }
    const std::string home = tmp + "/home";
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
    return tmp;
}

// Each iteration runs `once` (home, instrument -> ms, negative on a failed
// step) for the three instruments; the counters give each one's mean in ms
// under the prefix, and the silent one over the answering one.
template <class Once>
void MeasureThree(benchmark::State& state, const std::string& home, const std::string& prefix, Once once) {
    double answering = 0, silent = 0, endless = 0;
    for (auto _ : state) {
        const double a = once(home, EInstrument::Answering);
        const double s = once(home, EInstrument::Silent);
        const double e = once(home, EInstrument::Endless);
        if (a < 0 || s < 0 || e < 0) {
            state.SkipWithError("a run did not connect or did not end cleanly");
            break;
        }
        answering += a;
        silent += s;
        endless += e;
        state.SetIterationTime(s / 1000.0);
    }
    if (state.iterations() > 0 && answering > 0) {
        const double n = double(state.iterations());
        state.counters[prefix + "answering_ms"] = answering / n;
        state.counters[prefix + "silent_ms"] = silent / n;
        state.counters[prefix + "endless_ms"] = endless / n;
        state.counters[prefix + "silent_over_answering"] = silent / answering;
    }
}

void BM_CloseBySignal(benchmark::State& state) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const std::string tmp = TemporaryHome(state, "kest-close-bench");
    if (tmp.empty())
        return;
    MeasureThree(state, tmp + "/home", "", CloseOnce);
    std::error_code ignored;
    std::filesystem::remove_all(tmp, ignored);
}
BENCHMARK(BM_CloseBySignal)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// What a command printed; ok false when it failed.
std::string Output(const std::string& command, bool* ok = nullptr) {
    std::string text;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        if (ok)
            *ok = false;
        return text;
    }
    char buffer[256];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        text.append(buffer, n);
    const int status = ::pclose(pipe);
    if (ok)
        *ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return text;
}

// The windows of the process shown on the display.
std::vector<std::string> ShownWindows(pid_t pid) {
    std::vector<std::string> windows;
    std::stringstream lines(
        Output("xdotool search --onlyvisible --pid " + std::to_string(pid) + " 2>/dev/null"));
    for (std::string line; std::getline(lines, line);)
        if (!line.empty())
            windows.push_back(line);
    return windows;
}

template <class Condition> bool WaitUntil(Condition condition, int seconds) {
    const Clock::time_point end = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < end) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

bool ShowsWindowNamed(const std::string& name) {
    bool ok = false;
    Output("xdotool search --onlyvisible --name '" + name + "' 2>/dev/null", &ok);
    return ok;
}

// Clicks "Управление" and chooses "Выход из программы": true once the exit
// question shows.
bool OpenExitQuestion(pid_t kest) {
    const std::vector<std::string> windows = ShownWindows(kest);
    if (windows.empty())
        return false;
    const std::string geometry = Output("xdotool getwindowgeometry --shell " + windows.front());
    const size_t x = geometry.find("X="), y = geometry.find("Y=");
    if (x == std::string::npos || y == std::string::npos)
        return false;
    const int left = std::atoi(geometry.c_str() + x + 2), top = std::atoi(geometry.c_str() + y + 2);
    bool ok = false;
    Output("xdotool mousemove " + std::to_string(left + 30) + ' ' + std::to_string(top + 10) + " click 1",
           &ok);
    return ok && WaitUntil([&] { return ShownWindows(kest).size() >= 2; }, 60) &&
           (Output("xdotool key Up Return", &ok), ok) &&
           WaitUntil([] { return ShowsWindowNamed("Подтверждение закрытия программы"); }, 60);
}

// Clicks "Управление", chooses "Выход из программы" and answers "Да".
bool ChooseExit(pid_t kest) {
    bool ok = false;
    return OpenExitQuestion(kest) && (Output("xdotool key Return", &ok), ok);
}

// Milliseconds from the click on the menu to the end of Kest.dat; negative
// when a step failed.
double ExitOnce(const std::string& home, EInstrument instrument) {
    CRun run(home, instrument == EInstrument::Endless ? std::vector<std::string>{"--endless-reply", "*ESR? "}
                                                      : std::vector<std::string>{});
    if (!run.Polled() || !WaitUntil([&] { return !ShownWindows(run.kest).empty(); }, 60))
        return -1;
    if (instrument == EInstrument::Silent) {
        ::kill(run.sim, SIGUSR1);
        const bool polling = WaitUntil(
            [&] {
                const std::string text = ReadAll(run.log);
                const size_t silent = text.find("<silent>\n");
                return silent != std::string::npos && text.find("*ESR?", silent) != std::string::npos;
            },
            10);
        if (!polling)
            return -1;
    }
    if (instrument == EInstrument::Endless) {
        // The poll's reply over the cap ends the connection with its box.
        bool ok = false;
        if (!WaitUntil([&] { return ShownWindows(run.kest).size() >= 2; }, 60) ||
            (Output("xdotool key Escape", &ok), !ok) ||
            !WaitUntil([&] { return ShownWindows(run.kest).size() == 1; }, 60))
            return -1;
    }
    const Clock::time_point clicked = Clock::now();
    if (!ChooseExit(run.kest))
        return -1;
    return run.EndedSince(clicked);
}

// Runs body (home) with DISPLAY on an X server of the benchmark's own
// (Xvfb) and HOME in a fresh temporary folder, both gone afterwards.
template <class Body> void OnOwnDisplay(benchmark::State& state, const char* pattern, Body body) {
    unsetenv("QT_QPA_PLATFORM");
    const std::string tmp = TemporaryHome(state, pattern);
    if (tmp.empty())
        return;
    const std::string display = tmp + "/display";
    const pid_t xvfb = Spawn(
        {"/usr/bin/Xvfb", "-displayfd", "1", "-noreset", "-nolisten", "tcp", "-screen", "0", "1280x1024x24"},
        display);
    if (xvfb > 0 && WaitUntil([&] { return ReadAll(display).find('\n') != std::string::npos; }, 30)) {
        std::string number = ReadAll(display);
        number = number.substr(0, number.find('\n'));
        setenv("DISPLAY", (':' + number).c_str(), 1);
        body(tmp + "/home");
    } else {
        state.SkipWithError("no X server (packages xvfb, xdotool)");
    }
    if (xvfb > 0) {
        ::kill(xvfb, SIGTERM);
        ::waitpid(xvfb, nullptr, 0);
    }
    std::error_code ignored;
    std::filesystem::remove_all(tmp, ignored);
}

void BM_CloseByExit(benchmark::State& state) {
    OnOwnDisplay(state, "kest-exit-bench",
                 [&](const std::string& home) { MeasureThree(state, home, "exit_", ExitOnce); });
}
BENCHMARK(BM_CloseByExit)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// The instruments of BM_CloseBySignalOnDisplay, in the order each iteration
// runs them: the one that answers (the peer), one fallen silent, the same
// with the exit question open, and one answering the close's first query
// with a line that never ends.
enum class ESignalCase { Answering, Silent, SilentAsked, Endless };
constexpr const char* kSignalCaseNames[] = {"answering", "silent", "silent_asked", "endless"};

// Milliseconds from SIGTERM, sent at a random moment within the second after
// the instrument fell silent (or was polled), to the end of Kest.dat;
// negative when a step failed.
double SignalOnDisplayOnce(const std::string& home, ESignalCase instrument, std::mt19937& random) {
    CRun run(home, instrument == ESignalCase::Endless
                       ? std::vector<std::string>{"--endless-reply", "OUTPut:STATe?"}
                       : std::vector<std::string>{});
    if (!run.Polled() || !WaitUntil([&] { return !ShownWindows(run.kest).empty(); }, 60))
        return -1;
    if (instrument == ESignalCase::SilentAsked && !OpenExitQuestion(run.kest))
        return -1;
    if (instrument == ESignalCase::Silent || instrument == ESignalCase::SilentAsked) {
        ::kill(run.sim, SIGUSR1);
        if (!WaitForLine(run.log, "<silent>", 10))
            return -1;
    }
    // The status poll asks once a second: as often as not its read is under
    // way when the signal comes.
    std::uniform_int_distribution<int> delay(0, 1000);
    std::this_thread::sleep_for(std::chrono::milliseconds(delay(random)));
    const Clock::time_point signalled = Clock::now();
    ::kill(run.kest, SIGTERM);
    return run.EndedSince(signalled);
}

void BM_CloseBySignalOnDisplay(benchmark::State& state) {
    OnOwnDisplay(state, "kest-signal-display-bench", [&](const std::string& home) {
        std::mt19937 random(std::random_device{}());
        constexpr size_t kCases = std::size(kSignalCaseNames);
        double sum[kCases] = {}, most[kCases] = {};
        for (auto _ : state) {
            double longest = 0;
            for (size_t i = 0; i < kCases; ++i) {
                const double ms = SignalOnDisplayOnce(home, ESignalCase(i), random);
                if (ms < 0) {
                    state.SkipWithError("a run did not connect, open the question or end cleanly");
                    return;
                }
                sum[i] += ms;
                most[i] = std::max(most[i], ms);
                longest = std::max(longest, ms);
            }
            state.SetIterationTime(longest / 1000.0);
        }
        if (state.iterations() == 0 || sum[0] <= 0)
            return;
        const double n = double(state.iterations());
        for (size_t i = 0; i < kCases; ++i) {
            state.counters[std::string("signal_") + kSignalCaseNames[i] + "_mean_ms"] = sum[i] / n;
            state.counters[std::string("signal_") + kSignalCaseNames[i] + "_max_ms"] = most[i];
        }
        state.counters["signal_silent_max_over_answering"] = std::max(most[1], most[2]) / (sum[0] / n);
    });
}
BENCHMARK(BM_CloseBySignalOnDisplay)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);

} // namespace closebysignal

BENCHMARK_MAIN();
