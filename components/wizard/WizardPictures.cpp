/*
 * Paints the wizard's pictures with QPainter on each call instead of loading image files. The
 * header and cancel pictures are drawn smoothly on a ScaledPicture. The state pictures are plain
 * 16-pixel pixmaps on a key colour that TStepView later makes transparent, so they follow stricter
 * drawing rules.
 */
#include "wizard/WizardPictures.h"

#include "gui/GuiLibrary.h"

#include <QPainter>
#include <QPainterPath>

QPixmap WizardHeaderPicture(bool error) {
    QPixmap pm = ScaledPicture(48, 48);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    if (error) {
        p.setBrush(QColor(0xD0, 0x35, 0x35));
        p.setPen(QPen(QColor(0x8A, 0x1C, 0x1C), 2));
        p.drawEllipse(QRectF(4, 4, 40, 40));
        p.setPen(QPen(Qt::white, 6, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(24, 13), QPointF(24, 27));
        p.drawPoint(QPointF(24, 36));
    } else {
        // A gauge with a needle: the measuring wizard.
        p.setBrush(QColor(0xE8, 0xF0, 0xFA));
        p.setPen(QPen(QColor(0x2B, 0x57, 0x97), 3));
        p.drawEllipse(QRectF(4, 4, 40, 40));
        // Seven marks run from -135 to 135 degrees with 0 at the top, leaving the bottom of the
        // dial open. Save and restore keep the rotations from adding up.
        for (int i = 0; i < 7; ++i) {
            p.save();
            p.translate(24, 24);
            p.rotate(-135 + i * 45);
            p.drawLine(QPointF(0, -17), QPointF(0, -13));
            p.restore();
        }
        p.setPen(QPen(QColor(0xC8, 0x30, 0x30), 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(24, 24), QPointF(34, 13));
        // The hub is painted last so that it covers the root of the needle.
        p.setBrush(QColor(0x2B, 0x57, 0x97));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(24, 24), 3.5, 3.5);
    }
    return pm;
}

QList<QPixmap> WizardStatePictures() {
    QList<QPixmap> out;
    // The order is fixed by the state numbers: entry 0 is state 1 (normal), entry 1 is marked and
    // entry 2 is error.
    const QColor colours[] = {QColor(0x9A, 0xA5, 0xB5), QColor(0x2E, 0x9B, 0x3A), QColor(0xD0, 0x35, 0x35)};
    for (int i = 0; i < 3; ++i) {
        QPixmap pm(16, 16);
        pm.fill(QColor(255, 0, 255));
        QPainter p(&pm);
        // Smooth edges would blend with the key colour, and the exact comparison in
        // StepPictureWithMask would leave those pixels as a pink fringe.
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(colours[i].darker(140));
        p.setBrush(colours[i]);
        if (i == 1) {
            p.setPen(QPen(colours[i], 3));
            p.drawLine(3, 8, 7, 12);
            p.drawLine(7, 12, 13, 3);
        } else if (i == 2) {
            p.setPen(QPen(colours[i], 3));
            p.drawLine(4, 4, 12, 12);
            p.drawLine(12, 4, 4, 12);
        } else {
            p.drawEllipse(4, 4, 8, 8);
        }
        p.end();
        out << pm;
    }
    return out;
}

QPixmap WizardCancelPicture() {
    QPixmap pm = ScaledPicture(24, 24);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0xC8, 0x30, 0x30), 3.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(5, 5), QPointF(19, 19));
    p.drawLine(QPointF(19, 5), QPointF(5, 19));
    return pm;
}
