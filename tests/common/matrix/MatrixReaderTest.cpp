// The matrix file reader: the edge cases of its layout as one table, the
// checksum, ENR tables, and round trips through the writer.
#include "MatrixTables.h"
#include "MatrixSpy.h"
#include "PeakMemory.h"
#include "TestFiles.h"
#include "matrix/DetectorChar.h"
#include "matrix/MatrixFile.h"
#include "matrix/SimpleMatrix.h"
#include "matrix/Touchstone.h"
#include "text/TextFunctions.h"

#include <QString>
#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <random>
#include <sys/resource.h>
#include <unistd.h>

using p9ktest::TempFolder;

namespace {

// A valid file with a "#CRC" line, as the writer makes it.
std::string ReaderFileWithCrc() {
    std::string text;
    const CSimpleMatrix m = matrixtest::Table({{1, 2.5}, {3, 4}});
    EXPECT_EQ(WriteMatrixText(&m, text, QStringLiteral("#VERSION 3\n!note"), mfCRC), 0);
    return text;
}

} // namespace

TEST(MatrixReader, EdgeCases) {
    const std::string crc = ReaderFileWithCrc();
    const std::size_t digits = crc.find("#CRC ") + 5;
    std::string changedValue = crc;
    changedValue.replace(changedValue.find("2.5"), 3, "2.6");
    std::string lowerDigest = crc;
    for (std::size_t i = digits; i < lowerDigest.size(); ++i)
        lowerDigest[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(lowerDigest[i])));
    const std::string noCrcLine = crc.substr(0, crc.find("\n#CRC"));
    const std::string digest = crc.substr(digits, 64);
    ASSERT_EQ(crc.substr(digits), digest); // the writer ends the file with the digest
    const std::string blanksAroundDigest = noCrcLine + "\n \t#CRC\t \t" + digest + " \t\r\n";
    const std::string digitTooMany = crc + "0";
    const std::string digitTooFew = crc.substr(0, crc.size() - 1);
    struct Case {
        const char* what;
        const char* name;
        std::string bytes;
        unsigned flags;
        bool accept;
        int result;
        matrixtest::Rows rows;
        const char* header; // UTF-8; null: not checked
    };
    const double nan = NAN;
    const Case cases[] = {
        {"empty file", "a.txt", "", 0, false, -4, {}, nullptr},
        {"only marker lines", "a.txt", "#a\n!b\n[c]\n", 0, false, -4, {}, nullptr},
        {"only column titles", "a.txt", "Freq Power\nA B\n", 0, false, -4, {}, nullptr},
        {"one digit", "a.txt", "5\n", 0, false, 0, {{5}}, ""},
        {"blank and marker lines between rows",
         "a.txt",
         "\n\n1 2\n#m\n\n 3\t4 \n\n",
         0,
         false,
         0,
         {{1, 2}, {3, 4}},
         "#m"},
        {"values then a word", "a.txt", "1 2 3 word 4\n", 0, false, 0, {{1, 2, 3}}, ""},
        {"every number form, CR LF ends",
         "a.txt",
         " +5\t-0 .5 -.5 1e-3 2E+2 0.1e00001 12345678901234567890 3. 4\r\n"
         "1 2 3 4 5 6 7 8 9\r\n",
         0,
         false,
         0,
         {{5, -0.0, 0.5, -0.5, 0.001, 200, 1, 12345678901234567890.0, 3}, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
         ""},
        {"decimal comma", "a.txt", "1,5\t2,5\n", 0, false, 0, {{1.5, 2.5}}, ""},
        {"comma separates", "a.txt", "1,5\t2,5\n", mfComma, false, 0, {{1, 5, 2, 5}}, ""},
        {"comma space without mfComma", "a.txt", "1, 2\n3, 4\n", 0, false, 0, {{1}, {3}}, ""},
        {"more values in the second row", "a.txt", "1 2\n1 2 3\n", 0, false, -3, {}, nullptr},
        {"plain title is hashed, not returned", "a.txt", "Title\n#p\n\n1 2\n", 0, false, 0, {{1, 2}}, "#p"},
        {"header line beginning with a number", "a.txt", "12 volts\n\n1 2\n", 0, false, -3, {}, nullptr},
        {"non-finite words", "a.txt", "nan inf -inf info\n", 0, false, 0, {{nan, INFINITY, -INFINITY}}, ""},
        {"valid checksum", "a.txt", crc, mfCRC, false, 0, {{1, 2.5}, {3, 4}}, nullptr},
        {"changed value", "a.txt", changedValue, mfCRC, false, -2, {}, nullptr},
        {"changed value accepted", "a.txt", changedValue, mfCRC, true, -2, {{1, 2.6}, {3, 4}}, nullptr},
        {"lower-case digest", "a.txt", lowerDigest, mfCRC, false, -2, {}, nullptr},
        {"lower-case digest accepted", "a.txt", lowerDigest, mfCRC, true, -2, {{1, 2.5}, {3, 4}}, nullptr},
        {"no checksum line", "a.txt", noCrcLine, mfCRC, false, -2, {}, nullptr},
        {"no checksum line accepted",
         "a.txt",
         noCrcLine,
         mfCRC,
         true,
         -2,
         {{1, 2.5}, {3, 4}},
         "#VERSION 3\n!note"},
        {"short checksum line", "a.txt", "1 2\n#CRC", mfCRC, false, -2, {}, nullptr},
        {"blanks around the digest",
         "a.txt",
         blanksAroundDigest,
         mfCRC,
         false,
         0,
         {{1, 2.5}, {3, 4}},
         nullptr},
        {"a digit too many", "a.txt", digitTooMany, mfCRC, false, -2, {}, nullptr},
        {"a digit too many accepted", "a.txt", digitTooMany, mfCRC, true, -2, {{1, 2.5}, {3, 4}}, nullptr},
        {"a digit too few", "a.txt", digitTooFew, mfCRC, false, -2, {}, nullptr},
        {"lines after the checksum line",
         "a.txt",
         crc + "\n5 6 7\n#after\n",
         mfCRC,
         false,
         0,
         {{1, 2.5}, {3, 4}},
         nullptr},
        {"checksum line without mfCRC", "a.txt", crc, 0, false, 0, {{1, 2.5}, {3, 4}}, nullptr},
        {"lower-case .det decodes 1251",
         "a.det",
         "#\xC4\xE5\xF2\xE5\xEA\xF2\xEE\xF0\n\n1\n",
         0,
         false,
         0,
         {{1}},
         "#Детектор"},
        {".csv splits at commas", "a.CSV", "1,5\n", 0, false, 0, {{1, 5}}, ""},
        {"UTF-16 LE mark in .ENR",
         "a.enr",
         std::string("\xFF\xFE"
                     "1\0\n\0",
                     6),
         0,
         false,
         -7,
         {},
         nullptr},
        {"UTF-16 BE mark in .ENR",
         "a.ENR",
         std::string("\xFE\xFF\0"
                     "1\0\n",
                     6),
         0,
         false,
         -7,
         {},
         nullptr},
        {"UTF-32 mark in .ENR", "a.ENR", std::string("\0\0\xFE\xFF", 4), 0, false, -7, {}, nullptr},
        {"UTF-16 mark elsewhere", "a.txt", "\xFF\xFE\n1\n", 0, false, 0, {{1}}, nullptr},
        {"UTF-8 mark keeps the first row",
         "a.txt",
         "\xEF\xBB\xBF"
         "1 2\n3 4\n",
         0,
         false,
         0,
         {{1, 2}, {3, 4}},
         ""},
        {"ENR version 1.0 units",
         "a.ENR",
         "[Filetype ENR]\n[Version 1.0]\n2 GHz 5.1\n500 kHz 3.0\n100000000 4.2\n3 MHz 1\n",
         0,
         false,
         0,
         {{2000, 5.1}, {0.5, 3.0}, {100, 4.2}, {3, 1}},
         ""},
        {"ENR version 1.1",
         "a.ENR",
         "[Filetype ENR]\n[Version 1.10]\n1000000000 5.0\n",
         0,
         false,
         0,
         {{1000, 5.0}},
         ""},
        {"ENR other version",
         "a.ENR",
         "[Filetype ENR]\n[Version 2.00]\n1000 5.0\n",
         0,
         false,
         0,
         {{1000, 5.0}},
         ""},
        {"ENR short version line only",
         "a.ENR",
         "[Filetype ENR]\n[Version 2]\n1000 5.0\n",
         0,
         false,
         -5,
         {},
         nullptr},
        {"ENR without data wins over no version", "a.ENR", "[Filetype ENR]\n", 0, false, -4, {}, nullptr},
        {"ENR without filetype line",
         "a.ENR",
         "[Version 1.0]\n[Model X]\n2 5\n",
         0,
         false,
         0,
         {{2, 5}},
         "[Version 1.0]\n[Model X]"},
        {"ENR header keys",
         "a.ENR",
         "[Filetype ENR]\n[Version 1.1]\n!comment\n#param\n[Serialnumber 12345]\n[Model NS-1]\n[Caldate "
         "2020]\n1e9 5\n",
         0,
         false,
         0,
         {{1000, 5}},
         "[Серийный номер 12345]\n[Модель NS-1]\n[Дата калибровки 2020]"},
        {"ENR tables are found by name, not when scrambled",
         "a.ENR",
         "[Filetype ENR]\n[Version 2]\n1 2\n",
         mfScrambled,
         false,
         0,
         {{1, 2}},
         nullptr},
    };
    TempFolder dir;
    for (const Case& c : cases) {
        std::string bytes = c.bytes;
        if (c.flags & mfScrambled)
            ScrambleMatrixBytes(bytes);
        ASSERT_TRUE(p9ktest::WriteFile(dir.File(c.name), bytes));
        CSimpleMatrix matrix = matrixtest::Table({{-7, -7}});
        QString header = QStringLiteral("untouched");
        const int result =
            LoadCustomMatrixFromFile(&matrix, matrixtest::PathIn(dir, c.name), &header, c.flags, c.accept);
        EXPECT_EQ(result, c.result) << c.what;
        const bool stored = result == 0 || (result == -2 && c.accept);
        if (!stored) {
            EXPECT_EQ(matrixtest::Values(matrix), matrixtest::Rows({{-7, -7}})) << c.what;
            EXPECT_EQ(header, QStringLiteral("untouched")) << c.what;
            continue;
        }
        if (!c.rows.empty()) {
            const matrixtest::Rows got = matrixtest::Values(matrix);
            ASSERT_EQ(got.size(), c.rows.size()) << c.what;
            for (std::size_t r = 0; r < got.size(); ++r) {
                ASSERT_EQ(got[r].size(), c.rows[r].size()) << c.what;
                for (std::size_t k = 0; k < got[r].size(); ++k) {
                    if (std::isnan(c.rows[r][k]))
                        EXPECT_TRUE(std::isnan(got[r][k])) << c.what;
                    else
                        EXPECT_DOUBLE_EQ(got[r][k], c.rows[r][k]) << c.what << " row " << r << " col " << k;
                }
            }
        }
        if (c.header) {
            EXPECT_EQ(header, QString::fromUtf8(c.header)) << c.what;
        }
        // A null matrix gives the same result and header; a null header the same matrix.
        QString alone;
        EXPECT_EQ(
            LoadCustomMatrixFromFile(nullptr, matrixtest::PathIn(dir, c.name), &alone, c.flags, c.accept),
            result)
            << c.what;
        EXPECT_EQ(alone, header) << c.what;
        CSimpleMatrix again;
        EXPECT_EQ(
            LoadCustomMatrixFromFile(&again, matrixtest::PathIn(dir, c.name), nullptr, c.flags, c.accept),
            result)
            << c.what;
        EXPECT_EQ(again.Rows(), matrix.Rows()) << c.what;
    }
}

