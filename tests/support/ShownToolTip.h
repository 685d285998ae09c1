#pragma once
// The text a tool tip shows the user: a tip laid out as rich text as its
// document reads it, a plain one as it is.
#include <QString>
#include <QTextDocument>
#include <QToolTip>

namespace p9ktest {

inline QString ShownTipText(const QString& tip) {
    if (!Qt::mightBeRichText(tip))
        return tip;
    QTextDocument document;
    document.setHtml(tip);
    return document.toPlainText();
}

// The text of the visible tool tip; empty when none is shown.
inline QString ShownToolTipText() {
    if (!QToolTip::isVisible())
        return {};
    return ShownTipText(QToolTip::text());
}

} // namespace p9ktest
