// The context menus of text controls opened from the keys on a real X
// server, as an operator opens them: the menu key and Shift+F10 open the
// control's menu under its caret (or the link chosen in the help page),
// with the entries a right click shows, in Russian, and drawn as the
// program's menus are in the dark theme. The keys go through XTest, pressed
// by the caller's own means; the right click goes through xdotool.
#pragma once
#include "theme/KelStyleManager.h"
#include "theme/KelStylers.h"
#include "SeenMenu.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QVBoxLayout>
#include <functional>
#include <map>
#include <string>
#include <vector>
#include <gtest/gtest.h>

namespace p9ktest {

constexpr unsigned long kXkMenu = 0xff67, kXkF10 = 0xffc7, kXkShift = 0xffe1, kXkEscape = 0xff1b,
                        kXkTab = 0xff09;

// Presses and releases an X key symbol, with a modifier key held round it
// unless that is 0.
using TTapKey = std::function<void(unsigned long keysym, unsigned long modifier)>;

// One control of a table: made in `parent` (in its layout, or as a window
// of its own when it is one), its caret put away from the middle (by the
// keys where it has no caret of its own); its focus widget, and the widget
// the right button's requests arrive at.
struct SMenuControl {
    const char* name;
    std::function<QWidget*(QWidget* parent)> make;
    std::function<void(QWidget* control, const TTapKey& tap)> place;
    std::function<QWidget*(QWidget* control)> focus;
    std::function<QWidget*(QWidget* control)> target;
    // Where the right button is clicked, in the target (none: its middle).
    std::function<QPoint(QWidget* control)> click = nullptr;
};

inline QString MenuHex(QRgb c) {
    return QStringLiteral("#%1").arg(c & 0xFFFFFF, 6, 16, QLatin1Char('0'));
}

inline bool Xdotool(const QString& args) {
    QProcess p;
    p.start(QStringLiteral("xdotool"), args.split(QLatin1Char(' ')));
    return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

inline QWidget* ViewportOf(QWidget* w) {
    auto* area = qobject_cast<QAbstractScrollArea*>(w);
    return area ? area->viewport() : w;
}

// The caret's bottom-left on the screen, as the focus widget tells an input
// method where to show its window. A text box gives it in the coordinates
// of its text area, which stands inside its frame and any margins.
inline QPoint CaretOnScreen(QWidget* focus) {
    const QRect caret = focus->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    return ViewportOf(focus)->mapToGlobal(caret.bottomLeft());
}

// The captions the package's menus give the editing commands.
inline QStringList EditingEntries() {
    return {QStringLiteral("Отменить"),    QStringLiteral("Повторить"), QStringLiteral("Вырезать"),
            QStringLiteral("Копировать"),  QStringLiteral("Вставить"),  QStringLiteral("Удалить"),
            QStringLiteral("Выделить все")};
}

// Checks each control's menus, in the program's dark theme, on the display
// the program runs on; `expected` names the entries of the controls whose
// menu is known whole.
inline void CheckKeyboardMenus(const std::vector<SMenuControl>& controls, const TTapKey& tap,
                               const std::map<std::string, QStringList>& expected) {
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    // The program's theme as it sets it: the main window's stylers bound,
    // its form styler restyling its menu styler, the dark theme on.
    ResetStyleManager();
    QWidget main;
    auto* app = new TKelAppStyler(&main);
    auto* menus = new TKelMenuStyler(&main);
    ASSERT_EQ(SetStyleManager(app), 0);
    ASSERT_EQ(SetStyleManager(menus), 0);
    RegisterStyleSubscriber(new TKelFormStyler(&main));
    ASSERT_EQ(SetKelTheme(ktDark), 0);
    // A menu the program's menu styler draws: what the others must look like.
    TKelPopupMenu reference;
    reference.addAction(QStringLiteral("Копировать"));
    reference.addAction(QStringLiteral("Вставить"));
    ASSERT_EQ(RegisterStyleSubscriber(&reference), 0);
    reference.adjustSize();
    const QRgb dark = MenuFace(&reference);
    ASSERT_LT(qGray(dark), 128) << MenuHex(dark).toStdString();

    static const QRegularExpression latin(QStringLiteral("[A-Za-z]"));
    // Each control in a window of its own; a failure ends its row only.
    const auto check = [&](const SMenuControl& c) {
        QWidget window;
        auto* form = new TKelFormStyler(&window);
        RegisterStyleSubscriber(form);
        struct SUnregister {
            TKelFormStyler* form;
            ~SUnregister() { UnregisterStyleSubscriber(form); }
        } unregister{form};
        auto* layout = new QVBoxLayout(&window);
        QWidget* control = c.make(&window);
        // A dialog shows as the window it is.
        QWidget* shown = control->isWindow() ? control : &window;
        if (shown == &window) {
            layout->addWidget(control);
            window.resize(460, 300);
        }
        shown->move(100, 100);
        shown->show();
        shown->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(shown));
        QWidget* focus = c.focus(control);
        focus->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return focus->hasFocus(); }, 5000));
        QWidget* target = c.target(control);

        // The right button's menu: its entries.
        const QPoint click = target->mapTo(shown, c.click ? c.click(control) : target->rect().center());
        const auto escape = [&] { tap(kXkEscape, 0); };
        // The pointer first, seen there before the click: by the X server,
        // whose pointer QCursor reads, and by the program, which has then
        // taken the move.
        ASSERT_TRUE(Xdotool(
            QStringLiteral("mousemove --window %1 %2 %3").arg(shown->winId()).arg(click.x()).arg(click.y())));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return QApplication::widgetAt(QCursor::pos()) == target && target->underMouse(); }, 5000));
        const SSeenMenu clicked = SeenMenu(
            focus, [] { Xdotool(QStringLiteral("click 3")); }, escape);
        ASSERT_TRUE(clicked.shown) << "no menu on a right click";
        ASSERT_TRUE(clicked.closed);
        c.place(control, tap);

        struct SKey {
            const char* name;
            unsigned long key, modifier;
        };
        for (const SKey& k : {SKey{"menu key", kXkMenu, 0}, SKey{"Shift+F10", kXkF10, kXkShift}}) {
            SCOPED_TRACE(k.name);
            QTest::qWait(0);
            const QPoint caret = CaretOnScreen(focus);
            for (QWidget* w : {focus, target})
                ASSERT_GT((caret - w->mapToGlobal(w->rect().center())).manhattanLength(), 16)
                    << "the caret is too near the middle to tell them apart";
            const SSeenMenu menu = SeenMenu(
                focus, [&] { tap(k.key, k.modifier); }, escape);
            ASSERT_TRUE(menu.shown) << "no menu";
            ASSERT_TRUE(menu.closed);
            EXPECT_LE((menu.at - caret).manhattanLength(), 4)
                << "opened at " << menu.at.x() << "," << menu.at.y() << ", the caret's bottom-left is "
                << caret.x() << "," << caret.y();
            EXPECT_EQ(menu.entries, clicked.entries);
            EXPECT_TRUE(menu.entries.contains(QStringLiteral("Копировать")))
                << menu.entries.join(u',').toStdString();
            for (const QString& e : menu.entries) {
                EXPECT_FALSE(e.contains(latin)) << e.toStdString();
            }
            if (const auto it = expected.find(c.name); it != expected.end()) {
                EXPECT_EQ(menu.entries, it->second) << menu.entries.join(u',').toStdString();
            }
            EXPECT_EQ(MenuHex(menu.face), MenuHex(dark));
        }
    };
    for (const SMenuControl& c : controls) {
        SCOPED_TRACE(c.name);
        check(c);
    }
    UnregisterStyleSubscriber(&reference);
    ResetStyleManager();
}

} // namespace p9ktest
