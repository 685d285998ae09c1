// Start-up of the control program beside a bare Qt window: from the process
// start to the main window's first paint on the screen (nothing stored, no
// instrument), on an X server of the benchmark's own (Xvfb). The benchmark
// watches every drawing on that screen through the server's DAMAGE
// extension and takes a start as ended at the first drawing of most of a
// main window (both draw theirs whole, once); it then ends the program, so
// neither the rest of its run nor its teardown is timed. Kest.dat is run
// plainly, with no option for tests; its peer is
// bench_peer_bare_qt_window (peers/bare_qt_window.cpp: a QMainWindow with a
// menu, a toolbar, a status bar and a label, shown and run). The two take
// turns start by start, so a changing load falls on both alike. Goal:
// "ratio" (the median of Kest's starts over the median of the peer's, wall
// time) at most 2. "cpu_ratio" is the same of the processes' own processor
// time (user and system, to the moment they are ended, just after the
// paint), which a loaded machine inflates far less. Run it in a network
// namespace of its own (unshare --net -r): Kest.dat is a network program.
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
// number editors. The style sheets of the editors' context menus were still
// built at start then: showing the window polishes every child menu, so
// deferring the sheets alone would only have moved that work (the menus
// themselves are made at their first opening now, below). On the same machine with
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
//
// Timed to the first paint instead (no earlier measure waited for it:
// "--quit-after 0" left the loop before the window's first expose reached
// it, in Kest.dat and the bare window alike, and the run to the end timed
// each program's teardown and its leaving the X server), pinned to one core
// at a load of 19, medians of 20 starts, three runs: 3.36 to 3.60 times the
// bare window (Kest 80 to 90 ms wall, the window 23 to 25 ms), where the
// run to the end measured beside it gave 2.38 to 2.87 (Kest 116 to 169 ms,
// the window 49 to 59 ms, of which half is the bare window's ending). The
// processor times' ratio is 3.5 to 3.9 either way.
// Then each badge was drawn as it first shows (a few of the fifty-nine
// show at start, with no instrument): the program's instructions to the
// end of "--quit-after 0" (valgrind, offscreen) fell from 349 to 343
// million, the window's pictures left byte for byte as they were in both
// themes; the bench gave 3.34 to 3.46 times the bare window (Kest 85 to 86
// ms wall, the window 25 ms). Most of what the badges cost was the first
// loading of the fonts and of the font configuration, which the first text
// of the window pays as well: it moved to the toolbar's pictures, which
// show at start. Of the 343 million, the side panel's forty number editors
// take 80 (each with its own step menu, styled as it registers for the
// theme), the window's one styling pass 34, the dynamic loader 29 and the
// font configuration 24.
// Then each number editor made its context menu at its first opening
// instead of with itself (the menus were styled as they registered for the
// theme and polished as the window showed), the controls remembered the
// advance of the texts they measure (a caption was shaped anew at every
// arrangement) and a column styled each of its controls once (it went over
// them again after its other children, so an editor in a group was styled
// four times): the program's instructions to the end of "--quit-after 0"
// (valgrind, offscreen) fell from 334 to 277 million, the pictures of the
// main window, its panels, lists and dialogs left byte for byte as they
// were in both themes. Pinned to one core at a load of 6, the two builds
// taking turns, five runs of 20 starts each: 3.26 to 3.59 times the bare
// window before (median of the runs 3.37; processor time 3.39 to 3.57)
// and 2.88 to 3.18 after (median 2.92; processor time 2.94 to 3.26), Kest
// 83 to 131 ms wall, the window 27 to 41 ms. The goal is not met yet. Of
// the 277 million the side panel's building takes 65 (its forty editors
// 25, their step buttons, two full controls each though hidden until the
// pointer rests on the editor, 13), the toolbar's and badges' pictures 35
// (mostly the first loading of the fonts; the font configuration, 24, the
// bare window pays as well, being half of its 53), the main panel 28, the
// window's one styling pass 27 (palettes set on every control and its
// parts), filling the panels with their first values 19, showing the
// window 22 and the dynamic loader 20 (the bare window's 15: our classes'
// tables point at some two thousand of Qt's functions, each bound at
// start; hiding our own symbols would not remove those).
// Then the libraries only some windows need were loaded as they are first
// used instead of with the program: chmlib as the first help file opens,
// the X test extension (with libXext) at the first press of the start
// button's system key, minizip as the first workbook is made; chmlib
// brought the threads library's stub as well, so Kest.dat maps five
// libraries fewer at start. Offscreen to the end of "--quit-after 0"
// (valgrind) the loader's instructions fell from 19.7 to 18.9 million (the
// program's from 277.4 to 276.5) and its system calls from 3614 to 3564.
// On this machine, where mapping a library is costly, an empty program
// linked with those libraries (eleven with their own dependencies, which
// the program maps anyway) started 6.5 ms slower than one without (200
// starts each, alternating). The benchmark itself, the ci preset's build
// (Release, -O1), four runs of 20 starts each taking turns with the build
// before, at a load of 10 to 21 on 8 cores: 1.36 to 1.92 times the bare
// window before (median of the runs 1.65; Kest 332 to 734 ms wall, the
// window 227 to 441 ms) and 1.51 to 1.86 after (median 1.66; Kest 470 to
// 710 ms, the window 285 to 432 ms): at that load both programs' starts
// are several times their quiet ones and the loader's share is lost in
// the noise. The ratio is under the goal there; the quiet one measured
// before (2.92) is not.
// Then each number editor made its step buttons when the pointer first
// rests on it instead of with itself (a frame and two full buttons per
// editor, hidden until then, were built, styled by every theme pass and
// torn down with it; the styles and enabled states told them meanwhile are
// kept and told them in turn as they are made): the program's
// instructions to the end of "--quit-after 0" (valgrind, offscreen,
// measured on the build before the libraries above were left to their
// first use) fell from 277 to 235 million, the side panel's building from
// 65 to 43 and the window's styling pass from 26 to 17; the pictures of the main
// window, its side panels in both themes, at scales 1 and 2, and the
// control gallery left byte for byte as they were (but the gallery's
// clock). Release build with the CI's flags (-O1), each run 20 starts,
// the two builds taking turns on a machine at a load of 31 to 36 (the
// other engineers' builds), five runs each: pinned to one core, 1.72 to
// 1.94 times the bare window before (median of the runs 1.84; processor
// time 1.68 to 1.84, median 1.77; Kest 327 to 375 ms processor time,
// median 358) and 1.55 to 1.86 after (median 1.77; processor time 1.60
// to 1.75, median 1.67; Kest 289 to 329 ms, median 320), Kest 463 to
// 1190 ms wall, the window 261 to 615 ms; not pinned 1.63 to 1.88 before
// (median 1.74) and 1.62 to 1.96 after (median 1.70). A load that heavy
// slows the bare window's start about as much as ours (most of both is
// the system's: libraries, fonts), so a ratio under 2 there does not show
// the goal met: on a quiet machine it was 2.92 before this change.
// Then the heap, measured 2026-12-18: on these virtual machines a fresh
// 4 KiB page costs 10 to 25 us to fault in (a program touching 20,000 of
// them: 17 to 27 us a page, 0.3 us in 2 MiB pages), and a start to the
// first paint faulted 3,830 pages where the bare window faults 2,320. The
// shared memory of the window's picture (about 750 pages) is alike in both;
// the difference was almost all the heap, 1,690 pages against the bare
// window's 285 (the start's widgets, palettes, brushes and connections,
// some 7 MiB in thousands of small blocks, none large). The program now
// grows its heap at once by 16 MiB advised for 2 MiB pages before anything
// is built (kest/app/LargePageHeap; pages are taken only as they are
// touched, 1.2 MB more resident at the first paint): 2,510 faults a start,
// 290 of them in the heap. Release build, the two builds taking turns, 11
// runs of 20 starts each pinned to two cores at a load of 4 to 11 on eight:
// 1.53 to 2.38 times the bare window before (median of the runs 1.78;
// processor time 1.56 to 2.12, median 1.81) and 1.35 to 1.76 after (median
// 1.63; processor time 1.34 to 1.73, median 1.57), Kest 208 to 332 ms
// processor time after, the window 104 to 216 ms. Of the instructions to
// the first paint on Xvfb (valgrind), building the window takes 173
// million (the side panel 42, the toolbar's pictures 35 of which the first
// font loading 24, the main panel 28, the theme pass 19, the first values
// 15), showing it 19 and its first paint 39; the bare window's whole run
// is 62 million.
#include "BenchProgramBeside.h"

