// Connecting the main window with "-a" to the simulated generator on
// loopback: from the address handed over to the status bar's "Подключен",
// including every wait the connection's own protocol makes. Goal: under 1 s.
// The counter "exchanges" is the number of lines the simulator received for
// one first connect (identity, signature, limits and the settings applied):
// a change to it is a change of traffic, wanted or not.
#include "WidgetBenchMain.h"

#include "SimServer.h"
#include "main/Main.h"

#include <QDir>
#include <QLabel>
#include <QTemporaryDir>
#include <cstdlib>

namespace {

void BM_ConnectToConnected(benchmark::State& state) {
    QTemporaryDir home; // nothing stored, no per-user files of the operator touched
    setenv("HOME", home.path().toLocal8Bit().constData(), 1);
    setenv("XDG_CONFIG_HOME", (home.path() + "/.config").toLocal8Bit().constData(), 1);
    p9ksim::SimServer sim;
    if (!sim.Start(0)) {
        state.SkipWithError("the simulator does not start");
        return;
    }
    const QString address = QStringLiteral("127.0.0.1:%1").arg(sim.Port());
    double exchanges = 0;
    for (auto _ : state) {
        state.PauseTiming();
        {
            TMain m({QStringLiteral("Kest.dat"), QStringLiteral("-a"), address});
            sim.ClearLog();
            state.ResumeTiming();
            m.FirstActivateTimerTimer();
            state.PauseTiming();
            if (m.StatusPanels[3]->text() != QStringLiteral("Подключен")) {
                state.SkipWithError("not connected");
                break;
            }
            exchanges = double(sim.CommandLog().size());
        }
        state.ResumeTiming();
    }
    state.counters["exchanges"] = exchanges;
}
BENCHMARK(BM_ConnectToConnected)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace

P9K_WIDGET_BENCHMARK_MAIN();
