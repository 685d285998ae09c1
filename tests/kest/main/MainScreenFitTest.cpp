// The main window at large scale factors on a 1600 x 1000 screen (at 2 it
// is 800 x 500 of the window's pixels): it opens inside the screen with its
// menu, toolbar and status bar in reach. The window runs in a copy of this
// program on an X server of the test's own.
#include "MainFixture.h"
#include "XvfbServer.h"
#include "gui/ScreenFit.h"
#include "theme/KelStylers.h"

#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>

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
