/*
 * Turns a QTreeWidget into a flat list with columns, check boxes, two image slots per row,
 * sorting, row moves, drag and drop and themed painting. Rows are top-level items, and what
 * belongs to a row (group, data, image and state numbers, the last known box state) is stored
 * under item roles, so it travels with the item. Changes reported by the Qt model pass through a
 * comparison with the stored box state before the owner's callbacks are called. Painting goes from
 * drawRow, which settles font, colours, highlight and grid, to the delegate, which draws each
 * cell. FSyncingCheck silences the code's own writes to items, and FUpdateCount, raised and
 * lowered by BeginUpdate and EndUpdate, decides when repainting may resume.
 */
#include "controls/KelListView.h"

#include "gui/KelColor.h"
#include "gui/PlainToolTip.h"
#include "text/NumberText.h"
#include "theme/ChosenRowLook.h"
#include "theme/FramedGradient.h"

#include <QApplication>
#include <QDrag>
#include <QDropEvent>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QToolTip>
#include <algorithm>
#include <cmath>
#include <vector>
#include <limits>

namespace {

const char* const kDragMime = "application/x-torvel-listview-row";
// The views alive in this process: a drag names its source view by address,
// which is only trusted when it is one of them.
std::vector<const TKelListView*>& LiveViews() {
    // Created on the first call, so the list exists by the time the first view registers itself.
    static std::vector<const TKelListView*> views;
    return views;
}

// Code-point order of two UTF-16 texts (case-sensitive, no locale): the
// order a byte-wise comparison of their UTF-8 forms gives.
int CompareCodePoints(QStringView a, QStringView b) {
    // The first differing code unit decides; if there is none, the shorter text comes first, so
    // "ab" sorts before "abc".
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        char16_t x = a[i].unicode(), y = b[i].unicode();
        if (x == y)
            continue;
        // Surrogates (D800..DFFF) encode code points above FFFF: lift them
        // over E000..FFFF so that the comparison follows code points.
        auto fix = [](char16_t c) -> int { return c >= 0xE000 ? c - 0x800 : (c >= 0xD800 ? c + 0x2000 : c); };
        // Example: U+FF21 is the unit FF21 and becomes F721, while U+1F600 starts with D83D and
        // becomes F83D. The first now sorts lower, as its code point does; the raw units would
        // give the reverse.
        return fix(x) < fix(y) ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// NaN sorts first and equals NaN, so the order stays strict and weak.
int CompareNumbers(double a, double b) {
    bool na = std::isnan(a), nb = std::isnan(b);
    if (na || nb)
        return na == nb ? 0 : (na ? -1 : 1);
    return a == b ? 0 : (a > b ? 1 : -1);
}

// The column header, drawing the sort arrow up for an ascending sort and
// down for a descending one. The header tells the style the reverse (an
// ascending order is its "sort down" look), which the platform style then
// draws as a down arrow.
class KelListViewHeader : public QHeaderView {
public:
    explicit KelListViewHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
        // As the tree view sets up the header it makes itself.
        setSectionsMovable(true);
        setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    }

protected:
    void initStyleOptionForIndex(QStyleOptionHeader* option, int logicalIndex) const override {
        // The base call fills in sortIndicator first. The else below matters: two separate tests
        // would turn the value round and straight back again.
        QHeaderView::initStyleOptionForIndex(option, logicalIndex);
        if (option->sortIndicator == QStyleOptionHeader::SortDown)
            option->sortIndicator = QStyleOptionHeader::SortUp;
        else if (option->sortIndicator == QStyleOptionHeader::SortUp)
            option->sortIndicator = QStyleOptionHeader::SortDown;
    }
};

} // namespace

// ---------------------------------------------------------------------------

TKelListViewDelegate::TKelListViewDelegate(TKelListView* view) : QStyledItemDelegate(view), FView(view) {}

// Used both for drawing the box and for testing clicks, so the two cannot drift apart. In a cell
// at left 0, top 20 and height 18 the box covers x 4 to 17 and y 22 to 35.
QRect TKelListViewDelegate::CheckRect(const QRect& cell) const {
    const int side = 14;
    return QRect(cell.left() + 4, cell.top() + (cell.height() - side) / 2, side, side);
}

// Draws the contents of one cell over the background drawRow has already painted. In the first
// column r shrinks from the left as box, state image and small image are placed, and the text gets
// what remains.
void TKelListViewDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
    QTreeWidgetItem* item = FView->itemFromIndex(index);
    if (!item)
        return;
    const int column = index.column();
    QRect r = option.rect;
    painter->save();
    if (column == 0) {
        if (FView->Checkboxes()) {
            QRect box = CheckRect(r);
            QStyleOptionButton check;
            check.rect = box;
            check.state = QStyle::State_Enabled |
                          (item->checkState(0) == Qt::Checked ? QStyle::State_On : QStyle::State_Off);
            FView->style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &check, painter, FView);
            r.setLeft(box.right() + 3);
        }
        // An image number outside the list draws nothing and takes no room, so the text moves
        // left. Otherwise, with r starting at x 20 in a row 18 high, the image is scaled to 16 by
        // 16 at x 22 to 37 and r then starts at 39.
        auto drawImage = [&](const QList<QPixmap>& images, int image) {
            if (image < 0 || image >= images.size())
                return;
            const QPixmap& pm = images[image];
            int side = std::min(r.height() - 2, 16);
            QRect target(r.left() + 2, r.top() + (r.height() - side) / 2, side, side);
            painter->drawPixmap(target, pm);
            r.setLeft(target.right() + 2);
        };
        drawImage(FView->StateImages(), FView->StateIndex(FView->RowOf(item)));
        drawImage(FView->SmallImages(), item->data(0, TKelListView::ImageIndexRole).isValid()
                                            ? item->data(0, TKelListView::ImageIndexRole).toInt()
                                            : -1);
    }
    // A column beyond the item's own sub-items is left blank, while the first column is drawn even
    // for an item without data.
    if (column == 0 || column <= TKelListView::SubItemCount(item)) {
        Qt::Alignment align = FView->ColumnAlignment(column);
        // The text keeps 6 pixels from the edge it is aligned to; centred text gets no margin.
        QRect t = r.adjusted(0, -1, 0, 0);
        if (align & Qt::AlignRight)
            t.setRight(t.right() - 6);
        else if (!(align & Qt::AlignHCenter))
            t.setLeft(t.left() + 6);
        painter->setFont(option.font);
        painter->setPen(option.palette.color(QPalette::Text));
        // The width is held at zero or more because the images and margins can use up a narrow
        // column entirely.
        QString text =
            option.fontMetrics.elidedText(item->text(column), Qt::ElideRight, std::max(0, t.width()));
        painter->drawText(t, int(align | Qt::AlignVCenter) | Qt::TextSingleLine, text);
    }
    painter->restore();
}

