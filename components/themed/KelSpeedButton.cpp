/*
 * Keeps a tool button's hover, press, down and group state and paints it through the theme layer.
 * The same state is read twice: PaintState picks the theme's face, while GetButtonState picks the
 * glyph frame, which the shared painting code asks for through GlyphFrame. Buttons with the same
 * positive group index under one parent exclude each other, and SetDown enforces this for clicks
 * and for code alike.
 */
#include "themed/KelSpeedButton.h"

#include "theme/PlainFocusMark.h"
#include "themed/ThemeServices.h"

#include <QMouseEvent>
#include <QPainter>

TKelSpeedButton::TKelSpeedButton(QWidget* parent) : QToolButton(parent) {
    setCheckable(false);
    // A glyph without a caption shows no focus of its own.
    TPlainFocusMark::Mark(this);
    // Qt updates the checked state before it emits clicked, so OnClick already sees the new
    // Down().
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (OnClick)
            OnClick(this);
    });
}

void TKelSpeedButton::SetFlat(bool flat) {
    setAutoRaise(flat);
    update();
}

void TKelSpeedButton::SetDown(bool down) {
    if (down && m_groupIndex > 0 && parentWidget()) {
        for (auto* other :
             parentWidget()->findChildren<TKelSpeedButton*>(QString(), Qt::FindDirectChildrenOnly))
            if (other != this && other->m_groupIndex == m_groupIndex && other->isChecked()) {
                other->setChecked(false);
                other->update();
            }
    }
    // Must come before setChecked, which Qt ignores on a button that is not checkable.
    setCheckable(down || m_groupIndex > 0);
    setChecked(down);
    update();
}

void TKelSpeedButton::SetGroupIndex(int index) {
    m_groupIndex = index;
    setCheckable(index > 0 || isChecked());
}

TKelSpeedButton::EButtonState TKelSpeedButton::GetButtonState() const {
    if (!isEnabled())
        return bsDisabled;
    if (isChecked())
        return m_groupIndex > 0 ? bsExclusive : bsDown;
    return m_pressed ? bsDown : bsUp;
}

// The argument is ignored in favour of the live state. Short strips fall back to frame 0: with two
// frames, disabled gives 1 and down or exclusive gives 0.
int TKelSpeedButton::GlyphFrame(int) const {
    const EButtonState s = GetButtonState();
    const int n = GlyphSpec().NumGlyphs;
    if (s == bsDisabled)
        return n >= 2 ? 1 : 0;
    if (s == bsDown && n >= 3)
        return 2;
    if (s == bsExclusive && n >= 4)
        return 3;
    return 0;
}

int TKelSpeedButton::PaintState() const {
    int state = m_pressed || isChecked() ? 2 : m_hot && !Flat() ? 1 : 0;
    if (!isEnabled())
        state = 3;
    return state;
}

void TKelSpeedButton::enterEvent(QEnterEvent* e) {
    if (!m_hot) {
        m_hot = true;
        update();
    }
    QToolButton::enterEvent(e);
}

void TKelSpeedButton::leaveEvent(QEvent* e) {
    if (m_hot) {
        m_hot = false;
        update();
    }
    QToolButton::leaveEvent(e);
}

void TKelSpeedButton::mousePressEvent(QMouseEvent* e) {
    m_pressed = true;
    update();
    QToolButton::mousePressEvent(e);
}

void TKelSpeedButton::mouseReleaseEvent(QMouseEvent* e) {
    // Cleared before the base call, which may emit clicked, so that OnClick finds Pressed() false.
    m_pressed = false;
    update();
    QToolButton::mouseReleaseEvent(e);
}

void TKelSpeedButton::nextCheckState() {
    // A click (mouse or Space) on a grouped button puts it down and the
    // others of its group up; a down grouped button stays down.
    if (m_groupIndex > 0)
        SetDown(true);
    else
        QToolButton::nextCheckState();
}

void TKelSpeedButton::paintEvent(QPaintEvent* e) {
    if (!ThemesAvailable()) {
        QToolButton::paintEvent(e);
        return;
    }
    QPainter p(this);
    PaintButton(p);
}

void TKelSpeedButton::PaintButton(QPainter& p) {
    if (!parentWidget())
        return;
    const int state = PaintState();
    SThemedButtonPaint paint = ButtonPaintOf(this, state, p, QStringLiteral("Button"), 1);
    // A flat button under the mouse still reports state 0, so m_hot has to be tested separately to
    // show its face.
    paint.Background = !(Flat() && state == 0 && !m_hot);
    PaintThemedButton(paint);
}
