#pragma once
// The check box's switch: the sliding switch with the package's colours, a
// knob click that toggles it, and restyling that derives the second fills
// and the knob colours from the style.
#include "buttons/KelSlidingSwitch.h"

class TKelSmoothSlider : public TKelSlidingSwitch {
    Q_OBJECT
public:
    // Largest distance (each axis) between knob press and release that still toggles.
    static constexpr int kKnobClickSlop = 9;

    explicit TKelSmoothSlider(QWidget* parent = nullptr);
    void SetEnabled(bool v);
    void SetComponentStyle(int style) override;
    void UpdatePos(int) {}
    // Restores the constructed fills (second fills framed in 0xD0D0D0).
    void SetDefaultFills();
    bool KnobPressed() const { return m_knobPressed; }

protected:
    void MouseDown(QMouseEvent* e) override;
    void MouseUp(QMouseEvent* e) override;

private:
    void ApplyFontColour();

    QPoint m_pressPoint;
    bool m_knobPressed = false;
};
