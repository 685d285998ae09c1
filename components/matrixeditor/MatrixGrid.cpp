/*
 * Keeps the editor's texts in one flat list and shows them in a table view that is addressed in
 * grid coordinates. Grid row 0 holds the titles and grid column 0 the row numbers, which Qt sees
 * as headers, so model index (r, c) is grid cell (c + 1, r + 1). A text entered in a cell reaches
 * setData, which stores it through SetCell and then calls OnSetEditText. Typed keys and Enter go
 * to OnKeyPress before the view, and the handler can swallow them. Cursor, selection, size and
 * clipboard events reach the owner through further optional hooks, tested before they are called.
 */
#include "matrixeditor/MatrixGrid.h"

#include "gui/KelColor.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>

// Backspace (8) counts as typing, Delete (0x7F) and other control characters do not. Keys held
// with Ctrl or Alt are left to be commands.
bool IsMatrixTypedKey(const QKeyEvent* e) {
    const QString text = e->text();
    return !text.isEmpty() && (text[0] >= QChar(0x20) || text[0] == QChar(8)) && text[0] != QChar(0x7F) &&
           !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
}

// Gives 1 for Ctrl+Tab, -1 for Ctrl+Shift+Tab and 0 for other keys. Qt may report Tab with Shift
// as Key_Backtab, so both key codes are accepted and either sign of Shift means backward.
int MatrixLeavingKey(const QKeyEvent* e) {
    const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
    if ((e->key() != Qt::Key_Tab && e->key() != Qt::Key_Backtab) || !(mods & Qt::ControlModifier) ||
        (mods & (Qt::AltModifier | Qt::MetaModifier)))
        return 0;
    return e->key() == Qt::Key_Tab && !(mods & Qt::ShiftModifier) ? 1 : -1;
}

// Black wins a tie in contrast. The two-pixel pen runs centred on a line one pixel inside the
// rectangle, so its stroke covers the outermost two pixels and nothing beyond the cell; the miter
// join keeps the corners square.
void PaintMatrixCellMark(QPainter& p, const QRect& rect, const QColor& fill) {
    const TColor face = QColorToTColor(fill);
    const bool black = ContrastRatio(clBlack, face) >= ContrastRatio(clWhite, face);
    QPen pen(black ? Qt::black : Qt::white, 2);
    pen.setJoinStyle(Qt::MiterJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(rect).adjusted(1, 1, -1, -1));
}

TMatrixGridModel::TMatrixGridModel(QObject* parent) : QAbstractTableModel(parent), FCells(CellList(2, 2)) {}

// Column 0 is not stored, hence cols - 1 cells a row. An eighth is reserved on top so that rows
// added later need not move the whole list: 101 rows of 4 grid columns take 303 cells with room
// for 340.
QList<CMatrixCell> TMatrixGridModel::CellList(qsizetype rows, int cols) {
    QList<CMatrixCell> cells;
    const qsizetype n = rows * (cols - 1);
    cells.reserve(n + n / 8);
    cells.resize(n);
    return cells;
}

QString TMatrixGridModel::Cell(int col, int row) const {
    if (col < 0 || row < 0 || col >= FCols || row >= FRows)
        return QString();
    // Row numbers are worked out from the place, so they never need moving with the rows. The last
    // grid row has none: with 5 grid rows, rows 1 to 3 are numbered and row 4 is blank.
    if (col == 0)
        return row == 0 ? FCorner : row < FRows - 1 ? QString::number(row) : QString();
    // Cells lie row by row, titles first. With 4 grid columns, cell (2, 3) is at 3 * 3 + 1 = 10.
    return FCells[qsizetype(row) * (FCols - 1) + (col - 1)].Text();
}

// Row numbers cannot be set, as they are computed. An unchanged text returns early and so causes
// no signal and no repaint.
void TMatrixGridModel::SetCell(int col, int row, const QString& text) {
    if (col < 0 || row < 0 || col >= FCols || row >= FRows || (col == 0 && row > 0))
        return;
    if (col == 0) {
        if (FCorner == text)
            return;
        FCorner = text;
    } else {
        CMatrixCell& cell = At(col, row);
        if (cell.Equals(text))
            return;
        cell.SetText(text);
    }
    CellChanged(col, row);
}

