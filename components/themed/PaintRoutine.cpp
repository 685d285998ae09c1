/*
 * Lays out and draws a button's glyph frame and caption, over a themed background if wanted.
 * PaintThemedButton draws the background first, then DrawGlyphAndCaption asks the control for its
 * frame number, cuts that frame from the strip and places it together with the caption. Controls
 * that are not a CGlyphButton simply have no glyph. The strip's setters store the value first and
 * then call GlyphChanged, so a repaint started there sees the new value.
 */
#include "themed/PaintRoutine.h"

#include "themed/ThemeServices.h"

#include <QAbstractButton>
#include <QBitmap>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QWidget>

SGlyphLayout LayoutGlyphAndCaption(TButtonLayout layout, int margin, int spacing, QSize glyphSize,
                                   QSize textSize, const QRect& client, QPoint offset, bool rightToLeft) {
    // Only left and right swap; glyphs above or below the caption stay where they are.
    if (rightToLeft) {
        if (layout == blGlyphLeft)
            layout = blGlyphRight;
        else if (layout == blGlyphRight)
            layout = blGlyphLeft;
    }
    const QSize c = client.size();
    const QSize g = glyphSize;
    const QSize t = textSize;
    QPoint glyph, text;
    const bool horizontal = layout == blGlyphLeft || layout == blGlyphRight;
    if (horizontal) {
        glyph.setY((c.height() - g.height() + 1) / 2);
        text.setY((c.height() - t.height() + 1) / 2);
    } else {
        glyph.setX((c.width() - g.width() + 1) / 2);
        text.setX((c.width() - t.width() + 1) / 2);
    }
    // With one part missing there is no gap to keep. This also replaces an automatic spacing of
    // -1, so that an automatic margin centres the remaining part instead of dividing the room by
    // three.
    if (t.width() == 0 || g.width() == 0)
        spacing = 0;
    const int cAxis = horizontal ? c.width() : c.height();
    const int gAxis = horizontal ? g.width() : g.height();
    const int tAxis = horizontal ? t.width() : t.height();
    // Take a client 100 wide, a glyph of 16 and a text of 40. With spacing 4 the margin is (100 -
    // 60 + 1) / 2 = 20, so the glyph starts at 20 and the text at 40. With both automatic, each
    // gap is 44 / 3 = 14, which puts them at 14 and 44.
    if (margin == -1) {
        if (spacing == -1) {
            spacing = (cAxis - (gAxis + tAxis)) / 3;
            margin = spacing;
        } else {
            margin = (cAxis - (gAxis + spacing + tAxis) + 1) / 2;
        }
    } else if (spacing == -1) {
        // In the same client a margin of 10 gives (100 - 26 - 40) / 2 = 17 between the parts and
        // 17 after the text.
        spacing = (cAxis - (margin + gAxis) - tAxis) / 2;
    }
    int glyphAxis = 0, textAxis = 0;
    if (layout == blGlyphLeft || layout == blGlyphTop) {
        glyphAxis = margin;
        textAxis = glyphAxis + gAxis + spacing;
    } else {
        // The margin counts from the far edge here: with margin 20 and spacing 4 the glyph goes to
        // 64 and the text to 20.
        glyphAxis = cAxis - margin - gAxis;
        textAxis = glyphAxis - spacing - tAxis;
    }
    if (horizontal) {
        glyph.setX(glyphAxis);
        text.setX(textAxis);
    } else {
        glyph.setY(glyphAxis);
        text.setY(textAxis);
    }
    // Up to here positions are relative to the client's own corner.
    const QPoint shift = client.topLeft() + offset;
    return {glyph + shift, QRect(text + shift, t)};
}

QPixmap GlyphFrameImage(const SGlyphSpec& spec, int frame) {
    if (spec.Glyph.isNull())
        return {};
    const int n = std::max(1, spec.NumGlyphs);
    // Columns left over by the division are dropped: a strip 65 wide with 4 frames gives frames of
    // 16.
    const int f = spec.Glyph.width() / n;
    QPixmap image = spec.Glyph.copy(frame * f, 0, f, spec.Glyph.height());
    if (!image.hasAlphaChannel() && !spec.Glyph.isNull()) {
        // The key comes from the whole strip's corner, not the frame's, so one colour is masked in
        // every frame.
        const QColor key = spec.Glyph.toImage().pixelColor(0, spec.Glyph.height() - 1);
        image.setMask(image.createMaskFromColor(key, Qt::MaskInColor));
    }
    return image;
}

