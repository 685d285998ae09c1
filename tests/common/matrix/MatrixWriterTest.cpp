// The matrix file writer: layout byte for byte, the "#CRC" line against an
// independent GOST R 34.11-94 implementation, and failures that lose nothing.
#include "MatrixTables.h"
#include "dsp/PythonPeer.h"
#include "matrix/MatrixFile.h"
#include "matrix/SimpleMatrix.h"

#include <QString>
#include <filesystem>
#include <gtest/gtest.h>
#include <random>
#include <sys/stat.h>

using p9ktest::TempFolder;

namespace {
// Most layout cases share this table. Its second row brings out exponent form at both ends of the
// range: 0.000012345 is written as 1.2345e-05 and 1e20 as 1e+20.
const CSimpleMatrix kWriterExample = matrixtest::Table({{1, 2.5}, {0.000012345, 1e20}});

// Saves m under name and hands back the raw bytes of the file, so line ends can be compared too. A
// failed save is recorded but does not stop the caller, because ASSERT cannot be used in a
// function that returns a value.
std::string SavedMatrixFile(const TempFolder& dir, const char* name, const CSimpleMatrix& m,
                            const QString& header, unsigned flags) {
    const std::string path = dir.File(name);
    EXPECT_EQ(SaveCustomMatrixToFile(&m, QString::fromStdString(path), header, flags), 0);
    return p9ktest::ReadFile(path);
}
} // namespace

TEST(MatrixWriter, LayoutByteForByte) {
    // An empty expected text means that the file is still written, but is checked after the loop
    // instead of inside it.
    struct Case {
        const char* name;
        const char* header;
        unsigned flags;
        CSimpleMatrix matrix;
        std::string expected;
    };
    // With both comma flags set, the plain comma wins. The name table.CsV gets commas without a
    // flag, so the extension counts in any letter case. A header of nothing but blanks still
    // leaves one empty line, while a null or empty one leaves none. Numbers carry 13 significant
    // digits: 1234567890123 stays plain, but the 14-digit 12345678901234 becomes
    // 1.234567890123e+13. The "#CRC" line ends the file without a line end.
    const Case cases[] = {
        {"plain.txt", "word", 0, kWriterExample, "word\n\n1\t2.5\n1.2345e-05\t1e+20\n"},
        {"crlf.txt", "word", mfComma | mfCRLF | mfNoBlankLine, kWriterExample,
         "word\r\n1,2.5\r\n1.2345e-05,1e+20\r\n"},
        {"space.txt", "", mfCommaSpace, kWriterExample, "1, 2.5\n1.2345e-05, 1e+20\n"},
        {"both.txt", "", mfComma | mfCommaSpace, kWriterExample, "1,2.5\n1.2345e-05,1e+20\n"},
        {"table.CsV", "", 0, kWriterExample, "1,2.5\n1.2345e-05,1e+20\n"},
        {"null.txt", nullptr, 0, kWriterExample, "1\t2.5\n1.2345e-05\t1e+20\n"},
        {"blank.txt", "  \r\n\t\n", 0, kWriterExample, "\n1\t2.5\n1.2345e-05\t1e+20\n"},
        {"digits.txt", "", 0, matrixtest::Table({{0.1, 1.0 / 3}, {1234567890123.0, 12345678901234.0}}),
         "0.1\t0.3333333333333\n1234567890123\t1.234567890123e+13\n"},
        {"nonfinite.txt", "", 0, matrixtest::Table({{NAN, INFINITY, -INFINITY}}), "nan\tinf\t-inf\n"},
        {"crc.txt", "#VERSION 3", mfCRC, kWriterExample,
         "#VERSION 3\n\n1\t2.5\n1.2345e-05\t1e+20\n\n#CRC "
         "CC63F95B480AF37769A04C70CA7F7BBFAA492EB9727A78DD916A437CC113460B"},
        {"oldcrc.txt", "  #CRC 0123\r\nparam  ", mfCRC, kWriterExample, ""},
    };
    TempFolder dir;
    for (const Case& c : cases) {
        // A null pointer becomes a null QString, which is a different input from the empty string
        // of the other rows.
        const QString header = c.header ? QString::fromUtf8(c.header) : QString();
        const std::string text = SavedMatrixFile(dir, c.name, c.matrix, header, c.flags);
        if (c.expected.empty())
            continue;
        EXPECT_EQ(text, c.expected) << c.name;
    }
    // An old checksum line is left out of the header and out of the digest.
    const std::string old = p9ktest::ReadFile(dir.File("oldcrc.txt"));
    // The "#CRC 0123" line is gone, and so are the blanks around "param".
    EXPECT_TRUE(old.starts_with("param\n\n1\t2.5\n")) << old;
    std::string same;
    // Writing the same table with the bare header "param" must give identical text. Since the
    // digest is part of that text, this also shows that the old line was not hashed.
    ASSERT_EQ(WriteMatrixText(&kWriterExample, same, QStringLiteral("param"), mfCRC), 0);
    EXPECT_EQ(old, same);
    // "\n#CRC " is 6 characters and the digest 64 hex digits, so the file has to end exactly 70
    // characters after the match.
    EXPECT_EQ(old.size(), old.find("\n#CRC ") + 6 + 64);
}

