/*
 * Keeps two hash tables of positions in a catalogue it refers to but does not own, so the
 * catalogue must outlive it. Look-ups by path or name first compare the catalogue's length with
 * the one last noted and rebuild both tables if it differs. Put changes the catalogue and the
 * tables together, which spares that rebuild.
 */
#include "waveforms/CatalogueIndex.h"

#include <algorithm>

CCatalogueIndex::CCatalogueIndex(CWaveCatalogue& catalogue) : FCatalogue(catalogue) {
    Rebuild();
}

void CCatalogueIndex::Rebuild() {
    FPaths.clear();
    FNames.clear();
    FSize = FCatalogue.size();
    for (size_t i = 0; i < FSize; ++i)
        Note(int(i));
}

void CCatalogueIndex::Follow() {
    // An entry replaced from outside at equal length goes unnoticed here; that needs an explicit
    // Rebuild.
    if (FCatalogue.size() != FSize)
        Rebuild();
}

void CCatalogueIndex::Note(int index) {
    const SWaveFormFile& entry = FCatalogue[size_t(index)];
    if (!FPaths.contains(entry.Path))
        FPaths.insert(entry.Path, index);
    QList<int>& same = FNames[WaveMemoryName(entry)];
    // Put can note an index again mid-list: 5 goes into {2, 7} as {2, 5, 7}.
    same.insert(std::lower_bound(same.begin(), same.end(), index), index);
}

void CCatalogueIndex::Forget(int index) {
    const SWaveFormFile& entry = FCatalogue[size_t(index)];
    const auto path = FPaths.find(entry.Path);
    // A later duplicate of the path must not remove the first one's mapping.
    if (path != FPaths.end() && path.value() == index)
        FPaths.erase(path);
    const auto name = FNames.find(WaveMemoryName(entry));
    if (name != FNames.end()) {
        name.value().removeOne(index);
        if (name.value().isEmpty())
            FNames.erase(name);
    }
}

int CCatalogueIndex::IndexOfPath(const QString& path) {
    Follow();
    const auto it = FPaths.constFind(path);
    return it == FPaths.cend() ? -1 : it.value();
}

int CCatalogueIndex::ReadFile(const QString& path, SWaveFormFile& record, bool reread, QString* why) {
    return FCatalogue.ReadFileAt(path, IndexOfPath(path), record, reread, why);
}

int CCatalogueIndex::NameClash(const SWaveFormFile& record) {
    Follow();
    const auto it = FNames.constFind(WaveMemoryName(record));
    if (it == FNames.cend())
        return -1;
    // Entries with the record's own path are no clash, as Put would overwrite that path's first
    // entry.
    for (const int i : it.value())
        if (FCatalogue[size_t(i)].Path != record.Path)
            return i;
    return -1;
}

int CCatalogueIndex::Put(SWaveFormFile record) {
    const int existing = IndexOfPath(record.Path);
    if (existing >= 0) {
        // Must precede the overwrite, because Forget derives its keys from the entry still stored.
        Forget(existing);
        FCatalogue[size_t(existing)] = std::move(record);
        Note(existing);
        return existing;
    }
    FCatalogue.Entries.push_back(std::move(record));
    FSize = FCatalogue.size();
    Note(int(FSize) - 1);
    return int(FSize) - 1;
}
