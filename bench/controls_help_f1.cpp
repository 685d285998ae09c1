// Goal: F1 in a window with a help context to its page shown in the help
// window, under 100 ms (median). Two windows take turns, so every press
// shows another page.
#include "WidgetBenchMain.h"
#include "core/Translate.h"
#include "help/HelpManager.h"
#include "help/HelpWindow.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>
#include <benchmark/benchmark.h>

static void BM_F1ToPageShown(benchmark::State& state) {
    CHelpManager help;
    if (help.SetHtmlHelpFile(Torvel::ExecutableDir() + QStringLiteral("/Help/Kest.chm")) != 0) {
        state.SkipWithError("no help file beside the benchmark");
        return;
    }
    QWidget dialog, main;
    dialog.setProperty("helpContext", 500);
    main.setProperty("helpContext", 1000);
    QWidget* windows[] = {&dialog, &main};
    int turn = 0;
    for (auto _ : state) {
        QWidget* w = windows[turn++ % 2];
        QKeyEvent press(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
        QApplication::sendEvent(w, &press);
        THelpWindow* shown = THelpWindow::Instance(false);
        if (!shown || shown->CurrentPage().isEmpty()) {
            state.SkipWithError("no page shown");
            break;
        }
    }
    help.CloseHtmlHelp();
}
BENCHMARK(BM_F1ToPageShown)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

P9K_WIDGET_BENCHMARK_MAIN();
