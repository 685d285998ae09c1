// The main window's status bar on an X server of the test's own, connected
// to the simulated generator: on a screen as small as twice the scale on
// 1024 x 768 (512 x 384) every panel and the sweep progress stand whole in
// the window with their texts whole; a text too long for the room is cut
// with "…" and read whole in the panel's tip; with room the panels keep
// their designed widths.
#include "SimMainFixture.h"
#include "XvfbServer.h"
#include "gui/ScreenFit.h"
#include "main/StatusPanelLabel.h"

#include <QProgressBar>
#include <QScreen>
#include <QStatusBar>
#include <QTest>
#include <QToolTip>

namespace {

class StatusBarOnXTest : public SimMainTest {};

QRect Global(const QWidget* w) {
    return QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
}

} // namespace

// Run by the test below at a scale factor.
TEST_F(StatusBarOnXTest, PanelsWholeOnTheScreen) {
    P9K_ONLY_RUN_BY_ITS_WRAPPER("on an X server of its own");
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    Torvel::KeepWindowsOnScreen();
    TestMain& m = Connected();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m));
    ASSERT_TRUE(WaitFor([&] { return m.StatusPanels[3]->text() == QStringLiteral("Подключен"); }));
    const QRect area = m.screen()->availableGeometry();
    const int designed[4] = {90, 215, 110, 108};

    // What of a widget the window and the screen show.
    const auto seen = [&](const QWidget* w) {
        QRect r = Global(w) & area;
        for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget())
            r &= Global(p);
        return r;
    };
    const auto checkWhole = [&](const char* when) {
        SCOPED_TRACE(when);
        QApplication::processEvents();
        std::vector<QRect> taken;
        for (int i = 0; i < 4; ++i) {
            auto* panel = qobject_cast<TStatusPanelLabel*>(m.StatusPanels[i]);
            ASSERT_NE(panel, nullptr) << i;
            EXPECT_EQ(seen(panel), Global(panel))
                << "panel " << i << " \"" << panel->text().toStdString() << "\": " << seen(panel).width()
                << " of " << panel->width() << " px in sight";
            EXPECT_EQ(panel->ShownText(), panel->text()) << "panel " << i;
            EXPECT_GE(panel->contentsRect().width(), panel->fontMetrics().horizontalAdvance(panel->text()))
                << "panel " << i;
            if (area.width() >= 1000) {
                EXPECT_GE(panel->width(), designed[i]) << "panel " << i << " below its designed width";
            }
            for (const QRect& o : taken)
                EXPECT_FALSE(Global(panel).intersects(o)) << "panel " << i << " over another";
            taken.push_back(Global(panel));
        }
        EXPECT_EQ(seen(m.StepProgress), Global(m.StepProgress))
            << "sweep progress: " << seen(m.StepProgress).width() << " of " << m.StepProgress->width();
        EXPECT_EQ(m.StepProgress->width(), 50);
    };
    checkWhole("connected");

    // A host name longer than the status panel's room, as the connection
    // would write it: cut, the rest whole, and the tip under the mouse
    // gives the whole text under the panel's title.
    const QString host = QStringLiteral("IP: signal-generator-of-the-third-laboratory.example.org");
    auto* ip = qobject_cast<TStatusPanelLabel*>(m.StatusPanels[2]);
    ASSERT_NE(ip, nullptr);
    ip->setText(host);
    QApplication::processEvents();
    if (m.width() < 700) {
        ASSERT_TRUE(WaitFor([&] { return ip->ShownText() != host; }));
        EXPECT_TRUE(ip->ShownText().endsWith(QChar(0x2026))) << ip->ShownText().toStdString();
        EXPECT_GE(ip->width(), designed[2]);
        EXPECT_EQ(seen(ip), Global(ip));
        for (int i : {0, 1, 3})
            EXPECT_EQ(qobject_cast<TStatusPanelLabel*>(m.StatusPanels[i])->ShownText(),
                      m.StatusPanels[i]->text())
                << "panel " << i;
        EXPECT_EQ(seen(m.StepProgress), Global(m.StepProgress));
        // Tips show in the active window only.
        m.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&m));
        QTest::mouseMove(ip, ip->rect().center() + QPoint(1, 0));
        QTest::mouseMove(ip, ip->rect().center());
        ASSERT_TRUE(WaitFor([] { return QToolTip::isVisible(); }));
        EXPECT_EQ(QToolTip::text(), ip->toolTip() + QLatin1Char('\n') + host);
    } else {
        checkWhole("a long host name");
    }
}

TEST(MainWindowOnAnXServer, StatusBarTextsWholeOnASmallScreen) {
    p9ktest::RunTestOnScreens(QStringLiteral("StatusBarOnXTest.PanelsWholeOnTheScreen"),
                              {{"1024x768x24", "2"}, {"1600x1000x24", "1"}});
}
