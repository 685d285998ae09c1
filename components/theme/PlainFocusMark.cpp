#include "theme/PlainFocusMark.h"

#include "gui/KelColor.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPalette>
#include <QPushButton>
#include <QWidget>
#include <algorithm>

namespace {

bool IsPlainControl(const QWidget* w) {
    return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QLineEdit*>(w) ||
           qobject_cast<const QAbstractSpinBox*>(w);
}

// Black or white, whichever differs more from every colour the frame may
// cover: the face, the edit box's ground, the window and the platform's
// outline (a darker window colour).
QColor MarkColour(const QPalette& pal) {
    const QColor window = pal.color(QPalette::Window);
    const QColor under[] = {window, pal.color(QPalette::Button), pal.color(QPalette::Base),
                            window.darker(140), pal.color(QPalette::Highlight)};
    auto worst = [&](TColor mark) {
        double least = 21;
        for (const QColor& c : under)
            least = std::min(least, ContrastRatio(mark, QColorToTColor(c)));
        return least;
    };
    return worst(clBlack) >= worst(clWhite) ? Qt::black : Qt::white;
}

} // namespace

TPlainFocusMark* TPlainFocusMark::Instance() {
    // One filter serves every control; it lives as long as the application.
    static TPlainFocusMark* mark = new TPlainFocusMark(QCoreApplication::instance());
    return mark;
}

void TPlainFocusMark::Mark(QWidget* control) {
    if (!control)
        return;
    TPlainFocusMark* mark = Instance();
    control->removeEventFilter(mark);
    control->installEventFilter(mark);
}

void TPlainFocusMark::MarkAll(QWidget* window) {
    for (QWidget* w : window->findChildren<QWidget*>())
        if (IsPlainControl(w))
            Mark(w);
}

bool TPlainFocusMark::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Paint || !watched->isWidgetType())
        return false;
    auto* w = static_cast<QWidget*>(watched);
    if (!w->hasFocus() || !w->isEnabled())
        return false;
    // The control paints itself first; the mark goes over its edge.
    watched->event(event);
    QPainter p(w);
    QPen pen(MarkColour(w->palette()), 2);
    pen.setJoinStyle(Qt::MiterJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(w->rect()).adjusted(1, 1, -1, -1));
    return true;
}
