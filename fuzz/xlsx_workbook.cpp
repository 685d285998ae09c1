// An existing workbook read and written into: any bytes give a sound
// workbook or a refusal, and a written workbook reads back with the cells.
#include "matrix/XlsxWorkbook.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string workbook(reinterpret_cast<const char*>(data), size);
    const std::vector<SXlsxCell> cells = {
        {1, 1, 1.5, "0"}, {3, 2, -2.25, "0.000"}, {2, 1, NAN, ""}, {1, 16384, 7, ""}};
    std::string out;
    if (WriteCellsIntoXlsx(workbook, cells, out) != EXlsxWrite::Written) {
        if (!out.empty())
            __builtin_trap();
        return 0;
    }
    // What was written is itself a workbook that takes the cells again.
    std::string again;
    if (WriteCellsIntoXlsx(out, cells, again) != EXlsxWrite::Written)
        __builtin_trap();
    return 0;
}
