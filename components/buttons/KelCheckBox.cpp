/*
 * Keeps one checked state in step with the sliding switch and a linked action. A click or the
 * space bar flips the state in InternalOnClick, which moves the switch silently, updates the
 * action, passes the click on and only then reports the change. A click on the switch's track
 * arrives before the switch has moved, so there the switch's own later report supplies the change.
 * SetChecked moves the switch without a click, and SliderStateChanged takes over whatever side the
 * switch reports.
 */
#include "buttons/KelCheckBox.h"

#include "buttons/KelSmoothSlider.h"
#include "gui/TextAdvance.h"

#include <QAction>
#include <QLabel>
#include <QFontMetrics>
#include <QMouseEvent>
#include <algorithm>

TKelCheckBox::TKelCheckBox(QWidget* parent)
    : TKelComponentBase(parent),
      m_link({this, [this] { return GetCaption(); }, [this](const QString& t) { SetCaption(t); },
              [this] { return m_checked; }, [this](bool v) { SetChecked(v); },
              [this](bool e) { SetEnabled(e); }}) {
    m_slider = new TKelSmoothSlider(this);
    auto deliver = [this](QObject* sender, QMouseEvent* e) { DeliverMouse(sender, e); };
    m_slider->OnMouseDown = deliver;
    m_slider->OnMouseMove = deliver;
    m_slider->OnMouseUp = [this](QObject* sender, QMouseEvent* e) {
        // A release that leaves the switch where it was (a drag back to its
        // side, a release away from it) is no click of the check box.
        m_sliderStays = m_slider->StateAfterRelease(e) == m_slider->State();
        DeliverMouse(sender, e);
        m_sliderStays = false;
    };
    m_slider->OnStateChanged = [this](QObject* sender, int state) { SliderStateChanged(sender, state); };
    m_slider->AppearanceOn.Font.setBold(true);
    m_slider->AppearanceOff.Font.setBold(true);
    setFocusPolicy(Qt::StrongFocus);
    SetFontToChildren();
}

TKelCheckBox::~TKelCheckBox() {
    // The slider is a child widget, deleted by the QWidget base after this class's members are
    // gone, so the callback that captures this is dropped first.
    m_slider->OnStateChanged = nullptr;
}

void TKelCheckBox::MoveSlider(bool on) {
    // A counter rather than a flag, so nested silent moves stay silent until the outermost ends.
    // SliderStateChanged still updates m_checked meanwhile; only the change report is held back.
    ++m_silent;
    m_slider->KeyDown(on ? Qt::Key_Right : Qt::Key_Left, Qt::ShiftModifier);
    --m_silent;
}

void TKelCheckBox::SetChecked(bool v) {
    m_checked = v;
    // The switch's report of the move raises OnChange; a switch already on
    // that side does not move and reports nothing.
    m_slider->KeyDown(v ? Qt::Key_Right : Qt::Key_Left, Qt::ShiftModifier);
    if (QAction* action = m_link.Action(); action && action->isCheckable())
        action->setChecked(m_checked);
}

void TKelCheckBox::SliderStateChanged(QObject* sender, int state) {
    m_checked = state == TKelSlidingSwitch::ssOn;
    if (!m_silent)
        InternalOnChange(sender);
}

void TKelCheckBox::SetOnLabel(const QString& text) {
    if (text.isEmpty())
        return;
    m_onLabel = text;
    m_slider->AppearanceOn.Caption = text;
    // The track's width depends on the widest caption, so a new label needs a new layout and not
    // just a repaint.
    ArrangeControls();
    m_slider->update();
}

void TKelCheckBox::SetOffLabel(const QString& text) {
    if (text.isEmpty())
        return;
    m_offLabel = text;
    m_slider->AppearanceOff.Caption = text;
    ArrangeControls();
    m_slider->update();
}

void TKelCheckBox::SetCaption(const QString& text) {
    TKelComponentBase::SetCaption(text);
    GetCaptionLabel()->setText(text);
}

