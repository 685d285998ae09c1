#include "CaretInSight.h"

#include <QApplication>
#include <QEvent>
#include <QPoint>
#include <QRect>
#include <QScrollArea>
#include <QVariant>
#include <QWidget>
#include <utility>

CCaretInSight::CCaretInSight(QScrollArea* area) : QObject(area), m_area(area) {
    qApp->installEventFilter(this);
}

namespace {

// Where a control's caret and selection stand and the text round them, as
// it tells an input method.
QVariantList CaretState(const QWidget* control) {
    QVariantList state;
    for (Qt::InputMethodQuery query :
         {Qt::ImCursorRectangle, Qt::ImSurroundingText, Qt::ImCursorPosition, Qt::ImAnchorPosition})
        state.append(control->inputMethodQuery(query));
    return state;
}

} // namespace

bool CCaretInSight::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if ((type == QEvent::KeyPress || type == QEvent::InputMethod) && watched->isWidgetType() &&
        m_area->widget() && m_area->widget()->isAncestorOf(static_cast<QWidget*>(watched))) {
        if (type == QEvent::InputMethod)
            m_committed = true;
        if (!m_queued) {
            // The caret moves as the control handles the key, after this.
            m_queued = true;
            m_focus = QApplication::focusWidget();
            m_before = m_focus ? CaretState(m_focus) : QVariantList();
            QMetaObject::invokeMethod(this, &CCaretInSight::Follow, Qt::QueuedConnection);
        }
    }
    return false;
}

void CCaretInSight::Follow() {
    m_queued = false;
    const bool committed = std::exchange(m_committed, false);
    QWidget* focus = QApplication::focusWidget();
    QWidget* content = m_area->widget();
    // Only a control that takes typed text has a caret; any other widget
    // answers with its own middle, and the view would jump to a button.
    if (!focus || !content || !content->isAncestorOf(focus) ||
        !focus->testAttribute(Qt::WA_InputMethodEnabled))
        return;
    // A key that neither typed nor moved the caret (a lone modifier, Escape,
    // a copy, Page Down that a one-line field leaves to the area) leaves the
    // view where the user scrolled it.
    if (!committed && focus == m_focus && CaretState(focus) == m_before)
        return;
    const QRect caret = focus->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    if (!caret.isValid())
        return;
    const QPoint centre = focus->mapTo(content, caret.center());
    // A little room beside the caret shows the character it stands at.
    m_area->ensureVisible(centre.x(), centre.y(), caret.width() / 2 + 16, caret.height() / 2 + 4);
}