// Handles ticking by mouse and keyboard. Returning true tells the view that the event is used up,
// false leaves it to the view's normal handling.
bool TKelListViewDelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                                       const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (!FView->Checkboxes() || !(model->flags(index) & Qt::ItemIsEnabled))
        return false;
    // The box sits in the first column; the key ticks it from any column of
    // the current row, the mouse only on the box itself.
    const QModelIndex box = index.siblingAtColumn(0);
    // Writing through the model makes the view emit itemChanged, so a tick by the user reaches
    // OnItemChecked by the same path as SetChecked. A state other than Checked becomes Checked.
    auto toggle = [&] {
        bool on = model->data(box, Qt::CheckStateRole).toInt() == Qt::Checked;
        return model->setData(box, on ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
    };
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease: {
        auto* me = static_cast<QMouseEvent*>(event);
        if (index.column() != 0)
            return false;
        if (me->button() != Qt::LeftButton || !CheckRect(option.rect).contains(me->position().toPoint()))
            return false;
        // The box changes on release, but press and double click on it are consumed as well, so
        // they do not also act on the row. A double click brings two releases and therefore
        // toggles twice.
        if (event->type() == QEvent::MouseButtonRelease)
            toggle();
        return true;
    }
    case QEvent::KeyPress: {
        auto* ke = static_cast<QKeyEvent*>(event);
        if (ke->key() != Qt::Key_Space && ke->key() != Qt::Key_Select)
            return false;
        return toggle();
    }
    default:
        return false;
    }
}

// ---------------------------------------------------------------------------

TKelListView::TKelListView(QWidget* parent) : QTreeWidget(parent) {
    // Registered for DragSource, which looks a view up by its address; the destructor takes the
    // entry out again.
    LiveViews().push_back(this);
    // Must come before the header calls and connections below, which would otherwise go to the
    // header that is being replaced.
    setHeader(new KelListViewHeader(this));
    GridColor = TColorToQColor(clBtnFace);
    SelectionBorder = TColorToQColor(0xEAB47E);
    SelectionColor = TColorToQColor(0xFCF0E4);
    SelectionColorTo = TColorToQColor(0xFCF0E4);
    SelectionTextColor = Qt::black;
    SelectionInactiveBorder = TColorToQColor(0xD3D3D3);
    SelectionInactiveColor = TColorToQColor(clBtnFace);
    SelectionInactiveColorTo = TColorToQColor(clBtnFace);
    SelectionInactiveText = Qt::black;

    // setItemDelegate does not take ownership; the delegate is freed as a child of the view, which
    // its constructor passes on as parent.
    FDelegate = new TKelListViewDelegate(this);
    setItemDelegate(FDelegate);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setIndentation(0);
    setAllColumnsShowFocus(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Qt's own sorting stays off because Sort arranges the rows itself; automatic sorting would
    // undo positions given to AddItem and MoveRow.
    setSortingEnabled(false);
    setAcceptDrops(true);
    setDropIndicatorShown(false);
    setColumnCount(1);
    // Qt names the first column "1"; the first AddColumn names it instead.
    headerItem()->setText(0, QString());
    header()->setStretchLastSection(false);
    header()->setSectionsClickable(true);
    header()->setSortIndicatorShown(false);
    viewport()->setAutoFillBackground(true);

    connect(this, &QTreeWidget::itemChanged, this, &TKelListView::OnItemChanged);
    // Rows can also be added through plain QTreeWidget calls; listening to the model prepares
    // those in the same way as rows from AddItem.
    connect(model(), &QAbstractItemModel::rowsInserted, this, &TKelListView::OnRowsInserted);
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TKelListView::OnSelectionChanged);
    connect(header(), &QHeaderView::sectionClicked, this, &TKelListView::ColClick);
    connect(header(), &QHeaderView::sectionResized, this, [this](int column, int, int size) {
        // With a least width of 50, a drag to 30 sets the width to 50, which emits the signal
        // again with 50. That nested call passes this test and informs the owner, while the outer
        // one returns, so OnColumnSized never hears of the 30.
        if (const int least = ColumnMinWidth(column); size < least) {
            setColumnWidth(column, least); // reported again at its least width
            return;
        }
        // The arrow of the sorted column stays after a divider is dragged.
        SyncHeaderArrows();
        if (OnColumnSized)
            OnColumnSized(this, column);
    });
}

// Once the entry is gone, the address of this view in a drag's data no longer matches anything in
// DragSource.
TKelListView::~TKelListView() {
    auto& live = LiveViews();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
}

void TKelListView::Loaded() {
    FThemeSubscription.Subscribe();
}

