#pragma once
// The extension button of a toolbar or a menu bar, which opens what the bar
// has no room for: the bar's one button that stands for no command.
#include <QToolButton>

namespace p9ktest {

// The bar's extension button while it shows, else null.
inline QToolButton* ShownExtensionButton(const QWidget* bar) {
    for (QToolButton* b : bar->findChildren<QToolButton*>(Qt::FindDirectChildrenOnly))
        if (!b->defaultAction() && b->isVisible())
            return b;
    return nullptr;
}

} // namespace p9ktest
