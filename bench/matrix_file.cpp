// Matrix text files of 1,000,000 rows x 3 columns with a "#CRC" line,
// written and read back. Goal: under 2 s each (the bytes_per_second counter
// gives the file throughput).
#include "matrix/MatrixFile.h"
#include "matrix/SimpleMatrix.h"

#include <QString>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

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

} // namespace

BENCHMARK(Write)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(Read)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_MAIN();
