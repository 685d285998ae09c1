// Themed combo box and page control: colours from the theme's set, the
// item height, the selected item framed in the open list only, and the
// parts the page control draws through the theme layer.
#include "themed/KelComboBoxThemed.h"
#include "themed/KelPageControl.h"
#include "theme/KelStyleManager.h"
#include "theme/KelStylers.h"

#include <QAbstractItemView>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>
#include <vector>
#include "FakeThemeLayer.h"

// The font turns light or black by the mean of the three channels, with 128 as the last dark
// value. (255, 0, 129) adds up to 384, mean 128, and gets the light font; (255, 0, 132) adds up to
// 387, mean 129, and gets black. The greys 128 and 129 test the same limit with equal channels.
TEST(KelComboBoxThemed, FontColourFollowsTheEditFieldsBrightness) {
    struct Case {
        TColor edit;
        TColor font;
    };
    for (const Case& c : {Case{RGBColor(128, 128, 128), 0xF5F5F5}, Case{RGBColor(129, 129, 129), clBlack},
                          Case{RGBColor(30, 30, 30), 0xF5F5F5}, Case{RGBColor(255, 0, 129), 0xF5F5F5},
                          Case{RGBColor(255, 0, 132), clBlack}}) {
        TKelComboBoxThemed box;
        SThemeColorSet set;
        set.EditColor = c.edit;
        // The four selection colours all differ, so a setter that mixed two of them up would be
        // noticed.
        set.SelectionBorder = clRed;
        set.SelectionColor = clGreen;
        set.SelectionColorTo = clLime;
        set.SelectionTextColor = clYellow;
        box.SetColorSet(set);
        EXPECT_EQ(box.FontColor(), c.font) << c.edit;
        // The palette has to follow the computed font colour too, as Qt's own text drawing takes
        // its colour from there.
        EXPECT_EQ(box.palette().color(QPalette::Text), TColorToQColor(c.font));
        EXPECT_EQ(box.Color(), c.edit);
        EXPECT_EQ(box.SelectionBorder(), clRed);
        EXPECT_EQ(box.SelectionColor(), clGreen);
        EXPECT_EQ(box.SelectionColorTo(), clLime);
        EXPECT_EQ(box.SelectionTextColor(), clYellow);
    }
}

TEST(KelComboBoxThemed, ItemHeightNeverBelowThirteen) {
    TKelComboBoxThemed box;
    QFont f = box.font();
    // Text of one point is far lower than 13 pixels, so this reaches the lower limit. At 20 points
    // the height follows the font again.
    f.setPointSize(1);
    box.setFont(f);
    EXPECT_EQ(box.GetItemHt(), 13);
    f.setPointSize(20);
    box.setFont(f);
    EXPECT_GT(box.GetItemHt(), 13);
}

TEST(KelComboBoxThemed, LoadedRegistersWithTheStyleManager) {
    ResetStyleManager();
    TKelAppStyler app;
    ASSERT_EQ(SetStyleManager(&app), 0);
    {
        // The inner block destroys the box while the manager and its styler are still alive, which
        // the theme change after the block relies on.
        TKelComboBoxThemed box;
        box.Loaded();
        box.Loaded(); // once only: a second call does nothing
        SThemeColorSet set;
        set.EditColor = RGBColor(10, 20, 30);
        // A direct set shows the path the manager's set takes.
        box.SetColorSet(set);
        EXPECT_EQ(box.Color(), RGBColor(10, 20, 30));
        // The manager hands its set on a theme change.
        ASSERT_EQ(SetKelTheme(ktDark), 0);
        SThemeColorSet dark;
        // The expected colour is read from the manager and not written out here, so the test stays
        // valid when the theme's colours are changed.
        ASSERT_EQ(GetThemeColorSet(dark), 0);
        EXPECT_EQ(box.Color(), dark.EditColor);
    }
    // The box left the manager as it went.
    EXPECT_EQ(SetKelTheme(ktLight), 0);
    ResetStyleManager();
}

