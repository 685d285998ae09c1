// Detector characteristics of version 0 (axis column computed) and 3.
#include "MatrixTables.h"
#include "MatrixSpy.h"
#include "PeakMemory.h"
#include "TestFiles.h"
#include "matrix/DetectorChar.h"
#include "matrix/MatrixFile.h"
#include "matrix/SimpleMatrix.h"

#include <QString>
#include <cmath>
#include <gtest/gtest.h>

using p9ktest::TempFolder;

namespace {

// 3 columns, 200 rows: row r holds r, r + 0.5, -r.
std::string Table200(const char* header) {
    std::string text = header;
    // The middle column is made as text, r followed by ".5", so row 10 reads "10", "10.5" and
    // "-10", separated by tabs.
    for (int r = 0; r < 200; ++r)
        text += std::to_string(r) + "\t" + std::to_string(r) + ".5\t" + std::to_string(-r) + "\n";
    return text;
}
// "v3.DET": a checksummed version-3 table of 3 columns and 5 rows, row r
// holding r * 10 + c in column c.
bool SaveVersionThree(TempFolder& dir) {
    CSimpleMatrix source;
    source.SetSize(3, 5);
    // The last cell, column 2 of row 4, is 42; the tests look for this value and damage it.
    for (unsigned r = 0; r < 5; ++r)
        for (unsigned c = 0; c < 3; ++c)
            source.SetValue(c, r, r * 10.0 + c);
    return SaveCustomMatrixToFile(&source, matrixtest::PathIn(dir, "v3.DET"), QStringLiteral("#VERSION 3"),
                                  mfCRC) == 0;
}
} // namespace

TEST(DetectorChar, VersionZeroGetsTheAxisColumn) {
    TempFolder dir;
    // The four beginnings must all count as version 0: no header, the plain line, "#VERSIONS",
    // which is another word and so sets no version 2, and a version line with extra spaces after a
    // comment.
    for (const char* header : {"", "#VERSION 0\n\n", "#VERSIONS 2\n\n", "!comment\n#VERSION  0 \n\n"}) {
        p9ktest::WriteFile(dir.File("v0.DET"), Table200(header));
        CSimpleMatrix m;
        QString h;
        ASSERT_EQ(LoadDetectorChar(&m, matrixtest::PathIn(dir, "v0.DET"), &h, false), 0) << header;
        // The three columns of the file move one to the right, and the computed axis takes column
        // 0.
        ASSERT_EQ(m.Cols(), 4u);
        ASSERT_EQ(m.Rows(), 200u);
        // Row 0 of the axis is 0, and row r after it is 2^((r - 1) / 16) times
        // 0.298023223876953125. The value doubles every 16 rows: row 17 has twice the first step,
        // row 33 four times and row 161 1024 times, which is 305.17578125.
        EXPECT_EQ(m.GetValue(0, 0), 0.0);
        EXPECT_EQ(m.GetValue(0, 1), 0.298023223876953125);
        EXPECT_EQ(m.GetValue(0, 17), 0.59604644775390625);
        EXPECT_EQ(m.GetValue(0, 33), 4 * 0.298023223876953125);
        EXPECT_DOUBLE_EQ(m.GetValue(0, 2), std::pow(2.0, 1.0 / 16) * 0.298023223876953125);
        EXPECT_EQ(m.GetValue(0, 161), 305.17578125);
        EXPECT_EQ(m.GetValue(1, 199), 199);
        EXPECT_EQ(m.GetValue(2, 10), 10.5);
        EXPECT_EQ(m.GetValue(3, 10), -10);
    }
}

