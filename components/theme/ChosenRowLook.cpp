#include "theme/ChosenRowLook.h"

namespace {
// A highlighted row's fill against the other rows, so that the operator
// sees which row is chosen whether or not the view has the focus.
constexpr double kChosenRowContrast = 3.0;
// The contrast a highlighted row's own text is given to its fill: 7:1, as
// smoothed thin strokes lose about a third of it; body text's 4.5:1 where
// no fill holds that and still stands out from the rows.
constexpr double kHighlightTextContrast = 7.0;
constexpr double kHighlightTextLeast = 4.5;
} // namespace

SChosenRowLook ChosenRowLook(TColor from, TColor to, TColor text, TColor base, bool plainText) {
    from = ReadableTextColor(from, base, kChosenRowContrast);
    to = ReadableTextColor(to, base, kChosenRowContrast);
    if (!plainText) {
        for (TColor face : {from, to})
            text = ReadableTextColor(text, face, kDimmedTextContrast);
        return {from, to, text};
    }
    for (double ratio : {kHighlightTextContrast, kHighlightTextLeast})
        for (TColor ink : {text, clBlack, clWhite}) {
            const TColor f = ReadableTextColor(from, ink, ratio), t = ReadableTextColor(to, ink, ratio);
            if (ContrastRatio(f, base) >= kChosenRowContrast &&
                ContrastRatio(t, base) >= kChosenRowContrast && ContrastRatio(ink, f) >= ratio &&
                ContrastRatio(ink, t) >= ratio)
                return {f, t, ink};
        }
    for (TColor face : {from, to})
        text = ReadableTextColor(text, face, kHighlightTextLeast);
    return {from, to, text};
}