TEST(KelComboBoxThemed, SelectedItemFramedInTheListFramelessInTheBox) {
    QWidget form;
    form.resize(300, 300);
    auto* box = new TKelComboBoxThemed(&form);
    box->setGeometry(10, 10, 160, 26);
    box->addItems({"Один", "Два", "Три"});
    box->setCurrentIndex(1);
    SThemeColorSet set;
    set.EditColor = clWhite;
    set.SelectionBorder = clRed;
    // Both ends of the selection's gradient are the same blue, so a pixel inside the selection has
    // one exact colour wherever it is read.
    set.SelectionColor = clBlue;
    set.SelectionColorTo = clBlue;
    set.SelectionTextColor = clWhite;
    box->SetColorSet(set);
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    box->setFocus();
    ASSERT_TRUE(box->hasFocus());

    const QImage field = box->grab().toImage();
    const QRect edit = box->EditRect();
    // The corner is where a frame would show. It is blue and not red, so the closed box fills the
    // selection without drawing its border.
    EXPECT_EQ(field.pixelColor(edit.topLeft()), QColor(Qt::blue));
    EXPECT_EQ(field.pixelColor(edit.center().x(), edit.top() + 1), QColor(Qt::blue));

    box->showPopup();
    QAbstractItemView* view = box->view();
    // The list may appear only some time after showPopup(), so the test waits for it, for at most
    // 20 seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->isVisible(); }, 20000));
    view->setCurrentIndex(view->model()->index(1, 0));
    const QRect item = view->visualRect(view->model()->index(1, 0));
    const QImage list = view->viewport()->grab().toImage();
    // The same item in the open list has the red border at its corner, and the blue fill begins
    // inside it two pixels down.
    EXPECT_EQ(list.pixelColor(item.topLeft()), QColor(Qt::red));
    EXPECT_EQ(list.pixelColor(item.center().x(), item.top() + 2), QColor(Qt::blue));
    const QRect other = view->visualRect(view->model()->index(0, 0));
    // An item that is not selected shows the edit colour just inside its corner, without frame or
    // fill.
    EXPECT_EQ(list.pixelColor(other.topLeft() + QPoint(1, 1)), QColor(Qt::white));
    box->hidePopup();
}

namespace {

// The theme states of the tabs (part 1) as a repaint of the bar draws them, in order.
std::vector<int> TabStatesOfARepaint(FakeThemeLayer& fake, TKelTabBar* bar) {
    fake.calls.clear();
    bar->repaint();
    std::vector<int> states;
    for (const auto& call : fake.calls)
        if (call.part == 1)
            states.push_back(call.state);
    return states;
}

} // namespace

TEST(KelPageControl, WithoutTabsOnlyTheFrame) {
    FakeThemeLayer fake;
    TKelPageControl pages;
    pages.resize(200, 120);
    pages.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pages));
    fake.calls.clear();
    pages.repaint();
    // The bar is a widget of its own and is repainted separately, so a tab drawn by mistake would
    // be recorded as well.
    pages.KelTabBar()->repaint();
    // Without this check the loop below would pass on an empty record.
    ASSERT_FALSE(fake.calls.empty());
    for (const auto& c : fake.calls)
        EXPECT_EQ(c.part, 9);
}

TEST(KelPageControl, TabsOnEverySideDrawnThroughTheThemeSelectedLast) {
    struct Case {
        QTabWidget::TabPosition position;
        ETabSide side;
        unsigned flags;
    };
    const Case cases[] = {
        {QTabWidget::North, tsTop, 0},
        {QTabWidget::South, tsBottom, TKelPageControl::kBottomOrRight},
        {QTabWidget::West, tsLeft, TKelPageControl::kLeftOrRight},
        {QTabWidget::East, tsRight, TKelPageControl::kBottomOrRight | TKelPageControl::kLeftOrRight}};
    for (const Case& c : cases) {
        FakeThemeLayer fake;
        TKelPageControl pages;
        pages.setTabPosition(c.position);
        for (const char* caption : {"Частота", "Мощность", "Модуляция"})
            pages.addTab(new QLabel(caption), caption);
        // The middle tab is selected on purpose. Drawn in index order the states would be 1, 3, 1;
        // the expected 1, 1, 3 shows that the selected tab comes last and so lies over its
        // neighbours.
        pages.setCurrentIndex(1);
        pages.resize(320, 200);
        pages.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&pages));
        EXPECT_EQ(pages.TabOrientation(), int(c.side));
        EXPECT_EQ(pages.OrientationFlags(), c.flags);
        EXPECT_EQ(TabStatesOfARepaint(fake, pages.KelTabBar()), (std::vector<int>{1, 1, 3})) << c.side;
        for (const auto& call : fake.calls)
            EXPECT_EQ(call.side, c.side);
        fake.calls.clear();
        pages.repaint();
        ASSERT_FALSE(fake.calls.empty());
        // Only the first call is checked: the pane comes first, and whatever else is recorded must
        // follow it.
        EXPECT_EQ(fake.calls.front().part, 9);
    }
}

