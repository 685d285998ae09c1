// The matrix interface, the in-memory matrix and the whole-table copy.
#include "MatrixSpy.h"
#include "matrix/SimpleMatrix.h"

#include <gtest/gtest.h>

namespace {

// The value tells where a cell belongs: column 2, row 3 holds 203.5. The added 0.5 keeps cell (0,
// 0) from being zero, so a cleared cell can't pass for a kept one.
CSimpleMatrix FilledMatrix(unsigned cols, unsigned rows) {
    CSimpleMatrix m;
    m.SetSize(cols, rows);
    for (unsigned c = 0; c < cols; ++c)
        for (unsigned r = 0; r < rows; ++r)
            m.SetValue(c, r, c * 100.0 + r + 0.5);
    return m;
}

} // namespace

TEST(SimpleMatrix, NewMatrixIsEmpty) {
    CSimpleMatrix m;
    EXPECT_EQ(m.Cols(), 0u);
    EXPECT_EQ(m.Rows(), 0u);
}

// Setting the same size again keeps the cells. A change in either direction zeroes the whole
// table, even when only one row is added and the old cells would still fit.
TEST(SimpleMatrix, SetSizeKeepsValuesOnlyForTheSameSize) {
    struct Case {
        unsigned cols, rows;
        bool keeps;
    };
    for (const Case& c : {Case{3, 4, true}, Case{3, 5, false}, Case{2, 4, false}, Case{4, 4, false}}) {
        CSimpleMatrix m = FilledMatrix(3, 4);
        EXPECT_EQ(m.SetSize(c.cols, c.rows), 0);
        EXPECT_EQ(m.Cols(), c.cols);
        EXPECT_EQ(m.Rows(), c.rows);
        for (unsigned col = 0; col < c.cols; ++col)
            for (unsigned row = 0; row < c.rows; ++row)
                EXPECT_EQ(m.GetValue(col, row), c.keeps ? col * 100.0 + row + 0.5 : 0.0)
                    << c.cols << "x" << c.rows << " at " << col << "," << row;
    }
}

// The two directions differ: without columns the row count reads 0, but without rows the column
// count is kept.
TEST(SimpleMatrix, ZeroColumnsMeanZeroRows) {
    CSimpleMatrix m;
    m.SetSize(0, 5);
    EXPECT_EQ(m.Cols(), 0u);
    EXPECT_EQ(m.Rows(), 0u);
    m.SetSize(3, 0);
    EXPECT_EQ(m.Cols(), 3u);
    EXPECT_EQ(m.Rows(), 0u);
}

TEST(CopyCustomMatrix, CopiesEveryCellAndResizesOnlyWhenNeeded) {
    const CSimpleMatrix source = FilledMatrix(3, 4);
    CMatrixSpy other;
    other.SetSize(2, 2);
    // Clears the count left by the setup call, so that what follows counts just the resizes made
    // by the copy.
    other.SetSizeCalls = 0;
    EXPECT_EQ(CopyCustomMatrix(&source, &other), 0);
    EXPECT_EQ(other.SetSizeCalls, 1);
    CMatrixSpy same;
    same.SetSize(3, 4);
    same.SetSizeCalls = 0;
    EXPECT_EQ(CopyCustomMatrix(&source, &same), 0);
    EXPECT_EQ(same.SetSizeCalls, 0);
    for (const CMatrixSpy* t : {&other, &same}) {
        ASSERT_EQ(t->Cols(), 3u);
        ASSERT_EQ(t->Rows(), 4u);
        for (unsigned c = 0; c < 3; ++c)
            for (unsigned r = 0; r < 4; ++r)
                EXPECT_EQ(t->GetValue(c, r), source.GetValue(c, r));
    }
}

// The target ends up 0 by 0 instead of keeping its old 2 by 2 content, and the copy still reports
// success.
TEST(CopyCustomMatrix, EmptySourceResizesTheTargetAndCopiesNothing) {
    const CSimpleMatrix source;
    CSimpleMatrix target = FilledMatrix(2, 2);
    EXPECT_EQ(CopyCustomMatrix(&source, &target), 0);
    EXPECT_EQ(target.Cols(), 0u);
    EXPECT_EQ(target.Rows(), 0u);
}

// Asked for 10 rows, the spy keeps 4. The copy therefore has to go by the rows the target really
// has after the resize, not by those of the source: 3 * 4 = 12 writes and none outside.
TEST(CopyCustomMatrix, TargetThatCapsItsRowsIsNotWrittenPastThem) {
    const CSimpleMatrix source = FilledMatrix(3, 10);
    CMatrixSpy capped(4);
    EXPECT_EQ(CopyCustomMatrix(&source, &capped), 0);
    EXPECT_EQ(capped.OutOfBounds, 0);
    EXPECT_EQ(capped.Writes, 3 * 4);
    EXPECT_EQ(capped.GetValue(2, 3), 203.5);
}
