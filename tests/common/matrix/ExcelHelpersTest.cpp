// Excel export, read back by openpyxl as a peer.
#include "FifoRescue.h"
#include "FileLockHolder.h"
#include "InChild.h"
#include "MatrixTables.h"
#include "PeakMemory.h"
#include "core/KelMessageBox.h"
#include "PromptScript.h"
#include "dsp/PythonPeer.h"
#include "matrix/ExcelHelpers.h"
#include "matrix/SimpleMatrix.h"
#include "matrix/XlsxWorkbook.h"
#include "text/NumberText.h"

#include <QString>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using p9ktest::TempFolder;
using Torvel::PromptReply;
using Torvel::PromptRequest;
using Torvel::PromptScript;

namespace {

CSimpleMatrix XlsxSample() {
    CSimpleMatrix m;
    m.SetSize(3, 2);
    const double values[2][3] = {{1.5, 2.25, -3}, {1e-7, 12345.678, 0}};
    for (unsigned r = 0; r < 2; ++r)
        for (unsigned c = 0; c < 3; ++c)
            m.SetValue(c, r, values[r][c]);
    return m;
}

// Every cell of the first sheet as "coordinate|value|format" lines.
std::string XlsxCells(const TempFolder& dir, const std::string& file) {
    return peer::RunPython(dir, R"PY(
import sys, openpyxl
book = openpyxl.load_workbook(sys.argv[1])
sheet = book.worksheets[0]
for row in sheet.iter_rows():
    for cell in row:
        if cell.value is not None:
            print("%s|%r|%s" % (cell.coordinate, cell.value, cell.number_format))
)PY",
                           p9ktest::ShellQuote(file));
}
// A workbook made by openpyxl: a first sheet with a bold, filled title, a
// formula and an italic number where the matrix will go, and a second sheet.
void MakeOpenpyxlWorkbook(const TempFolder& dir, const std::string& file) {
    peer::RunPython(dir, R"PY(
import sys, openpyxl
from openpyxl.styles import Font, PatternFill
book = openpyxl.Workbook()
sheet = book.active
sheet.title = "Data"
sheet["A1"] = "title"
sheet["A1"].font = Font(bold=True)
sheet["A1"].fill = PatternFill("solid", fgColor="FFFF00")
sheet["B1"] = "=SUM(1,2)"
sheet["C3"] = 4
sheet["C3"].font = Font(italic=True)
sheet["F9"] = "keep"
other = book.create_sheet("Other")
other["A1"] = 42
other["B2"] = "=A1*2"
book.save(sys.argv[1])
)PY",
                    p9ktest::ShellQuote(file));
}

// Every cell of every sheet: "sheet!coordinate|value|format|bold|italic|fill".
std::string XlsxAllCells(const TempFolder& dir, const std::string& file) {
    return peer::RunPython(dir, R"PY(
import sys, openpyxl
book = openpyxl.load_workbook(sys.argv[1])
for sheet in book.worksheets:
    for row in sheet.iter_rows():
        for cell in row:
            if cell.value is not None:
                print("%s!%s|%r|%s|%s|%s|%s" % (sheet.title, cell.coordinate, cell.value, cell.number_format,
                      cell.font.b, cell.font.i, cell.fill.fgColor.rgb if cell.fill.fill_type else "-"))
)PY",
                           p9ktest::ShellQuote(file));
}

// The names of the workbook's parts, in their order.
std::string XlsxPartNames(const TempFolder& dir, const std::string& file) {
    return peer::RunPython(dir, R"PY(
import sys, zipfile
print(" ".join(zipfile.ZipFile(sys.argv[1]).namelist()))
)PY",
                           p9ktest::ShellQuote(file));
}

} // namespace

TEST(ExcelExport, IntoAnExistingWorkbookOnlyTheWrittenCellsChange) {
    TempFolder dir;
    const std::string file = dir.File("book.xlsx");
    MakeOpenpyxlWorkbook(dir, file);
    const std::string parts = XlsxPartNames(dir, file);
    const CSimpleMatrix m = XlsxSample();
    const int decimals[3] = {0, 3, -1};
    ASSERT_EQ(SaveCustomMatrixToXLSX(&m, QString::fromStdString(file), false, 2, 1, decimals), 0);
    // The matrix at its place with its formats (C3 keeps its italics); the
    // title, the formula, the far cell and the second sheet as they were.
    EXPECT_EQ(XlsxAllCells(dir, file), "Data!A1|'title'|General|True|False|00FFFF00\n"
                                       "Data!B1|'=SUM(1,2)'|General|False|False|-\n"
                                       "Data!B3|1.5|0|False|False|-\n"
                                       "Data!C3|2.25|0.000|False|True|-\n"
                                       "Data!D3|-3|General|False|False|-\n"
                                       "Data!B4|1e-07|0|False|False|-\n"
                                       "Data!C4|12345.678|0.000|False|False|-\n"
                                       "Data!D4|0|General|False|False|-\n"
                                       "Data!F9|'keep'|General|False|False|-\n"
                                       "Other!A1|42|General|False|False|-\n"
                                       "Other!B2|'=A1*2'|General|False|False|-\n");
    EXPECT_EQ(XlsxPartNames(dir, file), parts);
    EXPECT_TRUE(matrixtest::TempFilesIn(dir.Path()).empty());
    // Written again over itself, a new format reuses nothing it should not.
    const int more[3] = {2, 2, 2};
    ASSERT_EQ(SaveCustomMatrixToXLSX(&m, QString::fromStdString(file), false, 0, 0, more), 0);
    const std::string again = XlsxAllCells(dir, file);
    EXPECT_NE(again.find("Data!A1|1.5|0.00|True|False|00FFFF00\n"), std::string::npos) << again;
    EXPECT_NE(again.find("Data!B1|2.25|0.00|False|False|-\n"), std::string::npos) << again;
    EXPECT_NE(again.find("Other!B2|'=A1*2'"), std::string::npos) << again;
}

