// The numeric editor's hot path: writing a value (limit, round, prefix, text)
// and reading it back. Goal: a SetValue + GetValue pair under 20 us.
#include "WidgetBenchMain.h"
#include "entry/KelNumEdit.h"
#include "entry/KelValueModel.h"

#include <QApplication>
#include <benchmark/benchmark.h>
#include <cstdlib>

static void ConfigureHz(auto& target) {
    target.SetAccuracy(-2);
    target.SetMinValue(5e6);
    target.SetMaxValue(6e9);
    target.SetUnits(QStringLiteral("Гц"));
}

static void BM_ModelSetGetValue(benchmark::State& state) {
    CKelValueModel m;
    ConfigureHz(m);
    double v = 2997500000.0;
    for (auto _ : state) {
        m.SetValue(v);
        benchmark::DoNotOptimize(m.GetValue());
        v = v == 2997500000.0 ? 12345678.9 : 2997500000.0;
    }
}
BENCHMARK(BM_ModelSetGetValue);

static void BM_EditorSetGetValue(benchmark::State& state) {
    TKelNumEdit e;
    ConfigureHz(e);
    double v = 2997500000.0;
    for (auto _ : state) {
        e.SetValue(v);
        benchmark::DoNotOptimize(e.GetValue());
        v = v == 2997500000.0 ? 12345678.9 : 2997500000.0;
    }
}
BENCHMARK(BM_EditorSetGetValue);

P9K_WIDGET_BENCHMARK_MAIN()
