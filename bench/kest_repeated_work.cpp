// Memory under repeated work: each action done a few hundred times in one
// window, the heap in use (malloc's count of bytes handed out, deferred
// deletes run first) taken after ten that settle, after half the rest and
// after all of it. "growth_b" is the growth per action over the second half,
// what keeps on growing; "first_b" over the first half, caches that fill to
// their size included. Goal: growth_b under 1 KB an action, as flat as the
// idle program. Arg 0: a waveform added to the catalogue, uploaded to the
// simulated generator and deleted from both; 1: F1 opening the help window,
// which is then closed (a new window at every F1); 2: a disconnect and a
// connect. P9K_REPEAT sets the count (300).
// 300 of each, offscreen, load 30 to 46 on eight cores: 0 B (first half
// -311 B), 12 B (2.7 KB) and -114 B (822 B) an action; under Xvfb the help
// window 101 B (223 B) and the reconnect -152 B (5.2 KB). The one growth
// found was the in-process simulator's log of what it received (731 B a
// catalogue cycle until the benchmark clears it), not the program's.
#include "WidgetBenchMain.h"

#include "SimServer.h"
#include "controls/KelListView.h"
#include "core/PromptHook.h"
#include "help/HelpWindow.h"
#include "main/Main.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdlib>
#include <malloc.h>

namespace {

size_t RepeatHeapInUse() {
    // Deferred deletes and posted events first: what the loop would free.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
    malloc_trim(0);
    return mallinfo2().uordblks;
}

// A home of its own and the simulated generator on loopback.
class RepeatConnected {
public:
    RepeatConnected() {
        setenv("HOME", m_home.path().toLocal8Bit().constData(), 1);
        setenv("XDG_CONFIG_HOME", (m_home.path() + "/.config").toLocal8Bit().constData(), 1);
        m_started = m_sim.Start(0);
    }
    // As the connection dialog connects (again: as the watchdog reconnects
    // after the instrument came back).
    bool Connect(TMain& m, bool again) {
        QString error;
        if (m_started)
            m.ConnectDevice(QStringLiteral("127.0.0.1"), &error, again, int(m_sim.Port()));
        return m_started && error.isEmpty() && m.FConnected;
    }
    QTemporaryDir m_home;
    p9ksim::SimServer m_sim;
    bool m_started = false;
};

// The action count times after a few that settle the caches: the growth per
// action over the second half ("growth_b", what keeps on growing) and over
// the first ("first_b", caches that fill up to their size included).
template <class Action> void RepeatMeasure(benchmark::State& state, int count, Action action) {
    constexpr int kSettle = 10;
    const auto run = [&](int n) {
        for (int i = 0; i < n; ++i)
            if (!action()) {
                state.SkipWithError("the action failed");
                return false;
            }
        return true;
    };
    for (auto _ : state) {
        if (!run(kSettle))
            return;
        const size_t before = RepeatHeapInUse();
        if (!run(count / 2))
            return;
        const size_t half = RepeatHeapInUse();
        if (!run(count / 2))
            return;
        const size_t after = RepeatHeapInUse();
        state.counters["first_b"] = (double(half) - double(before)) / (count / 2);
        state.counters["growth_b"] = (double(after) - double(half)) / (count / 2);
        state.counters["actions"] = count;
    }
}

void BM_RepeatedWorkHeapGrowth(benchmark::State& state) {
    RepeatConnected world;
    const Torvel::PromptHandler previous = Torvel::SetPromptHandler([](const Torvel::PromptRequest&) {
        Torvel::PromptReply reply;
        reply.result = Torvel::pbYes;
        return reply;
    });
    const int count = std::getenv("P9K_REPEAT") ? std::atoi(std::getenv("P9K_REPEAT")) : 300;
    TMain m({QStringLiteral("Kest.dat")});
    // Connected here, not through the dialog (it would search the network).
    m.FirstActivateTimer->stop();
    m.show();
    if (!world.Connect(m, false)) {
        state.SkipWithError("not connected");
        Torvel::SetPromptHandler(previous);
        return;
    }
    switch (state.range(0)) {
    case 0: {
        const QString wave = world.m_home.filePath(QStringLiteral("a.bin"));
        QFile file(wave);
        if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray(4000, '\x11')) != 4000) {
            state.SkipWithError("no waveform");
            break;
        }
        file.close();
        RepeatMeasure(state, count, [&] {
            // The simulator's log of what it received is the benchmark's, not the program's.
            world.m_sim.ClearLog();
            if (!m.AddFileToCatalogue(wave, true) || !m.LoadCatalogueToDevice())
                return false;
            m.CatLV->SetItemIndex(0);
            m.DeleteFileActionExecute();
            return m.FCatalogue.empty();
        });
        break;
    }
    case 1:
        RepeatMeasure(state, count, [&] {
            // F1's action: a window with no focus takes no shortcut here.
            m.HelpAction->trigger();
            THelpWindow* shown = THelpWindow::Instance(false);
            if (!shown)
                return false;
            shown->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return THelpWindow::Instance(false) == nullptr;
        });
        break;
    case 2:
        RepeatMeasure(state, count, [&] {
            world.m_sim.ClearLog();
            m.DisconnectDevice();
            return world.Connect(m, false);
        });
        break;
    default:
        break;
    }
    Torvel::SetPromptHandler(previous);
}
BENCHMARK(BM_RepeatedWorkHeapGrowth)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

P9K_WIDGET_BENCHMARK_MAIN();
