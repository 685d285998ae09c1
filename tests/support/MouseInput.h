// Mouse input sent straight to a widget, as the window system would deliver it.
#pragma once

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

namespace testinput {

// A press, move or release at pos; a move reports the button as held.
inline void SendMouse(QWidget* w, QEvent::Type type, QPoint pos, Qt::MouseButton button = Qt::LeftButton) {
    const Qt::MouseButtons held =
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent e(type, pos, w->mapToGlobal(pos), type == QEvent::MouseMove ? Qt::NoButton : button, held,
                  Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// A press at one point and the release at another.
inline void Click(QWidget* w, QPoint press, QPoint release, Qt::MouseButton button = Qt::LeftButton) {
    SendMouse(w, QEvent::MouseButtonPress, press, button);
    SendMouse(w, QEvent::MouseButtonRelease, release, button);
}

// A left click in the middle of w.
inline void Click(QWidget* w) {
    const QPoint centre = w->rect().center();
    Click(w, centre, centre);
}

} // namespace testinput
