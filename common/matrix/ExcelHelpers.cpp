#include "matrix/ExcelHelpers.h"

#include "core/KelMessageBox.h"
#include "core/Translate.h"
#include "matrix/XlsxWorkbook.h"

#include <QFileInfo>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/random.h>
#include <unistd.h>
#include <vector>
#include <xlsxwriter.h>

namespace {

// A name for the new workbook in the target's folder.
std::string XlsxTempNameBeside(const std::string& target) {
    const std::size_t slash = target.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    unsigned long long r = 0;
    if (getrandom(&r, sizeof r, 0) != static_cast<ssize_t>(sizeof r))
        r = static_cast<unsigned long long>(getpid());
    char suffix[24];
    std::snprintf(suffix, sizeof suffix, ".%012llx", r & 0xFFFFFFFFFFFFull);
    return dir + "." + base + suffix + ".tmp";
}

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

// The matrix written into the first worksheet of the workbook in `existing`,
// saved at path: 0, 1 when the file cannot be created, -1 when the workbook
// is not sound or a cell falls outside the sheet.
int WriteIntoXlsxWorkbook(const ICustomMatrix<double>* matrix, const std::string& existing,
                          const std::string& path, int rowOffset, int columnOffset, const int* decimals) {
    std::vector<SXlsxCell> cells;
    cells.reserve(static_cast<std::size_t>(matrix->Cols()) * matrix->Rows());
    for (unsigned i = 0; i < matrix->Cols(); ++i) {
        const std::string code = XlsxFormatCode(decimals, i);
        const long long col = static_cast<long long>(columnOffset) + i + 1;
        for (unsigned j = 0; j < matrix->Rows(); ++j) {
            const long long row = static_cast<long long>(rowOffset) + j + 1;
            if (row < 1 || row > 1048576 || col < 1 || col > 16384)
                return -1;
            cells.push_back(
                {static_cast<unsigned>(row), static_cast<unsigned>(col), matrix->GetValue(i, j), code});
        }
    }
    std::string out;
    if (!WriteCellsIntoXlsx(existing, cells, out))
        return -1;
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file)
        return 1;
    file.write(out.data(), static_cast<std::streamsize>(out.size()));
    file.close();
    return file ? 0 : -1;
}

// Builds the workbook and writes it to path: LXW_NO_ERROR or the library's error.
lxw_error WriteXlsxWorkbook(const ICustomMatrix<double>* matrix, const std::string& path, int rowOffset,
                            int columnOffset, const int* decimals) {
    lxw_workbook* book = workbook_new(path.c_str());
    if (!book)
        return LXW_ERROR_MEMORY_MALLOC_FAILED;
    lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
    lxw_error error = sheet ? LXW_NO_ERROR : LXW_ERROR_MEMORY_MALLOC_FAILED;
    for (unsigned i = 0; error == LXW_NO_ERROR && i < matrix->Cols(); ++i) {
        lxw_format* format = nullptr;
        if (const std::string code = XlsxFormatCode(decimals, i); !code.empty()) {
            format = workbook_add_format(book);
            format_set_num_format(format, code.c_str());
        }
        const long long col = static_cast<long long>(columnOffset) + i;
        for (unsigned j = 0; error == LXW_NO_ERROR && j < matrix->Rows(); ++j) {
            const long long row = static_cast<long long>(rowOffset) + j;
            if (row < 0 || row >= LXW_ROW_MAX || col < 0 || col >= LXW_COL_MAX) {
                error = LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE;
                break;
            }
            const double v = matrix->GetValue(i, j);
            const auto r = static_cast<lxw_row_t>(row);
            const auto c = static_cast<lxw_col_t>(col);
            if (std::isfinite(v))
                error = worksheet_write_number(sheet, r, c, v, format);
            else
                error = worksheet_write_string(sheet, r, c,
                                               std::isnan(v) ? "nan"
                                               : v > 0       ? "inf"
                                                             : "-inf",
                                               format);
        }
    }
    const lxw_error closed = workbook_close(book);
    return error != LXW_NO_ERROR ? error : closed;
}

} // namespace

bool ExcelIsRegistered(int* /*version*/) {
    return true;
}

int SaveCustomMatrixToXLSX(const ICustomMatrix<double>* matrix, const QString& fileName, bool newWorkbook,
                           int rowOffset, int columnOffset, const int* decimals) {
    if (!matrix || fileName.isEmpty())
        return -1;
    const std::string target = fileName.toStdString();
    // An existing workbook is read whole first; a file that is not one is
    // left as it was.
    std::string existing;
    const bool intoExisting = !newWorkbook && QFileInfo::exists(fileName);
    if (intoExisting) {
        std::ifstream in(target, std::ios::binary);
        std::ostringstream bytes;
        if (!in || !(bytes << in.rdbuf()))
            return -1;
        existing = bytes.str();
    }
    for (;;) {
        const std::string temp = XlsxTempNameBeside(target);
        bool cannotCreate = false;
        QString why;
        if (intoExisting) {
            const int written =
                WriteIntoXlsxWorkbook(matrix, existing, temp, rowOffset, columnOffset, decimals);
            if (written < 0) {
                ::unlink(temp.c_str());
                return -1;
            }
            cannotCreate = written > 0;
            why = QString::fromLocal8Bit(std::strerror(errno)) + QStringLiteral(": ") + fileName;
        } else {
            const lxw_error error = WriteXlsxWorkbook(matrix, temp, rowOffset, columnOffset, decimals);
            if (error != LXW_NO_ERROR && error != LXW_ERROR_CREATING_XLSX_FILE) {
                ::unlink(temp.c_str());
                return -1;
            }
            cannotCreate = error == LXW_ERROR_CREATING_XLSX_FILE;
            why = QString::fromUtf8(lxw_strerror(error));
        }
        if (!cannotCreate) {
            if (std::rename(temp.c_str(), target.c_str()) == 0)
                return 0;
            ::unlink(temp.c_str());
            return -1;
        }
        ::unlink(temp.c_str());
        const QString text =
            why + QLatin1Char('\n') + dgettext_q("KelComp", "Повторить попытку сохранения файла?");
        if (KelMessageBox(nullptr, text, dgettext_q("KelComp", "Ошибка сохранения файла"),
                          MB_TASKMODAL | MB_ICONERROR | MB_RETRYCANCEL) != IDRETRY)
            return -1;
    }
}
