// Pictures drawn for the screen's scale: the connection dialog's image
// lists and its progress and result pages hold pictures with the screen's
// device pixels, and a button shows its picture pixel for pixel. The test
// program runs these once more at the scales 1.5 and 2 (see
// tests/CMakeLists.txt), where a picture of fewer pixels (a small bitmap of
// the platform style) would be blown up and blurred.
#include "buttons/KelButton.h"
#include "connect/FrameAddress.h"
#include "connect/FrameConnection.h"
#include "connect/FrameError.h"
#include "controls/KelImageList.h"
#include "gui/GuiLibrary.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

TEST(ScaledPictures, TheConnectionDialogsImageListsHaveTheScreensPixels) {
    const qreal dpr = qApp->devicePixelRatio();
    EXPECT_EQ(PictureScale(), dpr);
    TFrameAddress frame(nullptr);
    for (const TImageList* list : {frame.TBImageList2, frame.ImageListPopupMenu}) {
        ASSERT_GT(list->Count(), 0);
        for (int i = 0; i < list->Count(); ++i) {
            const QPixmap pm = list->Picture(i);
            EXPECT_EQ(pm.devicePixelRatio(), dpr) << list->Width() << " " << i;
            EXPECT_EQ(PictureSize(pm), QSize(list->Width(), list->Height())) << i;
            EXPECT_EQ(pm.size(), QSize(list->Width(), list->Height()) * dpr) << i;
        }
    }
}

// The pictures of the progress page (the computer and the instrument) and
// of the result page (failure, success) fill their places with the
// screen's device pixels.
TEST(ScaledPictures, TheProgressAndResultPagesPicturesHaveTheScreensPixels) {
    const qreal dpr = qApp->devicePixelRatio();
    TFrameConnection progress(nullptr);
    TFrameError result(nullptr);
    const struct {
        const char* name;
        const QLabel* label;
        QSize size;
    } pictures[] = {{"computer", progress.Image2, {48, 48}},
                    {"instrument", progress.Image1, {48, 48}},
                    {"failure", result.Image1, {32, 32}},
                    {"success", result.Image2, {32, 32}}};
    for (const auto& p : pictures) {
        SCOPED_TRACE(p.name);
        const QPixmap pm = p.label->pixmap();
        EXPECT_EQ(pm.devicePixelRatio(), dpr);
        EXPECT_EQ(pm.size(), p.size * dpr);
    }
}

// A button without a caption shows the list's picture in its middle, each
// opaque pixel of the picture on one pixel of the screen.
TEST(ScaledPictures, AButtonShowsItsPicturePixelForPixel) {
    TFrameAddress frame(nullptr);
    QWidget form;
    form.resize(100, 100);
    auto* b = new TKelButton(&form);
    b->setGeometry(10, 10, 28, 28);
    b->SetImageList(frame.TBImageList2);
    b->SetImageIndex(0);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    const QImage shot = b->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const QImage pic = frame.TBImageList2->Picture(0).toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(shot.width(), qRound(28 * shot.devicePixelRatio()));
    const QPoint at((shot.width() - pic.width()) / 2, (shot.height() - pic.height()) / 2);
    int opaque = 0, same = 0;
    for (int y = 0; y < pic.height(); ++y)
        for (int x = 0; x < pic.width(); ++x) {
            const QRgb p = pic.pixel(x, y);
            if (qAlpha(p) < 255)
                continue;
            ++opaque;
            same += (shot.pixel(at + QPoint(x, y)) | 0xFF000000u) == p;
        }
    ASSERT_GT(opaque, 20);
    EXPECT_GE(same, opaque * 98 / 100) << same << " of " << opaque;
}

TEST(ScaledPictures, APictureDrawnAtFirstUseIsDrawnOnceAndFittedAsAnAddedOne) {
    QPixmap large(32, 32);
    large.fill(QColor(0xD8, 0x40, 0x30));
    TImageList list(16, 16);
    const int added = list.Add(large);
    int drawn = 0;
    const int later = list.AddDrawn([&] {
        ++drawn;
        return large;
    });
    EXPECT_EQ(later, added + 1);
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(drawn, 0);
    const QImage first = list.Picture(later).toImage();
    EXPECT_EQ(drawn, 1);
    EXPECT_EQ(first, list.Picture(added).toImage());
    EXPECT_EQ(first.size(), QSize(16, 16));
    EXPECT_EQ(list.Picture(later).toImage(), first);
    EXPECT_EQ(drawn, 1);
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
}
