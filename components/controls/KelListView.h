#pragma once
// TKelListView: the themed report-style list of the system. A flat
// QTreeWidget (one top-level item per row, column 0 the caption, the other
// columns the sub-items) that paints its rows itself, sorts by a header
// click with a stable sort, can number its first column and move rows.
#include "theme/KelStyleManager.h"

#include <QColor>
#include <QList>
#include <QPixmap>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <functional>

class QMimeData;
class QDropEvent;

enum TSortMode { smString = 0, smFirstColumnDigit = 1, smFirstColumnNumerate = 2 };

class TKelListView;

// Paints one cell: check box and images in column 0, then the text with an
// ellipsis; handles the mouse on the own check box.
class TKelListViewDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit TKelListViewDelegate(TKelListView* view);
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    // Rectangle of the check box inside a caption cell.
    QRect CheckRect(const QRect& cell) const;

private:
    TKelListView* FView;
};

class TKelListView : public QTreeWidget, public CThemedObjectInterface {
    Q_OBJECT
public:
    // Item data roles used by the view.
    static constexpr int ItemDataRole = Qt::UserRole;       // caller's data of a row
    static constexpr int GroupIdRole = Qt::UserRole + 1;    // group id of a row
    static constexpr int ImageIndexRole = Qt::UserRole + 2; // small image index
    static constexpr int StateIndexRole = Qt::UserRole + 3; // state image index
    static constexpr int CheckCacheRole = Qt::UserRole + 4; // last check state reported
    static constexpr int MinWidthRole = Qt::UserRole + 5;   // least width of a column

    explicit TKelListView(QWidget* parent = nullptr);
    ~TKelListView() override;

    // Columns.
    int AddColumn(const QString& caption, int width, Qt::Alignment alignment = Qt::AlignLeft);
    int ColumnCount() const { return columnCount(); }
    Qt::Alignment ColumnAlignment(int column) const;
    // A column the operator cannot make narrower than `width`.
    void SetColumnMinWidth(int column, int width);
    int ColumnMinWidth(int column) const;
    // An auto-sized column takes the width the other columns leave.
    void SetColumnAutoSize(int column, bool on);

    // Rows.
    int ItemCount() const { return topLevelItemCount(); }
    QTreeWidgetItem* Item(int row) const { return topLevelItem(row); }
    int RowOf(const QTreeWidgetItem* item) const;
    // Appends (row -1 or past the end) or inserts a row; returns it.
    QTreeWidgetItem* AddItem(const QString& caption, const QStringList& subItems = {}, int row = -1);
    void DeleteItem(int row);
    void Clear();
    // Sub-items: the texts of columns 1.. that were set on the row.
    static int SubItemCount(const QTreeWidgetItem* item);
    static void SetSubItems(QTreeWidgetItem* item, const QStringList& subItems);
    // Row index under a point of the viewport, -1 when none.
    int RowAt(const QPoint& viewportPos) const;
    void BeginUpdate();
    void EndUpdate();

    // Per-row state.
    bool Checked(int row) const;
    void SetChecked(int row, bool checked);
    int GroupId(int row) const;
    void SetGroupId(int row, int id);
    qintptr ItemData(int row) const;
    void SetItemData(int row, qintptr data);
    int ImageIndex(int row) const;
    void SetImageIndex(int row, int index);
    int StateIndex(int row) const;
    void SetStateIndex(int row, int index);

    // Selection: -1 clears it, n selects row n only.
    int ItemIndex() const;
    void SetItemIndex(int row);
    int SelCount() const;
    bool Selected(int row) const;
    void SetSelected(int row, bool selected);

    // Look.
    bool Checkboxes() const { return FCheckboxes; }
    void SetCheckboxes(bool on);
    bool GridLines() const { return FGridLines; }
    void SetGridLines(bool on);
    bool HideSelection() const { return FHideSelection; }
    void SetHideSelection(bool on);
    void SetSmallImages(const QList<QPixmap>& images);
    const QList<QPixmap>& SmallImages() const { return FSmallImages; }
    void SetStateImages(const QList<QPixmap>& images);
    const QList<QPixmap>& StateImages() const { return FStateImages; }
    void SetDragEnabledAuto(bool on);

    QColor GridColor;
    bool CustomGrid = true;
    QColor SelectionColor;
    QColor SelectionColorTo;
    QColor SelectionBorder;
    QColor SelectionTextColor;
    QColor SelectionInactiveColor;
    QColor SelectionInactiveColorTo;
    QColor SelectionInactiveBorder;
    QColor SelectionInactiveText;