// What is not a sound workbook is refused and left byte for byte; the
// operator is asked, as for the other failures, with the file and why, and
// Cancel gives -1. A Retry after the file was replaced writes into it.
TEST(ExcelExport, ANonWorkbookOrADamagedOneIsLeftAsItWas) {
    TempFolder dir;
    const std::string good = dir.File("good.xlsx");
    MakeOpenpyxlWorkbook(dir, good);
    const std::string book = p9ktest::ReadFile(good);
    std::string badCrc = book;
    // A byte inside the first part's compressed data: its check fails.
    const auto byteAt = [&](std::size_t i) {
        return static_cast<std::size_t>(static_cast<unsigned char>(book[i]));
    };
    const std::size_t data = 30 + (byteAt(26) | byteAt(27) << 8) + (byteAt(28) | byteAt(29) << 8);
    badCrc[data + 5] = static_cast<char>(badCrc[data + 5] ^ 0x55);
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"text.xlsx", "not a workbook"},
        {"empty.xlsx", ""},
        {"half.xlsx", book.substr(0, book.size() / 2)},
        {"crc.xlsx", badCrc},
        {"zip.xlsx", std::string("PK\x05\x06") + std::string(18, '\0')}, // an empty archive
    };
    const CSimpleMatrix m = XlsxSample();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = dir.File(c.name);
        ASSERT_TRUE(p9ktest::WriteFile(file, c.bytes));
        PromptScript script;
        script.Reply(IDCANCEL);
        EXPECT_EQ(SaveCustomMatrixToXLSX(&m, QString::fromStdString(file), false, 0, 0, nullptr), -1);
        EXPECT_EQ(p9ktest::ReadFile(file), c.bytes);
        ASSERT_EQ(script.Count(), 1);
        EXPECT_EQ(script.Last().caption, QStringLiteral("Ошибка сохранения файла"));
        EXPECT_EQ(script.Last().text, QStringLiteral("Это не книга Excel или она повреждена: ") +
                                          QString::fromStdString(file) +
                                          QStringLiteral("\nПовторить попытку сохранения файла?"));
        EXPECT_EQ(script.Last().icon, Torvel::PromptIcon::Error);
    }
    {
        const std::string file = dir.File("text.xlsx");
        PromptScript script;
        script.ReplyWith([&](const PromptRequest&) {
            EXPECT_TRUE(p9ktest::WriteFile(file, book));
            PromptReply reply;
            reply.result = IDRETRY;
            return reply;
        });
        EXPECT_EQ(SaveCustomMatrixToXLSX(&m, QString::fromStdString(file), false, 0, 0, nullptr), 0);
        EXPECT_EQ(script.Count(), 1);
        EXPECT_NE(XlsxCells(dir, file).find("C2|0|"), std::string::npos) << XlsxCells(dir, file);
    }
    // Offsets that leave the sheet are the caller's fault, not the file's:
    // nothing is asked.
    {
        PromptScript script;
        script.Reply(IDCANCEL);
        EXPECT_EQ(SaveCustomMatrixToXLSX(&m, QString::fromStdString(good), false, -1, 0, nullptr), -1);
        EXPECT_EQ(SaveCustomMatrixToXLSX(&m, QString::fromStdString(good), false, 0, 16383, nullptr), -1);
        EXPECT_EQ(script.Count(), 0);
        EXPECT_EQ(p9ktest::ReadFile(good), book);
    }
    EXPECT_TRUE(matrixtest::TempFilesIn(dir.Path()).empty());
}

// The zip library loaded by another name for the life of the object.
class ZipLibraryChoice {
public:
    explicit ZipLibraryChoice(const char* name) { SetXlsxZipLibraryForTest(name); }
    ~ZipLibraryChoice() { SetXlsxZipLibraryForTest(kXlsxZipLibrary); }
    ZipLibraryChoice(const ZipLibraryChoice&) = delete;
    ZipLibraryChoice& operator=(const ZipLibraryChoice&) = delete;
};

