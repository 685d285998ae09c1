// Start-up of the control program beside a bare Qt window: from the process
// start to the main window shown and painted (nothing stored, no
// instrument), measured as the whole run of "Kest.dat --quit-after 0",
// which leaves as soon as the event loop runs with the window shown, and
// of bench_peer_bare_qt_window (peers/bare_qt_window.cpp: a QMainWindow
// with a menu, a toolbar, a status bar and a label, shown and left the same
// way). The two take turns start by start, so a changing load falls on
// both alike. Goal: "ratio" (the median of Kest's starts over the median of
// the peer's, wall time) at most 2. "cpu_ratio" is the same of the
// processes' own processor time (user and system), which a loaded machine
// inflates far less. The platform is offscreen unless QT_QPA_PLATFORM names
// another (xcb on an X server: DISPLAY).
//
// Measured on the shared development machine under changing load
// (RelWithDebInfo, five runs of 10 starts each, the two builds taking
// turns): 365 to 506 ms CPU per start (mean 450) before the start-up work
// was cut, 336 to 459 ms (mean 385) after it: step arrows painted once per
// size, unchanged style sheets left alone, menus created in the default
// theme's style, our libraries linked with -Bsymbolic-functions, -O1 and
// --as-needed. Wall time was 340 to 630 ms.
//
// Then, pinned to one core (taskset -c 0) while the other cores were busy
// with builds and tests, the two builds taking turns, each run the mean of
// 10 starts, medians of the runs: CPU per start 317 ms before and 276 ms
// after (five runs each, 261 to 323 ms after) at a moderate load, 366 ms
// before and 307 ms after (five runs each, 304 to 316 ms after) at a heavy
// one, and 423 ms before and 365 ms after (seven runs each) when the
// measuring core itself was shared: 13 to 16 % less. The program's
// instructions per start (valgrind) fell from 588 to 344 million: the theme
// is applied once at start instead of three times (selecting it restyles
// every control; restyling again and the panels' own pass only repeated
// it), the colour contrast helpers read a 256-entry table instead of
// calling pow, and a control's palette that would not change is not set
// again. Of the CPU left, about a third is the system's (mapping and
// faulting in the libraries, the font configuration), and much of the rest
// the dynamic loader, the first font loading and building the side panel's
// number editors. The style sheets of the editors' context menus are still
// built at start: showing the window polishes every child menu, so
// deferring them would only move that work. On the same machine with
// nothing else running, pinned to one core: 168 to 170 ms wall and CPU per
// start (five runs of 10 starts), well under the 300 ms then set as the
// goal. Under a heavy load it was missed by a few per cent (by a fifth when
// the measuring core is shared).
//
// Beside the bare window, on an X server (Xvfb) and offscreen, the
// benchmark pinned to one core of the shared machine at a load of 23, the
// two builds taking turns (Release -O1), medians of 20 starts, three runs
// each: on Xvfb 3.7 to 4.1 times the bare window before (Kest 176 to 182 ms
// CPU, 219 to 232 ms wall; the window 27 ms CPU, 56 to 61 ms wall) and 2.44
// to 2.46 times after (Kest 104 to 111 ms CPU, 143 to 155 ms wall);
// offscreen 8.7 to 8.8 times before and 4.9 to 5.1 after (Kest 75 to 100 ms
// CPU and wall, the window 15 to 21 ms). The program's instructions per
// start (valgrind, offscreen) fell from 635 to 349 million, the bare
// window's being 53 million: the main window was styled twice, first in the
// default style of its styler and then in the theme's (each pass a sixth of the
// start); every scroll bar took a style sheet of its own at start and read
// it again as it was polished, where now a bar takes it as it shows (none
// shows at start) and the sheet's text is made once per style; the light
// theme's badges were drawn at start beside the dark one's; the packet,
// list-segment and profile-comment dialogs were made at start. The goal is
// not met yet. Of what is left, building the side panel's forty number
// editors takes a fifth, drawing the badges a sixth (most of it the first
// loading of each of their font sizes), the window's one styling pass, its
// menus' sheets and showing it (polishing every child, menus included) a
// quarter, and the dynamic loader and the font configuration most of the
// rest; the ending of the program (the window's teardown) is in the time as
// well.
#include "BenchProgramBeside.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

struct SStartTimes {
    double wallMs = 0;
    double cpuMs = 0;
};

// One run of `program` to its end; false when it did not start or end cleanly.
bool RunStartToEnd(const std::string& program, char** argv, SStartTimes& out) {
    const auto began = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0)
        return false;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid)
        return false;
    out.wallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count();
    out.cpuMs = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
                double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-3;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double StartupMedian(std::vector<double> v) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void BM_StartToMainWindowShownBesideBareWindow(benchmark::State& state) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // A home of its own, so nothing stored is read and whatever the program
    // writes at start goes with the folder after the runs.
    char tmp[] = "/tmp/kest-bench-XXXXXX";
    const bool home = mkdtemp(tmp) != nullptr;
    if (home) {
        setenv("HOME", tmp, 1);
        setenv("XDG_CONFIG_HOME", tmp, 1);
    }
    const std::string kest = BenchProgramBeside("Kest.dat");
    const std::string peer = BenchProgramBeside("bench_peer_bare_qt_window");
    char* kestArgv[] = {const_cast<char*>(kest.c_str()), const_cast<char*>("--quit-after"),
                        const_cast<char*>("0"), nullptr};
    char* peerArgv[] = {const_cast<char*>(peer.c_str()), nullptr};
    std::vector<double> kestWall, kestCpu, peerWall, peerCpu;
    for (auto _ : state) {
        SStartTimes k, p;
        if (!RunStartToEnd(kest, kestArgv, k)) {
            state.SkipWithError("Kest.dat did not start or end cleanly");
            break;
        }
        if (!RunStartToEnd(peer, peerArgv, p)) {
            state.SkipWithError("the bare window did not start or end cleanly");
            break;
        }
        kestWall.push_back(k.wallMs);
        kestCpu.push_back(k.cpuMs);
        peerWall.push_back(p.wallMs);
        peerCpu.push_back(p.cpuMs);
    }
    if (home) {
        std::error_code ignored;
        std::filesystem::remove_all(tmp, ignored);
    }
    if (kestWall.empty())
        return;
    state.counters["kest_ms"] = StartupMedian(kestWall);
    state.counters["peer_ms"] = StartupMedian(peerWall);
    state.counters["kest_cpu_ms"] = StartupMedian(kestCpu);
    state.counters["peer_cpu_ms"] = StartupMedian(peerCpu);
    state.counters["ratio"] = StartupMedian(kestWall) / StartupMedian(peerWall);
    state.counters["cpu_ratio"] = StartupMedian(kestCpu) / StartupMedian(peerCpu);
}
BENCHMARK(BM_StartToMainWindowShownBesideBareWindow)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(20);

} // namespace

BENCHMARK_MAIN();
