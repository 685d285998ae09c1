#pragma once
// How plainly a scroll bar shows its thumb: the colour most of the thumb is
// painted in and the colour most of the rest of the groove is, as grabbed,
// and their contrast (3:1 is what WCAG asks of the parts of a control that
// must be seen to be used). The parts' places are the bar's style's.
#include "Contrast.h"

#include <QImage>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <map>

namespace p9ktest {

struct ScrollBarColours {
    QRgb thumb = 0;
    QRgb groove = 0;
    double contrast = 0;
};

inline QStyleOptionSlider ScrollBarOption(const QScrollBar* bar) {
    QStyleOptionSlider o;
    o.initFrom(bar);
    o.subControls = QStyle::SC_All;
    o.orientation = bar->orientation();
    if (bar->orientation() == Qt::Horizontal)
        o.state |= QStyle::State_Horizontal;
    o.minimum = bar->minimum();
    o.maximum = bar->maximum();
    o.sliderPosition = bar->sliderPosition();
    o.sliderValue = bar->value();
    o.singleStep = bar->singleStep();
    o.pageStep = bar->pageStep();
    o.upsideDown = bar->invertedAppearance();
    return o;
}

// Where the bar's thumb is, in the bar's coordinates.
inline QRect ScrollBarThumb(const QScrollBar* bar) {
    const QStyleOptionSlider o = ScrollBarOption(bar);
    return bar->style()->subControlRect(QStyle::CC_ScrollBar, &o, QStyle::SC_ScrollBarSlider, bar);
}

// The colours of the bar as it is painted now (a thumb smaller than its
// groove); thumb and groove 0 where either part is not found.
inline ScrollBarColours ScrollBarColoursOf(QScrollBar* bar) {
    const QStyleOptionSlider o = ScrollBarOption(bar);
    QStyle* style = bar->style();
    const QRect thumb = style->subControlRect(QStyle::CC_ScrollBar, &o, QStyle::SC_ScrollBarSlider, bar);
    const QRect groove = style->subControlRect(QStyle::CC_ScrollBar, &o, QStyle::SC_ScrollBarGroove, bar);
    const QImage image = bar->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const double ratio = image.devicePixelRatio();
    // The thumb's inside (its edge may be a frame or rounded) and the
    // groove clear of the thumb's edge.
    const QRect inside = thumb.adjusted(2, 2, -2, -2);
    const QRect clear = thumb.adjusted(-2, -2, 2, 2);
    std::map<QRgb, int> inThumb, inGroove;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QPoint at(int(x / ratio), int(y / ratio));
            const QRgb c = image.pixel(x, y) | 0xFF000000u;
            if (inside.contains(at))
                ++inThumb[c];
            else if (groove.contains(at) && !clear.contains(at))
                ++inGroove[c];
        }
    auto most = [](const std::map<QRgb, int>& counts) {
        QRgb best = 0;
        int n = 0;
        for (const auto& [c, k] : counts)
            if (k > n) {
                best = c;
                n = k;
            }
        return best;
    };
    ScrollBarColours colours;
    if (inThumb.empty() || inGroove.empty())
        return colours;
    colours.thumb = most(inThumb);
    colours.groove = most(inGroove);
    colours.contrast = Contrast(colours.thumb, colours.groove);
    return colours;
}

} // namespace p9ktest
