// The control gallery, a developer tool, on a screen smaller than its
// controls: the real program opens its window inside the screen and scrolls
// to every control.
#include "TestPaths.h"
#include "XvfbServer.h"

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Runs an X client tool on the display; its output, empty on a failure.
QByteArray RunOn(const QString& display, const QString& program, const QStringList& args) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    p.setProcessEnvironment(env);
    p.start(program, args);
    // A tool that cannot start, runs past 30 seconds, crashes or exits non-zero gives the same
    // empty result, so callers only have to test for emptiness.
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return {};
    return p.readAllStandardOutput();
}

} // namespace

TEST(GalleryOnAnXServer, OpensInsideASmallScreenAndScrollsToItsEnd) {
    constexpr int kScreenW = 1280, kScreenH = 800;
    CXvfbServer x({}, QStringLiteral("%1x%2x24").arg(kScreenW).arg(kScreenH));
    const QString display = x.Display();
    ASSERT_FALSE(display.isEmpty()) << "Xvfb (package xvfb) is needed";
    // Declared after the X server so that it is destroyed first: when an ASSERT returns early, the
    // QProcess destructor kills the program while its display still exists.
    QProcess gallery;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    // An inherited platform such as offscreen would give no X window for xdotool to find.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // An inherited scale factor would enlarge the window and its controls, and the size checks
    // would then depend on who runs the test.
    env.remove(QStringLiteral("QT_SCALE_FACTOR"));
    gallery.setProcessEnvironment(env);
    gallery.start(QString::fromUtf8(P9K_BIN_DIR) + QStringLiteral("/gallery"), {});
    ASSERT_TRUE(gallery.waitForStarted(10000));
    QString window;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // xdotool fails while no window matches, which RunOn turns into an empty string, so
            // the wait polls again. If several windows match, the first id is taken.
            window =
                QString::fromLatin1(RunOn(display, QStringLiteral("xdotool"),
                                          {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                           QStringLiteral("--name"), QStringLiteral("Controls gallery")}))
                    .trimmed()
                    .section(QLatin1Char('\n'), 0, 0);
            return !window.isEmpty();
        },
        60000))
        << "the gallery's window did not show";
    const QString geometry =
        QString::fromLatin1(RunOn(display, QStringLiteral("xdotool"),
                                  {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window}));
    // Reads one KEY=number line, so "WIDTH=1200" gives 1200. A missing key gives -1, which fails
    // the checks below instead of passing as a position of 0.
    auto value = [&](const char* key) {
        for (const QString& line : geometry.split(QLatin1Char('\n')))
            if (line.startsWith(QLatin1String(key) + QLatin1Char('=')))
                return line.section(QLatin1Char('='), 1).toInt();
        return -1;
    };
    const int left = value("X"), top = value("Y"), width = value("WIDTH"), height = value("HEIGHT");
    EXPECT_GE(left, 0);
    EXPECT_GE(top, 0);
    EXPECT_LE(left + width, kScreenW) << "width " << width;
    EXPECT_LE(top + height, kScreenH) << "height " << height;
    // The clicks below are placed 6 pixels from the right edge and 40 from the bottom, so they
    // need a window larger than that.
    ASSERT_GT(width, 100);
    ASSERT_GT(height, 100);

    // Clicks low in the vertical scroll bar page down; the picture changes
    // until the last page shows and then stays.
    auto picture = [&] {
        return RunOn(display, QStringLiteral("xwd"),
                     {QStringLiteral("-id"), window, QStringLiteral("-silent")});
    };
    QByteArray before = picture();
    ASSERT_FALSE(before.isEmpty());
    int pages = 0;
    bool end = false;
    for (int i = 0; i < 60 && !end; ++i) {
        // In a window of 1200 by 700 this clicks at 1194, 660, relative to the window and not the
        // screen.
        RunOn(display, QStringLiteral("xdotool"),
              {QStringLiteral("mousemove"), QStringLiteral("--window"), window, QString::number(width - 6),
               QString::number(height - 40), QStringLiteral("click"), QStringLiteral("1")});
        QByteArray after;
        // The page is drawn after the click: wait for the picture to change.
        const bool moved = QTest::qWaitFor(
            [&] {
                after = picture();
                return after != before;
            },
            1000);
        // A full second without a change counts as the end. A gallery that never scrolls also
        // stops here, with pages still 0, which the first check after the loop catches.
        end = !moved;
        if (moved)
            ++pages;
        before = after;
    }
    EXPECT_GT(pages, 0) << "the gallery did not scroll";
    // Fails when the picture still changed after the sixtieth click.
    EXPECT_TRUE(end) << "no end after " << pages << " pages";
    gallery.terminate();
    gallery.waitForFinished(10000);
}