TEST(KelPageControl, HotTabFollowsTheMouse) {
    FakeThemeLayer fake;
    TKelPageControl pages;
    for (const char* caption : {"А", "Б"})
        pages.addTab(new QLabel(caption), caption);
    pages.resize(200, 120);
    pages.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pages));
    TKelTabBar* bar = pages.KelTabBar();
    // The event is sent directly to the bar with no button down, so the test does not move the
    // real pointer.
    QMouseEvent move(QEvent::MouseMove, bar->tabRect(1).center(), bar->mapToGlobal(bar->tabRect(1).center()),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(bar, &move);
    EXPECT_EQ(bar->HotTab(), 1);
    EXPECT_EQ(TabStatesOfARepaint(fake, bar), (std::vector<int>{2, 3})); // the hot one, then the selected
    // With extended theming off the page control must not call the theme layer at all, not even
    // for its pane.
    pages.SetExtendedTheming(false);
    fake.calls.clear();
    pages.repaint();
    EXPECT_TRUE(fake.calls.empty());
}

// A tab that cannot be chosen: drawn in the theme's disabled state (not hot
// under the mouse) and with a dimmed caption.
TEST(KelPageControl, DisabledTabDrawnDisabled) {
    TKelPageControl pages;
    for (const char* caption : {"Частота", "Мощность", "Модуляция"})
        pages.addTab(new QLabel(caption), caption);
    pages.resize(320, 200);
    pages.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pages));
    TKelTabBar* bar = pages.KelTabBar();
    const QRect tab = bar->tabRect(2);
    // Both pictures are taken before the fake layer exists, so they show the real drawing with its
    // dimmed caption.
    const QImage enabled = bar->grab(tab).toImage();
    pages.setTabEnabled(2, false);
    QApplication::processEvents();
    EXPECT_NE(bar->grab(tab).toImage(), enabled);
    FakeThemeLayer fake;
    QTest::mouseMove(bar, tab.center());
    // The first tab is the current one. The order is therefore tab 1 normal, tab 2 disabled
    // although the mouse is over it, and tab 0 selected and drawn last.
    EXPECT_EQ(TabStatesOfARepaint(fake, bar), (std::vector<int>{1, 4, 3}));
}

// Tab brings the keyboard focus to the tab bar, and the bar shows it.
TEST(KelPageControl, FocusedTabBarShowsTheFocus) {
    QWidget form;
    // Created before the page control, because Qt's default tab order follows the order of
    // creation and the Tab key has to lead from here to the bar.
    auto* edit = new QLineEdit(&form);
    auto* pages = new TKelPageControl(&form);
    for (const char* caption : {"Частота", "Мощность"})
        pages->addTab(new QLabel(caption), caption);
    pages->setGeometry(0, 30, 320, 200);
    form.show();
    QApplication::setActiveWindow(&form);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    edit->setFocus();
    TKelTabBar* bar = pages->KelTabBar();
    // Taken while the edit field has the focus, so the focus is what changes between the two
    // pictures.
    const QImage unfocused = bar->grab().toImage();
    QTest::keyClick(edit, Qt::Key_Tab);
    ASSERT_TRUE(bar->hasFocus());
    EXPECT_NE(bar->grab().toImage(), unfocused);
}
