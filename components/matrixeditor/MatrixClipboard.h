#pragma once
// Blocks of matrix cells as text, the way spreadsheets exchange them through
// the clipboard: cells separated by tabs, each row ended by a line end.
#include <QString>
#include <vector>

using TMatrixBlock = std::vector<std::vector<QString>>;

// Rows of cell texts as clipboard text: tabs between the cells of a row,
// "\n" after every row (the last one too).
QString MatrixBlockToText(const TMatrixBlock& block);

// Why a clipboard text cannot be pasted into the table.
struct SMatrixBlockFault {
    int row = 0; // 1-based row and column of the first field that is no number
    int col = 0;
    QString text; // that field as it was
};

// Reads a clipboard text into a rectangular block of cell texts. Rows end
// at CR LF, LF or CR; empty rows at the end of the text are dropped; a row
// with fewer fields than the widest one is filled with empty cells. Every
// field is trimmed of blanks; an empty field stays an empty cell, any
// other must be a finite number by the table's cell rule. Returns false
// (and the first faulty field in *fault) when a field is no number; the
// block is then left empty.
bool MatrixBlockFromText(const QString& text, TMatrixBlock& block, SMatrixBlockFault* fault = nullptr);
