// The matrix editor frame. Goals (CPU time): with 50,000 rows of 3 columns,
// filling every cell through SetValue under 1 s and the sort at OK under
// 200 ms; with 1,000,000 rows of 3 columns, building the table (SetSize and
// every cell through SetValue) under 2 s, deleting a selected block of
// 10,000 rows under 0.5 s and inserting one row under 50 ms, the mean of
// ten inserts into a table just built (the first included: it once moved
// every cell to a larger list).
#include "WidgetBenchMain.h"
#include "matrixeditor/MatrixEditorFrame.h"
#include "matrixeditor/MatrixGrid.h"

#include <QAction>
#include <QApplication>
#include <benchmark/benchmark.h>
#include <random>

namespace {

constexpr unsigned kMillionRows = 1000000;

void FillFrame(TFrameEditMatrix& frame, unsigned rows) {
    std::mt19937 rng(4242);
    std::uniform_real_distribution<double> value(-1e6, 1e6);
    frame.SetSize(3, rows);
    for (unsigned r = 0; r < rows; ++r)
        for (unsigned c = 0; c < 3; ++c)
            frame.SetValue(c, r, value(rng));
}

// A shown, editable frame; events are processed so that the grid is laid out.
struct ShownFrame {
    TFrameEditMatrix frame;
    ShownFrame() {
        frame.SetFlags(emfAllowEdit);
        frame.resize(500, 400);
        frame.show();
        QApplication::processEvents();
    }
    void Settle() { QApplication::processEvents(); }
};

void BM_MatrixEditorFill(benchmark::State& state) {
    ShownFrame f;
    for (auto _ : state) {
        state.PauseTiming();
        f.frame.SetSize(3, 0);
        state.ResumeTiming();
        FillFrame(f.frame, unsigned(state.range(0)));
        f.Settle();
    }
}

void BM_MatrixEditorSort(benchmark::State& state) {
    ShownFrame f;
    f.frame.SortColumn = 1;
    for (auto _ : state) {
        state.PauseTiming();
        FillFrame(f.frame, unsigned(state.range(0)));
        state.ResumeTiming();
        f.frame.ButtonOKClick();
    }
}

// Rows 100,001 to 110,000 selected across the three columns, then the
// Delete command; the table is built again between the runs.
void BM_MatrixEditorDeleteBlock(benchmark::State& state) {
    ShownFrame f;
    for (auto _ : state) {
        state.PauseTiming();
        FillFrame(f.frame, kMillionRows);
        f.frame.StringGrid->SelectRange(1, 100001, 3, 110000);
        f.Settle();
        state.ResumeTiming();
        f.frame.ActionDelete->trigger();
        f.Settle();
        state.PauseTiming();
        if (f.frame.Rows() != kMillionRows - 10000)
            state.SkipWithError("the block was not deleted");
        state.ResumeTiming();
    }
}

// One row inserted in the middle of the table and once more near its end.
void BM_MatrixEditorInsertRow(benchmark::State& state) {
    ShownFrame f;
    FillFrame(f.frame, kMillionRows);
    f.Settle();
    int row = 500000;
    for (auto _ : state) {
        state.PauseTiming();
        f.frame.StringGrid->SetCursor(1, row);
        f.Settle();
        row = row == 500000 ? 999000 : 500000;
        state.ResumeTiming();
        f.frame.ActionInsert->trigger();
        f.Settle();
    }
}

} // namespace

BENCHMARK(BM_MatrixEditorFill)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MatrixEditorSort)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MatrixEditorFill)->Arg(kMillionRows)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MatrixEditorDeleteBlock)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MatrixEditorInsertRow)->Iterations(10)->Unit(benchmark::kMillisecond);

P9K_WIDGET_BENCHMARK_MAIN()
