// Profiles: reading and writing a list of 100 full profiles (goal: under
// 50 ms each, on the GUI thread), and applying one profile to the simulated
// generator through the main window (goal: under 300 ms). The counter
// "exchanges" is the number of lines the simulator received for one apply.
#include "WidgetBenchMain.h"

#include "SimServer.h"
#include "controls/KelListView.h"
#include "main/Main.h"
#include "profiles/ProfileListFile.h"

#include <QDir>
#include <QLabel>
#include <QTemporaryDir>
#include <cstdlib>

namespace {

std::vector<SProfile> BenchProfiles(int count) {
    std::vector<SProfile> list;
    for (int i = 0; i < count; ++i) {
        SProfile p;
        p.Comment = QStringLiteral("Профиль %1").arg(i);
        p.Mode = i % 5;
        p.FreqFix = 1e9 + i * 1e6;
        p.FreqStart = 1e9;
        p.FreqStop = 2e9;
        p.PowFix = -10;
        p.Dwell = 1e-3;
        p.AmDepth = 30;
        p.IQGainBal = 0.25;
        for (int s = 0; s < 3; ++s)
            p.ListPoints.push_back(SListPoint{11 + s, 1e9 + s * 1e8, 2e9, 1, 1, -10.0 + s, 0});
        for (int s = 0; s < 2; ++s)
            p.Pulses.push_back(SPulse{});
        p.CatFiles.push_back(sCatFile{QStringLiteral("/data/a.wv"), 2, {}});
        p.CatFiles.push_back(
            sCatFile{QStringLiteral("/data/s.seq"), 4, {SFileInSeq{QStringLiteral("/data/a.wv"), 2, true}}});
        list.push_back(p);
    }
    return list;
}

void BM_ProfileListWrite100(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("list.p9p"));
    const std::vector<SProfile> list = BenchProfiles(100);
    for (auto _ : state)
        if (CProfileListFile::Write(path, list, false) != 0)
            state.SkipWithError("not written");
}
BENCHMARK(BM_ProfileListWrite100)->Unit(benchmark::kMillisecond);

void BM_ProfileListRead100(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("list.p9p"));
    CProfileListFile::Write(path, BenchProfiles(100), false);
    for (auto _ : state) {
        std::vector<SProfile> read;
        if (CProfileListFile::Read(path, false, SProfileLimits(), read, false).Result != 0 ||
            read.size() != 100)
            state.SkipWithError("not read");
    }
}
BENCHMARK(BM_ProfileListRead100)->Unit(benchmark::kMillisecond);

void BM_ProfileApply(benchmark::State& state) {
    QTemporaryDir home;
    setenv("HOME", home.path().toLocal8Bit().constData(), 1);
    setenv("XDG_CONFIG_HOME", (home.path() + "/.config").toLocal8Bit().constData(), 1);
    p9ksim::SimServer sim;
    if (!sim.Start(0)) {
        state.SkipWithError("the simulator does not start");
        return;
    }
    TMain m(
        {QStringLiteral("Kest.dat"), QStringLiteral("-a"), QStringLiteral("127.0.0.1:%1").arg(sim.Port())});
    m.show();
    m.FirstActivateTimerTimer();
    if (m.StatusPanels[3]->text() != QStringLiteral("Подключен")) {
        state.SkipWithError("not connected");
        return;
    }
    m.FProfiles = BenchProfiles(2);
    for (SProfile& p : m.FProfiles) {
        p.Mode = 0;
        p.CatFiles.clear();
    }
    m.FillProfileListView();
    // The two profiles take turns, so every apply changes the settings.
    double exchanges = 0;
    int row = 0;
    for (auto _ : state) {
        row = 1 - row;
        m.ProfLV->setCurrentItem(m.ProfLV->Item(row));
        sim.ClearLog();
        m.ApplyProfileActionExecute(nullptr);
        exchanges = double(sim.CommandLog().size());
    }
    if (m.FAppliedProfile != row)
        state.SkipWithError("not applied");
    state.counters["exchanges"] = exchanges;
}
BENCHMARK(BM_ProfileApply)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

P9K_WIDGET_BENCHMARK_MAIN();
