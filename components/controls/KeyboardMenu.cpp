/*
 * Opens a control's context menu from the keyboard at a chosen point. An event filter on the
 * control catches Shift+F10 and the menu key's own request, and Open replaces either with one
 * context menu event sent to the target widget, at the anchor point or, without an anchor, the
 * target's middle.
 */
#include "controls/KeyboardMenu.h"

#include <QAbstractItemView>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>
#include <algorithm>

TKeyboardMenu::TKeyboardMenu(QWidget* control, QWidget* target, TAnchor anchor)
    : QObject(control), FTarget(target), FAnchor(std::move(anchor)) {
    control->installEventFilter(this);
}

TKeyboardMenu* TKeyboardMenu::Install(QWidget* control, QWidget* target, TAnchor anchor) {
    return new TKeyboardMenu(control, target, std::move(anchor));
}

TKeyboardMenu* TKeyboardMenu::InstallUnderCurrentRow(QAbstractItemView* list) {
    // The viewport is the target because visualRect answers in viewport coordinates.
    return Install(list, list->viewport(), [list] {
        // The current cell may sit in a hidden column: the row's first shown one.
        const QModelIndex current = list->currentIndex();
        QRect row = list->visualRect(current);
        for (int c = 0;
             row.isEmpty() && current.isValid() && c < list->model()->columnCount(current.parent()); ++c)
            row = list->visualRect(current.siblingAtColumn(c));
        return row.isEmpty() ? QPoint(0, 0) : row.bottomLeft();
    });
}

bool TKeyboardMenu::IsMenuChord(const QKeyEvent* key) {
    return key->key() == Qt::Key_F10 && (key->modifiers() & ~Qt::KeypadModifier) == Qt::ShiftModifier;
}

bool TKeyboardMenu::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        // The control's own key, before any window shortcut on it.
        if (IsMenuChord(static_cast<QKeyEvent*>(event))) {
            // Accepting makes Qt deliver the chord as an ordinary key press, which the next case
            // turns into the menu.
            event->accept();
            return true;
        }
        break;
    case QEvent::KeyPress:
        if (IsMenuChord(static_cast<QKeyEvent*>(event))) {
            Open();
            return true;
        }
        break;
    case QEvent::ContextMenu:
        // The menu key's request, placed in the middle of the widget.
        if (!FSending && static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Keyboard) {
            Open();
            return true;
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void TKeyboardMenu::Open() {
    QWidget* target = FTarget;
    if (!target || FSending)
        return;
    QPoint at = FAnchor ? FAnchor() : target->rect().center();
    // Holds the point inside the target even when the row is scrolled out of view: at width 200, x
    // stays within 0 to 199. The inner max keeps the range valid at width 0.
    at.setX(std::clamp(at.x(), 0, std::max(0, target->width() - 1)));
    at.setY(std::clamp(at.y(), 0, std::max(0, target->height() - 1)));
    // The request carries the keyboard reason that eventFilter catches, so the flag lets it pass
    // if it reaches the watched control.
    FSending = true;
    QContextMenuEvent request(QContextMenuEvent::Keyboard, at, target->mapToGlobal(at), Qt::NoModifier);
    QCoreApplication::sendEvent(target, &request);
    FSending = false;
}
