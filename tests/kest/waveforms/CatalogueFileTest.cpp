// Catalogue (".ctlg") and sequence (".seq") file texts and the member moves
// of the sequence editor.
#include "text/TextFunctions.h"
#include "waveforms/CatalogueFile.h"
#include "waveforms/SequenceFile.h"

#include <QProcess>
#include <gtest/gtest.h>

namespace {

// Checks the functions that turn catalogue and sequence lists into file text and back, and the one
// that moves a member within a sequence. They work on values in memory: the disk is replaced by a
// predicate over a list of names, and written text comes back as a string. Only the code page test
// goes outside, and it needs the iconv program to be installed. A catalogue line is a bare path,
// while a sequence line adds two fields after semicolons.
TEST(CatalogueFileTest, LineEndsAndBlankLinesGiveTheSameLines) {
    const QStringList expected{QStringLiteral("/w/a.wv"), QStringLiteral(" b.wv "), QStringLiteral("c.seq")};
    // The texts differ in LF or CRLF, in blank lines and in whether the last line is ended. The
    // spaces around b.wv belong to the name and must survive.
    for (const char* text : {"/w/a.wv\n b.wv \nc.seq\n", "/w/a.wv\r\n b.wv \r\nc.seq\r\n",
                             "\n/w/a.wv\n\n\r\n b.wv \nc.seq", "/w/a.wv\r\n b.wv \r\n\r\nc.seq"})
        EXPECT_EQ(ParseCatalogueLines(QByteArray(text)), expected) << text;
    EXPECT_TRUE(ParseCatalogueLines(QByteArray("\r\n\n")).isEmpty());
    // Code page 1251 on disk.
    EXPECT_EQ(ParseCatalogueLines(QByteArray("/\xe4\xe0\xed\xed\xfb\xe5/a.wv")),
              QStringList{QString::fromUtf8("/данные/a.wv")});
}

TEST(CatalogueFileTest, ALineResolvesAsWrittenThenBesideTheCatalogue) {
    const QStringList present{QStringLiteral("a.wv"), QStringLiteral("/cat/a.wv"),
                              QStringLiteral("/cat/b.wv")};
    const auto exists = [&present](const QString& p) { return present.contains(p); };
    // a.wv exists both as written and beside the catalogue, and the written form wins.
    EXPECT_EQ(ResolveCatalogueLine(QStringLiteral("a.wv"), QStringLiteral("/cat"), exists),
              QStringLiteral("a.wv"));
    // Only /cat/b.wv is present, so the catalogue's directory is put in front.
    EXPECT_EQ(ResolveCatalogueLine(QStringLiteral("b.wv"), QStringLiteral("/cat"), exists),
              QStringLiteral("/cat/b.wv"));
    // Found in neither place, which gives an empty string.
    EXPECT_EQ(ResolveCatalogueLine(QStringLiteral("c.wv"), QStringLiteral("/cat"), exists), QString());
}

// The code page conversion checked against the system's iconv.
TEST(CatalogueFileTest, CyrillicPathsAreWrittenAsIconvWritesThem) {
    std::vector<SWaveFormFile> entries(2);
    // Ё and № lie outside the unbroken run of letters А to я in code page 1251, so a conversion by
    // one fixed offset would get them wrong.
    entries[0].Path = QString::fromUtf8("/данные/Ёлка №1.wv");
    entries[1].Path = QStringLiteral("b.seq");
    std::string text;
    QString bad;
    ASSERT_TRUE(BuildCatalogueText(entries, text, bad));
    QProcess iconv;
    iconv.start(QStringLiteral("iconv"), {QStringLiteral("-f"), QStringLiteral("UTF-8"), QStringLiteral("-t"),
                                          QStringLiteral("CP1251")});
    ASSERT_TRUE(iconv.waitForStarted());
    iconv.write(QString::fromUtf8("/данные/Ёлка №1.wv\r\nb.seq\r\n").toUtf8());
    // iconv reads to the end of its input; with the channel left open it would not finish.
    iconv.closeWriteChannel();
    ASSERT_TRUE(iconv.waitForFinished());
    EXPECT_EQ(QByteArray::fromStdString(text), iconv.readAllStandardOutput());
}

// A semicolon separates the fields of a sequence line, so it is refused only there. A line break
// would split the line in either file, and 日本 has no place in code page 1251. A real question mark
// is allowed, so it cannot serve as the sign of a failed conversion.
TEST(CatalogueFileTest, PathsTheFilesCannotCarryAreNamed) {
    const struct {
        const char* path;
        bool catalogue;
        bool sequence;
    } cases[] = {{"/w/a.wv", true, true},      {"/w/данные.wv", true, true}, {"/w/a;b.wv", true, false},
                 {"/w/a\nb.wv", false, false}, {"/w/a\rb.wv", false, false}, {"/w/日本.wv", false, false},
                 {"/w/what?.wv", true, true}};
    for (const auto& c : cases) {
        const QString path = QString::fromUtf8(c.path);
        EXPECT_EQ(IsCatalogueTextPath(path), c.catalogue) << c.path;
        EXPECT_EQ(IsSequenceMemberPath(path), c.sequence) << c.path;
    }
    std::vector<SWaveFormFile> entries(3);
    entries[0].Path = QStringLiteral("/w/a.wv");
    entries[1].Path = QString::fromUtf8("/w/日本.wv");
    entries[2].Path = QStringLiteral("/w/c.wv");
    std::string text;
    QString bad;
    // The path that cannot be written stands in the middle, and bad must name that one and not a
    // neighbour.
    EXPECT_FALSE(BuildCatalogueText(entries, text, bad));
    EXPECT_EQ(bad, entries[1].Path);
}

TEST(SequenceFileTest, OneLinePerMember) {
    const std::vector<SFileInSeq> files{{QStringLiteral("/w/a.wv"), 2, true},
                                        {QString::fromUtf8("/w/б.wv"), 0, false}};
    // One CRLF-ended line per member: path, replays, then 1 or 0 for the flag. The letter б
    // becomes the single byte E1.
    EXPECT_EQ(BuildSequenceText(files), std::string("/w/a.wv;2;1\r\n/w/\xe1.wv;0;0\r\n"));
    EXPECT_EQ(BuildSequenceText({}), std::string());
}

// The function returns the steps really taken. From index 1 with delta 10, b passes c and d and
// stops at the end: 2 steps, "acdb". The other members keep their order. Indexes 4 and -1 lie
// outside the list, so nothing moves.
TEST(SequenceFileTest, AMemberTravelsOnePlacePerStepAndStopsAtTheEnds) {
    const struct {
        int index, delta, steps;
        const char* order;
    } cases[] = {{0, -1, 0, "abcd"}, {3, 1, 0, "abcd"},  {3, -3, 3, "dabc"},
                 {0, 2, 2, "bcad"},  {1, 10, 2, "acdb"}, {2, -10, 2, "cabd"},
                 {4, 1, 0, "abcd"},  {-1, 1, 0, "abcd"}, {1, 0, 0, "abcd"}};
    for (const auto& c : cases) {
        // Built anew for each case, because the move changes the list in place.
        std::vector<SFileInSeq> files;
        for (const char* n : {"a", "b", "c", "d"})
            files.push_back({QLatin1String(n), 1, true});
        EXPECT_EQ(MoveSequenceMember(files, c.index, c.delta), c.steps) << c.index << " " << c.delta;
        QString order;
        for (const SFileInSeq& f : files)
            order += f.FileName;
        EXPECT_EQ(order, QLatin1String(c.order)) << c.index << " " << c.delta;
    }
}

} // namespace
