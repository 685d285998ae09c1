// Many files into the catalogue (goal: each file costs the same however many
// there are; 100000, the most a profile list keeps, in seconds, not hours):
// a catalogue file naming them, and a profile holding them applied. Every
// name is a link to one small waveform, as a folder of many would be.
#include "WidgetBenchMain.h"

#include "main/Main.h"

#include "core/PromptHook.h"
#include "profiles/ProfileListFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>
#include <unistd.h>

namespace {

class CatBulkFolder {
public:
    explicit CatBulkFolder(int count) {
        const QString target = Dir.filePath(QStringLiteral("a.bin"));
        QFile wave(target);
        if (wave.open(QIODevice::WriteOnly))
            wave.write(QByteArray(4096, '\0'));
        QByteArray text;
        for (int i = 0; i < count; ++i) {
            const QString name = QStringLiteral("l%1.bin").arg(i, 6, 10, QLatin1Char('0'));
            const QString link = Dir.filePath(name);
            if (::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()) == 0)
                Paths.push_back(link);
            // Named beside the catalogue file, as the byte cap leaves room for.
            text += QFile::encodeName(name) + "\r\n";
        }
        Catalogue = Dir.filePath(QStringLiteral("many.ctlg"));
        QFile file(Catalogue);
        if (file.open(QIODevice::WriteOnly))
            file.write(text);
    }
    QTemporaryDir Dir;
    QStringList Paths;
    QString Catalogue;
};

// Arg 0: the catalogue file; 1: the profile.
void BM_CatalogueBulkAdd(benchmark::State& state) {
    QTemporaryDir home;
    setenv("HOME", home.path().toLocal8Bit().constData(), 1);
    setenv("XDG_CONFIG_HOME", (home.path() + "/.config").toLocal8Bit().constData(), 1);
    const int count = int(state.range(1));
    const CatBulkFolder folder(count);
    if (folder.Paths.size() != count) {
        state.SkipWithError("the links are not made");
        return;
    }
    SProfile profile;
    for (const QString& path : folder.Paths)
        profile.CatFiles.push_back(sCatFile{path, 1, {}});
    TMain m({QStringLiteral("Kest.dat")});
    m.show();
    for (auto _ : state) {
        if (state.range(0) == 0)
            m.ReadCatalogueFile(folder.Catalogue, true);
        else
            m.ApplyProfileSettings(profile);
    }
    if (m.FCatalogue.size() != size_t(count))
        state.SkipWithError("not every file went in");
    state.counters["entries"] = double(m.FCatalogue.size());
}
BENCHMARK(BM_CatalogueBulkAdd)
    ->ArgsProduct({{0, 1}, {20000, 100000}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// A catalogue file of junk under the byte cap added to a catalogue it cannot
// fit (goal: refused in well under a second, not after a look-up of every
// line). Arg 0: a full catalogue and 2000000 lines of one missing name; 1:
// room for 999 and 500000 different missing names.
void BM_CatalogueJunkRefused(benchmark::State& state) {
    QTemporaryDir home;
    setenv("HOME", home.path().toLocal8Bit().constData(), 1);
    setenv("XDG_CONFIG_HOME", (home.path() + "/.config").toLocal8Bit().constData(), 1);
    const bool distinct = state.range(0) == 1;
    QByteArray text;
    for (int i = 0; i < (distinct ? 500000 : 2000000); ++i)
        text += (distinct ? QByteArray::number(i) : QByteArray("x")) + '\n';
    const QString junk = home.filePath(QStringLiteral("junk.ctlg"));
    QFile file(junk);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size()) {
        state.SkipWithError("the catalogue file is not written");
        return;
    }
    file.close();
    const Torvel::PromptHandler previous =
        Torvel::SetPromptHandler([](const Torvel::PromptRequest&) { return Torvel::PromptReply{}; });
    TMain m({QStringLiteral("Kest.dat")});
    const int held = int(CProfileListFile::kMaxCatalogueFilesInList) - (distinct ? 999 : 0);
    // Entries standing for held files, none read.
    m.FCatalogue.Entries.resize(size_t(held));
    for (SWaveFormFile& entry : m.FCatalogue.Entries) {
        entry.Id = m.FCatalogue.NextEntryId++;
        entry.Name = QStringLiteral("k%1").arg(entry.Id);
        entry.Path = QStringLiteral("/kept/") + entry.Name;
        entry.Type = wftWv;
    }
    for (auto _ : state)
        m.ReadCatalogueFile(junk, false);
    if (m.FCatalogue.size() != size_t(held))
        state.SkipWithError("the catalogue changed");
    Torvel::SetPromptHandler(previous);
}
BENCHMARK(BM_CatalogueJunkRefused)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

P9K_WIDGET_BENCHMARK_MAIN();
