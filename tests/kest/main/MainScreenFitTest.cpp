// The main window at large scale factors on a 1600 x 1000 screen (at 2 it
// is 800 x 500 of the window's pixels): it opens inside the screen with its
// menu, toolbar and status bar in reach; and its pages' command buttons stay
// whole at its least size and fitted to a small screen. The window runs in a
// copy of this program on an X server of the test's own.
#include "MainFixture.h"
#include "ScrollBarLook.h"
#include "XvfbServer.h"
#include "gui/ScreenFit.h"
#include "theme/KelShader.h"
#include "theme/KelStyleManager.h"
#include "theme/KelStylers.h"

#include "buttons/KelButton.h"
#include "buttons/ScrollButton.h"
#include "controls/KelComponentBase.h"
#include "controls/KelListView.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QLabel>
#include <QMenuBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QScreen>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>
#include <set>

namespace {

class ScreenFitTest : public MainWindowTest {
protected:
    // The window shown on the test's X server and fitted to its screen, as
    // the program's application object fits every window from its start;
    // null, with a failure, where it could not be.
    TestMain* ShownOnTheServer() {
        EXPECT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
        if (QGuiApplication::platformName() != QStringLiteral("xcb"))
            return nullptr;
        Torvel::KeepWindowsOnScreen();
        TestMain& m = Shown();
        const bool exposed = QTest::qWaitForWindowExposed(&m);
        EXPECT_TRUE(exposed);
        return exposed ? &m : nullptr;
    }
};

QRect OnScreen(const QWidget* w) {
    return QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
}

} // namespace

// Run by the test below at a scale factor.
TEST_F(ScreenFitTest, OnTheScreenAtTheScale) {
    P9K_ONLY_RUN_BY_ITS_WRAPPER("on an X server of its own");
    TestMain* shown = ShownOnTheServer();
    ASSERT_NE(shown, nullptr);
    TestMain& m = *shown;
    const QRect area = m.screen()->availableGeometry();
    const QRect frame = m.frameGeometry();
    EXPECT_TRUE(area.contains(frame)) << frame.x() << ',' << frame.y() << ' ' << frame.width() << 'x'
                                      << frame.height() << " on " << area.width() << 'x' << area.height();
    // And in the X server's own pixels, which the window's are rounded to.
    EXPECT_EQ(p9ktest::XWindowOffScreen(m.winId()), "");
    for (const QWidget* w :
         std::initializer_list<const QWidget*>{m.menuBar(), m.DeviceActionsTB, m.StatusBar})
        EXPECT_TRUE(area.intersects(OnScreen(w)) && OnScreen(w).top() >= area.top() &&
                    OnScreen(w).bottom() <= area.bottom())
            << w->metaObject()->className();
}

