// The message boxes' pictures on an X server of the test's own at scales 1
// and 2, as the prompt hook shows a box: drawn in the screen's own pixels,
// not a small bitmap blown up into blocks.
#include "ShownDialog.h"
#include "XvfbServer.h"
#include "core/KelMessageBox.h"
#include "core/PromptHook.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace messageboxicon {

// The share of the picture's 2 x 2 squares of pixels, among those not
// wholly transparent, whose four pixels are alike: near 1 for a picture
// doubled into blocks, well below for one drawn at the screen's pixels.
double AlikeSquares(const QImage& image) {
    int squares = 0, alike = 0;
    for (int y = 0; y + 1 < image.height(); y += 2)
        for (int x = 0; x + 1 < image.width(); x += 2) {
            const QRgb a = image.pixel(x, y);
            const QRgb b = image.pixel(x + 1, y), c = image.pixel(x, y + 1), d = image.pixel(x + 1, y + 1);
            if (qAlpha(a) == 0 && qAlpha(b) == 0 && qAlpha(c) == 0 && qAlpha(d) == 0)
                continue;
            ++squares;
            if (a == b && a == c && a == d)
                ++alike;
        }
    return squares ? double(alike) / squares : 1.0;
}

// Run by the test below in a copy of this program on its own X server.
TEST(MessageBoxIconOnAnXServer, PicturesInTheScreensPixels) {
    P9K_ONLY_RUN_BY_ITS_WRAPPER("on an X server of its own");
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    const qreal ratio = qApp->devicePixelRatio();
    for (unsigned flags : {unsigned(MB_YESNO | MB_ICONQUESTION), unsigned(MB_OK | MB_ICONERROR),
                           unsigned(MB_OK | MB_ICONWARNING), unsigned(MB_OK | MB_ICONINFORMATION)}) {
        SCOPED_TRACE(flags);
        const auto open = [&] {
            (void)KelMessageBox(nullptr, QStringLiteral("Текст"), QStringLiteral("Заголовок"), flags);
        };
        p9ktest::LookAtModal<QMessageBox>(open, [&](QMessageBox* box) {
            auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgboxex_icon_label"));
            ASSERT_NE(label, nullptr);
            const int side = box->style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, box);
            const QPixmap shown = label->pixmap();
            EXPECT_EQ(shown.deviceIndependentSize().toSize(), QSize(side, side));
            EXPECT_EQ(shown.size(), QSize(side, side) * ratio) << "not in the screen's pixels";
            // What the screen shows of it.
            const QImage screen = label->grab().toImage();
            if (ratio >= 2) {
                EXPECT_LT(AlikeSquares(screen), 0.9) << "a picture doubled into blocks";
            }
        });
    }
}

TEST(MessageBoxIconOnAnXServer, TheBoxesPicturesAreDrawnInTheScreensPixels) {
    p9ktest::RunTestOnScreens(QStringLiteral("MessageBoxIconOnAnXServer.PicturesInTheScreensPixels"),
                              {{"1600x1000x24", "1"}, {"3200x2000x24", "2"}});
}

} // namespace messageboxicon
