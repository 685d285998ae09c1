/*
 * Shows steps as a two-level tree and translates between tree nodes and step numbers, which count
 * only nodes without children. Nodes() gives the order, and StepOf and GetStepNodeByIndex count
 * along it in opposite directions. A new current item is reported through OnStepChange unless
 * FSilent is set, as it is while Select and Clear run. The mouse and key handlers together with
 * moveCursor keep the user off group nodes. drawRow paints each row from the theme colours and the
 * state number stored in the sub-item.
 */
#include "wizard/StepView.h"

#include "theme/ChosenRowLook.h"

#include "gui/KelColor.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <algorithm>

namespace {

// Holds a sub-item's state number, from 1 to 3. Top-level items never get a value here, and an
// invalid value is how other methods recognise a node without a state.
constexpr int kStateRole = Qt::UserRole + 1;

// Pixels of RGB(255,0,255) made transparent.
QPixmap StepPictureWithMask(const QPixmap& picture) {
    // ARGB32 makes each pixel one 32-bit QRgb, which the cast of the scan line below relies on.
    QImage img = picture.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < img.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        // The comparison masks out alpha, so a pixel of the key colour matches whatever its alpha
        // is. It must match exactly: a blended shade stays visible.
        for (int x = 0; x < img.width(); ++x)
            if ((line[x] & 0xFFFFFF) == 0xFF00FF)
                line[x] = 0;
    }
    return QPixmap::fromImage(img);
}

} // namespace

TStepView::TStepView(QWidget* owner) : QTreeWidget(owner) {
    // These two colours have no default in the class, so the palette's button colour serves until
    // SetColorSet replaces it.
    const QColor face = QApplication::palette().color(QPalette::Button);
    FInactiveSelColor = face;
    FInactiveSelColorTo = face;
    setFrameShape(QFrame::NoFrame);
    setHeaderHidden(true);
    setColumnCount(1);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setFocusPolicy(Qt::NoFocus);
    setIndentation(16);
    setUniformRowHeights(true);
    // FKeyMove is cleared before OnStepChange runs, so a cursor move started from the callback is
    // not mistaken for an arrow key. A null current item, as after the tree is emptied, is not
    // reported.
    connect(this, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* current, QTreeWidgetItem*) {
        FKeyMove = false;
        if (!FSilent && current && OnStepChange)
            OnStepChange(StepOf(current));
    });
    // Reopens the item at once, which also covers a collapse that did not come through the key and
    // mouse handlers.
    connect(this, &QTreeWidget::itemCollapsed, this, [](QTreeWidgetItem* item) { item->setExpanded(true); });
    FThemeSubscription.Subscribe();
}

int TStepView::AddItem(const QString& text) {
    addTopLevelItem(new QTreeWidgetItem(QStringList{text}));
    updateGeometry();
    return topLevelItemCount() - 1;
}

// The first sub-item turns its parent from a step into a group and takes over its number. With A =
// 0 and B = 1, adding A1 gives A1 = 0 and B = 1; adding A2 then moves B to 2.
int TStepView::AddSubItem(int item, const QString& text) {
    QTreeWidgetItem* parent = item >= 0 ? topLevelItem(item) : nullptr;
    if (!parent)
        return -1;
    auto* node = new QTreeWidgetItem(QStringList{text});
    node->setData(0, kStateRole, 1);
    parent->addChild(node);
    parent->setExpanded(true);
    updateGeometry();
    return 0;
}

void TStepView::AllowStepSelect(bool allow) {
    FAllowStepSelect = allow;
    setFocusPolicy(allow ? Qt::StrongFocus : Qt::NoFocus);
}

// Goes two levels deep only, so a node placed below a sub-item would get no step number.
QList<QTreeWidgetItem*> TStepView::Nodes() const {
    QList<QTreeWidgetItem*> out;
    for (int i = 0; i < topLevelItemCount(); ++i) {
        QTreeWidgetItem* top = topLevelItem(i);
        out << top;
        for (int j = 0; j < top->childCount(); ++j)
            out << top->child(j);
    }
    return out;
}

// For a group this gives the number of its first child, since only the steps before it are
// counted. A null or foreign node gives -1.
int TStepView::StepOf(const QTreeWidgetItem* node) const {
    int step = 0;
    for (QTreeWidgetItem* n : Nodes()) {
        if (n == node)
            return step;
        if (n->childCount() == 0)
            ++step;
    }
    return -1;
}

QTreeWidgetItem* TStepView::GetStepNodeByIndex(int step) const {
    if (step < 0)
        return nullptr;
    // The && matters: step is counted down only on nodes without children. For step 1 in a group A
    // with A1 and A2, A is passed over, A1 lowers step to 0 and A2 is returned.
    for (QTreeWidgetItem* n : Nodes())
        if (n->childCount() == 0 && step-- == 0)
            return n;
    return nullptr;
}

