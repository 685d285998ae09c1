#pragma once
// Colour values as the controls store them: 0x00BBGGRR for plain colours,
// clNone for "no colour", negative values for system colours that follow
// the application palette. Stand-in until the common package carries them.
#include <QColor>
#include <cstdint>

using TColor = std::int32_t;

namespace kelcolor {

constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clBlack = 0x000000;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
// System colours: 0xFF000000 | palette index.
constexpr TColor SystemColor(int index) {
    return static_cast<TColor>(0xFF000000u | unsigned(index));
}
constexpr TColor clInactiveCaption = SystemColor(3);
constexpr TColor clWindow = SystemColor(5);
constexpr TColor clWindowText = SystemColor(8);
constexpr TColor clHighlight = SystemColor(13);
constexpr TColor clBtnFace = SystemColor(15);
constexpr TColor clGrayText = SystemColor(17);

// Resolves a system colour through the application palette; plain colours pass.
TColor ColorToRGB(TColor c);
QColor ToQColor(TColor c);
TColor FromQColor(const QColor& c);
TColor BrightColor(TColor c, short percent);
TColor ContrastColor(TColor c, int amount);
int ColorBrightness(TColor c);

} // namespace kelcolor
