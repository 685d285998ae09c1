// One run of each modulation, sync, reference and levelling handler of the
// main window connected to the simulated generator on loopback: the time the
// GUI thread spends in the handler (goal: under 10 ms) and, as the counter
// "exchanges", the lines the simulator received for it (a change to it is a
// change of traffic, wanted or not).
#include "WidgetBenchMain.h"

#include "SimServer.h"
#include "buttons/KelCheckBox.h"
#include "controls/KelComboBox.h"
#include "entry/KelNumEdit.h"
#include "main/Main.h"

#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdlib>
#include <functional>
#include <memory>

namespace {

struct SHandlerBenchWindow {
    QTemporaryDir Home;
    p9ksim::SimServer Sim;
    std::unique_ptr<TMain> Main;
    bool Ready = false;

    SHandlerBenchWindow() {
        setenv("HOME", Home.path().toLocal8Bit().constData(), 1);
        setenv("XDG_CONFIG_HOME", (Home.path() + "/.config").toLocal8Bit().constData(), 1);
        if (!Sim.Start(0))
            return;
        Main = std::make_unique<TMain>(QStringList{QStringLiteral("Kest.dat"), QStringLiteral("-a"),
                                                   QStringLiteral("127.0.0.1:%1").arg(Sim.Port())});
        Main->show();
        Main->FirstActivateTimerTimer();
        Main->Timer1->stop(); // no status poll inside the measured handlers
        Ready = Main->FConnected;
    }
};

// Built at the first benchmark, once the application exists, and kept to the
// end of the process (the window must not outlive the application's teardown).
SHandlerBenchWindow& HandlerBenchWindow() {
    static SHandlerBenchWindow* window = new SHandlerBenchWindow;
    return *window;
}

void RunHandler(benchmark::State& state, const std::function<void(TMain&)>& handler) {
    SHandlerBenchWindow& w = HandlerBenchWindow();
    if (!w.Ready) {
        state.SkipWithError("not connected to the simulator");
        return;
    }
    double exchanges = 0;
    for (auto _ : state) {
        w.Sim.ClearLog();
        handler(*w.Main);
        state.PauseTiming();
        exchanges = double(w.Sim.CommandLog().size());
        state.ResumeTiming();
    }
    state.counters["exchanges"] = exchanges;
}

const struct {
    const char* Name;
    std::function<void(TMain&)> Run;
} kHandlerBenchCases[] = {
    {"PeriodicPulse",
     [](TMain& m) {
         m.CurrentSettings.PulseMode = 1;
         m.PMModeCB->SetItemIndex(1);
         m.PMModeCBChange();
     }},
    {"PulseTrain",
     [](TMain& m) {
         m.FPulses.assign(8, SPulse{});
         m.PeriodPacketEdit->BlockedSetValue(1e-4, true);
         m.PMModeCB->SetItemIndex(2);
         m.PMModeCBChange();
     }},
    {"PulseOff",
     [](TMain& m) {
         m.PMModeCB->SetItemIndex(0);
         m.PMModeCBChange();
     }},
    {"AnalogOnOff",
     [](TMain& m) {
         m.AnalogModEnaCB->SetChecked(!m.AnalogModEnaCB->Checked());
         m.AnalogModEnaBClick();
     }},
    {"AnalogType", [](TMain& m) { m.AnalogModTypeCBClick(); }},
    {"AnalogShape", [](TMain& m) { m.AnalogModShapeCBClick(); }},
    {"VectorSource",
     [](TMain& m) {
         m.SGSourceCB->SetItemIndex(m.SGSourceCB->GetItemIndex() == 1 ? 0 : 1);
         m.SGSourceCBClick();
     }},
    {"SampleRate", [](TMain& m) { m.SGDisFreqValidate(); }},
    {"IQGainBalance", [](TMain& m) { m.IQGainBalEClick(); }},
    {"BasebandOffset", [](TMain& m) { m.IQFreqOffsetEnaCBClick(); }},
    {"SyncOutMode",
     [](TMain& m) {
         m.SyncOutModeCB->SetItemIndex(2);
         m.SyncOutModeCBChange();
     }},
    {"SyncGenerator", [](TMain& m) { m.ApplySyncGenerator(); }},
    {"ExternalReference", [](TMain& m) { m.ERGCBClick(); }},
    {"OvenTune", [](TMain& m) { m.RGTuneEditValidate(); }},
    {"ALCMode",
     [](TMain& m) {
         m.ALCModeCB->SetItemIndex(3);
         m.ALCModeCBClick();
     }},
    {"ALCSearch", [](TMain& m) { m.ALCSearchBClick(); }},
};

const bool kHandlerBenchRegistered = [] {
    for (const auto& c : kHandlerBenchCases)
        benchmark::RegisterBenchmark(c.Name, [&c](benchmark::State& s) { RunHandler(s, c.Run); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(20);
    return true;
}();

} // namespace

P9K_WIDGET_BENCHMARK_MAIN();
