#pragma once
// How plainly a control shows the keyboard focus: its pixels grabbed without
// and with the focus, and how many of them change by at least 3:1 (the
// contrast WCAG asks of a focus indicator against the unfocused look), and
// whether the focus mark leaves the control's text as it was.
#include "Contrast.h"

#include <QApplication>
#include <QImage>
#include <QWidget>

namespace p9ktest {

// Pixels changed by at least 3:1 between the two pictures of a control.
inline int StrongFocusPixels(const QImage& unfocused, const QImage& focused) {
    if (unfocused.size() != focused.size())
        return 0;
    int strong = 0;
    for (int y = 0; y < unfocused.height(); ++y)
        for (int x = 0; x < unfocused.width(); ++x)
            if (Contrast(unfocused.pixel(x, y) | 0xFF000000u, focused.pixel(x, y) | 0xFF000000u) >= 3.0)
                ++strong;
    return strong;
}

// A mark worth the name: at least half the control's outline (a dotted frame
// round it, or a solid line along two sides) changed by 3:1.
inline bool PlainFocusMark(int strongPixels, QSize size) {
    return strongPixels >= (size.width() + size.height()) / 2;
}

// A control's pictures without and with the focus.
struct FocusPictures {
    QImage unfocused, focused;
};

// The control's pictures as the focus comes to it from `away`; no focused
// picture when it does not take the focus.
inline FocusPictures FocusPicturesOf(QWidget* control, QWidget* away) {
    away->setFocus(Qt::OtherFocusReason);
    QApplication::processEvents();
    FocusPictures pictures{control->grab().toImage(), {}};
    control->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    if (control->hasFocus())
        pictures.focused = control->grab().toImage();
    return pictures;
}

// The control's strong pixels when the focus comes to it from `away`; -1
// when it does not take the focus.
inline int FocusMarkOf(QWidget* control, QWidget* away) {
    const FocusPictures pictures = FocusPicturesOf(control, away);
    return pictures.focused.isNull() ? -1 : StrongFocusPixels(pictures.unfocused, pictures.focused);
}

// Of a text's pixels, those the focus changed: the text is every pixel of
// `area` (in the control's coordinates) that is not the face, the area's
// commonest colour, in the unfocused picture.
inline int CoveredTextPixels(const FocusPictures& pictures, const QRect& area) {
    const QImage& before = pictures.unfocused;
    const QImage& after = pictures.focused;
    if (before.size() != after.size())
        return -1;
    const qreal r = before.devicePixelRatio();
    const QRect pixels = QRect(QPoint(qRound(area.x() * r), qRound(area.y() * r)),
                               QSize(qRound(area.width() * r), qRound(area.height() * r))) &
                         before.rect();
    const QRgb face = FaceColour(before, pixels);
    int covered = 0;
    for (int y = pixels.top(); y <= pixels.bottom(); ++y)
        for (int x = pixels.left(); x <= pixels.right(); ++x) {
            const QRgb text = before.pixel(x, y) | 0xFF000000u;
            if (text != face && (after.pixel(x, y) | 0xFF000000u) != text)
                ++covered;
        }
    return covered;
}

} // namespace p9ktest
