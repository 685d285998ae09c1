// Clipboard text read as a block of matrix cells. Nothing may crash; a text
// that is taken gives a rectangular block of empty cells and finite numbers
// by the table's cell rule, which written back as clipboard text and read
// again gives the same block; a refused text names a field that is no number.
#include "matrixeditor/MatrixClipboard.h"
#include "matrixeditor/MatrixEditorFrame.h"
#include "text/NumberText.h"
#include "text/TextFunctions.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    TMatrixBlock block;
    SMatrixBlockFault fault;
    if (!MatrixBlockFromText(text, block, &fault)) {
        if (!block.empty() || fault.row < 1 || fault.col < 1)
            std::abort();
        const QString field = TrimChars(fault.text, QStringLiteral(" "));
        if (IsMatrixCellNumber(field) && std::isfinite(StrToDouble(field)))
            std::abort();
        return 0;
    }
    for (const auto& row : block) {
        if (row.size() != block.front().size())
            std::abort();
        for (const QString& cell : row)
            if (!cell.isEmpty() && (!IsMatrixCellNumber(cell) || !std::isfinite(StrToDouble(cell))))
                std::abort();
    }
    TMatrixBlock again;
    if (!MatrixBlockFromText(MatrixBlockToText(block), again) || again != block)
        std::abort();
    return 0;
}
