// Opening the on-screen keypad for the first time: building the window,
// laying out its unit keys and value buttons and showing it beside the
// editor. Goal: under 100 ms.
#include "WidgetBenchMain.h"
#include "entry/KelEditKeyBoard.h"
#include "entry/KelNumEdit.h"

#include <QApplication>
#include <benchmark/benchmark.h>
#include <cstdlib>

static void BM_FirstKeypadShow(benchmark::State& state) {
    QWidget window;
    auto* e = new TKelNumEdit(&window);
    e->SetAccuracy(-2);
    e->SetMaxValue(6e9);
    e->SetUnits(QStringLiteral("Гц"));
    e->SetValuesList(QStringLiteral("1e6 2e6 5e6 1e7 2e7 5e7 1e8 2e8 5e8 1e9 2e9 5e9"));
    window.show();
    for (auto _ : state) {
        auto* kb = new TEditKeyBoard(nullptr);
        kb->AttachEditor(e, false);
        kb->ShowBeside();
        QApplication::processEvents();
        state.PauseTiming();
        kb->DetachEditor(e);
        delete kb;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FirstKeypadShow)->Unit(benchmark::kMillisecond);

P9K_WIDGET_BENCHMARK_MAIN()
