#pragma once
// Style numbers of the themed controls and the colour-tone record a styler
// hands to a panel. The numbers are stored in forms and settings: keep them.
#include "gui/KelColor.h"

enum TTMSStyle : int {
    tsOffice2003Blue = 0,
    tsOffice2003Silver = 1,
    tsOffice2003Olive = 2,
    tsOffice2003Classic = 3,
    tsOffice2007Luna = 4,
    tsOffice2007Obsidian = 5,
    tsWindowsXP = 6,
    tsWhidbey = 7,
    tsCustom = 8,
    tsOffice2007Silver = 9,
    tsWindowsVista = 10,
    tsWindows7 = 11,
    tsTerminal = 12,
    tsOffice2010Blue = 13,
    tsOffice2010Silver = 14,
    tsOffice2010Black = 15,
    tsWindows8 = 16,
    tsOffice2013White = 17,
    tsOffice2013LightGray = 18,
    tsOffice2013Gray = 19,
    tsWindows10 = 20,
    tsOffice2016White = 21,
    tsOffice2016Gray = 22,
    tsOffice2016Black = 23,
};

// Styles 17-19 let the application style paint captions and edit boxes.
inline bool IsStyleElementsStyle(int style) {
    return style >= 17 && style <= 19;
}

struct TColorTone {
    TColor BrushColor = clNone;
    TColor BorderColor = clNone;
    TColor TextColor = clNone;
};

struct TColorTones {
    TColorTone Background, Foreground, Selected, Hover, Disabled;
};

// Short names of the colour conversions used by some controls.
namespace kelcolor {
inline QColor ToQColor(TColor c) {
    return TColorToQColor(c);
}
inline TColor FromQColor(const QColor& c) {
    return QColorToTColor(c);
}
} // namespace kelcolor