TEST(MatrixReader, HeaderOfAChecksummedFileEndsWithItsChecksumLine) {
    TempFolder dir;
    const std::string crc = ReaderFileWithCrc();
    p9ktest::WriteFile(dir.File("c.txt"), crc);
    CSimpleMatrix m;
    QString header;
    ASSERT_EQ(LoadCustomMatrixFromFile(&m, matrixtest::PathIn(dir, "c.txt"), &header, mfCRC, false), 0);
    EXPECT_EQ(header,
              QStringLiteral("#VERSION 3\n!note\n") + QString::fromStdString(crc.substr(crc.find("#CRC"))));
}

TEST(MatrixReader, MissingFileIsMinusOne) {
    TempFolder dir;
    CMatrixSpy spy;
    QString header = QStringLiteral("x");
    EXPECT_EQ(LoadCustomMatrixFromFile(&spy, matrixtest::PathIn(dir, "none.txt"), &header, 0, false), -1);
    EXPECT_EQ(spy.SetSizeCalls, 0);
    EXPECT_EQ(header, QStringLiteral("x"));
}

// Matrix and Touchstone files larger than 128 MiB (a million rows of a
// detector table) are refused by their size, unread: a sparse terabyte gives
// -1 at once, nothing is stored and the header is left alone.
TEST(MatrixReader, FilesOverTheSizeCapAreRefusedUnread) {
    TempFolder dir;
    struct Case {
        const char* file;
        const char* opening;
        long long size;
        int expected;
    };
    const Case cases[] = {
        {"table.csv", "1,2\r\n", 1LL << 40, -1},
        {"table.txt", "1\t2\r\n", (128LL << 20) + 1, -1},
        {"net.s2p", "# Hz S RI R 50\n1 2 3\n", 1LL << 40, -1},
    };
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const QString path = matrixtest::PathIn(dir, c.file);
        ASSERT_TRUE(p9ktest::WriteFile(path.toStdString(), c.opening));
        ASSERT_EQ(::truncate(path.toStdString().c_str(), c.size), 0);
        CMatrixSpy spy;
        QString header = QStringLiteral("x");
        if (QString::fromLatin1(c.file).endsWith(QLatin1String(".s2p"))) {
            CSimpleMatrix m;
            EXPECT_EQ(LoadTouchstone(path, &m, &header, nullptr), c.expected);
            EXPECT_EQ(m.Rows(), 0u);
        } else {
            EXPECT_EQ(LoadCustomMatrixFromFile(&spy, path, &header, 0, false), c.expected);
            EXPECT_EQ(spy.SetSizeCalls, 0);
        }
        EXPECT_EQ(header, QStringLiteral("x"));
    }
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 16L * 1024) << "KiB";
}