void TKelListView::SetColorSet(SThemeColorSet set) {
    // The order counts: SetThemeColors also picks a font colour, from the converted window colour,
    // and the palette change after it replaces that choice.
    auto c = [](TColor v) { return TColorToQColor(v); };
    SetThemeColors(c(set.WindowColor), c(set.LineColor), c(set.SelectionBorder), c(set.SelectionColor),
                   c(set.SelectionColorTo), c(set.SelectionTextColor), c(set.InactiveSelectionBorder),
                   c(set.InactiveSelectionColor), c(set.InactiveSelectionColorTo));
    // The font follows the brightness of the set's value as given.
    QPalette pal = palette();
    const QColor font = ColorBrightness(set.WindowColor) > 128 ? QColor(Qt::black) : TColorToQColor(0xF5F5F5);
    pal.setColor(QPalette::Text, font);
    pal.setColor(QPalette::WindowText, font);
    setPalette(pal);
}

// Returns the logical index of the column, which stays the same when the user drags the header
// sections into another order.
int TKelListView::AddColumn(const QString& caption, int width, Qt::Alignment alignment) {
    int column = 0;
    // A fresh view has one unnamed column; the first AddColumn names it.
    if (columnCount() == 1 && headerItem()->text(0).isEmpty() &&
        !headerItem()->data(0, ItemDataRole).isValid())
        column = 0;
    else
        column = columnCount();
    setColumnCount(column + 1);
    headerItem()->setText(column, caption);
    // Marks the column as taken. Without the mark, a first column added with an empty caption
    // would look like the unnamed one and be overwritten by the next call.
    headerItem()->setData(column, ItemDataRole, true);
    headerItem()->setTextAlignment(column, alignment | Qt::AlignVCenter);
    setColumnWidth(column, width);
    return column;
}

// Strips the vertical flag that AddColumn stores, so callers can test the horizontal part alone. A
// column without a stored alignment counts as left-aligned.
Qt::Alignment TKelListView::ColumnAlignment(int column) const {
    QVariant v = headerItem()->data(column, Qt::TextAlignmentRole);
    Qt::Alignment a = v.isValid() ? Qt::Alignment(v.toInt()) : Qt::AlignLeft;
    return a & Qt::AlignHorizontal_Mask;
}

// Qt's header has one minimum size for all sections, so the limit per column is kept on the header
// item. The sectionResized handler enforces it on later changes; here a column that is already too
// narrow is widened at once.
void TKelListView::SetColumnMinWidth(int column, int width) {
    if (column < 0 || column >= columnCount())
        return;
    headerItem()->setData(column, MinWidthRole, std::max(width, 0));
    if (columnWidth(column) < width)
        setColumnWidth(column, width);
}

// Gives 0, which means no limit, for an unknown column and for one that never had a minimum set.
int TKelListView::ColumnMinWidth(int column) const {
    return column >= 0 && column < columnCount() ? headerItem()->data(column, MinWidthRole).toInt() : 0;
}

void TKelListView::SetColumnAutoSize(int column, bool on) {
    if (column < 0 || column >= columnCount())
        return;
    // A stretched section shares the free width of the header and cannot be resized by the user or
    // by setColumnWidth until it is interactive again.
    header()->setSectionResizeMode(column, on ? QHeaderView::Stretch : QHeaderView::Interactive);
}

// Gives -1 for null and for an item that is not a top-level row of this view.
int TKelListView::RowOf(const QTreeWidgetItem* item) const {
    return item ? indexOfTopLevelItem(const_cast<QTreeWidgetItem*>(item)) : -1;
}

// Builds the item completely before inserting it, so no itemChanged is emitted for the half-filled
// row; the insertion then runs InitRow through OnRowsInserted. A negative row, or one at or past
// the end, appends. The view owns the returned item.
QTreeWidgetItem* TKelListView::AddItem(const QString& caption, const QStringList& subItems, int row) {
    auto* item = new QTreeWidgetItem;
    item->setText(0, caption);
    SetSubItems(item, subItems);
    if (FCheckboxes) {
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, Qt::Unchecked);
    }
    if (row < 0 || row >= topLevelItemCount())
        addTopLevelItem(item);
    else
        insertTopLevelItem(row, item);
    return item;
}

void TKelListView::DeleteItem(int row) {
    // For a row that does not exist takeTopLevelItem gives null, and deleting null does nothing.
    delete takeTopLevelItem(row);
}

void TKelListView::Clear() {
    clear();
}

// The caption takes the first of the item's columns, hence one less; an item without columns gives
// 0 rather than -1.
int TKelListView::SubItemCount(const QTreeWidgetItem* item) {
    return item ? std::max(0, item->columnCount() - 1) : 0;
}

void TKelListView::SetSubItems(QTreeWidgetItem* item, const QStringList& subItems) {
    // Drop texts past the new count so that SubItemCount follows the list.
    for (int c = item->columnCount() - 1; c > subItems.size(); --c)
        item->setData(c, Qt::DisplayRole, QVariant());
    // Sub-item i lies in column i + 1, since column 0 holds the caption.
    for (int i = 0; i < subItems.size(); ++i)
        item->setText(i + 1, subItems[i]);
}

// Gives -1 for a point below the last row or otherwise off every item.
int TKelListView::RowAt(const QPoint& viewportPos) const {
    return RowOf(itemAt(viewportPos));
}

// Calls may be nested: painting stops at the first BeginUpdate and resumes at the matching last
// EndUpdate. Sort looks at the same counter before it switches painting back on.
void TKelListView::BeginUpdate() {
    if (FUpdateCount++ == 0)
        setUpdatesEnabled(false);
}

void TKelListView::EndUpdate() {
    // The test for a positive count makes a surplus EndUpdate harmless to the counter, which would
    // otherwise go negative and spoil the next pair.
    if (FUpdateCount > 0 && --FUpdateCount == 0)
        setUpdatesEnabled(true);
}

