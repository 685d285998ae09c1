// Serial, USB and GPIB kinds without hardware. A 20-byte query and reply over
// a pseudo-terminal pair through the session's write and read beside plain
// write and read on the same terminal (goal: within 1.5x). A peer pacing
// 8 KiB at 115200 baud: the read ends within the line time (0.71 s) plus
// 10 ms and the reader's CPU time stays under 5 % of it (counters wall_ms,
// cpu_percent, with user_ms, sys_ms and the reader's wake-ups). Listing the serial ports, GPIB listeners and
// USB devices of a computer without such devices or libraries adds at most 20 ms to a search.
// Again 2026-12-18 on two cores: the paced read ends in 711.5-717 ms; its
// CPU was 1.1 % of it at a load of 6 and 7.8-10.5 % at a load of 12-14 (715
// and 523-554 wake-ups), where each wake-up costs more; the query 1.24x.
// Later that day (taskset -c 6,7, load 7-9), the port set to the line's
// 115200 baud and the read letting bytes gather for the line time of those
// still due, at most 5 ms, where it had woken for each handful: 143-145
// wake-ups, CPU 0.45-1.25 % (the earlier read in the same run: 530-636,
// 2.4-4.5 %); with both cores kept busy by two spinning loops 143 wake-ups,
// 0.34-0.40 % (earlier read 547-572, 2.2-2.7 %); the read ends in 712-714
// ms. The query 45.3 us against 41.8 plain (1.08x) at a load of 4.
#include "SessionASRL.h"
#include "SessionGPIB.h"
#include "SessionUSB.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <string>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

const std::string kSerialQuery = "MEAS:VOLT:DC? 10,1\n";  // 20 bytes
const std::string kSerialReply = "+1.23456789012345E0\n"; // 20 bytes

// A pseudo-terminal pair numbered ASRL9 through a settings file of its own.
struct BenchPty {
    BenchPty() {
        char name[256] = {};
        ::openpty(&master, &terminal, name, nullptr, nullptr);
        termios tio{};
        ::tcgetattr(master, &tio);
        ::cfmakeraw(&tio);
        ::tcsetattr(master, TCSANOW, &tio);
        ::tcgetattr(terminal, &tio);
        ::cfmakeraw(&tio);
        ::tcsetattr(terminal, TCSANOW, &tio);
        char tmpl[] = "/tmp/p9k-bench-XXXXXX";
        folder = ::mkdtemp(tmpl);
        std::filesystem::create_directories(folder + "/Torvel");
        std::ofstream(folder + "/Torvel/Kest.ini") << "[Ports]\nASRL9=" << name << "\n";
        ::setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    }
    ~BenchPty() {
        ::close(master);
        ::close(terminal);
        std::filesystem::remove_all(folder);
    }
    int master = -1;
    int terminal = -1;
    std::string folder;
};

bool ReadFull(int fd, char* buf, std::size_t n) {
    std::size_t got = 0;
    while (got < n) {
        pollfd pfd{fd, POLLIN, 0};
        if (::poll(&pfd, 1, 2000) <= 0)
            return false;
        const ssize_t r = ::read(fd, buf + got, n - got);
        if (r <= 0)
            return false;
        got += static_cast<std::size_t>(r);
    }
    return true;
}