// The plain text is made without a file name, so it has tabs. The scrambled file is named s.csv,
// and matching that text after unscrambling proves that the extension did not bring in commas.
TEST(MatrixWriter, ScrambledFileIsTheTextXoredWithTheKeyAndNoCsvCommas) {
    TempFolder dir;
    const QString header = QStringLiteral("#Заголовок файла\n#Параметр 1");
    std::string plain;
    ASSERT_EQ(WriteMatrixText(&kWriterExample, plain, header, mfCRC), 0);
    std::string scrambled = SavedMatrixFile(dir, "s.csv", kWriterExample, header, mfCRC | mfScrambled);
    ASSERT_EQ(scrambled.size(), plain.size());
    EXPECT_NE(scrambled, plain);
    // XOR with the same key is its own inverse, so a second pass over the bytes restores the text
    // in place.
    ScrambleMatrixBytes(scrambled);
    EXPECT_EQ(scrambled, plain);
    EXPECT_NE(plain.find("1\t2.5"), std::string::npos);
}

// Covers a table with no rows and one with two rows of no columns. Both give -4 before anything is
// touched: the existing file, the output string and the folder stay as they were.
TEST(MatrixWriter, EmptyMatrixWritesNothing) {
    TempFolder dir;
    const std::string path = dir.File("keep.txt");
    // The old content is a marker, as is the "x" below: truncating or clearing the output before
    // the size check would change it.
    p9ktest::WriteFile(path, "old");
    for (const CSimpleMatrix& m : {matrixtest::Table({}), matrixtest::Table({{}, {}})}) {
        EXPECT_EQ(SaveCustomMatrixToFile(&m, QString::fromStdString(path), QStringLiteral("h"), mfCRC), -4);
        std::string text = "x";
        EXPECT_EQ(WriteMatrixText(&m, text, QStringLiteral("h"), 0), -4);
        EXPECT_EQ(text, "x");
    }
    EXPECT_EQ(p9ktest::ReadFile(path), "old");
    EXPECT_TRUE(matrixtest::TempFilesIn(dir.Path()).empty());
}

TEST(MatrixWriter, FailureToWriteOrReplaceIsReportedAndLeavesTheTarget) {
    TempFolder dir;
    // Missing folder: nothing can be created.
    EXPECT_EQ(
        SaveCustomMatrixToFile(&kWriterExample, QString::fromStdString(dir.File("no/such/file.txt")), {}, 0),
        -1);
    // The target is a folder: the temporary file is written but cannot replace it.
    const std::string target = dir.File("target");
    std::filesystem::create_directory(target);
    // With something inside it the folder cannot be replaced by a rename, and its content can be
    // checked afterwards.
    p9ktest::WriteFile(target + "/inside", "kept");
    EXPECT_EQ(SaveCustomMatrixToFile(&kWriterExample, QString::fromStdString(target), {}, 0), -1);
    EXPECT_EQ(p9ktest::ReadFile(target + "/inside"), "kept");
    // The temporary file has to be removed on the failure path too.
    EXPECT_TRUE(matrixtest::TempFilesIn(dir.Path()).empty());
}