#include <benchmark/benchmark.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace startup {

using Clock = std::chrono::steady_clock;

struct SStartTimes {
    double wallMs = 0;
    double cpuMs = 0;
};

// An X server of the benchmark's own, found by the display number it writes.
class CStartupXServer {
public:
    CStartupXServer() {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        const char* argv[] = {"/usr/bin/Xvfb", "-displayfd", "1", "-noreset",     "-nolisten",
                              "tcp",           "-screen",    "0", "1280x1024x24", nullptr};
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, const_cast<char**>(argv), environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        std::string number;
        char c = 0;
        pollfd wait{fds[0], POLLIN, 0};
        while (pid_ > 0 && poll(&wait, 1, 30000) == 1 && read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(fds[0]);
        if (!number.empty())
            display_ = ':' + number;
    }
    ~CStartupXServer() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    CStartupXServer(const CStartupXServer&) = delete;
    CStartupXServer& operator=(const CStartupXServer&) = delete;
    const std::string& Display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

// Every drawing on the screen of an X server, as the DAMAGE extension
// reports it for the root window (the screen's pixmap holds every window's
// pixels): a window is painted when its pixels are first drawn.
class CScreenDrawings {
public:
    explicit CScreenDrawings(const std::string& display) {
        connection_ = xcb_connect(display.c_str(), nullptr);
        if (xcb_connection_has_error(connection_))
            return;
        const xcb_query_extension_reply_t* ext = xcb_get_extension_data(connection_, &damage_);
        if (ext == nullptr || !ext->present)
            return;
        notify_ = ext->first_event;
        struct {
            uint8_t major, minor;
            uint16_t length;
            uint32_t clientMajor, clientMinor;
        } version{0, 0, 0, 1, 1};
        const xcb_protocol_request_t versionRequest{2, &damage_, 0, 0};
        iovec parts[4] = {{}, {}, {&version, sizeof version}, {nullptr, 0}};
        const xcb_void_cookie_t versionSent{xcb_send_request(connection_, 0, parts + 2, &versionRequest)};
        free(xcb_wait_for_reply(connection_, versionSent.sequence, nullptr));
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        // Raw rectangles: one event a drawing, none folded into another.
        struct {
            uint8_t major, minor;
            uint16_t length;
            uint32_t damage, drawable;
            uint8_t level, pad[3];
        } create{0, 0, 0, xcb_generate_id(connection_), root, 0, {}};
        const xcb_protocol_request_t createRequest{2, &damage_, 1, 1};
        iovec createParts[4] = {{}, {}, {&create, sizeof create}, {nullptr, 0}};
        const xcb_void_cookie_t created{
            xcb_send_request(connection_, XCB_REQUEST_CHECKED, createParts + 2, &createRequest)};
        xcb_generic_error_t* error = xcb_request_check(connection_, created);
        ready_ = error == nullptr && xcb_connection_has_error(connection_) == 0;
        free(error);
    }
    ~CScreenDrawings() { xcb_disconnect(connection_); }
    CScreenDrawings(const CScreenDrawings&) = delete;
    CScreenDrawings& operator=(const CScreenDrawings&) = delete;
    bool Ready() const { return ready_; }
    // Reads what was drawn so far, so that the next wait sees new drawings only.
    void Forget() {
        free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
        while (xcb_generic_event_t* e = xcb_poll_for_event(connection_))
            free(e);
    }
    // Waits up to the deadline for a drawing of at least the given size.
    bool WaitForDrawing(int minWidth, int minHeight, Clock::time_point deadline) {
        const int fd = xcb_get_file_descriptor(connection_);
        while (Clock::now() < deadline) {
            while (xcb_generic_event_t* e = xcb_poll_for_event(connection_)) {
                bool drawn = false;
                if ((e->response_type & 0x7f) == notify_) {
                    // The event's area: x, y, width, height after the drawable,
                    // the damage and the time stamp.
                    int16_t area[4];
                    std::memcpy(area, reinterpret_cast<const char*>(e) + 16, sizeof area);
                    drawn = area[2] >= minWidth && area[3] >= minHeight;
                }
                free(e);
                if (drawn)
                    return true;
            }
            if (xcb_connection_has_error(connection_))
                return false;
            pollfd wait{fd, POLLIN, 0};
            poll(&wait, 1, 100);
        }
        return false;
    }

private:
    xcb_extension_t damage_{"DAMAGE", 0};
    xcb_connection_t* connection_ = nullptr;
    uint8_t notify_ = 0;
    bool ready_ = false;
};

// One start of `program` to the first drawing of its main window on the
// screen; the program is then ended (its teardown is no part of the start)
// and its processor time read. False when it did not start or draw.
bool RunStartToFirstPaint(const std::string& program, char** argv, CScreenDrawings& screen,
                          SStartTimes& out) {
    screen.Forget();
    const Clock::time_point began = Clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0)
        return false;
    // The main windows are 1021 x 760; a drawing of most of one is the
    // window's first paint (the bare window flushes it whole, as Kest does).
    const bool painted = screen.WaitForDrawing(800, 600, began + std::chrono::seconds(60));
    out.wallMs = std::chrono::duration<double, std::milli>(Clock::now() - began).count();
    ::kill(pid, SIGKILL);
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid)
        return false;
    out.cpuMs = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
                double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-3;
    return painted;
}

