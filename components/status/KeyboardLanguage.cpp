#include "status/KeyboardLanguage.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>
#include <QStringList>

// Xlib's macros (None, Bool, Status ...) stay inside this file: it is kept out
// of batched compilation.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>

QString KeyboardLayoutLanguage(const QString& layout) {
    if (layout == QLatin1String("us"))
        return QStringLiteral("en");
    if (layout == QLatin1String("ua"))
        return QStringLiteral("uk");
    return layout;
}

QString XkbGroupLayout(const QString& symbols, int group) {
    // "pc+us+ru:2+inet(evdev)+group(alt_shift_toggle)": a part "name:N" is
    // the layout of group N, a part without a group number that of group 1.
    // Model and option parts ("pc", "inet", "group" ...) are no layouts.
    static const QStringList kNotLayouts = {
        QStringLiteral("pc"),      QStringLiteral("inet"),      QStringLiteral("group"),
        QStringLiteral("compose"), QStringLiteral("terminate"), QStringLiteral("level3"),
        QStringLiteral("ctrl"),    QStringLiteral("altwin"),    QStringLiteral("capslock"),
        QStringLiteral("keypad"),  QStringLiteral("kpdl"),      QStringLiteral("lv3"),
        QStringLiteral("lv5"),     QStringLiteral("srvr_ctrl"), QStringLiteral("evdev"),
        QStringLiteral("aliases")};
    for (const QString& part : symbols.split(QLatin1Char('+'), Qt::SkipEmptyParts)) {
        QString name = part;
        int number = 1;
        if (const qsizetype colon = name.indexOf(QLatin1Char(':')); colon >= 0) {
            bool ok = false;
            number = name.mid(colon + 1).toInt(&ok);
            if (!ok)
                continue;
            name.truncate(colon);
        }
        if (const qsizetype paren = name.indexOf(QLatin1Char('(')); paren >= 0)
            name.truncate(paren);
        if (name.isEmpty() || kNotLayouts.contains(name) || number != group + 1)
            continue;
        return name;
    }
    return {};
}

namespace {

QString KeyboardLanguageOfX11(Display* display) {
    XkbStateRec state{};
    if (XkbGetState(display, XkbUseCoreKbd, &state) != Success)
        return {};
    XkbDescPtr keyboard = XkbAllocKeyboard();
    if (!keyboard)
        return {};
    QString language;
    if (XkbGetNames(display, XkbSymbolsNameMask, keyboard) == Success && keyboard->names &&
        keyboard->names->symbols != 0) {
        if (char* symbols = XGetAtomName(display, keyboard->names->symbols)) {
            language = KeyboardLayoutLanguage(XkbGroupLayout(QString::fromLatin1(symbols), state.group));
            XFree(symbols);
        }
    }
    XkbFreeKeyboard(keyboard, 0, True);
    return language;
}

} // namespace

QString CurrentKeyboardLanguage() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display* display = x11 ? x11->display() : nullptr;
    return display ? KeyboardLanguageOfX11(display) : QString();
}

QString KeyboardLanguageOfDisplay(const QString& displayName) {
    const QByteArray name = displayName.toLocal8Bit();
    Display* display = XOpenDisplay(name.constData());
    if (!display)
        return {};
    const QString language = KeyboardLanguageOfX11(display);
    XCloseDisplay(display);
    return language;
}