TEST(ExcelExport, AMissingZipLibraryIsToldByNameAndTheFileLeftAsItWas) {
    TempFolder dir;
    const CSimpleMatrix m = XlsxSample();
    const std::string book = dir.File("book.xlsx");
    ASSERT_EQ(SaveCustomMatrixToXLSX(&m, QString::fromStdString(book), true, 0, 0, nullptr), 0);
    const std::string before = p9ktest::ReadFile(book);
    const std::string absent = dir.File("absent.xlsx");
    const struct {
        const char* name;
        std::string file;
        bool newWorkbook;
    } cases[] = {
        {"into an existing workbook", book, false},
        {"a new workbook over an existing one", book, true},
        {"a new workbook in a new file", absent, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            const ZipLibraryChoice missing("libminizip-absent.so.1");
            PromptScript script;
            script.Reply(IDCANCEL);
            EXPECT_EQ(
                SaveCustomMatrixToXLSX(&m, QString::fromStdString(c.file), c.newWorkbook, 0, 0, nullptr), -1);
            ASSERT_EQ(script.Count(), 1);
            EXPECT_EQ(script.Last().caption, QStringLiteral("Ошибка сохранения файла"));
            EXPECT_EQ(script.Last().text.toStdString(),
                      "Невозможно загрузить библиотеку libminizip-absent.so.1: " + c.file +
                          "\nПовторить попытку сохранения файла?");
            EXPECT_EQ(script.Last().icon, Torvel::PromptIcon::Error);
        }
        EXPECT_EQ(p9ktest::ReadFile(book), before);
        EXPECT_FALSE(std::filesystem::exists(absent));
    }
    // Once the library is there, a retry writes the workbook.
    {
        auto missing = std::make_unique<ZipLibraryChoice>("libminizip-absent.so.1");
        PromptScript script;
        script.ReplyWith([&](const PromptRequest&) {
            missing.reset();
            PromptReply reply;
            reply.result = IDRETRY;
            return reply;
        });
        EXPECT_EQ(SaveCustomMatrixToXLSX(&m, QString::fromStdString(absent), true, 0, 0, nullptr), 0);
        EXPECT_EQ(script.Count(), 1);
        EXPECT_NE(XlsxCells(dir, absent).find("C2|0|"), std::string::npos) << XlsxCells(dir, absent);
    }
    EXPECT_TRUE(matrixtest::TempFilesIn(dir.Path()).empty());
}

TEST(ExcelExport, IsAlwaysAvailableAndLeavesTheVersion) {
    int version = 77;
    EXPECT_TRUE(ExcelIsRegistered(&version));
    EXPECT_EQ(version, 77);
    EXPECT_TRUE(ExcelIsRegistered(nullptr));
}

TEST(ExcelExport, OffsetsAndNumberFormats) {
    TempFolder dir;
    const CSimpleMatrix m = XlsxSample();
    const int decimals[3] = {0, 3, -1};
    const std::string file = dir.File("out.xlsx");
    ASSERT_EQ(SaveCustomMatrixToXLSX(&m, QString::fromStdString(file), true, 2, 1, decimals), 0);
    EXPECT_EQ(XlsxCells(dir, file), "B3|1.5|0\nC3|2.25|0.000\nD3|-3|General\n"
                                    "B4|1e-07|0\nC4|12345.678|0.000\nD4|0|General\n");
    // The format codes of the file use "." whatever the user's decimal mark.
    Torvel::SetNumberFormat({QLatin1Char(','), QLatin1Char(' ')});
    ASSERT_EQ(SaveCustomMatrixToXLSX(&m, QString::fromStdString(file), true, 0, 0, decimals), 0);
    Torvel::UseSystemNumberFormat();
    EXPECT_EQ(XlsxCells(dir, file), "A1|1.5|0\nB1|2.25|0.000\nC1|-3|General\n"
                                    "A2|1e-07|0\nB2|12345.678|0.000\nC2|0|General\n");
    ASSERT_EQ(SaveCustomMatrixToXLSX(&m, QString::fromStdString(file), true, 0, 0, nullptr), 0);
    EXPECT_EQ(XlsxCells(dir, file), "A1|1.5|General\nB1|2.25|General\nC1|-3|General\n"
                                    "A2|1e-07|General\nB2|12345.678|General\nC2|0|General\n");
    EXPECT_TRUE(matrixtest::TempFilesIn(dir.Path()).empty());
}

TEST(ExcelExport, NonFiniteValuesBecomeTexts) {
    TempFolder dir;
    CSimpleMatrix m;
    m.SetSize(3, 1);
    m.SetValue(0, 0, NAN);
    m.SetValue(1, 0, INFINITY);
    m.SetValue(2, 0, -INFINITY);
    const std::string file = dir.File("nf.xlsx");
    ASSERT_EQ(SaveCustomMatrixToXLSX(&m, QString::fromStdString(file), true, 0, 0, nullptr), 0);
    EXPECT_EQ(XlsxCells(dir, file), "A1|'nan'|General\nB1|'inf'|General\nC1|'-inf'|General\n");
}

// Every value reads back as the very double written, also those whose
// shortest text needs seventeen digits (cut to sixteen, 0.1 + 0.2 read back
// as 0.3, 100.00000000000001 as 100 and the largest double as infinity),
// in a new workbook and written into an existing one.
TEST(ExcelExport, EveryDigitOfAValueIsKept) {
    TempFolder dir;
    CSimpleMatrix m;
    m.SetSize(4, 1);
    m.SetValue(0, 0, 0.1 + 0.2);
    m.SetValue(1, 0, 100.00000000000001);
    m.SetValue(2, 0, 1.7976931348623157e308);
    m.SetValue(3, 0, -2.2250738585072014e-308);
    const std::string file = dir.File("digits.xlsx");
    ASSERT_EQ(SaveCustomMatrixToXLSX(&m, QString::fromStdString(file), true, 0, 0, nullptr), 0);
    EXPECT_EQ(XlsxCells(dir, file),
              "A1|0.30000000000000004|General\nB1|100.00000000000001|General\n"
              "C1|1.7976931348623157e+308|General\nD1|-2.2250738585072014e-308|General\n");
    ASSERT_EQ(SaveCustomMatrixToXLSX(&m, QString::fromStdString(file), false, 1, 0, nullptr), 0);
    EXPECT_EQ(XlsxCells(dir, file),
              "A1|0.30000000000000004|General\nB1|100.00000000000001|General\n"
              "C1|1.7976931348623157e+308|General\nD1|-2.2250738585072014e-308|General\n"
              "A2|0.30000000000000004|General\nB2|100.00000000000001|General\n"
              "C2|1.7976931348623157e+308|General\nD2|-2.2250738585072014e-308|General\n");
}

