#include "gui/KelColor.h"

#include <QGuiApplication>
#include <QPalette>
#include <algorithm>
#include <array>
#include <cmath>

namespace {

QColor PaletteColor(const QPalette& pal, int index) {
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
    return ColorToRGB(color, QGuiApplication::instance() ? QGuiApplication::palette() : QPalette());
}

TColor ColorToRGB(TColor color, const QPalette& palette) {
    if (color >= 0)
        return color;
    const QColor c = PaletteColor(palette, color & 0xFF);
    return RGBColor(c.red(), c.green(), c.blue());
}

QColor TColorToQColor(TColor color) {
    if (color == clNone || color == clDefault)
        return QColor(Qt::transparent);
    const TColor c = ColorToRGB(color);
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

QColor TColorToQColor(TColor color, const QPalette& palette) {
    if (color == clNone || color == clDefault)
        return QColor(Qt::transparent);
    const TColor c = ColorToRGB(color, palette);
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

namespace {

// sRGB channel value (0..255) to linear light, computed once per value: the
// dimming search below asks for it dozens of times per colour pair.
const std::array<double, 256>& LinearChannels() {
    static const std::array<double, 256> table = [] {
        std::array<double, 256> t{};
        for (int v = 0; v < 256; ++v) {
            const double s = v / 255.0;
            t[size_t(v)] = s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
        }
        return t;
    }();
    return table;
}

double RelativeLuminance(TColor c) {
    const std::array<double, 256>& lin = LinearChannels();
    return 0.2126 * lin[size_t(GetRValue(c))] + 0.7152 * lin[size_t(GetGValue(c))] +
           0.0722 * lin[size_t(GetBValue(c))];
}

double LuminanceContrast(double la, double lb) {
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The mix of `from` toward `to` that reads at `ratio` on a face of
// luminance lf nearest the point where reading ends: the contrast changes
// one way along the mix, so halving keeps a mix that reads (the last one
// toward the face, the first one away from it).
TColor MixReadingAt(TColor from, TColor to, double lf, double ratio) {
    auto mix = [from, to](double k) {
        auto ch = [k](int a, int b) { return int(std::lround(a + (b - a) * k)); };
        return RGBColor(ch(GetRValue(from), GetRValue(to)), ch(GetGValue(from), GetGValue(to)),
                        ch(GetBValue(from), GetBValue(to)));
    };
    auto reads = [&](double k) { return LuminanceContrast(RelativeLuminance(mix(k)), lf) >= ratio; };
    double good = reads(0.0) ? 0.0 : 1.0, bad = 1.0 - good;
    for (int i = 0; i < 24; ++i) {
        const double mid = (good + bad) / 2;
        (reads(mid) ? good : bad) = mid;
    }
    return mix(good);
}

} // namespace

double ContrastRatio(TColor a, TColor b) {
    return LuminanceContrast(RelativeLuminance(ColorToRGB(a)), RelativeLuminance(ColorToRGB(b)));
}

TColor DimmedTextColor(TColor text, TColor face, double ratio) {
    const TColor t = ColorToRGB(text), f = ColorToRGB(face);
    const double lf = RelativeLuminance(f);
    if (LuminanceContrast(RelativeLuminance(t), lf) <= ratio)
        return t;
    // The contrast falls as the text nears the face.
    return MixReadingAt(t, f, lf, ratio);
}

TColor ReadableTextColor(TColor text, TColor face, double ratio) {
    const TColor t = ColorToRGB(text), f = ColorToRGB(face);
    const double lf = RelativeLuminance(f);
    if (LuminanceContrast(RelativeLuminance(t), lf) >= ratio)
        return t;
    // Lighter text grows lighter, darker text darker; where even white or
    // black on that side does not reach the ratio, the better of the two.
    const double lt = RelativeLuminance(t);
    if (LuminanceContrast(lt >= lf ? 1.0 : 0.0, lf) < ratio)
        return LuminanceContrast(0.0, lf) >= LuminanceContrast(1.0, lf) ? clBlack : clWhite;
    // The contrast grows as the text nears black or white.
    return MixReadingAt(t, lt >= lf ? clWhite : clBlack, lf, ratio);
}