void DrawGlyphAndCaption(QWidget* control, int state, QPainter& p, const QRect& rect, bool drawCaption) {
    if (!control)
        return;
    const auto* glyphs = dynamic_cast<const CGlyphButton*>(control);
    const auto* button = qobject_cast<const QAbstractButton*>(control);
    SGlyphSpec none;
    const SGlyphSpec& spec = glyphs ? glyphs->GlyphSpec() : none;
    QPixmap frame;
    // A glyph that is not null proves that glyphs is set, since none holds an empty one.
    if (!spec.Glyph.isNull())
        frame = GlyphFrameImage(spec, glyphs->GlyphFrame(state));
    const QString caption = drawCaption && button ? button->text() : QString();

    p.save();
    p.setFont(control->font());
    const QFontMetrics fm(control->font());
    const QSize textSize = caption.isEmpty() ? QSize(0, 0) : fm.size(0, caption);
    const SGlyphLayout at = LayoutGlyphAndCaption(
        spec.Layout, spec.Margin, spec.Spacing, frame.isNull() ? QSize(0, 0) : frame.size(), textSize, rect,
        QPoint(0, 0), control->layoutDirection() == Qt::RightToLeft);
    if (!caption.isEmpty()) {
        const QPalette& pal = control->palette();
        p.setPen(state == 3 ? pal.color(QPalette::Disabled, QPalette::ButtonText)
                            : pal.color(QPalette::Active, QPalette::ButtonText));
        p.drawText(at.TextRect, Qt::AlignCenter, caption);
    }
    if (!frame.isNull())
        p.drawPixmap(at.GlyphPos, frame);
    p.restore();
}

SThemedButtonPaint ButtonPaintOf(QWidget* control, int state, QPainter& p, const QString& themeClass,
                                 int part) {
    SThemedButtonPaint paint;
    paint.Control = control;
    paint.State = state;
    // Only the painter's address is kept, so the result must not outlive p.
    paint.Painter = &p;
    paint.Rect = control ? control->rect() : QRect();
    paint.ThemeClass = themeClass;
    paint.Part = part;
    return paint;
}

void PaintThemedButton(const SThemedButtonPaint& paint) {
    if (!ThemesAvailable() || !paint.Painter)
        return;
    if (paint.Background)
        UxThemeLoader().DrawBackground(*paint.Painter, paint.Part, paint.State + 1, paint.Rect,
                                       paint.ThemeClass, paint.Control);
    DrawGlyphAndCaption(paint.Control, paint.State, *paint.Painter, paint.Rect, paint.Caption);
}

void DrawFocusRectangle(QPainter& p, QWidget* control, const QRect& r) {
    QStyleOptionFocusRect o;
    o.initFrom(control);
    // Set after initFrom, which fills in the control's own rectangle.
    o.rect = r;
    control->style()->drawPrimitive(QStyle::PE_FrameFocusRect, &o, &p, control);
}

void CGlyphButton::SetGlyph(const QPixmap& glyph) {
    m_glyph.Glyph = glyph;
    GlyphChanged();
}

void CGlyphButton::SetNumGlyphs(int n) {
    // 0 becomes 1 and 7 becomes 4, so a strip has at least one frame to divide by.
    m_glyph.NumGlyphs = std::clamp(n, 1, 4);
    GlyphChanged();
}

void CGlyphButton::SetLayout(TButtonLayout layout) {
    m_glyph.Layout = layout;
    GlyphChanged();
}

void CGlyphButton::SetMargin(int margin) {
    m_glyph.Margin = margin;
    GlyphChanged();
}

void CGlyphButton::SetSpacing(int spacing) {
    m_glyph.Spacing = spacing;
    GlyphChanged();
}
