#pragma once
// Readability of text as painted: relative luminance and contrast ratio as
// WCAG 2 defines them, and the contrast of the text in a grabbed area.
#include <QColor>
#include <QImage>
#include <QRect>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <vector>

namespace p9ktest {

// An sRGB channel level as linear light, worked out once for the 256 levels.
inline double LinearChannel(int level) {
    static const std::array<double, 256> linear = [] {
        std::array<double, 256> t{};
        for (int v = 0; v < 256; ++v) {
            const double s = v / 255.0;
            t[std::size_t(v)] = s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
        }
        return t;
    }();
    return linear[std::size_t(level)];
}

inline double Luminance(QRgb c) {
    return 0.2126 * LinearChannel(qRed(c)) + 0.7152 * LinearChannel(qGreen(c)) +
           0.0722 * LinearChannel(qBlue(c));
}

inline double ContrastOfLuminances(double la, double lb) {
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

inline double Contrast(QRgb a, QRgb b) {
    return ContrastOfLuminances(Luminance(a), Luminance(b));
}

// The area's pixels inside the image, opaque, row by row, as QImage::pixel()
// reads them; read a scan line at a time (pixel() costs a call and a format
// switch each, which the window walks pay for millions of pixels).
inline std::vector<QRgb> OpaquePixels(const QImage& image, const QRect& area) {
    const QRect inside = area & image.rect();
    std::vector<QRgb> out;
    if (inside.isEmpty())
        return out;
    const bool direct = image.format() == QImage::Format_ARGB32 || image.format() == QImage::Format_RGB32;
    const QImage part = direct ? image : image.copy(inside).convertToFormat(QImage::Format_ARGB32);
    const QPoint from = direct ? inside.topLeft() : QPoint(0, 0);
    out.reserve(std::size_t(inside.width()) * std::size_t(inside.height()));
    for (int y = 0; y < inside.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(part.constScanLine(from.y() + y)) + from.x();
        for (int x = 0; x < inside.width(); ++x)
            out.push_back(line[x] | 0xFF000000u);
    }
    return out;
}

// The commonest of the colours (of equally common ones, the lowest value).
inline QRgb CommonestColour(std::vector<QRgb> colours) {
    std::sort(colours.begin(), colours.end());
    QRgb best = 0xFF000000u;
    std::size_t bestCount = 0;
    for (std::size_t i = 0; i < colours.size();) {
        std::size_t j = i;
        while (j < colours.size() && colours[j] == colours[i])
            ++j;
        if (j - i > bestCount) {
            best = colours[i];
            bestCount = j - i;
        }
        i = j;
    }
    return best;
}

// The commonest colour of the area (alpha ignored).
inline QRgb FaceColour(const QImage& image, const QRect& area) {
    return CommonestColour(OpaquePixels(image, area));
}

// The face is the commonest colour of the area, the text the pixel that
// stands out most from it.
inline double TextContrast(const QImage& image, const QRect& area) {
    const std::vector<QRgb> pixels = OpaquePixels(image, area);
    const double face = Luminance(CommonestColour(pixels));
    double best = 1.0;
    for (const QRgb p : pixels)
        best = std::max(best, ContrastOfLuminances(Luminance(p), face));
    return best;
}

// The text's ink as a reader sees it: the median contrast to the face of
// the pixels that stand out from it by 1.5:1 or more. Smoothed thin strokes
// reach the text's own colour in few pixels, so the best one says little.
inline double StrokeContrast(const QImage& image, const QRect& area) {
    const std::vector<QRgb> pixels = OpaquePixels(image, area);
    const double face = Luminance(CommonestColour(pixels));
    std::vector<double> ink;
    for (const QRgb p : pixels)
        if (const double c = ContrastOfLuminances(Luminance(p), face); c >= 1.5)
            ink.push_back(c);
    if (ink.empty())
        return 1.0;
    std::nth_element(ink.begin(), ink.begin() + std::ptrdiff_t(ink.size() / 2), ink.end());
    return ink[ink.size() / 2];
}

} // namespace p9ktest
