#include "status/SystemMenuKey.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTimer>
#include <QtGui/qguiapplication_platform.h>

// Xlib's macros (None, Bool, Status ...) stay inside this file: it is kept out
// of batched compilation.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <dlfcn.h>

namespace {

// The X test extension's calls, loaded as the key is first pressed: the
// button is seldom used, and each library loaded with the program delays
// its first window. Both null when the library cannot be loaded.
struct SXTestCalls {
    decltype(&XTestQueryExtension) query = nullptr;
    decltype(&XTestFakeKeyEvent) fakeKey = nullptr;
};

const SXTestCalls& XTestCalls() {
    static const SXTestCalls calls = [] {
        SXTestCalls c;
        // Kept loaded for the rest of the program, as a linked library is.
        if (void* module = dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL)) {
            c.query = reinterpret_cast<decltype(c.query)>(dlsym(module, "XTestQueryExtension"));
            c.fakeKey = reinterpret_cast<decltype(c.fakeKey)>(dlsym(module, "XTestFakeKeyEvent"));
            if (!c.query || !c.fakeKey)
                c = SXTestCalls{};
        }
        return c;
    }();
    return calls;
}

// The key stays down this long, as a hand on the key would hold it.
constexpr int kSystemKeyHoldMs = 100;

// Presses Super_L now and releases it after the hold; `done` runs after the
// release (closing a connection of its own).
bool PressAndRelease(Display* display, void (*done)(Display*)) {
    int event = 0, error = 0, major = 0, minor = 0;
    const SXTestCalls& xtest = XTestCalls();
    if (!display || !xtest.query || !xtest.query(display, &event, &error, &major, &minor))
        return false;
    const KeyCode key = XKeysymToKeycode(display, XK_Super_L);
    if (key == 0)
        return false;
    xtest.fakeKey(display, key, True, CurrentTime);
    // The hold is counted from the moment the server has taken the press: a
    // busy server would otherwise see the key down for less than the hold.
    XSync(display, False);
    QTimer::singleShot(kSystemKeyHoldMs, Qt::PreciseTimer, QCoreApplication::instance(),
                       [display, key, done, release = xtest.fakeKey] {
                           release(display, key, False, CurrentTime);
                           XFlush(display);
                           if (done)
                               done(display);
                       });
    return true;
}

} // namespace

bool PressSystemMenuKey() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return PressAndRelease(x11 ? x11->display() : nullptr, nullptr);
}

bool PressSystemMenuKeyOnDisplay(const QString& displayName) {
    if (!QCoreApplication::instance())
        return false;
    const QByteArray name = displayName.toLocal8Bit();
    Display* display = XOpenDisplay(name.constData());
    if (!display)
        return false;
    if (PressAndRelease(display, [](Display* d) { XCloseDisplay(d); }))
        return true;
    XCloseDisplay(display);
    return false;
}
