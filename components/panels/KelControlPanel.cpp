/*
 * Drives a side panel made of a button bar at its right edge and a stack of pages, of which at
 * most one is in sight. A list entry ties a page to its button, its sort order and the focus
 * policies taken from its controls. Clicks and keys on the bar arrive through the event filter,
 * pass through ButtonClick to SetItemIndex, and end in RollUp and RollDown, which move pages and
 * change the panel's width. WMSize then derives the geometry of bar and pages from the current
 * widths, and UpdateSight makes Tab follow what is visible, so it has to run after the selection
 * or FExpanded changes.
 */
#include "panels/KelControlPanel.h"

#include "gui/KelColor.h"

#include "gui/GuiLibrary.h"
#include "buttons/KelBarButton.h"
#include "theme/KelStyleManager.h"
#include "theme/KelStylers.h"
#include "panels/PanelsVisibilityForm.h"
#include "core/Translate.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <algorithm>
#include <cmath>

namespace {
// Width of the bar in its icon form. Unlike the collapsed and full widths it is not multiplied by
// the screen coefficient.
constexpr int kBarWidth = 44;
constexpr int kButtonHeight = 40;
} // namespace

TKelControlPanel::TKelControlPanel(QWidget* parent) : TKelShader(parent) {
    const long double k = GetScreenCoefficient();
    // The collapsed width grows linearly with the screen coefficient, the full width only with its
    // square root. At a coefficient of 1.25 they are 212 (from 212.5) and 357 (from about 357.8).
    FCollapsedWidth = int(std::trunc(170 * k));
    FFullWidth = int(std::trunc(320 * std::sqrt(k)));

    FButtonPanel = new TKelShader(this);
    FButtonPanel->resize(kBarWidth, height());
    FButtonPanel->SetShaderType(stPanel);
    FButtonPanel->installEventFilter(this);

    FExpButton = CreateButtonOnPanel();
    QFont f("Tahoma", 9);
    FExpButton->setFont(f);
    FExpButton->setText("< >");
    connect(FExpButton, &QAbstractButton::clicked, this, [this] { ExpButtonClick(FExpButton); });
    FExpButton->installEventFilter(this);

    FPopupMenu = new TKelPopupMenu(this);
    RegisterStyleSubscriber(FPopupMenu);

    FBPUpButton = new TScrollButton(FButtonPanel);
    FBPUpButton->hide();
    FBPUpButton->move(0, 0);
    FBPUpButton->OnClick = [this](QObject* s) { OnBPScrollButtonClick(s); };
    FBPUpButton->Loaded();
    FBPDownButton = new TScrollButton(FButtonPanel);
    FBPDownButton->hide();
    FBPDownButton->move(0, FButtonPanel->height() - FBPDownButton->height());
    FBPDownButton->OnClick = [this](QObject* s) { OnBPScrollButtonClick(s); };
    FBPDownButton->Loaded();
    FBPUpButton->installEventFilter(this);
    FBPDownButton->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this, &TKelControlPanel::OnFocusChanged);

    resize(FFullWidth, std::max(height(), 100));
    // Qt holds back the resize event of a widget that is not shown yet, so the first layout is
    // asked for directly.
    WMSize();
}

TKelControlPanel::~TKelControlPanel() {
    // Deleting the pages and, after this body, the children moves the focus;
    // the application would call the panel's slot on a half-destroyed object.
    disconnect(qApp, &QApplication::focusChanged, this, &TKelControlPanel::OnFocusChanged);
    // Runs from the end because DeleteContainer erases the entry: going forward, the later indexes
    // would shift and entries would be skipped.
    for (int i = int(FContainers.size()) - 1; i >= 0; --i)
        DeleteContainer(i);
    // The menu is a child of the panel and still exists here; Qt deletes it only after this body.
    UnregisterStyleSubscriber(FPopupMenu);
}

// --- containers ------------------------------------------------------------------

TKelControlContainer* TKelControlPanel::AddNewContainer() {
    return new TKelControlContainer(this);
}

// Gives -1 for a container that is not listed. GetContainer and DeleteContainer treat that index
// as "nothing", so callers can pass the result on unchecked.
int TKelControlPanel::IndexOf(const TKelControlContainer* container) const {
    for (size_t i = 0; i < FContainers.size(); ++i)
        if (FContainers[i].Container == container)
            return int(i);
    return -1;
}

