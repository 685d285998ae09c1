// The matrix editor frame with 50,000 rows of 3 columns: filling every cell
// through SetValue (goal under 1 s) and the sort at OK (goal under 200 ms).
#include "WidgetBenchMain.h"
#include "matrix/MatrixEditorFrame.h"

#include <QApplication>
#include <benchmark/benchmark.h>
#include <random>

namespace {

void FillFrame(TFrameEditMatrix& frame, unsigned rows) {
    std::mt19937 rng(4242);
    std::uniform_real_distribution<double> value(-1e6, 1e6);
    frame.SetSize(3, rows);
    for (unsigned r = 0; r < rows; ++r)
        for (unsigned c = 0; c < 3; ++c)
            frame.SetValue(c, r, value(rng));
}

void BM_MatrixEditorFill(benchmark::State& state) {
    TFrameEditMatrix frame;
    frame.resize(500, 400);
    frame.show();
    QApplication::processEvents();
    for (auto _ : state) {
        state.PauseTiming();
        frame.SetSize(3, 0);
        state.ResumeTiming();
        FillFrame(frame, unsigned(state.range(0)));
    }
}

void BM_MatrixEditorSort(benchmark::State& state) {
    TFrameEditMatrix frame;
    frame.resize(500, 400);
    frame.show();
    QApplication::processEvents();
    frame.SortColumn = 1;
    for (auto _ : state) {
        state.PauseTiming();
        FillFrame(frame, unsigned(state.range(0)));
        state.ResumeTiming();
        frame.ButtonOKClick();
    }
}

} // namespace

BENCHMARK(BM_MatrixEditorFill)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MatrixEditorSort)->Arg(50000)->Unit(benchmark::kMillisecond);

P9K_WIDGET_BENCHMARK_MAIN()
