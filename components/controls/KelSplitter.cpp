/*
 * Moves the edge between a bar and a sibling by setting widget geometry directly. Mouse drags and
 * calls from code both end in UpdateControlSize, which applies FNewSize to the neighbour and
 * shifts siblings of the same alignment. A requested size first passes DoMoving, where OnMoving
 * can change or refuse it. ValidateSplitControl finds the neighbour afresh from geometry and
 * alignment, while a drag keeps it in FSplitControl from press to release. FRestoreSize carries
 * the size from before a collapse to a later Restore.
 */
#include "controls/KelSplitter.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <algorithm>

namespace {
const char* const kAlignProperty = "kelAlign";

// The list includes w itself and leaves out child windows such as dialogs. It is a copy, so
// restacking widgets does not disturb a loop over it.
QList<QWidget*> Siblings(const QWidget* w) {
    QList<QWidget*> out;
    if (QWidget* parent = w->parentWidget())
        for (QObject* o : parent->children())
            if (o->isWidgetType() && !static_cast<QWidget*>(o)->isWindow())
                out.append(static_cast<QWidget*>(o));
    return out;
}
} // namespace

void SetControlAlign(QWidget* control, TAlign align) {
    if (control)
        control->setProperty(kAlignProperty, int(align));
}

TAlign ControlAlign(const QWidget* control) {
    QVariant v = control ? control->property(kAlignProperty) : QVariant();
    return v.isValid() ? TAlign(v.toInt()) : alNone;
}

TKelSplitter::TKelSplitter(QWidget* parent) : QWidget(parent) {
    // With this attribute Qt does not clear the background, so paintEvent must cover every pixel
    // of the bar.
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(5, 100);
    SetAlign(alLeft);
}

void TKelSplitter::SetAlign(TAlign align) {
    FAlign = align;
    SetControlAlign(this, align);
    setCursor(IsVertical() ? Qt::SplitHCursor : Qt::SplitVCursor);
}

void TKelSplitter::SetColor(TColor color) {
    FColor = color;
    update();
}

void TKelSplitter::SetMinSize(int size) {
    if (size == FMinSize || size < 0)
        return;
    FMinSize = size;
}

int TKelSplitter::SizeOf(const QWidget* control) const {
    return IsVertical() ? control->width() : control->height();
}

// Probes the point just beyond the bar on its aligned side, level with its top left corner. A left
// bar at x 200 probes 199; a right bar 5 wide at 295 probes 300. Returns null when no visible
// sibling of the same alignment matches.
QWidget* TKelSplitter::ValidateSplitControl() const {
    QPoint p = pos();
    switch (FAlign) {
    case alLeft:
        p.rx() -= 1;
        break;
    case alRight:
        p.rx() += width();
        break;
    case alTop:
        p.ry() -= 1;
        break;
    case alBottom:
        p.ry() += height();
        break;
    default:
        break;
    }
    QWidget* collapsed = nullptr;
    QWidget* plain = nullptr;
    for (QWidget* c : Siblings(this)) {
        if (c == this || c->isHidden() || ControlAlign(c) != FAlign)
            continue;
        // A collapsed neighbour has no area, so it is found by its edge.
        if (IsVertical() ? c->width() == 0 && (c->x() == x() || c->x() == x() + width())
                         : c->height() == 0 && (c->y() == y() || c->y() == y() + height()))
            collapsed = c;
        if (!plain && c->geometry().contains(p))
            plain = c;
    }
    return collapsed ? collapsed : plain;
}

// A size equal to the limit already counts as minimized: with FMinSize 50 and no larger minimum of
// its own, a neighbour 50 wide is, one 51 wide is not.
bool TKelSplitter::IsMinimized() const {
    QWidget* c = ValidateSplitControl();
    if (!c)
        return false;
    return IsVertical() ? std::max(c->minimumWidth(), FMinSize) >= c->width()
                        : std::max(c->minimumHeight(), FMinSize) >= c->height();
}

