// The "lost link" box closed by Retry while the generator is slow to answer
// the new connection: the window under the box is whole again at once, not
// after the connection. Runs on an X server of the test's own, where a
// closed window's picture stays on the screen until the one under it
// repaints; the screen is read while the program waits for the generator.
#include "SimMainFixture.h"
#include "XvfbServer.h"

#include "core/PromptHook.h"

#include <QAbstractButton>
#include <QDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <atomic>
#include <cstdlib>
#include <string>

namespace {

class LostLinkBoxTest : public SimMainTest {};

const QString kLostLinkBoxText =
    QStringLiteral("Потеряна связь с прибором. Нажмите \"Повтор\" для восстановления.");

// The screen as the X server holds it, in global coordinates.
QImage Screen() {
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
}

} // namespace

// Run by the test below on its X server.
TEST_F(LostLinkBoxTest, TheWindowUnderAClosedBoxRepaintsAtOnce) {
    P9K_ONLY_RUN_BY_ITS_WRAPPER("on an X server of its own");
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string during = dir.filePath(QStringLiteral("during.xwd")).toStdString();
    TestMain& m = Connected();
    ASSERT_TRUE(m.FConnected);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m));
    m.Timer1->setInterval(20);
    QImage before, boxShot;
    QRect boxArea;
    std::atomic<bool> grabbed{false};
    bool asked = false;
    prompts.ReplyWith([&](const Torvel::PromptRequest& r) {
        if (r.text != kLostLinkBoxText || asked)
            return Torvel::DefaultPromptHandler(r);
        asked = true;
        // The notice of the reconnect attempts before the box goes on a
        // timer of its own; had it gone only while the box was up (a slow
        // machine), the window under the box would rightly differ from its
        // picture read here. It is read once the notice has gone.
        EXPECT_TRUE(WaitFor(
            [&] { return m.findChild<QWidget*>(QStringLiteral("ReconnectOverlay")) == nullptr; }, 30000));
        // The window as it is under the box, painted whole.
        m.repaint();
        before = Screen();
        // The generator answers again, each answer coming only once the
        // screen has been read: the program then waits as for a slow one.
        sim->SetWrongSignature(false);
        QTimer::singleShot(0, [&] {
            QWidget* box = QApplication::activeModalWidget();
            ASSERT_NE(box, nullptr);
            ASSERT_TRUE(QTest::qWaitForWindowExposed(box));
            box->repaint();
            boxArea = box->frameGeometry();
            boxShot = Screen();
            sim->SetLogCallback([&](const std::string& line) {
                if (line == "*IDN?" && !grabbed.exchange(true)) {
                    EXPECT_EQ(std::system(("xwd -root -silent -out '" + during + "'").c_str()), 0);
                }
            });
            for (QAbstractButton* b : box->findChildren<QAbstractButton*>()) {
                if (b->property("promptButton").toInt() == Torvel::pbRetry)
                    QTest::mouseClick(b, Qt::LeftButton);
            }
        });
        return Torvel::DefaultPromptHandler(r);
    });
    // The link is cut and the generator no longer the same: the window
    // gives up at once and asks.
    sim->SetWrongSignature(true);
    sim->DropConnections();
    ASSERT_TRUE(WaitFor([&] { return asked && m.FConnected; }, 60000));
    sim->SetLogCallback(nullptr);
    ASSERT_TRUE(grabbed);
    ASSERT_FALSE(boxArea.isEmpty());
    QProcess convert;
    const QString png = dir.filePath(QStringLiteral("during.png"));
    convert.start(QStringLiteral("convert"), {QStringLiteral("xwd:") + QString::fromStdString(during), png});
    ASSERT_TRUE(convert.waitForFinished(30000));
    const QImage shown = QImage(png).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(shown.isNull());
    // Where the box was and the window is: the box's own pixels (those that
    // differ from the window under it) must be gone, the window's back.
    const QRect area = boxArea & m.frameGeometry() & shown.rect();
    ASSERT_GT(area.width() * area.height(), 1000);
    int boxOwn = 0, left = 0, window = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb now = shown.pixel(x, y);
            if (now == before.pixel(x, y))
                ++window;
            if (boxShot.pixel(x, y) != before.pixel(x, y)) {
                ++boxOwn;
                if (now == boxShot.pixel(x, y))
                    ++left;
            }
        }
    const int all = area.width() * area.height();
    ASSERT_GT(boxOwn, all / 10);
    EXPECT_LT(left, boxOwn / 20) << left << " of the box's " << boxOwn << " pixels left on the window";
    EXPECT_GT(window, all * 9 / 10) << window << " of " << all << " pixels show the window";
}

TEST(LostLinkBoxOnAnXServer, TheWindowUnderAClosedBoxRepaintsAtOnce) {
    CXvfbServer x({}, QStringLiteral("1100x800x24"));
    ASSERT_FALSE(x.Display().isEmpty()) << "Xvfb (package xvfb) is needed";
    int exitCode = -1;
    const QString out = p9ktest::RunTestOnDisplay(
        x.Display(), QStringLiteral("LostLinkBoxTest.TheWindowUnderAClosedBoxRepaintsAtOnce"), exitCode);
    EXPECT_EQ(exitCode, 0) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("[  PASSED  ] 1 test"))) << out.toStdString();
}
