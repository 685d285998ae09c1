// Pictures of the main window's actions: the toolbar's buttons with their
// disabled faces by theme, the RF output's pictures in the toolbar and the
// menu, and the page commands in the pop-up menus.
#include "Contrast.h"
#include "MainFixture.h"

#include "buttons/KelButton.h"
#include "controls/KelImageList.h"
#include "theme/KelStylers.h"

#include <QAction>
#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QTabWidget>
#include <QTest>

namespace {

// Whether the action shows picture i of the list in that mode.
bool ActionShows(const QAction* action, QIcon::Mode mode, const TImageList* list, int i) {
    const QImage want = list->Picture(i).toImage().convertToFormat(QImage::Format_ARGB32);
    const QImage have = action->icon()
                            .pixmap(QSize(list->Width(), list->Height()), mode)
                            .toImage()
                            .convertToFormat(QImage::Format_ARGB32);
    return !action->icon().isNull() && have == want;
}

// Pixels of a picture that are not transparent.
int ActionPictureInk(const QPixmap& picture) {
    const QImage img = picture.toImage().convertToFormat(QImage::Format_ARGB32);
    int ink = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            ink += qAlpha(img.pixel(x, y)) > 0;
    return ink;
}

} // namespace

TEST_F(MainWindowTest, ToolbarButtonsShowTheirPicturesAndTheThemesDisabledFaces) {
    TestMain& m = Shown();
    const struct {
        QAction* action;
        int image;
    } toolbar[] = {{m.ToolbarEnableRFAction, 0},
                   {m.ToolbarConnectAction, 2},
                   {m.ToolbarDisconnectAction, 3},
                   {m.ToolbarHandModeStepAction, 4}};
    for (int theme : {ktDark, ktLight, ktDark}) {
        ASSERT_EQ(m.ApplyTheme(theme), theme);
        TImageList* disabled = theme == ktDark ? m.DisToolBarBIL : m.DisToolBarIL;
        for (const auto& t : toolbar) {
            SCOPED_TRACE(t.action->text().toStdString() + " theme " + std::to_string(theme));
            EXPECT_EQ(t.action->property("imageIndex").toInt(), t.image);
            EXPECT_TRUE(ActionShows(t.action, QIcon::Normal, m.ToolBarIL, t.image));
            EXPECT_TRUE(ActionShows(t.action, QIcon::Disabled, disabled, t.image));
        }
    }
    // The two disabled faces differ, and neither is the enabled picture.
    EXPECT_NE(m.DisToolBarIL->Picture(2).toImage(), m.DisToolBarBIL->Picture(2).toImage());
    EXPECT_NE(m.DisToolBarIL->Picture(2).toImage(), m.ToolBarIL->Picture(2).toImage());
    for (int i = 0; i < m.ToolBarIL->Count(); ++i)
        EXPECT_GT(ActionPictureInk(m.ToolBarIL->Picture(i)), 40) << i;
    EXPECT_EQ(m.DeviceActionsTB->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
}

TEST_F(MainWindowTest, RFOutputPicturesFollowTheOutputInTheToolbarAndTheMenu) {
    TestMain& m = Shown();
    const struct {
        bool active, on;
        int toolbar, menu;
    } cases[] = {{false, false, 0, 4}, {true, true, 1, 3}, {true, false, 0, 4}, {false, true, 0, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.active) + " " + std::to_string(c.on));
        m.FOutputActive = c.active;
        m.FRFOn = c.on;
        m.UpdateRFActionImages();
        EXPECT_EQ(m.ToolbarEnableRFAction->property("imageIndex").toInt(), c.toolbar);
        EXPECT_EQ(m.EnableRFAction->property("imageIndex").toInt(), c.menu);
        EXPECT_TRUE(ActionShows(m.ToolbarEnableRFAction, QIcon::Normal, m.ToolBarIL, c.toolbar));
        EXPECT_TRUE(ActionShows(m.EnableRFAction, QIcon::Normal, m.MenuIL, c.menu));
    }
    m.FOutputActive = m.FRFOn = false;
}