// Picks the signal by region, since Qt knows titles and numbers as header sections and not as
// cells. The corner (0, 0) matches no branch and sends nothing; the view's label takes its text
// through RefreshCorner.
void TMatrixGridModel::CellChanged(int col, int row) {
    if (row == 0 && col > 0)
        emit headerDataChanged(Qt::Horizontal, col - 1, col - 1);
    else if (col == 0 && row > 0)
        emit headerDataChanged(Qt::Vertical, row - 1, row - 1);
    else if (row > 0 && col > 0) {
        const QModelIndex i = index(row - 1, col - 1);
        emit dataChanged(i, i, {Qt::DisplayRole, Qt::EditRole});
    }
}

// Keeps at least a header row with one row below it and one table column beside the numbers; the
// cursor clamps in the view rely on this minimum.
void TMatrixGridModel::SetGridSize(int cols, int rows) {
    cols = std::max(cols, 2);
    rows = std::max(rows, 2);
    if (cols != FCols) {
        // Another column count changes where every row starts in the flat list, so the cells are
        // moved into a new list under a model reset, which also covers a change of rows. Cells
        // outside the new size are dropped.
        beginResetModel();
        QList<CMatrixCell> cells = CellList(rows, cols);
        for (int r = 0; r < std::min(rows, FRows); ++r)
            for (int c = 1; c < std::min(cols, FCols); ++c)
                cells[qsizetype(r) * (cols - 1) + (c - 1)] = std::move(At(c, r));
        FCells = std::move(cells);
        FCols = cols;
        FRows = rows;
        endResetModel();
        return;
    }
    if (rows > FRows) {
        // Model rows are one less than grid rows: growing from 5 to 8 grid rows adds grid rows 5
        // to 7, announced as 4 to 6. The begin call must come before the list changes and the end
        // call after FRows is updated.
        beginInsertRows(QModelIndex(), FRows - 1, rows - 2);
        const qsizetype n = qsizetype(rows) * (FCols - 1);
        // Reserving an eighth more than needed spares a copy of the whole list when rows are added
        // one at a time.
        if (n > FCells.capacity())
            FCells.reserve(n + n / 8);
        FCells.resize(n);
        FRows = rows;
        endInsertRows();
    } else if (rows < FRows) {
        beginRemoveRows(QModelIndex(), rows - 1, FRows - 2);
        FCells.resize(qsizetype(rows) * (FCols - 1));
        FRows = rows;
        endRemoveRows();
    }
}

// The new empty rows land before grid row at; at equal to FRows appends them. Other positions
// outside 1 to FRows are ignored.
void TMatrixGridModel::InsertGridRows(int at, int count) {
    if (count <= 0 || at < 1 || at > FRows)
        return;
    beginInsertRows(QModelIndex(), at - 1, at - 1 + count - 1);
    FCells.insert(qsizetype(at) * (FCols - 1), qsizetype(count) * (FCols - 1), CMatrixCell());
    FRows += count;
    endInsertRows();
}

void TMatrixGridModel::RemoveGridRows(int first, int count) {
    // The header row stays, and so does one row below it.
    if (first < 1 || first >= FRows)
        return;
    // The count is cut first to the rows that exist from first on, then so that one row is left.
    // With 5 grid rows, first 1 and count 9 it becomes 4, then 3, and the old row 4 moves up to
    // row 1.
    count = std::min(count, FRows - first);
    count = std::min(count, FRows - 2);
    if (count <= 0)
        return;
    beginRemoveRows(QModelIndex(), first - 1, first - 1 + count - 1);
    FCells.remove(qsizetype(first) * (FCols - 1), qsizetype(count) * (FCols - 1));
    FRows -= count;
    endRemoveRows();
}