int TStepView::CalculateWidth() const {
    int right = 0;
    const QFontMetrics fm(font());
    for (QTreeWidgetItem* n : Nodes()) {
        const bool sub = n->parent() != nullptr;
        // Mirrors the text position in drawRow: 18 is a 16-pixel state picture plus its gap of 2,
        // and 4 is the margin of a top-level item. A sub-item with a state starts at 16 + 18 = 34.
        // Change both places together.
        int x = (sub ? indentation() : 0) + (sub && n->data(0, kStateRole).isValid() ? 18 : 4);
        right = std::max(right, x + fm.horizontalAdvance(n->text(0)));
    }
    int w = right + 2 * frameWidth() + 3;
    if (verticalScrollBar()->isVisible())
        w += verticalScrollBar()->width();
    return std::max(w, 100);
}

void TStepView::Clear() {
    // Emptying the tree can change the current item, and that must not reach OnStepChange as a
    // user's choice.
    FSilent = true;
    clear();
    FSilent = false;
    updateGeometry();
}

QSize TStepView::minimumSizeHint() const {
    int rows = 0;
    // Group rows count too, since they take up height just as steps do.
    for (QTreeWidgetItem* n : Nodes())
        rows += indexRowSizeHint(indexFromItem(n));
    int height = rows + 2 * frameWidth();
    // A list of steps taller than the screen leaves the window room to fit.
    if (const QScreen* s = screen())
        height = std::min(height, s->availableGeometry().height() / 2);
    return {QTreeWidget::minimumSizeHint().width(), height};
}

// Selecting from code stays silent, so a caller can move to a step without being called back. A
// null node drops both the current item and the selection.
void TStepView::Select(QTreeWidgetItem* node) {
    FSilent = true;
    if (node) {
        setCurrentItem(node);
    } else {
        setCurrentItem(nullptr);
        clearSelection();
    }
    FSilent = false;
}

int TStepView::SelectStep(int step) {
    QTreeWidgetItem* node = GetStepNodeByIndex(step);
    Select(node);
    return node ? 0 : -1;
}

int TStepView::SelectedStep() const {
    const QList<QTreeWidgetItem*> sel = selectedItems();
    return sel.isEmpty() ? -1 : StepOf(sel.first());
}

// Marked and error share one stored value, so the later call wins: SetStepMarked with false also
// takes an error back to 1. Top-level steps are left alone because they carry no state.
void TStepView::SetStepError(int step, bool error) {
    if (QTreeWidgetItem* n = GetStepNodeByIndex(step); n && n->parent())
        n->setData(0, kStateRole, error ? 3 : 1);
}

void TStepView::SetStepMarked(int step, bool marked) {
    if (QTreeWidgetItem* n = GetStepNodeByIndex(step); n && n->parent())
        n->setData(0, kStateRole, marked ? 2 : 1);
}

int TStepView::StepState(int step) const {
    const QTreeWidgetItem* n = GetStepNodeByIndex(step);
    return n && n->data(0, kStateRole).isValid() ? n->data(0, kStateRole).toInt() : -1;
}

void TStepView::SetImageList(const QList<QPixmap>& pictures) {
    FStatePictures.clear();
    for (const QPixmap& p : pictures)
        FStatePictures << StepPictureWithMask(p);
    viewport()->update();
}

void TStepView::SetColorSet(SThemeColorSet set) {
    const auto f = set.Fields();
    FSelFrameColor = TColorToQColor(f[12]);
    FSelColor = TColorToQColor(f[13]);
    FSelColorTo = TColorToQColor(f[14]);
    FSelTextColor = TColorToQColor(f[15]);
    FTreeColor = TColorToQColor(f[0]);
    // Picks readable text by the brightness of the rows: a white background has grey value 255 and
    // gets black, while RGB(40,40,40) has 40 and gets near-white.
    FFontColor = qGray(FTreeColor.rgb()) <= 128 ? QColor(245, 245, 245) : QColor(Qt::black);
    FInactiveSelFrameColor = TColorToQColor(f[16]);
    FInactiveSelColor = TColorToQColor(f[17]);
    FInactiveSelColorTo = TColorToQColor(f[18]);
    FLineColor = TColorToQColor(f[22]);
    viewport()->update();
}

// ---- Selection rules ----

void TStepView::mousePressEvent(QMouseEvent* e) {
    // A refused press never reaches the base class, so the current item and the selection stay as
    // they are.
    QTreeWidgetItem* node = itemAt(e->position().toPoint());
    if (!FAllowStepSelect || !node || node->childCount() > 0)
        return; // a group is never selected
    QTreeWidget::mousePressEvent(e);
}

void TStepView::mouseDoubleClickEvent(QMouseEvent* e) {
    mousePressEvent(e); // no collapse on a double click
}

void TStepView::keyPressEvent(QKeyEvent* e) {
    if (!FAllowStepSelect)
        return;
    if (e->key() == Qt::Key_Up || e->key() == Qt::Key_Down) {
        // Tells moveCursor, which the base handler calls, that it may step past a group. Other
        // keys that would land on a group leave the cursor where it is.
        FKeyMove = true;
        QTreeWidget::keyPressEvent(e);
        FKeyMove = false;
        return;
    }
    if (e->key() == Qt::Key_Left || e->key() == Qt::Key_Minus || e->key() == Qt::Key_Asterisk)
        return; // collapsing is refused
    QTreeWidget::keyPressEvent(e);
}

