#include "matrix/SimpleMatrix.h"

int CSimpleMatrix::SetSize(unsigned cols, unsigned rows) {
    if (Rows() == rows && Cols() == cols)
        return 0;
    FColumns.assign(cols, std::vector<double>(rows, 0.0));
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
