#pragma once
// The entries of a catalogue by path and by the name the instrument stores
// them under, so that adding many files costs each the same however long the
// catalogue grows (a catalogue file or a profile of a hundred thousand).
#include "waveforms/WaveCatalogue.h"

#include <QHash>
#include <QList>
#include <QString>

class CCatalogueIndex {
public:
    explicit CCatalogueIndex(CWaveCatalogue& catalogue);

    // Takes the catalogue afresh: after a change made around the index (a
    // box's event loop may let one in). A catalogue whose length changed
    // behind it is taken afresh by itself.
    void Rebuild();

    // As the catalogue's own functions of the same names.
    int IndexOfPath(const QString& path);
    int ReadFile(const QString& path, SWaveFormFile& record, bool reread, QString* why = nullptr);
    int NameClash(const SWaveFormFile& record);
    int Put(SWaveFormFile record);

private:
    void Follow();
    void Note(int index);
    void Forget(int index);

    CWaveCatalogue& FCatalogue;
    size_t FSize = 0;
    QHash<QString, int> FPaths;        // the first entry of each path
    QHash<QString, QList<int>> FNames; // the entries of each memory name, in order
};
