/*
 * Paints a widget as one gradient or as two mirrored ones, and derives the four gradient ends from
 * a main, a second and a disabled colour. Painting reads just the ends, the border and the
 * direction, so a stored colour shows only once a setter has copied it into the ends.
 * SetComponentStyle takes a row of the style table, gives its colour to SetMainColor, lets
 * SetShaderType shade it for the kind of panel and then passes the style number on to child
 * shaders.
 */
#include "theme/KelShader.h"

#include <QEvent>
#include <QLinearGradient>
#include <QPainter>
#include <array>

namespace {

constexpr TColor kKeep = -1; // "leave as it was" in the style table

// A scroll shader takes scrollMain and scrollFrame from its row, the other types take main; the
// last two colours apply to either.
struct StyleColors {
    TColor main, scrollMain, scrollFrame, notValidated, error;
};

// Colours per style number; kKeep leaves the colour unchanged. Style 19,
// the dark theme's, has a grey dark enough that a panel (drawn 10 % brighter
// than it, 0x878787) keeps 3:1 under the theme's light text 0xF0F0F0; the
// grey 0x8A8A8A before it gave panels of 0x979797, where text read at 2.6:1.
constexpr std::array<StyleColors, 24> kStyleColors{{
    {0xE8B896, 0x6FD6FE, 0x42AEFE, 0xC2EEFF, 0x757BFB},  // 0
    {0xBDA3A5, 0x6FD6FE, 0x42AEFE, kKeep, kKeep},        // 1
    {0x9BCABD, 0x6FD6FE, 0x42AEFE, kKeep, kKeep},        // 2
    {0xD5DBDE, 0xBA9285, clGray, kKeep, kKeep},          // 3
    {0xF2E2D1, 0x6FD6FE, 0x42AEFE, 0xEBFDFF, 0x757BFB},  // 4
    {0xDAD5CE, 0x6FD6FE, 0x42AEFE, kKeep, kKeep},        // 5
    {clBtnFace, 0xDBCDBF, 0xFF9933, 0x71D6FB, 0x757BFB}, // 6
    {0xE3F0F2, 0x6FD6FE, 0x42AEFE, kKeep, kKeep},        // 7
    {kKeep, kKeep, kKeep, kKeep, kKeep},                 // 8
    {0xEEEAE3, 0x6FD6FE, 0x42AEFE, kKeep, kKeep},        // 9
    {0xFCF2DD, 0xF6D699, 0xFEDF9A, kKeep, kKeep},        // 10
    {0xFCDFC7, 0xFCE8D7, 0xCEA27D, 0xFCEBDC, 0x757BFB},  // 11
    {clBtnFace, 0xFF9933, clGray, kKeep, kKeep},         // 12
    {0xEDE4D9, 0x6FD6FE, 0x42AEFE, 0x71D6FB, 0x757BFB},  // 13
    {0xF0E9E4, 0x71D6FB, 0x3DA9ED, 0xD9F9FD, 0x757BFB},  // 14
    {0x979797, 0x71D6FB, 0x3DA9ED, 0x71D6FB, 0x757BFB},  // 15
    {0xF7F6F5, 0xF7E0C9, 0xE4A262, kKeep, kKeep},        // 16
    {clWhite, 0x79DFD1, 0x257D70, 0xFCF0E4, 0x757BFB},   // 17
    {0xFAFAFA, 0xF7E0C9, 0xE4A262, kKeep, kKeep},        // 18
    {0x7B7B7B, 0xF7E0C9, 0xE4A262, 0xFCF0E4, 0x757BFB},  // 19
    {kKeep, kKeep, kKeep, kKeep, kKeep},                 // 20
    {clWhite, 0xE3BDA3, 0xAF927E, kKeep, kKeep},         // 21
    {0xB2B2B2, 0xE3BDA3, 0xAF927E, kKeep, kKeep},        // 22
    {0x363636, 0x444444, 0x2D2D2D, kKeep, kKeep},        // 23
}};

} // namespace

// WA_OpaquePaintEvent tells Qt not to clear the background first, so PaintShader has to cover the
// whole rectangle, or old pixels would stay.
TKelShader::TKelShader(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    SetMainColor(kDefaultColor);
}