int TKelControlPanel::IndexOfButton(const QObject* button) const {
    for (size_t i = 0; i < FContainers.size(); ++i)
        if (FContainers[i].Button == button)
            return int(i);
    return -1;
}

// Null and an already listed container are ignored. The new entry gets order 0, so the stable sort
// places it behind entries of order 0 or less and before those with a positive order: 0, 5 plus a
// new 0 becomes 0, new 0, 5.
void TKelControlPanel::AddContainer(TKelControlContainer* container) {
    if (!container || IndexOf(container) >= 0)
        return;
    FContainers.push_back({container, 0, nullptr, false, {}});
    if (container->parentWidget() != this) {
        // setParent hides a widget, so its own visibility is read before and put back after.
        const bool visible = OwnVisible(container);
        container->setParent(this); // already listed: nothing twice
        container->setVisible(visible);
    }
    container->FPanel = this;
    // Only the selected container stands in sight; the others wait to the
    // right of the panel.
    container->setGeometry(width(), 0, std::max(width() - FButtonPanel->width(), 0), height());
    container->OnVisibleEvent = [this](QWidget* c, bool visible) { OnContainerVisibility(c, visible); };
    container->installEventFilter(this);
    container->SetBorderWidth(5);
    FButtonPanel->raise();
    TKelBarButton* button = container->CreateButton(FButtonPanel);
    button->resize(button->width(), kButtonHeight);
    button->installEventFilter(this);
    // The new entry is still the last one here; once SortContainers has run, back() may be another
    // container's entry.
    FContainers.back().Button = button;
    SortContainers();
    ArrangeButtons();
    CalcBPOffsets();
    FExpButton->raise();
    FBPUpButton->raise();
    FBPDownButton->raise();
    if (FContainers.size() == 1) {
        FBPUpButton->SetKind(2);
        FBPDownButton->SetKind(3);
        FBPUpButton->resize(FBPUpButton->width(), kButtonHeight);
        FBPDownButton->resize(FBPDownButton->width(), kButtonHeight);
    }
    // The new container is not the selected one, so this takes Tab away from its controls until it
    // is selected.
    UpdateSight();
}

// Takes the container out of the panel without destroying it: its controls get their Tab policies
// back and its button and its links to the panel go. An index out of range does nothing.
void TKelControlPanel::DeleteContainer(int index) {
    TKelControlContainer* container = GetContainer(index);
    if (!container)
        return;
    // Removing the selected container leaves no selection. Otherwise the index shifts with the
    // list: with 3 selected, removing 1 makes it 2.
    if (index == FSelectedIndex)
        FSelectedIndex = -1;
    else if (index < FSelectedIndex)
        --FSelectedIndex; // keep naming the same container
    Unpark(FContainers[size_t(index)]);
    container->removeEventFilter(this);
    container->DeleteButton();
    // The callback holds a pointer to this panel, so it must not stay behind in a container that
    // leaves the list.
    container->OnVisibleEvent = nullptr;
    container->FPanel = nullptr;
    FContainers.erase(FContainers.begin() + index);
    ArrangeButtons();
    CalcBPOffsets();
    UpdateSight();
}

void TKelControlPanel::DeleteContainer(TKelControlContainer* container) {
    DeleteContainer(IndexOf(container));
}

TKelControlContainer* TKelControlPanel::GetContainer(int index) const {
    return index >= 0 && index < int(FContainers.size()) ? FContainers[size_t(index)].Container : nullptr;
}

// With duplicate names the first in bar order wins; null means no match.
TKelControlContainer* TKelControlPanel::GetContainer(const QString& name) const {
    for (const sContainerItem& item : FContainers)
        if (item.Container->objectName() == name)
            return item.Container;
    return nullptr;
}

TKelBarButton* TKelControlPanel::Button(int index) const {
    return index >= 0 && index < int(FContainers.size()) ? FContainers[size_t(index)].Button : nullptr;
}

void TKelControlPanel::SetContainerImageIndex(int index, int imageIndex) {
    if (TKelControlContainer* c = GetContainer(index))
        c->SetImageIndex(imageIndex);
}

// For a container that is not listed no order changes, and the sort leaves the entries where they
// are.
void TKelControlPanel::SetContainerOrder(TKelControlContainer* container, int order) {
    for (sContainerItem& item : FContainers)
        if (item.Container == container)
            item.Order = order;
    SortContainers();
}

