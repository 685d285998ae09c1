#include "KelColorShim.h"

#include <QGuiApplication>
#include <QPalette>
#include <algorithm>

namespace kelcolor {

namespace {
QColor SystemQColor(int index) {
    const QPalette pal = QGuiApplication::palette();
    switch (index) {
    case 3:
        return pal.color(QPalette::Inactive, QPalette::Window);
    case 5:
        return pal.color(QPalette::Base);
    case 8:
        return pal.color(QPalette::WindowText);
    case 13:
        return pal.color(QPalette::Highlight);
    case 15:
        return pal.color(QPalette::Button);
    case 17:
        return pal.color(QPalette::Disabled, QPalette::WindowText);
    default:
        return pal.color(QPalette::Window);
    }
}
int Clamp(double v) {
    return static_cast<int>(std::clamp(v, 0.0, 255.0));
}
} // namespace

TColor ColorToRGB(TColor c) {
    if (c < 0)
        return FromQColor(SystemQColor(c & 0xFF));
    return c;
}

QColor ToQColor(TColor c) {
    const TColor rgb = ColorToRGB(c);
    return QColor(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF);
}

TColor FromQColor(const QColor& c) {
    return c.red() | (c.green() << 8) | (c.blue() << 16);
}

TColor BrightColor(TColor c, short percent) {
    const TColor rgb = ColorToRGB(c);
    const double f = 1.0 + percent / 100.0;
    const int r = Clamp((rgb & 0xFF) * f), g = Clamp(((rgb >> 8) & 0xFF) * f),
              b = Clamp(((rgb >> 16) & 0xFF) * f);
    return r | (g << 8) | (b << 16);
}

TColor ContrastColor(TColor c, int amount) {
    const TColor rgb = ColorToRGB(c);
    const int r = std::clamp((rgb & 0xFF) + amount, 0, 255);
    const int g = std::clamp(((rgb >> 8) & 0xFF) + amount, 0, 255);
    const int b = std::clamp(((rgb >> 16) & 0xFF) + amount, 0, 255);
    return r | (g << 8) | (b << 16);
}

int ColorBrightness(TColor c) {
    return ((c & 0xFF) + ((c >> 8) & 0xFF) + ((c >> 16) & 0xFF)) / 3;
}

} // namespace kelcolor
