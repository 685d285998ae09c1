// Start-up of the control program: from the process start to the main
// window shown (offscreen, nothing stored, no instrument), measured as the
// whole run of "Kest.dat --quit-after 0", which leaves as soon as the event
// loop runs with the window shown. Goal: under 300 ms. Besides the wall
// time, "cpu_ms" is the program's own processor time per start (user and
// system), which a loaded machine inflates far less.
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
// start (five runs of 10 starts), well under the goal. Under a heavy load
// it is missed by a few per cent (by a fifth when the measuring core is
// shared).
#include "BenchProgramBeside.h"

#include <benchmark/benchmark.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

void BM_StartToMainWindowShown(benchmark::State& state) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // A home of its own, so nothing stored is read and whatever the program
    // writes at start goes with the folder after the runs.
    char tmp[] = "/tmp/kest-bench-XXXXXX";
    const bool home = mkdtemp(tmp) != nullptr;
    if (home) {
        setenv("HOME", tmp, 1);
        setenv("XDG_CONFIG_HOME", tmp, 1);
    }
    const std::string program = BenchProgramBeside("Kest.dat");
    char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>("--quit-after"),
                    const_cast<char*>("0"), nullptr};
    double cpuSeconds = 0;
    for (auto _ : state) {
        pid_t pid = 0;
        if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) {
            state.SkipWithError("Kest.dat does not start");
            break;
        }
        int status = 0;
        rusage usage{};
        wait4(pid, &status, 0, &usage);
        cpuSeconds += double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                      double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("Kest.dat did not end cleanly");
            break;
        }
    }
    if (home) {
        std::error_code ignored;
        std::filesystem::remove_all(tmp, ignored);
    }
    if (state.iterations() > 0)
        state.counters["cpu_ms"] = cpuSeconds * 1000.0 / double(state.iterations());
}
BENCHMARK(BM_StartToMainWindowShown)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

} // namespace

BENCHMARK_MAIN();
