/*
 * Holds a two-position state and a separate knob position that slides towards it. Clicks, drags
 * and arrow keys all end in SetState, which sets the target, starts the timer and reports a real
 * change; Step then moves the knob until it arrives. A press stops the timer, and a drag writes
 * the knob position directly until the release picks a side. Painting depends on the knob position
 * and not on the state, so the picture follows a slide or drag while the state may already differ.
 * The mouse hooks run before the switch acts on the event.
 */
#include "buttons/KelSlidingSwitch.h"

#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <algorithm>
#include <cmath>

TKelSlidingSwitch::TKelSlidingSwitch(QWidget* parent) : QWidget(parent), m_timer(new QTimer(this)) {
    m_timer->setInterval(15);
    connect(m_timer, &QTimer::timeout, this, [this] { Step(); });
    AppearanceOn.Caption = QStringLiteral("|");
    AppearanceOff.Caption = QStringLiteral("O");
    AppearanceOn.Font = AppearanceOff.Font = font();
}

void TKelSlidingSwitch::SetState(int state) {
    // Any value other than ssOn counts as off.
    const int next = state == ssOn ? ssOn : ssOff;
    const bool changed = next != m_state;
    m_state = next;
    // The knob goes to its side also when the state stays (a drag let go).
    m_target = m_state == ssOn ? 1.0 : 0.0;
    // A hidden switch has no slide to show, so the knob jumps straight to its side.
    if (isVisible())
        m_timer->start();
    else
        m_pos = m_target;
    update();
    // Reported last, when State() already gives the new side, and without waiting for the slide to
    // finish.
    if (changed && OnStateChanged)
        OnStateChanged(this, m_state);
}

bool TKelSlidingSwitch::IsAnimating() const {
    return m_timer->isActive();
}

void TKelSlidingSwitch::Step() {
    // Each step covers 1/(4 x factor) of the way, so a slide takes a few frames.
    const double step = 1.0 / (4.0 * m_animationFactor);
    // Landing exactly on the target avoids overshoot and ends the timer. With factor 2 the step is
    // 0.125, so a full slide takes eight ticks of 15 ms, about 120 ms.
    if (std::abs(m_target - m_pos) <= step) {
        m_pos = m_target;
        m_timer->stop();
    } else {
        m_pos += m_target > m_pos ? step : -step;
    }
    update();
}

void TKelSlidingSwitch::SetComponentStyle(int style) {
    const bool dark = style == 15 || style == 19 || style == 23;
    if (dark) {
        AppearanceOn.Fill = {0x3D8FD8, 0x2E7CC4, 0x2368AE, 0x3582CC, 0x2368AE, 2, 2, 4, 3};
        AppearanceOff.Fill = {0x6E6E6E, 0x626262, 0x585858, 0x606060, 0x585858, 2, 2, 4, 3};
        ButtonAppearance.Fill = {0xB4B4B4, 0x9C9C9C, clNone, clNone, 0x9C9C9C, 2, 0, 4, 3};
    } else {
        AppearanceOn.Fill = {0xAAD9FF, 0x6EBBFF, 0x42AEFF, 0x7AE1FF, 0x42AEFF, 2, 2, 4, 3};
        AppearanceOff.Fill = {0xFFEFE3, 0xFFDDC4, 0xFFD1AD, 0xFFDBC0, 0xFFD1AD, 2, 2, 4, 3};
        ButtonAppearance.Fill = {0xFFEFE3, 0xFFDDC4, clNone, clNone, 0xFFDDC4, 2, 0, 4, 3};
    }
    update();
}

// Does not look at the enabled state, so code can also move a disabled switch through it.
void TKelSlidingSwitch::KeyDown(int key, Qt::KeyboardModifiers) {
    if (key == Qt::Key_Right)
        SetState(ssOn);
    else if (key == Qt::Key_Left)
        SetState(ssOff);
}

