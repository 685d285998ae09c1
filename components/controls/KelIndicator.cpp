/*
 * Paints a lamp as a flat or gradient rectangle with a centred caption. Each setter stores its
 * value and repaints at once; paintEvent takes the colour from FillColor, which puts the disabled
 * look before the on and off colours, and GradientLine shades that colour line by line.
 */
#include "controls/KelIndicator.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

TKelIndicator::TKelIndicator(QWidget* parent) : QWidget(parent) {
    // Qt does not clear the background first, so paintEvent has to cover every pixel itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TKelIndicator::SetOnColor(TColor color) {
    FOnColor = color;
    repaint();
}

void TKelIndicator::SetOffColor(TColor color) {
    FOffColor = color;
    repaint();
}

void TKelIndicator::SetActive(bool on) {
    FActive = on;
    repaint();
}

void TKelIndicator::SetGradient(bool on) {
    FGradient = on;
    repaint();
}

void TKelIndicator::SetCaption(const QString& caption) {
    FCaption = caption;
    repaint();
}

TColor TKelIndicator::FillColor() const {
    if (!isEnabled())
        return clBtnFace;
    return FActive ? FOnColor : FOffColor;
}

TColor TKelIndicator::GradientLine(int line) const {
    const TColor c = ColorToRGB(FillColor());
    // A lamp without height has only its last line, the fill colour.
    const double t = height() > 0 ? double(line) / height() : 1.0;
    // Fades from light at t = 0 to the value itself at t = 1 by a constant ratio per line. A
    // channel of 128 starts at 160, is 143 halfway and ends at 128; the added 0.001 keeps
    // truncation from landing one lower.
    auto channel = [t](int value) {
        const double v = value + 0.001;
        const double light = v > 192 ? 255.0 : (v < 16 ? 64.0 : 1.25 * v);
        return int(std::trunc(light * std::pow(v / light, t)));
    };
    return RGBColor(channel(GetRValue(c)), channel(GetGValue(c)), channel(GetBValue(c)));
}

void TKelIndicator::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setFont(font());
    const TColor fill = FillColor();
    const QRect frame(0, 0, width() - 1, height() - 1);
    if (FGradient) {
        TColor last = fill;
        for (int i = 0; i <= height(); ++i) {
            last = GradientLine(i);
            p.setPen(TColorToQColor(last));
            p.drawLine(0, i + 1, width(), i + 1);
        }
        p.setPen(TColorToQColor(last));
        p.setBrush(Qt::NoBrush);
    } else {
        p.setPen(TColorToQColor(BrightColor(fill, -30)));
        p.setBrush(TColorToQColor(fill));
    }
    p.drawRect(frame);

    if (FCaption.isEmpty())
        return;
    const QFontMetrics fm(font());
    const int cx = fm.horizontalAdvance(FCaption), cy = fm.height();
    // Half the caption's diagonal; with the angle below it leads from the centre to the text's top
    // left corner, about cx / 2 left and cy / 2 up. Integer division can make r a little short,
    // hence the limit of 1.0 for asin.
    const double r = std::sqrt(double(cx * cx / 4 + cy * cy / 4));
    if (r <= 0)
        return;
    const double a0 = M_PI; // unrotated font
    const double a = a0 - std::asin(std::min(cy / (2 * r), 1.0));
    const int dx = int(std::trunc(std::cos(a) * r)), dy = int(std::trunc(std::sin(a) * r));
    p.setPen(isEnabled() ? palette().color(QPalette::WindowText) : TColorToQColor(clGrayText, palette()));
    p.drawText(width() / 2 + dx, height() / 2 - dy + fm.ascent(), FCaption);
}
