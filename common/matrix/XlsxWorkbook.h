#pragma once
// Writing numbers into the first worksheet of an existing .xlsx workbook, or
// into a new workbook of one worksheet.
// The workbook is a zip of XML parts: every part is read and checked, only
// the first worksheet (and, when a number format is new to it, the style
// sheet) is rewritten; every other part, sheet, cell and style keeps its
// content. Non-finite values go in as inline texts ("nan", "inf", "-inf").
#include "matrix/CustomMatrix.h"

#include <string>
#include <vector>

struct SXlsxCell {
    unsigned Row = 1;    // 1-based sheet row
    unsigned Column = 1; // 1-based sheet column
    double Value = 0;
    // Number format code for the cell; empty keeps the cell's own format.
    std::string Format;
};

// Limits on what a workbook may hold before it is refused. The parts together
// (as the archive declares them and as they inflate) are checked in pieces,
// never held whole; a part that is parsed (the sheet written into, the style
// sheet, the package's indexes) is held and made into a tree, which costs
// many times its text, so it has caps of its own: its bytes, and its
// elements and attributes counted before the tree is made.
constexpr std::size_t kXlsxMaxParts = 10000;
constexpr std::size_t kXlsxMaxTotalBytes = 512u * 1024 * 1024;
constexpr std::size_t kXlsxMaxParsedPartBytes = 32u * 1024 * 1024;
constexpr std::size_t kXlsxMaxPartNodes = 4u * 1000 * 1000;

enum class EXlsxWrite {
    Written,
    NotAWorkbook, // not a sound workbook with a worksheet, or a cell outside a sheet
    TooLarge,     // over one of the caps above
    NoLibrary,    // the zip library could not be loaded (see XlsxZipLibraryName)
};

// The zip library workbooks are read and written through, loaded by name at
// first use.
inline constexpr const char* kXlsxZipLibrary = "libminizip.so.1";

// The name the zip library is (or was last) loaded by.
std::string XlsxZipLibraryName();

// Test tool: the next workbook loads the zip library by this name (a missing
// name makes the load fail); kXlsxZipLibrary restores it. Not for use while
// another thread reads or writes a workbook.
void SetXlsxZipLibraryForTest(const char* name);

// The workbook's bytes with the cells written, in `out` (empty unless
// Written). `reason` (may be null) names what was wrong. NoLibrary, before the
// workbook is looked at, when the zip library cannot be loaded.
EXlsxWrite WriteCellsIntoXlsx(const std::string& workbook, const std::vector<SXlsxCell>& cells,
                              std::string& out, std::string* reason = nullptr);

// A new workbook of one worksheet ("Sheet1") holding the matrix: matrix column
// i in sheet column firstColumn + i, row j in sheet row firstRow + j (both
// 1-based), in the number format formats[i] (empty or missing: none). Numbers
// are written as the shortest text that reads back as the same double;
// non-finite values as the inline texts "nan", "inf" and "-inf". NotAWorkbook
// when a cell would lie outside a sheet, TooLarge when the archive could not
// be made in memory, NoLibrary when the zip library cannot be loaded (nothing
// is written then).
EXlsxWrite WriteNewXlsx(const ICustomMatrix<double>& matrix, long long firstRow, long long firstColumn,
                        const std::vector<std::string>& formats, std::string& out);