bool TKelListView::Checked(int row) const {
    QTreeWidgetItem* item = Item(row);
    return item && item->checkState(0) == Qt::Checked;
}

// Also works while the check boxes are not shown. A state that differs from the recorded one is
// reported through OnItemChecked, just like a click.
void TKelListView::SetChecked(int row, bool checked) {
    if (QTreeWidgetItem* item = Item(row)) {
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
    }
}

int TKelListView::GroupId(int row) const {
    QTreeWidgetItem* item = Item(row);
    return item ? item->data(0, GroupIdRole).toInt() : 0;
}

void TKelListView::SetGroupId(int row, int id) {
    if (QTreeWidgetItem* item = Item(row))
        item->setData(0, GroupIdRole, id);
}

qintptr TKelListView::ItemData(int row) const {
    QTreeWidgetItem* item = Item(row);
    return item ? item->data(0, ItemDataRole).value<qintptr>() : 0;
}

void TKelListView::SetItemData(int row, qintptr data) {
    if (QTreeWidgetItem* item = Item(row))
        item->setData(0, ItemDataRole, QVariant::fromValue(data));
}

// An unset image number reads as -1, not as the 0 that toInt would give, because 0 is the first
// image of the list. StateIndex does the same.
int TKelListView::ImageIndex(int row) const {
    QTreeWidgetItem* item = Item(row);
    QVariant v = item ? item->data(0, ImageIndexRole) : QVariant();
    return v.isValid() ? v.toInt() : -1;
}

void TKelListView::SetImageIndex(int row, int index) {
    if (QTreeWidgetItem* item = Item(row))
        item->setData(0, ImageIndexRole, index);
}

int TKelListView::StateIndex(int row) const {
    QTreeWidgetItem* item = Item(row);
    QVariant v = item ? item->data(0, StateIndexRole) : QVariant();
    return v.isValid() ? v.toInt() : -1;
}

void TKelListView::SetStateIndex(int row, int index) {
    if (QTreeWidgetItem* item = Item(row))
        item->setData(0, StateIndexRole, index);
}

// Prefers the current row if it is selected, otherwise the topmost selected row, otherwise -1.
// With row 2 current but not selected and rows 5 and 3 selected, the result is 3; the minimum is
// searched because selectedItems promises no row order.
int TKelListView::ItemIndex() const {
    QTreeWidgetItem* item = currentItem();
    if (item && item->isSelected())
        return RowOf(item);
    QList<QTreeWidgetItem*> sel = selectedItems();
    int best = -1;
    for (QTreeWidgetItem* s : sel) {
        int r = RowOf(s);
        if (best < 0 || r < best)
            best = r;
    }
    return best;
}

