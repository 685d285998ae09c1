// Profiles: reading and writing a list of 100 full profiles (goal: under
// 50 ms each, on the GUI thread), and applying one profile to the simulated
// generator through the main window (goal: under 300 ms). The counter
// "exchanges" is the number of lines the simulator received for one apply.
// The largest per-user list the caps admit, every number at its widest,
// written and read: time, peak memory ("peak_mib", the process's high-water
// mark over the row) and its text ("text_mib") and file ("file_mib").
// Goal for the read: a peak of at most 512 MiB (1.5 times the list's text).
// 1.50 GiB while the text was inflated whole, parsed whole, and the list
// built again as a document and written out to be measured for its save;
// 311-469 MiB over two runs (load 28 to 46 on eight cores) read and measured
// a profile at a time (349 MiB of text, 107 MiB packed). A small packed
// list of three million empty elements (BM_ProfileListEmptyElementsRefused,
// 30 KB or 11 KB packed): goal refused under 64 MiB; 435 MB parsed before
// its refusal, now no growth the counter shows, counted from its tags as it
// inflates and nothing kept. The
// save of a large list the file holds already, left alone or written again.
// The save at a disconnect or an ending by signal of a large list of
// measured values after the operator changed one profile
// (BM_ProfileListSaveChanged: a million pulses and nine tables of the most
// segments, 141 MB of text), four runs before and three after at a load of
// 15 to 28 on eight cores: 14.9-21.0 s and a 52.3 MB file packed at zlib's
// default level and compared by inflating the old file whole; 3.8-5.0 s
// and 56.7 MB packed at its fastest level, the text made in one piece of
// its size and the old file read only up to the first difference.
// BM_ProfileListSaveUnchanged likewise: written again (0) 6.3-14.0 s
// before, 2.8-4.5 s after; left alone (1) 3.3-5.3 s before, 1.6-2.4 s after.
// A profile captured into a list of 9,999 (BM_ProfileAddToFullList): 874 ms
// with the list copied and written out whole for its caps, 5.2 ms counted
// in place on its records.
// Again 2026-12-18 on two cores: written 22.7 ms, read 12.7 ms; an apply
// 7.0-8.7 ms, 148 exchanges; the list at the caps read with a peak of 468
// MiB (349 MiB of text).
#include "WidgetBenchMain.h"

#include "SimServer.h"
#include "controls/KelListView.h"
#include "core/PromptHook.h"
#include "main/Main.h"
#include "profiles/ProfileListFile.h"
#include "xml/XMLDocument.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QTemporaryDir>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>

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

// Numbers of the widest written form, 15 random digits each: the file
// packs as a real list of measured values does, not as repeated text.
class ProfCapsNumbers {
public:
    double Next() { return -(1 + double(m_digits(m_random)) * 1e-14) * 1e-300; }

private:
    std::mt19937_64 m_random{53};
    std::uniform_int_distribution<long long> m_digits{1, 899999999999999};
};

// One profile's share of every count cap: its segments, pulses, catalogue
// files and sequence members.
SProfile ProfCapsProfile(ProfCapsNumbers& n, size_t segments, size_t pulses, size_t files, size_t members) {
    SProfile p;
    for (const SProfileField& f : ProfileFields()) {
        if (auto i = std::get_if<int SProfile::*>(&f.Member))
            p.*(*i) = INT_MIN;
        else if (auto d = std::get_if<double SProfile::*>(&f.Member))
            p.*(*d) = n.Next();
    }
    p.Comment.clear();
    for (size_t i = 0; i < segments; ++i)
        p.ListPoints.push_back(SListPoint{INT_MIN, n.Next(), n.Next(), INT_MIN, INT_MIN, n.Next(), n.Next()});
    for (size_t i = 0; i < pulses; ++i)
        p.Pulses.push_back(SPulse{n.Next(), n.Next(), n.Next(), i % 2 == 0});
    p.CatFiles.assign(files, sCatFile{QString(), INT_MIN, {}});
    if (members > 0 && !p.CatFiles.empty()) {
        p.CatFiles.back().FileType = 4;
        p.CatFiles.back().SeqFiles.assign(members, SFileInSeq{QString(), INT_MIN, false});
    }
    return p;
}

