#pragma once
// A two-position sliding switch: an "on" and an "off" appearance (caption,
// font and two fills each), a square knob, an animated slide between the
// sides, dragging and clicking on the track, and a state report. State 0 is
// on (knob at the right), 1 is off (knob at the left).
#include "gui/KelColor.h"

#include <QFont>
#include <QWidget>
#include <functional>

class QMouseEvent;
class QTimer;

// A gradient fill: top half Color -> ColorTo, bottom half ColorMirror ->
// ColorMirrorTo (a plain gradient when ColorMirror is clNone), an outline
// and rounded corners.
struct TKelFill {
    TColor Color = clNone;
    TColor ColorTo = clNone;
    TColor ColorMirror = clNone;
    TColor ColorMirrorTo = clNone;
    TColor BorderColor = clNone;
    int GradientType = 2;
    int GradientMirrorType = 0;
    int Rounding = 0;
    int RoundingType = 0;
};

struct TKelSliderAppearance {
    QString Caption;
    QFont Font;
    TColor FontColor = clWindowText;
    TKelFill Fill;       // the side's own part of the track
    TKelFill FillSecond; // the part under the knob's travel
};

struct TKelSliderButtonAppearance {
    int Size = 20;
    TKelFill Fill;
    TKelFill FillSecond;
};

class TKelSlidingSwitch : public QWidget {
    Q_OBJECT
public:
    enum { ssOn = 0, ssOff = 1 };
    using TStateEvent = std::function<void(QObject* sender, int state)>;
    using TMouseHook = std::function<void(QObject* sender, QMouseEvent* e)>;

    explicit TKelSlidingSwitch(QWidget* parent = nullptr);

    int State() const { return m_state; }
    // Moves to a side (animated); a change of state is reported at once.
    void SetState(int state);
    // The state a left release at e's position leaves the switch in: a
    // release outside the switch keeps the state it had at the press.
    int StateAfterRelease(const QMouseEvent* e) const;
    void SetAnimationFactor(int factor) { m_animationFactor = factor < 1 ? 1 : factor; }
    int AnimationFactor() const { return m_animationFactor; }
    virtual void SetComponentStyle(int style);
    // Right moves to on, Left to off.
    virtual void KeyDown(int key, Qt::KeyboardModifiers shift);

    TKelSliderAppearance AppearanceOn, AppearanceOff;
    TKelSliderButtonAppearance ButtonAppearance;
    TKelFill Fill, FillSecond;

    TStateEvent OnStateChanged;
    TMouseHook OnMouseDown, OnMouseUp, OnMouseMove;

    // Knob position: 0 at the left (off) to 1 at the right (on).
    double KnobPosition() const { return m_pos; }
    bool IsAnimating() const;

protected:
    virtual void MouseDown(QMouseEvent* e);
    virtual void MouseUp(QMouseEvent* e);
    virtual void MouseMove(QMouseEvent* e);
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    // The colour a side's caption is drawn in.
    QColor CaptionColor(const TKelSliderAppearance& side) const;

private:
    void Step();

    int m_state = ssOff;
    int m_animationFactor = 2;
    double m_pos = 0.0, m_target = 0.0;
    bool m_trackPressed = false, m_dragged = false;
    int m_pressX = 0;
    double m_pressPos = 0.0;
    QTimer* m_timer;
};