TEST(ExcelExport, ANewWorkbookReplacesAnExistingFile) {
    TempFolder dir;
    const CSimpleMatrix m = XlsxSample();
    const std::string file = dir.File("old.xlsx");
    p9ktest::WriteFile(file, "not a workbook");
    EXPECT_EQ(SaveCustomMatrixToXLSX(&m, QString::fromStdString(file), false, 0, 0, nullptr), -1);
    EXPECT_EQ(p9ktest::ReadFile(file), "not a workbook");
    ASSERT_EQ(SaveCustomMatrixToXLSX(&m, QString::fromStdString(file), true, 0, 0, nullptr), 0);
    EXPECT_NE(XlsxCells(dir, file).find("A1|1.5|General"), std::string::npos);
    // A missing file is created also when no new workbook is asked for.
    ASSERT_EQ(
        SaveCustomMatrixToXLSX(&m, QString::fromStdString(dir.File("fresh.xlsx")), false, 0, 0, nullptr), 0);
    // Offsets that leave the sheet fail and leave nothing behind.
    EXPECT_EQ(SaveCustomMatrixToXLSX(&m, QString::fromStdString(dir.File("neg.xlsx")), true, -1, 0, nullptr),
              -1);
    EXPECT_FALSE(p9ktest::FileExists(dir.File("neg.xlsx")));
    EXPECT_TRUE(matrixtest::TempFilesIn(dir.Path()).empty());
}

TEST(ExcelExport, FileThatCannotBeCreatedAsksToRetry) {
    TempFolder dir;
    const CSimpleMatrix m = XlsxSample();
    const std::string folder = dir.File("later");
    const QString file = QString::fromStdString(folder + "/m.xlsx");
    {
        PromptScript script;
        script.Reply(IDCANCEL);
        EXPECT_EQ(SaveCustomMatrixToXLSX(&m, file, true, 0, 0, nullptr), -1);
        ASSERT_EQ(script.Count(), 1);
        const PromptRequest r = script.Last();
        EXPECT_EQ(r.caption, QStringLiteral("Ошибка сохранения файла"));
        EXPECT_TRUE(r.text.endsWith(QStringLiteral("\nПовторить попытку сохранения файла?")))
            << r.text.toStdString();
        // The reason names the missing folder.
        EXPECT_NE(r.text.indexOf(QString::fromStdString(": " + folder + "\n")), -1) << r.text.toStdString();
        EXPECT_EQ(r.icon, Torvel::PromptIcon::Error);
        EXPECT_FALSE(r.ButtonCaption(IDRETRY).isEmpty());
        EXPECT_FALSE(r.ButtonCaption(IDCANCEL).isEmpty());
    }
    {
        PromptScript script;
        script.ReplyWith([&](const PromptRequest&) {
            std::filesystem::create_directory(folder);
            PromptReply reply;
            reply.result = IDRETRY;
            return reply;
        });
        EXPECT_EQ(SaveCustomMatrixToXLSX(&m, file, true, 0, 0, nullptr), 0);
        EXPECT_EQ(script.Count(), 1);
    }
    EXPECT_NE(XlsxCells(dir, file.toStdString()).find("B2|12345.678|General"), std::string::npos);
    EXPECT_TRUE(matrixtest::TempFilesIn(folder).empty());
}

// With nobody to answer (the offscreen platform, no script), a workbook the
// export may not write is asked about once, and the export gives up: -1.
// The export runs in a child that an alarm ends should it ask again and
// again.
TEST(ExcelExportDeathTest, NobodyToAnswerTheRetryQuestionGivesUp) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TempFolder dir;
    const CSimpleMatrix m = XlsxSample();
    const std::string file = dir.File("read-only.xlsx");
    ASSERT_EQ(SaveCustomMatrixToXLSX(&m, QString::fromStdString(file), true, 0, 0, nullptr), 0);
    ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
    const std::string before = p9ktest::ReadFile(file);
    for (const bool newWorkbook : {false, true}) {
        SCOPED_TRACE(newWorkbook ? "new workbook" : "into the workbook");
        EXPECT_EXIT(
            {
                ::alarm(10);
                std::_Exit(
                    SaveCustomMatrixToXLSX(&m, QString::fromStdString(file), newWorkbook, 0, 0, nullptr) == -1
                        ? 0
                        : 1);
            },
            ::testing::ExitedWithCode(0), "^[^[]*\\[prompt\\] [^[]*$");
        EXPECT_EQ(p9ktest::ReadFile(file), before);
    }
}

