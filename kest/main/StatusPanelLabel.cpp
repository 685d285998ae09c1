#include "main/StatusPanelLabel.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QToolTip>
#include <algorithm>

TStatusPanelLabel::TStatusPanelLabel(int designedWidth, QWidget* parent)
    : QLabel(parent), m_designedWidth(designedWidth) {
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignCenter);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

int TStatusPanelLabel::TextWidth() const {
    return fontMetrics().horizontalAdvance(text());
}

int TStatusPanelLabel::Frame() const {
    const QMargins m = contentsMargins();
    return m.left() + m.right() + 2 * margin() + 1;
}

QSize TStatusPanelLabel::sizeHint() const {
    return QSize(std::max(m_designedWidth, TextWidth() + Frame()), QLabel::sizeHint().height());
}

// The whole text, or the designed width where the text is longer: a long
// host name is cut rather than widening the window past the screen.
QSize TStatusPanelLabel::minimumSizeHint() const {
    return QSize(std::min(m_designedWidth, TextWidth() + Frame()), QLabel::minimumSizeHint().height());
}

QString TStatusPanelLabel::ShownText() const {
    const int room = contentsRect().width() - 2 * margin();
    return fontMetrics().elidedText(text(), Qt::ElideRight, std::max(room, 0));
}

void TStatusPanelLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    drawFrame(&p);
    const QRect r = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    style()->drawItemText(&p, r, int(alignment()), palette(), isEnabled(), ShownText(), foregroundRole());
}

bool TStatusPanelLabel::event(QEvent* e) {
    // A cut text is read whole in the tip, under the panel's title.
    if (e->type() == QEvent::ToolTip && ShownText() != text()) {
        const auto* help = static_cast<QHelpEvent*>(e);
        QToolTip::showText(help->globalPos(), toolTip() + QLatin1Char('\n') + text(), this);
        return true;
    }
    return QLabel::event(e);
}
