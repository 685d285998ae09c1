#include "matrix/ExcelHelpers.h"

#include "core/KelMessageBox.h"
#include "core/Translate.h"
#include "matrix/XlsxWorkbook.h"
#include "core/AtomicFile.h"
#include "text/FormatString.h"

#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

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

// True when every cell of the matrix, so offset, lies inside a sheet (the
// caller's offsets, not the file, are then at fault, and nothing is asked).
bool WithinXlsxSheet(const ICustomMatrix<double>* matrix, int rowOffset, int columnOffset) {
    if (matrix->Rows() == 0 || matrix->Cols() == 0)
        return true;
    const auto inside = [](long long first, unsigned count, long long most) {
        return first >= 1 && first + count - 1 <= most;
    };
    return inside(static_cast<long long>(rowOffset) + 1, matrix->Rows(), 1048576) &&
           inside(static_cast<long long>(columnOffset) + 1, matrix->Cols(), 16384);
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

// The reason given when the zip library workbooks go through cannot be loaded.
QString MissingZipLibraryText() {
    return FormatString(dgettext_q("KelComp", "Невозможно загрузить библиотеку %0"),
                        QString::fromStdString(XlsxZipLibraryName()));
}

// A file chosen through a symbolic link is named with where the link leads,
// after the line of the failure: that line names what the failure concerns
// (the file the link names, or its folder), which the operator never chose.
QString LinkLine(const QString& chosen) {
    const QFileInfo info(chosen);
    if (!info.isSymLink())
        return QString();
    const QString canonical = info.canonicalFilePath();
    return QLatin1Char('\n') + FormatString(dgettext_q("KelComp", "Файл \"%0\" является ссылкой на \"%1\"."),
                                            info.absoluteFilePath(),
                                            canonical.isEmpty() ? info.symLinkTarget() : canonical);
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
        // Why the file cannot be taken when it is not for the system to say.
        QString reason;
        // An existing workbook (a link's target) is read whole first, never
        // waiting on a FIFO; a file that is not one is left as it was.
        if (!newWorkbook && QFileInfo::exists(fileName)) {
            std::string existing;
            readable = Torvel::ReadWholeFile(fileName, existing, kXlsxMaxTotalBytes) == 0;
            if (!readable) {
                // Told by the file a link names, as a write through it is.
                const int err = errno;
                if (const QFileInfo info(fileName); info.isSymLink() && !info.canonicalFilePath().isEmpty())
                    failed = info.canonicalFilePath();
                errno = err;
            }
            if (readable) {
                if (!WithinXlsxSheet(matrix, rowOffset, columnOffset))
                    return -1;
                const EXlsxWrite written =
                    WriteIntoXlsxWorkbook(matrix, existing, bytes, rowOffset, columnOffset, decimals);
                // A file that is not a sound workbook is left as it was, and
                // the operator is told so: it may be replaced before a retry.
                if (written == EXlsxWrite::NotAWorkbook) {
                    readable = false;
                    reason = dgettext_q("KelComp", "Это не книга Excel или она повреждена");
                }
                if (written == EXlsxWrite::NoLibrary) {
                    readable = false;
                    reason = MissingZipLibraryText();
                }
                // A workbook that inflates past what the export holds is told
                // as too large, like one whose file is.
                if (written == EXlsxWrite::TooLarge) {
                    readable = false;
                    errno = EFBIG;
                }
            }
        } else {
            std::vector<std::string> formats(matrix->Cols());
            for (unsigned i = 0; i < matrix->Cols(); ++i)
                formats[i] = XlsxFormatCode(decimals, i);
            const EXlsxWrite written = WriteNewXlsx(*matrix, static_cast<long long>(rowOffset) + 1,
                                                    static_cast<long long>(columnOffset) + 1, formats, bytes);
            // Without the zip library no workbook can be made: the operator
            // is told which library, and may install it before a retry.
            if (written == EXlsxWrite::NoLibrary) {
                readable = false;
                reason = MissingZipLibraryText();
            } else if (written != EXlsxWrite::Written) {
                return -1;
            }
        }
        if (readable && Torvel::WriteFileAtomic(fileName, bytes, {}, &failed) == 0)
            return 0;
        const int err = errno;
        const QString text = (reason.isEmpty() ? Torvel::FileFailureText(err, failed)
                                               : reason + QStringLiteral(": ") + failed) +
                             LinkLine(fileName) + QLatin1Char('\n') +
                             dgettext_q("KelComp", "Повторить попытку сохранения файла?");
        if (KelMessageBox(nullptr, text, dgettext_q("KelComp", "Ошибка сохранения файла"),
                          MB_TASKMODAL | MB_ICONERROR | MB_RETRYCANCEL) != IDRETRY)
            return -1;
    }
}
