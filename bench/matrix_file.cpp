// Matrix text files of 1,000,000 rows x 3 columns (the row cap) with a
// "#CRC" line, written and read back. Goal: under 2 s each (the
// bytes_per_second counter gives the file throughput). The same 36 MB file
// read without verifying its digest (the work numpy.loadtxt does, the "#CRC"
// line a comment to both) beside numpy.loadtxt reading it in a process of its
// own, taking turns (ReadBesideNumpy; /usr/bin/python3 with numpy): goal a
// ratio of medians of at most 1.0. Measured 154-182 ms against numpy's
// 187-210 ms, ratios 0.80-0.86 (four runs of nine turns, taskset on one
// core, load 20). Before, decoding every line to UTF-16 and scanning and
// converting every number in both passes took 330-346 ms against numpy's
// 183-191 ms (1.8x; now 156-163 ms there, five turns each at a load of 17).
// Verifying the digest adds the GOST R 34.11-94 hash of the 36 MB (about
// 450-500 ms, the gost_hash benchmark's speed), more than numpy's whole
// read: Read with the check (652-682 ms at a load of 17, 871-879 ms before)
// stays behind the peer by that much; the digest is what is left to make
// faster. With the hash's step reworked (its encryptions in registers, its
// mixing as three word matrices; 110 MB/s for the gost_hash benchmark's
// file against 85 before and rhash's 50-65), Read with the check took 498 ms
// (CPU 453) where the hash before gave 703 (CPU 655), the two built from the
// same tree and run one after the other on one core at a load of 40 on
// eight, while ReadBesideNumpy gave 363 ms against numpy's 352 there.
// The first pass then hands the lines' bytes in 64 KiB pieces to a thread
// that hashes them while it counts and converts: Read with the check 455-537
// ms (median 478) against 408-615 (609) without it, taking turns on two
// cores at a load of 35-40. What is left is the hash itself (36 MB at
// 110-139 MB/s), still longer than numpy's whole read.
// With the hash's step reworked again (161-163 MB/s against 107-114 at a
// load of 32; see gost_hash), the hashing thread is idle most of the read:
// in a profile of Read it has about a quarter of the samples the reading
// thread has. ReadCheckedBesideNumpy reads with the check beside numpy
// (goal: a ratio of medians of at most 1.0). Five runs at a load of 26-36
// on eight, taking turns on two cores: with the check 0.95-2.69 s against
// numpy's 0.39-1.84 s (ratios 1.27-2.59); in the same runs without it
// 0.81-3.98 s against 0.46-2.31 s (1.68-2.16), where the quieter machine of
// before gave 0.80-0.86. The check now costs about what the reading costs
// anyway, and at such a load both of our reads stay behind numpy. Much of
// what they spend is fresh memory: each read touches about 100 MB it has
// just been given (the file's 36 MB copied in from a 64 KiB buffer, the
// first pass's converted values and line starts, the matrix's columns), and
// nearly a fifth of the samples are the kernel's page faults on this
// virtual machine. The matrix's columns are now zeroed in place instead of
// each copied from a column of zeros made for the purpose: 24,500 -> 22,600
// page faults a read (getrusage, the same with or without the check).
// Those faults were the read's cost: on this virtual machine a fresh 4 KiB
// page costs about 12 us to fault, 36 MB read whole over 100 ms, where
// numpy asks for 2 MiB pages for its large arrays. The file now goes
// straight into its buffer in one read, and the file's bytes, the kept
// values and line starts and the matrix's columns are blocks mapped in
// 2 MiB pages (LargeBlockAllocator); the second pass reads only the marker
// lines again when every row was kept. 1,440 page faults a read instead of
// 22,600; read alone 120-135 ms (CPU) without the check. Beside numpy on two
// cores (taskset): without the check 115-251 ms against numpy's 268-672 ms
// (ratios 0.31-0.49), with it 293-440 ms against 353-527 ms (0.76-0.94),
// six runs at a load of 9-26 on eight. With the check the read now waits
// on the hash alone (its first pass keeps pace with the hashing thread).
// A Touchstone file is read whole into large pages too: the ten million
// words' line 19.8 ms where it took 54-62 (loads 16 and 10), the million
// option lines 278 ms where 300.
// And a file at the
// 128 MiB byte cap holding one line of 67 million values, refused for its
// values per line: goal under 2 s and a peak of a few times the file's size
// (the maxrss_kib counter), where it once took 4 GB and a minute and a half.
// And a Touchstone file of 1,000,000 option lines (15 MB) and one data
// line: goal under 2 s; 2.0 s at a load of 21, where compiling the option
// line's split pattern anew for every line took 18.7 s.
// And a Touchstone file of one option line of 10,000,000 words (20 MB):
// goal under 0.25 s and a peak growth under twice the file (the
// peak_growth_kib counter); 77 ms and 19 MB at a load of 24, where keeping
// every word took 13.2 s and 625 MB.
// Again 2026-12-18 on two cores at a load of 7: without the check 128 ms
// against numpy's 425 (0.30), with it 345 ms (0.81); Write 1.23 s, Read
// 272 ms.
#include "matrix/MatrixFile.h"
#include "matrix/SimpleMatrix.h"
#include "matrix/Touchstone.h"