void TMatrixGridModel::MoveGridRow(int from, int to) {
    if (from == to || from < 1 || to < 1 || from >= FRows || to >= FRows)
        return;
    // Qt names the destination as the row before which the moved row lands.
    const int dest = to > from ? to + 1 : to;
    // Moving grid row 2 to 4 gives dest 5, so Qt is told model row 1 goes before model row 4.
    beginMoveRows(QModelIndex(), from - 1, from - 1, QModelIndex(), dest - 1);
    const int width = FCols - 1;
    const auto base = FCells.begin();
    const auto a = base + std::ptrdiff_t(from) * width;
    const auto b = base + std::ptrdiff_t(to) * width;
    // Rotating the cells between the two places shifts the rows passed over by one and keeps their
    // order: moving row 2 to 4 turns rows 2, 3, 4 into 3, 4, 2.
    if (from < to)
        std::rotate(a, a + width, b + width);
    else
        std::rotate(b, a, a + width);
    endMoveRows();
}

// Entry i of order is the offset from first of the row that goes to place i. With first 1 and
// order {2, 0, 1}, old row 3 comes first, then old rows 1 and 2. The order must name each row of
// the block once, because cells are moved out of their old places and a second read would find
// them emptied.
void TMatrixGridModel::PermuteGridRows(int first, const std::vector<int>& order) {
    if (order.empty())
        return;
    const int width = FCols - 1;
    std::vector<CMatrixCell> moved(order.size() * size_t(width));
    for (size_t i = 0; i < order.size(); ++i)
        for (int c = 1; c < FCols; ++c)
            moved[i * size_t(width) + size_t(c - 1)] = std::move(At(c, first + order[i]));
    std::move(moved.begin(), moved.end(), FCells.begin() + qsizetype(first) * width);
    const int last = first + int(order.size()) - 1;
    // The rows are announced as changed texts, not as moved rows, so cursor and selection stay at
    // their places and do not follow the sorted rows.
    emit dataChanged(index(first - 1, 0), index(last - 1, FCols - 2), {Qt::DisplayRole, Qt::EditRole});
}

// A table has no child rows, so a valid parent gives 0. The title row is not counted, while the
// trailing empty row is.
int TMatrixGridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : FRows - 1;
}

int TMatrixGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : FCols - 1;
}

QVariant TMatrixGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return QVariant();
    return Cell(index.column() + 1, index.row() + 1);
}

// The hook runs after the text is stored, so a handler that reads the grid sees the new value. It
// also runs when the text is unchanged, whereas a direct SetCell does not call it.
bool TMatrixGridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || role != Qt::EditRole)
        return false;
    const int col = index.column() + 1, row = index.row() + 1;
    const QString text = value.toString();
    SetCell(col, row, text);
    if (OnSetEditText)
        OnSetEditText(col, row, text);
    return true;
}

QVariant TMatrixGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    if (role != Qt::DisplayRole)
        return QVariant();
    return orientation == Qt::Horizontal ? Cell(section + 1, 0) : Cell(0, section + 1);
}

Qt::ItemFlags TMatrixGridModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (FEditable)
        f |= Qt::ItemIsEditable;
    return f;
}

// ---- The view ----

