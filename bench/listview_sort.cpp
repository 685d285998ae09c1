// Sorting a list view of 10,000 rows by a header click. Goal: at least as
// fast as a plain Qt tree widget sorting the same rows by the same column
// (BM_PeerTreeWidgetSort, its own sort by the column's text), measured in
// the same run: ours / peer <= 1. Medians of five, taskset on two cores,
// load 30 on eight: before, the caption's digits 45.2 ms (2.9 times the
// peer's 15.7), its text 18.3 (1.17), a file-name sort renumbering the rows
// 38.5 (2.5): each comparison copied both rows' texts out of their data and
// parsed the numbers again, and every row renumbered in the view was told
// to it on its own. With each row's key read once and the rows numbered
// while out of the view: 6.6, 5.6 and 9.8 ms against the peer's 16.7 and
// 16.0 (0.39, 0.35, 0.61).
// Again 2026-12-18, medians of five interleaved on two cores at a load of
// 13 (CPU time): the digits 14.6 ms, the text 9.9, renumbering 14.9 against
// the peer's 17.7-22.0 (0.66-0.84, 0.45-0.56, 0.68-0.84); a single pass at
// a load of 14 gave renumbering 13.3 against 13.5, at the goal.
#include "WidgetBenchMain.h"
#include "controls/KelListView.h"

#include <QApplication>
#include <QTreeWidget>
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

// The peer: a QTreeWidget of the same rows sorted by a header click on the
// same column (arg 1: 0 the caption, 1 the file name).
void BM_PeerTreeWidgetSort(benchmark::State& state) {
    QTreeWidget tree;
    tree.setColumnCount(3);
    tree.setHeaderLabels({QStringLiteral("№"), QStringLiteral("Имя файла"), QStringLiteral("Размер")});
    tree.setSortingEnabled(false);
    const int column = int(state.range(1));
    for (auto _ : state) {
        state.PauseTiming();
        tree.clear();
        std::mt19937 rng(12345);
        std::uniform_int_distribution<int> number(0, 1000000);
        QList<QTreeWidgetItem*> rows;
        for (int i = 0; i < int(state.range(0)); ++i) {
            const QString caption = QString::number(number(rng));
            rows.push_back(new QTreeWidgetItem(
                QStringList{caption, QString("file_%1.wv").arg(number(rng)), QString::number(i % 97)}));
        }
        tree.addTopLevelItems(rows);
        state.ResumeTiming();
        tree.sortItems(column, Qt::AscendingOrder);
    }
}

} // namespace

BENCHMARK(BM_PeerTreeWidgetSort)->Args({10000, 0})->Args({10000, 1})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortCaptionDigits)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortCaptionText)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortSubItemNumerate)->Arg(10000)->Unit(benchmark::kMillisecond);

P9K_WIDGET_BENCHMARK_MAIN()
