#pragma once
// TKeyboardMenu opens a control's context menu from the keys where the
// operator works in it. Shift+F10, the menu key of keyboards without one,
// asks for the menu as the menu key does; either request opens the menu at
// the point the control gives (the bottom-left of its caret or current
// item, kept inside the control), not in the middle of the focused widget
// where the platform puts it. The right button's requests are left alone.
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <functional>

class QAbstractItemView;
class QKeyEvent;
class QWidget;

class TKeyboardMenu : public QObject {
public:
    // The point to open at, in the coordinates of the request's target.
    using TAnchor = std::function<QPoint()>;

    // Watches `control`, the widget that has the focus, and sends its
    // requests to `target`: the control itself, or the viewport of a scroll
    // area, where the right button's requests arrive. Owned by `control`.
    static TKeyboardMenu* Install(QWidget* control, QWidget* target, TAnchor anchor);
    // A list's: its requests go to its viewport, under the current row.
    static TKeyboardMenu* InstallUnderCurrentRow(QAbstractItemView* list);
    // Whether the key is Shift+F10.
    static bool IsMenuChord(const QKeyEvent* key);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TKeyboardMenu(QWidget* control, QWidget* target, TAnchor anchor);
    void Open();

    QPointer<QWidget> FTarget;
    TAnchor FAnchor;
    bool FSending = false;
};