TEST(DetectorChar, VersionThreeIsCheckedAndKeptAsIs) {
    TempFolder dir;
    ASSERT_TRUE(SaveVersionThree(dir));
    CSimpleMatrix m;
    QString h;
    ASSERT_EQ(LoadDetectorChar(&m, matrixtest::PathIn(dir, "v3.DET"), &h, false), 0);
    EXPECT_EQ(m.Cols(), 3u);
    EXPECT_EQ(m.GetValue(2, 4), 42);
    EXPECT_TRUE(h.startsWith(QStringLiteral("#VERSION 3\n#CRC "))) << h.toStdString();

    std::string text = p9ktest::ReadFile(dir.File("v3.DET"));
    // Changes the first "42" in the file. That this is the cell and not two digits of the checksum
    // line is shown by the 43 read back below.
    text.replace(text.find("42"), 2, "43");
    p9ktest::WriteFile(dir.File("bad.DET"), text);
    CMatrixSpy spy;
    QString untouched = QStringLiteral("x");
    // With the last argument false a bad checksum leaves the matrix and the header alone.
    EXPECT_EQ(LoadDetectorChar(&spy, matrixtest::PathIn(dir, "bad.DET"), &untouched, false), -2);
    EXPECT_EQ(spy.SetSizeCalls, 0);
    EXPECT_EQ(untouched, QStringLiteral("x"));
    // With true the table and its header are loaded, yet the result is still -2. The code alone
    // therefore does not tell whether the matrix was filled.
    EXPECT_EQ(LoadDetectorChar(&m, matrixtest::PathIn(dir, "bad.DET"), &untouched, true), -2);
    EXPECT_EQ(m.GetValue(2, 4), 43);
    EXPECT_TRUE(untouched.startsWith(QStringLiteral("#VERSION 3\n#CRC ")));
}

TEST(DetectorChar, OtherVersionsAndBadTablesLeaveTheMatrix) {
    TempFolder dir;
    p9ktest::WriteFile(dir.File("v2.DET"), "#VERSION 2\n\n1 2\n");
    p9ktest::WriteFile(dir.File("ragged.DET"), "1 2 3\n1 2\n");
    for (const auto& [name, result] :
         {std::pair{"v2.DET", -5}, std::pair{"ragged.DET", -3}, std::pair{"none.DET", -1}}) {
        CMatrixSpy spy;
        QString h = QStringLiteral("x");
        // Accepting a bad checksum does not help here: an unsupported version, rows of unequal
        // length and a missing file are refused all the same, each with its own code.
        EXPECT_EQ(LoadDetectorChar(&spy, matrixtest::PathIn(dir, name), &h, true), result) << name;
        EXPECT_EQ(spy.SetSizeCalls, 0) << name;
        EXPECT_EQ(h, QStringLiteral("x")) << name;
    }
}

TEST(DetectorChar, TargetAlreadyOfTheSizeGetsItsAxisColumnToo) {
    TempFolder dir;
    p9ktest::WriteFile(dir.File("v0.DET"), "1 2\n3 4\n5 6\n");
    CMatrixSpy spy;
    spy.SetSize(3, 3);
    // The spy already has the final size, two file columns plus the axis. Clearing the counter
    // leaves only calls made by the load, and none is expected, so the axis must not depend on a
    // resize taking place.
    spy.SetSizeCalls = 0;
    ASSERT_EQ(LoadDetectorChar(&spy, matrixtest::PathIn(dir, "v0.DET"), nullptr, false), 0);
    EXPECT_EQ(spy.SetSizeCalls, 0);
    EXPECT_EQ(spy.GetValue(0, 0), 0.0);
    EXPECT_EQ(spy.GetValue(0, 1), 0.298023223876953125);
    EXPECT_EQ(spy.GetValue(0, 2), std::pow(2.0, 1.0 / 16) * 0.298023223876953125);
    EXPECT_EQ(spy.GetValue(2, 2), 6);
}

TEST(DetectorChar, TargetKeepingFewerRowsGetsTheAxisOnlyForThem) {
    TempFolder dir;
    p9ktest::WriteFile(dir.File("v0.DET"), Table200(""));
    CMatrixSpy capped(5);
    ASSERT_EQ(LoadDetectorChar(&capped, matrixtest::PathIn(dir, "v0.DET"), nullptr, false), 0);
    // The file has 200 rows and the target keeps 5, so the axis must be written for the rows the
    // target really has and not for the number asked for.
    EXPECT_EQ(capped.OutOfBounds, 0);
    EXPECT_EQ(capped.GetValue(0, 4), CNewDetectorMatrixConvertor::AxisValue(4));
}

