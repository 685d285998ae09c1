#include "entry/HeldKey.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QtGui/qguiapplication_platform.h>

namespace {
bool KeyDownOnServer(void* display, unsigned code);
} // namespace

bool IsRepeatRelease(const QKeyEvent* e) {
    if (!e || e->type() != QEvent::KeyRelease)
        return false;
    if (e->isAutoRepeat())
        return true;
    const quint32 code = e->nativeScanCode();
    if (code == 0 || code > 255)
        return false;
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    void* display = x11 ? static_cast<void*>(x11->display()) : nullptr;
    return display && KeyDownOnServer(display, code);
}

// Xlib's macros (KeyRelease, None, Bool ...) come after every Qt name of this
// file, which is kept out of batched compilation.
#include <X11/Xlib.h>

namespace {
bool KeyDownOnServer(void* display, unsigned code) {
    // The server answers after every event it sent before: a key it still
    // holds down was released only by its auto-repeat.
    char keys[32] = {};
    XQueryKeymap(static_cast<Display*>(display), keys);
    return (keys[code / 8] >> (code % 8)) & 1;
}
} // namespace