// Run by the test below: the profile and list pages' command buttons in a
// window at its least size (scale 1) or fitted to a small screen (scale 2).
// Every button shown stands whole (28 x 28) beside its list, over no other
// button and under no scroll band; one out of sight has a band beside the
// list that brings it in.
TEST_F(ScreenFitTest, PageCommandsWhole) {
    P9K_ONLY_RUN_BY_ITS_WRAPPER("on an X server of its own");
    TestMain* shown = ShownOnTheServer();
    ASSERT_NE(shown, nullptr);
    TestMain& m = *shown;
    if (m.screen()->availableGeometry().height() >= m.minimumHeight() + 100) {
        m.resize(m.minimumSize());
        ASSERT_TRUE(QTest::qWaitFor([&] { return m.size() == QSize(990, 590); }, 5000));
    }
    const auto global = [](const QWidget* w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); };
    const auto seen = [&](const QWidget* w) {
        QRect r = global(w);
        for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget())
            r &= global(p);
        return w->isVisible() ? r : QRect();
    };
    const struct {
        const char* name;
        QWidget* page;
        const QWidget* list;
        std::vector<TKelButton*> buttons;
    } pages[] = {{"profiles",
                  m.ParamSheet,
                  m.ProfLV,
                  {m.AddProfileB, m.UpdateProfileB, m.EditProfileCommentB, m.DeleteProfileB, m.ApplyProfileB,
                   m.NewProdileListB, m.OpenProfileListB, m.SaveProfileListB}},
                 {"list",
                  m.PointListSheet,
                  m.ListLV,
                  {m.NewListB, m.OpenListB, m.OpenAddListB, m.SaveListB, m.AddLineB, m.EditLineB,
                   m.DeleteLineB, m.UpLineB, m.DownLineB}}};
    for (const auto& page : pages) {
        SCOPED_TRACE(page.name);
        m.PageControl->setCurrentWidget(page.page);
        ASSERT_TRUE(QTest::qWaitFor([&] { return page.list->isVisible(); }, 5000));
        std::set<int> all;
        for (const bool down : {true, false})
            for (int click = 0; click < 20; ++click) {
                const QRect pane = global(page.list);
                std::vector<QRect> bands;
                TScrollButton* next = nullptr;
                for (TScrollButton* b : page.page->findChildren<TScrollButton*>())
                    if (b->isVisible()) {
                        bands.push_back(global(b));
                        if ((global(b).center().y() > pane.center().y()) == down)
                            next = b;
                    }
                std::vector<QRect> shown;
                for (int i = 0; i < int(page.buttons.size()); ++i) {
                    const QRect r = seen(page.buttons[size_t(i)]);
                    if (r.isEmpty())
                        continue;
                    EXPECT_EQ(r.size(), QSize(28, 28)) << "button " << i << " cut or squashed";
                    EXPECT_GE(r.top(), pane.top()) << "button " << i;
                    EXPECT_LE(r.bottom(), pane.bottom()) << "button " << i;
                    for (const QRect& o : shown)
                        EXPECT_FALSE(r.intersects(o)) << "button " << i << " over another";
                    for (const QRect& band : bands)
                        EXPECT_FALSE(r.intersects(band)) << "button " << i << " under a scroll band";
                    shown.push_back(r);
                    all.insert(i);
                }
                EXPECT_FALSE(shown.empty());
                if (!next)
                    break;
                QTest::mouseClick(next, Qt::LeftButton, {}, next->rect().center());
            }
        EXPECT_EQ(all.size(), page.buttons.size()) << "not every button could be brought in";
    }
}

