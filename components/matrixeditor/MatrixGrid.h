#pragma once
// The text grid of the matrix editor: cells addressed in grid coordinates
// (column, row) with a fixed header row 0 and a fixed row-number column 0.
// The model keeps every cell of the header row and the table; the view shows
// row 0 as its horizontal header and column 0 as its vertical header, so
// model index (r, c) is grid cell (c + 1, r + 1). A row's number is its
// place, not a stored text: inserting or deleting rows in a table of a
// million rows rewrites no number.
#include "matrixeditor/MatrixCell.h"

#include <QAbstractTableModel>
#include <QItemSelectionModel>
#include <QList>
#include <QString>
#include <QTableView>
#include <functional>
#include <vector>

class QLabel;
class QPainter;

// A key that types a character (backspace included) without Ctrl or Alt.
bool IsMatrixTypedKey(const class QKeyEvent* e);
// 1 for Ctrl+Tab, -1 for Ctrl+Shift+Tab (the keys that leave the grid), else 0.
int MatrixLeavingKey(const class QKeyEvent* e);
// The mark of the cell that takes the keys, the cursor cell or its open
// editor: a frame two pixels wide along the inside of `rect`, black or
// white, whichever stands out more from the cell's `fill`.
void PaintMatrixCellMark(QPainter& p, const QRect& rect, const QColor& fill);

class TMatrixGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TMatrixGridModel(QObject* parent = nullptr);

    int GridCols() const { return FCols; }
    int GridRows() const { return FRows; }
    // Keeps the cells that stay inside; new cells are empty.
    void SetGridSize(int cols, int rows);
    void SetGridRows(int rows) { SetGridSize(FCols, rows); }
    // Column 0 holds the row numbers: grid row i of the table shows i, the
    // trailing row nothing; only the corner cell (0, 0) can be set there.
    QString Cell(int col, int row) const;
    void SetCell(int col, int row, const QString& text);
    // Inserts count empty rows before row `at` (at == GridRows() appends).
    void InsertGridRows(int at, int count);
    void RemoveGridRow(int row) { RemoveGridRows(row, 1); }
    // Removes rows first to first + count - 1 at once (clamped to the grid).
    void RemoveGridRows(int first, int count);
    // Takes row `from` out and puts it at index `to`; rows between shift by one.
    void MoveGridRow(int from, int to);
    // Rows first to first + order.size() - 1 rearranged: new row first + i is old row first + order[i].
    void PermuteGridRows(int first, const std::vector<int>& order);

    // Called after the view's editor sets a cell's text (grid coordinates).
    std::function<void(int col, int row, const QString& value)> OnSetEditText;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    void SetEditable(bool e) { FEditable = e; }

private:
    void CellChanged(int col, int row);
    CMatrixCell& At(int col, int row) { return FCells[qsizetype(row) * (FCols - 1) + (col - 1)]; }
    // The cells of `rows` rows with room for as many again as one in eight
    // of them, so that the first rows inserted move no cell to a new place.
    static QList<CMatrixCell> CellList(qsizetype rows, int cols);
    int FCols = 2, FRows = 2;
    // Row-major, the columns from 1 (the number column holds no cells). A
    // list of a relocatable type moves its cells by copying memory: a row
    // inserted into a million goes in a few milliseconds, where moving each
    // string in turn took a tenth of a second.
    QList<CMatrixCell> FCells;
    QString FCorner; // grid cell (0, 0)
    bool FEditable = false;
};

class TMatrixGrid : public QTableView {
    Q_OBJECT
public:
    static constexpr int kDefaultColWidth = 72;
    static constexpr int kDefaultRowHeight = 24;
    static constexpr int kNumberColWidth = 35;

    explicit TMatrixGrid(QWidget* parent = nullptr);
    TMatrixGridModel* Model() const { return FModel; }

    // Grid coordinates of the cursor cell; (1, 1) when there is none.
    int Col() const;
    int Row() const;
    // Moves the cursor to a grid cell (clamped to the table part) and selects it alone.
    void SetCursor(int col, int row);
    // The grid's move on Enter and Tab: the next column, else column 1 of the next row.
    void AdvanceCursor();
    // Enter as the grid takes it: the key handler first, then, when it
    // leaves the key, the next cell.
    void PressEnter();
    // Selects grid cells left..right x top..bottom with the cursor on (left, top).
    void SelectRange(int left, int top, int right, int bottom);
    // First and last grid row of the selection (the cursor row without one).
    void SelectionRows(int& top, int& bottom) const;
    // First and last grid column of the selection; unchanged without one.
    void SelectionCols(int& left, int& right) const;
    int GridColWidth(int col) const;
    // The width the table columns have between the number column and the
    // vertical scroll bar.
    int CellRoom() const;
    // Cell rectangle in the grid's own coordinates (fixed cells included).
    QRect GridCellRect(int col, int row) const;
    int TopRow() const;
    void SetTopRow(int row);
    int VisibleRows() const;
    // Whether a cell editor is open; EndEditing commits and closes it.
    bool IsEditing() const { return state() == QAbstractItemView::EditingState; }
    void EndEditing(QWidget* editor);
    // Shows the corner cell's text (grid cell (0, 0)) again.
    void RefreshCorner();
    // Moves the focus to the window's next (or previous) control: Tab and
    // Shift+Tab move between cells, Ctrl+Tab and Ctrl+Shift+Tab out.
    void LeaveGrid(bool next);
    // Tab's move (Shift+Tab's with next false): the next (previous) cell, or
    // the window's next (previous) control from the grid's last (first) cell.
    void TabStep(bool next) { focusNextPrevChild(next); }
    // Shows grid cell (col, row) in the grid and in every scroll area the
    // grid sits in.
    void RevealCell(int col, int row);

    // The key filter: a typed character (Enter as '\r'); setting it to 0 swallows it.
    std::function<void(QChar& key)> OnKeyPress;
    std::function<void(int col, int row)> OnSelectCell;
    std::function<void(int left, int top, int right, int bottom)> OnSelectionChanged;
    std::function<void()> OnResize;
    // The clipboard keys (Ctrl+C, Ctrl+V and their platform aliases) while
    // no cell editor is open; the editor keeps them for its own text.
    std::function<void()> OnCopy;
    std::function<void()> OnPaste;

protected:
    void keyPressEvent(QKeyEvent* e) override;
    bool focusNextPrevChild(bool next) override;
    void paintEvent(QPaintEvent* e) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event = nullptr) const override;
    void resizeEvent(QResizeEvent* e) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;
    void updateGeometries() override;

private:
    TMatrixGridModel* FModel;
    QLabel* FCorner = nullptr;
};
