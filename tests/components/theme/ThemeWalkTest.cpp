// Every control and dialog of the package in the dark and the light theme:
// no text wider than its room, none below 3:1 against its painted face.
#include "ThemeWalk.h"

#include "GallerySections.h"
#include "TextFit.h"
#include "connect/ConnectDialogFixture.h"
#include "connect/FormEditItem.h"
#include "help/HelpManager.h"
#include "help/HelpWindow.h"
#include "matrixeditor/MatrixFrameFixture.h"
#include "Contrast.h"
#include "ExtensionButton.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLayout>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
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

namespace {

std::string HexName(QRgb c) {
    return QColor(c).name().toStdString();
}

} // namespace

// The matrix editor lower than its toolbar's commands need (its least
// height keeps them all in sight, but a host may lower it): the toolbar's
// "⌄⌄", which opens the rest, reads on the toolbar at 3:1 in both themes,
// and the menu it opens has the toolbar's face and reads on it. The button
// was the platform's dark grey on the dark theme's grey, 2.5:1, and the menu
// the platform's white.
TEST(ThemeWalk, MatrixEditorToolbarExtensionReadsInBothThemes) {
    themewalk::InEachTheme([](const themewalk::Theme& theme) {
        SCOPED_TRACE(theme.name);
        QWidget window;
        TFrameEditMatrix* frame = EditorFillingWindow(window, emfAllowEdit | emfFrequency | emfShowInfo);
        frame->SetSize(3, 3);
        frame->SetInfo(QStringLiteral("! Калибровка\n! Диапазон: 10-20000 МГц\n! Мощность: 3 дБ"));
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        frame->setMinimumHeight(1);
        window.layout()->activate(); // the window's least size follows
        window.resize(frame->minimumWidth(), 250);
        QToolBar* bar = frame->AdvToolBar1;
        QToolButton* overflow = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] {
            return (overflow = p9ktest::ShownExtensionButton(bar)) != nullptr;
        })) << "the toolbar's commands all fit";
        // As painted on the toolbar.
        const QImage image = bar->grab(overflow->geometry()).toImage().convertToFormat(QImage::Format_RGB32);
        const QRgb face = p9ktest::FaceColour(image, image.rect());
        EXPECT_GE(p9ktest::StrokeContrast(image, image.rect()), 3.0) << "the button on " << HexName(face);
        const QImage barImage = bar->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QRgb barFace = p9ktest::FaceColour(barImage, barImage.rect());
        // The menu runs its own loop: it is read and closed from a timer.
        QString menuFace;
        double menuContrast = 0;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            QWidget* popup = QApplication::activePopupWidget();
            if (!popup || !popup->isVisible() || !menuFace.isEmpty())
                return;
            const QImage menu = popup->grab().toImage().convertToFormat(QImage::Format_RGB32);
            menuFace = QColor(p9ktest::FaceColour(menu, menu.rect())).name();
            // The captions, right of the pictures' column (the hidden
            // command may be disabled: its grey reads too).
            const int pictures = int(32 * menu.devicePixelRatio());
            menuContrast = p9ktest::TextContrast(menu, menu.rect().adjusted(pictures, 0, 0, 0));
            popup->close();
        });
        watch.start(20);
        QTest::mouseClick(overflow, Qt::LeftButton, {}, overflow->rect().center());
        ASSERT_TRUE(QTest::qWaitFor([&] {
            return !menuFace.isEmpty() && !QApplication::activePopupWidget();
        })) << "the button opens no menu";
        EXPECT_EQ(menuFace.toStdString(), HexName(barFace)) << "the menu's face";
        EXPECT_GE(menuContrast, 3.0) << "the menu's captions";
    });
}