void TKelSlidingSwitch::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Right || e->key() == Qt::Key_Left)
        KeyDown(e->key(), e->modifiers());
    else
        QWidget::keyPressEvent(e);
}

void TKelSlidingSwitch::mousePressEvent(QMouseEvent* e) {
    MouseDown(e);
}
void TKelSlidingSwitch::mouseReleaseEvent(QMouseEvent* e) {
    MouseUp(e);
}
void TKelSlidingSwitch::mouseMoveEvent(QMouseEvent* e) {
    MouseMove(e);
}

void TKelSlidingSwitch::MouseDown(QMouseEvent* e) {
    if (OnMouseDown)
        OnMouseDown(this, e);
    if (e->button() != Qt::LeftButton || !isEnabled())
        return;
    m_trackPressed = true;
    m_dragged = false;
    m_pressX = int(e->position().x());
    // A press can catch the knob in mid-slide, so a drag is measured from where the knob stands
    // now and not from the side of the current state.
    m_pressPos = m_pos;
    m_timer->stop();
}

void TKelSlidingSwitch::MouseMove(QMouseEvent* e) {
    if (OnMouseMove)
        OnMouseMove(this, e);
    if (!m_trackPressed)
        return;
    const int dx = int(e->position().x()) - m_pressX;
    // At least 1, so that a knob as wide as the switch causes no division by zero. For width 60
    // and knob 20 the travel is 40, and a drag of 20 pixels from the left puts the knob at 0.5,
    // enough to end on.
    const int travel = std::max(1, width() - ButtonAppearance.Size);
    // Once past 3 pixels the press stays a drag, even if the pointer returns to where it began, so
    // small jitter still counts as a click.
    if (std::abs(dx) > 3)
        m_dragged = true;
    if (m_dragged) {
        m_pos = std::clamp(m_pressPos + double(dx) / travel, 0.0, 1.0);
        update();
    }
}

int TKelSlidingSwitch::StateAfterRelease(const QMouseEvent* e) const {
    if (!m_trackPressed || e->button() != Qt::LeftButton)
        return m_state;
    // Let go away from the switch, a press or a drag changes nothing.
    if (!rect().contains(e->position().toPoint()))
        return m_state;
    // A click on the track toggles; a drag ends on the nearer side.
    if (m_dragged)
        return m_pos >= 0.5 ? ssOn : ssOff;
    return m_state == ssOn ? ssOff : ssOn;
}

void TKelSlidingSwitch::MouseUp(QMouseEvent* e) {
    const bool ends = m_trackPressed && e->button() == Qt::LeftButton;
    // Worked out before the hook runs, because a handler may move the switch itself. Starting from
    // off, next is on; if the handler already switched it on, asking afterwards would toggle it
    // back to off.
    const int next = StateAfterRelease(e);
    if (OnMouseUp)
        OnMouseUp(this, e);
    if (!ends)
        return;
    m_trackPressed = false;
    SetState(next);
}

namespace {

void PaintFill(QPainter& p, const QRectF& r, const TKelFill& f, qreal radius) {
    if (f.Color == clNone && f.BorderColor == clNone)
        return;
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);
    if (f.Color != clNone) {
        const TColor to = f.ColorTo == clNone ? f.Color : f.ColorTo;
        QLinearGradient g(r.topLeft(), r.bottomLeft());
        if (f.ColorMirror == clNone) {
            g.setColorAt(0, TColorToQColor(f.Color));
            g.setColorAt(1, TColorToQColor(to));
        } else {
            const TColor mirrorTo = f.ColorMirrorTo == clNone ? f.ColorMirror : f.ColorMirrorTo;
            g.setColorAt(0, TColorToQColor(f.Color));
            // Two stops almost at the same place give a hard edge at half height instead of a
            // blend between the halves.
            g.setColorAt(0.499, TColorToQColor(to));
            g.setColorAt(0.5, TColorToQColor(f.ColorMirror));
            g.setColorAt(1, TColorToQColor(mirrorTo));
        }
        p.fillPath(path, g);
    }
    if (f.BorderColor != clNone) {
        p.setPen(QPen(TColorToQColor(f.BorderColor), 1));
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
    }
}

} // namespace