double StartupMedian(std::vector<double> v) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void BM_StartToMainWindowPaintedBesideBareWindow(benchmark::State& state) {
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    const CStartupXServer server;
    if (server.Display().empty()) {
        state.SkipWithError("no X server (package xvfb)");
        return;
    }
    setenv("DISPLAY", server.Display().c_str(), 1);
    CScreenDrawings screen(server.Display());
    if (!screen.Ready()) {
        state.SkipWithError("the X server reports no drawings (its DAMAGE extension)");
        return;
    }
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
    char* kestArgv[] = {const_cast<char*>(kest.c_str()), nullptr};
    char* peerArgv[] = {const_cast<char*>(peer.c_str()), nullptr};
    std::vector<double> kestWall, kestCpu, peerWall, peerCpu;
    for (auto _ : state) {
        SStartTimes k, p;
        if (!RunStartToFirstPaint(kest, kestArgv, screen, k)) {
            state.SkipWithError("Kest.dat did not start or paint its window");
            break;
        }
        if (!RunStartToFirstPaint(peer, peerArgv, screen, p)) {
            state.SkipWithError("the bare window did not start or paint");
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
BENCHMARK(BM_StartToMainWindowPaintedBesideBareWindow)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(20);

} // namespace startup

BENCHMARK_MAIN();