void TKelSplitter::Minimize() {
    ChangeSplitControlSize(0);
}

void TKelSplitter::Restore() {
    if (IsMinimized())
        ChangeSplitControlSize(FRestoreSize);
}

void TKelSplitter::Toggle() {
    if (IsMinimized())
        Restore();
    else
        Minimize();
    // Called even when there was no neighbour or OnMoving refused the change.
    if (OnToggle)
        OnToggle(nullptr);
}

void TKelSplitter::SetControlHeight(int size) {
    if (ValidateSplitControl())
        FRestoreSize = size;
}

// The size is a copy, so Restore can pass FRestoreSize although it is overwritten below with the
// size in force before the change. Minimizing from 180 stores 180 and sets 0; restoring then sets
// 180.
void TKelSplitter::ChangeSplitControlSize(int size) {
    QWidget* c = ValidateSplitControl();
    if (!c)
        return;
    if (DoMoving(size)) {
        FRestoreSize = SizeOf(c);
        FDragged = true;
        FNewSize = size;
        UpdateControlSize(c);
    }
    FDragged = false;
}

bool TKelSplitter::DoMoving(int& size) {
    bool result = true;
    if (OnMoving)
        OnMoving(this, size, result);
    // Tested after the handler, so a size it sets is held to the limit too. With a minimum of 50,
    // 49 becomes 0 and 50 stays.
    if (result && size < FMinSize)
        size = 0;
    return result;
}

bool TKelSplitter::MouseCalcSplitSize(int x, int y, int& size) {
    if (!FSplitControl)
        return false;
    // Positions are relative to the bar, which travels with the neighbour, so the offset applies
    // to the present size, not the size at the press. Pressed at 2 with the mouse now at 12, a
    // left neighbour of 200 becomes 210, a right one 190.
    const int d = IsVertical() ? x - FDownX : y - FDownY;
    int s = 0;
    switch (FAlign) {
    case alLeft:
        s = FSplitControl->width() + d;
        break;
    case alRight:
        s = FSplitControl->width() - d;
        break;
    case alTop:
        s = FSplitControl->height() + d;
        break;
    case alBottom:
        s = FSplitControl->height() - d;
        break;
    default:
        break;
    }
    // The bar stays inside its window: the neighbour grows at most to the
    // parent's extent less the bar.
    if (const QWidget* parent = parentWidget())
        s = std::min(s, std::max(0, IsVertical() ? parent->width() - width() : parent->height() - height()));
    // The limit itself collapses here, unlike in DoMoving. Both events compare with the size still
    // in force and fire before OnMoving can refuse the change.
    if (s <= FMinSize) {
        size = 0;
        if (!IsMinimized() && OnMinimize)
            OnMinimize(nullptr);
    } else {
        size = s;
        if (IsMinimized() && OnRestore)
            OnRestore(nullptr);
    }
    return true;
}