// Run by the test below: every control of the window's panels (buttons,
// editors, choices, lists, tabs, value displays) can be brought into sight
// on the screen the window is fitted to, by the window's own scrolling, as
// much of it as shows where the panels have the room their layout needs; on
// a screen with room the window shows no scroll bar.
TEST_F(ScreenFitTest, EveryControlReachable) {
    P9K_ONLY_RUN_BY_ITS_WRAPPER("on an X server of its own");
    TestMain* shown = ShownOnTheServer();
    ASSERT_NE(shown, nullptr);
    TestMain& m = *shown;
    const QRect area = m.screen()->availableGeometry();
    QWidget* content = m.PanelScroll ? m.PanelScroll->widget() : m.centralWidget();
    QWidget* view = m.PanelScroll ? m.PanelScroll->viewport() : m.centralWidget();
    const QSize fitted = m.size();
    if (m.PanelScroll && area.width() >= 990 && area.height() >= 590) {
        EXPECT_FALSE(m.PanelScroll->horizontalScrollBar()->isVisible());
        EXPECT_FALSE(m.PanelScroll->verticalScrollBar()->isVisible());
    }
    const auto global = [](const QWidget* w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); };
    // From 960 x 540 (twice the scale on 1920 x 1080) no sideways scroll
    // bar, and every badge of the indicator strip whole within the strip.
    if (m.PanelScroll && area.width() >= 960 && area.height() >= 540) {
        EXPECT_FALSE(m.PanelScroll->horizontalScrollBar()->isVisible());
        for (const QLabel* badge : m.IndicatorPanel->findChildren<QLabel*>())
            if (badge->isVisible() && !badge->pixmap().isNull()) {
                const QSize picture = badge->pixmap().deviceIndependentSize().toSize();
                EXPECT_GE(badge->width(), picture.width()) << badge->objectName().toStdString() << " cut";
                EXPECT_TRUE(global(m.IndicatorPanel).contains(global(badge)))
                    << badge->objectName().toStdString() << " past the strip";
            }
    }
    // The part of it in sight, in its own coordinates: within its parents
    // and, with `screen`, on the screen.
    const auto seen = [&](const QWidget* w, bool screen) {
        QRect r = screen ? global(w) & area : global(w);
        for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget())
            r &= global(p);
        return r.translated(-global(w).topLeft());
    };
    const auto isControl = [](const QWidget* w) {
        return qobject_cast<const TKelComponentBase*>(w) || qobject_cast<const QAbstractButton*>(w) ||
               qobject_cast<const QTabBar*>(w) || qobject_cast<const QAbstractItemView*>(w) ||
               w->inherits("TKelLabel");
    };
    // The panels given the room their layout needs: what shows there.
    const QSize need = content->minimumSizeHint().expandedTo(content->minimumSize());
    const QSize room = m.PanelScroll ? m.PanelScroll->maximumViewportSize() : view->size();
    m.resize(m.size() + (need - room).expandedTo(QSize(0, 0)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return content->size() == need.expandedTo(room); }));
    std::vector<std::pair<QWidget*, QRect>> controls;
    for (QWidget* w : content->findChildren<QWidget*>())
        if (isControl(w) && w->isVisible() && !seen(w, false).isEmpty())
            controls.emplace_back(w, seen(w, false));
    ASSERT_GT(controls.size(), 20u);

    // Back on the screen: each one as much in sight once brought in as the
    // window's room shows of it.
    m.resize(fitted);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m.size() == fitted; }));
    EXPECT_TRUE(area.contains(m.frameGeometry()));
    int unseen = 0;
    for (const auto& [w, shown] : controls) {
        if (m.PanelScroll)
            m.PanelScroll->ensureWidgetVisible(w, 0, 0);
        QCoreApplication::processEvents();
        const QRect now = seen(w, true);
        const QSize most = shown.size().boundedTo(view->size());
        if ((now.width() < most.width() || now.height() < most.height()) && ++unseen <= 10)
            ADD_FAILURE() << w->metaObject()->className() << ' ' << w->objectName().toStdString() << " shows "
                          << now.width() << 'x' << now.height() << " of " << most.width() << 'x'
                          << most.height();
    }
    EXPECT_EQ(unseen, 0) << "of " << controls.size();
}

