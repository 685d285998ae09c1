// Goals: repainting one value control under 1 ms (median); a theme switch
// across 200 registered controls under 100 ms.
#include "WidgetBenchMain.h"
#include "controls/KelComboBox.h"
#include "theme/KelStyleManager.h"
#include "theme/KelStylers.h"

#include <QApplication>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <memory>
#include <vector>

// Times a combo box rendered to a pixmap by grab(), and a theme change with 200 boxes registered
// as style subscribers. Controls are built before the timed loops, and the form deletes them as
// their Qt parent.
static void BM_RepaintValueControl(benchmark::State& state) {
    QWidget form;
    auto* box = new TKelComboBox(&form);
    box->SetCaption(QStringLiteral("Режим"));
    box->SetItems({QStringLiteral("Непрерывный"), QStringLiteral("Импульсный")});
    box->SetItemIndex(0);
    box->SetDrawBorder(true);
    box->resize(200, 48);
    for (auto _ : state)
        benchmark::DoNotOptimize(box->grab());
}
BENCHMARK(BM_RepaintValueControl)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

static void BM_ThemeSwitch200Controls(benchmark::State& state) {
    ResetStyleManager();
    QWidget form;
    TKelAppStyler app;
    SetStyleManager(&app);
    for (int i = 0; i < 200; ++i) {
        auto* c = new TKelComboBox(&form);
        c->SetCaption(QStringLiteral("Параметр %1").arg(i));
        RegisterStyleSubscriber(c);
    }
    bool dark = false;
    for (auto _ : state) {
        // Flipped before use, so each pass asks for the other theme than the last: dark first,
        // then light.
        dark = !dark;
        if (SetKelTheme(dark ? ktDark : ktLight) != 0) {
            state.SkipWithError("the theme was not switched");
            break;
        }
        UpdateStyleManagerTheme();
    }
    // The manager was given the address of the local app, so it is reset before app is destroyed;
    // the break on a failed switch also passes here.
    ResetStyleManager();
}
BENCHMARK(BM_ThemeSwitch200Controls)->Unit(benchmark::kMillisecond);

P9K_WIDGET_BENCHMARK_MAIN()