    TSortMode SortMode() const { return FSortMode; }
    void SetSortMode(TSortMode mode) { FSortMode = mode; }
    bool SortByHeaderClick() const { return FSortByHeaderClick; }
    void SetSortByHeaderClick(bool on);
    int SortColumn() const { return FSortColumn; }
    int SortDirection() const { return FSortDirection; }

    // Sorts by the column and direction chosen by header clicks; nothing
    // before the first click. Rows that compare equal keep their order.
    void Sort();
    // Moves row From to position To; indexes outside the rows do nothing.
    // A current row moved stays in sight.
    void MoveRow(int from, int to);
    // Exchanges the contents of two rows.
    void SwapRows(int a, int b);
    // In numerate mode writes 1..n into the captions.
    void Enumerate();
    // Shows (active) or clears the sort arrow of a column header.
    void SetColumnImage(int column, int direction, bool active);
    // <0, 0, >0 as item1 sorts before, with, after item2 under the present
    // sort column and direction; a strict weak ordering.
    int ListCompare(const QTreeWidgetItem* item1, const QTreeWidgetItem* item2) const;
    // Header click on a column.
    void ColClick(int column);

    // Theme colours of the style manager's set.
    void SetColorSet(SThemeColorSet set) override;
    // Registers with the style manager (end of loading from a form).
    void Loaded();
    // Theme colours: the window colour picks a dark or a light font.
    void SetThemeColors(const QColor& window, const QColor& line, const QColor& selBorder,
                        const QColor& selColor, const QColor& selColorTo, const QColor& selText,
                        const QColor& inactiveBorder, const QColor& inactiveColor,
                        const QColor& inactiveColorTo);
    QColor FontColor() const;

    // Events (called only when assigned).
    std::function<void(TKelListView*, QTreeWidgetItem*, bool)> OnSelectItem;
    std::function<void(TKelListView*, QTreeWidgetItem*)> OnItemChecked;
    // The tip is plain text, shown as written.
    std::function<void(TKelListView*, QTreeWidgetItem*, QString&)> OnInfoTip;
    std::function<void(TKelListView*)> OnDblClick;
    // The handler may set the key to 0: the view then leaves it alone.
    std::function<void(TKelListView*, int& key, Qt::KeyboardModifiers shift)> OnKeyDown;
    std::function<void(TKelListView*)> OnResize;
    std::function<void(TKelListView*, int)> OnColumnSized;
    // Called first for every row painted; may change the painter's font
    // and pen colour (the text colour).
    std::function<void(TKelListView*, QTreeWidgetItem*, QPainter*, bool selected)> OnCustomDrawItem;
    // Drag and drop between list views of this process. The source given to
    // OnDragOver and OnDragDrop is the view the drag started from (null for
    // a drag from elsewhere).
    std::function<void(TKelListView*)> OnStartDrag;
    std::function<void(TKelListView* target, QObject* source, const QPoint& pos, bool& accept)> OnDragOver;
    std::function<void(TKelListView* target, QObject* source, const QPoint& pos)> OnDragDrop;

    // What a drag of the current row carries, and the view a drop came from.
    static QString DragMimeType();
    QMimeData* CreateDragMimeData() const;
    static QObject* DragSource(const QDropEvent* event);

    // True while the row is painted as selected (focused or kept visible).
    bool Highlighted(const QTreeWidgetItem* item) const;

protected:
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                 const QModelIndex& index) const override;
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void PaintFocusFrame();
    void keyPressEvent(QKeyEvent* event) override;
    // The keyboard cursor moves in a shown column: one in a hidden column
    // has no place on the screen, and the key's selection, taken at that
    // place, fell on whatever row was at the top of the list.
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void OnItemChanged(QTreeWidgetItem* item, int column);
    void OnRowsInserted(const QModelIndex& parent, int first, int last);
    void OnSelectionChanged(const QItemSelection& selected, const QItemSelection& deselected);
    void SyncHeaderArrows();
    // The first column shown (in the header's order); 0 when none is.
    int FirstShownColumn() const;
    void InitRow(QTreeWidgetItem* item);
    void MoveItems(int from, int to);
    bool DragAccepted(QDropEvent* event);

    TSortMode FSortMode = smString;
    bool FSortByHeaderClick = true;
    int FSortColumn = -1;
    int FSortDirection = 0;
    bool FCheckboxes = false;
    bool FGridLines = false;
    bool FHideSelection = true;
    bool FSyncingCheck = false;
    int FUpdateCount = 0;
    QList<QPixmap> FSmallImages;
    QList<QPixmap> FStateImages;
    TKelListViewDelegate* FDelegate;
    // Last: leaves the style manager first when the object goes.
    CThemeSubscription FThemeSubscription{*this};
};