// The export over targets it must respect. A read-only file, one another
// process holds locked or an office program's lock file stands beside, a
// FIFO, and a file in a read-only folder get the question naming the file,
// the lock file or the folder; Cancel gives -1 and leaves the file byte for
// byte (read-only is the mode's, root writing anything). A private workbook
// keeps its mode, a link is written through to the workbook it names; openpyxl
// reads the result.
TEST(ExcelExport, RespectsWhatItWritesInto) {
    TempFolder dir;
    const CSimpleMatrix m = XlsxSample();
    const std::string model = dir.File("model.xlsx");
    MakeOpenpyxlWorkbook(dir, model);
    const std::string book = p9ktest::ReadFile(model);
    const auto makeBook = [&](const std::string& path, mode_t mode) {
        ASSERT_TRUE(p9ktest::WriteFile(path, book));
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
    };
    const std::string readOnly = dir.File("read-only.xlsx"), locked = dir.File("locked.xlsx"),
                      office = dir.File("office.xlsx"), officeLock = dir.File(".~lock.office.xlsx#"),
                      closed = dir.File("closed"), inClosed = closed + "/book.xlsx",
                      flocked = dir.File("flocked.xlsx"), folder = dir.File("folder.xlsx");
    makeBook(readOnly, 0444);
    makeBook(locked, 0644);
    makeBook(office, 0644);
    makeBook(flocked, 0644);
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    ASSERT_TRUE(p9ktest::WriteFile(officeLock, ",someone,host,15.12.2026 10:00,/home/someone/.config;"));
    ASSERT_EQ(::mkdir(closed.c_str(), 0700), 0);
    makeBook(inClosed, 0644);
    ASSERT_EQ(::chmod(closed.c_str(), 0555), 0);
    p9ktest::FifoRescue fifo(dir.File("fifo.xlsx"));
    ASSERT_TRUE(fifo.Made());
    const p9ktest::FileLockPair locks(locked, flocked);
    ASSERT_TRUE(locks.Locked());
    const auto system = [](int err) { return std::string(std::strerror(err)); };
    const struct {
        const char* name;
        std::string file;
        std::string reason;
        std::string named; // what the question names
    } refused[] = {
        {"read-only file", readOnly, system(EACCES), readOnly},
        {"file locked by another process", locked, system(EBUSY), locked},
        {"file another process holds an flock on", flocked, system(EBUSY), flocked},
        {"file an office program has open", office, system(EBUSY), officeLock},
        {"FIFO", fifo.Path(), "Это не обычный файл", fifo.Path()},
        {"file in a read-only folder", inClosed, system(EACCES), closed},
        {"folder", folder, system(EISDIR), folder},
    };
    for (const auto& c : refused)
        for (const bool newWorkbook : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (newWorkbook ? ", new workbook" : ", into the workbook"));
            PromptScript script;
            script.Reply(IDCANCEL);
            EXPECT_EQ(SaveCustomMatrixToXLSX(&m, QString::fromStdString(c.file), newWorkbook, 0, 0, nullptr),
                      -1);
            ASSERT_EQ(script.Count(), 1);
            const PromptRequest r = script.Last();
            EXPECT_EQ(r.caption, QStringLiteral("Ошибка сохранения файла"));
            EXPECT_EQ(r.text.toStdString(),
                      c.reason + ": " + c.named + "\nПовторить попытку сохранения файла?");
            if (c.file != fifo.Path() && c.file != folder) {
                EXPECT_TRUE(p9ktest::ReadFile(c.file) == book);
            }
        }
    EXPECT_FALSE(fifo.Done()) << "the export blocked on the FIFO";
    struct stat st {};
    EXPECT_TRUE(::lstat(fifo.Path().c_str(), &st) == 0 && S_ISFIFO(st.st_mode));
    EXPECT_TRUE(::stat(readOnly.c_str(), &st) == 0 && (st.st_mode & 07777) == 0444);
    ::chmod(closed.c_str(), 0700);

    // Retry once the office program has let go of the file: written.
    {
        PromptScript script;
        script.ReplyWith([&](const PromptRequest&) {
            ::unlink(officeLock.c_str());
            PromptReply reply;
            reply.result = IDRETRY;
            return reply;
        });
        ASSERT_TRUE(p9ktest::WriteFile(officeLock, "x"));
        EXPECT_EQ(SaveCustomMatrixToXLSX(&m, QString::fromStdString(office), false, 0, 0, nullptr), 0);
        EXPECT_EQ(script.Count(), 1);
        EXPECT_NE(XlsxAllCells(dir, office).find("Data!B2|12345.678|General"), std::string::npos);
    }

    // A private workbook stays private; a link leads to the workbook written.
    const std::string secret = dir.File("private.xlsx");
    makeBook(secret, 0600);
    ASSERT_EQ(::mkdir(dir.File("books").c_str(), 0700), 0);
    const std::string real = dir.File("books/real.xlsx"), link = dir.File("link.xlsx");
    makeBook(real, 0640);
    ASSERT_EQ(::symlink("books/real.xlsx", link.c_str()), 0);
    PromptScript none;
    for (const std::string& file : {secret, link}) {
        SCOPED_TRACE(file);
        ASSERT_EQ(SaveCustomMatrixToXLSX(&m, QString::fromStdString(file), false, 2, 1, nullptr), 0);
    }
    EXPECT_EQ(none.Count(), 0);
    EXPECT_TRUE(::stat(secret.c_str(), &st) == 0 && (st.st_mode & 07777) == 0600);
    EXPECT_TRUE(::lstat(link.c_str(), &st) == 0 && S_ISLNK(st.st_mode));
    EXPECT_TRUE(::stat(real.c_str(), &st) == 0 && (st.st_mode & 07777) == 0640);
    for (const std::string& file : {secret, real}) {
        const std::string cells = XlsxAllCells(dir, file);
        EXPECT_NE(cells.find("Data!B3|1.5|General"), std::string::npos) << cells;
        EXPECT_NE(cells.find("Data!A1|'title'|General|True|False|00FFFF00"), std::string::npos) << cells;
        EXPECT_NE(cells.find("Other!B2|'=A1*2'"), std::string::npos) << cells;
    }
    EXPECT_TRUE(matrixtest::TempFilesIn(dir.Path()).empty());
    EXPECT_TRUE(matrixtest::TempFilesIn(dir.File("books")).empty());
}

