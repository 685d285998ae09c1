// The context menus of the package's text controls opened from the keys on a
// real X server, as an operator opens them: the menu key and Shift+F10,
// pressed through XTest, open the control's menu under its caret (or the
// link chosen in the help page), with the entries a right click shows, in
// Russian, and drawn as the program's menus are in the dark theme.
#include "entry/KelNumEdit.h"
#include "entry/KelSpinEdit.h"
#include "help/HelpWindow.h"
#include "theme/KelStyleManager.h"
#include "theme/KelStylers.h"
#include "x11/XTestKeyboard.h"
#include "xmltext/XMLMemo.h"
#include "SeenMenu.h"
#include "XvfbServer.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QCursor>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>
#include <functional>
#include <map>
#include <gtest/gtest.h>

namespace keyboardmenutest {

constexpr unsigned long kMenu = 0xff67, kF10 = 0xffc7, kShift = 0xffe1, kEscape = 0xff1b, kTab = 0xff09;

QString Hex(QRgb c) {
    return QStringLiteral("#%1").arg(c & 0xFFFFFF, 6, 16, QLatin1Char('0'));
}

bool Xdotool(const QString& args) {
    QProcess p;
    p.start(QStringLiteral("xdotool"), args.split(QLatin1Char(' ')));
    return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

using p9ktest::MenuFace;
using p9ktest::SeenMenu;
using p9ktest::SSeenMenu;

// One control of the table: made in `parent`, its caret put away from the
// middle (by the keys where it has no caret of its own); its focus widget,
// and the widget the right button's requests arrive at.
struct SControl {
    const char* name;
    std::function<QWidget*(QWidget* parent)> make;
    std::function<void(QWidget* control, CXTestKeyboard& keys)> place;
    std::function<QWidget*(QWidget* control)> focus;
    std::function<QWidget*(QWidget* control)> target;
    // Where the right button is clicked, in the target (none: its middle).
    std::function<QPoint(QWidget* control)> click = nullptr;
};

// The caret's bottom-left on the screen, as the focus widget tells an input
// method where to show its window.
QPoint CaretOnScreen(QWidget* focus) {
    const QRect caret = focus->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    return focus->mapToGlobal(caret.bottomLeft());
}

QWidget* MakeMemo(QWidget* parent) {
    auto* memo = new TXMLMemo(parent);
    memo->SetText(QStringLiteral("<a>\n  <b c=\"1\"/>\n  <d>текст</d>\n</a>\n\n\n\n\n"));
    return memo;
}

// The box without its colouring editor.
QWidget* MakePlainMemo(QWidget* parent) {
    const QString name = TXMLMemo::LibraryName();
    TXMLMemo::SetLibraryName(QStringLiteral("NoSuchSciLexerForTests.DLL"));
    QWidget* memo = MakeMemo(parent);
    TXMLMemo::SetLibraryName(name);
    return memo;
}

QWidget* ViewportOf(QWidget* w) {
    auto* area = qobject_cast<QAbstractScrollArea*>(w);
    return area ? area->viewport() : w;
}

const SControl kControls[] = {
    {"the XML control", MakeMemo,
     [](QWidget* c, CXTestKeyboard&) {
         // Line 3 after "  <d>", near the box's top-left.
         auto* memo = static_cast<TXMLMemo*>(c);
         const auto line = memo->SendEditor(TXMLMemo::SCI_POSITIONFROMLINE, 2);
         memo->SendEditor(2025 /* SCI_GOTOPOS */, std::uintptr_t(line + 5));
     },
     [](QWidget* c) { return static_cast<TXMLMemo*>(c)->EditorWidget(); },
     [](QWidget* c) { return ViewportOf(static_cast<TXMLMemo*>(c)->EditorWidget()); }},
    {"the number edit",
     [](QWidget* parent) -> QWidget* {
         auto* e = new TKelNumEdit(parent);
         e->SetUnits("Гц");
         e->SetMaxValue(6e9);
         e->SetValue(2450000000.0);
         return e;
     },
     [](QWidget* c, CXTestKeyboard&) { static_cast<TKelNumEdit*>(c)->Edit()->end(false); },
     [](QWidget* c) -> QWidget* { return static_cast<TKelNumEdit*>(c)->Edit(); },
     [](QWidget* c) -> QWidget* { return static_cast<TKelNumEdit*>(c)->Edit(); }},
    {"the spin edit",
     [](QWidget* parent) -> QWidget* {
         auto* e = new TKelSpinEdit(parent);
         e->SetUnits("Гц");
         e->SetValue(1.5e6);
         return e;
     },
     [](QWidget* c, CXTestKeyboard&) { static_cast<QLineEdit*>(c)->end(false); },
     [](QWidget* c) { return c; }, [](QWidget* c) { return c; }},
    {"the help page",
     [](QWidget* parent) -> QWidget* {
         auto* b = new THelpBrowser(parent);
         // The link at the page's top, far from its middle.
         QString page = QStringLiteral("<p><a href=\"chm:/page2.htm\">раздел о частоте</a></p>");
         for (int i = 0; i < 20; ++i)
             page += QStringLiteral("<p>Строка %1 страницы.</p>").arg(i);
         b->setHtml(page);
         return b;
     },
     [](QWidget*, CXTestKeyboard& keys) { keys.Tap(kTab); }, // chooses the link
     [](QWidget* c) { return c; }, [](QWidget* c) { return ViewportOf(c); },
     [](QWidget* c) {
         // On the link, whose address the menu offers.
         auto* b = static_cast<THelpBrowser*>(c);
         const QTextCursor in = b->document()->find(QStringLiteral("раздел о"));
         return b->cursorRect(in).center() - QPoint(8, 0);
     }},
    {"the plain XML box", MakePlainMemo,
     [](QWidget* c, CXTestKeyboard&) {
         auto* plain = static_cast<QPlainTextEdit*>(static_cast<TXMLMemo*>(c)->EditorWidget());
         QTextCursor at = plain->textCursor();
         at.movePosition(QTextCursor::Start);
         at.movePosition(QTextCursor::Down, QTextCursor::MoveAnchor, 2);
         at.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, 5);
         plain->setTextCursor(at);
     },
     [](QWidget* c) { return static_cast<TXMLMemo*>(c)->EditorWidget(); },
     [](QWidget* c) { return ViewportOf(static_cast<TXMLMemo*>(c)->EditorWidget()); }},
};

// Run by the test below in a copy of this program on its own X server.
TEST(KeyboardMenuOnAnXServer, DISABLED_MenusFromTheKeys) {
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    CXTestKeyboard keys(qEnvironmentVariable("DISPLAY").toStdString());
    ASSERT_TRUE(keys.Ok()) << "no XTest on the display";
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
    ASSERT_LT(qGray(dark), 128) << Hex(dark).toStdString();

    // The captions the package's other menus give these commands.
    const QStringList editing = {QStringLiteral("Отменить"),    QStringLiteral("Повторить"),
                                 QStringLiteral("Вырезать"),    QStringLiteral("Копировать"),
                                 QStringLiteral("Вставить"),    QStringLiteral("Удалить"),
                                 QStringLiteral("Выделить все")};
    const std::map<std::string, QStringList> expected = {{"the XML control", editing},
                                                         {"the plain XML box", editing}};
    static const QRegularExpression latin(QStringLiteral("[A-Za-z]"));
    // Each control in a window of its own; a failure ends its row only.
    const auto check = [&](const SControl& c) {
        QWidget window;
        auto* form = new TKelFormStyler(&window);
        RegisterStyleSubscriber(form);
        struct SUnregister {
            TKelFormStyler* form;
            ~SUnregister() { UnregisterStyleSubscriber(form); }
        } unregister{form};
        auto* layout = new QVBoxLayout(&window);
        QWidget* control = c.make(&window);
        layout->addWidget(control);
        window.resize(460, 300);
        window.move(100, 100);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        QWidget* focus = c.focus(control);
        focus->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return focus->hasFocus(); }, 5000));
        QWidget* target = c.target(control);

        // The right button's menu: its entries.
        const QPoint click = target->mapTo(&window, c.click ? c.click(control) : target->rect().center());
        const auto escape = [&] { keys.Tap(kEscape); };
        // The pointer first, seen there before the click.
        ASSERT_TRUE(Xdotool(
            QStringLiteral("mousemove --window %1 %2 %3").arg(window.winId()).arg(click.x()).arg(click.y())));
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::widgetAt(QCursor::pos()) == target; }, 5000));
        const SSeenMenu clicked = SeenMenu(
            focus, [] { Xdotool(QStringLiteral("click 3")); }, escape);
        ASSERT_TRUE(clicked.shown) << "no menu on a right click";
        ASSERT_TRUE(clicked.closed);
        c.place(control, keys);

        struct SKey {
            const char* name;
            unsigned long key, modifier;
        };
        for (const SKey& k : {SKey{"menu key", kMenu, 0}, SKey{"Shift+F10", kF10, kShift}}) {
            SCOPED_TRACE(k.name);
            QTest::qWait(0);
            const QPoint caret = CaretOnScreen(focus);
            for (QWidget* w : {focus, target})
                ASSERT_GT((caret - w->mapToGlobal(w->rect().center())).manhattanLength(), 16)
                    << "the caret is too near the middle to tell them apart";
            const SSeenMenu menu = SeenMenu(
                focus, [&] { keys.Tap(k.key, k.modifier); }, escape);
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
            EXPECT_EQ(Hex(menu.face), Hex(dark));
        }
    };
    for (const SControl& c : kControls) {
        SCOPED_TRACE(c.name);
        check(c);
    }
    UnregisterStyleSubscriber(&reference);
    ResetStyleManager();
}

TEST(KeyboardMenuOnAnXServer, TheMenuKeyAndShiftF10OpenEachTextControlsMenuAtItsCaretInRussianAndInTheTheme) {
    CXvfbServer x({}, QStringLiteral("1280x1024x24"));
    ASSERT_FALSE(x.Display().isEmpty()) << "Xvfb (package xvfb) is needed";
    int exitCode = -1;
    const QString out = p9ktest::RunTestOnDisplay(
        x.Display(), QStringLiteral("KeyboardMenuOnAnXServer.DISABLED_MenusFromTheKeys"), exitCode);
    EXPECT_EQ(exitCode, 0) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("[  PASSED  ] 1 test"))) << out.toStdString();
}

} // namespace keyboardmenutest