void TKelListView::SetItemIndex(int row) {
    QTreeWidgetItem* item = Item(row);
    // A row without an item, such as -1, clears the selection but leaves the current item alone;
    // ItemIndex then returns -1 because nothing is selected.
    if (!item) {
        clearSelection();
        return;
    }
    setCurrentItem(item, FirstShownColumn(), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scrollToItem(item);
}

int TKelListView::SelCount() const {
    // selectedRows counts a row when all its columns are selected, which is why Sort restores
    // selections across the full width of the row.
    return int(selectionModel()->selectedRows().size());
}

bool TKelListView::Selected(int row) const {
    QTreeWidgetItem* item = Item(row);
    return item && item->isSelected();
}

void TKelListView::SetSelected(int row, bool selected) {
    if (QTreeWidgetItem* item = Item(row))
        item->setSelected(selected);
}

// Switching the boxes off removes no states: they stay on the items and show up again when the
// boxes are switched back on.
void TKelListView::SetCheckboxes(bool on) {
    FCheckboxes = on;
    for (int i = 0; i < topLevelItemCount(); ++i)
        InitRow(topLevelItem(i));
    viewport()->update();
}

void TKelListView::SetGridLines(bool on) {
    FGridLines = on;
    viewport()->update();
}

void TKelListView::SetHideSelection(bool on) {
    FHideSelection = on;
    viewport()->update();
}

void TKelListView::SetSmallImages(const QList<QPixmap>& images) {
    FSmallImages = images;
    viewport()->update();
}

void TKelListView::SetStateImages(const QList<QPixmap>& images) {
    FStateImages = images;
    viewport()->update();
}

void TKelListView::SetDragEnabledAuto(bool on) {
    setDragEnabled(on);
}

void TKelListView::SetSortByHeaderClick(bool on) {
    FSortByHeaderClick = on;
}

// --- sorting and row moves ---------------------------------------------------

int TKelListView::ListCompare(const QTreeWidgetItem* item1, const QTreeWidgetItem* item2) const {
    // Gives 0 when nothing is to be sorted by. Sort applies the same order to keys it has read
    // beforehand instead of calling this, so a change to the rules here has to be made there too.
    if (!item1 || !item2 || FSortColumn < 0)
        return 0;
    int c = 0;
    if (FSortColumn >= 1) {
        // A missing sub-item reads as an empty text.
        c = CompareCodePoints(item1->text(FSortColumn), item2->text(FSortColumn));
    } else if (FSortMode == smString) {
        c = CompareCodePoints(item1->text(0), item2->text(0));
    } else if (FSortMode == smFirstColumnDigit) {
        c = CompareNumbers(StrToDouble(item1->text(0)), StrToDouble(item2->text(0)));
    }
    // The comparison is ascending, and a direction of -1 turns its sign round.
    return c * FSortDirection;
}

void TKelListView::Sort() {
    if (FSortColumn < 0)
        return;
    const int count = topLevelItemCount();
    // A first column that merely numbers the rows gives no order to sort by; such a list skips the
    // rearranging and is just renumbered below.
    if (count > 1 && !(FSortColumn == 0 && FSortMode == smFirstColumnNumerate)) {
        // The rows are sorted stably by the view's comparison and put back,
        // each row's key read once: a row's text is a copy out of its data,
        // and a number parsed from it, too dear for every comparison.
        struct SRowKey {
            QTreeWidgetItem* Item;
            QString Text;
            double Number;
        };
        const bool numbers = FSortColumn == 0 && FSortMode == smFirstColumnDigit;
        // If neither flag is set, all rows compare as equal and the stable sort leaves them where
        // they are.
        const bool texts = FSortColumn >= 1 || FSortMode == smString;
        std::vector<SRowKey> keys;
        keys.reserve(size_t(count));
        for (int i = 0; i < count; ++i) {
            QTreeWidgetItem* item = topLevelItem(i);
            SRowKey& key = keys.emplace_back(SRowKey{item, texts ? item->text(FSortColumn) : QString(), 0});
            if (numbers)
                key.Number = StrToDouble(item->text(0));
        }
        const int direction = FSortDirection;
        // Equal rows keep their present order in both directions. Sorting by one column and then
        // by another therefore leaves ties of the second in the order of the first.
        std::stable_sort(keys.begin(), keys.end(), [&](const SRowKey& a, const SRowKey& b) {
            const int c = texts     ? CompareCodePoints(a.Text, b.Text)
                          : numbers ? CompareNumbers(a.Number, b.Number)
                                    : 0;
            return c * direction < 0;
        });
        QList<QTreeWidgetItem*> rows;
        rows.reserve(count);
        for (const SRowKey& key : keys)
            rows.push_back(key.Item);

        // When the order is already right the items stay in the view, which spares the rebuild of
        // the rows and of the selection.
        bool changed = false;
        for (int i = 0; i < count && !changed; ++i)
            changed = rows[i] != topLevelItem(i);
        if (changed) {
            // Both must be read before the rows are taken out, because an item outside the view
            // has neither selection nor current state.
            QTreeWidgetItem* current = currentItem();
            QList<QTreeWidgetItem*> selected = selectedItems();
            // Keeps OnSelectItem from being called for rows that lose their selection and get it
            // back a moment later.
            const QSignalBlocker block(selectionModel());
            setUpdatesEnabled(false);
            // From here until addTopLevelItems the items belong to no view, and the rows list
            // holds the pointers to them.
            invisibleRootItem()->takeChildren();
            // Numbered while out of the view: a row's text changed in the
            // view is told to the view row by row.
            if (FSortMode == smFirstColumnNumerate)
                for (int i = 0; i < count; ++i)
                    rows[i]->setText(0, QString::number(i + 1));
            addTopLevelItems(rows);
            // The indexes are looked up anew since the rows have moved. The whole selection is
            // gathered first and applied in a single step.
            QItemSelection selection;
            for (QTreeWidgetItem* s : selected) {
                QModelIndex idx = indexFromItem(s);
                selection.select(idx, idx.siblingAtColumn(columnCount() - 1));
            }
            selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
            // NoUpdate moves the keyboard's position without touching the selection just restored.
            if (current)
                selectionModel()->setCurrentIndex(indexFromItem(current), QItemSelectionModel::NoUpdate);
            // Painting stays off if the caller is still inside BeginUpdate; its EndUpdate will
            // turn it on.
            setUpdatesEnabled(FUpdateCount == 0);
            // The view's own handling of selection signals was blocked too, so the repaint has to
            // be asked for.
            viewport()->update();
        }
    }
    // Runs even when no row moved, because rows added or deleted since the last time may have left
    // the numbers wrong.
    Enumerate();
    for (int i = 0; i < columnCount(); ++i)
        SetColumnImage(i, FSortDirection, i == FSortColumn);
}

// Checks nothing itself: both rows must exist, as MoveRow makes sure. The target is the row's
// final position, counted after it was taken out; moving row 0 of A B C D to 2 gives B C A D.
void TKelListView::MoveItems(int from, int to) {
    QTreeWidgetItem* item = topLevelItem(from);
    // Taking an item out drops its selection and current state, so both are noted here and
    // restored after the insertion, with the selection signals blocked so that the move does not
    // look like a new choice.
    const bool selected = item->isSelected();
    const bool current = currentItem() == item;
    const QSignalBlocker block(selectionModel());
    takeTopLevelItem(from);
    insertTopLevelItem(to, item);
    if (selected)
        item->setSelected(true);
    if (current)
        selectionModel()->setCurrentIndex(indexFromItem(item), QItemSelectionModel::NoUpdate);
}

void TKelListView::MoveRow(int from, int to) {
    const int count = topLevelItemCount();
    if (from == to || from < 0 || to < 0 || from >= count || to >= count)
        return;
    BeginUpdate();
    MoveItems(from, to);
    EndUpdate();
    // The keyboard's row stays in sight where it went.
    if (QTreeWidgetItem* current = currentItem(); current == topLevelItem(to))
        scrollToItem(current);
}

// Exchanges the contents of two items, not the items. Pointers, selection and current row
// therefore stay at their positions, and a pointer to row a afterwards shows what row b held.
void TKelListView::SwapRows(int a, int b) {
    const int count = topLevelItemCount();
    if (a < 0 || b < 0 || a >= count || b >= count || a == b)
        return;
    BeginUpdate();
    QTreeWidgetItem* ia = topLevelItem(a);
    QTreeWidgetItem* ib = topLevelItem(b);
    // Saved first because assigning an item copies all its roles, including the recorded box
    // state.
    const QVariant shownA = ia->data(0, CheckCacheRole), shownB = ib->data(0, CheckCacheRole);
    QTreeWidgetItem tmp(*ia);
    *ia = *ib;
    *ib = tmp;
    // The contents moved without the model noticing: each row keeps the box
    // state it showed so far, so a box that changed is reported below.
    FSyncingCheck = true;
    ia->setData(0, CheckCacheRole, shownA);
    ib->setData(0, CheckCacheRole, shownB);
    FSyncingCheck = false;
    // Called directly because the assignment emits no itemChanged. If one row was ticked and the
    // other not, both are reported; if the boxes were alike, neither is.
    OnItemChanged(ia, 0);
    OnItemChanged(ib, 0);
    EndUpdate();
    viewport()->update();
}

// Numbers start at 1. Each changed text emits itemChanged, which OnItemChanged ignores because the
// box state is the same.
void TKelListView::Enumerate() {
    if (FSortMode != smFirstColumnNumerate)
        return;
    for (int i = 0; i < topLevelItemCount(); ++i)
        topLevelItem(i)->setText(0, QString::number(i + 1));
}

// Switching a column off hides the arrow just when the arrow is on that column, so Sort can go
// through all columns without losing the arrow of the active one.
void TKelListView::SetColumnImage(int column, int direction, bool active) {
    if (active) {
        header()->setSortIndicatorShown(true);
        header()->setSortIndicator(column, direction == 1 ? Qt::AscendingOrder : Qt::DescendingOrder);
    } else if (header()->sortIndicatorSection() == column) {
        header()->setSortIndicatorShown(false);
    }
}

void TKelListView::SyncHeaderArrows() {
    if (FSortColumn >= 0)
        SetColumnImage(FSortColumn, FSortDirection, true);
    else
        header()->setSortIndicatorShown(false);
}

void TKelListView::ColClick(int column) {
    if (FSortByHeaderClick && !(column == 0 && FSortMode == smFirstColumnNumerate) && column >= 0) {
        // A new column starts ascending and a repeated click reverses it: clicks on 2, 2, 3 give
        // ascending, descending, ascending.
        FSortDirection = column == FSortColumn ? -FSortDirection : 1;
        FSortColumn = column;
        Sort();
    }
    // The header flips its own indicator on a click; keep ours.
    SyncHeaderArrows();
}

// --- events -----------------------------------------------------------------

void TKelListView::InitRow(QTreeWidgetItem* item) {
    // Giving a new row its first box state is not a tick by anyone, so the flag keeps
    // OnItemChanged from reporting it.
    FSyncingCheck = true;
    if (FCheckboxes) {
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        if (!item->data(0, Qt::CheckStateRole).isValid())
            item->setCheckState(0, Qt::Unchecked);
    }
    // Records the state the row starts with. Later changes are measured against this value, and a
    // row inserted already ticked is not reported.
    QVariant state = item->data(0, Qt::CheckStateRole);
    if (item->data(0, CheckCacheRole) != state)
        item->setData(0, CheckCacheRole, state);
    FSyncingCheck = false;
}

void TKelListView::OnRowsInserted(const QModelIndex& parent, int first, int last) {
    // Children of an item are not rows of the list and get no preparation.
    if (parent.isValid())
        return;
    for (int i = first; i <= last; ++i)
        if (QTreeWidgetItem* item = topLevelItem(i))
            InitRow(item);
}

void TKelListView::OnItemChanged(QTreeWidgetItem* item, int column) {
    if (FSyncingCheck || column != 0 || !item)
        return;
    // itemChanged is emitted for texts, images and other roles as well. The recorded state tells a
    // changed box from all of these.
    QVariant state = item->data(0, Qt::CheckStateRole);
    if (item->data(0, CheckCacheRole) == state)
        return;
    // Storing the new state emits itemChanged again; the flag stops that inner call. The record is
    // up to date before OnItemChecked runs, so a handler that changes the box once more is
    // compared with the right value.
    FSyncingCheck = true;
    item->setData(0, CheckCacheRole, state);
    FSyncingCheck = false;
    if (OnItemChecked)
        OnItemChecked(this, item);
}

void TKelListView::OnSelectionChanged(const QItemSelection& selected, const QItemSelection& deselected) {
    viewport()->update();
    if (!OnSelectItem)
        return;
    auto report = [this](const QItemSelection& sel, bool on) {
        // A selected row contributes one index per column; taking just column 0 reports each row
        // once.
        for (const QModelIndex& idx : sel.indexes())
            if (idx.column() == 0)
                if (QTreeWidgetItem* item = itemFromIndex(idx))
                    OnSelectItem(this, item, on);
    };
    // Rows that lost the selection come first. Going from row 2 to row 5 reports row 2 as off and
    // then row 5 as on.
    report(deselected, false);
    report(selected, true);
}

void TKelListView::keyPressEvent(QKeyEvent* event) {
    if (OnKeyDown) {
        // A handler that sets the key to 0 swallows it, and the list neither moves nor ticks.
        // Putting another key there has no effect, because the view is given the original event.
        int key = event->key();
        OnKeyDown(this, key, event->modifiers());
        if (key == 0) {
            event->accept();
            return;
        }
    }
    QTreeWidget::keyPressEvent(event);
}

// Goes by visual order because the user can move sections. With columns shown in the order 2, 0, 1
// and column 2 hidden, the result is 0; it is also 0 if all are hidden.
int TKelListView::FirstShownColumn() const {
    for (int visual = 0; visual < header()->count(); ++visual) {
        const int logical = header()->logicalIndex(visual);
        if (!header()->isSectionHidden(logical))
            return logical;
    }
    return 0;
}

// Keeps the row that Qt chose but moves the cursor off a hidden column, so the current cell stays
// one that is shown.
QModelIndex TKelListView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) {
    const QModelIndex next = QTreeWidget::moveCursor(cursorAction, modifiers);
    if (next.isValid() && header()->isSectionHidden(next.column()))
        return next.siblingAtColumn(FirstShownColumn());
    return next;
}

