#include "matrix/ExcelHelpers.h"

#include "core/KelMessageBox.h"
#include "core/Translate.h"
#include "matrix/XlsxWorkbook.h"
#include "core/AtomicFile.h"

#include <QFileInfo>
#include <cerrno>
#include <cmath>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <xlsxwriter.h>

namespace {

// The number format of a column: none for a null or negative entry, "0",
// or "0." and that many zeros. Format codes in the file always use ".";
// Excel shows the user's own decimal mark.
std::string XlsxFormatCode(const int* decimals, unsigned column) {
    if (!decimals || decimals[column] < 0)
        return std::string();
    std::string code = "0";
    if (decimals[column] > 0)
        code += "." + std::string(static_cast<std::size_t>(std::min(decimals[column], 30)), '0');
    return code;
}

// The matrix written into the first worksheet of the workbook in `existing`.
EXlsxWrite WriteIntoXlsxWorkbook(const ICustomMatrix<double>* matrix, const std::string& existing,
                                 std::string& out, int rowOffset, int columnOffset, const int* decimals) {
    std::vector<SXlsxCell> cells;
    cells.reserve(static_cast<std::size_t>(matrix->Cols()) * matrix->Rows());
    for (unsigned i = 0; i < matrix->Cols(); ++i) {
        const std::string code = XlsxFormatCode(decimals, i);
        const long long col = static_cast<long long>(columnOffset) + i + 1;
        for (unsigned j = 0; j < matrix->Rows(); ++j) {
            const long long row = static_cast<long long>(rowOffset) + j + 1;
            if (row < 1 || row > 1048576 || col < 1 || col > 16384)
                return EXlsxWrite::NotAWorkbook;
            cells.push_back(
                {static_cast<unsigned>(row), static_cast<unsigned>(col), matrix->GetValue(i, j), code});
        }
    }
    return WriteCellsIntoXlsx(existing, cells, out);
}

// Builds the workbook and writes it to path: LXW_NO_ERROR or the library's error.
lxw_error WriteXlsxWorkbook(const ICustomMatrix<double>* matrix, const std::string& path, int rowOffset,
                            int columnOffset, const int* decimals) {
    lxw_workbook* book = workbook_new(path.c_str());
    if (!book)
        return LXW_ERROR_MEMORY_MALLOC_FAILED;
    lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
    lxw_error error = sheet ? LXW_NO_ERROR : LXW_ERROR_MEMORY_MALLOC_FAILED;
    // Every cell within the sheet's rows and columns, or none written.
    const long long lastRow = static_cast<long long>(rowOffset) + matrix->Rows() - 1;
    const long long lastCol = static_cast<long long>(columnOffset) + matrix->Cols() - 1;
    if (matrix->Rows() > 0 && matrix->Cols() > 0 &&
        (rowOffset < 0 || lastRow >= LXW_ROW_MAX || columnOffset < 0 || lastCol >= LXW_COL_MAX))
        error = LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE;
    std::vector<lxw_format*> formats(matrix->Cols(), nullptr);
    for (unsigned i = 0; error == LXW_NO_ERROR && i < matrix->Cols(); ++i)
        if (const std::string code = XlsxFormatCode(decimals, i); !code.empty()) {
            formats[i] = workbook_add_format(book);
            format_set_num_format(formats[i], code.c_str());
        }
    // Row by row, as the library keeps its rows: a row is found once for all
    // its cells and its cells come in order (column by column a fifth slower).
    for (unsigned j = 0; error == LXW_NO_ERROR && j < matrix->Rows(); ++j) {
        const auto r = static_cast<lxw_row_t>(rowOffset + static_cast<long long>(j));
        for (unsigned i = 0; error == LXW_NO_ERROR && i < matrix->Cols(); ++i) {
            const double v = matrix->GetValue(i, j);
            const auto c = static_cast<lxw_col_t>(columnOffset + static_cast<long long>(i));
            if (std::isfinite(v))
                error = worksheet_write_number(sheet, r, c, v, formats[i]);
            else
                error = worksheet_write_string(sheet, r, c,
                                               std::isnan(v) ? "nan"
                                               : v > 0       ? "inf"
                                                             : "-inf",
                                               formats[i]);
        }
    }
    const lxw_error closed = workbook_close(book);
    return error != LXW_NO_ERROR ? error : closed;
}

// A new workbook with the matrix, built in memory (the library writes to a
// file name: a memory file's name serves), so that the target is written only
// by the one atomic write: false when the library fails.
bool BuildNewXlsxWorkbook(const ICustomMatrix<double>* matrix, std::string& out, int rowOffset,
                          int columnOffset, const int* decimals) {
    const int fd = ::memfd_create("xlsx", MFD_CLOEXEC);
    if (fd < 0)
        return false;
    const std::string name = "/proc/self/fd/" + std::to_string(fd);
    bool built = WriteXlsxWorkbook(matrix, name, rowOffset, columnOffset, decimals) == LXW_NO_ERROR;
    struct stat st {};
    if (built && ::fstat(fd, &st) == 0 && st.st_size > 0) {
        out.resize(static_cast<std::size_t>(st.st_size));
        std::size_t done = 0;
        while (built && done < out.size()) {
            const ssize_t n = ::pread(fd, out.data() + done, out.size() - done, static_cast<off_t>(done));
            if (n < 0 && errno == EINTR)
                continue;
            built = n > 0;
            done += n > 0 ? static_cast<std::size_t>(n) : 0;
        }
    } else {
        built = false;
    }
    ::close(fd);
    return built;
}

} // namespace

bool ExcelIsRegistered(int* /*version*/) {
    return true;
}

int SaveCustomMatrixToXLSX(const ICustomMatrix<double>* matrix, const QString& fileName, bool newWorkbook,
                           int rowOffset, int columnOffset, const int* decimals) {
    if (!matrix || fileName.isEmpty())
        return -1;
    for (;;) {
        std::string bytes;
        QString failed = QFileInfo(fileName).absoluteFilePath();
        bool readable = true;
        // An existing workbook (a link's target) is read whole first, never
        // waiting on a FIFO; a file that is not one is left as it was.
        if (!newWorkbook && QFileInfo::exists(fileName)) {
            std::string existing;
            readable = Torvel::ReadWholeFile(fileName, existing, kXlsxMaxTotalBytes) == 0;
            if (readable) {
                const EXlsxWrite written =
                    WriteIntoXlsxWorkbook(matrix, existing, bytes, rowOffset, columnOffset, decimals);
                if (written == EXlsxWrite::NotAWorkbook)
                    return -1;
                // A workbook that inflates past what the export holds is told
                // as too large, like one whose file is.
                if (written == EXlsxWrite::TooLarge) {
                    readable = false;
                    errno = EFBIG;
                }
            }
        } else if (!BuildNewXlsxWorkbook(matrix, bytes, rowOffset, columnOffset, decimals)) {
            return -1;
        }
        if (readable && Torvel::WriteFileAtomic(fileName, bytes, {}, &failed) == 0)
            return 0;
        const QString text = Torvel::FileFailureText(errno, failed) + QLatin1Char('\n') +
                             dgettext_q("KelComp", "Повторить попытку сохранения файла?");
        if (KelMessageBox(nullptr, text, dgettext_q("KelComp", "Ошибка сохранения файла"),
                          MB_TASKMODAL | MB_ICONERROR | MB_RETRYCANCEL) != IDRETRY)
            return -1;
    }
}
