/*
 * Keeps the tiles in a grid and coordinates them: which are selected, which one is expanded, and
 * what the owner hears about them. TTraceItems owns the tiles by pointer and may hold empty slots,
 * so each walk over it tests for null. BindTile routes the tiles' events to the list, which checks
 * that the sender belongs to it before passing most of them on. Two flags guard against re-entry:
 * FUpdating while the list itself changes tiles, and FArranging while it resizes itself. Adding a
 * tile arranges the grid; deleting one does not, so the caller arranges afterwards.
 */
#include "traces/KelTraceList.h"

#include "buttons/KelButton.h"
#include "core/Assert.h"

#include <QCoreApplication>
#include <QDrag>
#include <QFontDatabase>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <algorithm>

namespace {

const char* const kTraceDragMime = "application/x-torvel-tracelist-items";

// One runner shared by all lists, created on first use. While it is empty, BeginDrag runs Qt's own
// drag.
TKelTraceList::TDragRunner& TraceDragRunner() {
    static TKelTraceList::TDragRunner runner;
    return runner;
}

} // namespace

// ---- TTraceItems ----

TTraceItems::TTraceItems(TKelTraceList* list) : FList(list) {}

TTraceItems::~TTraceItems() {
    Clear();
}

// Any index out of range gives null, as an empty slot does, so callers need one test for both.
TKelTraceItem* TTraceItems::GetItem(int i) const {
    return i >= 0 && i < GetCount() ? FItems[size_t(i)] : nullptr;
}

void TTraceItems::SetItem(int, TKelTraceItem*) {}

TKelTraceItem* TTraceItems::Add() {
    // Made without a parent, so the tile has no list to consult, and no handlers are bound.
    // TKelTraceList::Add is the way to get a tile that is wired up and placed.
    auto* tile = new TKelTraceItem(nullptr);
    AddItem(tile);
    return tile;
}

// The collection takes ownership: Delete and the destructor destroy the tile. A null is stored as
// an empty slot and still counts.
void TTraceItems::AddItem(TKelTraceItem* item) {
    FItems.push_back(item);
    if (item)
        item->SetIndex(GetCount() - 1);
}

void TTraceItems::Delete(int i) {
    if (i < 0 || i >= GetCount())
        return;
    TKelTraceItem* tile = FItems[size_t(i)];
    // The slot goes before the tile is destroyed, so a lookup during the destruction cannot find
    // it. The rest are then renumbered: without item 1 of 0..3, the former 2 and 3 become 1 and 2.
    FItems.erase(FItems.begin() + i);
    delete tile;
    for (int k = 0; k < GetCount(); ++k)
        if (FItems[size_t(k)])
            FItems[size_t(k)]->SetIndex(k);
}

void TTraceItems::Clear() {
    // From the back, so that removing one item does not shift those still to be removed.
    for (int i = GetCount() - 1; i >= 0; --i)
        Delete(i);
}

int TTraceItems::IndexOf(const TKelTraceItem* item) const {
    auto it = std::find(FItems.begin(), FItems.end(), item);
    return it == FItems.end() ? -1 : int(it - FItems.begin());
}

// Growing adds null slots, not tiles. Shrinking drops pointers without destroying the tiles behind
// them; a negative count is taken as 0.
void TTraceItems::SetCount(int n) {
    FItems.resize(size_t(std::max(0, n)), nullptr);
}

// ---- TKelTraceList ----

TKelTraceList::TKelTraceList(QWidget* parent) : TKelShader(parent) {
    OnClick = [this](QObject* sender) { EmptyClick(sender); };
    FBackButton = new TKelButton(this);
    FBackButton->resize(30, std::max(1, height()));
    FBackButton->move(width() - 30, 0);
    FBackButton->hide();
    FBackButton->SetCaption(QStringLiteral("<"));
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    f.setPointSize(14);
    FBackButton->setFont(f);
    // The button's caption is a label with its own font, so the font is set there as well where
    // such a label exists.
    if (QLabel* caption = FBackButton->GetCaptionLabel())
        caption->setFont(f);
    FBackButton->OnClick = [this](QObject* sender) { BackClick(sender); };
    m_pItems = new TTraceItems(this);
    SetSecondColor(clNone);
}

TKelTraceList::~TKelTraceList() {
    FUpdating = true; // the tiles go without calling back
    // The tiles are destroyed while the list is still whole. A destroyed widget leaves its
    // parent's child list, so Qt does not delete the tiles a second time.
    delete m_pItems;
    m_pItems = nullptr;
}

