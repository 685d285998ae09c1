#pragma once
// A table of doubles in memory, stored column by column.
#include "core/LargeBlockAllocator.h"
#include "matrix/CustomMatrix.h"

#include <vector>

class CSimpleMatrix : public ICustomMatrix<double> {
public:
    CSimpleMatrix() = default;
    ~CSimpleMatrix() = default;
    CSimpleMatrix(const CSimpleMatrix&) = default;
    CSimpleMatrix& operator=(const CSimpleMatrix&) = default;

    // The current size keeps every value; any other size gives a table of zeros.
    int SetSize(unsigned cols, unsigned rows) override;
    // The length of the first column (0 without columns).
    unsigned Rows() const override;
    unsigned Cols() const override;
    // Neither checks its indices: the caller stays below Cols() and Rows().
    double GetValue(unsigned col, unsigned row) const override;
    int SetValue(unsigned col, unsigned row, double value) override;

private:
    // Columns of a million values are held in large pages.
    std::vector<std::vector<double, Torvel::CLargeBlockAllocator<double>>> FColumns;
};
