#pragma once
// Readability of text as painted: relative luminance and contrast ratio as
// WCAG 2 defines them, and the contrast of the text in a grabbed area.
#include <QColor>
#include <QImage>
#include <QRect>
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <map>
#include <vector>

namespace p9ktest {

inline double Luminance(QRgb c) {
    auto channel = [](int v) {
        const double s = v / 255.0;
        return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
}

inline double Contrast(QRgb a, QRgb b) {
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The commonest colour of the area (alpha ignored).
inline QRgb FaceColour(const QImage& image, const QRect& area) {
    std::map<QRgb, int> count;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            ++count[image.pixel(x, y) | 0xFF000000u];
    return std::max_element(count.begin(), count.end(), [](auto& a, auto& b) { return a.second < b.second; })
        ->first;
}

// The face is the commonest colour of the area, the text the pixel that
// stands out most from it.
inline double TextContrast(const QImage& image, const QRect& area) {
    const QRgb face = FaceColour(image, area);
    double best = 1.0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            best = std::max(best, Contrast(image.pixel(x, y) | 0xFF000000u, face));
    return best;
}

// The text's ink as a reader sees it: the median contrast to the face of
// the pixels that stand out from it by 1.5:1 or more. Smoothed thin strokes
// reach the text's own colour in few pixels, so the best one says little.
inline double StrokeContrast(const QImage& image, const QRect& area) {
    const QRgb face = FaceColour(image, area);
    std::vector<double> ink;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (const double c = Contrast(image.pixel(x, y) | 0xFF000000u, face); c >= 1.5)
                ink.push_back(c);
    if (ink.empty())
        return 1.0;
    std::nth_element(ink.begin(), ink.begin() + std::ptrdiff_t(ink.size() / 2), ink.end());
    return ink[ink.size() / 2];
}

} // namespace p9ktest