// Twelve random tables are saved with a checksum, then a Python script recomputes each digest from
// the file alone. It hashes the trimmed, non-blank lines before "#CRC" without their line ends, so
// CR LF and blank lines must not affect the result.
TEST(MatrixWriter, ChecksumAgreesWithTheGostEnginePeer) {
    TempFolder dir;
    // The fixed seed makes a failing table come back on the next run.
    std::mt19937 gen(20240611);
    std::uniform_real_distribution<double> mantissa(-10, 10);
    std::uniform_int_distribution<int> exponent(-30, 30), count(1, 6);
    const QString headers[] = {
        QStringLiteral("#Детектор №%1\n!Комментарий: проверка\n[Раздел %1]"),
        QStringLiteral("#VERSION 3\n#Серийный номер %1\nЗаголовок без метки"),
        QStringLiteral("#Знаки вне кодовой страницы: 中文 %1 €"),
    };
    std::string files;
    for (int f = 0; f < 12; ++f) {
        // Gives 7 to 42 rows. The column count is drawn once per table, because Table takes its
        // width from the first row.
        std::vector<std::vector<double>> rows(static_cast<std::size_t>(count(gen) * 7));
        const int cols = count(gen);
        for (auto& row : rows)
            for (int c = 0; c < cols; ++c)
                row.push_back(mantissa(gen) * std::pow(10.0, exponent(gen)));
        const std::string name = "peer" + std::to_string(f) + ".txt";
        // CR LF alternates with each file and the blank line is dropped for every third one, so
        // over twelve files each of the three headers meets both kinds of line end.
        const unsigned flags =
            mfCRC | (f % 2 ? unsigned(mfCRLF) : 0u) | (f % 3 ? 0u : unsigned(mfNoBlankLine));
        SavedMatrixFile(dir, name.c_str(), matrixtest::Table(rows), headers[f % 3].arg(f), flags);
        files += " " + p9ktest::ShellQuote(dir.File(name));
    }
    const std::string out = peer::RunPython(dir, R"PY(
import ctypes, glob, sys
lib = ctypes.CDLL(glob.glob("/usr/lib/*/engines-3/gost.so")[0])
lib.init_gost_hash_ctx.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
lib.start_hash.argtypes = [ctypes.c_void_p]
lib.hash_block.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_size_t]
lib.finish_hash.argtypes = [ctypes.c_void_p, ctypes.c_char_p]
lib.done_gost_hash_ctx.argtypes = [ctypes.c_void_p]
box = ctypes.addressof(ctypes.c_char.in_dll(lib, "Gost28147_CryptoProParamSetC"))
for path in sys.argv[1:]:
    ctx = ctypes.create_string_buffer(4096)
    assert lib.init_gost_hash_ctx(ctx, box) == 1
    lib.start_hash(ctx)
    crc = b""
    for raw in open(path, "rb").read().split(b"\n"):
        line = raw.strip(b" \t\r\n")
        if not line:
            continue
        if line.startswith(b"#CRC"):
            crc = line[5:].strip()
            break
        lib.hash_block(ctx, line, len(line))
    out = ctypes.create_string_buffer(32)
    lib.finish_hash(ctx, out)
    lib.done_gost_hash_ctx(ctx)
    print("same" if out.raw.hex().upper().encode() == crc else "differs " + path)
)PY",
                                            files);
    // One "same" is due per file. A mismatch prints the path instead, which names the failing file
    // in the test output.
    std::string expected;
    for (int f = 0; f < 12; ++f)
        expected += "same\n";
    EXPECT_EQ(out, expected);
}
