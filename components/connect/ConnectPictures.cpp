/*
 * Draws the dialog's pictures as vector shapes on a 24 x 24 grid, which ConnectPicture scales to
 * the size asked for. The paint functions therefore use grid units, pen widths included, and rely
 * on the painter being scaled before they run. Shapes drawn later cover earlier ones, so their
 * order matters.
 */
#include "connect/ConnectPictures.h"

#include "gui/GuiLibrary.h"

#include <QPainter>
#include <QPainterPath>

namespace {

const QColor kOutline(0x40, 0x48, 0x50), kCase(0xC8, 0xCE, 0xD4), kScreen(0x2F, 0x7F, 0xD0),
    kLamp(0x3C, 0xC0, 0x50);

// A monitor's screen in its frame, on a 24 x 24 grid.
void PaintScreen(QPainter& p, const QRectF& frame) {
    p.setPen(QPen(kOutline, 1.2));
    p.setBrush(kCase);
    p.drawRoundedRect(frame, 1.5, 1.5);
    p.setPen(Qt::NoPen);
    p.setBrush(kScreen);
    // Two units of case stay visible all round: a 19 x 13 frame holds a 15 x 9 screen.
    p.drawRect(frame.adjusted(2, 2, -2, -2));
}

void PaintComputer(QPainter& p) {
    PaintScreen(p, QRectF(2.5, 3.5, 19, 13));
    p.setPen(QPen(kOutline, 1.2));
    p.setBrush(kCase);
    // The stand starts at 16.5, where the frame ends (3.5 + 13), and the foot starts at 19.5,
    // where the stand ends.
    p.drawRect(QRectF(10, 16.5, 4, 3));
    p.drawRoundedRect(QRectF(6.5, 19.5, 11, 2), 1, 1);
}

void PaintNetworkDrive(QPainter& p) {
    p.setPen(QPen(kOutline, 1.2));
    p.setBrush(kCase);
    p.drawRoundedRect(QRectF(2.5, 4.5, 19, 8), 1.5, 1.5);
    p.setPen(Qt::NoPen);
    p.setBrush(kLamp);
    p.drawEllipse(QRectF(16, 7, 3, 3));
    p.setPen(QPen(kOutline, 1.5));
    p.drawLine(QLineF(12, 12.5, 12, 18));
    p.drawLine(QLineF(2, 20, 22, 20));
    // Drawn last so that the box covers the point where the cable meets the horizontal line.
    p.setBrush(kScreen);
    p.drawRect(QRectF(10, 17.5, 4, 4));
}

void PaintDesktop(QPainter& p) {
    PaintScreen(p, QRectF(1.5, 3.5, 21, 17));
    p.setPen(Qt::NoPen);
    p.setBrush(kCase);
    // The bar ends at 18.5, exactly the lower edge of the screen inside its frame.
    p.drawRect(QRectF(3.5, 16, 17, 2.5)); // the task bar
    p.setBrush(Qt::white);
    p.drawRect(QRectF(5, 6, 3, 3));
    p.drawRect(QRectF(5, 10.5, 3, 3));
    p.drawRect(QRectF(11, 7, 8, 6)); // a window
}

void PaintDisc(QPainter& p, const QColor& fill) {
    p.setPen(QPen(fill.darker(140), 1));
    p.setBrush(fill);
    p.drawEllipse(QRectF(1.5, 1.5, 21, 21));
    // Left set for the caller, which draws the cross or the tick with it straight after.
    p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
}

} // namespace

QPixmap ConnectPicture(EConnectPicture what, int size) {
    QPixmap pm = ScaledPicture(size, size);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // The divisor is a floating-point number because 16 / 24 in integers would scale everything to
    // nothing; a size of 48 gives a factor of 2.
    p.scale(size / 24.0, size / 24.0);
    switch (what) {
    case EConnectPicture::Computer:
        PaintComputer(p);
        break;
    case EConnectPicture::NetworkDrive:
        PaintNetworkDrive(p);
        break;
    case EConnectPicture::Desktop:
        PaintDesktop(p);
        break;
    case EConnectPicture::Failure:
        PaintDisc(p, QColor(0xD0, 0x30, 0x30));
        p.drawLine(QLineF(8, 8, 16, 16));
        p.drawLine(QLineF(16, 8, 8, 16));
        break;
    case EConnectPicture::Success:
        PaintDisc(p, QColor(0x2E, 0x9E, 0x4A));
        p.drawPolyline(QPolygonF({QPointF(7, 12.5), QPointF(10.5, 16), QPointF(17, 8.5)}));
        break;
    }
    return pm;
}
