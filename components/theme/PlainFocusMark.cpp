#include "theme/PlainFocusMark.h"

#include "gui/KelColor.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QLineEdit>
#include <QMargins>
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

// The mark's width and one pixel more: the room a text box keeps between
// its edge and its viewport, so that the mark, drawn on the box, stands
// apart from the text.
constexpr int kTextRoom = 3;

// A scroll area's viewport margins are its own class's to set and read; the
// mark gives them to text boxes of any class.
struct SViewportMargins : QAbstractScrollArea {
    static QMargins Of(const QAbstractScrollArea* box) {
        QMargins (QAbstractScrollArea::*of)() const = &SViewportMargins::viewportMargins;
        return (box->*of)();
    }
    static void Set(QAbstractScrollArea* box, const QMargins& margins) {
        void (QAbstractScrollArea::*set)(const QMargins&) = &SViewportMargins::setViewportMargins;
        (box->*set)(margins);
    }
};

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

namespace {
TPlainFocusMark::TTextFieldHook textFieldHook = nullptr;
} // namespace

void TPlainFocusMark::SetTextFieldHook(TTextFieldHook hook) {
    textFieldHook = hook;
}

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
    if (textFieldHook)
        textFieldHook(control);
    if (auto* box = qobject_cast<QAbstractScrollArea*>(control)) {
        // A text box paints its text in its viewport, which covers a box
        // without a frame to its edge: the viewport stands back from the
        // edge, and the mark goes on the box, round the text.
        const int need = std::max(0, kTextRoom - box->frameWidth());
        const QMargins m = SViewportMargins::Of(box);
        SViewportMargins::Set(box, QMargins(std::max(m.left(), need), std::max(m.top(), need),
                                            std::max(m.right(), need), std::max(m.bottom(), need)));
    }
}

QMargins TPlainFocusMark::TextRoom(const QAbstractScrollArea* box) {
    const int frame = box->frameWidth();
    return SViewportMargins::Of(box) + QMargins(frame, frame, frame, frame);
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
        // A text box repaints only its caret on a change of focus, and a
        // control that shows no focus of its own does not repaint at all.
        w->update();
        return false;
    }
    if (event->type() != QEvent::Paint || !w->hasFocus() || !w->isEnabled())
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
