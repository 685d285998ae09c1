/*
 * Tracks the mouse over the button and its presses in two flags, and repaints as they change.
 * ButtonState folds the flags, the focus and the enabled state into the one number the theme layer
 * paints by. Clicks by mouse or key meet in Qt's clicked signal, which runs the virtual Click and
 * through it OnClick.
 */
#include "themed/KelBitBtn.h"

#include "theme/PlainFocusMark.h"
#include "themed/ThemeServices.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>

TKelBitBtn::TKelBitBtn(QWidget* parent) : QPushButton(parent) {
    // The dotted rectangle inside the face is too faint to be seen.
    TPlainFocusMark::Mark(this);
    connect(this, &QAbstractButton::clicked, this, [this] { Click(); });
}

void TKelBitBtn::Click() {
    if (OnClick)
        OnClick(this);
}

void TKelBitBtn::SetDrawAlways(bool v) {
    m_drawAlways = v;
    update();
}

// The strip holds the normal picture first, then the disabled, then the pressed one; a strip too
// short for the state falls back to the first.
int TKelBitBtn::GlyphFrame(int state) const {
    if (!isEnabled())
        return GlyphSpec().NumGlyphs >= 2 ? 1 : 0;
    return state == 2 && GlyphSpec().NumGlyphs >= 3 ? 2 : 0;
}

void TKelBitBtn::SetHot(bool hot) {
    if (m_hot == hot)
        return;
    m_hot = hot;
    update();
}

void TKelBitBtn::SetPressed(bool pressed) {
    if (m_pressed == pressed)
        return;
    m_pressed = pressed;
    update();
}

void TKelBitBtn::enterEvent(QEnterEvent* e) {
    SetHot(true);
    QPushButton::enterEvent(e);
}

void TKelBitBtn::leaveEvent(QEvent* e) {
    SetHot(false);
    QPushButton::leaveEvent(e);
}

void TKelBitBtn::mousePressEvent(QMouseEvent* e) {
    m_pressed = true;
    update();
    QPushButton::mousePressEvent(e);
}

void TKelBitBtn::mouseReleaseEvent(QMouseEvent* e) {
    m_pressed = false;
    update();
    QPushButton::mouseReleaseEvent(e);
}

void TKelBitBtn::keyPressEvent(QKeyEvent* e) {
    const bool enter = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
    if (e->key() == Qt::Key_Space || enter)
        SetPressed(true);
    // Enter clicks the focused button itself; passed on, it would reach the
    // window and click its default button instead.
    if (enter && !(e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier))) {
        // Enter clicks as it goes down, while the pressed look lasts until keyReleaseEvent.
        e->accept();
        click();
        return;
    }
    QPushButton::keyPressEvent(e);
}

void TKelBitBtn::keyReleaseEvent(QKeyEvent* e) {
    // A held key can send repeated releases; they are ignored so that the button does not flicker.
    if (!e->isAutoRepeat() &&
        (e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter))
        SetPressed(false);
    QPushButton::keyReleaseEvent(e);
}

bool TKelBitBtn::PaintsThemed() const {
    return ThemesAvailable() || m_drawAlways;
}

int TKelBitBtn::ButtonState() const {
    int state = !isEnabled() ? 3 : m_pressed ? 2 : m_hot ? 1 : 0;
    // Focus shows as a state only when the button is neither pressed nor hot, so those two win
    // over it.
    if (hasFocus() && !m_pressed && !m_hot)
        state = 4;
    return state;
}

void TKelBitBtn::paintEvent(QPaintEvent* e) {
    if (!PaintsThemed()) {
        QPushButton::paintEvent(e);
        return;
    }
    QPainter p(this);
    PaintButton(p);
}

void TKelBitBtn::PaintButton(QPainter& p) {
    if (!parentWidget() && !isVisible())
        return;
    const int state = ButtonState();
    SThemedButtonPaint paint = ButtonPaintOf(this, state, p, QStringLiteral("Button"), 1);
    PaintThemedButton(paint);
    if (hasFocus() && !m_pressed) {
        // Both corners are inclusive: at a width of 80 the rectangle runs from 3 to 76, three
        // pixels in from each side.
        DrawFocusRectangle(p, this, QRect(QPoint(3, 3), QPoint(width() - 4, height() - 4)));
    }
}
