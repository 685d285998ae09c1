#pragma once
// How plainly a control shows the keyboard focus: its pixels grabbed without
// and with the focus, and how many of them change by at least 3:1 (the
// contrast WCAG asks of a focus indicator against the unfocused look).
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

// The control's strong pixels when the focus comes to it from `away`; -1
// when it does not take the focus.
inline int FocusMarkOf(QWidget* control, QWidget* away) {
    away->setFocus(Qt::OtherFocusReason);
    QApplication::processEvents();
    const QImage before = control->grab().toImage();
    control->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    if (!control->hasFocus())
        return -1;
    return StrongFocusPixels(before, control->grab().toImage());
}

} // namespace p9ktest
