#pragma once
// Themed button painting: the glyph-and-caption layout of the standard
// bitmap and speed buttons, their drawing, and one themed button paint.
#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

class QPainter;
class QWidget;

enum TButtonLayout : int { blGlyphLeft = 0, blGlyphRight = 1, blGlyphTop = 2, blGlyphBottom = 3 };

struct SGlyphLayout {
    QPoint GlyphPos;
    QRect TextRect;
};

// Where the glyph and the caption go in the client rectangle. margin and
// spacing are -1 for automatic; textSize is the caption's measured size
// ((0, 0) for none) and glyphSize one frame's size ((0, 0) for none).
SGlyphLayout LayoutGlyphAndCaption(TButtonLayout layout, int margin, int spacing, QSize glyphSize,
                                   QSize textSize, const QRect& client, QPoint offset, bool rightToLeft);

// The glyph strip of a button: NumGlyphs frames side by side (up, disabled,
// down, exclusive). Without an alpha channel the bottom-left pixel's
// colour is transparent.
struct SGlyphSpec {
    QPixmap Glyph;
    int NumGlyphs = 1;
    TButtonLayout Layout = blGlyphLeft;
    int Margin = -1;
    int Spacing = 4;
};

// A button that paints glyph frames: its strip and the frame for a state.
class CGlyphButton {
public:
    virtual ~CGlyphButton() = default;
    virtual const SGlyphSpec& GlyphSpec() const = 0;
    virtual int GlyphFrame(int state) const = 0;
};

// Frame n of a strip with its transparent colour masked out.
QPixmap GlyphFrameImage(const SGlyphSpec& spec, int frame);

// Glyph and (when drawCaption) caption of a button in rect; state 3 is
// disabled (grey caption).
void DrawGlyphAndCaption(QWidget* control, int state, QPainter& p, const QRect& rect, bool drawCaption);

// One themed button paint: state 0 normal, 1 hot, 2 pressed, 3 disabled,
// 4 focused-default (the theme state is one more).
struct SThemedButtonPaint {
    QWidget* Control = nullptr;
    int State = 0;
    QPainter* Painter = nullptr;
    QRect Rect;
    bool Background = true;
    QString ThemeClass;
    int Part = 1;
    bool Caption = true;
};

// Nothing unless themes are available.
void PaintThemedButton(const SThemedButtonPaint& paint);