// A workbook chosen through a link to what is no regular file (a device, a
// FIFO, a folder) is refused for what the link names, by any user: the
// question names that file, says why, and names the link the operator chose
// with where it leads, not the folder /dev that only root may write. A link
// into a folder the user may not write is told by that folder and the link.
// Cancel leaves the links and what they name as they were.
TEST(ExcelExport, AChosenLinkIsToldWithWhatItNamesAndWhy) {
    TempFolder dir;
    const CSimpleMatrix m = XlsxSample();
    const std::string model = dir.File("model.xlsx");
    MakeOpenpyxlWorkbook(dir, model);
    const std::string book = p9ktest::ReadFile(model);
    // The links in a folder every user may write; what they name in one no
    // user but its owner may (and, made read-only, not even the owner).
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0777), 0);
    const std::string closed = dir.File("closed");
    ASSERT_EQ(::mkdir(closed.c_str(), 0755), 0);
    const std::string inClosed = closed + "/book.xlsx", folder = closed + "/folder.xlsx";
    ASSERT_TRUE(p9ktest::WriteFile(inClosed, book));
    ASSERT_EQ(::chmod(inClosed.c_str(), 0666), 0);
    ASSERT_EQ(::mkdir(folder.c_str(), 0777), 0);
    p9ktest::FifoRescue fifo(closed + "/fifo.xlsx");
    ASSERT_TRUE(fifo.Made());
    ASSERT_EQ(::chmod(fifo.Path().c_str(), 0666), 0);
    ASSERT_EQ(::chmod(closed.c_str(), 0555), 0);
    const auto system = [](int err) { return std::string(std::strerror(err)); };
    const std::string notRegular = "Это не обычный файл";
    const struct {
        const char* name;
        std::string target;
        std::string reason;
        std::string named; // what the failure line names
        bool byRootToo;    // root, who may write the folder, is refused the same
    } cases[] = {
        {"a link to /dev/zero", "/dev/zero", notRegular, "/dev/zero", true},
        {"a link to a FIFO", fifo.Path(), notRegular, fifo.Path(), true},
        {"a link to a folder", folder, system(EISDIR), folder, true},
        {"a link to a workbook in a folder the user may not write", inClosed, system(EACCES), closed, false},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string link = dir.File("link" + std::to_string(++n) + ".xlsx");
        ASSERT_EQ(::symlink(c.target.c_str(), link.c_str()), 0);
        const std::string expected = c.reason + ": " + c.named + "\nФайл \"" + link +
                                     "\" является ссылкой на \"" + c.target +
                                     "\".\nПовторить попытку сохранения файла?";
        for (const bool newWorkbook : {true, false}) {
            const auto save = [&] {
                PromptScript script;
                script.Reply(IDCANCEL);
                const int result =
                    SaveCustomMatrixToXLSX(&m, QString::fromStdString(link), newWorkbook, 0, 0, nullptr);
                return std::to_string(result) + " " + std::to_string(script.Count()) + " " +
                       (script.Count() > 0 ? script.Last().text.toStdString() : std::string());
            };
            SCOPED_TRACE(std::string(c.name) + (newWorkbook ? ", new workbook" : ", into the workbook"));
            EXPECT_EQ(p9ktest::InChild(p9ktest::BecomeNobody, save), "-1 1 " + expected);
            if (c.byRootToo) {
                EXPECT_EQ(save(), "-1 1 " + expected);
            }
            struct stat st {};
            EXPECT_TRUE(::lstat(link.c_str(), &st) == 0 && S_ISLNK(st.st_mode));
        }
    }
    EXPECT_FALSE(fifo.Done()) << "the export blocked on the FIFO";
    struct stat st {};
    EXPECT_TRUE(::lstat(fifo.Path().c_str(), &st) == 0 && S_ISFIFO(st.st_mode));
    EXPECT_TRUE(::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode));
    EXPECT_TRUE(std::filesystem::is_empty(folder));
    EXPECT_EQ(p9ktest::ReadFile(inClosed), book);
    EXPECT_TRUE(matrixtest::TempFilesIn(dir.Path()).empty());
    ::chmod(closed.c_str(), 0755);
    EXPECT_TRUE(matrixtest::TempFilesIn(closed).empty());
}