TMatrixGrid::TMatrixGrid(QWidget* parent) : QTableView(parent), FModel(new TMatrixGridModel(this)) {
    setModel(FModel);
    horizontalHeader()->setDefaultSectionSize(kDefaultColWidth);
    horizontalHeader()->setMinimumSectionSize(8);
    horizontalHeader()->setFixedHeight(kDefaultRowHeight);
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->setHighlightSections(false);
    // Fixed, equal row heights are what lets VisibleRows divide by the default height.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(kDefaultRowHeight);
    verticalHeader()->setMinimumSectionSize(8);
    verticalHeader()->setFixedWidth(kNumberColWidth);
    verticalHeader()->setHighlightSections(false);
    // A contiguous selection is one block of cells, which the hooks can describe by its corners.
    setSelectionMode(QAbstractItemView::ContiguousSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed);
    setTabKeyNavigation(true);
    setCornerButtonEnabled(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The bar is always shown, so CellRoom can subtract its width without asking whether it is
    // there.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Scrolling by item makes the scroll bar's value a row index, which SetTopRow depends on.
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    QPalette pal = palette();
    pal.setColor(QPalette::Highlight, QColor(0xC6, 0xD2, 0xEF)); // 15717318
    pal.setColor(QPalette::HighlightedText, Qt::black);
    setPalette(pal);
    // Row numbers are places: rows coming or going renumber every row below
    // them, so the number column is drawn anew.
    auto renumber = [this] { verticalHeader()->viewport()->update(); };
    connect(FModel, &QAbstractItemModel::rowsInserted, this, renumber);
    connect(FModel, &QAbstractItemModel::rowsRemoved, this, renumber);
    // The label covers the corner between the two headers, where the model has no section to show.
    // It lets the mouse through, and its first text is replaced by the model's corner text in
    // updateGeometries.
    FCorner = new QLabel(QStringLiteral("№"), this);
    FCorner->setAlignment(Qt::AlignCenter);
    FCorner->setAttribute(Qt::WA_TransparentForMouseEvents);
}

int TMatrixGrid::Col() const {
    const QModelIndex i = currentIndex();
    return i.isValid() ? i.column() + 1 : 1;
}

int TMatrixGrid::Row() const {
    const QModelIndex i = currentIndex();
    return i.isValid() ? i.row() + 1 : 1;
}

// Positions outside the table are clamped to its nearest cell. The selection shrinks to this one
// cell.
void TMatrixGrid::SetCursor(int col, int row) {
    col = std::clamp(col, 1, FModel->GridCols() - 1);
    row = std::clamp(row, 1, FModel->GridRows() - 1);
    const QModelIndex i = FModel->index(row - 1, col - 1);
    selectionModel()->setCurrentIndex(i, QItemSelectionModel::ClearAndSelect);
    scrollTo(i);
}

// Goes right, then to the first column of the next row: with 4 grid columns, (3, 2) is followed by
// (1, 3). At the last cell the cursor stays.
void TMatrixGrid::AdvanceCursor() {
    const int col = Col(), row = Row();
    if (col + 1 < FModel->GridCols())
        SetCursor(col + 1, row);
    else if (row + 1 < FModel->GridRows())
        SetCursor(1, row + 1);
}

// Offers Enter to the handler as character 13; a handler that sets the key to null keeps the
// cursor where it is.
void TMatrixGrid::PressEnter() {
    QChar key(13);
    if (OnKeyPress)
        OnKeyPress(key);
    if (!key.isNull())
        AdvanceCursor();
}

void TMatrixGrid::SelectRange(int left, int top, int right, int bottom) {
    const int lastCol = FModel->GridCols() - 1, lastRow = FModel->GridRows() - 1;
    left = std::clamp(left, 1, lastCol);
    right = std::clamp(right, 1, lastCol);
    top = std::clamp(top, 1, lastRow);
    bottom = std::clamp(bottom, 1, lastRow);
    const QModelIndex tl = FModel->index(top - 1, left - 1);
    // The cursor moves first without touching the selection, then the block is selected in one
    // step. Selecting along with the move would report a one-cell selection in between.
    selectionModel()->setCurrentIndex(tl, QItemSelectionModel::NoUpdate);
    selectionModel()->select(QItemSelection(tl, FModel->index(bottom - 1, right - 1)),
                             QItemSelectionModel::ClearAndSelect);
}

// Without a selection both ends are the cursor's row. The selection may be held as several ranges,
// so the outermost rows of all are taken.
void TMatrixGrid::SelectionRows(int& top, int& bottom) const {
    const QItemSelection s = selectionModel()->selection();
    if (s.isEmpty()) {
        top = bottom = Row();
        return;
    }
    top = s.first().top() + 1;
    bottom = s.first().bottom() + 1;
    for (const QItemSelectionRange& r : s) {
        top = std::min(top, r.top() + 1);
        bottom = std::max(bottom, r.bottom() + 1);
    }
}

// Unlike SelectionRows, an empty selection leaves left and right as the caller set them, so they
// need starting values.
void TMatrixGrid::SelectionCols(int& left, int& right) const {
    const QItemSelection s = selectionModel()->selection();
    if (s.isEmpty())
        return;
    left = s.first().left() + 1;
    right = s.first().right() + 1;
    for (const QItemSelectionRange& r : s) {
        left = std::min(left, r.left() + 1);
        right = std::max(right, r.right() + 1);
    }
}

int TMatrixGrid::GridColWidth(int col) const {
    // The number column's fixed width, which its widget takes at the next layout.
    return col == 0 ? verticalHeader()->minimumWidth() : columnWidth(col - 1);
}

// The room for table columns. For instance, a grid 300 wide with a 1-pixel frame, a number column
// of 40 and a scroll bar of 17 leaves 241.
int TMatrixGrid::CellRoom() const {
    // From the grid's own width: the viewport follows it only at the next layout.
    return width() - 2 * frameWidth() - GridColWidth(0) - verticalScrollBar()->sizeHint().width();
}

// The result is in the grid widget's coordinates: the view reports positions relative to its
// viewport, so the viewport's own offset past the headers is added.
QRect TMatrixGrid::GridCellRect(int col, int row) const {
    const QPoint origin = viewport()->geometry().topLeft();
    const int x = origin.x() + columnViewportPosition(col - 1);
    const int y = origin.y() + rowViewportPosition(row - 1);
    return QRect(x, y, columnWidth(col - 1), rowHeight(row - 1));
}

int TMatrixGrid::TopRow() const {
    return rowAt(0) + 1;
}

void TMatrixGrid::SetTopRow(int row) {
    verticalScrollBar()->setValue(std::max(0, row - 1));
}

// A row that is partly in sight is not counted, and the result is at least 1 even for a very low
// viewport.
int TMatrixGrid::VisibleRows() const {
    return std::max(1, viewport()->height() / kDefaultRowHeight);
}

void TMatrixGrid::keyPressEvent(QKeyEvent* e) {
    // The view's own copy takes the cursor cell only; the frame copies and
    // pastes whole blocks.
    if (e == QKeySequence::Copy || e == QKeySequence::Paste) {
        const auto& handler = e == QKeySequence::Copy ? OnCopy : OnPaste;
        // Without a handler the key falls through to the view's own handling.
        if (handler) {
            handler();
            e->accept();
            return;
        }
    }
    if (const int step = MatrixLeavingKey(e)) {
        LeaveGrid(step > 0);
        e->accept();
        return;
    }
    const bool enter = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
    // The modifier test matters for Enter alone, as IsMatrixTypedKey already refuses Ctrl and Alt.
    if ((enter || IsMatrixTypedKey(e)) && OnKeyPress &&
        !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        QChar key = enter ? QChar(13) : e->text()[0];
        OnKeyPress(key);
        // A null key means swallowed. Otherwise the view receives the original event, which may
        // start an editor with the typed character.
        if (key.isNull()) {
            e->accept();
            return;
        }
    }
    QTableView::keyPressEvent(e);
}

QItemSelectionModel::SelectionFlags TMatrixGrid::selectionCommand(const QModelIndex& index,
                                                                  const QEvent* event) const {
    // Shift extends the block with every movement key, Ctrl+Home and
    // Ctrl+End too: "from here to the end" of a long table by keyboard.
    // The view leaves the selection alone whenever Ctrl is held.
    if (event && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<const QKeyEvent*>(event);
        const Qt::KeyboardModifiers mods = key->modifiers();
        // SelectCurrent redraws the block under way up to the new cell instead of adding a second
        // one.
        if ((key->key() == Qt::Key_Home || key->key() == Qt::Key_End) && (mods & Qt::ShiftModifier) &&
            (mods & Qt::ControlModifier))
            return QItemSelectionModel::SelectCurrent;
    }
    return QTableView::selectionCommand(index, event);
}

void TMatrixGrid::resizeEvent(QResizeEvent* e) {
    QTableView::resizeEvent(e);
    if (OnResize)
        OnResize();
}

void TMatrixGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableView::currentChanged(current, previous);
    // A cell the keys move to comes into sight, also where the grid is
    // taller than the scroll area it sits in.
    if (current.isValid() && hasFocus())
        RevealCell(current.column() + 1, current.row() + 1);
    // Runs for moves made by SetCursor and SelectRange as well as for keys and clicks, so a
    // handler that moves the cursor itself is entered again.
    if (current.isValid() && OnSelectCell)
        OnSelectCell(current.column() + 1, current.row() + 1);
}

