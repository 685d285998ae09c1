#pragma once
// Excel export of a matrix: a new workbook is written directly as ".xlsx",
// an existing one is edited part by part (minizip and pugixml), so no office
// suite is needed.
#include "matrix/CustomMatrix.h"

#include <QString>

// Whether workbooks can be written: always, here, as no office program is
// needed for it. version (may be null) is left as it is: there is no
// installed program whose version it could name.
[[nodiscard]] bool ExcelIsRegistered(int* version);

// Writes the matrix into the first sheet of a new workbook saved as fileName:
// matrix column i goes to sheet column columnOffset + i + 1, row j to sheet
// row rowOffset + j + 1. decimals (may be null) holds one entry per matrix
// column: a negative entry writes no number format, 0 the format "0", n > 0
// "0." followed by n zeros. Non-finite values are written as the texts
// "nan", "inf" and "-inf", which a cell cannot hold as numbers.
// The workbook goes to the target by the common atomic write, so a failure
// leaves an existing file as it was, a link is written through and the file
// keeps its mode and group. An existing file with
// newWorkbook false is opened and the cells are written into its first
// worksheet; with a number format a cell keeps the rest of its style, every
// other sheet, cell, style and part stays as it was. A file that is not a
// sound workbook is left alone and told as such, one that holds or inflates
// past what the export takes in (XlsxWorkbook.h) as too large, both by the
// question below. newWorkbook true replaces the
// file whole, its other sheets included. When the file cannot be read or
// written (missing or read-only folder, read-only file, a lock on it or an
// office program's lock file beside it, no regular file) the operator is
// asked to retry, the reason and the file, folder or lock file it concerns
// shown; Cancel gives -1. Offsets that put a cell outside a sheet give -1
// without a question.
// 0 when written, -1 on any failure.
[[nodiscard]] int SaveCustomMatrixToXLSX(const ICustomMatrix<double>* matrix, const QString& fileName,
                                         bool newWorkbook, int rowOffset, int columnOffset,
                                         const int* decimals);
