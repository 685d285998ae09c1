/*
 * Turns a block of matrix cells into tab-separated text and reads such text back. The reader
 * builds the rows in a local block and hands it over once the last field has passed its check, so
 * a refused text leaves the caller with an empty block and no partial data.
 */
#include "matrixeditor/MatrixClipboard.h"

#include "matrixeditor/MatrixEditorFrame.h"
#include "text/NumberText.h"
#include "text/TextFunctions.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>

QString MatrixBlockToText(const TMatrixBlock& block) {
    QString out;
    for (const std::vector<QString>& row : block) {
        for (size_t c = 0; c < row.size(); ++c) {
            if (c)
                out += QLatin1Char('\t');
            out += row[c];
        }
        out += QLatin1Char('\n');
    }
    return out;
}

bool MatrixBlockFromText(const QString& text, TMatrixBlock& block, SMatrixBlockFault* fault) {
    block.clear();
    static const QRegularExpression kLineEnd(QStringLiteral("\r\n|\r|\n"));
    const QStringList lines = text.split(kLineEnd);
    qsizetype used = lines.size();
    // Empty rows at the end (the line end after the last row among them).
    while (used > 0 && std::all_of(lines[used - 1].cbegin(), lines[used - 1].cend(), [](QChar ch) {
               return ch == QLatin1Char('\t') || ch == QLatin1Char(' ');
           }))
        --used;
    size_t width = 0;
    TMatrixBlock rows;
    rows.reserve(size_t(used));
    for (qsizetype r = 0; r < used; ++r) {
        const QStringList fields = lines[r].split(QLatin1Char('\t'));
        std::vector<QString> row;
        row.reserve(size_t(fields.size()));
        for (qsizetype c = 0; c < fields.size(); ++c) {
            QString cell = TrimChars(fields[c], QStringLiteral(" "));
            // A text such as 1e999 has the form of a number but is too large for a double, hence
            // the second check.
            if (!cell.isEmpty() && (!IsMatrixCellNumber(cell) || !std::isfinite(StrToDouble(cell)))) {
                if (fault)
                    *fault = {int(r) + 1, int(c) + 1, fields[c]};
                return false;
            }
            row.push_back(std::move(cell));
        }
        width = std::max(width, row.size());
        rows.push_back(std::move(row));
    }
    for (std::vector<QString>& row : rows)
        row.resize(width);
    block = std::move(rows);
    return true;
}
