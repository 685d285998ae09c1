/*
 * Checks the arithmetic on TColor values, the look-up of system colours in the application's
 * palette, the conversions to and from QColor, and the interface settings with the bitmaps cut
 * from image lists. Expected values are mostly worked out by hand; the readable text colours are
 * judged by a separate contrast helper. The palette, the settings and the screen PPI belong to the
 * whole process, so a test that changes them puts them back at its end. The palette and pixmap
 * tests need a running QApplication.
 */
#include "gui/GuiLibrary.h"
#include "gui/KelColor.h"
#include "Contrast.h"

#include <QApplication>
#include <QPainter>
#include <QPalette>
#include <gtest/gtest.h>

namespace {

TEST(KelColor, BrightContrastAndBrightness) {
    const TColor grey = RGBColor(128, 128, 128);
    // The percentage scales each channel: 128 * 1.5 = 192. Results are cut off at 255, as 250 *
    // 1.1 = 275 shows, and fractions are dropped, as 3 * 0.5 = 1.5 gives 1.
    const struct {
        TColor color;
        int percent;
        TColor expected;
    } bright[] = {
        {grey, 50, RGBColor(192, 192, 192)},
        {grey, -100, clBlack},
        {grey, 200, clWhite},
        {grey, 0, grey},
        {RGBColor(10, 100, 250), 10, RGBColor(11, 110, 255)},
        {RGBColor(200, 100, 3), -50, RGBColor(100, 50, 1)},
    };
    for (const auto& c : bright)
        EXPECT_EQ(BrightColor(c.color, static_cast<std::int16_t>(c.percent)), c.expected) << c.percent;
    EXPECT_EQ(ContrastColor(grey, 300), clWhite);
    EXPECT_EQ(ContrastColor(grey, -300), clBlack);
    // Contrast adds the same amount to each channel instead of scaling: 10 + 10, 20 + 10, and 250
    // + 10 cut off at 255.
    EXPECT_EQ(ContrastColor(RGBColor(10, 20, 250), 10), RGBColor(20, 30, 255));
    // The plain mean of the channels, without weights for the eye: 255 / 3 = 85.
    EXPECT_EQ(ColorBrightness(clRed), 85);
    EXPECT_EQ(ColorBrightness(clWhite), 255);
    // A system colour is not resolved: only its low bytes count.
    EXPECT_EQ(ColorBrightness(clBtnFace), (15 + 0 + 0) / 3);
    // The result never carries a high byte, even from a marker value.
    EXPECT_EQ(BrightColor(clNone, 0) & TColor(0xFF000000u), 0);
}

// Expected contrasts by the WCAG 2 formula of the tests' own helper.
TEST(KelColor, ReadableTextColourKeepsItsSideAndReachesTheRatio) {
    // Hexadecimal colours are written blue, green, red: 0x1ECBB0 has red 0xB0, green 0xCB and blue
    // 0x1E. In the row asking for 4.5 the text is lighter than its face, but even white reaches
    // only about 4.2, so the other side is taken: black gives about 5.
    const struct {
        TColor text, face;
        double ratio;
        TColor expected; // clNone: moved until it reads at the ratio
        int direction;   // +1 every channel at least as light, -1 as dark
    } cases[] = {
        {0x1ECBB0, 0x7B7B7B, 3.0, clNone, +1}, // yellow-green on mid grey: lighter
        {0xF1CAA3, 0x7B7B7B, 3.0, clNone, +1}, // light blue on mid grey: lighter
        {0x17A28D, clWhite, 3.0, clNone, -1},  // olive on white: darker
        {0x2B48D2, clWhite, 3.0, 0x2B48D2, 0}, // reads already: unchanged
        {clBlack, clWhite, 21.0, clBlack, 0},  // the most there is
        {0x9A9A9A, 0x7B7B7B, 4.5, clBlack, 0}, // white on its side reads 4.2: black
        {0x505050, 0x7B7B7B, 3.0, clNone, -1}, // darker than the face: darker still
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.text << " on " << c.face);
        const TColor r = ReadableTextColor(c.text, c.face, c.ratio);
        // Rebuilt channel by channel because QRgb keeps red and blue in the opposite order to
        // TColor.
        const QRgb rq = qRgb(GetRValue(r), GetGValue(r), GetBValue(r));
        const QRgb fq = qRgb(GetRValue(c.face), GetGValue(c.face), GetBValue(c.face));
        if (c.expected != clNone) {
            EXPECT_EQ(r, c.expected);
            continue;
        }
        EXPECT_GE(p9ktest::Contrast(rq, fq), c.ratio);
        // The upper bound catches a jump straight to black or white, which would pass the check
        // before it.
        EXPECT_LT(p9ktest::Contrast(rq, fq), c.ratio + 0.05); // no further than needed
        // The direction turns one comparison into two: with +1 a channel may not fall below the
        // original text's, with -1 it may not rise above it.
        for (auto channel : {GetRValue, GetGValue, GetBValue})
            EXPECT_GE(c.direction * (channel(r) - channel(c.text)), 0);
    }
}