// The per-user list at every cap, the settings behind it at theirs.
const std::vector<SProfile>& ProfCapsList() {
    static const std::vector<SProfile> list = [] {
        using F = CProfileListFile;
        ProfCapsNumbers n;
        std::vector<SProfile> l;
        for (size_t i = 0; i < F::kMaxProfiles; ++i) {
            const bool table = i < F::kMaxListSegmentsInList / F::kMaxSegments;
            l.push_back(ProfCapsProfile(n, table ? F::kMaxSegments : 0, i == 0 ? F::kMaxPulsesInList : 0,
                                        i == 0 ? F::kMaxCatalogueFilesInList : 0,
                                        i == 0 ? F::kMaxSequenceMembersInList : 0));
        }
        l.push_back(ProfCapsProfile(n, F::kMaxSegments, F::kMaxPulsesInList, F::kMaxCatalogueFilesInList,
                                    F::kMaxSequenceMembersInList));
        return l;
    }();
    return list;
}

// A status line of the process, in MiB.
double ProfCapsStatusMiB(const char* key) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(key, 0) == 0)
            return std::stod(line.substr(std::string(key).size())) / 1024;
    return 0;
}

// The memory a row takes at its peak above what the process held before it.
class ProfCapsPeak {
public:
    ProfCapsPeak() {
        std::ofstream("/proc/self/clear_refs") << "5";
        m_before = ProfCapsStatusMiB("VmRSS:");
    }
    double MiB() const { return ProfCapsStatusMiB("VmHWM:") - m_before; }

private:
    double m_before = 0;
};

void BM_ProfileListAtTheCapsWrite(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("profile.p9p"));
    const std::vector<SProfile>& list = ProfCapsList();
    const ProfCapsPeak peak;
    for (auto _ : state)
        if (CProfileListFile::Write(path, list, false, nullptr, true) != 0)
            state.SkipWithError("not written");
    state.counters["peak_mib"] = peak.MiB();
    state.counters["file_mib"] = double(QFileInfo(path).size()) / (1 << 20);
}
BENCHMARK(BM_ProfileListAtTheCapsWrite)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ProfileListAtTheCapsRead(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("profile.p9p"));
    if (CProfileListFile::Write(path, ProfCapsList(), false, nullptr, true) != 0) {
        state.SkipWithError("not written");
        return;
    }
    const ProfCapsPeak peak;
    for (auto _ : state) {
        std::vector<SProfile> read;
        if (CProfileListFile::Read(path, false, SProfileLimits(), read, false, true).Result != 0 ||
            read.size() != ProfCapsList().size())
            state.SkipWithError("not read");
    }
    state.counters["peak_mib"] = peak.MiB();
    QFile file(path);
    const std::string text = file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
    std::string inflated;
    if (text.size() < 4 || VQCore::InflateBytes(text.data() + 4, text.size() - 4, inflated, SIZE_MAX) != 0)
        state.SkipWithError("the written list does not inflate");
    state.counters["text_mib"] = double(inflated.size()) / (1 << 20);
}
BENCHMARK(BM_ProfileListAtTheCapsRead)->Unit(benchmark::kMillisecond)->Iterations(1);

// A small packed per-user list of three million empty elements (the older
// form's segments, argument 0, or elements the format does not know, 1),
// refused: the peak over the row and the file's size.
void BM_ProfileListEmptyElementsRefused(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("profile.p9p"));
    std::string body;
    const std::string element = state.range(0) == 0 ? "<list/>" : "<a/>";
    body.reserve(3000000 * element.size() + 200);
    body = "<?xml version=\"1.0\"?><profilelist><profile comment=\"x\"><lists>";
    for (int i = 0; i < 3000000; ++i)
        body += element;
    body += "</lists></profile></profilelist>";
    std::string packed;
    if (VQCore::DeflateBytes(body, packed, 9) != 0) {
        state.SkipWithError("the list does not deflate");
        return;
    }
    std::string().swap(body);
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write("VQZ\x01", 4) != 4 ||
            file.write(packed.data(), qint64(packed.size())) != qint64(packed.size())) {
            state.SkipWithError("not written");
            return;
        }
    }
    const ProfCapsPeak peak;
    for (auto _ : state) {
        std::vector<SProfile> read;
        if (CProfileListFile::Read(path, false, SProfileLimits(), read, false, true).Result != -1)
            state.SkipWithError("not refused");
    }
    state.counters["peak_mib"] = peak.MiB();
    state.counters["file_kib"] = double(packed.size() + 4) / 1024;
}
BENCHMARK(BM_ProfileListEmptyElementsRefused)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

// The save at a disconnect or an ending by signal of a large per-user list
// (eight tables of the most segments, random 15-digit numbers: 100 MB of
// text) that the file already holds: left alone (argument 1) against packed
// and written again (0, every save before).
void BM_ProfileListSaveUnchanged(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("profile.p9p"));
    ProfCapsNumbers n;
    std::vector<SProfile> list;
    for (int i = 0; i < 8; ++i)
        list.push_back(ProfCapsProfile(n, CProfileListFile::kMaxSegments, 0, 0, 0));
    list.push_back(ProfCapsProfile(n, 0, 0, 0, 0));
    if (CProfileListFile::Write(path, list, false, nullptr, true) != 0) {
        state.SkipWithError("not written");
        return;
    }
    const bool keepSame = state.range(0) != 0;
    for (auto _ : state)
        if (CProfileListFile::Write(path, list, false, nullptr, true, keepSame) != 0)
            state.SkipWithError("not saved");
}
BENCHMARK(BM_ProfileListSaveUnchanged)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);

