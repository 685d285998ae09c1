// main() for benchmarks of widgets: they need a QApplication, headless unless
// a platform is chosen.
#pragma once

#include <QApplication>
#include <benchmark/benchmark.h>
#include <cstdlib>

// Expands to a whole main(), so a benchmark source uses it once, at file scope. The platform
// variable is set before QApplication is constructed, because Qt picks its platform plugin there;
// a value already in the environment is kept. The application object lives until main returns, so
// widgets built inside the benchmarks have it throughout.
#define P9K_WIDGET_BENCHMARK_MAIN()                                                                          \
    int main(int argc, char** argv) {                                                                        \
        if (!std::getenv("QT_QPA_PLATFORM"))                                                                 \
            setenv("QT_QPA_PLATFORM", "offscreen", 1);                                                       \
        QApplication app(argc, argv);                                                                        \
        benchmark::Initialize(&argc, argv);                                                                  \
        benchmark::RunSpecifiedBenchmarks();                                                                 \
        benchmark::Shutdown();                                                                               \
        return 0;                                                                                            \
    }
