// Every control and dialog of the package in the dark and the light theme:
// no text wider than its room, none below 3:1 against its painted face.
#include "ThemeWalk.h"

#include "GallerySections.h"
#include "TextFit.h"
#include "connect/ConnectDialogFixture.h"
#include "connect/FormEditItem.h"
#include "help/HelpManager.h"
#include "help/HelpWindow.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

TEST(ThemeWalk, EveryControlOfTheGalleryFitsAndReads) {
    for (const themewalk::Theme& theme : themewalk::kThemes) {
        SCOPED_TRACE(theme.name);
        QWidget window;
        auto* layout = new QHBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(GalleryColumn(&window, theme.theme, QString::fromUtf8(theme.title)));
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.resize(window.size().expandedTo(window.minimumSizeHint()));
        QApplication::processEvents();
        const auto faults = p9ktest::CheckTextFit(&window, themewalk::PackageTexts());
        EXPECT_TRUE(faults.empty()) << p9ktest::Describe(faults);
    }
}

namespace {

// Shows a window made in the current theme and walks it.
void WalkWindow(QWidget* window, const char* name, const std::function<void()>& shown = {}) {
    SCOPED_TRACE(name);
    window->show();
    QApplication::setActiveWindow(window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    if (shown)
        shown();
    QApplication::processEvents();
    const auto faults = p9ktest::CheckTextFit(window, themewalk::PackageTexts());
    EXPECT_TRUE(faults.empty()) << p9ktest::Describe(faults);
    window->hide();
}

} // namespace

// The package's windows as a program gets them: the theme set through the
// style manager before each is made.
TEST(ThemeWalk, EveryDialogOfThePackageFitsAndReads) {
    themewalk::InEachTheme([](const themewalk::Theme& theme) {
        SCOPED_TRACE(theme.name);
        {
            connecttest::ConnectDialog connect(connecttest::kBook, false);
            connect.dialog->resize(900, 640);
            WalkWindow(connect.dialog.get(), "connection dialog", [&] {
                // A favourite chosen with a click, then the focus gone on to a button.
                connecttest::ConnectDialog::ClickRow(connect.favorites(), 1);
                connect.dialog->ButtonCancel->setFocus();
                EXPECT_TRUE(connect.favorites()->Item(1)->isSelected());
                EXPECT_FALSE(connect.favorites()->hasFocus());
            });
        }
        {
            TFormEditItem entry(nullptr);
            WalkWindow(&entry, "entry dialog");
        }
        themewalk::WithPanelVisibilityForm([](QWidget* form) { WalkWindow(form, "panel visibility form"); });
        CHelpManager help;
        ASSERT_EQ(
            help.SetHtmlHelpFile(QCoreApplication::applicationDirPath() + QStringLiteral("/Help/Kest.chm")),
            0);
        ASSERT_EQ(help.ShowContext(1000), 0);
        THelpWindow* viewer = THelpWindow::Instance(false);
        ASSERT_NE(viewer, nullptr);
        WalkWindow(viewer, "help window");
        THelpWindow::CloseAll();
    });
}
