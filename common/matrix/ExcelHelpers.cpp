#include "matrix/ExcelHelpers.h"

#include "core/KelMessageBox.h"
#include "core/Translate.h"

#include <QFileInfo>
#include <cmath>
#include <cstdio>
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
        if (decimals && decimals[i] >= 0) {
            // Format codes in the file always use "."; Excel shows the
            // user's own decimal mark.
            std::string code = "0";
            if (decimals[i] > 0)
                code += "." + std::string(static_cast<std::size_t>(std::min(decimals[i], 30)), '0');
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
    if (!newWorkbook && QFileInfo::exists(fileName))
        return -1;
    const std::string target = fileName.toStdString();
    for (;;) {
        const std::string temp = XlsxTempNameBeside(target);
        const lxw_error error = WriteXlsxWorkbook(matrix, temp, rowOffset, columnOffset, decimals);
        if (error == LXW_NO_ERROR) {
            if (std::rename(temp.c_str(), target.c_str()) == 0)
                return 0;
            ::unlink(temp.c_str());
            return -1;
        }
        ::unlink(temp.c_str());
        if (error != LXW_ERROR_CREATING_XLSX_FILE)
            return -1;
        const QString text = QString::fromUtf8(lxw_strerror(error)) + QLatin1Char('\n') +
                             dgettext_q("KelComp", "Повторить попытку сохранения файла?");
        if (KelMessageBox(nullptr, text, dgettext_q("KelComp", "Ошибка сохранения файла"),
                          MB_TASKMODAL | MB_ICONERROR | MB_RETRYCANCEL) != IDRETRY)
            return -1;
    }
}
