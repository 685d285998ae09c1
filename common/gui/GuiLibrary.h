#pragma once
// Process-wide interface settings (dialog alpha blending, touch screen, large
// icons), the controls' base font and the screen's scale.
#include "gui/KelColor.h"

#include <QList>
#include <QPixmap>
#include <QSize>
#include <QString>
#include <cstdint>

// "Tahoma": the face the controls ask for (fontconfig substitutes it).
QString GetBaseFontName();

// bitmap := image number index of an image list (images of imageSize) drawn
// over the background colour, with the background masked out as transparent.
// An index outside the list leaves the bitmap filled with the background.
void GetBitmapFromImageList(const QList<QPixmap>& images, QSize imageSize, int index, QPixmap& bitmap,
                            TColor background);

void SetAlphaBlendDepth(std::uint8_t level); // initially 242
std::uint8_t GetAlphaBlendDepth();
void SetAlphaBlendState(bool on); // initially false
bool GetAlphaBlendState();
void SetTouchScreenEnabled(bool on); // initially false
bool GetTouchScreenEnabled();
void SetLargeIconsEnabled(bool on); // initially false
bool GetLargeIconsEnabled();

// Logical pixels per inch of the primary screen (96 without a screen).
int GetPPI();
// GetPPI() / 96: 1 at 96 dpi, 1.5 at 144 dpi.
long double GetScreenCoefficient();

// Device pixels to a logical pixel on the sharpest screen (1 without a
// screen): a picture drawn at this scale stays sharp wherever it is shown.
qreal PictureScale();
// A transparent picture of width x height logical pixels, PictureScale()
// device pixels to each; a painter on it draws in logical pixels.
QPixmap ScaledPicture(int width, int height);
// The size of a picture in logical pixels.
QSize PictureSize(const QPixmap& picture);

namespace Torvel {
// Makes GetPPI report ppi instead of the screen's; 0 reads the screen again.
void SetScreenPPIOverride(int ppi);
} // namespace Torvel
