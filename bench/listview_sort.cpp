// Sorting a list view of 10,000 rows by a header click: goal under 100 ms.
#include "WidgetBenchMain.h"
#include "controls/KelListView.h"

#include <QApplication>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <random>

namespace {

void FillRows(TKelListView& v, int rows) {
    std::mt19937 rng(12345);
    std::uniform_int_distribution<int> number(0, 1000000);
    v.Clear();
    for (int i = 0; i < rows; ++i)
        v.AddItem(QString::number(number(rng)),
                  {QString("file_%1.wv").arg(number(rng)), QString::number(i % 97)});
}

void SortRows(benchmark::State& state, TSortMode mode, int column) {
    TKelListView v;
    v.AddColumn("№", 60);
    v.AddColumn("Имя файла", 170);
    v.AddColumn("Размер", 90);
    v.SetSortMode(mode);
    for (auto _ : state) {
        state.PauseTiming();
        FillRows(v, int(state.range(0)));
        state.ResumeTiming();
        v.ColClick(column);
    }
}

void BM_SortCaptionDigits(benchmark::State& state) {
    SortRows(state, smFirstColumnDigit, 0);
}
void BM_SortCaptionText(benchmark::State& state) {
    SortRows(state, smString, 0);
}
void BM_SortSubItemNumerate(benchmark::State& state) {
    SortRows(state, smFirstColumnNumerate, 1);
}

} // namespace

BENCHMARK(BM_SortCaptionDigits)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortCaptionText)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortSubItemNumerate)->Arg(10000)->Unit(benchmark::kMillisecond);

P9K_WIDGET_BENCHMARK_MAIN()
