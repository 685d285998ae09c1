// The main window at large scale factors on a 1600 x 1000 screen (at 2 it
// is 800 x 500 of the window's pixels): it opens inside the screen with its
// menu, toolbar and status bar in reach; and its pages' command buttons stay
// whole at its least size and fitted to a small screen. The window runs in a
// copy of this program on an X server of the test's own.
#include "MainFixture.h"
#include "XvfbServer.h"
#include "gui/ScreenFit.h"
#include "theme/KelStylers.h"

#include "buttons/KelButton.h"
#include "buttons/ScrollButton.h"
#include "controls/KelListView.h"

#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>
#include <set>

namespace {

class ScreenFitTest : public MainWindowTest {};

QRect OnScreen(const QWidget* w) {
    return QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
}

} // namespace

// Run by the test below at a scale factor.
TEST_F(ScreenFitTest, DISABLED_OnTheScreenAtTheScale) {
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    // As the program's application object does from its start.
    Torvel::KeepWindowsOnScreen();
    TestMain& m = Shown();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m));
    const QRect area = m.screen()->availableGeometry();
    const QRect frame = m.frameGeometry();
    EXPECT_TRUE(area.contains(frame)) << frame.x() << ',' << frame.y() << ' ' << frame.width() << 'x'
                                      << frame.height() << " on " << area.width() << 'x' << area.height();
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
TEST_F(ScreenFitTest, DISABLED_PageCommandsWhole) {
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    Torvel::KeepWindowsOnScreen();
    TestMain& m = Shown();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m));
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

TEST(MainWindowOnAnXServer, PageCommandsStayWholeAtTheLeastSizeAndOnASmallScreen) {
    p9ktest::RunTestOnScreens(QStringLiteral("ScreenFitTest.DISABLED_PageCommandsWhole"),
                              {{"1600x1000x24", "1"}, {"1920x1080x24", "2"}});
}

TEST(MainWindowOnAnXServer, OpensInsideTheScreenAtLargeScaleFactors) {
    for (const char* scale : {"1.5", "2"}) {
        SCOPED_TRACE(scale);
        CXvfbServer x({}, QStringLiteral("1600x1000x24"));
        ASSERT_FALSE(x.Display().isEmpty()) << "Xvfb (package xvfb) is needed";
        QProcessEnvironment env;
        env.insert(QStringLiteral("QT_SCALE_FACTOR"), QLatin1String(scale));
        int exitCode = -1;
        const QString out = p9ktest::RunTestOnDisplay(
            x.Display(), QStringLiteral("ScreenFitTest.DISABLED_OnTheScreenAtTheScale"), exitCode, env);
        EXPECT_EQ(exitCode, 0) << out.toStdString();
        EXPECT_TRUE(out.contains(QStringLiteral("[  PASSED  ] 1 test"))) << out.toStdString();
    }
}