void TKelSplitter::UpdateControlSize(QWidget* control) {
    if (!control || FAlign == alNone || FAlign == alClient)
        return;
    const TAlign ca = ControlAlign(control);
    const QRect r = control->geometry();
    const bool horizontal = ca == alLeft || ca == alRight; // changes widths
    const int oldSize = horizontal ? r.width() : r.height();
    const int delta = FNewSize - oldSize;
    auto position = [horizontal](const QWidget* w) { return horizontal ? w->x() : w->y(); };
    auto shift = [horizontal](QWidget* w, int by) {
        w->move(horizontal ? w->pos() + QPoint(by, 0) : w->pos() + QPoint(0, by));
    };
    if (horizontal)
        control->resize(FNewSize, r.height());
    else
        control->resize(r.width(), FNewSize);

    if (ca == alLeft || ca == alTop) {
        raise();
        control->lower();
        // Controls stacked after the neighbour on its side follow its far edge.
        const int farEdge = horizontal ? r.x() + r.width() : r.y() + r.height();
        // The bar is in this list too and moves here. A neighbour from 0 to 200 set to 150 gives
        // delta -50, so a bar at 200 goes to 150.
        for (QWidget* c : Siblings(this))
            if (c != control && ControlAlign(c) == ca && position(c) >= farEdge)
                shift(c, delta);
    } else if (ca == alRight || ca == alBottom) {
        lower();
        control->raise();
        // The far edge of the neighbour stays; what stands in front of it on
        // the same side moves along.
        const int farEdge = horizontal ? r.x() + r.width() : r.y() + r.height();
        // Growing moves the near edge back, hence the sign. A neighbour at 300, 100 wide, set to
        // 150 gives -50: it moves to 250 and still ends at 400.
        const int d = -delta;
        for (QWidget* c : Siblings(this)) {
            if (ControlAlign(c) != ca)
                continue;
            if (c == this && oldSize == 0)
                continue; // placed against the neighbour below
            // A neighbour of size 0 starts at its own far edge, so it fails the first test and is
            // shifted by the second.
            if (position(c) < farEdge)
                shift(c, d);
            else if (c == control && position(control) == farEdge)
                shift(control, d);
        }
        // The bar stands right against the near edge of its neighbour.
        if (horizontal)
            move(control->x() - width(), y());
        else
            move(x(), control->y() - height());
    }
    repaint();
}

void TKelSplitter::paintEvent(QPaintEvent*) {
    QPixmap pm(size());
    {
        QPainter p(&pm);
        const QColor face = TColorToQColor(FColor);
        p.setPen(TColorToQColor(BrightColor(FColor, -20)));
        p.setBrush(face);
        p.drawRect(0, 0, width() - 1, height() - 1);
        p.setBrush(TColorToQColor(BrightColor(FColor, -40)));
        const int cx = width() / 2, cy = height() / 2;
        auto dot = [&p](int x, int y) { p.drawEllipse(QRect(x - 2, y - 2, 4, 4)); };
        dot(cx, cy);
        if (FAlign == alTop || FAlign == alBottom) {
            dot(cx - 7, cy);
            dot(cx + 7, cy);
        } else {
            dot(cx, cy - 7);
            dot(cx, cy + 7);
        }
    }
    QPainter(this).drawPixmap(0, 0, pm);
}

void TKelSplitter::mousePressEvent(QMouseEvent* event) {
    QWidget::mousePressEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    if (QWidget* c = ValidateSplitControl()) {
        FSplitControl = c;
        FDownX = event->position().toPoint().x();
        FDownY = event->position().toPoint().y();
        // With no offset yet this yields the present size within the parent's limit, or 0 at or
        // below the minimum. FOldSize keeps it for the release.
        MouseCalcSplitSize(FDownX, FDownY, FNewSize);
        FOldSize = FNewSize;
    }
}

void TKelSplitter::mouseMoveEvent(QMouseEvent* event) {
    QWidget::mouseMoveEvent(event);
    if (!(event->buttons() & Qt::LeftButton) || !FSplitControl)
        return;
    int s = 0;
    const QPoint p = event->position().toPoint();
    if (MouseCalcSplitSize(p.x(), p.y(), s) && DoMoving(s)) {
        FDragged = true;
        FNewSize = s;
        UpdateControlSize(FSplitControl);
    }
}

void TKelSplitter::mouseReleaseEvent(QMouseEvent* event) {
    QWidget::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton || !FSplitControl)
        return;
    UpdateControlSize(FSplitControl);
    // A drag that collapses the neighbour remembers where it started.
    if (FDragged && FNewSize == 0 && FOldSize != 0)
        FRestoreSize = FOldSize;
    FDragged = false;
    FSplitControl = nullptr;
}

// Does not call the base class, which would handle the second click as a press. FSplitControl
// stays null, so the release that follows does nothing.
void TKelSplitter::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        Toggle();
}

void TKelSplitter::Loaded() {
    FThemeSubscription.Subscribe();
}

void TKelSplitter::SetColorSet(SThemeColorSet set) {
    SetColor(set.PanelColor);
}
