#pragma once
// The text the visible tool tip shows the user: a tip laid out as rich text
// as its document reads it, a plain one as it is; empty when none is shown.
#include <QString>
#include <QTextDocument>
#include <QToolTip>

namespace p9ktest {

inline QString ShownToolTipText() {
    if (!QToolTip::isVisible())
        return {};
    const QString text = QToolTip::text();
    if (!Qt::mightBeRichText(text))
        return text;
    QTextDocument document;
    document.setHtml(text);
    return document.toPlainText();
}

} // namespace p9ktest
