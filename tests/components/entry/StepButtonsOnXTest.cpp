// The numeric editor's step buttons made as the pointer first rests on it,
// on a real X server: in the dark theme and in the light one they show under
// the pointer drawn as the buttons of an editor made with them, and a click
// on the up button steps the value.
#include "entry/KelNumEdit.h"
#include "buttons/KelButton.h"
#include "theme/KelStyleManager.h"
#include "theme/KelStylers.h"
#include "KeyboardMenuCheck.h"
#include "XvfbServer.h"

#include <QApplication>
#include <QImage>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace stepbuttonsonx {

using p9ktest::Xdotool;

bool PointerTo(const QPoint& onScreen) {
    return Xdotool(QStringLiteral("mousemove %1 %2").arg(onScreen.x()).arg(onScreen.y()));
}

TKelNumEdit* Editor(QWidget* window, bool buttonsWithIt) {
    auto* e = new TKelNumEdit(window);
    if (buttonsWithIt)
        e->StepButtons(); // as every editor made them with itself before
    e->SetMaxValue(1000);
    e->SetIncrement(1);
    e->SetValue(10);
    e->setMinimumHeight(50);
    window->layout()->addWidget(e);
    return e;
}

struct SSeen {
    QImage buttons;   // as they first show under the pointer
    double after = 0; // the value after a click on the up button
};

// Rests the pointer on the editor's box until the step buttons show, takes
// their picture, clicks the up button and leaves until they hide again.
void HoverAndStepUp(QWidget* window, TKelNumEdit* e, SSeen& out) {
    QWidget* box = e->Edit();
    ASSERT_TRUE(PointerTo(box->mapToGlobal(box->rect().center())));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            auto* pair = e->findChild<TUpDownBtn*>();
            return pair && pair->isVisible();
        },
        10000))
        << "the step buttons did not show";
    TUpDownBtn* pair = e->StepButtons();
    out.buttons = pair->grab().toImage();
    TKelButton* up = pair->UpButton();
    ASSERT_TRUE(PointerTo(up->mapToGlobal(up->rect().center())));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            QWidget* under = QApplication::widgetAt(QCursor::pos());
            return under && (under == up || up->isAncestorOf(under));
        },
        5000));
    ASSERT_TRUE(Xdotool(QStringLiteral("click 1")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return e->GetValue() != 10; }, 10000)) << "the click did not step";
    out.after = e->GetValue();
    ASSERT_TRUE(PointerTo(window->mapToGlobal(QPoint(window->width() - 5, window->height() - 5))));
    ASSERT_TRUE(QTest::qWaitFor([&] { return pair->isHidden(); }, 10000)) << "the step buttons stayed";
    e->SetValue(10);
}

// Run by the test below in a copy of this program on its own X server.
TEST(StepButtonsOnAnXServer, ButtonsMadeAtTheFirstHover) {
    P9K_ONLY_RUN_BY_ITS_WRAPPER("on an X server of its own");
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    ResetStyleManager();
    QWidget window;
    auto* app = new TKelAppStyler(&window);
    ASSERT_EQ(SetStyleManager(app), 0);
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
    ASSERT_EQ(late->findChild<TUpDownBtn*>(), nullptr);

    for (const EKelTheme theme : {ktDark, ktLight}) {
        SCOPED_TRACE(theme == ktDark ? "dark" : "light");
        ASSERT_EQ(SetKelTheme(theme), 0);
        SSeen reference;
        ASSERT_NO_FATAL_FAILURE(HoverAndStepUp(&window, early, reference));
        EXPECT_EQ(reference.after, 11);
        SSeen seen;
        ASSERT_NO_FATAL_FAILURE(HoverAndStepUp(&window, late, seen));
        EXPECT_TRUE(seen.buttons == reference.buttons) << "the step buttons are drawn otherwise";
        EXPECT_EQ(seen.after, 11);
    }
    ResetStyleManager();
}

TEST(StepButtonsOnAnXServer, AnEditorsStepButtonsMadeAtTheFirstHoverLookAndActAsOnesMadeWithItInBothThemes) {
    CXvfbServer x({}, QStringLiteral("1280x1024x24"));
    ASSERT_FALSE(x.Display().isEmpty()) << "Xvfb (package xvfb) is needed";
    int exitCode = -1;
    const QString out = p9ktest::RunTestOnDisplay(
        x.Display(), QStringLiteral("StepButtonsOnAnXServer.ButtonsMadeAtTheFirstHover"), exitCode);
    EXPECT_EQ(exitCode, 0) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("[  PASSED  ] 1 test"))) << out.toStdString();
}

} // namespace stepbuttonsonx