// Takes ownership of the new collection and destroys the old one with its tiles. The new tiles are
// neither bound nor arranged here.
void TKelTraceList::SetItems(TTraceItems* items) {
    // Its own collection would be destroyed and then used.
    if (!items || items == m_pItems)
        return;
    FUpdating = true;
    delete m_pItems;
    FUpdating = false;
    m_pItems = items;
}

void TKelTraceList::CopyColoursTo(TKelTraceItem* tile) {
    tile->SetMainColor(Color());
    tile->SetSelectionBorder(FSelectionBorder);
    tile->SetSelectionColor(FSelectionColor);
    tile->SetSelectionInactiveColor(FSelectionInactiveColor);
}

// The handlers capture this list, so a bound tile must not outlive it. OnVisible is not used and
// stays free for others.
void TKelTraceList::BindTile(TKelTraceItem* tile) {
    tile->OnSelect = [this](QObject* sender) { OnSelectTraceItem(sender); };
    tile->OnArrangeList = [this](QObject* sender) { OnArrange(sender); };
    tile->OnItemDblClick = [this](QWidget* item, int labelIndex, QRect rect) {
        ListItemDblClick(item, labelIndex, rect);
    };
    tile->OnItemDropMenu = [this](QWidget* item, int x, int y) { ListItemDropMenu(item, x, y); };
    tile->OnChangeListItem = [this](QWidget* item, TItemChange change) { ListItemChange(item, change); };
}

// The handlers are bound after the texts are set, and the list's colours are copied after the
// style, so that they have the last word. The tile joins the collection before its selection is
// reported, so that a handler can find it.
TKelTraceItem* TKelTraceList::Add(const QString& name, const QString& type) {
    auto* tile = new TKelTraceItem(this);
    tile->SetTraceName(name);
    tile->SetTraceType(type);
    tile->resize(kTileWidth, tile->height());
    tile->SetComponentStyle(FStyle);
    BindTile(tile);
    tile->SetComponentStyle(FStyle);
    CopyColoursTo(tile);
    m_pItems->AddItem(tile);
    tile->show();
    OnSelectTraceItem(tile);
    Arrange();
    return tile;
}

// The index is unsigned, so a -1 passed in turns into a huge number and is refused by the same
// test. The other tiles keep their places until the next Arrange.
void TKelTraceList::Delete(unsigned index) {
    if (index >= unsigned(m_pItems->Count()))
        AssertFunction(__DATE__, "KelTraceList", "TKelTraceList::Delete", 963, L"index < m_pItems->Count");
    else
        m_pItems->Delete(int(index));
}

TKelTraceItem* TKelTraceList::GetItem(unsigned index) const {
    return index < unsigned(m_pItems->Count()) ? m_pItems->GetItem(int(index)) : nullptr;
}

// Exact, case-sensitive comparison; with duplicate names the one with the lowest index is
// returned.
TKelTraceItem* TKelTraceList::GetItem(const QString& name) const {
    for (int i = 0; i < m_pItems->Count(); ++i)
        if (TKelTraceItem* t = m_pItems->GetItem(i); t && t->GetTraceName() == name)
            return t;
    return nullptr;
}

int TKelTraceList::GetSelCount() const {
    int n = 0;
    for (int i = 0; i < m_pItems->Count(); ++i)
        if (TKelTraceItem* t = m_pItems->GetItem(i); t && t->Selected())
            ++n;
    return n;
}

TKelTraceItem* TKelTraceList::GetSelected() const {
    const int i = GetItemIndex();
    return i >= 0 ? m_pItems->GetItem(i) : nullptr;
}

void TKelTraceList::SetSelected(TKelTraceItem* item) {
    if (item && m_pItems->IndexOf(item) >= 0)
        item->SetSelected(true);
}

// With several tiles selected this is the lowest index, not the last one clicked.
int TKelTraceList::GetItemIndex() const {
    for (int i = 0; i < m_pItems->Count(); ++i)
        if (TKelTraceItem* t = m_pItems->GetItem(i); t && t->Selected())
            return i;
    return -1;
}

// Can only select. An index of -1 finds no tile and leaves the selection alone; ClearSelection is
// the way to empty it.
void TKelTraceList::SetItemIndex(int index) {
    if (TKelTraceItem* t = m_pItems->GetItem(index); t && !t->Selected())
        t->SetSelected(true);
}

