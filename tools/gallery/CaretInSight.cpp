#include "CaretInSight.h"

#include <QApplication>
#include <QEvent>
#include <QPoint>
#include <QRect>
#include <QScrollArea>
#include <QVariant>
#include <QWidget>

CCaretInSight::CCaretInSight(QScrollArea* area) : QObject(area), m_area(area) {
    qApp->installEventFilter(this);
}

bool CCaretInSight::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if ((type == QEvent::KeyPress || type == QEvent::InputMethod) && !m_queued && watched->isWidgetType() &&
        m_area->widget() && m_area->widget()->isAncestorOf(static_cast<QWidget*>(watched))) {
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
    if (!focus || !content || !content->isAncestorOf(focus))
        return;
    const QRect caret = focus->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    if (!caret.isValid())
        return;
    const QPoint centre = focus->mapTo(content, caret.center());
    // A little room beside the caret shows the character it stands at.
    m_area->ensureVisible(centre.x(), centre.y(), caret.width() / 2 + 16, caret.height() / 2 + 4);
}
