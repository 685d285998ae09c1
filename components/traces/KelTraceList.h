#pragma once
// TKelTraceList: the traces of an instrument display as a grid of tiles
// (TKelTraceItem). Compact tiles, 190 pixels wide and 42 high, fill the list
// row by row; a double click expands a tile across the top with a back
// button at its right that returns every tile to compact form. The list
// keeps single and multiple selections (Shift for ranges, Ctrl for
// additions), knows whether it is the active list of its window, starts
// drags and relays the tiles' events with item indices. Tiles wholly
// outside the list are hidden until it reaches them. TTraceItems owns the
// tiles.
#include "theme/KelStyleManager.h"
#include "traces/KelTraceItem.h"

#include <vector>

class QDrag;
class QMimeData;
class TKelButton;
class TKelTraceList;

enum TSearchDirection { sdLeft = 0, sdRight = 1, sdAbove = 2, sdBelow = 3, sdAll = 4 };
enum TItemState {
    isNone = 0,
    isCut = 1,
    isDropHilited = 2,
    isFocused = 4,
    isSelected = 8,
    isActivating = 16
};
using TItemStates = int; // a set of TItemState flags

using TListItemEditEvent = std::function<void(int itemIndex, int subItemIndex)>;
using TTLSelectItemEvent = std::function<void(QObject* sender, TKelTraceItem* item, bool selected)>;
using TTLDropMenuEvent = std::function<void(QObject* sender, TKelTraceItem* item, int x, int y)>;
using TTLChangeEvent = std::function<void(QObject* sender, TKelTraceItem* item, TItemChange change)>;

class TTraceItems {
public:
    explicit TTraceItems(TKelTraceList* list);
    ~TTraceItems();
    TTraceItems(const TTraceItems&) = delete;
    TTraceItems& operator=(const TTraceItems&) = delete;

    int GetCount() const { return int(FItems.size()); }
    int Count() const { return GetCount(); }
    TKelTraceItem* GetItem(int i) const;
    TKelTraceItem* operator[](int i) const { return GetItem(i); }
    // Tiles define no assignment: nothing is copied.
    void SetItem(int i, TKelTraceItem* item);
    // A new tile without parent or handlers, appended.
    TKelTraceItem* Add();
    void AddItem(TKelTraceItem* item);
    void Delete(int i);
    void Clear();
    int IndexOf(const TKelTraceItem* item) const;
    // Grows with null entries or drops trailing entries without destroying them.
    void SetCount(int n);
    TKelTraceList* List() const { return FList; }

private:
    TKelTraceList* FList;
    std::vector<TKelTraceItem*> FItems;
};

class TKelTraceList : public TKelShader, public CThemedObjectInterface {
    Q_OBJECT
public:
    static constexpr int kTileWidth = 190;
    static constexpr TColor kSelectionBorder = 15381630;
    static constexpr TColor kSelectionColor = 16576740;

    explicit TKelTraceList(QWidget* parent = nullptr);
    ~TKelTraceList() override;

    TTraceItems* Items() const { return m_pItems; }
    // Takes ownership of the collection; the list's own collection is ignored.
    void SetItems(TTraceItems* items);
    TKelTraceItem* Add(const QString& name, const QString& type);
    void Delete(unsigned index);
    TKelTraceItem* GetItem(unsigned index) const;
    TKelTraceItem* GetItem(const QString& name) const;
    int GetSelCount() const;
    TKelTraceItem* GetSelected() const;
    void SetSelected(TKelTraceItem* item);
    virtual int GetItemIndex() const;
    virtual void SetItemIndex(int index);

    void Arrange();
    void OnArrange(QObject* sender);
    void EmptyClick(QObject* sender);
    void BackClick(QObject* sender);
    void ChangeItemSelection(QObject* item, Qt::KeyboardModifiers shift);
    void ClearSelection();
    void SelectAll();
    void OnSelectTraceItem(QObject* sender);
    void ListItemDblClick(QWidget* item, int labelIndex, QRect rect);
    void ListItemDropMenu(QWidget* item, int x, int y);
    void ListItemChange(QWidget* item, TItemChange change);
    TKelTraceItem* GetNextItem(TKelTraceItem* item, TSearchDirection direction, TItemStates states) const;
    TKelTraceItem* GetItemAt(int x, int y) const;
    QRect GetEditRect(int index, int subIndex) const;
    void SetFocus();
    void Deselect();
    bool IsActiveList() const { return FActive; }
    bool IsUpdating() const { return FUpdating; }
    int GetLastItemBottom() const;
    void SetComponentStyle(int style) override;
    void SetColorSet(SThemeColorSet set) override;
    // Registers the list with the style manager (end of loading).
    void Loaded();

    TColor SelectionBorder() const { return FSelectionBorder; }
    void SetSelectionBorder(TColor c) { FSelectionBorder = c; }
    TColor SelectionColor() const { return FSelectionColor; }
    void SetSelectionColor(TColor c) { FSelectionColor = c; }
    TColor SelectionInactiveColor() const { return FSelectionInactiveColor; }
    void SetSelectionInactiveColor(TColor c) { FSelectionInactiveColor = c; }
    TKelButton* BackButton() const { return FBackButton; }

    // Starts dragging the selected tiles: OnStartDrag, then a QDrag run by
    // the drag runner (QDrag::exec unless a runner is set).
    void BeginDrag(TKelTraceItem* from);
    QMimeData* CreateDragMimeData() const;
    static QString DragMimeType();
    using TDragRunner = std::function<void(QDrag* drag)>;
    static TDragRunner SetDragRunner(TDragRunner runner);

    TListItemEditEvent OnListItemEdit;
    TTLSelectItemEvent OnSelectItem;
    TTLDropMenuEvent OnDropMenu;
    TTLChangeEvent OnChange;
    TNotifyEvent OnClick;
    std::function<void(TKelTraceList* list, TKelTraceItem* from)> OnStartDrag;

protected:
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    void BindTile(TKelTraceItem* tile);
    void CopyColoursTo(TKelTraceItem* tile);
    // Shows the tiles that lie in the list, at least in part, and hides the rest.
    void ShowTilesInView();

    TTraceItems* m_pItems = nullptr;
    TKelButton* FBackButton = nullptr;
    bool FActive = false;
    bool FUpdating = false;
    bool FArranging = false;
    bool FBackgroundPressed = false;
    int FStyle = 0;
    int FLastItemBottom = 0;
    TColor FSelectionBorder = kSelectionBorder;
    TColor FSelectionColor = kSelectionColor;
    TColor FSelectionInactiveColor = clBtnFace;
    // Last: leaves the style manager first when the object goes.
    CThemeSubscription FThemeSubscription{*this};
};
