/*
 * Gives the sliding switch its default colours, derives the secondary fills from a chosen style,
 * and handles presses on the knob separately from the track. A press on the knob is kept here, so
 * it starts no drag and calls no press hook; a release close to it moves the switch to the other
 * side. Other presses go to the base class, which toggles or drags.
 */
#include "buttons/KelSmoothSlider.h"

#include <QMouseEvent>
#include <cstdlib>

TKelSmoothSlider::TKelSmoothSlider(QWidget* parent) : TKelSlidingSwitch(parent) {
    SetDefaultFills();
    // Qt leaves a child added to an already visible parent hidden until it is shown explicitly.
    setVisible(true);
    SetState(ssOff);
    SetAnimationFactor(2);
    AppearanceOn.Caption = QStringLiteral("|");
    AppearanceOff.Caption = QStringLiteral("O");
    setFocusPolicy(Qt::NoFocus);
}

void TKelSmoothSlider::SetDefaultFills() {
    AppearanceOn.Fill = {0xAAD9FF, 0x6EBBFF, 0x42AEFF, 0x7AE1FF, 0x42AEFF, 2, 2, 4, 3};
    AppearanceOn.FillSecond = {0xEAEAEA, 0xD6D6D6, clNone, clNone, 0xD0D0D0, 2, 0, 4, 3};
    AppearanceOff.Fill = {0xFFEFE3, 0xFFDDC4, 0xFFD1AD, 0xFFDBC0, 0xFFD1AD, 2, 2, 4, 3};
    AppearanceOff.FillSecond = {0xEAEAEA, 0xD6D6D6, clNone, clNone, 0xD0D0D0, 2, 0, 4, 3};
    ButtonAppearance.Fill = {0xFFEFE3, 0xFFDDC4, clNone, clNone, 0xFFDDC4, 2, 0, 4, 3};
    ButtonAppearance.FillSecond = {0xE8E8E8, 0xCECECE, clNone, clNone, clSilver, 2, 0, 4, 3};
    Fill = {clNone, clNone, clNone, clNone, clNone, 2, 0, 0, 0};
    FillSecond = {clNone, clNone, clNone, clNone, 0xD0D0D0, 2, 0, 4, 3};
    update();
}

void TKelSmoothSlider::ApplyFontColour() {
    const TColor c = isEnabled() ? clWindowText : clInactiveCaption;
    AppearanceOn.FontColor = AppearanceOff.FontColor = c;
}

void TKelSmoothSlider::SetEnabled(bool v) {
    // Must come first, since ApplyFontColour reads the enabled state to choose the caption colour.
    setEnabled(v);
    ApplyFontColour();
    repaint();
}

void TKelSmoothSlider::SetComponentStyle(int style) {
    // The base sets the main fills that the secondary ones below are brightened from, so it has to
    // run first.
    TKelSlidingSwitch::SetComponentStyle(style);
    AppearanceOn.FillSecond.Color = BrightColor(AppearanceOn.Fill.Color, 10);
    AppearanceOn.FillSecond.ColorTo = BrightColor(AppearanceOn.Fill.ColorTo, 10);
    AppearanceOff.FillSecond.Color = BrightColor(AppearanceOff.Fill.Color, 10);
    AppearanceOff.FillSecond.ColorTo = BrightColor(AppearanceOff.Fill.ColorTo, 10);
    const TColor k = ButtonAppearance.Fill.Color;
    AppearanceOff.Fill.BorderColor = ColorBrightness(k) >= 64 ? BrightColor(k, 10) : ContrastColor(k, 128);
    ButtonAppearance.FillSecond.Color = BrightColor(ButtonAppearance.Fill.Color, 10);
    ButtonAppearance.FillSecond.ColorTo = BrightColor(ButtonAppearance.Fill.ColorTo, 10);
    ApplyFontColour();
    update();
}

void TKelSmoothSlider::MouseDown(QMouseEvent* e) {
    const int x = int(e->position().x()), y = int(e->position().y());
    const int knob = ButtonAppearance.Size;
    // The knob's area follows the state and not the animated position, so during a slide it is
    // already at the side the knob is heading for.
    if ((State() == ssOff && x <= knob) || (State() == ssOn && x >= width() - knob)) {
        m_pressPoint = {x, y};
        m_knobPressed = true;
        return;
    }
    TKelSlidingSwitch::MouseDown(e);
}

void TKelSmoothSlider::MouseUp(QMouseEvent* e) {
    const int x = int(e->position().x()), y = int(e->position().y());
    const bool knobClick = m_knobPressed && std::abs(x - m_pressPoint.x()) <= kKnobClickSlop &&
                           std::abs(y - m_pressPoint.y()) <= kKnobClickSlop;
    m_pressPoint = {};
    m_knobPressed = false;
    if (knobClick)
        KeyDown(State() == ssOff ? Qt::Key_Right : Qt::Key_Left, Qt::ShiftModifier);
    else
        TKelSlidingSwitch::MouseUp(e);
}
