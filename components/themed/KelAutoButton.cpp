/*
 * Paints a two-caption button into an off-screen picture, then copies it to the widget. The face
 * goes first, because the captions take their colours from the pixels already painted under them.
 * Caption rectangles and the font's height are worked out ahead of painting, whenever a caption,
 * the size or the font changes. A click flips the mode, which decides the lit caption.
 */
#include "themed/KelAutoButton.h"

#include "core/Translate.h"
#include "gui/KelColor.h"
#include "themed/ThemeServices.h"

#include <QEvent>
#include <QImage>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <algorithm>
#include <cmath>
#include <utility>

// The family is set before the captions, since each caption setter measures its text in the
// current font.
TKelAutoButton::TKelAutoButton(QWidget* parent) : TKelBitBtn(parent) {
    QFont f = font();
    f.setFamily(QStringLiteral("Tahoma"));
    setFont(f);
    SetCaptionTop(_("Авто"));
    SetCaptionBottom(_("Ручн"));
}

// The mode flips before the base runs OnClick, so the handler already reads the new one.
void TKelAutoButton::Click() {
    m_checked = !m_checked;
    update();
    TKelBitBtn::Click();
}

// Setting the mode from code repaints but does not run OnClick.
void TKelAutoButton::SetChecked(bool v) {
    m_checked = v;
    update();
}

void TKelAutoButton::SetCaptionTop(const QString& text) {
    m_captionTop = text;
    GetTextPos(true, m_topRect);
    update();
}

void TKelAutoButton::SetCaptionBottom(const QString& text) {
    m_captionBottom = text;
    GetTextPos(false, m_bottomRect);
    update();
}

// Both captions share one font, so the wider of them decides the size whichever one is being
// placed. At a height of 40 the search starts at 16 pixels and steps down until the wider caption
// fits the width less 6, or 6 pixels is reached. A button so low that the start is 6 or less keeps
// that start unmeasured; at zero height the font is left alone.
void TKelAutoButton::GetTextPos(bool top, QRect& rect) {
    const int w = width(), h = height();
    // 40 % of the height, less where a caption would be wider than the face.
    int pixels = int(std::trunc(h * 0.8 * 0.5));
    if (pixels > 0) {
        QFont f = font();
        for (; pixels > kMinCaptionPixels; --pixels) {
            f.setPixelSize(pixels);
            const QFontMetrics fm(f);
            if (std::max(fm.horizontalAdvance(m_captionTop), fm.horizontalAdvance(m_captionBottom)) <=
                w - 2 * kCaptionMargin)
                break;
        }
        if (font().pixelSize() != pixels) {
            f.setPixelSize(pixels);
            // setFont sends a FontChange at once; the flag keeps changeEvent from placing the
            // captions again in the middle of this placement.
            m_placing = true;
            setFont(f);
            m_placing = false;
        }
    }
    const QFontMetrics fm(font());
    const QString& text = top ? m_captionTop : m_captionBottom;
    const QRect half = top ? QRect(0, 0, w, h / 2) : QRect(0, h / 2, w, h - h / 2);
    const QSize size = fm.boundingRect(half, Qt::AlignLeft | Qt::AlignTop, text).size();
    const int left = w / 2 - size.width() / 2;
    // The captions' centres are drawn from the quarter lines towards the middle: at a height of 40
    // the top one lies at 10 + 4 = 14 and the bottom one at 30 - 2 = 28.
    const int topY = top ? (1 * h) / 4 + int(std::trunc(h * 0.2 * 0.5)) - size.height() / 2
                         : (3 * h) / 4 + int(std::trunc(h * -0.1 * 0.5)) - size.height() / 2;
    rect = QRect(left, topY, size.width(), size.height());
}

void TKelAutoButton::UpdateCaptionRects() {
    GetTextPos(true, m_topRect);
    GetTextPos(false, m_bottomRect);
}

