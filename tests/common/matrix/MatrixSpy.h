#pragma once
// A matrix that records how it is used: SetSize calls, and any cell written
// outside what it holds. It may keep fewer rows than asked (a capped grid).
#include "matrix/CustomMatrix.h"

#include <algorithm>
#include <limits>
#include <vector>

class CMatrixSpy : public ICustomMatrix<double> {
public:
    explicit CMatrixSpy(unsigned rowLimit = std::numeric_limits<unsigned>::max()) : FRowLimit(rowLimit) {}
    ~CMatrixSpy() = default;

    int SetSize(unsigned cols, unsigned rows) override {
        ++SetSizeCalls;
        FCols = cols;
        FRows = std::min(rows, FRowLimit);
        FCells.assign(std::size_t(FCols) * FRows, -1.0);
        return 0;
    }
    unsigned Rows() const override { return FCols ? FRows : 0; }
    unsigned Cols() const override { return FCols; }
    double GetValue(unsigned col, unsigned row) const override {
        return col < FCols && row < FRows ? FCells[std::size_t(row) * FCols + col] : -999.0;
    }
    int SetValue(unsigned col, unsigned row, double value) override {
        if (col >= FCols || row >= FRows) {
            ++OutOfBounds;
            return 0;
        }
        ++Writes;
        FCells[std::size_t(row) * FCols + col] = value;
        return 0;
    }

    int SetSizeCalls = 0;
    int OutOfBounds = 0;
    int Writes = 0;

private:
    unsigned FRowLimit;
    unsigned FCols = 0;
    unsigned FRows = 0;
    std::vector<double> FCells;
};