void TKelControlPanel::SortContainers() {
    // Remembered by pointer because sorting moves the entries and the index would then name a
    // different container.
    TKelControlContainer* selected = GetContainer(FSelectedIndex);
    std::stable_sort(FContainers.begin(), FContainers.end(),
                     [](const sContainerItem& a, const sContainerItem& b) { return a.Order < b.Order; });
    // The selection follows its container to the new place.
    if (selected)
        FSelectedIndex = IndexOf(selected);
    ArrangeButtons();
}

// --- selection and rolling ---------------------------------------------------------

void TKelControlPanel::Highlight(int index, bool on) {
    // An index without a button, such as -1 for no selection, is ignored, so callers can pass
    // FSelectedIndex as it is.
    TKelBarButton* b = Button(index);
    if (!b)
        return;
    b->SetBorderColor(on ? FSelectedBorderColor : FButtonBorderColor);
    b->SetBevelWidth(on ? 1 : 0);
    b->SetInnerBorderColor(on ? FSelectedBorderColor : clNone);
}

// A click on the selected button of an expanded panel collapses it and keeps the selection, so a
// second click finds the same index with FExpanded false and opens it again through SetItemIndex.
// The old highlight is removed first, while FSelectedIndex still names the old button.
void TKelControlPanel::ButtonClick(QObject* sender) {
    const int index = IndexOfButton(sender);
    if (index < 0)
        return;
    Highlight(FSelectedIndex, false);
    if (index == FSelectedIndex && FExpanded)
        RollUp(false);
    else
        SetItemIndex(index);
    Highlight(FSelectedIndex, true);
}

void TKelControlPanel::SetItemIndex(int index) {
    // Records the request even when nothing has to change, so ItemIndex() can differ from
    // SelectedIndex().
    FItemIndex = index;
    // There is work when -1 clears an existing selection, or when a valid index is not already on
    // show. The selected index still counts as work while the panel is collapsed.
    const bool work =
        (index == -1 && FSelectedIndex != -1) || (index >= 0 && !(FExpanded && index == FSelectedIndex));
    if (!work)
        return;
    // On a collapsed panel this expands it in full; on an expanded one it only brings the old page
    // to x = 0. With -1 it is skipped, so clearing the selection never expands the panel.
    if (index >= 0)
        RollDown(FExpanded);
    // RollUp acts on FSelectedIndex, so the outgoing page has to be moved aside before the index
    // changes. If the same page is being reopened, it is moved aside too and the move below brings
    // it back to 0.
    RollUp(true);
    FSelectedIndex = index;
    if (TKelControlContainer* c = GetContainer(FSelectedIndex))
        if (c->x() > 0)
            c->move(0, c->y());
    UpdateSight();
}

// isAncestorOf is false for a widget and itself, so a container as such, like a widget outside the
// containers, gives false.
bool TKelControlPanel::IsOutOfSight(const QWidget* widget) const {
    for (size_t i = 0; i < FContainers.size(); ++i)
        if (FContainers[i].Container->isAncestorOf(widget))
            return !FExpanded || int(i) != FSelectedIndex;
    return false;
}

// Containers already parked are parked again on purpose: Park can be repeated and picks up
// controls added or changed since.
void TKelControlPanel::UpdateSight() {
    for (size_t i = 0; i < FContainers.size(); ++i) {
        if (!FExpanded || int(i) != FSelectedIndex)
            Park(FContainers[i]);
        else
            Unpark(FContainers[i]);
    }
}

void TKelControlPanel::Park(sContainerItem& item) {
    TKelControlContainer* c = item.Container;
    // Only the step from in sight to out of sight moves the focus; a repeated call leaves it
    // alone.
    const bool goingOut = !item.OutOfSight;
    item.OutOfSight = true;
    // A focus left inside by the page going out of sight goes to its
    // button on the bar.
    const QWidget* focus = QApplication::focusWidget();
    if (goingOut && focus && c->isAncestorOf(focus)) {
        if (item.Button && item.Button->isVisible())
            item.Button->setFocus(Qt::OtherFocusReason);
        else
            QApplication::focusWidget()->clearFocus();
    }
    // Clicks cannot reach the container out of sight, so only Tab is taken
    // away; widgets parked before have no Tab left and are not listed twice.
    // A widget may give itself Tab back later, unasked: the filter sees the
    // focus coming to it.
    for (QWidget* w : c->findChildren<QWidget*>()) {
        // Installing the same filter again does not double its calls, since Qt drops the earlier
        // registration.
        w->installEventFilter(this);
        const Qt::FocusPolicy policy = w->focusPolicy();
        if (!(policy & Qt::TabFocus))
            continue;
        // Only the Tab bit is removed, and the full policy is kept for Unpark. Qt::StrongFocus
        // (11) becomes 10, so the control still takes focus by click.
        item.Parked.push_back({w, policy});
        w->setFocusPolicy(Qt::FocusPolicy(policy & ~Qt::TabFocus));
    }
}