TKelShader::~TKelShader() = default;

// Changes this one end only; a later SetMainColor, SetDisableColor or SetEnabled writes all four
// ends again.
void TKelShader::SetFromColor(TColor c) {
    m_fromColor = c;
    update();
}
void TKelShader::SetToColor(TColor c) {
    m_toColor = c;
    update();
}
void TKelShader::SetFromColorMirror(TColor c) {
    m_fromColorMirror = c;
    update();
}
void TKelShader::SetToColorMirror(TColor c) {
    m_toColorMirror = c;
    update();
}
void TKelShader::SetBorderColor(TColor c) {
    m_borderColor = c;
    update();
}
void TKelShader::SetDrawBorder(bool v) {
    m_drawBorder = v;
    update();
}
void TKelShader::SetDirection(bool v) {
    m_direction = v;
    update();
}

// clNone stands for "no second colour": the inner ends then equal the main colour and the panel
// looks flat.
TColor TKelShader::SecondOrMain() const {
    return m_secondColor == clNone ? m_color : m_secondColor;
}

// The ends run main, second, second, main, so the two halves meet in the same colour. The disabled
// colour is replaced too, so a different one has to be set after this call.
void TKelShader::SetMainColor(TColor c) {
    m_color = c;
    m_disableColor = c;
    m_fromColor = c;
    m_fromColorMirror = SecondOrMain();
    m_toColor = SecondOrMain();
    m_toColorMirror = c;
    update();
}

void TKelShader::SetSecondColor(TColor c) {
    m_secondColor = c;
    m_fromColorMirror = m_toColor = SecondOrMain();
    update();
}

// With all four ends equal the panel turns flat at once, whether or not it is enabled;
// SetEnabled(true) brings back the main and second colours.
void TKelShader::SetDisableColor(TColor c) {
    m_disableColor = c;
    m_fromColor = m_toColor = m_fromColorMirror = m_toColorMirror = c;
    update();
}

void TKelShader::SetNotValidatedColor(TColor c) {
    m_notValidatedColor = c;
    update();
}

void TKelShader::SetErrorColor(TColor c) {
    m_errorColor = c;
    update();
}

// The shades start from the current main colour, and for a panel or caption the result becomes the
// new main colour. A fixed result therefore needs SetMainColor with the base colour first, as
// SetComponentStyle does for a table colour.
void TKelShader::SetShaderType(EShaderType t) {
    m_type = t;
    switch (t) {
    case stPanel:
        SetMainColor(BrightColor(m_color, 10));
        // m_color is the brightened shade by now, so both colours are equal and the panel is a
        // flat fill.
        SetSecondColor(m_color);
        break;
    case stCaption: {
        const TColor before = m_color;
        SetSecondColor(BrightColor(before, -15));
        SetMainColor(BrightColor(before, -5));
        break;
    }
    case stControl:
        SetSecondColor(m_color);
        break;
    case stScroll:
        break;
    }
    // A scroll shader keeps its border: SetComponentStyle may just have given it the table's
    // scrollFrame, which a derived shade would overwrite.
    if (t != stScroll)
        SetBorderColor(BrightColor(m_color, -15));
}

void TKelShader::SetDefaultColor() {
    m_disableColor = kDefaultColor;
    m_secondColor = clNone;
    m_color = kDefaultColor;
    SetBorderColor(kDefaultBorderColor);
    if (GetEnabled())
        SetMainColor(m_color);
    else
        SetDisableColor(m_disableColor);
}

// WA_ForceDisabled marks a widget disabled by its own call. isEnabled() would also be false under
// a disabled parent and so would not tell the panel's own state.
bool TKelShader::GetEnabled() const {
    return !testAttribute(Qt::WA_ForceDisabled);
}

void TKelShader::SetEnabled(bool e) {
    // The attribute is the opposite of "enabled", so equal values mean a change: enabling (true)
    // while it is set (true), for example. It must be read before setEnabled, which alters it.
    const bool changed = e == testAttribute(Qt::WA_ForceDisabled);
    setEnabled(e);
    if (changed && OnEnableEvent)
        OnEnableEvent(this, e);
    // Set after the handler has run, so colours it stores are picked up here.
    m_fromColor = m_toColorMirror = e ? m_color : m_disableColor;
    m_fromColorMirror = m_toColor = e ? SecondOrMain() : m_disableColor;
    update();
}