void TMatrixGrid::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) {
    QTableView::selectionChanged(selected, deselected);
    if (!OnSelectionChanged)
        return;
    // A cleared selection is not reported, so the listener keeps the last block it was told of.
    const QItemSelection s = selectionModel()->selection();
    if (s.isEmpty())
        return;
    int top = 0, bottom = 0;
    SelectionRows(top, bottom);
    OnSelectionChanged(s.first().left() + 1, top, s.first().right() + 1, bottom);
}

void TMatrixGrid::updateGeometries() {
    QTableView::updateGeometries();
    if (!FCorner)
        return; // during construction
    const int f = frameWidth();
    // The label is a child of the grid and not of its viewport, so it starts right inside the
    // frame and must follow the header sizes at each layout.
    FCorner->setGeometry(f, f, verticalHeader()->width(), horizontalHeader()->height());
    RefreshCorner();
}

void TMatrixGrid::EndEditing(QWidget* editor) {
    if (!IsEditing() || !editor)
        return;
    // The text is committed before the editor is closed, since closing alone would drop it. NoHint
    // keeps the view from going on to edit another cell.
    commitData(editor);
    closeEditor(editor, QAbstractItemDelegate::NoHint);
}

void TMatrixGrid::RefreshCorner() {
    if (FCorner)
        FCorner->setText(FModel->Cell(0, 0));
}

