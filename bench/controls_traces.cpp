// Goals: with 2,000 tiles the 2,000th Add under 10 ms, Arrange after a
// width change under 30 ms, SelectAll under 50 ms, a repaint of a
// 1200 x 800 list under 16 ms; a status bar or tile repaint under 1 ms;
// SetText of a 1 MB XML document under 200 ms; the heap the XML text
// control holds after 20,000 more SetText calls ("held_kb") under 64 KB.
//
// The repaint: Qt walks every shown widget under the list before it paints
// (QWidget::grab lays out the children of each), and the list of 2,000 tiles
// had some 20,000 of them, seven in ten of the repaint's time. The list now
// hides the tiles it cuts off wholly (all but the hundred or so it shows),
// and the walk goes only through those. Measured 2026-12-17 on a free core
// of the shared machine (load average 36-52 on the others), medians of five
// repetitions in three rounds, the build before and after side by side: the
// repaint 12.6-16.1 ms before, 5.9-9.4 ms after; Arrange after a width change
// 13.6-19.4 ms before, 11.9-20.4 ms after.
// Again 2026-12-18, medians of five on two cores at a load of 7: Arrange
// after a width change 20.2 ms, the repaint 5.15 ms (a single pass at a
// load of 14 gave 51.4 ms wall and 24.1 ms CPU for Arrange).
#include "WidgetBenchMain.h"
#include "status/KelStatusBar.h"
#include "traces/KelTraceList.h"
#include "xmltext/XMLMemo.h"

#include <benchmark/benchmark.h>
#include <malloc.h>

namespace {

void FillTraceList(TKelTraceList& list, int count) {
    for (int i = 0; i < count; ++i) {
        TKelTraceItem* t = list.Add(QStringLiteral("Trc%1").arg(i + 1), QStringLiteral("S"));
        t->SetFormat(QStringLiteral("Лог. ампл."));
        t->SetChannel(QStringLiteral("К1 S21"));
    }
}

} // namespace

static void BM_TraceListAdd2000th(benchmark::State& state) {
    TKelTraceList list;
    list.resize(1200, 800);
    FillTraceList(list, 1999);
    for (auto _ : state) {
        list.Add(QStringLiteral("Trc2000"), QStringLiteral("S"));
        state.PauseTiming();
        list.Delete(1999);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_TraceListAdd2000th)->Unit(benchmark::kMillisecond);

static void BM_TraceListArrangeAfterWidthChange(benchmark::State& state) {
    TKelTraceList list;
    list.resize(1200, 800);
    FillTraceList(list, 2000);
    bool wide = false;
    for (auto _ : state) {
        wide = !wide;
        list.resize(wide ? 1000 : 1200, list.height());
        list.Arrange();
    }
}
BENCHMARK(BM_TraceListArrangeAfterWidthChange)->Unit(benchmark::kMillisecond);

static void BM_TraceListSelectAll(benchmark::State& state) {
    TKelTraceList list;
    list.resize(1200, 800);
    FillTraceList(list, 2000);
    for (auto _ : state) {
        list.SelectAll();
        state.PauseTiming();
        list.ClearSelection();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_TraceListSelectAll)->Unit(benchmark::kMillisecond);

static void BM_TraceListRepaint(benchmark::State& state) {
    QWidget form;
    form.resize(1200, 800);
    auto* list = new TKelTraceList(&form);
    list->resize(1200, 800);
    FillTraceList(*list, 2000);
    list->resize(1200, 800); // shrunk while filling; the view shows 1200 x 800
    for (auto _ : state)
        benchmark::DoNotOptimize(form.grab(QRect(0, 0, 1200, 800)));
}
BENCHMARK(BM_TraceListRepaint)->Unit(benchmark::kMillisecond);

static void BM_TraceTileRepaint(benchmark::State& state) {
    TKelTraceList list;
    list.resize(400, 200);
    TKelTraceItem* tile = list.Add(QStringLiteral("Trc1"), QStringLiteral("S"));
    tile->SetFormat(QStringLiteral("Лог. ампл."));
    tile->SetChannel(QStringLiteral("К1 S21"));
    for (auto _ : state)
        benchmark::DoNotOptimize(tile->grab());
}
BENCHMARK(BM_TraceTileRepaint)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

static void BM_StatusBarRepaint(benchmark::State& state) {
    QWidget form;
    form.resize(1000, 200);
    auto* bar = new TKelStatusBar(&form);
    for (const char* text : {"П9К-40", "№ 000123", "127.0.0.1", "Подключен"}) {
        TKelStatusPanel* p = bar->Panels()->Add();
        p->SetText(QString::fromUtf8(text));
        p->SetWidth(80);
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(bar->grab());
}
BENCHMARK(BM_StatusBarRepaint)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

static void BM_XmlSetText1MB(benchmark::State& state) {
    QString doc = QStringLiteral("<?xml version=\"1.0\"?>\n<profiles>\n");
    while (doc.size() < 1024 * 1024)
        doc += QStringLiteral(
            "  <profile name=\"Профиль\" freq='2450000000' power=\"-10\"><!-- заметка --></profile>\n");
    doc += QStringLiteral("</profiles>\n");
    TXMLMemo memo;
    if (!memo.UsesEditor()) {
        state.SkipWithError("libscilexer.so not found beside the benchmark");
        return;
    }
    for (auto _ : state)
        memo.SetText(doc);
}
BENCHMARK(BM_XmlSetText1MB)->Unit(benchmark::kMillisecond);

// Replacing the text again and again holds no more memory: the heap in use
// after 20,000 calls against after the first 1,000.
static void BM_XmlSetTextHeldMemory(benchmark::State& state) {
    const QString texts[] = {QStringLiteral("<a b=\"1\">") + QString(400, QLatin1Char('x')) +
                                 QStringLiteral("</a>"),
                             QStringLiteral("<c/>\n") + QString(300, QLatin1Char('y'))};
    TXMLMemo memo;
    if (!memo.UsesEditor()) {
        state.SkipWithError("libscilexer.so not found beside the benchmark");
        return;
    }
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i)
            memo.SetText(texts[i % 2]);
        const double before = double(mallinfo2().uordblks);
        for (int i = 0; i < 20000; ++i)
            memo.SetText(texts[i % 2]);
        state.counters["held_kb"] = (double(mallinfo2().uordblks) - before) / 1024.0;
    }
}
BENCHMARK(BM_XmlSetTextHeldMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

P9K_WIDGET_BENCHMARK_MAIN()
