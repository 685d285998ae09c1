/*
 * Fills a rectangle with a gradient or a single colour and strokes the frame last, over the
 * outermost pixels of the fill.
 */
#include "theme/FramedGradient.h"

#include <QLinearGradient>
#include <QPainter>

namespace {
bool GradientColourShown(const QColor& c) {
    return c.isValid() && c.alpha() > 0;
}
} // namespace

void DrawFramedGradient(QPainter& p, const QRect& r, const QColor& from, const QColor& to,
                        EGradientDirection direction, const QColor& frame) {
    if (r.isEmpty())
        return;
    if (GradientColourShown(to) && GradientColourShown(from)) {
        QLinearGradient grad(r.topLeft(), direction == gdVertical ? r.bottomLeft() : r.topRight());
        grad.setColorAt(0, from);
        grad.setColorAt(1, to);
        p.fillRect(r, grad);
    } else if (GradientColourShown(from)) {
        p.fillRect(r, from);
    }
    if (GradientColourShown(frame)) {
        p.save();
        p.setPen(frame);
        p.setBrush(Qt::NoBrush);
        // A one-pixel outline reaches one pixel past the width and height it is given, so a 10 by
        // 10 area is outlined as 9 by 9.
        p.drawRect(r.adjusted(0, 0, -1, -1));
        p.restore();
    }
}
