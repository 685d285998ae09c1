#include "matrix/SimpleMatrix.h"

int CSimpleMatrix::SetSize(unsigned cols, unsigned rows) {
    if (Rows() == rows && Cols() == cols)
        return 0;
    // Each column is zeroed in place: copying in a column of zeros made for
    // the purpose cost a column more of fresh memory (8 MB at a million rows)
    // and reading it back for every column.
    FColumns.resize(cols);
    for (auto& column : FColumns)
        column.assign(rows, 0.0);
    return 0;
}

unsigned CSimpleMatrix::Rows() const {
    return FColumns.empty() ? 0u : static_cast<unsigned>(FColumns.front().size());
}

unsigned CSimpleMatrix::Cols() const {
    return static_cast<unsigned>(FColumns.size());
}

double CSimpleMatrix::GetValue(unsigned col, unsigned row) const {
    return FColumns[col][row];
}

int CSimpleMatrix::SetValue(unsigned col, unsigned row, double value) {
    FColumns[col][row] = value;
    return 0;
}