// A workbook with a second name (a hard link) is written under both: the
// other name shows the new cells, no copy of the old workbook stays behind.
TEST(ExcelExport, AHardLinkedWorkbookIsWrittenUnderEveryName) {
    TempFolder dir;
    const CSimpleMatrix m = XlsxSample();
    const std::string book = dir.File("book.xlsx"), other = dir.File("other.xlsx");
    MakeOpenpyxlWorkbook(dir, book);
    ASSERT_EQ(::link(book.c_str(), other.c_str()), 0);
    ASSERT_EQ(SaveCustomMatrixToXLSX(&m, QString::fromStdString(book), false, 2, 1, nullptr), 0);
    const std::string cells = XlsxAllCells(dir, other);
    EXPECT_NE(cells.find("Data!B3|1.5|General"), std::string::npos) << cells;
    EXPECT_NE(cells.find("Other!B2|'=A1*2'"), std::string::npos) << cells;
    EXPECT_EQ(p9ktest::ReadFile(book), p9ktest::ReadFile(other));
    EXPECT_TRUE(matrixtest::TempFilesIn(dir.Path()).empty());
    for (const auto& e : std::filesystem::directory_iterator(dir.Path()))
        EXPECT_FALSE(e.path().filename().string().ends_with(".old")) << e.path();
}

// A workbook named with the most a name may hold (255 bytes) is written new
// and then into, and openpyxl reads it.
TEST(ExcelExport, AWorkbookWithTheLongestNameIsSaved) {
    TempFolder dir;
    const CSimpleMatrix m = XlsxSample();
    const std::string file = dir.File(std::string(250, 'x') + ".xlsx");
    PromptScript none;
    none.Reply(IDCANCEL); // a refusal ends the export instead of retrying for ever
    ASSERT_EQ(SaveCustomMatrixToXLSX(&m, QString::fromStdString(file), true, 0, 0, nullptr), 0);
    ASSERT_EQ(SaveCustomMatrixToXLSX(&m, QString::fromStdString(file), false, 2, 0, nullptr), 0);
    EXPECT_EQ(none.Count(), 0);
    EXPECT_EQ(XlsxCells(dir, file), "A1|1.5|General\nB1|2.25|General\nC1|-3|General\n"
                                    "A2|1e-07|General\nB2|12345.678|General\nC2|0|General\n"
                                    "A3|1.5|General\nB3|2.25|General\nC3|-3|General\n"
                                    "A4|1e-07|General\nB4|12345.678|General\nC4|0|General\n");
    EXPECT_TRUE(matrixtest::TempFilesIn(dir.Path()).empty());
}

// An existing workbook larger than the export reads (512 MiB) is refused by
// its size before a byte is read: the question says the file is too large,
// Cancel gives -1, the file is not written (a sparse one stays without
// data) and the memory stays small.
TEST(ExcelExport, AWorkbookOverTheReadCapIsRefusedUnread) {
    TempFolder dir;
    const CSimpleMatrix m = XlsxSample();
    const struct {
        const char* name;
        long long size;
    } cases[] = {
        {"one byte over 512 MiB", (512LL << 20) + 1},
        {"a sparse terabyte", 1LL << 40},
    };
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = dir.File("big.xlsx");
        ASSERT_TRUE(p9ktest::WriteFile(file, ""));
        ASSERT_EQ(::truncate(file.c_str(), c.size), 0);
        struct stat was {};
        ASSERT_EQ(::stat(file.c_str(), &was), 0);
        PromptScript script;
        script.Reply(IDCANCEL);
        EXPECT_EQ(SaveCustomMatrixToXLSX(&m, QString::fromStdString(file), false, 0, 0, nullptr), -1);
        ASSERT_EQ(script.Count(), 1);
        EXPECT_EQ(script.Last().caption, QStringLiteral("Ошибка сохранения файла"));
        EXPECT_EQ(script.Last().text.toStdString(),
                  std::string(std::strerror(EFBIG)) + ": " + file + "\nПовторить попытку сохранения файла?");
        struct stat now {};
        ASSERT_EQ(::stat(file.c_str(), &now), 0);
        EXPECT_EQ(now.st_ino, was.st_ino);
        EXPECT_EQ(now.st_size, was.st_size);
        EXPECT_EQ(now.st_blocks, was.st_blocks);
        EXPECT_EQ(now.st_mtim.tv_sec, was.st_mtim.tv_sec);
        EXPECT_EQ(now.st_mtim.tv_nsec, was.st_mtim.tv_nsec);
        EXPECT_TRUE(matrixtest::TempFilesIn(dir.Path()).empty());
    }
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64L * 1024) << "KiB";
}