#include <QString>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr unsigned kRows = 1000000;

const CSimpleMatrix& Source() {
    static const CSimpleMatrix m = [] {
        CSimpleMatrix t;
        t.SetSize(3, kRows);
        for (unsigned r = 0; r < kRows; ++r) {
            t.SetValue(0, r, 1e6 + r * 1000.0);
            t.SetValue(1, r, std::sin(r * 0.001) * 12.345678901234);
            t.SetValue(2, r, -1e-7 * r);
        }
        return t;
    }();
    return m;
}

// The folder goes at exit with what is in it; its name lives in a plain
// array, still there when the exit handlers run.
QString FileName() {
    static char dir[] = "/tmp/p9k_matrix_bench_XXXXXX";
    static const bool made = [] {
        if (mkdtemp(dir) == nullptr)
            return false;
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(dir, ignored);
        });
        return true;
    }();
    return made ? QString::fromLatin1(dir) + QStringLiteral("/big.txt") : QString();
}

void Write(benchmark::State& state) {
    const QString name = FileName();
    for (auto _ : state) {
        if (SaveCustomMatrixToFile(&Source(), name, QStringLiteral("#VERSION 3"), mfCRC) != 0)
            state.SkipWithError("write failed");
    }
    state.SetBytesProcessed(state.iterations() *
                            static_cast<long long>(std::filesystem::file_size(name.toStdString())));
}

void Read(benchmark::State& state) {
    const QString name = FileName();
    if (SaveCustomMatrixToFile(&Source(), name, QStringLiteral("#VERSION 3"), mfCRC) != 0) {
        state.SkipWithError("write failed");
        return;
    }
    CSimpleMatrix m;
    for (auto _ : state) {
        if (LoadCustomMatrixFromFile(&m, name, nullptr, mfCRC, false) != 0)
            state.SkipWithError("read failed");
    }
    state.SetBytesProcessed(state.iterations() *
                            static_cast<long long>(std::filesystem::file_size(name.toStdString())));
    std::remove(name.toStdString().c_str());
}