TEST(KelColor, SystemColoursComeFromTheApplicationPalette) {
    const QPalette saved = QApplication::palette();
    QPalette pal = saved;
    pal.setColor(QPalette::Button, QColor(10, 20, 30));
    pal.setColor(QPalette::Highlight, QColor(0, 120, 215));
    pal.setColor(QPalette::Text, QColor(1, 2, 3));
    QApplication::setPalette(pal);
    EXPECT_EQ(ColorToRGB(clBtnFace), RGBColor(10, 20, 30));
    EXPECT_EQ(ColorToRGB(clHighlight), RGBColor(0, 120, 215));
    // The window text colour comes from the palette's Text role, the one set above, not from
    // WindowText.
    EXPECT_EQ(ColorToRGB(clWindowText), RGBColor(1, 2, 3));
    EXPECT_EQ(ColorToRGB(clRed), clRed);
    // Here the system colour is resolved before the arithmetic: (10, 20, 30) doubled.
    // ColorBrightness, by contrast, works on the unresolved value.
    EXPECT_EQ(BrightColor(clBtnFace, 100), RGBColor(20, 40, 60));
    EXPECT_EQ(ContrastColor(clBtnFace, 5), RGBColor(15, 25, 35));
    EXPECT_EQ(TColorToQColor(clBtnFace), QColor(10, 20, 30));
    // Later tests in the same process would otherwise see the altered colours.
    QApplication::setPalette(saved);
}

TEST(KelColor, QColorConversions) {
    EXPECT_EQ(TColorToQColor(RGBColor(1, 2, 3)), QColor(1, 2, 3));
    // Red sits in the lowest byte: 0xFF is red 255, 0x80 green 128 and 0x00 blue 0.
    EXPECT_EQ(TColorToQColor(0x0080FF), QColor(255, 128, 0));
    EXPECT_EQ(TColorToQColor(clNone).alpha(), 0);
    EXPECT_EQ(QColorToTColor(QColor(255, 128, 0)), 0x0080FF);
    // An invalid colour and a fully transparent one both become clNone, since TColor has no alpha
    // to carry them.
    EXPECT_EQ(QColorToTColor(QColor()), clNone);
    EXPECT_EQ(QColorToTColor(QColor(Qt::transparent)), clNone);
}

TEST(GuiLibrary, InterfaceSettingsAndScreenScale) {
    // The starting values hold only if nothing in the process has changed them before, which is
    // why this test restores what it sets.
    EXPECT_EQ(GetBaseFontName(), QStringLiteral("Tahoma"));
    EXPECT_EQ(GetAlphaBlendDepth(), 242);
    EXPECT_FALSE(GetAlphaBlendState());
    EXPECT_FALSE(GetTouchScreenEnabled());
    EXPECT_FALSE(GetLargeIconsEnabled());
    SetAlphaBlendDepth(200);
    SetLargeIconsEnabled(true);
    EXPECT_EQ(GetAlphaBlendDepth(), 200);
    EXPECT_TRUE(GetLargeIconsEnabled());
    SetAlphaBlendDepth(242);
    SetLargeIconsEnabled(false);

    // The coefficient is the PPI over 96: 120 / 96 = 1.25 and 144 / 96 = 1.5.
    for (const auto& [ppi, coefficient] : {std::pair{96, 1.0L}, {120, 1.25L}, {144, 1.5L}}) {
        Torvel::SetScreenPPIOverride(ppi);
        EXPECT_EQ(GetPPI(), ppi);
        EXPECT_NEAR(static_cast<double>(GetScreenCoefficient()), static_cast<double>(coefficient), 1e-15);
    }
    // Zero ends the override, and the value then comes from the screen again; the test can only
    // ask that it is positive.
    Torvel::SetScreenPPIOverride(0);
    EXPECT_GT(GetPPI(), 0);
}

TEST(GuiLibrary, BitmapFromImageListMasksTheBackground) {
    QPixmap icon(4, 4);
    icon.fill(Qt::transparent);
    {
        // The block ends the painter before the pixmap is copied into the list; a pixmap should
        // not be copied while it is being painted on.
        QPainter p(&icon);
        p.fillRect(0, 0, 2, 2, QColor(255, 0, 0));
    }
    // The null pixmap takes index 0, so the call with index 1 also shows that entries are counted
    // from 0.
    const QList<QPixmap> images{QPixmap(), icon};
    QPixmap bitmap;
    GetBitmapFromImageList(images, QSize(4, 4), 1, bitmap, clLime);
    ASSERT_EQ(bitmap.size(), QSize(4, 4));
    const QImage img = bitmap.toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(img.pixelColor(0, 0), QColor(255, 0, 0));
    EXPECT_EQ(img.pixelColor(3, 3).alpha(), 0); // background is transparent
    // Index 7 is past the two entries. Pixel (1, 1) was red after the call before, so its alpha of
    // 0 shows that the old picture was cleared and not left standing.
    GetBitmapFromImageList(images, QSize(4, 4), 7, bitmap, clLime);
    EXPECT_EQ(bitmap.toImage().convertToFormat(QImage::Format_ARGB32).pixelColor(1, 1).alpha(), 0);
}

} // namespace
