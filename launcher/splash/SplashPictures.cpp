/*
 * Paints three small pictures with QPainter, in coordinates fixed for their pixel sizes. Each
 * starts as a transparent pixmap; the two 128 x 128 ones then get a shared gradient tile, whose
 * lack of a pen carries over to the shapes drawn next. Nothing is cached, so each call paints
 * afresh, and a QGuiApplication must exist first because QPixmap needs one.
 */
#include "splash/SplashPictures.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <numbers>

namespace {

QPixmap Blank(int w, int h) {
    QPixmap pm(w, h);
    // A new QPixmap holds undefined pixels, so the area around the shapes must be cleared.
    pm.fill(Qt::transparent);
    return pm;
}

// A rounded tile with a vertical gradient, the base of both product pictures.
void Tile(QPainter& p, const QColor& top, const QColor& bottom) {
    QLinearGradient g(0, 4, 0, 124);
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(QRectF(4, 4, 120, 120), 22, 22);
}

} // namespace

QPixmap KestPicture() {
    QPixmap pm = Blank(128, 128);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    Tile(p, QColor(72, 146, 196), QColor(28, 78, 128));
    // The vector signal: an I/Q constellation of sixteen points under a carrier.
    p.setBrush(QColor(255, 255, 255, 230));
    for (int i = 0; i < 4; ++i)
        for (int q = 0; q < 4; ++q)
            p.drawEllipse(QPointF(37 + 18 * i, 56 + 16 * q), 4, 4);
    QPainterPath wave;
    for (int x = 0; x <= 96; ++x) {
        // One period is 32 px, so x from 0 to 96 gives three; y grows downward, so the minus puts
        // the first crest at x = 8, y = 22.
        const double y = 34 - 12 * std::sin(x * 2 * std::numbers::pi / 32);
        if (x == 0)
            wave.moveTo(16 + x, y);
        else
            wave.lineTo(16 + x, y);
    }
    // The dots' brush is still set and would fill the wave.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(255, 255, 255), 4, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(wave);
    return pm;
}

QPixmap P9KPicture() {
    QPixmap pm = Blank(128, 128);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    Tile(p, QColor(128, 138, 146), QColor(67, 78, 84));
    // The instrument's front: a display and a row of keys.
    p.setBrush(QColor(210, 230, 240));
    p.drawRoundedRect(QRectF(20, 28, 60, 40), 4, 4);
    p.setBrush(QColor(240, 240, 240));
    for (int i = 0; i < 3; ++i)
        p.drawEllipse(QPointF(96, 36 + 14 * i), 5, 5);
    for (int i = 0; i < 5; ++i)
        p.drawRoundedRect(QRectF(20 + 18 * i, 84, 12, 12), 2, 2);
    return pm;
}

QPixmap LogoPicture() {
    QPixmap pm = Blank(20, 29);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // A "T" over a wave, in the labels' colour.
    p.setBrush(QColor(67, 78, 84));
    p.drawRect(QRectF(1, 2, 18, 4));
    p.drawRect(QRectF(8, 2, 4, 16));
    QPainterPath wave;
    wave.moveTo(1, 24);
    wave.cubicTo(6, 18, 8, 30, 10, 24);
    // The control points (8, 30) and (12, 18) lie opposite each other about (10, 24), so the
    // halves join without a kink.
    wave.cubicTo(12, 18, 14, 30, 19, 24);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(52, 120, 180), 2.5, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(wave);
    return pm;
}
