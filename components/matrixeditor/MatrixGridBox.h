#pragma once
// The matrix editor's grid in a box that keeps room round it for the
// package's plain focus mark. The grid's headers, cells and scroll bars
// fill it to its edge: a mark drawn on the grid itself would lie under
// them. The box hands the focus on to its grid and, while the grid has it,
// draws the mark in its room, round the grid and over none of its text.
#include <QWidget>

class TMatrixGrid;

class TMatrixGridBox : public QWidget {
    Q_OBJECT
public:
    // The room between the box's edge and the grid: the mark's two pixels
    // and one more, so that the mark stands apart from the headers.
    static constexpr int kRoom = 3;

    explicit TMatrixGridBox(QWidget* parent = nullptr);
    TMatrixGrid* Grid() const { return FGrid; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TMatrixGrid* FGrid;
};