void TKelAutoButton::resizeEvent(QResizeEvent* e) {
    TKelBitBtn::resizeEvent(e);
    UpdateCaptionRects();
    update();
}

void TKelAutoButton::changeEvent(QEvent* e) {
    TKelBitBtn::changeEvent(e);
    // A font set from outside loses its height here, as placing the captions sets it anew from the
    // button's size.
    if (e->type() == QEvent::FontChange && !m_placing)
        UpdateCaptionRects();
}

namespace {

// The darkest and the lightest colour of the face along the middle row of
// a caption, as painted so far on the painter's picture; the palette's
// button colour where the picture cannot be read.
std::pair<TColor, TColor> CaptionFace(QPainter& p, const QRect& caption, const QWidget* button) {
    QImage face;
    if (p.device() && p.device()->devType() == QInternal::Pixmap)
        face = static_cast<QPixmap*>(p.device())->toImage();
    else if (p.device() && p.device()->devType() == QInternal::Image)
        face = *static_cast<QImage*>(p.device());
    const TColor fallback = QColorToTColor(button->palette().color(QPalette::Button));
    if (face.isNull())
        return {fallback, fallback};
    // The painter's transform and the caption are in logical pixels, the picture in device pixels:
    // row 14 at a ratio of 1.5 is read at row 21. The outer three pixels at each side are left
    // out, to keep the frame from counting as face.
    const double dpr = face.devicePixelRatio();
    const QPoint origin = p.transform().map(QPoint(0, 0));
    const int y = int((origin.y() + caption.center().y()) * dpr);
    const int from = int((origin.x() + std::max(caption.left(), 3)) * dpr);
    const int to = int((origin.x() + std::min(caption.right(), button->width() - 4)) * dpr);
    if (y < 0 || y >= face.height() || from > to)
        return {fallback, fallback};
    TColor dark = clNone, light = clNone;
    // The sums run from 0 to 765, so these starting values let the first opaque pixel set both
    // ends.
    int darkSum = 1000, lightSum = -1;
    for (int x = std::max(from, 0); x <= std::min(to, face.width() - 1); ++x) {
        const QColor c = face.pixelColor(x, y);
        if (c.alpha() < 255)
            continue; // nothing painted there
        const int sum = c.red() + c.green() + c.blue();
        if (sum < darkSum) {
            darkSum = sum;
            dark = QColorToTColor(c);
        }
        if (sum > lightSum) {
            lightSum = sum;
            light = QColorToTColor(c);
        }
    }
    if (dark == clNone)
        return {fallback, fallback};
    return {dark, light};
}

// A caption's colour held to `ratio` against both ends of its face. A
// dimmed caption that had to change goes no further than the ratio (where
// its own side cannot reach it, black or white would read as lit).
QColor CaptionColour(TColor colour, std::pair<TColor, TColor> face, double ratio, bool dimmed) {
    // The colour found for the dark end is the one tried on the light end. A colour that already
    // reads passes through unchanged, dimmed or not.
    for (TColor end : {face.first, face.second}) {
        const TColor readable = ReadableTextColor(colour, end, ratio);
        colour = dimmed && readable != colour ? DimmedTextColor(readable, end, ratio) : readable;
    }
    return TColorToQColor(colour);
}

} // namespace

void TKelAutoButton::DrawCaptions(QPainter& p, int state) {
    const QPalette& pal = palette();
    // The lit caption tells the mode and reads as text; the other one is
    // dimmed, yet readable, on the theme's face (maroon on the dark theme's
    // grey face had read at 1.5:1).
    const auto topFace = CaptionFace(p, m_topRect, this);
    const auto bottomFace = CaptionFace(p, m_bottomRect, this);
    // While disabled (state 3) neither caption is lit; otherwise exactly one is.
    const bool topLit = state != 3 && m_checked, bottomLit = state != 3 && !m_checked;
    const TColor grey = ColorToRGB(clGrayText, pal);
    const QColor top = topLit ? CaptionColour(clMaroon, topFace, kLitCaptionContrast, false)
                              : CaptionColour(grey, topFace, kDimmedTextContrast, true);
    const QColor bottom =
        bottomLit ? CaptionColour(ColorToRGB(clBtnText, pal), bottomFace, kLitCaptionContrast, false)
                  : CaptionColour(grey, bottomFace, kDimmedTextContrast, true);
    p.save();
    p.setFont(font());
    p.setPen(top);
    p.drawText(m_topRect, Qt::AlignCenter, m_captionTop);
    p.setPen(bottom);
    p.drawText(m_bottomRect, Qt::AlignCenter, m_captionBottom);
    p.restore();
}

