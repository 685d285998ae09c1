#pragma once
// Detector characteristics: tables of version 3 carry every column and a
// "#CRC" line; tables of version 0 lack the first column (the power axis),
// which the loader computes.
#include "matrix/CustomMatrix.h"

#include <QString>

// Presents a target matrix with its first column hidden, and fills that
// column with the detector's axis whenever the target is sized. The target
// is not owned.
class CNewDetectorMatrixConvertor : public ICustomMatrix<double> {
public:
    explicit CNewDetectorMatrixConvertor(ICustomMatrix<double>* target) : FTarget(target) {}
    ~CNewDetectorMatrixConvertor() = default;

    int SetSize(unsigned cols, unsigned rows) override;
    unsigned Rows() const override;
    // The target's columns less the hidden one (0 for a target without columns).
    unsigned Cols() const override;
    double GetValue(unsigned col, unsigned row) const override;
    int SetValue(unsigned col, unsigned row, double value) override;

    // Writes the axis into column 0 of every row the target holds: 0 in row
    // 0, then 5000000 * 2^-24 doubling every 16 rows.
    void FillAxis();
    static double AxisValue(unsigned row);

private:
    ICustomMatrix<double>* FTarget;
};

// Loads a detector table of version 0 or 3 into the current layout (version
// 3's columns; version 0 gets the axis column in front). Results as
// LoadCustomMatrixFromFile, plus -5 for any other "#VERSION". header (may be
// null) gets every marker line of the file, only when the table was stored.
[[nodiscard]] int LoadDetectorChar(ICustomMatrix<double>* matrix, const QString& fileName, QString* header,
                                   bool acceptBadChecksum);