QModelIndex TStepView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    // The base class proposes a target, and only a group as target needs correcting.
    const QModelIndex target = QTreeWidget::moveCursor(action, modifiers);
    QTreeWidgetItem* node = itemFromIndex(target);
    if (!node || node->childCount() == 0)
        return target;
    if (!FKeyMove)
        return currentIndex();
    // Coming from outside the group, as with Down from the step before it, the cursor goes to the
    // first child.
    QTreeWidgetItem* selected = currentItem();
    if (!selected || selected->parent() != node)
        return indexFromItem(node->child(0));
    // Moving up from the node's own child: the node before the group.
    const QList<QTreeWidgetItem*> nodes = Nodes();
    // For a step A followed by a group B with B1 and B2, Up from B1 proposes B; the search walks
    // back from B and finds A. With no step before the group, the cursor stays put.
    const qsizetype at = nodes.indexOf(node);
    for (qsizetype i = at - 1; i >= 0; --i)
        if (nodes[i]->childCount() == 0)
            return indexFromItem(nodes[i]);
    return currentIndex();
}

// ---- Drawing ----

void TStepView::paintEvent(QPaintEvent* e) {
    {
        // Colours the area below the last row, which drawRow never reaches. The inner block ends
        // this painter before the base class opens its own on the same viewport.
        QPainter p(viewport());
        p.fillRect(viewport()->rect(), FTreeColor);
    }
    QTreeWidget::paintEvent(e);
}

void TStepView::drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const {
    const QTreeWidgetItem* node = itemFromIndex(index);
    if (!node)
        return;
    const QRect row = option.rect;
    painter->save();
    painter->fillRect(row, FTreeColor);
    const bool selected = selectionModel()->isSelected(index);
    const bool focused = hasFocus();
    QColor text = FFontColor;
    if (selected) {
        // The current step stands out from the other rows and its name
        // reads on its fill: a theme's fill barely off the rows (the light
        // theme's without the focus) is moved away from them.
        const SChosenRowLook look =
            ChosenRowLook(QColorToTColor(focused ? FSelColor : FInactiveSelColor),
                          QColorToTColor(focused ? FSelColorTo : FInactiveSelColorTo),
                          QColorToTColor(focused ? FSelTextColor : FInactiveSelTextColor),
                          QColorToTColor(FTreeColor), true);
        text = TColorToQColor(look.text);
        const QRect r = row.adjusted(1, 0, -1, -1);
        QLinearGradient g(r.topLeft(), r.bottomLeft());
        g.setColorAt(0, TColorToQColor(look.from));
        g.setColorAt(1, TColorToQColor(look.to));
        painter->fillRect(r, g);
        painter->setPen(focused ? FSelFrameColor : FInactiveSelFrameColor);
        // With a one-pixel pen drawRect covers one pixel more than the rectangle's width and
        // height, so it is shrunk to keep the frame on the fill.
        painter->drawRect(r.adjusted(0, 0, -1, -1));
    }
    const int level = node->parent() ? 1 : 0;
    int x = row.left() + level * indentation();
    const QVariant state = node->data(0, kStateRole);
    // State 1 uses picture 0. Without a state, or with too few pictures loaded, the pointer stays
    // null and the text moves left.
    const QPixmap* picture = nullptr;
    if (state.isValid() && state.toInt() >= 1 && state.toInt() <= FStatePictures.size())
        picture = &FStatePictures[state.toInt() - 1];
    if (level == 1) {
        // The tree line to the sub-item and on down to its next sibling.
        painter->setPen(selected && focused ? FSelFrameColor : FLineColor);
        // With an indentation of 16 the line stands 10 pixels left of the picture, and its branch
        // of 7 ends 3 pixels short of it.
        const int lx = x - indentation() * 2 / 3;
        const int y = row.center().y();
        // On a selected row the line starts one pixel lower to stay off the selection frame.
        painter->drawLine(lx, row.top() + (selected ? 1 : 0), lx, y);
        painter->drawLine(lx, y, lx + 7, y);
        const QTreeWidgetItem* parent = node->parent();
        if (parent->indexOfChild(const_cast<QTreeWidgetItem*>(node)) < parent->childCount() - 1)
            painter->drawLine(lx, y, lx, row.bottom() - (selected ? 1 : 0));
    }
    if (picture) {
        // Centres the picture vertically: 16 pixels in a row of 20 leave 2 above.
        painter->drawPixmap(x, row.top() + (row.height() - picture->height()) / 2, *picture);
        x += picture->width() + 2;
    }
    if (level == 0)
        x += 4;
    painter->setPen(text);
    painter->setFont(font());
    painter->drawText(QRect(x, row.top(), row.right() - x, row.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      node->text(0));
    painter->restore();
}