void TKelCheckBox::SetEnabled(bool e) {
    TKelComponentBase::SetEnabled(e);
    m_slider->SetEnabled(e);
}

void TKelCheckBox::SetComponentStyle(int style) {
    TKelComponentBase::SetComponentStyle(style);
    m_slider->SetComponentStyle(style);
    m_slider->AppearanceOn.Font.setBold(true);
    m_slider->AppearanceOff.Font.setBold(true);
}

void TKelCheckBox::SetAppearance(const TGlowButtonAppearance* a) {
    TKelComponentBase::SetAppearance(a);
    if (!a) {
        m_slider->SetDefaultFills();
        return;
    }
    m_slider->AppearanceOn.Fill.Color = m_slider->AppearanceOn.Fill.ColorTo = a->ColorDown;
    m_slider->AppearanceOff.Fill.Color = m_slider->AppearanceOff.Fill.ColorTo = a->Color;
    m_slider->ButtonAppearance.Fill.Color = m_slider->ButtonAppearance.Fill.ColorTo = a->Color;
    m_slider->ButtonAppearance.Fill.BorderColor = a->BorderColor;
    m_slider->update();
}

void TKelCheckBox::ArrangeControls() {
    if (!m_slider)
        return;
    const int h = height() - GetMainControlTop() - BorderWidth();
    // Three knobs long; longer when a side's caption ("ВЫКЛ") needs more
    // than the two knobs' room beside the knob, so that none is cut.
    int caption = 0;
    for (const TKelSliderAppearance* side : {&m_slider->AppearanceOn, &m_slider->AppearanceOff})
        caption = std::max(caption, TextAdvance(side->Font, side->Caption) + 8);
    // With h = 20, a caption needing 38 pixels fits the usual 60, since 20 + 38 = 58; one needing
    // 58 widens the track to 78.
    const int w = std::max(3 * h, h + caption);
    const int left =
        HasChild() ? width() - GetChild()->GetChildRectWidth() - w - 5 : width() - BorderWidth() - w;
    m_slider->setGeometry(left, GetMainControlTop(), w, h);
    m_slider->ButtonAppearance.Size = h;
}

int TKelCheckBox::GetChildRectWidth() const {
    if (!parentWidget())
        return 0;
    // A control with a child of its own asks for more room: in a parent 300 wide it takes 150
    // instead of 100.
    return HasChild() ? parentWidget()->width() / 2 : parentWidget()->width() / 3;
}

void TKelCheckBox::InternalOnClick(QObject* sender) {
    if (sender == m_slider && m_sliderStays)
        return;
    bool reportChange = false;
    QAction* action = m_link.Action();
    // With an action linked, a click whose sender is this control skips the toggle and the trigger
    // here and goes straight to the base handler.
    if (!(action && sender == this)) {
        m_checked = !m_checked;
        if (sender != m_slider) { // the track moves the switch by itself
            MoveSlider(m_checked);
            reportChange = true;
        }
        if (action) {
            if (action->isCheckable())
                action->setChecked(m_checked);
            // Sent after setChecked, so that handlers of the trigger read the new checked state.
            emit action->triggered(action->isChecked());
        }
    }
    TKelComponentBase::InternalOnClick(sender);
    // The switch's report of the move follows the click.
    if (reportChange)
        InternalOnChange(m_slider);
}

void TKelCheckBox::KeyPress(QChar& key) {
    if (hasFocus() && key == QLatin1Char(' ')) {
        // The null sender matches neither this control nor the slider, so the space bar takes the
        // full toggle path even with an action linked. Clearing the key afterwards marks it as
        // used.
        InternalOnClick(nullptr);
        key = QChar();
    }
}

void TKelCheckBox::KeyDown(int& key, Qt::KeyboardModifiers) {
    // Left and Right belong to the control but do nothing.
    if (key == Qt::Key_Left || key == Qt::Key_Right)
        key = 0;
}

void TKelCheckBox::SetAction(QAction* action) {
    m_link.Assign(action);
}