// Gives a policy back only if the control still has exactly what Park left: 11 was parked as 10,
// so 10 becomes 11 again, while a control that has since chosen 0 keeps 0. Controls deleted
// meanwhile read as null and are skipped.
void TKelControlPanel::Unpark(sContainerItem& item) {
    item.OutOfSight = false;
    for (const sParkedFocus& p : item.Parked)
        // A policy the widget chose for itself meanwhile stays.
        if (p.Widget && p.Widget->focusPolicy() == Qt::FocusPolicy(p.Policy & ~Qt::TabFocus))
            p.Widget->setFocusPolicy(p.Policy);
    // Emptied so that the next Park records fresh policies and not these as well.
    item.Parked.clear();
}

// Returns true only if the focus was moved on. A widget in sight or outside the containers is left
// alone.
bool TKelControlPanel::PassOnFocusOutOfSight(QWidget* widget, bool next) {
    int index = -1;
    for (size_t i = 0; i < FContainers.size() && index < 0; ++i)
        if (FContainers[i].Container->isAncestorOf(widget))
            index = int(i);
    if (index < 0 || !IsOutOfSight(widget))
        return false;
    // Takes Tab away again from the control that gave it back to itself, so the next walk passes
    // it by.
    Park(FContainers[size_t(index)]);
    // The window's own walk, on from the widget.
    QWidget* const window = widget->window();
    // The focus chain is a ring, so coming back to the starting widget means that no candidate
    // exists.
    for (QWidget* w = next ? widget->nextInFocusChain() : widget->previousInFocusChain(); w && w != widget;
         w = next ? w->nextInFocusChain() : w->previousInFocusChain()) {
        // Stops at an enabled, visible control of the same window that accepts Tab. Widgets with a
        // focus proxy are passed over, as focusing them would send the focus elsewhere.
        if ((w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && !w->focusProxy() && w->window() == window &&
            w->isVisibleTo(window) && w->isEnabled() && !IsOutOfSight(w)) {
            w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
    return false;
}

void TKelControlPanel::OnFocusChanged(QWidget* old, QWidget* now) {
    // A press passes the focus up to the first parent taking it by click
    // before any filter sees the press; only such a parent is noted, and
    // only until the events of this turn are done.
    if (!old || !now || now == this || !now->isAncestorOf(this))
        return;
    // Guarded pointers: either widget may be deleted before the press reaches the filter, and then
    // reads as null.
    FFocusTakenFrom = old;
    FFocusTakenBy = now;
    // The queued call runs after the current event has been handled, so the press that moved the
    // focus still finds the note and a later one does not. It is dropped if the panel is destroyed
    // first.
    QMetaObject::invokeMethod(
        this,
        [this] {
            FFocusTakenFrom = nullptr;
            FFocusTakenBy = nullptr;
        },
        Qt::QueuedConnection);
}

// Acts only if the noted parent still holds the focus; if it has moved on since, it stays there.
void TKelControlPanel::GiveBackFocusTakenByClick() {
    QWidget* const from = FFocusTakenFrom;
    const bool taken = from && FFocusTakenBy && QApplication::focusWidget() == FFocusTakenBy;
    // Cleared before setFocus, because that call emits focusChanged and re-enters OnFocusChanged.
    FFocusTakenFrom = nullptr;
    FFocusTakenBy = nullptr;
    if (taken && from->isVisible() && from->isEnabled())
        from->setFocus(Qt::OtherFocusReason);
}

// A fixed width overwrites both the minimum and the maximum, which is why RollUp saves them first.
// WMSize is called directly because no resize event comes when the width stays the same or the
// panel is hidden.
void TKelControlPanel::SetPanelWidth(int width) {
    setFixedWidth(width);
    WMSize();
}

// With hideOnly the selected page just moves aside and the panel keeps its width; otherwise the
// whole panel shrinks to its bar.
void TKelControlPanel::RollUp(bool hideOnly) {
    if (hideOnly && FSelectedIndex == -1)
        return;
    // While this is set, WMSize leaves the pages alone unless a relayout is pending, so they keep
    // their expanded size instead of being squeezed to the bar.
    FRolling = true;
    if (hideOnly) {
        // In a panel 400 wide with a bar of 44 the page is 356 wide and goes to x = 356: it starts
        // under the bar, which is raised above it, and runs out past the panel's edge.
        if (TKelControlContainer* c = GetContainer(FSelectedIndex))
            c->move(width() - FButtonPanel->width(), c->y());
    } else {
        // A panel collapsed before it was ever shown has had no width of its
        // own yet (its host's layout gives it one later): it opens at its
        // full width as before.
        if (FExpanded && isVisible()) {
            FExpandedKept = true;
            FExpandedWidth = width();
            FExpandedMinWidth = minimumWidth();
            FExpandedMaxWidth = maximumWidth();
        }
        // Mode 1 is the wide bar with captions; the other modes give the icon bar.
        const int w = FCollapseMode == 1 ? FCollapsedWidth : kBarWidth;
        FButtonPanel->resize(w, FButtonPanel->height());
        SetPanelWidth(w);
        FExpButton->resize(FButtonPanel->width() - 4, FExpButton->height());
        for (const sContainerItem& item : FContainers) {
            item.Button->resize(FButtonPanel->width() - 4, item.Button->height());
            item.Button->SetPictureAlignment(FCollapseMode == 1 ? TKelBarButton::paLeft
                                                                : TKelBarButton::paCenter);
            item.Button->SetShowCaption(FCollapseMode == 1);
            item.Button->setText(item.Container->GetCaption());
        }
    }
    update();
    FRolling = false;
    if (TKelControlContainer* c = GetContainer(FSelectedIndex))
        c->ArrangeControls();
    if (!hideOnly)
        FExpanded = false;
    // After a hideOnly call the old index is still selected, so its page is not parked here yet;
    // SetItemIndex does that once it has changed the index.
    UpdateSight();
}

// The counterpart of RollUp: showOnly moves the selected page back to x = 0, otherwise the panel
// opens in full. Without containers it stays collapsed.
void TKelControlPanel::RollDown(bool showOnly) {
    if (showOnly && FSelectedIndex == -1)
        return;
    if (FContainers.empty())
        return;
    FRolling = true;
    if (showOnly) {
        if (TKelControlContainer* c = GetContainer(FSelectedIndex))
            c->move(0, c->y());
    } else {
        // The bar shrinks first, since WMSize computes the page width from the bar's current
        // width.
        FButtonPanel->resize(kBarWidth, FButtonPanel->height());
        if (FFirstExpand) {
            // Makes WMSize lay out the pages although FRolling is set, which would normally stop
            // it.
            FRelayoutPending = true;
            FFirstExpand = false;
        }
        if (FExpandedKept) {
            // The width it had, and the room its host's layout gave it.
            setMinimumWidth(FExpandedMinWidth);
            setMaximumWidth(FExpandedMaxWidth);
            resize(FExpandedWidth, height());
            // The limits given back may have resized it on the way.
            FRelayoutPending = true;
            WMSize();
        } else {
            SetPanelWidth(FFullWidth);
        }
        FExpButton->resize(FButtonPanel->width() - 4, FExpButton->height());
        for (const sContainerItem& item : FContainers) {
            item.Button->resize(FButtonPanel->width() - 4, item.Button->height());
            item.Button->SetPictureAlignment(TKelBarButton::paCenter);
            item.Button->SetShowCaption(false);
        }
    }
    update();
    FRolling = false;
    if (!showOnly)
        FExpanded = true;
    UpdateSight();
}

void TKelControlPanel::ExpButtonClick(QObject*) {
    if (!FShowCollapseButton)
        return;
    // Starting expanded in mode 1, clicks give mode 2 (icon bar), mode 0 (expanded) and mode 1
    // (caption bar). If a bar button has expanded the panel in mode 2, the next click gives mode 0
    // but still collapses it, to the icon bar, because FExpanded is tested first.
    FCollapseMode = (FCollapseMode + 1) % 3;
    if (FExpanded || FCollapseMode != 0)
        RollUp(false);
    else
        RollDown(false);
    UpdateScrolls();
}

// --- widths and settings -------------------------------------------------------------

void TKelControlPanel::SetCollapsedWidth(int width) {
    // The argument is unscaled, while CollapsedWidth() returns the scaled value; feeding one into
    // the other would scale twice.
    FCollapsedWidth = int(std::trunc(GetScreenCoefficient() * width));
    if (!FExpanded) {
        FButtonPanel->resize(FCollapsedWidth, FButtonPanel->height());
        SetPanelWidth(FCollapsedWidth);
    }
}

void TKelControlPanel::SetFullWidth(int width) {
    FFullWidth = int(std::trunc(std::sqrt(GetScreenCoefficient()) * width));
    // While collapsed, the saved width and both limits are replaced, so the next expansion uses
    // the new width and not the one remembered from before. If nothing was saved, RollDown reads
    // FFullWidth anyway.
    if (FExpanded)
        SetPanelWidth(FFullWidth);
    else if (FExpandedKept)
        FExpandedWidth = FExpandedMinWidth = FExpandedMaxWidth = FFullWidth;
}

void TKelControlPanel::SetShowCollapseButton(bool show) {
    FShowCollapseButton = show;
    // Height 0 matters as well as hiding, because CalcBPOffsets adds the button's height without
    // asking whether it is visible.
    FExpButton->resize(FExpButton->width(), show ? kButtonHeight : 0);
    FExpButton->setVisible(show);
    ArrangeButtons();
}

void TKelControlPanel::SetImageList(TImageList* list) {
    FImageList = list;
    for (const sContainerItem& item : FContainers)
        item.Container->SetImageList(list);
    update();
}

// --- bar layout -------------------------------------------------------------------

void TKelControlPanel::ArrangeButtons() {
    const int bw = FButtonPanel->width();
    int y = 2;
    if (FShowCollapseButton) {
        FExpButton->setGeometry(2, 2, bw - 4, FExpButton->height());
        y = FExpButton->height() + 5;
    }
    y -= FBPTopOffset;
    for (const sContainerItem& item : FContainers) {
        if (!OwnVisible(item.Button))
            continue;
        // With a collapse button 40 high, buttons of the same height start at 45, 88 and 131.
        // Scrolled by 60 they would be at -15, 28 and 71; the first is held at 2, underneath the
        // collapse button, which is raised above it.
        item.Button->setGeometry(2, std::max(y, 2), bw - 4, item.Button->height());
        y += item.Button->height() + 3;
    }
}

void TKelControlPanel::CalcBPOffsets() {
    FBPContentHeight = FExpButton->height() + 3;
    for (const sContainerItem& item : FContainers)
        if (OwnVisible(item.Button))
            FBPContentHeight += item.Button->height() + 3;
    const int h = FButtonPanel->height();
    // The two offsets together equal the overflow. Three buttons of 40 need 43 + 3 * 43 = 172; in
    // a bar 120 high that leaves 52. A top offset of 60 is cut to 52 and the bottom one becomes 0,
    // so a bar that has grown shows no gap at the end.
    if (h < FBPContentHeight) {
        if (FBPTopOffset > 0 && FBPContentHeight - h < FBPTopOffset)
            FBPTopOffset = FBPContentHeight - h;
        FBPBottomOffset = FBPContentHeight - h - FBPTopOffset;
    } else {
        FBPTopOffset = 0;
        FBPBottomOffset = 0;
    }
    FBPUpButton->setVisible(FBPTopOffset > 0);
    FBPDownButton->setVisible(FBPBottomOffset > 0);
}

void TKelControlPanel::UpdateScrolls() {
    // Must come first: ArrangeButtons places the buttons by the top offset corrected here.
    CalcBPOffsets();
    ArrangeButtons();
    FBPUpButton->resize(FButtonPanel->width(), FBPUpButton->height());
    FBPDownButton->resize(FButtonPanel->width(), FBPDownButton->height());
    FBPUpButton->move(0, FExpButton->height() + 2);
    FBPDownButton->move(0, FButtonPanel->height() - FBPDownButton->height());
}

void TKelControlPanel::OnBPScrollButtonClick(QObject* sender) {
    const bool up = sender == FBPUpButton;
    if (!up && sender != FBPDownButton)
        return;
    RunScrollSteps(
        up, FButtonPanel->height(), FBPTopOffset, FBPBottomOffset,
        [this] {
            ArrangeButtons();
            // Draws at once; update() would wait for the event loop, and the single steps would
            // not be seen.
            repaint();
        },
        FBPUpButton, FBPDownButton);
}

void TKelControlPanel::WMSize() {
    const int bar = FButtonPanel->width();
    FButtonPanel->setGeometry(width() - bar, 0, bar, height());
    // A collapsed or rolling panel leaves its pages as they are, unless a relayout was requested.
    // The request holds for one pass.
    if ((!FRolling && FExpanded) || FRelayoutPending) {
        FRelayoutPending = false;
        // At width 400 with a bar of 44 the selected page fills 0 to 356 and the others wait at x
        // = 400.
        for (size_t i = 0; i < FContainers.size(); ++i)
            FContainers[i].Container->setGeometry(int(i) == FSelectedIndex ? 0 : width(), 0,
                                                  std::max(width() - bar, 0), height());
    }
    UpdateScrolls();
}

void TKelControlPanel::resizeEvent(QResizeEvent* event) {
    TKelShader::resizeEvent(event);
    WMSize();
}

// --- container visibility and the context menu ------------------------------------

void TKelControlPanel::OnContainerVisibility(QWidget* container, bool visible) {
    // A failed cast gives null, which is never listed, so foreign widgets end here too.
    const int index = IndexOf(qobject_cast<TKelControlContainer*>(container));
    if (index < 0)
        return;
    TKelBarButton* button = FContainers[size_t(index)].Button;
    // Hiding the shown container collapses an expanded panel; a collapsed
    // panel stays collapsed (a click on the button would expand it).
    if (index == FSelectedIndex && !visible && FExpanded)
        ButtonClick(button);
    button->setVisible(visible);
    ArrangeButtons();
}

void TKelControlPanel::ButtonRightClick(QObject* sender) {
    FPopupMenu->clear(); // deletes the items it owns
    // On the collapse button or the bare bar there is no container to hide, and the menu offers
    // only the settings entry.
    const int index = IndexOfButton(sender);
    if (index >= 0) {
        QAction* hide = FPopupMenu->addAction(_("Cкрыть панель"));
        hide->setObjectName("item_Hide");
        // popup() returns at once, so the handler runs later and finds its container through the
        // index stored in the action.
        hide->setData(index);
        connect(hide, &QAction::triggered, this, [this, hide] { HideItemClick(hide); });
    }
    QAction* form = FPopupMenu->addAction(_("Настройка панелей управления..."));
    form->setObjectName("item_VisibilityForm");
    connect(form, &QAction::triggered, this, [this] { VisibilityFormItemClick(); });
    FPopupMenu->popup(QCursor::pos());
}

void TKelControlPanel::HideItemClick(QAction* sender) {
    if (!sender)
        return;
    if (TKelControlContainer* c = GetContainer(sender->data().toInt()))
        c->setVisible(false);
    // Hiding a container changes how many buttons the bar holds, and OnContainerVisibility
    // rearranges them without recounting the overflow.
    CalcBPOffsets();
}

void TKelControlPanel::VisibilityFormItemClick() {
    // The form is a local object and is destroyed on return from this method.
    TPanelsVisibilityForm form(parentWidget());
    form.SetPanel(this);
    form.SetViewType(FVisFormType);
    if (FVisFormType == vtButton)
        form.ShowModal();
    else
        form.ShowList(true, false);
}

TKelBarButton* TKelControlPanel::CreateButtonOnPanel() {
    auto* b = new TKelBarButton(FButtonPanel);
    b->resize(FButtonPanel->width() - 4, kButtonHeight);
    QFont f = b->font();
    f.setPointSize(10);
    b->setFont(f);
    b->SetInnerBorderColor(clNone);
    b->SetPictureAlignment(TKelBarButton::paCenter);
    // Tab reaches the bar; Space or Enter there selects as a click does.
    b->setFocusPolicy(Qt::TabFocus);
    // Qt keeps a child hidden if it is created after its parent was shown, so it is shown
    // explicitly.
    b->show();
    return b;
}

// Watches the bar, its buttons, the containers and the controls inside parked ones. Returning true
// consumes the event; the focus repair on a mouse press lets the press go on to its widget.
bool TKelControlPanel::eventFilter(QObject* watched, QEvent* event) {
    // This event comes once the child is fully constructed, so its focus policy can be read. It
    // reports direct children only, but Park searches the whole container.
    if (event->type() == QEvent::ChildPolished) {
        // A control put into a container out of sight leaves Tab out too.
        const int index = IndexOf(qobject_cast<TKelControlContainer*>(watched));
        if (index >= 0 && FContainers[size_t(index)].OutOfSight)
            Park(FContainers[size_t(index)]);
    }
    if (event->type() == QEvent::FocusIn) {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        auto* w = qobject_cast<QWidget*>(watched);
        // Eaten once the focus went on: the widget never had it.
        if (w && (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason) &&
            PassOnFocusOutOfSight(w, reason == Qt::TabFocusReason))
            return true;
    }
    if (event->type() == QEvent::MouseButtonPress) {
        const auto* w = qobject_cast<const QWidget*>(watched);
        if (w && isAncestorOf(w))
            GiveBackFocusTakenByClick();
    }
    if (event->type() == QEvent::KeyPress && IndexOfButton(watched) >= 0) {
        const auto* ke = static_cast<QKeyEvent*>(event);
        const int key = ke->key();
        if ((key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) &&
            ke->modifiers() == Qt::NoModifier) {
            // A held key must not open and close the panel over and over. Repeats are consumed
            // too, so the button does not handle them itself.
            if (!ke->isAutoRepeat())
                ButtonClick(watched);
            return true;
        }
    }
    // The collapse button's left click comes through its clicked signal, so only its right click
    // is handled here; handling both would step the mode twice.
    if (event->type() == QEvent::MouseButtonRelease &&
        (watched == FButtonPanel || watched == FExpButton || IndexOfButton(watched) >= 0)) {
        auto* me = static_cast<QMouseEvent*>(event);
        if (me->button() == Qt::LeftButton && watched != FButtonPanel && watched != FExpButton) {
            ButtonClick(watched);
            // The button handles its release too, so it comes up again: the
            // selection shows by border and bevel, never by a held-down face.
            return false;
        }
        if (me->button() == Qt::RightButton) {
            ButtonRightClick(watched);
            return true;
        }
    }
    return TKelShader::eventFilter(watched, event);
}

// --- look --------------------------------------------------------------------------

void TKelControlPanel::SetComponentStyle(int style) {
    TKelShader::SetComponentStyle(style);
    FButtonPanel->SetMainColor(BrightColor(Color(), 2));
    FExpButton->SetComponentStyle(style);
    for (size_t i = 0; i < FContainers.size(); ++i) {
        FContainers[i].Button->SetComponentStyle(style);
        // The colours depend on the style alone, so they are chosen once, at the first container.
        // Its button has just taken the style, which makes its border colour the normal one for
        // the bar. Without containers the former colours stay.
        if (i == 0) {
            switch (style) {
            case 6:
                FSelectedBorderColor = 13003057;
                break;
            case 13:
            case 15:
                FSelectedBorderColor = 5819121;
                break;
            case 17:
                FSelectedBorderColor = 15381630;
                break;
            case 19:
                FSelectedBorderColor = 9367264;
                break;
            default:
                FSelectedBorderColor = 3979007;
                break;
            }
            FButtonBorderColor = FContainers[i].Button->BorderColor();
        }
        FContainers[i].Container->SetComponentStyle(style);
    }
    // Puts the selection's border and bevel back with the colours chosen above.
    Highlight(FSelectedIndex, true);
}

// Colours are read from the appearance now and only its address is kept, so later changes to it
// need another call. Null brings the border colours back to the values the fields start with.
void TKelControlPanel::SetStyler(const TGlowButtonAppearance* appearance) {
    FStyler = appearance;
    if (appearance) {
        FExpButton->SetColor(appearance->Color);
        FExpButton->SetBorderColor(appearance->BorderColor);
        FButtonPanel->SetMainColor(appearance->Color);
        FButtonPanel->SetBorderColor(appearance->BorderColor);
        FButtonBorderColor = appearance->BorderColor;
        FSelectedBorderColor = appearance->ColorDown;
    } else {
        FButtonPanel->SetDefaultColor();
        FButtonBorderColor = 13679515;
        FSelectedBorderColor = 3979007;
    }
}

// Takes a picture of the selected container. Without a selection it returns false and leaves an
// earlier picture in place.
bool TKelControlPanel::DrawClientBitmap() {
    TKelControlContainer* c = GetContainer(FSelectedIndex);
    if (!c)
        return false;
    FClientBitmap = c->grab();
    return true;
}

void TKelControlPanel::ClearClientBitmap() {
    // A null pixmap makes ClientBitmap() return nullptr.
    FClientBitmap = QPixmap();
}
