#pragma once
// Mouse input for the trace tiles as the window system delivers it (the
// widget under the point receives it), and a font with known glyph widths.
#include "TestFont.h"

#include <QFontDatabase>
#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QWidget>

namespace tracetest {

// The widget that took the last press: moves and releases go to it, as the
// window system's implicit grab does.
inline QWidget*& Grabber() {
    static QWidget* grabber = nullptr;
    return grabber;
}

inline void SendTo(QWidget* target, QEvent::Type type, QPoint local, Qt::MouseButton b, Qt::MouseButtons held,
                   Qt::KeyboardModifiers mods) {
    QMouseEvent e(type, local, target->mapToGlobal(local), b, held, mods);
    QApplication::sendEvent(target, &e);
}

// The deepest child of w under p (w itself when none), and p in its coordinates.
inline QWidget* Under(QWidget* w, QPoint p) {
    QWidget* child = w->childAt(p);
    return child ? child : w;
}

inline void Press(QWidget* w, QPoint p, Qt::KeyboardModifiers mods = {}, Qt::MouseButton b = Qt::LeftButton) {
    QWidget* target = Under(w, p);
    Grabber() = target;
    SendTo(target, QEvent::MouseButtonPress, target->mapFrom(w, p), b, b, mods);
}
inline void Move(QWidget* w, QPoint p, Qt::MouseButton held = Qt::LeftButton) {
    QWidget* target = Grabber() ? Grabber() : Under(w, p);
    SendTo(target, QEvent::MouseMove, target->mapFrom(w, p), Qt::NoButton, held, {});
}
inline void Release(QWidget* w, QPoint p, Qt::KeyboardModifiers mods = {},
                    Qt::MouseButton b = Qt::LeftButton) {
    QWidget* target = Grabber() ? Grabber() : Under(w, p);
    Grabber() = nullptr;
    SendTo(target, QEvent::MouseButtonRelease, target->mapFrom(w, p), b, Qt::NoButton, mods);
}
inline void Click(QWidget* w, QPoint p, Qt::KeyboardModifiers mods = {}, Qt::MouseButton b = Qt::LeftButton) {
    Press(w, p, mods, b);
    Release(w, p, mods, b);
}
// A double click as the window system delivers it: press, release, press,
// the double click, release.
inline void DoubleClick(QWidget* w, QPoint p) {
    Click(w, p);
    Press(w, p);
    QWidget* target = Under(w, p);
    SendTo(target, QEvent::MouseButtonDblClick, target->mapFrom(w, p), Qt::LeftButton, Qt::LeftButton, {});
    Release(w, p);
}

// Every glyph of this font advances 10 px at its 20 px size.
inline QFont TensFont() {
    static const bool loaded = [] {
        std::map<char16_t, int> advances;
        for (char16_t c = u' '; c <= u'z'; ++c)
            advances[c] = 500;
        return QFontDatabase::addApplicationFontFromData(
                   QByteArray::fromStdString(p9ktest::BuildTestFont("P9K Trace Tens", advances))) != -1;
    }();
    QFont font(QStringLiteral("P9K Trace Tens"));
    font.setPixelSize(20);
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setStyleStrategy(QFont::NoFontMerging);
    (void)loaded;
    return font;
}

} // namespace tracetest