// The file's read in a process of its own by numpy.loadtxt, timed around the
// call alone (the interpreter's start is not counted against it): seconds,
// or a negative value when numpy did not read 1,000,000 x 3 values.
double NumpyLoadtxtSeconds(const QString& name) {
    const std::string command = "/usr/bin/python3 -c 'import sys, time, numpy\n"
                                "t = time.perf_counter()\n"
                                "a = numpy.loadtxt(sys.argv[1], comments=\"#\")\n"
                                "print(time.perf_counter() - t, a.shape[0], a.shape[1])' '" +
                                name.toStdString() + "' 2>/dev/null";
    FILE* p = popen(command.c_str(), "r");
    double seconds = -1;
    unsigned rows = 0, cols = 0;
    const bool read = p && std::fscanf(p, "%lf %u %u", &seconds, &rows, &cols) == 3;
    if (p)
        pclose(p);
    return read && rows == kRows && cols == 3 ? seconds : -1;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Our read with the given flags and numpy's, taking turns; the counters
// give each one's median and their ratio.
void ReadBesideNumpyWith(benchmark::State& state, unsigned flags) {
    const QString name = FileName();
    if (SaveCustomMatrixToFile(&Source(), name, QStringLiteral("#VERSION 3"), mfCRC) != 0) {
        state.SkipWithError("write failed");
        return;
    }
    std::vector<double> ours, numpy;
    for (auto _ : state) {
        CSimpleMatrix m;
        const auto t0 = std::chrono::steady_clock::now();
        const int result = LoadCustomMatrixFromFile(&m, name, nullptr, flags, false);
        ours.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        if (result != 0 || m.Rows() != kRows) {
            state.SkipWithError("read failed");
            break;
        }
        numpy.push_back(NumpyLoadtxtSeconds(name));
        if (numpy.back() < 0) {
            state.SkipWithError("numpy (/usr/bin/python3) did not read the file");
            break;
        }
        state.SetIterationTime(ours.back());
    }
    state.counters["ours_ms"] = Median(ours) * 1e3;
    state.counters["numpy_ms"] = Median(numpy) * 1e3;
    state.counters["ratio"] = Median(numpy) > 0 ? Median(ours) / Median(numpy) : 0;
}

// Without the digest's check: the work numpy does.
void ReadBesideNumpy(benchmark::State& state) {
    ReadBesideNumpyWith(state, 0);
}

// With the "#CRC" line's digest verified, which numpy does not do.
void ReadCheckedBesideNumpy(benchmark::State& state) {
    ReadBesideNumpyWith(state, mfCRC);
}

// Writes head, piece the given number of times, then tail, a piece at a
// time, so the peak counter shows the reader's cost and not the writer's.
bool WriteRepeated(const QString& name, const char* head, const std::string& piece, std::size_t times,
                   const char* tail) {
    FILE* f = std::fopen(name.toStdString().c_str(), "wb");
    bool written = f != nullptr && std::fputs(head, f) >= 0;
    for (std::size_t i = 0; written && i < times; ++i)
        written = std::fwrite(piece.data(), 1, piece.size(), f) == piece.size();
    written = written && std::fputs(tail, f) >= 0;
    if (f)
        written = std::fclose(f) == 0 && written;
    return written;
}

void RefuseOneLineAtTheByteCap(benchmark::State& state) {
    const QString name = FileName() + QStringLiteral(".wide");
    std::string piece;
    for (int i = 0; i < 32768; ++i)
        piece += "1 ";
    // One line just under the byte cap.
    if (!WriteRepeated(name, "", piece, (kMaxMatrixFileBytes - 1) / piece.size(), "\n")) {
        state.SkipWithError("write failed");
        return;
    }
    for (auto _ : state) {
        CSimpleMatrix m;
        if (LoadCustomMatrixFromFile(&m, name, nullptr, 0, false) != mfrCannotOpen)
            state.SkipWithError("not refused");
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["maxrss_kib"] = double(usage.ru_maxrss);
    std::remove(name.toStdString().c_str());
}

void ReadTouchstoneOfOptionLines(benchmark::State& state) {
    const QString name = FileName() + QStringLiteral(".s1p");
    if (!WriteRepeated(name, "", "# HZ S RI R 50\n", 1000000, "1000000 0.5 0.25\n")) {
        state.SkipWithError("write failed");
        return;
    }
    for (auto _ : state) {
        CSimpleMatrix m;
        if (LoadTouchstone(name, &m, static_cast<QString*>(nullptr), nullptr) != 0 || m.Rows() != 1)
            state.SkipWithError("read failed");
    }
    std::remove(name.toStdString().c_str());
}

// A field of /proc/self/status in KiB ("VmRSS", "VmHWM"); -1 when missing.
long StatusKiB(const char* field) {
    FILE* f = std::fopen("/proc/self/status", "r");
    long kib = -1;
    char line[256];
    const std::size_t length = std::strlen(field);
    while (f && kib < 0 && std::fgets(line, sizeof line, f))
        if (std::strncmp(line, field, length) == 0 && line[length] == ':')
            kib = std::atol(line + length + 1);
    if (f)
        std::fclose(f);
    return kib;
}

// The peak resident size from here on is counted anew from the current size
// (earlier rows' peaks would hide this one's); the size now in KiB.
long ResetPeakKiB() {
    if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
    return StatusKiB("VmRSS");
}

void ReadTouchstoneOptionLineOfTenMillionWords(benchmark::State& state) {
    const QString name = FileName() + QStringLiteral(".words.s1p");
    if (!WriteRepeated(name, "# HZ S RI R 50", " X", 10000000, "\n1000000 0.5 0.25\n")) {
        state.SkipWithError("write failed");
        return;
    }
    const long before = ResetPeakKiB();
    for (auto _ : state) {
        CSimpleMatrix m;
        if (LoadTouchstone(name, &m, static_cast<QString*>(nullptr), nullptr) != 0 || m.Rows() != 1)
            state.SkipWithError("read failed");
    }
    state.counters["peak_growth_kib"] = double(StatusKiB("VmHWM") - before);
    std::remove(name.toStdString().c_str());
}

} // namespace

BENCHMARK(RefuseOneLineAtTheByteCap)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(Write)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(Read)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(ReadBesideNumpy)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(9);
BENCHMARK(ReadCheckedBesideNumpy)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(9);
BENCHMARK(ReadTouchstoneOfOptionLines)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(ReadTouchstoneOptionLineOfTenMillionWords)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_MAIN();
