/*
 * Finds the language of the active X11 keyboard group as a short code such as "en". The server
 * gives the group number, a symbols string and a rules name; XkbGroupLayout picks the group's
 * layout from the string, and KeyboardLayoutLanguage looks that layout up in the XML rules file.
 * When the file gives no language, the layout name itself serves. Failures on the X side end in an
 * empty string.
 */
#include "status/KeyboardLanguage.h"

#include <QFile>
#include <QRegularExpression>
#include <QGuiApplication>
#include <QLocale>
#include <map>
#include <pugixml.hpp>
#include <QtGui/qguiapplication_platform.h>
#include <QStringList>

// Xlib's macros (None, Bool, Status ...) stay inside this file: it is kept out
// of batched compilation.
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

// Only the first layout entry with this name counts, and of its languages only the first code.
// That three-letter code is turned into the two-letter one where there is one, so "ukr" gives
// "uk". Unreadable XML, an unknown layout or a missing code gives an empty string.
QString XkbRulesLayoutLanguage(std::string_view rulesXml, const QString& layout) {
    pugi::xml_document doc;
    if (layout.isEmpty() || !doc.load_buffer(rulesXml.data(), rulesXml.size()))
        return {};
    const std::string name = layout.toStdString();
    for (pugi::xml_node l : doc.child("xkbConfigRegistry").child("layoutList").children("layout")) {
        const pugi::xml_node item = l.child("configItem");
        if (name != item.child_value("name"))
            continue;
        const QString code = QString::fromUtf8(item.child("languageList").child_value("iso639Id")).trimmed();
        if (code.isEmpty())
            return {};
        const QLocale::Language language = QLocale::codeToLanguage(code, QLocale::ISO639Part2);
        // Empty both for a code Qt does not know and for a language that has no two-letter code;
        // the code from the file is then tried below.
        const QString twoLetters = language == QLocale::AnyLanguage
                                       ? QString()
                                       : QLocale::languageToCode(language, QLocale::ISO639Part1);
        if (!twoLetters.isEmpty())
            return twoLetters;
        // A code Qt does not know is shown as it stands only when it looks like
        // one (two or three Latin letters); anything else in the file is no language.
        static const QRegularExpression kCode(QStringLiteral("^[A-Za-z]{2,3}$"));
        return kCode.match(code).hasMatch() ? code : QString();
    }
    return {};
}

// "base" gives /usr/share/X11/xkb/rules/base.xml, and an empty name gives evdev.xml.
QString XkbRulesFile(const QString& rulesName) {
    QString name = rulesName.isEmpty() ? QStringLiteral("evdev") : rulesName;
    // A rules name is a file name in the rules folder, never a path.
    if (name.contains(QLatin1Char('/')))
        name = QStringLiteral("evdev");
    return QStringLiteral("/usr/share/X11/xkb/rules/") + name + QStringLiteral(".xml");
}

QString KeyboardLayoutLanguage(const QString& layout, const QString& rulesFile) {
    // The rules file is read once for each layout asked about.
    static std::map<std::pair<QString, QString>, QString> known;
    const QString file = rulesFile.isEmpty() ? XkbRulesFile(QString()) : rulesFile;
    const auto key = std::make_pair(file, layout);
    auto it = known.find(key);
    if (it == known.end()) {
        QFile f(file);
        QString language;
        // A file of 16 MiB or more is not loaded and counts as one without a language.
        if (f.size() < 16 * 1024 * 1024 && f.open(QIODevice::ReadOnly)) {
            const QByteArray text = f.readAll();
            language =
                XkbRulesLayoutLanguage(std::string_view(text.constData(), std::size_t(text.size())), layout);
        }
        it = known.emplace(key, language).first;
    }
    if (!it->second.isEmpty())
        return it->second;
    // For these two the layout name differs from the language code. Other layouts fall through to
    // their own name, so "de" stays "de" and an empty layout stays empty.
    if (layout == QLatin1String("us"))
        return QStringLiteral("en");
    if (layout == QLatin1String("ua"))
        return QStringLiteral("uk");
    return layout;
}

// The group counts from 0 but the numbers in the string from 1. For "pc+us+ru:2" and group 1, "us"
// has number 1 and is passed over, while "ru" has 2 and is returned; group 0 gives "us". No match
// gives an empty string.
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
            // The group number is cut off before the variant, so "de(nodeadkeys):2" becomes
            // "de(nodeadkeys)" and then "de".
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

// The rules name the server keeps for its keyboard ("evdev" ...), empty when
// it keeps none.
QString XkbRulesNameOf(Display* display) {
    // True asks only for an atom that already exists, so the lookup does not create one on the
    // server.
    const Atom names = XInternAtom(display, "_XKB_RULES_NAMES", True);
    if (names == 0)
        return {};
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    QString rules;
    // The property holds several strings separated by zero bytes, the rules name first. The
    // bounded length stops at the first zero byte, or at count if there is none.
    if (XGetWindowProperty(display, DefaultRootWindow(display), names, 0, 1024, False, XA_STRING, &type,
                           &format, &count, &after, &data) == Success &&
        data && format == 8)
        rules = QString::fromLatin1(reinterpret_cast<const char*>(data),
                                    int(qstrnlen(reinterpret_cast<const char*>(data), count)));
    // Xlib allocates the data even when its format is not the one wanted, so it is freed outside
    // the check.
    if (data)
        XFree(data);
    return rules;
}

QString KeyboardLanguageOfX11(Display* display) {
    XkbStateRec state{};
    if (XkbGetState(display, XkbUseCoreKbd, &state) != Success)
        return {};
    // Starts as an empty description that XkbGetNames fills; it has to be freed on every path
    // after this.
    XkbDescPtr keyboard = XkbAllocKeyboard();
    if (!keyboard)
        return {};
    QString language;
    if (XkbGetNames(display, XkbSymbolsNameMask, keyboard) == Success && keyboard->names &&
        keyboard->names->symbols != 0) {
        // The atom's name is a copy owned by the caller, hence the XFree.
        if (char* symbols = XGetAtomName(display, keyboard->names->symbols)) {
            language = KeyboardLayoutLanguage(XkbGroupLayout(QString::fromLatin1(symbols), state.group),
                                              XkbRulesFile(XkbRulesNameOf(display)));
            XFree(symbols);
        }
    }
    XkbFreeKeyboard(keyboard, 0, True);
    return language;
}

} // namespace

QString CurrentKeyboardLanguage() {
    // Null before the application object exists and on platforms other than X11. The display
    // belongs to Qt and must not be closed here.
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display* display = x11 ? x11->display() : nullptr;
    return display ? KeyboardLanguageOfX11(display) : QString();
}

// Opens a connection of its own and closes it again, so it works without a Qt application on X11.
// A display that cannot be opened gives an empty string.
QString KeyboardLanguageOfDisplay(const QString& displayName) {
    const QByteArray name = displayName.toLocal8Bit();
    Display* display = XOpenDisplay(name.constData());
    if (!display)
        return {};
    const QString language = KeyboardLanguageOfX11(display);
    XCloseDisplay(display);
    return language;
}
