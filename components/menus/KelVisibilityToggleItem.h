#pragma once
// TKelVisibilityToggleItem: a checkable menu item bound to a control.
// Choosing it shows or hides the control; its check mark follows the
// control's visibility each time one of its menus is about to show. The
// binding ends when the control is destroyed.
#include <QAction>
#include <QPointer>
#include <QWidget>

class QMenu;

class TKelVisibilityToggleItem : public QAction {
    Q_OBJECT
public:
    explicit TKelVisibilityToggleItem(QObject* owner = nullptr);
    ~TKelVisibilityToggleItem() override;

    QWidget* Control() const { return FControl; }
    void SetControl(QWidget* control);
    // Checked := the control exists and is not hidden.
    void UpdateProps();
    // Called before a menu holding the item shows.
    void InitiateAction() { UpdateProps(); }
    // Toggles the bound control's visibility (the item's click).
    void Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void WatchMenu(QMenu* menu);

    QPointer<QWidget> FControl;
    QMetaObject::Connection FDestroyedConnection;
};
