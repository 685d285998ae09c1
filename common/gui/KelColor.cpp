#include "gui/KelColor.h"

#include <QGuiApplication>
#include <QPalette>
#include <algorithm>

namespace {

QColor PaletteColor(int index) {
    const QPalette pal = QGuiApplication::instance() ? QGuiApplication::palette() : QPalette();
    switch (index) {
    case 0:
        return pal.color(QPalette::Button); // scroll bar
    case 1:
        return pal.color(QPalette::Dark); // desktop
    case 2:
        return pal.color(QPalette::Highlight); // active caption
    case 3:
        return pal.color(QPalette::Midlight); // inactive caption
    case 4:
        return pal.color(QPalette::Window); // menu
    case 5:
        return pal.color(QPalette::Base); // window
    case 6:
        return pal.color(QPalette::Shadow); // window frame
    case 7:
        return pal.color(QPalette::WindowText); // menu text
    case 8:
        return pal.color(QPalette::Text); // window text
    case 9:
        return pal.color(QPalette::HighlightedText); // caption text
    case 10:
        return pal.color(QPalette::Midlight); // active border
    case 11:
        return pal.color(QPalette::Midlight); // inactive border
    case 12:
        return pal.color(QPalette::Dark); // application work space
    case 13:
        return pal.color(QPalette::Highlight);
    case 14:
        return pal.color(QPalette::HighlightedText);
    case 15:
        return pal.color(QPalette::Button); // button face
    case 16:
        return pal.color(QPalette::Mid); // button shadow
    case 17:
        return pal.color(QPalette::Disabled, QPalette::Text); // grey text
    case 18:
        return pal.color(QPalette::ButtonText);
    case 19:
        return pal.color(QPalette::WindowText); // inactive caption text
    case 20:
        return pal.color(QPalette::Light); // button highlight
    case 21:
        return pal.color(QPalette::Shadow); // 3D dark shadow
    case 22:
        return pal.color(QPalette::Midlight); // 3D light
    case 23:
        return pal.color(QPalette::ToolTipText); // info text
    case 24:
        return pal.color(QPalette::ToolTipBase); // info background
    case 26:
        return pal.color(QPalette::Link); // hot light
    case 27:
        return pal.color(QPalette::Highlight).lighter(150); // gradient of the active caption
    case 28:
        return pal.color(QPalette::Midlight); // gradient of the inactive caption
    case 29:
        return pal.color(QPalette::Highlight); // menu highlight
    case 30:
        return pal.color(QPalette::Window); // menu bar
    default:
        return QColor(Qt::black);
    }
}

int Channel(double v) {
    return static_cast<int>(std::clamp(v, 0.0, 255.0));
}

} // namespace

TColor ColorToRGB(TColor color) {
    if (color >= 0)
        return color;
    const QColor c = PaletteColor(color & 0xFF);
    return RGBColor(c.red(), c.green(), c.blue());
}

QColor TColorToQColor(TColor color) {
    if (color == clNone || color == clDefault)
        return QColor(Qt::transparent);
    const TColor c = ColorToRGB(color);
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

TColor QColorToTColor(const QColor& color) {
    if (!color.isValid() || color.alpha() == 0)
        return clNone;
    return RGBColor(color.red(), color.green(), color.blue());
}

TColor BrightColor(TColor color, std::int16_t percent) {
    const TColor c = ColorToRGB(color);
    const double k = 1 + percent * 0.01;
    return RGBColor(Channel(GetRValue(c) * k), Channel(GetGValue(c) * k), Channel(GetBValue(c) * k));
}

TColor ContrastColor(TColor color, int delta) {
    const TColor c = ColorToRGB(color);
    auto add = [delta](int v) {
        return static_cast<int>(std::clamp<long long>(static_cast<long long>(v) + delta, 0, 255));
    };
    return RGBColor(add(GetRValue(c)), add(GetGValue(c)), add(GetBValue(c)));
}

int ColorBrightness(TColor color) {
    return (GetRValue(color) + GetGValue(color) + GetBValue(color)) / 3;
}
