// The numeric editor's context menu made at its first right click, on a real
// X server: it opens under the pointer drawn as the menu of an editor made
// with its menu, in the dark theme and in the light one, and its step-type
// sub-menu, opened and chosen with the mouse, sets the step type.
#include "entry/KelEditPopup.h"
#include "entry/KelNumEdit.h"
#include "theme/KelStyleManager.h"
#include "theme/KelStylers.h"
#include "KeyboardMenuCheck.h"
#include "SeenMenu.h"
#include "XvfbServer.h"

#include <QApplication>
#include <QCursor>
#include <QImage>
#include <QMenu>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

using p9ktest::OpenMenu;
using p9ktest::Xdotool;

struct SOpened {
    QImage menu;  // as it first shows
    QImage types; // the step-type sub-menu
    QStringList items;
    QRgb face = 0;
    bool multiplicative = false; // the step type after choosing it
};

QAction* NamedAction(QMenu* menu, const char* name) {
    for (QAction* a : menu->actions())
        if (a->objectName() == QLatin1String(name))
            return a;
    return nullptr;
}

bool MoveTo(const QPoint& onScreen) {
    return Xdotool(QStringLiteral("mousemove %1 %2").arg(onScreen.x()).arg(onScreen.y()));
}

// Right-clicks the editor's box, reads the menu, opens "Тип шага" and chooses
// "Мультипликативный" with the left button.
void OpenAndChooseMultiplicative(TKelNumEdit* e, SOpened& out) {
    QWidget* box = e->Edit();
    ASSERT_TRUE(MoveTo(box->mapToGlobal(box->rect().center())));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::widgetAt(QCursor::pos()) == box; }, 5000));
    ASSERT_TRUE(Xdotool(QStringLiteral("click 3")));
    ASSERT_TRUE(QTest::qWaitFor([] { return OpenMenu() && OpenMenu()->isVisible(); }, 10000)) << "no menu";
    QMenu* menu = OpenMenu();
    ASSERT_EQ(menu, e->Popup());
    out.menu = menu->grab().toImage();
    out.face = p9ktest::MenuFace(menu);
    for (QAction* a : menu->actions())
        out.items << QStringLiteral("%1 %2 %3").arg(a->text()).arg(a->isEnabled()).arg(a->isVisible());
    QAction* type = NamedAction(menu, "StepType");
    ASSERT_NE(type, nullptr);
    ASSERT_TRUE(MoveTo(menu->mapToGlobal(menu->actionGeometry(type).center())));
    ASSERT_TRUE(Xdotool(QStringLiteral("click 1")));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return OpenMenu() && OpenMenu() != menu && OpenMenu()->isVisible(); }, 10000))
        << "no step-type sub-menu";
    QMenu* types = OpenMenu();
    out.types = types->grab().toImage();
    QAction* multiplicative = NamedAction(types, "MultStepItem");
    ASSERT_NE(multiplicative, nullptr);
    ASSERT_TRUE(MoveTo(types->mapToGlobal(types->actionGeometry(multiplicative).center())));
    ASSERT_TRUE(QTest::qWaitFor([&] { return types->activeAction() == multiplicative; }, 5000));
    ASSERT_TRUE(Xdotool(QStringLiteral("click 1")));
    ASSERT_TRUE(QTest::qWaitFor([] { return OpenMenu() == nullptr; }, 10000)) << "the menu stayed open";
    out.multiplicative = e->Percent();
}

TKelNumEdit* Editor(QWidget* window, bool menuWithIt) {
    auto* e = new TKelNumEdit(window);
    if (menuWithIt)
        e->Popup(); // as every editor made its menu before
    e->SetUnits(QStringLiteral("Гц"));
    e->SetMaxValue(6e9);
    e->SetValue(2450000000.0);
    e->SetIncrement(1e6);
    e->SetAutoIncrementEnabled(true);
    window->layout()->addWidget(e);
    return e;
}

// Run by the test below in a copy of this program on its own X server.
TEST(StepMenuOnAnXServer, MenusMadeAtTheFirstRightClick) {
    P9K_ONLY_RUN_BY_ITS_WRAPPER("on an X server of its own");
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    ResetStyleManager();
    QWidget window;
    auto* app = new TKelAppStyler(&window);
    auto* menus = new TKelMenuStyler(&window);
    ASSERT_EQ(SetStyleManager(app), 0);
    ASSERT_EQ(SetStyleManager(menus), 0);
    RegisterStyleSubscriber(new TKelFormStyler(&window));
    new QVBoxLayout(&window);
    // Made before the theme is chosen, as the main window makes its editors.
    TKelNumEdit* early = Editor(&window, true);
    TKelNumEdit* late = Editor(&window, false);
    ASSERT_EQ(SetKelTheme(ktDark), 0);
    window.resize(400, 300);
    window.move(100, 100);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    struct SRound {
        const char* name;
        EKelTheme theme;
        bool dark;
    };
    for (const SRound& round : {SRound{"dark", ktDark, true}, SRound{"light", ktLight, false}}) {
        SCOPED_TRACE(round.name);
        ASSERT_EQ(SetKelTheme(round.theme), 0);
        // Made in this theme: one with its menu, one without.
        TKelNumEdit* earlyHere = Editor(&window, true);
        TKelNumEdit* lateHere = Editor(&window, false);
        QTest::qWait(0);
        SOpened reference;
        ASSERT_NO_FATAL_FAILURE(OpenAndChooseMultiplicative(early, reference));
        EXPECT_EQ(qGray(reference.face) < 128, round.dark) << "the menu is not drawn in the theme";
        EXPECT_TRUE(reference.multiplicative);
        for (TKelNumEdit* e : {late, earlyHere, lateHere}) {
            SOpened opened;
            ASSERT_NO_FATAL_FAILURE(OpenAndChooseMultiplicative(e, opened));
            EXPECT_EQ(opened.items, reference.items);
            EXPECT_TRUE(opened.menu == reference.menu) << "the menu is drawn otherwise";
            EXPECT_TRUE(opened.types == reference.types) << "the step-type sub-menu is drawn otherwise";
            EXPECT_TRUE(opened.multiplicative);
        }
        // Back to additive for the next round.
        for (TKelNumEdit* e : {early, late}) {
            e->SetPercent(false);
            e->SetIncrement(1e6);
        }
        delete earlyHere;
        delete lateHere;
    }
    ResetStyleManager();
}

TEST(StepMenuOnAnXServer,
     AnEditorsMenuMadeAtItsFirstRightClickLooksAndActsAsOneMadeWithTheEditorInBothThemes) {
    CXvfbServer x({}, QStringLiteral("1280x1024x24"));
    ASSERT_FALSE(x.Display().isEmpty()) << "Xvfb (package xvfb) is needed";
    int exitCode = -1;
    const QString out = p9ktest::RunTestOnDisplay(
        x.Display(), QStringLiteral("StepMenuOnAnXServer.MenusMadeAtTheFirstRightClick"), exitCode);
    EXPECT_EQ(exitCode, 0) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("[  PASSED  ] 1 test"))) << out.toStdString();
}

} // namespace