// A large per-user list of measured values: one profile of a million
// pulses and nine of the most segments, random 15-digit numbers in the
// ranges an operator uses (141 MB of text), the settings behind them.
std::vector<SProfile> ProfBigList() {
    std::mt19937_64 random(141);
    const auto in = [&random](double lo, double hi) {
        // 15 significant digits, as a measured value is written.
        const double v = std::uniform_real_distribution<double>(lo, hi)(random);
        return std::stod(QString::number(v, 'e', 14).toStdString());
    };
    std::vector<SProfile> list(11);
    for (int i = 0; i < 1000000; ++i)
        list[0].Pulses.push_back(SPulse{in(1e-7, 9e-7), in(1e-6, 9e-6), in(1, 9), true});
    for (size_t k = 1; k < 10; ++k)
        for (size_t i = 0; i < CProfileListFile::kMaxSegments; ++i)
            list[k].ListPoints.push_back(
                SListPoint{3, in(1e9, 9e9), in(1e9, 9e9), 1, 1, in(-99, -1), in(1e-3, 9e-3)});
    for (size_t k = 0; k < list.size(); ++k)
        list[k].Comment = QStringLiteral("Профиль %1").arg(k);
    return list;
}

// The save at a disconnect or an ending by signal of that list after the
// operator changed one profile's name: the file holds the list as it was.
void BM_ProfileListSaveChanged(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("profile.p9p"));
    const std::vector<SProfile> before = ProfBigList();
    std::vector<SProfile> list = before;
    list[0].Comment = QStringLiteral("Импульсы");
    for (auto _ : state) {
        state.PauseTiming();
        if (CProfileListFile::Write(path, before, false, nullptr, true) != 0)
            state.SkipWithError("not written");
        state.ResumeTiming();
        if (CProfileListFile::Write(path, list, false, nullptr, true, true) != 0)
            state.SkipWithError("not saved");
    }
    state.counters["file_mib"] = double(QFileInfo(path).size()) / (1 << 20);
}
BENCHMARK(BM_ProfileListSaveChanged)->Unit(benchmark::kMillisecond)->Iterations(2);

// A profile captured into a list of 9,999 (the list then at its cap of
// 10,000), the comment dialog's proposal taken: the check of the list's caps
// and the view's rows, offline. The profile is taken out again between runs.
void BM_ProfileAddToFullList(benchmark::State& state) {
    QTemporaryDir home;
    setenv("HOME", home.path().toLocal8Bit().constData(), 1);
    setenv("XDG_CONFIG_HOME", (home.path() + "/.config").toLocal8Bit().constData(), 1);
    TMain m({QStringLiteral("Kest.dat")});
    m.show();
    m.FRestricted = false;
    m.FControlsDisabled = false;
    m.UpdateProfilePanel();
    m.FProfiles = BenchProfiles(int(CProfileListFile::kMaxProfiles) - 1);
    m.FillProfileListView();
    const Torvel::PromptHandler previous = Torvel::SetPromptHandler([](const Torvel::PromptRequest&) {
        Torvel::PromptReply reply;
        reply.result = 1;
        return reply;
    });
    for (auto _ : state) {
        m.AddProfileActionExecute(m.AddProfileAction);
        state.PauseTiming();
        if (m.FProfiles.size() != CProfileListFile::kMaxProfiles)
            state.SkipWithError("not added");
        m.FProfiles.pop_back();
        m.ProfLV->DeleteItem(m.ProfLV->ItemCount() - 1);
        state.ResumeTiming();
    }
    Torvel::SetPromptHandler(previous);
}
BENCHMARK(BM_ProfileAddToFullList)->Unit(benchmark::kMillisecond)->Iterations(20);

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
    // Two profiles the generator holds whole: the settings it reported at
    // the connect, at two frequencies (a profile with a setting it refuses
    // is applied as far as it goes but never marked applied).
    m.FProfiles.assign(2, m.CurrentSettings);
    for (std::size_t i = 0; i < m.FProfiles.size(); ++i) {
        SProfile& p = m.FProfiles[i];
        p.Comment = QStringLiteral("Профиль %1").arg(i);
        p.Mode = 0;
        p.FreqFix = 1e9 + double(i) * 1e6;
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