void TKelListView::resizeEvent(QResizeEvent* event) {
    QTreeWidget::resizeEvent(event);
    if (OnResize)
        OnResize(this);
}

void TKelListView::mouseDoubleClickEvent(QMouseEvent* event) {
    QTreeWidget::mouseDoubleClickEvent(event);
    // Called for a double click anywhere in the viewport, including empty space, so the handler
    // has to find out whether a row was hit.
    if (OnDblClick)
        OnDblClick(this);
}

bool TKelListView::viewportEvent(QEvent* event) {
    // With a handler set, Qt's own tooltips are not used at all. Over empty space the handler is
    // not asked, and the empty text hides a tip still showing from the row before.
    if (event->type() == QEvent::ToolTip && OnInfoTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        QTreeWidgetItem* item = itemAt(help->pos());
        QString tip;
        if (item)
            OnInfoTip(this, item, tip);
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), Torvel::PlainToolTip(tip), viewport());
        return true;
    }
    return QTreeWidget::viewportEvent(event);
}

QString TKelListView::DragMimeType() {
    return QString::fromLatin1(kDragMime);
}

// The row is -1 if there is no current item. DragSource checks that this third field is present
// but does not read it.
QMimeData* TKelListView::CreateDragMimeData() const {
    // "<process id> <view address> <row>": enough to find the source view
    // again when the platform does not report it.
    auto* mime = new QMimeData;
    mime->setData(kDragMime, QByteArray::number(QCoreApplication::applicationPid()) + ' ' +
                                 QByteArray::number(quintptr(this)) + ' ' +
                                 QByteArray::number(RowOf(currentItem())));
    return mime;
}

