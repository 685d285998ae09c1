#include "theme/KelToggleButton.h"

#include "theme/PlainFocusMark.h"

#include <QPainter>

TKelToggleButton::TKelToggleButton(QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    // Its face and frame do not change with the focus.
    TPlainFocusMark::Mark(this);
    connect(this, &QAbstractButton::toggled, this, [this] { UpdateMarkColours(); });
    UpdateMarkColours();
}

void TKelToggleButton::UpdateMarkColours() {
    // The mark takes black or white by the palette: it is given the colours
    // the button is drawn in, so that the mark stands out from them.
    QPalette pal = palette();
    const QColor face = TColorToQColor(isChecked() ? m_down : m_face);
    pal.setColor(QPalette::Window, TColorToQColor(m_frame));
    pal.setColor(QPalette::Button, face);
    pal.setColor(QPalette::Base, face);
    setPalette(pal);
}

void TKelToggleButton::SetComponentStyle(int style) {
    m_style = style;
    const bool dark = style == 15 || style == 19 || style == 23;
    m_face = dark ? 0x5A5A5A : 0xF2E9E6;
    m_down = style >= 16 && style <= 19 ? 0xF7E0C9 : 0x68CFFE;
    m_frame = dark ? 0x2D2D2D : 0xD0BB9B;
    UpdateMarkColours();
    update();
}

QSize TKelToggleButton::sizeHint() const {
    const QFontMetrics fm(font());
    return {fm.horizontalAdvance(text()) + 16, fm.height() + 10};
}

void TKelToggleButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(TColorToQColor(m_frame));
    p.setBrush(TColorToQColor(isChecked() || isDown() ? m_down : m_face));
    p.drawRoundedRect(r, 3, 3);
    const bool dark = ColorBrightness(isChecked() ? m_down : m_face) < 128;
    p.setPen(isEnabled() ? (dark ? QColor(0xF0, 0xF0, 0xF0) : QColor(Qt::black)) : QColor(0x8C, 0x8C, 0x8C));
    p.drawText(rect(), Qt::AlignCenter, text());
}