// Run by the test below: the window's own scroll bars (over its panels, on a
// screen smaller than they need) drawn as the package's controls draw theirs
// in the theme, as started and after each choice of theme in the menu: pixel
// for pixel as a scroll bar of the same size and place on a panel styled in
// that theme, the way the control gallery styles its columns; and with a
// thumb that stands out from its groove by at least 3:1.
TEST_F(ScreenFitTest, ScrollBarsInTheTheme) {
    P9K_ONLY_RUN_BY_ITS_WRAPPER("on an X server of its own");
    TestMain* shown = ShownOnTheServer();
    ASSERT_NE(shown, nullptr);
    TestMain& m = *shown;
    ASSERT_NE(m.PanelScroll, nullptr);
    for (QAction* theme : {static_cast<QAction*>(nullptr), m.LightThemeMI, m.DarkThemeMI}) {
        SCOPED_TRACE(theme ? theme->text().toStdString() : "as started");
        if (theme) {
            ASSERT_NO_FATAL_FAILURE(ChooseThemeInMenu(m, theme));
        }
        const bool dark = m.DarkThemeMI->isChecked();
        TKelShader model;
        auto* app = new TKelAppStyler(&model, KelThemeStyle(dark ? ktDark : ktLight));
        auto* styler = new TKelFormStyler(&model);
        styler->SetAppStyle(app);
        styler->ApplyStyle();
        model.SetComponentStyle(app->Style());
        model.SetShaderType(stPanel);
        for (QScrollBar* bar : {m.PanelScroll->verticalScrollBar(), m.PanelScroll->horizontalScrollBar()}) {
            SCOPED_TRACE(bar->orientation() == Qt::Vertical ? "vertical" : "horizontal");
            ASSERT_TRUE(bar->isVisible());
            const p9ktest::ScrollBarColours look = p9ktest::ScrollBarColoursOf(bar);
            EXPECT_GE(look.contrast, 3.0) << "thumb " << QColor(look.thumb).name().toStdString() << " on "
                                          << QColor(look.groove).name().toStdString();
            auto* same = new QScrollBar(bar->orientation(), &model);
            same->setRange(bar->minimum(), bar->maximum());
            same->setPageStep(bar->pageStep());
            same->setValue(bar->value());
            same->setGeometry(QRect(QPoint(0, 0), bar->size()));
            model.resize(bar->size());
            const QImage want = same->grab().toImage().convertToFormat(QImage::Format_RGB32);
            const QImage got = bar->grab().toImage().convertToFormat(QImage::Format_RGB32);
            ASSERT_EQ(got.size(), want.size());
            int differ = 0;
            QRgb gotAt = 0, wantAt = 0;
            for (int y = 0; y < got.height(); ++y)
                for (int x = 0; x < got.width(); ++x)
                    if (got.pixel(x, y) != want.pixel(x, y) && differ++ == 0) {
                        gotAt = got.pixel(x, y);
                        wantAt = want.pixel(x, y);
                    }
            EXPECT_EQ(differ, 0) << "of " << got.width() * got.height() << " pixels; first "
                                 << QColor(gotAt).name().toStdString() << " for "
                                 << QColor(wantAt).name().toStdString();
            delete same;
        }
    }
}

TEST(MainWindowOnAnXServer, ScrollBarsOverThePanelsTakeTheTheme) {
    p9ktest::RunTestOnScreens(QStringLiteral("ScreenFitTest.ScrollBarsInTheTheme"), {{"1024x768x24", "2"}});
}

TEST(MainWindowOnAnXServer, EveryControlReachableOnAScreenSmallerThanTheWindow) {
    p9ktest::RunTestOnScreens(QStringLiteral("ScreenFitTest.EveryControlReachable"),
                              {{"1024x768x24", "2"}, {"1920x1080x24", "2"}, {"1600x1000x24", "1"}});
}

TEST(MainWindowOnAnXServer, PageCommandsStayWholeAtTheLeastSizeAndOnASmallScreen) {
    p9ktest::RunTestOnScreens(QStringLiteral("ScreenFitTest.PageCommandsWhole"),
                              {{"1600x1000x24", "1"}, {"1920x1080x24", "2"}});
}

TEST(MainWindowOnAnXServer, OpensInsideTheScreenAtLargeScaleFactors) {
    for (const char* scale : {"1", "1.5", "2"}) {
        SCOPED_TRACE(scale);
        CXvfbServer x({}, QStringLiteral("1600x1000x24"));
        ASSERT_FALSE(x.Display().isEmpty()) << "Xvfb (package xvfb) is needed";
        QProcessEnvironment env;
        env.insert(QStringLiteral("QT_SCALE_FACTOR"), QLatin1String(scale));
        int exitCode = -1;
        const QString out = p9ktest::RunTestOnDisplay(
            x.Display(), QStringLiteral("ScreenFitTest.OnTheScreenAtTheScale"), exitCode, env);
        EXPECT_EQ(exitCode, 0) << out.toStdString();
        EXPECT_TRUE(out.contains(QStringLiteral("[  PASSED  ] 1 test"))) << out.toStdString();
    }
}