namespace {

// The workbook in `from` again as `to`, one part made to inflate far past
// its compressed size (level 9, a few hundred KiB on disk):
//   sheet-bytes  the first sheet with a comment of over `size` spaces after it;
//   sheet-nodes  the first sheet with over `size` empty elements before its end;
//   blob         a part of `size` zero bytes no sheet refers to.
void InflatingWorkbook(const TempFolder& dir, const std::string& from, const std::string& to,
                       const std::string& kind, std::size_t size) {
    peer::RunPython(dir, R"PY(
import sys, zipfile
src, dst, kind, size = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
zin = zipfile.ZipFile(src)
with zipfile.ZipFile(dst, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as zout:
    for info in zin.infolist():
        data = zin.read(info.filename)
        if kind != "blob" and info.filename == "xl/worksheets/sheet1.xml":
            with zout.open(info.filename, "w", force_zip64=True) as w:
                end = data.rindex(b"</worksheet>") if kind == "sheet-nodes" else len(data)
                w.write(data[:end])
                piece = (b"<a/>" if kind == "sheet-nodes" else b" ") * (1 << 16)
                if kind == "sheet-bytes":
                    w.write(b"<!--")
                for _ in range(size // (1 << 16) + 1):
                    w.write(piece)
                w.write(b"-->" if kind == "sheet-bytes" else data[end:])
        else:
            zout.writestr(info, data)
    if kind == "blob":
        with zout.open("xl/media/blob.bin", "w", force_zip64=True) as w:
            piece = bytes(1 << 20)
            for _ in range(size >> 20):
                w.write(piece)
)PY",
                    p9ktest::ShellQuote(from) + " " + p9ktest::ShellQuote(to) + " " + kind + " " +
                        std::to_string(size));
}

} // namespace

// A small workbook that inflates past what the export holds is refused
// before it is inflated or made into a tree: the question says the file is
// too large, Cancel gives -1, the file stays byte for byte and the memory
// stays within a few times the cap of a parsed part.
TEST(ExcelExport, AWorkbookThatInflatesPastTheCapsIsRefusedInBoundedMemory) {
    TempFolder dir;
    const CSimpleMatrix m = XlsxSample();
    const std::string model = dir.File("model.xlsx");
    MakeOpenpyxlWorkbook(dir, model);
    const struct {
        const char* kind;
        std::size_t size;
    } cases[] = {
        {"sheet-bytes", kXlsxMaxParsedPartBytes + 1},     // the sheet's text over its cap
        {"sheet-nodes", kXlsxMaxPartNodes + 1000 * 1000}, // under it, with too many elements
        {"blob", kXlsxMaxTotalBytes + (1u << 20)},        // the parts together over theirs
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        const std::string file = dir.File(std::string(c.kind) + ".xlsx");
        InflatingWorkbook(dir, model, file, c.kind, c.size);
        const std::string bytes = p9ktest::ReadFile(file);
        ASSERT_LT(bytes.size(), 1u << 20);
        ASSERT_TRUE(p9ktest::ResetPeak());
        const long before = p9ktest::StatusKiB("VmRSS");
        PromptScript script;
        script.Reply(IDCANCEL);
        EXPECT_EQ(SaveCustomMatrixToXLSX(&m, QString::fromStdString(file), false, 0, 0, nullptr), -1);
        const long grown = p9ktest::StatusKiB("VmHWM") - before;
        EXPECT_LT(grown, static_cast<long>(2 * kXlsxMaxParsedPartBytes / 1024)) << "KiB";
        ASSERT_EQ(script.Count(), 1);
        EXPECT_EQ(script.Last().caption, QStringLiteral("Ошибка сохранения файла"));
        EXPECT_EQ(script.Last().text.toStdString(),
                  std::string(std::strerror(EFBIG)) + ": " + file + "\nПовторить попытку сохранения файла?");
        EXPECT_TRUE(p9ktest::ReadFile(file) == bytes);
    }
    EXPECT_TRUE(matrixtest::TempFilesIn(dir.Path()).empty());
}

// A part the export does not change is copied as it was compressed, never
// inflated into memory: a workbook with a 256 MiB part beside its sheets is
// written into within a small part of that, and openpyxl reads the cells,
// the formulas, the styles and the other sheet, the large part whole.
TEST(ExcelExport, APartTheExportDoesNotChangeIsCopiedWithoutBeingHeld) {
    TempFolder dir;
    const CSimpleMatrix m = XlsxSample();
    const std::string model = dir.File("model.xlsx"), file = dir.File("blob.xlsx");
    MakeOpenpyxlWorkbook(dir, model);
    InflatingWorkbook(dir, model, file, "blob", 256u << 20);
    ASSERT_TRUE(p9ktest::ResetPeak());
    const long before = p9ktest::StatusKiB("VmRSS");
    PromptScript none;
    ASSERT_EQ(SaveCustomMatrixToXLSX(&m, QString::fromStdString(file), false, 2, 1, nullptr), 0);
    const long grown = p9ktest::StatusKiB("VmHWM") - before;
    EXPECT_LT(grown, 64L * 1024) << "KiB";
    EXPECT_EQ(none.Count(), 0);
    const std::string cells = XlsxAllCells(dir, file);
    EXPECT_NE(cells.find("Data!A1|'title'|General|True|False|00FFFF00\n"), std::string::npos) << cells;
    EXPECT_NE(cells.find("Data!B1|'=SUM(1,2)'|General|False|False|-\n"), std::string::npos) << cells;
    EXPECT_NE(cells.find("Data!B3|1.5|General|False|False|-\n"), std::string::npos) << cells;
    EXPECT_NE(cells.find("Data!C3|2.25|General|False|True|-\n"), std::string::npos) << cells;
    EXPECT_NE(cells.find("Other!B2|'=A1*2'|General|False|False|-\n"), std::string::npos) << cells;
    EXPECT_EQ(peer::RunPython(dir, R"PY(
import sys, zipfile
book = zipfile.ZipFile(sys.argv[1])
assert book.testzip() is None
size, zeros = 0, True
with book.open("xl/media/blob.bin") as f:
    while piece := f.read(1 << 20):
        size += len(piece)
        zeros = zeros and piece.count(0) == len(piece)
print(size, zeros)
)PY",
                              p9ktest::ShellQuote(file)),
              std::to_string(256u << 20) + " True\n");
}
