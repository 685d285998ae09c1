/*
 * Paints the command icons and the two button pictures in code, as vector shapes rather than
 * loaded images. MatrixEditorIcon prepares a pixmap, scales the painter so that 24 units span the
 * size asked, and leaves the shape to DrawMatrixCommand, which picks it by index.
 * MatrixEditorButtonPicture works without scaling, since its pixmap is already 24 units wide. The
 * index is the sole link between a command and its picture, so a reordered case changes what a
 * command shows.
 */
#include "matrixeditor/MatrixEditorIcons.h"

#include "gui/GuiLibrary.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

namespace {

// Drawn on a 24-unit square scaled to the size asked.
void DrawMatrixCommand(QPainter& p, int index) {
    const QColor ink(0x2B, 0x57, 0x97), light(0xDD, 0xE8, 0xF6), red(0xC8, 0x30, 0x30),
        green(0x2E, 0x8B, 0x3A);
    // Pen and brush that the cases start from; a case that needs other colours sets them itself,
    // as nothing is restored between shapes.
    p.setPen(QPen(ink, 1.5));
    p.setBrush(light);
    // The two arrows mirror each other about y = 12: the tip lies at 3 or 21, the head's base at
    // 12 in both.
    auto arrow = [&](bool up, QColor c) {
        p.setBrush(c);
        p.setPen(Qt::NoPen);
        QPolygonF a;
        if (up)
            a << QPointF(12, 3) << QPointF(20, 12) << QPointF(15, 12) << QPointF(15, 21) << QPointF(9, 21)
              << QPointF(9, 12) << QPointF(4, 12);
        else
            a << QPointF(12, 21) << QPointF(20, 12) << QPointF(15, 12) << QPointF(15, 3) << QPointF(9, 3)
              << QPointF(9, 12) << QPointF(4, 12);
        p.drawPolygon(a);
    };
    // Three bars with tops at 4, 10 and 16, each 5 high, which leaves one unit between them. The
    // outline uses the current pen, so a case calls this before it sets the pen for its plus or
    // cross.
    auto rows = [&] {
        p.setBrush(light);
        for (int i = 0; i < 3; ++i)
            p.drawRect(QRectF(3, 4 + i * 6, 18, 5));
    };
    switch (index) {
    case 0: // save: a disk
        p.drawRoundedRect(QRectF(3, 3, 18, 18), 2, 2);
        p.setBrush(Qt::white);
        p.drawRect(QRectF(7, 3, 10, 7));
        p.setBrush(ink);
        p.drawRect(QRectF(7, 14, 10, 7));
        break;
    case 1: { // open: a folder
        QPainterPath f;
        f.moveTo(2, 7);
        f.lineTo(9, 7);
        f.lineTo(11, 9);
        f.lineTo(21, 9);
        f.lineTo(21, 20);
        f.lineTo(2, 20);
        f.closeSubpath();
        p.setBrush(QColor(0xF2, 0xC9, 0x4C));
        p.setPen(QPen(QColor(0x9C, 0x72, 0x10), 1.5));
        p.drawPath(f);
        break;
    }
    case 2: // insert: rows and a plus
        rows();
        p.setPen(QPen(green, 3));
        p.drawLine(QPointF(17, 10), QPointF(17, 22));
        p.drawLine(QPointF(11, 16), QPointF(23, 16));
        break;
    case 3:
        arrow(false, ink);
        break;
    case 4:
        arrow(true, ink);
        break;
    case 5: // delete: rows and a cross
        rows();
        p.setPen(QPen(red, 3));
        p.drawLine(QPointF(12, 10), QPointF(22, 20));
        p.drawLine(QPointF(22, 10), QPointF(12, 20));
        break;
    case 6: // clear: an empty sheet with a cross
        p.setBrush(Qt::white);
        p.drawRect(QRectF(4, 3, 16, 18));
        p.setPen(QPen(red, 2.5));
        p.drawLine(QPointF(8, 8), QPointF(16, 16));
        p.drawLine(QPointF(16, 8), QPointF(8, 16));
        break;
    case 7: // centre value: a crosshair
        // Without a brush the circle stays hollow and the cross lines show through it; the red dot
        // comes last to lie on top.
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(12, 12), 8, 8);
        p.drawLine(QPointF(12, 1), QPointF(12, 23));
        p.drawLine(QPointF(1, 12), QPointF(23, 12));
        p.setBrush(red);
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(12, 12), 2.5, 2.5);
        break;
    case 8: // segment: evenly spaced steps
        p.setBrush(ink);
        p.setPen(Qt::NoPen);
        // The bars grow upward from a common foot at y = 22: the first starts at 20 and is 2 high,
        // the last starts at 4 and is 18 high.
        for (int i = 0; i < 5; ++i)
            p.drawRect(QRectF(2 + i * 4.2, 20 - i * 4, 3, 2 + i * 4));
        break;
    // An unknown index draws nothing and still yields an icon.
    default:
        break;
    }
}

} // namespace

QIcon MatrixEditorIcon(int index, int size) {
    QPixmap pm = ScaledPicture(size, size); // sharp on a scaled screen too
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // Pen widths grow with the shapes: at size 32 the factor is 1.33, so a 1.5 pen becomes 2 wide.
    p.scale(size / 24.0, size / 24.0);
    DrawMatrixCommand(p, index);
    // Painting must be finished before the pixmap is handed to the icon.
    p.end();
    return QIcon(pm);
}

QPixmap MatrixEditorButtonPicture(bool ok) {
    QPixmap pm = ScaledPicture(24, 24);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    if (ok) {
        p.setPen(QPen(QColor(0x2E, 0x8B, 0x3A), 3.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF() << QPointF(4, 13) << QPointF(10, 19) << QPointF(20, 5));
    } else {
        p.setPen(QPen(QColor(0xC8, 0x30, 0x30), 3.5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(5, 5), QPointF(19, 19));
        p.drawLine(QPointF(19, 5), QPointF(5, 19));
    }
    return pm;
}
