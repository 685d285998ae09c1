#include "CaretInSight.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QPoint>
#include <QRect>
#include <QScrollArea>
#include <QVariant>
#include <QWidget>

CCaretInSight::CCaretInSight(QScrollArea* area) : QObject(area), m_area(area) {
    qApp->installEventFilter(this);
}

namespace {

// A modifier pressed alone moves no caret: following it would only make the
// view jump before a Ctrl+click or Shift+click lands.
bool MovesNoCaret(const QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return false;
    switch (static_cast<const QKeyEvent*>(event)->key()) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
        return true;
    default:
        return false;
    }
}

} // namespace

bool CCaretInSight::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if ((type == QEvent::KeyPress || type == QEvent::InputMethod) && !MovesNoCaret(event) && !m_queued &&
        watched->isWidgetType() && m_area->widget() &&
        m_area->widget()->isAncestorOf(static_cast<QWidget*>(watched))) {
        // The caret moves as the control handles the key, after this.
        m_queued = true;
        QMetaObject::invokeMethod(this, &CCaretInSight::Follow, Qt::QueuedConnection);
    }
    return false;
}

void CCaretInSight::Follow() {
    m_queued = false;
    QWidget* focus = QApplication::focusWidget();
    QWidget* content = m_area->widget();
    // Only a control that takes typed text has a caret; any other widget
    // answers with its own middle, and the view would jump to a button.
    if (!focus || !content || !content->isAncestorOf(focus) ||
        !focus->testAttribute(Qt::WA_InputMethodEnabled))
        return;
    const QRect caret = focus->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    if (!caret.isValid())
        return;
    const QPoint centre = focus->mapTo(content, caret.center());
    // A little room beside the caret shows the character it stands at.
    m_area->ensureVisible(centre.x(), centre.y(), caret.width() / 2 + 16, caret.height() / 2 + 4);
}