// Answers every 20-byte query on the master side until stopped.
class EchoPeer {
public:
    explicit EchoPeer(int master) : m_master(master), m_thread([this] { Serve(); }) {}
    ~EchoPeer() {
        m_stop = true;
        m_thread.join();
    }

private:
    void Serve() {
        char buf[20];
        while (!m_stop) {
            pollfd pfd{m_master, POLLIN, 0};
            if (::poll(&pfd, 1, 50) <= 0)
                continue;
            if (!ReadFull(m_master, buf, sizeof buf))
                return;
            if (::write(m_master, kSerialReply.data(), kSerialReply.size()) < 0)
                return;
        }
    }
    int m_master;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

void BM_SerialQuerySession(benchmark::State& state) {
    BenchPty pty;
    EchoPeer peer(pty.master);
    qevisa::CSessionASRL session;
    if (session.OpenConnection("ASRL9::INSTR", 0, 2000) != VI_SUCCESS) {
        state.SkipWithError("open failed");
        return;
    }
    ViByte buf[20];
    for (auto _ : state) {
        ViUInt32 n = 0;
        if (session.Write(reinterpret_cast<const ViByte*>(kSerialQuery.data()), 20, &n) != VI_SUCCESS) {
            state.SkipWithError("write failed");
            break;
        }
        if (session.Read(buf, 20, &n) != VI_SUCCESS) {
            state.SkipWithError("read failed");
            break;
        }
    }
}
BENCHMARK(BM_SerialQuerySession)->UseRealTime();

void BM_SerialQueryPlain(benchmark::State& state) {
    BenchPty pty;
    EchoPeer peer(pty.master);
    char buf[20];
    for (auto _ : state) {
        if (::write(pty.terminal, kSerialQuery.data(), 20) != 20 || !ReadFull(pty.terminal, buf, 20)) {
            state.SkipWithError("plain exchange failed");
            break;
        }
    }
}
BENCHMARK(BM_SerialQueryPlain)->UseRealTime();

// The reader thread's processor time (user and system) and its context
// switches, which count its wake-ups.
struct SerialThreadUsage {
    double userMs = 0;
    double sysMs = 0;
    long switches = 0;
};

SerialThreadUsage SerialThreadNow() {
    rusage usage{};
    ::getrusage(RUSAGE_THREAD, &usage);
    SerialThreadUsage now;
    now.userMs =
        static_cast<double>(usage.ru_utime.tv_sec) * 1e3 + static_cast<double>(usage.ru_utime.tv_usec) / 1e3;
    now.sysMs =
        static_cast<double>(usage.ru_stime.tv_sec) * 1e3 + static_cast<double>(usage.ru_stime.tv_usec) / 1e3;
    now.switches = usage.ru_nvcsw + usage.ru_nivcsw;
    return now;
}

double SerialMedian(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// 8 KiB at 115200 baud, 8N1: 11.52 bytes a millisecond, handed on each
// millisecond. The counters are medians of the iterations.
void BM_SerialPacedRead(benchmark::State& state) {
    BenchPty pty;
    qevisa::CSessionASRL session;
    if (session.OpenConnection("ASRL9::INSTR", 0, 5000) != VI_SUCCESS) {
        state.SkipWithError("open failed");
        return;
    }
    // The port runs at the line's rate, as an instrument's would.
    if (session.SetAttribute(VI_ATTR_ASRL_BAUD, 115200) != VI_SUCCESS) {
        state.SkipWithError("baud rate refused");
        return;
    }
    static constexpr std::size_t kBytes = 8192;
    const double lineSeconds = kBytes * 10.0 / 115200.0;
    std::vector<ViByte> buf(kBytes);
    std::vector<double> wallMs;
    std::vector<double> userMs;
    std::vector<double> sysMs;
    std::vector<double> cpuPercent;
    std::vector<double> wakeups;
    for (auto _ : state) {
        std::thread peer([&pty] {
            const auto start = std::chrono::steady_clock::now();
            std::size_t sent = 0;
            while (sent < kBytes) {
                const double elapsed =
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                const auto due = std::min(kBytes, static_cast<std::size_t>(elapsed * 11520.0));
                if (due > sent) {
                    const std::string chunk(due - sent, 'p');
                    if (::write(pty.master, chunk.data(), chunk.size()) < 0)
                        return;
                    sent = due;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        const SerialThreadUsage before = SerialThreadNow();
        const auto t0 = std::chrono::steady_clock::now();
        ViUInt32 n = 0;
        const ViStatus status = session.Read(buf.data(), kBytes, &n);
        const auto t1 = std::chrono::steady_clock::now();
        const SerialThreadUsage after = SerialThreadNow();
        peer.join();
        if (status != VI_SUCCESS) {
            state.SkipWithError("paced read failed");
            break;
        }
        const double wall = std::chrono::duration<double, std::milli>(t1 - t0).count();
        wallMs.push_back(wall);
        userMs.push_back(after.userMs - before.userMs);
        sysMs.push_back(after.sysMs - before.sysMs);
        cpuPercent.push_back(100.0 * (userMs.back() + sysMs.back()) / wall);
        wakeups.push_back(static_cast<double>(after.switches - before.switches));
    }
    state.counters["wall_ms"] = SerialMedian(wallMs);
    state.counters["line_ms"] = lineSeconds * 1000.0;
    state.counters["user_ms"] = SerialMedian(userMs);
    state.counters["sys_ms"] = SerialMedian(sysMs);
    state.counters["cpu_percent"] = SerialMedian(cpuPercent);
    state.counters["wakeups"] = SerialMedian(wakeups);
}
BENCHMARK(BM_SerialPacedRead)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);

// The listing the search asks of these kinds, with neither devices nor
// libraries present (an empty settings file, no GPIB or FTDI library).
void BM_LocalKindsListing(benchmark::State& state) {
    char tmpl[] = "/tmp/p9k-bench-XXXXXX";
    const std::string folder = ::mkdtemp(tmpl);
    ::setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    auto ignore = [](qevisa::ISession*, const char*, void*) { return 0; };
    for (auto _ : state) {
        qevisa::CSessionASRL serial;
        qevisa::CSessionGPIB gpib;
        qevisa::CSessionUSB ftdi;
        qevisa::CSessionUSBTMC tmc;
        // What is measured is the walk; a kind with nothing present answers
        // VI_ERROR_RSRC_NFOUND, which is the usual case here.
        (void)serial.ListResources("", ignore, nullptr);
        (void)gpib.ListResources("", ignore, nullptr);
        (void)ftdi.ListResources("", ignore, nullptr);
        (void)tmc.ListResources("", ignore, nullptr);
    }
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_LocalKindsListing)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