QColor TKelSlidingSwitch::CaptionColor(const TKelSliderAppearance& side) const {
    // The caption stands on the side's own fill, whatever the window's text
    // colour: dark on a light fill, light on a dark one (a dark theme's light
    // text on the light track could not be read).
    const TKelFill& f = side.Fill.Color != clNone ? side.Fill : side.FillSecond;
    if (f.Color == clNone)
        return TColorToQColor(side.FontColor, palette());
    const QColor face = TColorToQColor(f.Color, palette());
    // The mean of the channels decides: 0xAAD9FF gives (170 + 217 + 255) / 3 = 214, so black;
    // 0x6E6E6E gives 110, so near-white.
    const TColor readable =
        (face.red() + face.green() + face.blue()) / 3 > 128 ? clBlack : RGBColor(0xF5, 0xF5, 0xF5);
    if (isEnabled())
        return TColorToQColor(readable);
    // A disabled caption keeps its dimmed colour where that reads on the
    // fill; elsewhere (the dark theme's light grey on the "on" track) the
    // readable colour dimmed toward the fill's nearer end instead.
    const TColor from = ColorToRGB(f.Color, palette());
    const TColor to = f.ColorTo != clNone ? ColorToRGB(f.ColorTo, palette()) : from;
    const TColor dimmed = ColorToRGB(side.FontColor, palette());
    // The caption lies across the gradient, so the dimmed colour must be readable against both
    // ends, and the weaker contrast counts.
    if (std::min(ContrastRatio(dimmed, from), ContrastRatio(dimmed, to)) >= kDimmedTextContrast)
        return TColorToQColor(dimmed);
    const TColor nearer = ContrastRatio(readable, from) <= ContrastRatio(readable, to) ? from : to;
    return TColorToQColor(DimmedTextColor(readable, nearer, kDimmedTextContrast));
}

void TKelSlidingSwitch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset centres the one-pixel outline on whole pixels and keeps it inside the
    // widget.
    const QRectF all = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = std::min<qreal>(4, all.height() / 4);
    PaintFill(p, all, Fill, radius);
    // Limited to the width, so that the knob's left edge cannot become negative in a very narrow
    // switch.
    const int knob = std::min(ButtonAppearance.Size, width());
    const qreal knobLeft = m_pos * (width() - knob);
    // The side the knob has left shows its fill and caption.
    const bool on = m_pos >= 0.5;
    const TKelSliderAppearance& side = on ? AppearanceOn : AppearanceOff;
    PaintFill(p, all, side.FillSecond, radius);
    // The fill runs to the middle of the knob, so no gap shows at its rounded corners. The caption
    // below gets only the part the knob leaves free.
    const QRectF face =
        on ? QRectF(all.left(), all.top(), knobLeft + knob / 2.0, all.height())
           : QRectF(knobLeft + knob / 2.0, all.top(), all.right() - knobLeft - knob / 2.0, all.height());
    PaintFill(p, face, side.Fill, radius);
    p.setFont(side.Font);
    p.setPen(CaptionColor(side));
    const QRectF textRect =
        on ? QRectF(all.left(), all.top(), knobLeft, all.height())
           : QRectF(knobLeft + knob, all.top(), all.right() - knobLeft - knob, all.height());
    p.drawText(textRect, Qt::AlignCenter, side.Caption);
    const QRectF knobRect(knobLeft + 0.5, 0.5, knob - 1, height() - 1);
    PaintFill(p, knobRect, ButtonAppearance.FillSecond, radius);
    // Inset by one pixel, so the second fill painted before it remains visible as a rim.
    PaintFill(p, knobRect.adjusted(1, 1, -1, -1), ButtonAppearance.Fill, radius);
}
