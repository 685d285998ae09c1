/*
 * Keeps the full message in m_message and gives QLabel only the part that fits. Elide makes that
 * cut anew after a new message, a resize or a font change, always from the full message, so a
 * label that grows gets its text back.
 */
#include "main/StatusMessageLabel.h"

#include "gui/PlainToolTip.h"

#include <QEvent>
#include <QFontMetrics>
#include <QResizeEvent>
#include <algorithm>

TStatusMessageLabel::TStatusMessageLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void TStatusMessageLabel::SetMessage(const QString& message) {
    m_message = message;
    // Messages name files and carry instruments' texts.
    setToolTip(Torvel::PlainToolTip(message));
    updateGeometry();
    Elide();
}

QSize TStatusMessageLabel::sizeHint() const {
    const QMargins m = contentsMargins();
    // Measured on the full message; measuring the cut text would keep the label from asking for
    // more room.
    return QSize(fontMetrics().horizontalAdvance(m_message) + m.left() + m.right() + 2 * margin() + 1,
                 QLabel::sizeHint().height());
}

// As narrow as a few characters and the ellipsis: the window keeps the
// width the operator gave it.
QSize TStatusMessageLabel::minimumSizeHint() const {
    const QMargins m = contentsMargins();
    return QSize(fontMetrics().horizontalAdvance(QStringLiteral("00:00…")) + m.left() + m.right() +
                     2 * margin(),
                 QLabel::minimumSizeHint().height());
}

void TStatusMessageLabel::resizeEvent(QResizeEvent* e) {
    QLabel::resizeEvent(e);
    Elide();
}

void TStatusMessageLabel::changeEvent(QEvent* e) {
    QLabel::changeEvent(e);
    if (e->type() == QEvent::FontChange)
        Elide();
}

void TStatusMessageLabel::Elide() {
    const int room = contentsRect().width() - 2 * margin();
    const QString shown = fontMetrics().elidedText(m_message, Qt::ElideRight, std::max(room, 0));
    // Setting a text can cause a new layout and another resize, so an unchanged one is left alone.
    if (text() != shown)
        setText(shown);
}