// Under the byte cap a file could still hold tens of millions of rows or
// one line of tens of millions of values. Rows (a million, the most the
// matrix editor holds) and values per line (1024; a Touchstone line holds
// at most 9) are counted before anything is sized or kept: a file with more
// is refused like one over the byte cap, and a file at the caps is read.
TEST(MatrixReader, RowsAndValuesPerLineOverTheCapsAreRefusedBeforeAnyIsKept) {
    TempFolder dir;
    using p9ktest::Repeated;
    const std::string options = "# GHz S MA R 50\n";
    struct Case {
        const char* file;
        std::string text;
        int expected;
        unsigned cols, rows;
    };
    const Case cases[] = {
        {"wide.txt", Repeated("1 ", 1025) + "\n", -1, 0, 0},
        {"widest.txt", Repeated("1 ", 1024) + "\n", 0, 1024, 1},
        {"rows.csv", Repeated("1,2\n", 1000001), -1, 0, 0},
        {"most.txt", Repeated("1\n", 1000000), 0, 1, 1000000},
        {"rows.s2p", options + Repeated("1 0.5 0\n", 1000001), -1, 0, 0},
        {"most.s1p", options + Repeated("1 0.5 0\n", 1000000), 0, 3, 1000000},
        {"wide.s2p", options + Repeated("1 ", 10) + "\n", -5, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const QString path = matrixtest::PathIn(dir, c.file);
        ASSERT_TRUE(p9ktest::WriteFile(path.toStdString(), c.text));
        QString header = QStringLiteral("x");
        if (path.contains(QLatin1String(".s"))) {
            CSimpleMatrix m;
            EXPECT_EQ(LoadTouchstone(path, &m, &header, nullptr), c.expected);
            EXPECT_EQ(m.Cols(), c.cols);
            EXPECT_EQ(m.Rows(), c.rows);
        } else {
            CMatrixSpy spy;
            EXPECT_EQ(LoadCustomMatrixFromFile(&spy, path, &header, 0, false), c.expected);
            EXPECT_EQ(spy.SetSizeCalls, c.expected == 0 ? 1 : 0);
            EXPECT_EQ(spy.Cols(), c.cols);
            EXPECT_EQ(spy.Rows(), c.rows);
            if (c.expected != 0) {
                EXPECT_EQ(header, QStringLiteral("x"));
            }
        }
    }
}

// The shapes that cost thirty times their size, at a scale a test affords:
// one line of ten million values and four million Touchstone rows are
// refused within a few times the file's own size.
TEST(MatrixReader, FilesExpandingFarPastTheirSizeAreRefusedInBoundedMemory) {
    TempFolder dir;
    struct Case {
        const char* file;
        std::string head, line;
        size_t count;
    };
    const Case cases[] = {
        {"wide.txt", "", "1 ", 10000000},
        {"rows.s2p", "# GHz S MA R 50\n", "1 0.5 0\n", 4000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const QString path = matrixtest::PathIn(dir, c.file);
        ASSERT_TRUE(p9ktest::WriteFile(path.toStdString(), c.head + p9ktest::Repeated(c.line, c.count)));
        const long fileKiB = long((c.head.size() + c.line.size() * c.count) / 1024);
        CSimpleMatrix m;
        ASSERT_TRUE(p9ktest::ResetPeak());
        const long before = p9ktest::StatusKiB("VmRSS");
        const int result = path.endsWith(QLatin1String(".s2p"))
                               ? LoadTouchstone(path, &m, nullptr, nullptr)
                               : LoadCustomMatrixFromFile(&m, path, nullptr, 0, false);
        const long grown = p9ktest::StatusKiB("VmHWM") - before;
        EXPECT_EQ(result, -1);
        EXPECT_EQ(m.Rows(), 0u);
        EXPECT_LT(grown, 4 * fileKiB + p9ktest::kSanitizerSlackKiB) << "KiB";
    }
}

// A file under the byte cap whose "#CRC" line is nearly all of it, of
// digits (the right digest then more), of letters that are decoded from the
// code page, or of blanks around too many digits: no digest is that long,
// so the file is refused at once, in little more than its own bytes (the
// line is neither decoded nor copied); so is such a text handed over
// already decoded.
TEST(MatrixReader, AChecksumLineOfNearlyTheWholeFileIsRefusedInLittleMoreThanTheFile) {
    TempFolder dir;
    const std::string crc = ReaderFileWithCrc();
    const std::string rows = crc.substr(0, crc.find("#CRC"));
    const std::string digest = crc.substr(crc.find("#CRC ") + 5);
    constexpr std::size_t kLine = std::size_t(40) << 20;
    const struct {
        const char* name;
        std::string line;
    } cases[] = {
        {"digits", "#CRC " + digest + std::string(kLine, '7')},
        {"code page letters", "#CRC " + std::string(kLine, '\xDF')},
        {"blanks around digits", std::string(kLine / 4, ' ') + "#CRC" + std::string(kLine / 4, '\t') +
                                     std::string(kLine / 4, 'A') + std::string(kLine / 4, ' ')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            const std::string text = rows + c.line + "\n";
            const long fileKiB = long(text.size() / 1024);
            p9ktest::WriteFile(dir.File("long.txt"), text);
            CSimpleMatrix m;
            ASSERT_TRUE(p9ktest::ResetPeak());
            const long before = p9ktest::StatusKiB("VmRSS");
            EXPECT_EQ(
                LoadCustomMatrixFromFile(&m, matrixtest::PathIn(dir, "long.txt"), nullptr, mfCRC, false), -2);
            const long grown = p9ktest::StatusKiB("VmHWM") - before;
            EXPECT_EQ(m.Rows(), 0u);
            EXPECT_LT(grown, fileKiB + 16 * 1024 + p9ktest::kSanitizerSlackKiB) << "KiB, file " << fileKiB;
        }
        {
            const QString text = AtoU(rows + c.line + "\n");
            CSimpleMatrix m;
            ASSERT_TRUE(p9ktest::ResetPeak());
            const long before = p9ktest::StatusKiB("VmRSS");
            EXPECT_EQ(ReadMatrixText(&m, text, nullptr, mfCRC, false), -2);
            const long grown = p9ktest::StatusKiB("VmHWM") - before;
            EXPECT_EQ(m.Rows(), 0u);
            EXPECT_LT(grown, 16 * 1024 + p9ktest::kSanitizerSlackKiB) << "KiB";
        }
    }
}

// A header line of nearly the whole file, of each kind a reader keeps as
// text (a name, a comment of code page letters, a bracketed line after a
// short one, an ENR key, a checksummed file's comment, a detector table's
// name and version lines, a Touchstone comment) or hashes and passes over (a
// title of code page letters, or of commas, which the values' separators
// change; a Touchstone title): a kept line reads back whole, and the read costs the file's bytes,
// the header handed back (two bytes a character) and, for a line whose commas
// are changed, that line once; no other copies.
TEST(MatrixReader, AHeaderLineOfNearlyTheWholeFileCostsTheFileAndTheHeaderAlone) {
    TempFolder dir;
    constexpr std::size_t kLine = std::size_t(24) << 20;
    enum class Reader { File, FileWithoutHeader, Detector, Touchstone };
    // The file: head, kLine times the byte fill, tail; or, when written, a
    // checksummed table of two rows with that header, as the writer makes it.
    struct File {
        const char* name;
        std::string head;
        char fill;
        std::string tail;
        bool written = false;
    };
    // The header expected: before, kLine times character, after (and the
    // checksum line of a written file); none (nullptr) when the line is not
    // kept: the header is then empty, or a written file's checksum line.
    struct Header {
        const char* before;
        char16_t character;
        const char* after;
    };
    const struct {
        const char* what;
        File file;
        Reader reader;
        unsigned flags;
        // Bytes kept beyond the file for each byte of the line.
        long copies;
        Header header;
    } cases[] = {
        {"name line", {"a.txt", "#NAME ", 'x', "\n1 2\n3 4\n"}, Reader::File, 0, 2, {"#NAME ", u'x', ""}},
        {"comment of code page letters",
         {"b.txt", "!", '\xDF', "\n1 2\n"},
         Reader::File,
         0,
         2,
         {"!", u'Я', ""}},
        {"bracketed line after a short one",
         {"c.NGD", "#VERSION 3\n[", 'x', "]\n1 2\n"},
         Reader::File,
         0,
         2,
         {"#VERSION 3\n[", u'x', "]"}},
        {"ENR key line",
         {"d.ENR", "[Filetype ENR]\n[Version 1.0]\n[Model ", 'x', "]\n2 GHz 5.1\n"},
         Reader::File,
         0,
         2,
         {"[Модель ", u'x', "]"}},
        {"checksummed comment", {"e.txt", "!", 'x', "", true}, Reader::File, mfCRC, 2, {"!", u'x', ""}},
        // Rows enough before it that their digest is under way when it comes.
        {"checksummed comment after rows",
         {"k.txt", p9ktest::Repeated("1 2\n", 100000) + "!", 'x', "", true},
         Reader::File,
         mfCRC,
         2,
         {"!", u'x', ""}},
        {"no header asked for", {"f.txt", "#NAME ", 'x', "\n1 2\n"}, Reader::FileWithoutHeader, 0, 0, {}},
        {"detector name line",
         {"g.DET", "#NAME ", 'x', "\n1 2\n3 4\n"},
         Reader::Detector,
         0,
         2,
         {"#NAME ", u'x', ""}},
        {"detector version line",
         {"h.DET", "#VERSION 0 ", 'x', "\n1 2\n"},
         Reader::Detector,
         0,
         2,
         {"#VERSION 0 ", u'x', ""}},
        {"checksummed detector name line",
         {"i.DET", "#VERSION 3\n#NAME ", 'x', "", true},
         Reader::Detector,
         0,
         2,
         {"#VERSION 3\n#NAME ", u'x', ""}},
        {"Touchstone comment",
         {"j.s1p", "!", 'x', "\n# GHz S MA R 50\n1 0.5 0\n"},
         Reader::Touchstone,
         0,
         2,
         {"!", u'x', ""}},
        {"title of code page letters", {"l.txt", "", '\xDF', "\n1 2\n"}, Reader::File, 0, 0, {}},
        {"Touchstone title",
         {"p.s1p", "", 'T', "\n# GHz S MA R 50\n1 0.5 0\n"},
         Reader::Touchstone,
         0,
         0,
         {}},
        {"checksummed title of code page letters",
         {"m.txt", "", '\xDF', "", true},
         Reader::File,
         mfCRC,
         0,
         {}},
        {"title of commas", {"n.txt", "T", ',', "\n1 2\n"}, Reader::File, 0, 1, {}},
        {"ENR title of commas",
         {"o.ENR", "[Filetype ENR]\n[Version 1.0]\nT", ',', "\n2 GHz 5.1\n"},
         Reader::File,
         0,
         1,
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QString after = QString::fromUtf8(c.header.after ? c.header.after : "");
        QString checksumLine;
        long fileKiB = 0;
        {
            std::string text = c.file.head + std::string(kLine, c.file.fill) + c.file.tail;
            if (c.file.written) {
                const CSimpleMatrix rows = matrixtest::Table({{1, 2.5}, {3, 4}});
                const QString header = AtoU(text);
                text.clear();
                ASSERT_EQ(WriteMatrixText(&rows, text, header, mfCRC), 0);
                checksumLine = QString::fromLatin1(text.substr(text.find("#CRC ")));
                after += u'\n' + checksumLine;
            }
            ASSERT_TRUE(p9ktest::WriteFile(dir.File(c.file.name), text));
            fileKiB = long(text.size() / 1024);
        }
        const QString path = matrixtest::PathIn(dir, c.file.name);
        CSimpleMatrix m;
        QString header;
        ASSERT_TRUE(p9ktest::ResetPeak());
        const long before = p9ktest::StatusKiB("VmRSS");
        const int result = c.reader == Reader::Detector     ? LoadDetectorChar(&m, path, &header, false)
                           : c.reader == Reader::Touchstone ? LoadTouchstone(path, &m, &header, nullptr)
                           : c.reader == Reader::File
                               ? LoadCustomMatrixFromFile(&m, path, &header, c.flags, false)
                               : LoadCustomMatrixFromFile(&m, path, nullptr, c.flags, false);
        const long grown = p9ktest::StatusKiB("VmHWM") - before;
        EXPECT_EQ(result, 0);
        EXPECT_GT(m.Rows(), 0u);
        const long copiesKiB = c.copies * long(kLine / 1024);
        EXPECT_LT(grown, fileKiB + copiesKiB + 16 * 1024 + p9ktest::kSanitizerSlackKiB)
            << "KiB, file " << fileKiB << ", copies " << copiesKiB;
        if (c.reader == Reader::FileWithoutHeader)
            continue;
        if (!c.header.before) {
            EXPECT_EQ(header, checksumLine);
            continue;
        }
        const QString first = QString::fromUtf8(c.header.before);
        EXPECT_EQ(header.size(), first.size() + qsizetype(kLine) + after.size());
        EXPECT_TRUE(header.startsWith(first)) << header.left(40).toStdString();
        EXPECT_TRUE(header.endsWith(after)) << header.right(100).toStdString();
        const QChar character(c.header.character);
        EXPECT_EQ(header.count(character),
                  qsizetype(kLine) + first.count(character) + after.count(character));
    }
}

TEST(MatrixReader, MatrixOfTheCountedSizeIsNotResized) {
    TempFolder dir;
    p9ktest::WriteFile(dir.File("a.txt"), "1 2\n3 4\n");
    CMatrixSpy spy;
    spy.SetSize(2, 2);
    spy.SetSizeCalls = 0;
    EXPECT_EQ(LoadCustomMatrixFromFile(&spy, matrixtest::PathIn(dir, "a.txt"), nullptr, 0, false), 0);
    EXPECT_EQ(spy.SetSizeCalls, 0);
    EXPECT_EQ(spy.GetValue(1, 1), 4);
}

TEST(MatrixReader, TargetKeepingFewerRowsIsNotWrittenPastThem) {
    TempFolder dir;
    std::string text;
    for (int r = 0; r < 10; ++r)
        text += std::to_string(r) + " " + std::to_string(r * 10) + "\n";
    p9ktest::WriteFile(dir.File("a.txt"), text);
    CMatrixSpy capped(4);
    EXPECT_EQ(LoadCustomMatrixFromFile(&capped, matrixtest::PathIn(dir, "a.txt"), nullptr, 0, false), 0);
    EXPECT_EQ(capped.OutOfBounds, 0);
    EXPECT_EQ(capped.Rows(), 4u);
    EXPECT_EQ(capped.GetValue(1, 3), 30);
}

// A file of more values than the reader keeps from its count: rows before
// and after that point, between marker and blank lines, read as written.
TEST(MatrixReader, LongFileReadsEveryRowAsWritten) {
    TempFolder dir;
    constexpr unsigned kRows = 1000000;
    std::string text = "#head\n\n";
    for (unsigned r = 0; r < kRows; ++r) {
        text += std::to_string(r) + " -" + std::to_string(r % 7) + ".5 1e-3 2E2 7\n";
        if (r % 100000 == 0)
            text += "!mark\n\n";
    }
    p9ktest::WriteFile(dir.File("a.txt"), text);
    CSimpleMatrix m;
    QString header;
    ASSERT_EQ(LoadCustomMatrixFromFile(&m, matrixtest::PathIn(dir, "a.txt"), &header, 0, false), 0);
    ASSERT_EQ(m.Cols(), 5u);
    ASSERT_EQ(m.Rows(), kRows);
    unsigned wrong = 0;
    for (unsigned r = 0; r < kRows; ++r)
        wrong += m.GetValue(0, r) != r || m.GetValue(1, r) != -(r % 7 + 0.5) || m.GetValue(2, r) != 0.001 ||
                 m.GetValue(3, r) != 200 || m.GetValue(4, r) != 7;
    EXPECT_EQ(wrong, 0u);
    EXPECT_TRUE(header.startsWith(QStringLiteral("#head\n!mark\n!mark")));
}

// Marker lines, few or more than any header has, between the rows or above
// them in a checked file, with the matrix read or the header alone: the
// header holds every marker line in the order written (a checked file's
// ending with its checksum line) and the rows come back as written.
TEST(MatrixReader, EveryMarkerLineIsInTheHeader) {
    TempFolder dir;
    for (const unsigned markers : {3u, 6000u}) {
        const unsigned rows = markers * 2;
        CSimpleMatrix source;
        source.SetSize(2, rows);
        std::string between, marks;
        for (unsigned r = 0; r < rows; ++r) {
            source.SetValue(0, r, r);
            source.SetValue(1, r, -0.5 * r);
            if (r % 2 == 0) {
                const std::string mark = (r % 4 == 0 ? "#m" : "!m") + std::to_string(r);
                between += "  " + mark + " \n";
                marks += (marks.empty() ? "" : "\n") + mark;
            }
            between += std::to_string(r) + "\t" + std::to_string(-0.5 * r) + "\n";
        }
        std::string checked;
        ASSERT_EQ(WriteMatrixText(&source, checked, QString::fromStdString(marks), mfCRC), 0);
        const std::string crcLine = checked.substr(checked.find("\n#CRC") + 1);
        ASSERT_EQ(crcLine.size(), 5 + 64u);
        struct Case {
            const char* what;
            std::string file;
            unsigned flags;
            std::string header;
        };
        const Case cases[] = {
            {"between the rows", between, 0, marks},
            {"above the rows, checked", checked + "\n#after\n", mfCRC, marks + "\n" + crcLine},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(markers) + " markers " + c.what);
            p9ktest::WriteFile(dir.File("m.txt"), c.file);
            CSimpleMatrix m;
            QString header;
            ASSERT_EQ(LoadCustomMatrixFromFile(&m, matrixtest::PathIn(dir, "m.txt"), &header, c.flags, false),
                      0);
            EXPECT_TRUE(header == QString::fromStdString(c.header));
            ASSERT_EQ(m.Rows(), rows);
            unsigned wrong = 0;
            for (unsigned r = 0; r < rows; ++r)
                wrong += m.GetValue(0, r) != r || m.GetValue(1, r) != -0.5 * r;
            EXPECT_EQ(wrong, 0u);
            QString alone;
            ASSERT_EQ(
                LoadCustomMatrixFromFile(nullptr, matrixtest::PathIn(dir, "m.txt"), &alone, c.flags, false),
                0);
            EXPECT_TRUE(alone == QString::fromStdString(c.header));
        }
    }
}

// A checksummed file of many megabytes (its digest worked out in many
// pieces, more than wait to be hashed at once) is verified whole: as
// written it reads back every value; one digit changed anywhere, early, in
// the middle or in the last row, fails the check, and with a failed check
// accepted still fills the matrix.
TEST(MatrixReader, LongChecksummedFileIsVerifiedWhole) {
    TempFolder dir;
    constexpr unsigned kRows = 200000;
    CSimpleMatrix source;
    source.SetSize(3, kRows);
    for (unsigned r = 0; r < kRows; ++r) {
        source.SetValue(0, r, r);
        source.SetValue(1, r, 0.25 * (r % 13));
        source.SetValue(2, r, -1.5);
    }
    std::string text;
    ASSERT_EQ(WriteMatrixText(&source, text, QStringLiteral("#VERSION 3"), mfCRC), 0);
    ASSERT_GT(text.size(), 2u << 20);
    p9ktest::WriteFile(dir.File("good.txt"), text);
    CSimpleMatrix m;
    ASSERT_EQ(LoadCustomMatrixFromFile(&m, matrixtest::PathIn(dir, "good.txt"), nullptr, mfCRC, false), 0);
    ASSERT_EQ(m.Rows(), kRows);
    unsigned wrong = 0;
    for (unsigned r = 0; r < kRows; ++r)
        for (unsigned c = 0; c < 3; ++c)
            wrong += m.GetValue(c, r) != source.GetValue(c, r);
    EXPECT_EQ(wrong, 0u);
    // Rows whose first value (the row number, ending in 7) gets an 8.
    for (const unsigned row : {17u, 100007u, kRows - 3}) {
        SCOPED_TRACE(row);
        std::string changed = text;
        const std::size_t at = changed.find("\n" + std::to_string(row) + "\t");
        ASSERT_NE(at, std::string::npos);
        changed[at + std::to_string(row).size()] = '8';
        p9ktest::WriteFile(dir.File("changed.txt"), changed);
        CSimpleMatrix n;
        EXPECT_EQ(LoadCustomMatrixFromFile(&n, matrixtest::PathIn(dir, "changed.txt"), nullptr, mfCRC, false),
                  -2);
        EXPECT_EQ(n.Rows(), 0u);
        EXPECT_EQ(LoadCustomMatrixFromFile(&n, matrixtest::PathIn(dir, "changed.txt"), nullptr, mfCRC, true),
                  -2);
        ASSERT_EQ(n.Rows(), kRows);
        EXPECT_EQ(n.GetValue(0, row), row + 1);
    }
}

TEST(MatrixReader, RoundTripsOverFlagsAndScrambling) {
    TempFolder dir;
    std::mt19937 gen(7);
    std::uniform_real_distribution<double> value(-1e6, 1e6);
    matrixtest::Rows rows(9, std::vector<double>(4));
    for (auto& row : rows)
        for (double& v : row)
            v = value(gen) * std::pow(10.0, static_cast<int>(gen() % 40) - 20);
    rows[2][1] = NAN;
    rows[3][2] = -INFINITY;
    const CSimpleMatrix source = matrixtest::Table(rows);
    const QString header = QStringLiteral("#Параметр 1\n!Проверка ёЁ №\n[Раздел]");
    const unsigned all[] = {mfCRC, mfScrambled, mfComma, mfNoBlankLine, mfCRLF, mfCommaSpace};
    for (unsigned mask = 0; mask < 64; ++mask) {
        unsigned flags = 0;
        for (unsigned b = 0; b < 6; ++b)
            if (mask & (1u << b))
                flags |= all[b];
        const QString name = matrixtest::PathIn(dir, "round" + std::to_string(mask) + ".txt");
        ASSERT_EQ(SaveCustomMatrixToFile(&source, name, header, flags), 0);
        CSimpleMatrix back;
        QString headerBack;
        const unsigned readFlags = flags | ((flags & mfCommaSpace) ? unsigned(mfComma) : 0u);
        ASSERT_EQ(LoadCustomMatrixFromFile(&back, name, &headerBack, readFlags, false), 0)
            << "flags " << flags;
        ASSERT_EQ(back.Cols(), 4u) << "flags " << flags;
        ASSERT_EQ(back.Rows(), 9u) << "flags " << flags;
        for (unsigned r = 0; r < 9; ++r) {
            for (unsigned c = 0; c < 4; ++c) {
                char text[40];
                std::snprintf(text, sizeof text, "%.13g", rows[r][c]);
                const double expected = std::strtod(text, nullptr);
                if (std::isnan(expected))
                    EXPECT_TRUE(std::isnan(back.GetValue(c, r)));
                else
                    EXPECT_EQ(back.GetValue(c, r), expected) << "flags " << flags << " at " << c << "," << r;
            }
        }
        QString expectedHeader = header;
        if (flags & mfCRC) {
            const std::string file = p9ktest::ReadFile(name.toStdString());
            std::string plain = file;
            if (flags & mfScrambled)
                ScrambleMatrixBytes(plain);
            expectedHeader += QStringLiteral("\n") + QString::fromStdString(plain.substr(plain.find("#CRC")));
        }
        EXPECT_EQ(headerBack, expectedHeader) << "flags " << flags;
    }
}

// The reader checks the digest over the file's own bytes, the writer over
// the header's encoding: every byte of the code page must come out the same.
TEST(MatrixReader, ChecksumCoversEveryByteOfTheCodePage) {
    TempFolder dir;
    std::string bytes = "#";
    for (int b = 0x80; b <= 0xFF; ++b)
        bytes.push_back(static_cast<char>(b));
    bytes += "x\n!\x01\x1F\x7F";
    const QString header = AtoU(bytes);
    const CSimpleMatrix source = matrixtest::Table({{1, 2}, {3, 4}});
    const QString name = matrixtest::PathIn(dir, "all.txt");
    ASSERT_EQ(SaveCustomMatrixToFile(&source, name, header, mfCRC), 0);
    const std::string file = p9ktest::ReadFile(name.toStdString());
    ASSERT_NE(file.find(bytes), std::string::npos);
    const QString expectedHeader = header + QStringLiteral("\n") + AtoU(file.substr(file.find("#CRC")));
    CSimpleMatrix fromFile, fromText;
    QString headerFromFile, headerFromText;
    EXPECT_EQ(LoadCustomMatrixFromFile(&fromFile, name, &headerFromFile, mfCRC, false), 0);
    EXPECT_EQ(ReadMatrixText(&fromText, AtoU(file), &headerFromText, mfCRC, false), 0);
    EXPECT_EQ(headerFromFile, expectedHeader);
    EXPECT_EQ(headerFromText, expectedHeader);
    EXPECT_EQ(fromFile.GetValue(1, 1), 4);
    EXPECT_EQ(fromText.GetValue(1, 1), 4);
}

TEST(GetParameter, FirstMatchingLineByPrefix) {
    struct Case {
        const char* text;
        const char* name;
        const char* expected;
    };
    const Case cases[] = {
        {"#VERSION 3\n#VERSION 0", "VERSION", "3"},
        {"", "VERSION", "default"},
        {"#VERSIONS 2", "VERSION", "S 2"},
        {"#VERSION3", "VERSION", "3"},
        {"#version 3", "VERSION", "default"},
        {" #VERSION 3\n!VERSION 4\n##VERSION 5", "VERSION", "default"},
        {"#VERSION 3", "", "default"},
        {"!x\n\n#Temp \t 21.5 \r\n#VERSION 1", "Temp", "21.5"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(
            GetParameter(QString::fromUtf8(c.text), QString::fromUtf8(c.name), QStringLiteral("default")),
            QString::fromUtf8(c.expected))
            << c.text;
}