// Gives the first expanded tile the whole top row and fills the grid below it row by row with the
// others. The guard is needed because the resize near the end can come back here through
// resizeEvent.
void TKelTraceList::Arrange() {
    if (FArranging)
        return;
    FArranging = true;
    const int W = width(), H = height();
    int top = H <= 3 ? 3 : 0;
    // A list narrower than one tile still holds one column.
    const int cols = std::max(1, W / kTileWidth);
    const int count = m_pItems->Count();
    // With more tiles than columns, the columns share the full width; with fewer, tiles keep their
    // standard width.
    const int colW = count > cols ? W / cols : kTileWidth;
    TKelTraceItem* expanded = nullptr;
    for (int i = 0; i < count && !expanded; ++i)
        if (TKelTraceItem* t = m_pItems->GetItem(i); t && !t->CompactMode())
            expanded = t;
    if (expanded) {
        // Leaves room at the right for the back button, which is raised so that no tile covers it.
        expanded->setGeometry(0, top, W - FBackButton->width(), expanded->height());
        expanded->ArrangeControls();
        FBackButton->move(W - FBackButton->width(), FBackButton->y());
        FBackButton->show();
        FBackButton->raise();
        // QRect::bottom() is the last row inside the rectangle, hence the 1: a tile at y 42 with
        // height 42 has bottom 83 and ends at 84.
        FLastItemBottom = expanded->geometry().bottom() + 1;
    }
    int k = 0;
    for (int i = 0; i < count; ++i) {
        TKelTraceItem* t = m_pItems->GetItem(i);
        if (!t || t == expanded)
            continue;
        const int row = k / cols, column = k % cols;
        // The expanded tile pushes the grid down one row. With three columns, tile k = 4 is in row
        // 1, so y is 42, or 84 below an expanded tile. The offset applies to the first row only.
        const int y = (row + (expanded ? 1 : 0)) * TKelTraceItem::kCompactHeight + (row == 0 ? top : 0);
        // The last column takes what integer division left over: 1000 pixels in three columns give
        // 333, 333 and 334.
        const int w = column == cols - 1 ? W - (cols - 1) * colW : colW;
        const QRect r(column * colW, y, w, TKelTraceItem::kCompactHeight);
        // A tile lays itself out when its texts change; here only a new place
        // or size needs it (keeps long lists quick to fill).
        if (t->geometry() != r || !t->IsArranged()) {
            t->setGeometry(r);
            t->ArrangeControls();
        }
        FLastItemBottom = t->geometry().bottom() + 1;
        ++k;
    }
    // The list only shrinks to its tiles and does not grow here. When they need more height,
    // GetLastItemBottom tells the owner how much.
    if (count > 0 && FLastItemBottom < H)
        resize(W, FLastItemBottom);
    FBackButton->resize(FBackButton->width(), TKelTraceItem::kCompactHeight);
    ShowTilesInView();
    FArranging = false;
}

void TKelTraceList::ShowTilesInView() {
    // A tile wholly outside the list can never be seen, but Qt walks every
    // shown widget below the list (a tile has seventeen) on each grab and
    // each layout pass: with thousands of tiles in a list showing a hundred
    // that walk cost more than the painting.
    const QRect inside = rect();
    for (int i = 0; i < m_pItems->Count(); ++i)
        if (TKelTraceItem* t = m_pItems->GetItem(i)) {
            const bool inView = t->geometry().intersects(inside);
            // isHidden() tells whether the tile itself was hidden, even while the list is not on
            // screen, so only tiles whose state must flip are touched. This setVisible is Qt's;
            // the tile's SetVisible sets its check box.
            if (t->isHidden() == inView)
                t->setVisible(inView);
        }
}

void TKelTraceList::OnArrange(QObject*) {
    Arrange();
}

void TKelTraceList::EmptyClick(QObject*) {
    if (!FActive)
        SetFocus();
    ClearSelection();
}

// Every tile is made compact, not just the one that was shown wide, or Arrange would find another
// expanded tile and bring the button back.
void TKelTraceList::BackClick(QObject*) {
    FBackButton->hide();
    for (int i = 0; i < m_pItems->Count(); ++i)
        if (TKelTraceItem* t = m_pItems->GetItem(i))
            t->SetCompactMode(true);
    Arrange();
}

