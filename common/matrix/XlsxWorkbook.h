#pragma once
// Writing numbers into the first worksheet of an existing .xlsx workbook.
// The workbook is a zip of XML parts: every part is read and checked, only
// the first worksheet (and, when a number format is new to it, the style
// sheet) is rewritten; every other part, sheet, cell and style keeps its
// content. Non-finite values go in as inline texts ("nan", "inf", "-inf").
#include <string>
#include <vector>

struct SXlsxCell {
    unsigned Row = 1;    // 1-based sheet row
    unsigned Column = 1; // 1-based sheet column
    double Value = 0;
    // Number format code for the cell; empty keeps the cell's own format.
    std::string Format;
};

// Limits on what a workbook may hold before it is refused as damaged.
constexpr std::size_t kXlsxMaxParts = 10000;
constexpr std::size_t kXlsxMaxPartBytes = 256u * 1024 * 1024;
constexpr std::size_t kXlsxMaxTotalBytes = 512u * 1024 * 1024;

// The workbook's bytes with the cells written, in `out`; false (and `out`
// empty) when the bytes are not a sound workbook with a worksheet, or a
// cell lies outside a sheet. `reason` (may be null) names what was wrong.
bool WriteCellsIntoXlsx(const std::string& workbook, const std::vector<SXlsxCell>& cells, std::string& out,
                        std::string* reason = nullptr);
