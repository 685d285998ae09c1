// List sweep, through the main window connected to the simulated generator in
// list mode: a table edit until the simulator holds the 2501 points it sent
// (goal: under 20 ms on loopback), reading a 2501-line CSV file with its one
// upload (goal: under 100 ms) and ticking all of 2501 one-point rows with its
// one upload (goal: under 100 ms). Each waits until the simulator received
// the power list that ends an upload.
#include "WidgetBenchMain.h"

#include "SimServer.h"
#include "controls/KelComboBox.h"
#include "controls/KelListView.h"
#include "core/PromptHook.h"
#include "list/ListFile.h"
#include "main/Main.h"
#include "core/AtomicFile.h"

#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QTemporaryDir>
#include <atomic>
#include <cstdlib>
#include <memory>

namespace {

// A main window connected to its own simulator, in list mode, and a count of
// the power lists the simulator received.
class ListBenchWindow {
public:
    explicit ListBenchWindow(benchmark::State& state) {
        setenv("HOME", home.path().toLocal8Bit().constData(), 1);
        setenv("XDG_CONFIG_HOME", (home.path() + "/.config").toLocal8Bit().constData(), 1);
        sim.SetLogCallback([this](const std::string& line) {
            if (line.rfind("SOURce:LIST:POWer ", 0) == 0)
                ++powerLists;
        });
        if (!sim.Start(0)) {
            state.SkipWithError("the simulator does not start");
            return;
        }
        main = std::make_unique<TMain>(QStringList{QStringLiteral("Kest.dat"), QStringLiteral("-a"),
                                                   QStringLiteral("127.0.0.1:%1").arg(sim.Port())});
        main->FirstActivateTimerTimer();
        if (!main->FConnected) {
            state.SkipWithError("not connected");
            main.reset();
            return;
        }
        main->ModeCB->MenuItemSelect(4);
    }
    ~ListBenchWindow() { Torvel::SetPromptHandler({}); }
    // Waits until the simulator has received one more power list than before.
    void WaitForUpload(int before) {
        while (powerLists.load() <= before)
            QCoreApplication::processEvents();
    }
    void Show(const std::vector<SListPoint>& table) {
        main->FListSegments = table;
        main->RefillListView();
        main->UpdateListPointsLabel();
    }

    QTemporaryDir home;
    p9ksim::SimServer sim;
    std::unique_ptr<TMain> main;
    std::atomic<int> powerLists{0};
};

SListPoint ListBenchSegment(int points, double f0, double f1, int used = 1) {
    SListPoint s;
    s.Points = points;
    s.StartFreq = f0;
    s.StopFreq = f1;
    s.Used = used;
    return s;
}

void BM_ListEditUntilHeld2501(benchmark::State& state) {
    ListBenchWindow b(state);
    if (!b.main)
        return;
    // Ticking and unticking the one-point row sends 2501 and 2500 points.
    b.Show({ListBenchSegment(2500, 1e9, 2e9), ListBenchSegment(1, 3e9, 3e9, 0)});
    for (auto _ : state) {
        const int before = b.powerLists.load();
        b.main->ListLV->SetChecked(1, !b.main->ListLV->Checked(1));
        b.WaitForUpload(before);
    }
    state.counters["points"] = double(b.main->FListFrequencies.size());
}
BENCHMARK(BM_ListEditUntilHeld2501)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

void BM_ListOpenCsv2501(benchmark::State& state) {
    ListBenchWindow b(state);
    if (!b.main)
        return;
    const QString path = b.home.filePath(QStringLiteral("points.csv"));
    const std::string text = KestList::WriteCsvText({ListBenchSegment(2501, 1e9, 2e9)}, 2501, nullptr);
    if (Torvel::WriteFileAtomic(path, text) != 0) {
        state.SkipWithError("no file");
        return;
    }
    Torvel::SetPromptHandler([path](const Torvel::PromptRequest&) {
        Torvel::PromptReply reply;
        reply.files << path;
        reply.result = 1;
        reply.filterIndex = 2;
        return reply;
    });
    for (auto _ : state) {
        const int before = b.powerLists.load();
        b.main->OpenListActionExecute(b.main->OpenListAction);
        b.WaitForUpload(before);
    }
    state.counters["segments"] = double(b.main->FListSegments.size());
}
BENCHMARK(BM_ListOpenCsv2501)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

void BM_ListTickAll2501(benchmark::State& state) {
    ListBenchWindow b(state);
    if (!b.main)
        return;
    std::vector<SListPoint> table;
    for (int i = 0; i < 2501; ++i)
        table.push_back(ListBenchSegment(1, 1e9 + i * 1e5, 1e9 + i * 1e5, 0));
    b.Show(table);
    for (auto _ : state) {
        state.PauseTiming();
        int before = b.powerLists.load();
        b.main->DeselAllActionExecute(nullptr);
        b.WaitForUpload(before);
        state.ResumeTiming();
        before = b.powerLists.load();
        b.main->SelAllActionExecute(nullptr);
        b.WaitForUpload(before);
    }
    state.counters["points"] = double(b.main->FListFrequencies.size());
}
BENCHMARK(BM_ListTickAll2501)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

} // namespace

P9K_WIDGET_BENCHMARK_MAIN();