// One pass over all tiles after one has changed. A plain click drops the other selected tiles,
// Ctrl keeps them, and Shift fills the range between two selected tiles. FUpdating keeps the
// SetSelected calls below from starting this pass again.
void TKelTraceList::ChangeItemSelection(QObject* item, Qt::KeyboardModifiers shift) {
    FUpdating = true;
    bool s = shift.testFlag(Qt::ShiftModifier);
    const bool c = shift.testFlag(Qt::ControlModifier);
    bool first = true;
    // Starts behind the last tile: a range never begins before the first
    // selected tile (or the changing one).
    int anchor = m_pItems->Count();
    for (int i = 0; i < m_pItems->Count(); ++i) {
        TKelTraceItem* t = m_pItems->GetItem(i);
        if (!t)
            continue;
        if (t == item) {
            if (s || c)
                t->SetMultiSelected(t->Selected());
            // The first selected tile, or the changing one, opens the range and the next closes it
            // by clearing s. With tile 1 selected and a Shift click on 4, tile 1 sets the anchor,
            // 2 and 3 are selected, and 4 ends the range. Clicking 1 with 4 selected gives the
            // same tiles.
            if (first) {
                anchor = i;
                first = false;
            } else {
                s = false;
            }
        } else if (t->Selected()) {
            t->SetMultiSelected(c || s);
            if (first) {
                anchor = i;
                first = false;
            } else {
                s = false;
            }
            if (!t->MultiSelected())
                t->SetSelected(false);
        } else if (s && i >= anchor) {
            t->SetMultiSelected(true);
            t->SetSelected(true);
        } else {
            t->SetMultiSelected(false);
        }
    }
    FUpdating = false;
}

// OnSelectItem is called for every tile, selected or not. A bound tile that really changes also
// reports through its OnSelect, so a handler can hear of it twice and must accept that. SelectAll
// works the same way.
void TKelTraceList::ClearSelection() {
    FUpdating = true;
    for (int i = 0; i < m_pItems->Count(); ++i)
        if (TKelTraceItem* t = m_pItems->GetItem(i)) {
            t->SetMultiSelected(false);
            t->SetSelected(false);
            if (OnSelectItem)
                OnSelectItem(this, t, false);
        }
    FUpdating = false;
}

void TKelTraceList::SelectAll() {
    FUpdating = true;
    for (int i = 0; i < m_pItems->Count(); ++i)
        if (TKelTraceItem* t = m_pItems->GetItem(i)) {
            t->SetMultiSelected(true);
            t->SetSelected(true);
            if (OnSelectItem)
                OnSelectItem(this, t, true);
        }
    FUpdating = false;
}

void TKelTraceList::OnSelectTraceItem(QObject* sender) {
    if (auto* t = qobject_cast<TKelTraceItem*>(sender); t && OnSelectItem)
        OnSelectItem(this, t, t->Selected());
}

// The index is looked up at the moment of the event, so it is right after deletions. A labelIndex
// of -1 means that no caption or value was hit.
void TKelTraceList::ListItemDblClick(QWidget* item, int labelIndex, QRect) {
    const int index = m_pItems->IndexOf(qobject_cast<TKelTraceItem*>(item));
    if (item && index >= 0 && OnListItemEdit)
        OnListItemEdit(index, labelIndex);
}

void TKelTraceList::ListItemDropMenu(QWidget* item, int x, int y) {
    auto* t = qobject_cast<TKelTraceItem*>(item);
    if (t && m_pItems->IndexOf(t) >= 0 && OnDropMenu)
        OnDropMenu(this, t, x, y);
}

void TKelTraceList::ListItemChange(QWidget* item, TItemChange change) {
    auto* t = qobject_cast<TKelTraceItem*>(item);
    if (t && m_pItems->IndexOf(t) >= 0 && OnChange)
        OnChange(this, t, change);
}

// Searches selected tiles only; without isSelected in the states the answer is null. The start
// tile is excluded and the search does not wrap, so feeding each result back in with sdBelow walks
// the selection to its end. sdAll also only looks forward.
TKelTraceItem* TKelTraceList::GetNextItem(TKelTraceItem* item, TSearchDirection direction,
                                          TItemStates states) const {
    if (!(states & isSelected))
        return nullptr;
    const int from = m_pItems->IndexOf(item);
    if (!item || from < 0)
        return nullptr;
    if (direction == sdBelow || direction == sdAll) {
        for (int i = from + 1; i < m_pItems->Count(); ++i)
            if (TKelTraceItem* t = m_pItems->GetItem(i); t && t->Selected())
                return t;
    } else if (direction == sdAbove) {
        for (int i = from - 1; i >= 0; --i)
            if (TKelTraceItem* t = m_pItems->GetItem(i); t && t->Selected())
                return t;
    }
    return nullptr;
}

TKelTraceItem* TKelTraceList::GetItemAt(int x, int y) const {
    for (int i = 0; i < m_pItems->Count(); ++i)
        if (TKelTraceItem* t = m_pItems->GetItem(i); t && t->geometry().contains(x, y))
            return t;
    return nullptr;
}

// Columns 0 to 5 of an expanded tile have an edit rectangle; the last column, the functions, has
// none, nor has a compact tile. The result is in the tile's coordinates, not the list's.
QRect TKelTraceList::GetEditRect(int index, int subIndex) const {
    TKelTraceItem* t = m_pItems->GetItem(index);
    if (!t || t->CompactMode() || subIndex < 0 || subIndex > 5)
        return QRect(0, 0, 0, 0);
    return t->GetValueRect(subIndex);
}