QObject* TKelListView::DragSource(const QDropEvent* event) {
    // Qt knows the source for a drag within the application; the data is consulted when it reports
    // none.
    if (QObject* source = event->source())
        return source;
    const QMimeData* mime = event->mimeData();
    if (!mime || !mime->hasFormat(kDragMime))
        return nullptr;
    const QList<QByteArray> parts = mime->data(kDragMime).split(' ');
    bool pidOk = false, addressOk = false;
    // An address means something only within its own process, so the process number must match
    // before the address is looked at.
    if (parts.size() != 3 || parts[0].toLongLong(&pidOk) != QCoreApplication::applicationPid() || !pidOk)
        return nullptr;
    const quintptr address = parts[1].toULongLong(&addressOk);
    if (!addressOk)
        return nullptr;
    // Only an address of a live view is taken; nothing else is dereferenced.
    for (const TKelListView* view : LiveViews())
        if (quintptr(view) == address)
            return const_cast<TKelListView*>(view);
    // A null result means an unknown source; it is passed on to OnDragOver and OnDragDrop, which
    // must be ready for it.
    return nullptr;
}

void TKelListView::startDrag(Qt::DropActions) {
    if (!currentItem())
        return;
    // Comes before the data is built, so a handler that changes the current row also changes the
    // row number that the drag carries.
    if (OnStartDrag)
        OnStartDrag(this);
    auto* drag = new QDrag(this);
    drag->setMimeData(CreateDragMimeData());
    // Returns when the drag has ended. The resulting action is not used and no row is removed
    // here, even for a move; changing the lists is up to OnDragDrop.
    drag->exec(Qt::MoveAction | Qt::CopyAction, Qt::MoveAction);
}

bool TKelListView::DragAccepted(QDropEvent* event) {
    // Without a handler the answer stays false, so a view accepts no drops until OnDragOver is
    // set.
    bool accept = false;
    if (OnDragOver)
        OnDragOver(this, DragSource(event), event->position().toPoint(), accept);
    return accept;
}

