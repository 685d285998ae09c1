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

// A button that paints glyph frames: its strip, and the frame for a state.
class CGlyphButton {
public:
    virtual ~CGlyphButton() = default;
    const SGlyphSpec& GlyphSpec() const { return m_glyph; }
    virtual int GlyphFrame(int state) const = 0;
    void SetGlyph(const QPixmap& glyph);
    // 1 to 4 frames.
    void SetNumGlyphs(int n);
    void SetLayout(TButtonLayout layout);
    void SetMargin(int margin);
    void SetSpacing(int spacing);

protected:
    // Called after every change of the strip or its layout (repaint).
    virtual void GlyphChanged() = 0;

private:
    SGlyphSpec m_glyph;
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

// The paint of the whole control in a theme class and part, background
// and caption on.
SThemedButtonPaint ButtonPaintOf(QWidget* control, int state, QPainter& p, const QString& themeClass,
                                 int part);

// Nothing unless themes are available.
void PaintThemedButton(const SThemedButtonPaint& paint);

// The style's focus rectangle of control over r.
void DrawFocusRectangle(QPainter& p, QWidget* control, const QRect& r);
