// Real pointer and key input through xdotool, for the tests run on an X
// server of their own: a click's arguments, the runs typed while the test's
// thread goes on processing the program's events, and the count of Ctrl
// releases that tells when every key typed before one has been handled.
#pragma once

#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <QWidget>
#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace p9ktest {

// xdotool's arguments for a click on the middle of the widget. The server
// takes the move and the click in this order; "--sync" would wait its whole
// time-out for a pointer already there.
inline std::string XdotoolClickOn(const QWidget* w) {
    const QPoint p = w->mapToGlobal(w->rect().center());
    return "mousemove " + std::to_string(p.x()) + ' ' + std::to_string(p.y()) + " click 1";
}

// Runs xdotool once for each argument list, in order, on a thread of its
// own while this one goes on processing the window's events, as a keyboard
// types into a running program; true when xdotool did its part.
inline bool XdotoolAlongside(const std::vector<std::string>& runs) {
    std::atomic<bool> done{false};
    bool ran = true;
    std::thread actor([&] {
        for (const std::string& arguments : runs)
            ran = ran && std::system(("xdotool " + arguments).c_str()) == 0;
        done = true;
    });
    const bool ended = QTest::qWaitFor([&] { return done.load(); }, 60000);
    actor.join();
    return ended && ran;
}

// Counts the releases of Ctrl that reach the program: xdotool ends its keys
// with one, which does nothing in the controls typed into, so once it is
// counted every key typed before it has been handled.
class CCtrlReleaseCount : public QObject {
public:
    CCtrlReleaseCount() { qApp->installEventFilter(this); }
    ~CCtrlReleaseCount() override { qApp->removeEventFilter(this); }
    int Count() const { return FCount; }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        // A key event goes to the window first, then to its widget: the
        // window's is counted.
        if (e->type() == QEvent::KeyRelease && watched->isWindowType() &&
            static_cast<QKeyEvent*>(e)->key() == Qt::Key_Control)
            ++FCount;
        return false;
    }

private:
    int FCount = 0;
};

} // namespace p9ktest
