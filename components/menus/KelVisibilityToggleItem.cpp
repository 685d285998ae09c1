/*
 * Keeps a menu item's check mark in step with a widget's hidden flag. A click flips the widget,
 * then UpdateProps reads the mark back from it, so the widget holds the state. An application-wide
 * event filter notices menus adding the item and hooks their aboutToShow signal to refresh the
 * mark.
 */
#include "menus/KelVisibilityToggleItem.h"

#include <QActionEvent>
#include <QCoreApplication>
#include <QMenu>

TKelVisibilityToggleItem::TKelVisibilityToggleItem(QObject* owner) : QAction(owner) {
    setCheckable(true);
    // The check mark is ours to set: a click only toggles the control.
    connect(this, &QAction::triggered, this, [this] { Click(); });
    // Menus that take the item in later are found as they add it.
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installEventFilter(this);
    for (QObject* o : associatedObjects())
        if (auto* menu = qobject_cast<QMenu*>(o))
            WatchMenu(menu);
}

TKelVisibilityToggleItem::~TKelVisibilityToggleItem() {
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

void TKelVisibilityToggleItem::SetControl(QWidget* control) {
    if (control == FControl)
        return;
    // Otherwise the earlier control's destruction would unbind the new one.
    disconnect(FDestroyedConnection);
    FControl = control;
    if (control) {
        FDestroyedConnection = connect(control, &QObject::destroyed, this, [this] { SetControl(nullptr); });
        if (text().isEmpty()) {
            const QString caption = control->property("text").toString();
            setText(caption.isEmpty() ? control->windowTitle() : caption);
        }
    }
    UpdateProps();
}

void TKelVisibilityToggleItem::UpdateProps() {
    // isHidden is the control's own flag, so one inside a hidden parent can still count as shown.
    setChecked(FControl && !FControl->isHidden());
}

void TKelVisibilityToggleItem::Click() {
    if (FControl) {
        FControl->setVisible(FControl->isHidden());
        FControl->update();
    }
    // QAction has already flipped its check by now; this overwrites it, and clears it when no
    // control is bound.
    UpdateProps();
}

void TKelVisibilityToggleItem::WatchMenu(QMenu* menu) {
    // A menu that adds the item again still gets one connection.
    connect(menu, &QMenu::aboutToShow, this, &TKelVisibilityToggleItem::InitiateAction, Qt::UniqueConnection);
}

bool TKelVisibilityToggleItem::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ActionAdded && static_cast<QActionEvent*>(event)->action() == this)
        if (auto* menu = qobject_cast<QMenu*>(watched))
            WatchMenu(menu);
    return QAction::eventFilter(watched, event);
}