TEST_F(MainWindowTest, MenuItemsAndPageCommandsShowTheirPictures) {
    TestMain& m = Shown();
    for (QAction* a : {m.ConnectAction, m.DisconnectAction, m.ExitAction, m.HelpAction, m.AboutAction})
        EXPECT_TRUE(ActionShows(a, QIcon::Normal, m.MenuIL, a->property("imageIndex").toInt()))
            << a->text().toStdString();
    // Image 13 of the menu list marks the applied profile: it is drawn.
    EXPECT_GE(m.MenuIL->Count(), 14);
    for (int i = 0; i < 14; ++i)
        EXPECT_GT(ActionPictureInk(m.MenuIL->Picture(i)), 20) << i;
    // The pop-up menus show the pictures of the page buttons, by theme.
    for (int theme : {ktLight, ktDark}) {
        ASSERT_EQ(m.ApplyTheme(theme), theme);
        for (TKelButton* b : m.FButtons) {
            QAction* a = b->Action();
            ASSERT_NE(a, nullptr);
            EXPECT_TRUE(
                ActionShows(a, QIcon::Normal, theme == ktDark ? m.ListsBIL : m.ListsIL, b->ImageIndex()))
                << a->text().toStdString() << " theme " << theme;
        }
    }
}

// The profile commands' signs fill their 28-pixel buttons, as painted: the
// picture (where the button with it differs from the button without it)
// stands in the button's middle, and its sign (what stands out from the
// picture's commonest colour) is at least half as high as the button. The
// commands are looked at as the operator uses them, enabled.
TEST_F(MainWindowTest, ProfileCommandSignsFillTheirButtons) {
    TestMain& m = Shown();
    m.PageControl->setCurrentWidget(m.ParamSheet);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m));
    for (int theme : {ktDark, ktLight}) {
        ASSERT_EQ(m.ApplyTheme(theme), theme);
        for (TKelButton* b : {m.AddProfileB, m.UpdateProfileB, m.EditProfileCommentB, m.DeleteProfileB,
                              m.ApplyProfileB, m.NewProdileListB, m.OpenProfileListB, m.SaveProfileListB}) {
            SCOPED_TRACE(b->toolTip().toStdString() + " theme " + std::to_string(theme));
            ASSERT_NE(b->Action(), nullptr);
            const bool enabled = b->Action()->isEnabled();
            b->Action()->setEnabled(true);
            QApplication::processEvents();
            const QImage with = b->grab().toImage();
            const int index = b->ImageIndex();
            b->SetImageIndex(-1);
            const QImage without = b->grab().toImage();
            b->SetImageIndex(index);
            b->Action()->setEnabled(enabled);
            ASSERT_EQ(with.size(), without.size());
            QRect picture;
            for (int y = 0; y < with.height(); ++y)
                for (int x = 0; x < with.width(); ++x)
                    if (with.pixel(x, y) != without.pixel(x, y))
                        picture |= QRect(x, y, 1, 1);
            ASSERT_FALSE(picture.isEmpty());
            const double dpr = with.devicePixelRatio();
            EXPECT_LE(std::abs(picture.center().x() - with.width() / 2), 2 * dpr);
            EXPECT_LE(std::abs(picture.center().y() - with.height() / 2), 2 * dpr);
            // Inside the picture's outline.
            const int edge = int(2 * dpr);
            const QRect inside = picture.adjusted(edge, edge, -edge, -edge);
            const QRgb face = p9ktest::FaceColour(with, inside);
            QRect sign;
            for (int y = inside.top(); y <= inside.bottom(); ++y)
                for (int x = inside.left(); x <= inside.right(); ++x)
                    if (p9ktest::Contrast(with.pixel(x, y), face) > 2.0)
                        sign |= QRect(x, y, 1, 1);
            EXPECT_GE(std::max(sign.height(), sign.width()), with.height() / 2)
                << sign.width() << "x" << sign.height();
        }
    }
}