void TMatrixGrid::LeaveGrid(bool next) {
    // The view's own step goes from cell to cell while it takes the Tab key.
    QWidget::focusNextPrevChild(next);
}

bool TMatrixGrid::focusNextPrevChild(bool next) {
    // Tab walks the cells row by row. Past the last cell (Shift+Tab before
    // the first) it goes on to the window's next (previous) control instead
    // of coming round to the table's other end, so that Tab alone gets out.
    const QModelIndex i = currentIndex();
    if (tabKeyNavigation() && i.isValid()) {
        // The end is the last model row and column, which includes the trailing empty row, so Tab
        // passes through that row before it leaves.
        const bool atEnd = next ? i.row() == FModel->rowCount() - 1 && i.column() == FModel->columnCount() - 1
                                : i.row() == 0 && i.column() == 0;
        if (atEnd)
            return QWidget::focusNextPrevChild(next);
    }
    return QTableView::focusNextPrevChild(next);
}

void TMatrixGrid::RevealCell(int col, int row) {
    const QModelIndex i = FModel->index(row - 1, col - 1);
    if (!i.isValid())
        return;
    // The grid's own scrolling comes first, because the cell's place within the surrounding areas
    // depends on it.
    scrollTo(i);
    // Innermost scroll area first: each one's move shifts the cell in the next.
    for (QWidget* p = parentWidget(); p; p = p->parentWidget()) {
        auto* area = qobject_cast<QScrollArea*>(p);
        if (!area || !area->widget() || !area->widget()->isAncestorOf(this))
            continue;
        // Measured anew for each area. The margins are half the cell plus one about its centre, so
        // the whole cell is asked for: a cell of 64 by 20 gives 33 and 11.
        const QRect cell = visualRect(i);
        const QPoint centre = viewport()->mapTo(area->widget(), cell.center());
        area->ensureVisible(centre.x(), centre.y(), cell.width() / 2 + 1, cell.height() / 2 + 1);
    }
}

void TMatrixGrid::paintEvent(QPaintEvent* e) {
    QTableView::paintEvent(e);
    // While the grid has the focus, its cursor cell carries a two-pixel
    // frame in black or white, whichever stands out more from the cell's
    // fill: the selection's pale fill alone hardly differs from a light
    // ground. The frame lies inside the cell, which the view repaints as the
    // cursor or the focus moves.
    const QModelIndex i = currentIndex();
    if (!hasFocus() || !i.isValid())
        return;
    const QRect cell = visualRect(i);
    // A repaint that does not touch the cursor cell leaves its mark untouched, so there is nothing
    // to draw again.
    if (cell.isEmpty() || !e->rect().intersects(cell))
        return;
    const bool selected = selectionModel()->isSelected(i);
    QPainter p(viewport());
    // The fill passed on must be the one the cell shows, as black or white is chosen by contrast
    // with it; a cursor cell can be outside the selection and then has the base colour.
    PaintMatrixCellMark(p, cell, palette().color(selected ? QPalette::Highlight : QPalette::Base));
}