// The gradient ends are left alone; SetEnabled derives them from the colours stored here.
void TKelShader::SetColorTones(const TColorTones& tones) {
    m_color = tones.Background.BrushColor;
    m_borderColor = tones.Background.BorderColor;
    m_secondColor = tones.Foreground.BrushColor;
    m_disableColor = tones.Disabled.BrushColor;
}

// A number outside the table changes no colour from it, but shading, child shaders and the
// notification still follow.
void TKelShader::SetComponentStyle(int style) {
    if (style >= 0 && style < int(kStyleColors.size())) {
        const StyleColors& row = kStyleColors[size_t(style)];
        if (m_type == stScroll) {
            if (row.scrollMain != kKeep)
                SetMainColor(row.scrollMain);
            if (row.scrollFrame != kKeep)
                SetBorderColor(row.scrollFrame);
        } else if (row.main != kKeep) {
            SetMainColor(row.main);
        }
        if (row.notValidated != kKeep)
            m_notValidatedColor = row.notValidated;
        if (row.error != kKeep)
            m_errorColor = row.error;
    }
    // Needed where the row keeps the main colour and SetMainColor was not called, so that the
    // disabled colour still matches.
    m_disableColor = m_color;
    SetShaderType(m_type);
    // children() gives direct children; each shader passes the style on to its own. One placed
    // inside a plain widget is not reached from here.
    for (QObject* child : children())
        if (auto* shader = qobject_cast<TKelShader*>(child))
            shader->SetComponentStyle(style);
    // The sender is null, so a handler must not use it.
    if (OnChangeStyleEvent)
        OnChangeStyleEvent(nullptr);
}

// These two events report showing or hiding within the parent, even while the parent itself is
// hidden. The base class handles the event before the handler is told.
bool TKelShader::event(QEvent* e) {
    const bool result = QWidget::event(e);
    if (e->type() == QEvent::ShowToParent || e->type() == QEvent::HideToParent) {
        if (OnVisibleEvent)
            OnVisibleEvent(this, e->type() == QEvent::ShowToParent);
    }
    return result;
}

void TKelShader::PaintShader(QPainter& p) {
    const QRectF r = rect();
    auto fill = [&](const QRectF& area, TColor from, TColor to) {
        // Stops at pixel centres, so the first and last rows show the exact colours.
        const QPointF start = area.topLeft() + QPointF(0.5, 0.5);
        // In an area 20 pixels high from 0, the stops lie at 0.5 and 19.5, the centres of rows 0
        // and 19.
        const QPointF end =
            m_direction ? QPointF(area.right() - 0.5, start.y()) : QPointF(start.x(), area.bottom() - 0.5);
        QLinearGradient g(start, end);
        g.setColorAt(0, TColorToQColor(from));
        g.setColorAt(1, TColorToQColor(to == clNone ? from : to));
        p.fillRect(area, g);
    };
    // Without a mirror colour one gradient spans the whole panel; otherwise each half gets its
    // own, 50 and 50 pixels in a panel 100 wide.
    if (m_fromColorMirror == clNone) {
        fill(r, m_fromColor, m_toColor);
    } else if (m_direction) {
        const qreal half = r.width() / 2;
        fill(QRectF(r.left(), r.top(), half, r.height()), m_fromColor, m_toColor);
        fill(QRectF(r.left() + half, r.top(), r.width() - half, r.height()), m_fromColorMirror,
             m_toColorMirror);
    } else {
        const qreal half = r.height() / 2;
        fill(QRectF(r.left(), r.top(), r.width(), half), m_fromColor, m_toColor);
        fill(QRectF(r.left(), r.top() + half, r.width(), r.height() - half), m_fromColorMirror,
             m_toColorMirror);
    }
    if (PaintsOwnFrame() && m_drawBorder && m_borderColor != clNone) {
        p.setPen(TColorToQColor(m_borderColor));
        p.setBrush(Qt::NoBrush);
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

void TKelShader::paintEvent(QPaintEvent*) {
    QPainter p(this);
    PaintShader(p);
}
