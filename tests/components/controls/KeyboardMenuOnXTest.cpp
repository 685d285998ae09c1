// The context menus of the package's text controls opened from the keys on a
// real X server, as an operator opens them: the menu key and Shift+F10,
// pressed through XTest, open the control's menu under its caret (or the
// link chosen in the help page), with the entries a right click shows, in
// Russian, and drawn as the program's menus are in the dark theme. The plain
// text fields of the package's controls and dialogs show the package's own
// menu, as its text controls do.
#include "connect/FormEditItem.h"
#include "entry/KelLSpinEdit.h"
#include "entry/KelNumEdit.h"
#include "entry/KelSpinEdit.h"
#include "help/HelpWindow.h"
#include "x11/XTestKeyboard.h"
#include "xmltext/XMLMemo.h"
#include "KeyboardMenuCheck.h"
#include "XvfbServer.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <gtest/gtest.h>

namespace keyboardmenutest {

using p9ktest::kXkTab;
using p9ktest::SMenuControl;
using p9ktest::TTapKey;
using p9ktest::ViewportOf;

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

const SMenuControl kControls[] = {
    {"the XML control", MakeMemo,
     [](QWidget* c, const TTapKey&) {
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
     [](QWidget* c, const TTapKey&) { static_cast<TKelNumEdit*>(c)->Edit()->end(false); },
     [](QWidget* c) -> QWidget* { return static_cast<TKelNumEdit*>(c)->Edit(); },
     [](QWidget* c) -> QWidget* { return static_cast<TKelNumEdit*>(c)->Edit(); }},
    {"the spin edit",
     [](QWidget* parent) -> QWidget* {
         auto* e = new TKelSpinEdit(parent);
         e->SetUnits("Гц");
         e->SetValue(1.5e6);
         return e;
     },
     [](QWidget* c, const TTapKey&) { static_cast<QLineEdit*>(c)->end(false); }, [](QWidget* c) { return c; },
     [](QWidget* c) { return c; }},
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
     [](QWidget* c, const TTapKey& tap) {
         // Tab chooses the link. The key goes through the X server: the
         // caret is read only once the browser has taken it.
         auto* b = static_cast<THelpBrowser*>(c);
         ASSERT_FALSE(b->textCursor().hasSelection()) << "a link was chosen before Tab";
         tap(kXkTab, 0);
         ASSERT_TRUE(QTest::qWaitFor([&] { return b->textCursor().hasSelection(); }, 5000))
             << "Tab chose no link";
     },
     [](QWidget* c) { return c; }, [](QWidget* c) { return ViewportOf(c); },
     [](QWidget* c) {
         // On the link, whose address the menu offers.
         auto* b = static_cast<THelpBrowser*>(c);
         const QTextCursor in = b->document()->find(QStringLiteral("раздел о"));
         return b->cursorRect(in).center() - QPoint(8, 0);
     }},
    {"the plain XML box", MakePlainMemo,
     [](QWidget* c, const TTapKey&) {
         auto* plain = static_cast<QPlainTextEdit*>(static_cast<TXMLMemo*>(c)->EditorWidget());
         QTextCursor at = plain->textCursor();
         at.movePosition(QTextCursor::Start);
         at.movePosition(QTextCursor::Down, QTextCursor::MoveAnchor, 2);
         at.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, 5);
         plain->setTextCursor(at);
     },
     [](QWidget* c) { return static_cast<TXMLMemo*>(c)->EditorWidget(); },
     [](QWidget* c) { return ViewportOf(static_cast<TXMLMemo*>(c)->EditorWidget()); }},
    {"an entry dialog field",
     [](QWidget* parent) -> QWidget* {
         auto* d = new TFormEditItem(parent);
         d->EditDesc->setText(QStringLiteral("Генератор стенда"));
         return d;
     },
     [](QWidget* c, const TTapKey&) { static_cast<TFormEditItem*>(c)->EditDesc->home(false); },
     [](QWidget* c) -> QWidget* { return static_cast<TFormEditItem*>(c)->EditDesc; },
     [](QWidget* c) -> QWidget* { return static_cast<TFormEditItem*>(c)->EditDesc; }},
    {"the labelled spin edit",
     [](QWidget* parent) -> QWidget* {
         auto* e = new TKelLSpinEdit(parent);
         e->SetCaption(QStringLiteral("Точек"));
         e->Edit()->setText(QStringLiteral("401"));
         return e;
     },
     [](QWidget* c, const TTapKey&) { static_cast<TKelLSpinEdit*>(c)->Edit()->end(false); },
     [](QWidget* c) -> QWidget* { return static_cast<TKelLSpinEdit*>(c)->Edit(); },
     [](QWidget* c) -> QWidget* { return static_cast<TKelLSpinEdit*>(c)->Edit(); }},
};

// Run by the test below in a copy of this program on its own X server.
TEST(KeyboardMenuOnAnXServer, MenusFromTheKeys) {
    P9K_ONLY_RUN_BY_ITS_WRAPPER("on an X server of its own");
    CXTestKeyboard keys(qEnvironmentVariable("DISPLAY").toStdString());
    ASSERT_TRUE(keys.Ok()) << "no XTest on the display";
    const QStringList editing = p9ktest::EditingEntries();
    p9ktest::CheckKeyboardMenus({std::begin(kControls), std::end(kControls)},
                                [&](unsigned long key, unsigned long modifier) { keys.Tap(key, modifier); },
                                {{"the XML control", editing},
                                 {"the plain XML box", editing},
                                 {"an entry dialog field", editing},
                                 {"the labelled spin edit", editing}});
}

TEST(KeyboardMenuOnAnXServer, TheMenuKeyAndShiftF10OpenEachTextControlsMenuAtItsCaretInRussianAndInTheTheme) {
    CXvfbServer x({}, QStringLiteral("1280x1024x24"));
    ASSERT_FALSE(x.Display().isEmpty()) << "Xvfb (package xvfb) is needed";
    int exitCode = -1;
    const QString out = p9ktest::RunTestOnDisplay(
        x.Display(), QStringLiteral("KeyboardMenuOnAnXServer.MenusFromTheKeys"), exitCode);
    EXPECT_EQ(exitCode, 0) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("[  PASSED  ] 1 test"))) << out.toStdString();
}

} // namespace keyboardmenutest
