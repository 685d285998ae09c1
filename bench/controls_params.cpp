// Goals: a parameter side panel of 500 items (10 panels × 50 rows, mixed
// kinds) built under 1 s, its 500th AddItem under 2 ms; SetValue on all
// 500 items under 20 ms; DestroyPanelsManager under 200 ms; repainting a
// mode button, a roll-panel header and a page control of eight tabs each
// under 1 ms (median).
// Again 2026-12-18 on two cores at a load of 9-14: built in 78 ms, the
// 500th AddItem 87 us, SetValue 2.0 ms, destroyed in 17 ms; the mode
// button 25 us, the roll-panel header 68 us, the themed page control 288 us
// (BM_RepaintPageControl8Tabs/1). The row /0 is Qt's standard tab painting
// kept for comparison: 1.46 ms wall, 0.76 ms CPU.
#include "WidgetBenchMain.h"
#include "panels/KelRollPanel.h"
#include "params/ItemButton.h"
#include "params/ItemEdit.h"
#include "params/ItemSelect.h"
#include "params/ItemSwitch.h"
#include "params/Panels.h"
#include "themed/KelAutoButton.h"
#include "themed/KelPageControl.h"

#include <QLabel>
#include <benchmark/benchmark.h>
#include <memory>
#include <vector>

namespace {

IParamItem* BenchItem(int i) {
    const QString name = QStringLiteral("item%1").arg(i);
    switch (i % 4) {
    case 0:
        return new CItemEdit(name, -3, 0, 6e9, QStringLiteral("Гц"), 6, false);
    case 1:
        return new CItemSwitch(name, QString());
    case 2:
        return new CItemSelect(name, QString());
    default:
        return new CItemButton(name, QStringLiteral("Пуск"), true);
    }
}

// Adds items 0 … count − 1: panel i / 50, row i % 50.
std::vector<IParamItem*> BenchFill(IPanelsManager* m, int count) {
    std::vector<IParamItem*> items;
    for (int i = 0; i < count; ++i)
        items.push_back(m->AddItem(BenchItem(i), QStringLiteral("p%1").arg(i / 50),
                                   QStringLiteral("r%1").arg(i % 50), QStringLiteral("Строка %1").arg(i % 50),
                                   (i % 50) / 10 % 2, i % 50));
    return items;
}

} // namespace

static void BM_Build500Items(benchmark::State& state) {
    for (auto _ : state) {
        QWidget host;
        host.resize(800, 600);
        IPanelsManager* m = CreatePanelsManager(&host);
        BenchFill(m, 500);
        state.PauseTiming();
        DestroyPanelsManager(m);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Build500Items)->Unit(benchmark::kMillisecond)->Iterations(3);

static void BM_The500thAddItem(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        QWidget host;
        host.resize(800, 600);
        IPanelsManager* m = CreatePanelsManager(&host);
        BenchFill(m, 499);
        IParamItem* last = BenchItem(499);
        state.ResumeTiming();
        m->AddItem(last, QStringLiteral("p9"), QStringLiteral("r49"), QStringLiteral("Строка 49"), 0, 49);
        state.PauseTiming();
        DestroyPanelsManager(m);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_The500thAddItem)->Unit(benchmark::kMicrosecond)->Iterations(5);

static void BM_SetValueOn500Items(benchmark::State& state) {
    QWidget host;
    host.resize(800, 600);
    IPanelsManager* m = CreatePanelsManager(&host);
    const std::vector<IParamItem*> items = BenchFill(m, 500);
    double v = 0;
    for (auto _ : state) {
        v = v == 1 ? 0 : 1;
        for (IParamItem* item : items)
            item->SetValue(v);
    }
    DestroyPanelsManager(m);
}
BENCHMARK(BM_SetValueOn500Items)->Unit(benchmark::kMillisecond);

static void BM_DestroyPanelsManager(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto host = std::make_unique<QWidget>();
        host->resize(800, 600);
        IPanelsManager* m = CreatePanelsManager(host.get());
        BenchFill(m, 500);
        state.ResumeTiming();
        DestroyPanelsManager(m);
    }
}
BENCHMARK(BM_DestroyPanelsManager)->Unit(benchmark::kMillisecond)->Iterations(3);

static void BM_RepaintAutoButton(benchmark::State& state) {
    QWidget form;
    auto* b = new TKelAutoButton(&form);
    b->setGeometry(0, 0, 64, 40);
    form.show();
    for (auto _ : state)
        benchmark::DoNotOptimize(b->grab());
}
BENCHMARK(BM_RepaintAutoButton)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

static void BM_RepaintRollPanelHeader(benchmark::State& state) {
    QWidget form;
    auto* panel = new TKelRollPanel(&form);
    panel->setGeometry(0, 0, 300, 200);
    panel->SetCaption(QStringLiteral("Генератор"));
    panel->SetSingle(true);
    form.show();
    for (auto _ : state)
        benchmark::DoNotOptimize(panel->grab(QRect(0, 0, 300, panel->HeaderHeight())));
}
BENCHMARK(BM_RepaintRollPanelHeader)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// Argument 1: tabs through the theme layer; 0: the standard painting, for comparison.
static void BM_RepaintPageControl8Tabs(benchmark::State& state) {
    TKelPageControl pages;
    for (int i = 0; i < 8; ++i)
        pages.addTab(new QLabel(QStringLiteral("Страница %1").arg(i)), QStringLiteral("Вкладка %1").arg(i));
    pages.resize(900, 200);
    pages.SetExtendedTheming(state.range(0) != 0);
    pages.show();
    for (auto _ : state)
        benchmark::DoNotOptimize(pages.grab());
}
BENCHMARK(BM_RepaintPageControl8Tabs)
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

P9K_WIDGET_BENCHMARK_MAIN()
