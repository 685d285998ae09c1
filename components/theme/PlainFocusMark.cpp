#include "theme/PlainFocusMark.h"

#include "gui/KelColor.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QWidget>
#include <algorithm>

namespace {

bool IsPlainControl(const QWidget* w) {
    return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QLineEdit*>(w) ||
           qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QPlainTextEdit*>(w) ||
           qobject_cast<const QTextEdit*>(w);
}

// A text box paints its text in its viewport, which covers the box when it
// has no frame: the mark goes on the viewport, for the box's focus.
QAbstractScrollArea* TextBoxOf(QWidget* viewport) {
    auto* box = qobject_cast<QAbstractScrollArea*>(viewport->parentWidget());
    return box && box->viewport() == viewport ? box : nullptr;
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
    if (auto* box = qobject_cast<QAbstractScrollArea*>(control)) {
        box->viewport()->removeEventFilter(mark);
        box->viewport()->installEventFilter(mark);
    }
}

void TPlainFocusMark::MarkAll(QWidget* window) {
    for (QWidget* w : window->findChildren<QWidget*>())
        if (IsPlainControl(w))
            Mark(w);
}

bool TPlainFocusMark::eventFilter(QObject* watched, QEvent* event) {
    if (!watched->isWidgetType())
        return false;
    auto* w = static_cast<QWidget*>(watched);
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
        // A text box repaints only its caret on a change of focus.
        if (auto* box = qobject_cast<QAbstractScrollArea*>(w))
            box->viewport()->update();
        return false;
    }
    if (event->type() != QEvent::Paint)
        return false;
    QAbstractScrollArea* box = TextBoxOf(w);
    const QWidget* owner = box ? box : w;
    if (!owner->hasFocus() || !owner->isEnabled())
        return false;
    // The control paints itself first; the mark goes over its edge. A
    // viewport is painted by its box through a filter of the box's own,
    // which this one runs before: the event goes the whole way round once
    // without this filter.
    if (box) {
        w->removeEventFilter(this);
        QCoreApplication::sendEvent(w, event);
        w->installEventFilter(this);
    } else {
        watched->event(event);
    }
    QPainter p(w);
    QPen pen(MarkColour(owner->palette()), 2);
    pen.setJoinStyle(Qt::MiterJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(w->rect()).adjusted(1, 1, -1, -1));
    return true;
}
