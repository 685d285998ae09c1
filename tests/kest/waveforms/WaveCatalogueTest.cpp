// The members of sequences the catalogue lacks, with many entries: each
// member is looked up at a cost that does not grow with the catalogue.
#include "waveforms/WaveCatalogue.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace {

// n waveform entries and two sequences naming every file through another
// spelling ("dir/./name"), and one member no entry holds: the files a path
// names are resolved a few times per entry and member, not once per pair.
TEST(WaveCatalogueMembers, EachMemberCostsTheSameHoweverManyEntries) {
    constexpr int n = 800;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    CWaveCatalogue catalogue;
    SWaveFormFile sequence;
    sequence.Type = wftSeq;
    for (int i = 0; i < n; ++i) {
        const QString name = QStringLiteral("f%1.wv").arg(i);
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        SWaveFormFile entry;
        entry.Path = dir.filePath(name);
        entry.Name = name;
        entry.Type = wftWv;
        catalogue.Entries.push_back(entry);
        sequence.Files.push_back(SFileInSeq{dir.path() + QStringLiteral("/./") + name, 1, true});
    }
    const QString gone = dir.filePath(QStringLiteral("gone.wv"));
    sequence.Files.push_back(SFileInSeq{gone, 1, true});
    sequence.Files.push_back(SFileInSeq{gone, 1, true});
    catalogue.Entries.push_back(sequence);
    catalogue.Entries.push_back(sequence);
    const struct {
        const char* name;
        std::function<QStringList()> missing;
    } rows[] = {
        {"every sequence", [&] { return catalogue.MissingMembers(); }},
        {"one sequence", [&] { return catalogue.MissingMembers(sequence); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const long long before = WaveFilesResolved();
        EXPECT_EQ(row.missing(), QStringList{gone});
        EXPECT_LT(WaveFilesResolved() - before, 10LL * n);
    }
}

} // namespace
