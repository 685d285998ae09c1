// One run of each modulation, sync, reference and levelling handler of the
// main window connected to the simulated generator on loopback: the time the
// GUI thread spends in the handler (goal: under 10 ms) and, as the counter
// "exchanges", the lines the simulator received for it (a change to it is a
// change of traffic, wanted or not).
#include "WidgetBenchMain.h"

#include "SimServer.h"
#include "buttons/KelCheckBox.h"
#include "controls/KelComboBox.h"
#include "device/SCPIDevice.h"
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

// The lines the simulator received for the handler. Writes that are not
// asked back reach its log a little later: a query answered after them puts
// every one of them in the log first, and is itself not counted.
double HandlerBenchExchanges(SHandlerBenchWindow& w) {
    double frequency = 0;
    // Only the exchange counts here: the query is the end mark in the log.
    (void)w.Main->FDevice->GetCWFrequency(&frequency);
    return double(w.Sim.CommandLog().size()) - 1;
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
        exchanges = HandlerBenchExchanges(w);
        state.ResumeTiming();
    }
    state.counters["exchanges"] = exchanges;
}

// Shows item `item` of the list and runs its handler, as the operator's choice does.
void HandlerBenchPick(TMain& m, TKelComboBox* box, int item, void (TMain::*handler)()) {
    box->SetItemIndex(item);
    (m.*handler)();
}

// The other item of a two-way choice between 0 and 1.
int HandlerBenchFlip(const TKelComboBox* box) {
    return box->GetItemIndex() == 1 ? 0 : 1;
}

const struct {
    const char* Name;
    std::function<void(TMain&)> Run;
} kHandlerBenchCases[] = {
    {"PeriodicPulse",
     [](TMain& m) {
         m.CurrentSettings.PulseMode = 1;
         HandlerBenchPick(m, m.PMModeCB, 1, &TMain::PMModeCBChange);
     }},
    {"PulseTrain",
     [](TMain& m) {
         m.FPulses.assign(8, SPulse{});
         m.PeriodPacketEdit->BlockedSetValue(1e-4, true);
         HandlerBenchPick(m, m.PMModeCB, 2, &TMain::PMModeCBChange);
     }},
    {"PulseOff", [](TMain& m) { HandlerBenchPick(m, m.PMModeCB, 0, &TMain::PMModeCBChange); }},
    {"AnalogOnOff",
     [](TMain& m) {
         m.AnalogModEnaCB->SetChecked(!m.AnalogModEnaCB->Checked());
         m.AnalogModEnaBClick();
     }},
    {"AnalogType", [](TMain& m) { m.AnalogModTypeCBClick(); }},
    {"AnalogShape", [](TMain& m) { m.AnalogModShapeCBClick(); }},
    {"AnalogApply", [](TMain& m) { m.ApplyAnalogModulation(); }},
    {"VectorSource",
     [](TMain& m) {
         HandlerBenchPick(m, m.SGSourceCB, HandlerBenchFlip(m.SGSourceCB), &TMain::SGSourceCBClick);
     }},
    {"PlayerTrigger",
     [](TMain& m) { HandlerBenchPick(m, m.SGModeCB, HandlerBenchFlip(m.SGModeCB), &TMain::SGModeCBClick); }},
    {"PlayerRunMode",
     [](TMain& m) {
         HandlerBenchPick(m, m.SGRunModeCB, (m.SGRunModeCB->GetItemIndex() + 1) % 4,
                          &TMain::SGRunModeCBClick);
     }},
    {"SampleRate", [](TMain& m) { m.SGDisFreqValidate(); }},
    {"IQGainBalance", [](TMain& m) { m.IQGainBalEClick(); }},
    {"BasebandOffset", [](TMain& m) { m.IQFreqOffsetEnaCBClick(); }},
    {"SyncOutMode", [](TMain& m) { HandlerBenchPick(m, m.SyncOutModeCB, 2, &TMain::SyncOutModeCBChange); }},
    {"SyncGenerator", [](TMain& m) { m.ApplySyncGenerator(); }},
    {"ExternalReference", [](TMain& m) { m.ERGCBClick(); }},
    {"OvenTune", [](TMain& m) { m.RGTuneEditValidate(); }},
    {"ALCMode", [](TMain& m) { HandlerBenchPick(m, m.ALCModeCB, 3, &TMain::ALCModeCBClick); }},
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
