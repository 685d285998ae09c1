// A context menu read while it shows: its entries, where it opened and its
// face, then closed by the caller's Escape from a timer, since a menu may run
// its own loop until it is closed.
#pragma once
#include <QAction>
#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <functional>
#include <map>

namespace p9ktest {

inline QMenu* OpenMenu() {
    return qobject_cast<QMenu*>(QApplication::activePopupWidget());
}

// The colour most of a menu's pixels have: its face.
inline QRgb MenuFace(QMenu* menu) {
    const QImage image = menu->grab().toImage();
    std::map<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ++counts[image.pixel(x, y) & 0xFFFFFF];
    QRgb face = 0;
    int most = 0;
    for (const auto& [colour, n] : counts)
        if (n > most)
            most = n, face = colour;
    return face;
}

struct SSeenMenu {
    bool shown = false;
    bool closed = false; // and the focus back on the control
    QStringList entries; // captions without accelerator marks or shortcuts
    QPoint at;           // the top-left on the screen
    QRgb face = 0;
};

// The menu `open` brings up; `escape` presses Escape once it is read.
inline SSeenMenu SeenMenu(QWidget* focus, const std::function<void()>& open,
                          const std::function<void()>& escape) {
    SSeenMenu seen;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        QMenu* menu = OpenMenu();
        if (seen.shown || !menu || !menu->isVisible())
            return;
        seen.shown = true;
        for (QAction* a : menu->actions())
            if (!a->isSeparator())
                seen.entries << a->text().remove(QLatin1Char('&')).section(QLatin1Char('\t'), 0, 0);
        seen.at = menu->geometry().topLeft();
        seen.face = MenuFace(menu);
        escape();
    });
    watch.start(20);
    open();
    seen.closed = QTest::qWaitFor([&] { return seen.shown && !OpenMenu() && focus->hasFocus(); }, 10000);
    return seen;
}

} // namespace p9ktest