TEST(DetectorChar, WrapperHidesTheFirstColumn) {
    CSimpleMatrix target;
    CNewDetectorMatrixConvertor wrapper(&target);
    // Over an empty target the count must stay 0: taking one from an unsigned 0 would give a huge
    // number of columns.
    EXPECT_EQ(wrapper.Cols(), 0u);
    EXPECT_EQ(wrapper.Rows(), 0u);
    EXPECT_EQ(wrapper.SetSize(2, 3), 0);
    // The wrapper asks the target for one column more than it was told, and its column c is column
    // c + 1 there: the 9.5 set at column 1 lands in column 2.
    EXPECT_EQ(target.Cols(), 3u);
    EXPECT_EQ(wrapper.Cols(), 2u);
    EXPECT_EQ(wrapper.SetValue(1, 2, 9.5), 0);
    EXPECT_EQ(target.GetValue(2, 2), 9.5);
    EXPECT_EQ(wrapper.GetValue(1, 2), 9.5);
    EXPECT_EQ(target.GetValue(0, 1), 0.298023223876953125);
    // A null matrix still reads and checks the file.
    TempFolder dir;
    p9ktest::WriteFile(dir.File("v0.DET"), "1 2\n");
    QString h = QStringLiteral("x");
    EXPECT_EQ(LoadDetectorChar(nullptr, matrixtest::PathIn(dir, "v0.DET"), &h, false), 0);
    // The header is replaced even without a matrix, and this file has no header lines, so it
    // becomes empty.
    EXPECT_EQ(h, QString());
}

// A version-3 table under the byte cap whose "#CRC" line is nearly all of
// it: the first read, which finds the version without checking the sum,
// refuses the line as the checked read does (no digest is that long)
// instead of decoding it into the header, so the table is refused in
// little more than its own bytes, the matrix and the header untouched, for
// either answer to a bad checksum.
TEST(DetectorChar, AChecksumLineOfNearlyTheWholeFileIsRefusedBeforeItIsDecoded) {
    TempFolder dir;
    ASSERT_TRUE(SaveVersionThree(dir));
    const std::string saved = p9ktest::ReadFile(dir.File("v3.DET"));
    const std::size_t at = saved.find("#CRC ");
    ASSERT_NE(at, std::string::npos);
    const std::string digest = saved.substr(at + 5, 64);
    constexpr std::size_t kLine = std::size_t(40) << 20;
    // The true digest stays at the front and 40 MiB of digits follow on the same line. The rows of
    // the table are dropped, since the load has to stop before it gets to them.
    const std::string text = saved.substr(0, at) + "#CRC " + digest + std::string(kLine, '7') + "\n";
    p9ktest::WriteFile(dir.File("long.DET"), text);
    const long fileKiB = long(text.size() / 1024);
    for (const bool acceptBadChecksum : {false, true}) {
        SCOPED_TRACE(acceptBadChecksum);
        CSimpleMatrix m;
        QString h = QStringLiteral("kept");
        ASSERT_TRUE(p9ktest::ResetPeak());
        // The peak is reset first and the present size read next, so only growth during the load
        // counts. The text built above is already in memory by then.
        const long before = p9ktest::StatusKiB("VmRSS");
        EXPECT_EQ(LoadDetectorChar(&m, matrixtest::PathIn(dir, "long.DET"), &h, acceptBadChecksum),
                  mfrCannotOpen);
        const long grown = p9ktest::StatusKiB("VmHWM") - before;
        EXPECT_EQ(m.Rows(), 0u);
        EXPECT_EQ(h, QStringLiteral("kept"));
        // As UTF-16 the line alone would take about 80 MiB, so decoding it would break a limit of
        // the file's 40 MiB plus 16, apart from the sanitizers' share.
        EXPECT_LT(grown, fileKiB + 16 * 1024 + p9ktest::kSanitizerSlackKiB) << "KiB, file " << fileKiB;
    }
}