// Draws through a picture instead of straight to the widget because CaptionFace reads the face
// back from the painter's device, which it can do for a pixmap or an image only.
void TKelAutoButton::paintEvent(QPaintEvent*) {
    // The picture has the screen's pixels: the captions stay sharp at any scale.
    const qreal dpr = devicePixelRatioF();
    if (m_bitmap.deviceIndependentSize() != QSizeF(size()) || m_bitmap.devicePixelRatio() != dpr) {
        m_bitmap = QPixmap(size() * dpr);
        m_bitmap.setDevicePixelRatio(dpr);
    }
    // Clears the last paint; pixels the face leaves transparent are then skipped when its colours
    // are read.
    m_bitmap.fill(Qt::transparent);
    {
        QPainter off(&m_bitmap);
        if (ThemesAvailable())
            PaintButton(off);
        else
            PaintClassicButton(off);
    }
    QPainter p(this);
    p.drawPixmap(0, 0, m_bitmap);
    // The classic focus rectangle goes on the widget after the copy; the themed path draws its own
    // within PaintButton.
    if (!ThemesAvailable() && hasFocus() && !Pressed()) {
        DrawFocusRectangle(p, this, QRect(QPoint(3, 3), QPoint(width() - 4, height() - 4)));
    }
}

void TKelAutoButton::PaintButton(QPainter& p) {
    if (!parentWidget() && !isVisible())
        return;
    const int state = ButtonState();
    SThemedButtonPaint paint = ButtonPaintOf(this, state, p, QStringLiteral("SCROLLBAR"), 2);
    // The theme layer must leave the caption out, as DrawCaptions paints both over the finished
    // face.
    paint.Caption = false;
    PaintThemedButton(paint);
    DrawCaptions(p, state);
    if (hasFocus() && !Pressed()) {
        DrawFocusRectangle(p, this, QRect(QPoint(2, 2), QPoint(width() - 3, height() - 3)));
    }
}

void TKelAutoButton::PaintClassicButton(QPainter& p) {
    if (!parentWidget() && !isVisible())
        return;
    QRect r = rect();
    int state = !isEnabled() ? 3 : Pressed() ? 2 : 0;
    if (hasFocus() && !Pressed())
        state = 4;
    const QPalette& pal = palette();
    if (isEnabled() && (hasFocus() || Pressed())) {
        p.setPen(TColorToQColor(clWindowFrame, pal));
        p.setBrush(Qt::NoBrush);
        // A one-pixel pen covers one pixel more than the rectangle's size, hence the -1: a 60 by
        // 24 button is outlined by a 59 by 23 rectangle. The face then moves in by the frame's
        // pixel.
        p.drawRect(r.adjusted(0, 0, -1, -1));
        r.adjust(1, 1, -1, -1);
    }
    if (Pressed()) {
        p.setPen(TColorToQColor(clBtnShadow, pal));
        p.setBrush(TColorToQColor(clBtnFace, pal));
        p.drawRect(r.adjusted(0, 0, -1, -1));
        r.adjust(1, 1, -1, -1);
    } else {
        QStyleOptionButton o;
        o.initFrom(this);
        o.rect = r;
        o.state |= QStyle::State_Raised;
        style()->drawPrimitive(QStyle::PE_PanelButtonCommand, &o, &p, this);
    }
    DrawCaptions(p, state);
}
