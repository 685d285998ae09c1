#pragma once
// Colours as 32-bit values 0x00BBGGRR (red in the low byte). A negative value
// names a system colour, resolved from a palette (a widget's themed one, or
// the application palette where no widget is at hand); clNone and
// clDefault are markers, not colours. Helpers convert to and from QColor and
// compute the lighter, darker and contrasting shades the controls draw with.
#include <QColor>
#include <cstdint>

class QPalette;

using TColor = std::int32_t;

constexpr TColor RGBColor(int r, int g, int b) {
    return TColor((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
constexpr int GetRValue(TColor c) {
    return c & 0xFF;
}
constexpr int GetGValue(TColor c) {
    return (c >> 8) & 0xFF;
}
constexpr int GetBValue(TColor c) {
    return (c >> 16) & 0xFF;
}

constexpr TColor clSystemColor = TColor(0xFF000000u);
constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clDefault = 0x20000000;

constexpr TColor clBlack = 0x000000;
constexpr TColor clMaroon = 0x000080;
constexpr TColor clGreen = 0x008000;
constexpr TColor clOlive = 0x008080;
constexpr TColor clNavy = 0x800000;
constexpr TColor clPurple = 0x800080;
constexpr TColor clTeal = 0x808000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clFuchsia = 0xFF00FF;
constexpr TColor clAqua = 0xFFFF00;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clLtGray = 0xC0C0C0;
constexpr TColor clDkGray = 0x808080;
constexpr TColor clMoneyGreen = 0xC0DCC0;
constexpr TColor clSkyBlue = 0xF0CAA6;
constexpr TColor clCream = 0xF0FBFF;
constexpr TColor clMedGray = 0xA4A0A0;

// System colours: clSystemColor | index.
constexpr TColor clScrollBar = clSystemColor | 0;
constexpr TColor clBackground = clSystemColor | 1;
constexpr TColor clActiveCaption = clSystemColor | 2;
constexpr TColor clInactiveCaption = clSystemColor | 3;
constexpr TColor clMenu = clSystemColor | 4;
constexpr TColor clWindow = clSystemColor | 5;
constexpr TColor clWindowFrame = clSystemColor | 6;
constexpr TColor clMenuText = clSystemColor | 7;
constexpr TColor clWindowText = clSystemColor | 8;
constexpr TColor clCaptionText = clSystemColor | 9;
constexpr TColor clActiveBorder = clSystemColor | 10;
constexpr TColor clInactiveBorder = clSystemColor | 11;
constexpr TColor clAppWorkSpace = clSystemColor | 12;
constexpr TColor clHighlight = clSystemColor | 13;
constexpr TColor clHighlightText = clSystemColor | 14;
constexpr TColor clBtnFace = clSystemColor | 15;
constexpr TColor clBtnShadow = clSystemColor | 16;
constexpr TColor clGrayText = clSystemColor | 17;
constexpr TColor clBtnText = clSystemColor | 18;
constexpr TColor clInactiveCaptionText = clSystemColor | 19;
constexpr TColor clBtnHighlight = clSystemColor | 20;
constexpr TColor cl3DDkShadow = clSystemColor | 21;
constexpr TColor cl3DLight = clSystemColor | 22;
constexpr TColor clInfoText = clSystemColor | 23;
constexpr TColor clInfoBk = clSystemColor | 24;
constexpr TColor clHotLight = clSystemColor | 26;
constexpr TColor clGradientActiveCaption = clSystemColor | 27;
constexpr TColor clGradientInactiveCaption = clSystemColor | 28;
constexpr TColor clMenuHighlight = clSystemColor | 29;
constexpr TColor clMenuBar = clSystemColor | 30;

// A system colour resolved to 0x00BBGGRR from the application palette; any
// other value comes back unchanged.
TColor ColorToRGB(TColor color);
// A system colour resolved from the given palette: controls pass their own
// palette, which carries the theme their form's styler applied.
TColor ColorToRGB(TColor color, const QPalette& palette);
// clNone and clDefault give a transparent QColor; others their resolved colour.
QColor TColorToQColor(TColor color);
QColor TColorToQColor(TColor color, const QPalette& palette);
// An invalid or fully transparent QColor gives clNone.
TColor QColorToTColor(const QColor& color);

// Each channel of the resolved colour times 1 + percent/100, limited to 0..255.
TColor BrightColor(TColor color, std::int16_t percent);
// delta added to each channel of the resolved colour, limited to 0..255.
TColor ContrastColor(TColor color, int delta);
// (red + green + blue) / 3 of the value as given (a system colour is not resolved).
int ColorBrightness(TColor color);
// Contrast ratio of two resolved colours by their relative luminance (1 to 21).
double ContrastRatio(TColor a, TColor b);
// The text colour moved toward the face until its contrast to the face is
// `ratio` (the text itself when it already reads no better than that).
TColor DimmedTextColor(TColor text, TColor face, double ratio);
// The contrast dimmed (disabled) text keeps to its face: readable, yet
// clearly below the enabled text.
inline constexpr double kDimmedTextContrast = 3.3;
// The text colour moved away from the face (a lighter text toward white, a
// darker one toward black) until its contrast to the face is `ratio`: the
// text itself when it already reads that well, black or white when even the
// end of its side does not. Keeps the hue of a colour that reads too faintly.
TColor ReadableTextColor(TColor text, TColor face, double ratio);