// Besides taking the keyboard focus, marks the list active and lets each tile choose its colour
// again. Deselect undoes the marking but keeps the selection and leaves the keyboard focus where
// it is.
void TKelTraceList::SetFocus() {
    setFocus(Qt::OtherFocusReason);
    FActive = true;
    for (int i = 0; i < m_pItems->Count(); ++i)
        if (TKelTraceItem* t = m_pItems->GetItem(i))
            t->SetActivated();
}

void TKelTraceList::Deselect() {
    FActive = false;
    for (int i = 0; i < m_pItems->Count(); ++i)
        if (TKelTraceItem* t = m_pItems->GetItem(i))
            t->SetActivated();
}

// The stored value survives the removal of the last tile, as Arrange does not reset it; the count
// makes an empty list answer 0.
int TKelTraceList::GetLastItemBottom() const {
    return m_pItems->Count() == 0 ? 0 : FLastItemBottom;
}

void TKelTraceList::SetComponentStyle(int style) {
    TKelShader::SetComponentStyle(style);
    SetSecondColor(clNone);
    // Kept for tiles added later, which get the style in Add.
    FStyle = style;
    for (int i = 0; i < m_pItems->Count(); ++i)
        if (TKelTraceItem* t = m_pItems->GetItem(i)) {
            t->SetComponentStyle(style);
            CopyColoursTo(t);
        }
}

void TKelTraceList::SetColorSet(SThemeColorSet set) {
    SetMainColor(set.PanelColor);
    SetSecondColor(clNone);
    FSelectionBorder = set.SelectionBorder;
    FSelectionColor = set.SelectionColor;
    FSelectionInactiveColor = set.InactiveSelectionColor;
    for (int i = 0; i < m_pItems->Count(); ++i)
        if (TKelTraceItem* t = m_pItems->GetItem(i))
            CopyColoursTo(t);
    update();
}

void TKelTraceList::Loaded() {
    FThemeSubscription.Subscribe();
}

QString TKelTraceList::DragMimeType() {
    return QString::fromLatin1(kTraceDragMime);
}

// Tiles 0 and 2 selected in process 4120 give "4120 <address> 0 2". The address means something
// only inside the process named first, so a receiver has to compare that before using it. The
// caller owns the result.
QMimeData* TKelTraceList::CreateDragMimeData() const {
    // "<process id> <list address> <selected indices...>"
    QByteArray data =
        QByteArray::number(QCoreApplication::applicationPid()) + ' ' + QByteArray::number(quintptr(this));
    for (int i = 0; i < m_pItems->Count(); ++i)
        if (TKelTraceItem* t = m_pItems->GetItem(i); t && t->Selected())
            data += ' ' + QByteArray::number(i);
    auto* mime = new QMimeData;
    mime->setData(kTraceDragMime, data);
    return mime;
}

// Returns the runner it replaces, so that a caller can put it back. An empty runner restores the
// normal drag.
TKelTraceList::TDragRunner TKelTraceList::SetDragRunner(TDragRunner runner) {
    TDragRunner previous = std::move(TraceDragRunner());
    TraceDragRunner() = std::move(runner);
    return previous;
}

void TKelTraceList::BeginDrag(TKelTraceItem* from) {
    // Comes before the mime data is built, so a handler that changes the selection also changes
    // what is dragged.
    if (OnStartDrag)
        OnStartDrag(this, from);
    auto* drag = new QDrag(this);
    drag->setMimeData(CreateDragMimeData());
    if (TraceDragRunner())
        TraceDragRunner()(drag);
    else
        drag->exec(Qt::MoveAction | Qt::CopyAction, Qt::MoveAction);
    // The drag owns its mime data and both go later from the event loop; a runner must therefore
    // not delete the drag itself.
    drag->deleteLater();
}

void TKelTraceList::resizeEvent(QResizeEvent* e) {
    TKelShader::resizeEvent(e);
    Arrange();
}

void TKelTraceList::mousePressEvent(QMouseEvent* e) {
    FBackgroundPressed = e->button() == Qt::LeftButton;
}

void TKelTraceList::mouseReleaseEvent(QMouseEvent* e) {
    // A click on the background needs the left button pressed here and released inside the list.
    // The press flag is cleared before OnClick runs, so a handler that opens a window leaves no
    // stale press behind.
    const bool click =
        FBackgroundPressed && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint());
    FBackgroundPressed = false;
    if (click && OnClick)
        OnClick(this);
}