void TKelListView::dragEnterEvent(QDragEnterEvent* event) {
    if (DragAccepted(event))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TKelListView::dragMoveEvent(QDragMoveEvent* event) {
    if (DragAccepted(event))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TKelListView::dropEvent(QDropEvent* event) {
    // Asks again at the moment of the drop, so OnDragOver is also called here. The base class is
    // not called, and Qt moves no items by itself.
    if (!DragAccepted(event)) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    if (OnDragDrop)
        OnDragDrop(this, DragSource(event), event->position().toPoint());
}

// --- theme and painting -----------------------------------------------------

void TKelListView::SetThemeColors(const QColor& window, const QColor& line, const QColor& selBorder,
                                  const QColor& selColor, const QColor& selColorTo, const QColor& selText,
                                  const QColor& inactiveBorder, const QColor& inactiveColor,
                                  const QColor& inactiveColorTo) {
    QPalette pal = palette();
    pal.setColor(QPalette::Base, window);
    pal.setColor(QPalette::Window, window);
    // The plain mean of the three channels picks the font colour: a window of 40, 40, 40 gets
    // light text, one of 200, 200, 100 has a mean of 166 and gets black. A mean of exactly 128
    // still gets light text.
    const int brightness = (window.red() + window.green() + window.blue()) / 3;
    const QColor font = brightness > 128 ? QColor(Qt::black) : TColorToQColor(0xF5F5F5);
    pal.setColor(QPalette::Text, font);
    pal.setColor(QPalette::WindowText, font);
    setPalette(pal);
    // SelectionInactiveText has no counterpart among the parameters and keeps its value.
    GridColor = line;
    SelectionBorder = selBorder;
    SelectionColor = selColor;
    SelectionColorTo = selColorTo;
    SelectionTextColor = selText;
    SelectionInactiveBorder = inactiveBorder;
    SelectionInactiveColor = inactiveColor;
    SelectionInactiveColorTo = inactiveColorTo;
    viewport()->update();
}

QColor TKelListView::FontColor() const {
    return palette().color(QPalette::Text);
}

// A selected row still counts as selected when its highlight is hidden, and drawRow treats the two
// cases differently.
bool TKelListView::Highlighted(const QTreeWidgetItem* item) const {
    return item && item->isSelected() && (!FHideSelection || hasFocus());
}

void TKelListView::drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                           const QModelIndex& index) const {
    QTreeWidgetItem* item = itemFromIndex(index);
    if (!item)
        return;
    const bool selected = item->isSelected();
    const bool highlighted = Highlighted(item);
    const bool focused = hasFocus();
    QRect row = option.rect;
    // Starting at the position of column 0 makes highlight and grid follow horizontal scrolling.
    row.setLeft(header()->sectionViewportPosition(0));

    painter->save();
    painter->setFont(font());
    painter->setPen(FontColor());
    // The handler states its wishes by setting font and pen on the painter. Both are read back
    // before restore, which discards whatever else it changed in the painter's state.
    if (OnCustomDrawItem)
        OnCustomDrawItem(const_cast<TKelListView*>(this), item, painter, selected);
    QFont rowFont = painter->font();
    QColor text = painter->pen().color();
    painter->restore();

    if (highlighted) {
        // A text colour that is still one of the two standard font colours gives way to the
        // selection's text colour; another one, such as red set by the handler, is handed to
        // ChosenRowLook as it is.
        const bool plainText = text == QColor(Qt::black) || text == TColorToQColor(0xF5F5F5);
        const SChosenRowLook look = ChosenRowLook(
            QColorToTColor(focused ? SelectionColor : SelectionInactiveColor),
            QColorToTColor(focused ? SelectionColorTo : SelectionInactiveColorTo),
            QColorToTColor(plainText ? (focused ? SelectionTextColor : SelectionInactiveText) : text),
            QColorToTColor(palette().color(QPalette::Base)), plainText);
        text = TColorToQColor(look.text);
        DrawFramedGradient(*painter, row.adjusted(0, 0, 0, -1), TColorToQColor(look.from),
                           TColorToQColor(look.to), gdVertical,
                           focused ? SelectionBorder : SelectionInactiveBorder);
    }

    const bool ownGrid = !FGridLines && CustomGrid;
    if (ownGrid || FGridLines) {
        painter->setPen(GridColor);
        // A highlighted row gets no line below it, and a selected row gets no column lines even
        // when its highlight is hidden; in that case its bottom line lies one pixel lower.
        const int bottom = row.bottom() + (selected ? 1 : 0);
        if (!highlighted)
            painter->drawLine(row.left(), bottom, viewport()->width(), bottom);
        if (!selected)
            for (int c = 0; c < columnCount(); ++c) {
                // The last pixel of the section: a column at 100 that is 80 wide has its line at
                // 179.
                int x = header()->sectionViewportPosition(c) + header()->sectionSize(c) - 1;
                painter->drawLine(x, row.top(), x, row.bottom());
            }
    }

    QStyleOptionViewItem cell = option;
    // This is how the handler's font and the final text colour reach the delegate, which reads
    // them from the option.
    cell.font = rowFont;
    cell.fontMetrics = QFontMetrics(rowFont);
    cell.palette.setColor(QPalette::Text, text);
    for (int c = 0; c < columnCount(); ++c) {
        if (header()->isSectionHidden(c))
            continue;
        cell.rect =
            QRect(header()->sectionViewportPosition(c), row.top(), header()->sectionSize(c), row.height());
        painter->save();
        // Images and box have sizes of their own and would otherwise run into the next column when
        // this one is narrow.
        painter->setClipRect(cell.rect);
        itemDelegateForIndex(index)->paint(painter, cell, index.siblingAtColumn(c));
        painter->restore();
    }
}

void TKelListView::PaintFocusFrame() {
    // The rows are drawn without the platform's focus rectangle: the view
    // that has the keyboard focus shows it by a dotted frame in its text
    // colour (the arrow keys then act on it, whether or not a row is chosen).
    if (!hasFocus())
        return;
    QPainter p(viewport());
    p.setPen(QPen(FontColor(), 1, Qt::DotLine));
    p.setBrush(Qt::NoBrush);
    // A one-pixel pen draws one pixel beyond the rectangle's width and height, so without the -1
    // the right and bottom lines would fall outside the viewport.
    p.drawRect(viewport()->rect().adjusted(0, 0, -1, -1));
}

void TKelListView::focusInEvent(QFocusEvent* event) {
    QTreeWidget::focusInEvent(event);
    // Focus changes the frame, the colours of selected rows and, with hidden selection, whether
    // they are highlighted at all, so the whole viewport is redrawn; the same goes for losing it.
    viewport()->update();
}

void TKelListView::focusOutEvent(QFocusEvent* event) {
    QTreeWidget::focusOutEvent(event);
    viewport()->update();
}

void TKelListView::paintEvent(QPaintEvent* event) {
    // Has to finish first: the painters opened below work on the same viewport, and a widget can
    // have one active painter at a time.
    QTreeWidget::paintEvent(event);
    PaintFocusFrame();
    // The own grid also rules the empty area below the last row.
    if (FGridLines || !CustomGrid || topLevelItemCount() == 0)
        return;
    QTreeWidgetItem* last = topLevelItem(topLevelItemCount() - 1);
    // An empty rectangle ends the work here, which also keeps the step below from being 0 and the
    // loop from running forever.
    QRect r = visualItemRect(last);
    if (r.isEmpty() || r.bottom() >= viewport()->height())
        return;
    QPainter p(viewport());
    p.setPen(GridColor);
    const int step = r.height();
    // Continues at the height of the last row as if more rows followed: if it covers y 40 to 59,
    // the lines lie at 79, 99 and so on.
    for (int y = r.bottom() + step; y < viewport()->height(); y += step)
        p.drawLine(0, y, viewport()->width(), y);
    for (int c = 0; c < columnCount(); ++c) {
        int x = header()->sectionViewportPosition(c) + header()->sectionSize(c) - 1;
        p.drawLine(x, r.bottom() + 1, x, viewport()->height());
    }
}
