#include "themed/KelAutoButton.h"

#include "core/Translate.h"
#include "gui/KelColor.h"
#include "themed/ThemeServices.h"

#include <QEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <cmath>

TKelAutoButton::TKelAutoButton(QWidget* parent) : TKelBitBtn(parent) {
    QFont f = font();
    f.setFamily(QStringLiteral("Tahoma"));
    setFont(f);
    SetCaptionTop(_("Авто"));
    SetCaptionBottom(_("Ручн"));
}

void TKelAutoButton::Click() {
    m_checked = !m_checked;
    update();
    TKelBitBtn::Click();
}

void TKelAutoButton::SetChecked(bool v) {
    m_checked = v;
    update();
}

void TKelAutoButton::SetCaptionTop(const QString& text) {
    m_captionTop = text;
    GetTextPos(true, m_topRect);
    update();
}

void TKelAutoButton::SetCaptionBottom(const QString& text) {
    m_captionBottom = text;
    GetTextPos(false, m_bottomRect);
    update();
}

void TKelAutoButton::GetTextPos(bool top, QRect& rect) {
    const int w = width(), h = height();
    const int pixels = int(std::trunc(h * 0.8 * 0.5));
    if (pixels > 0 && font().pixelSize() != pixels) {
        QFont f = font();
        f.setPixelSize(pixels);
        m_placing = true;
        setFont(f);
        m_placing = false;
    }
    const QFontMetrics fm(font());
    const QString& text = top ? m_captionTop : m_captionBottom;
    const QRect half = top ? QRect(0, 0, w, h / 2) : QRect(0, h / 2, w, h - h / 2);
    const QSize size = fm.boundingRect(half, Qt::AlignLeft | Qt::AlignTop, text).size();
    const int left = w / 2 - size.width() / 2;
    const int topY = top ? (1 * h) / 4 + int(std::trunc(h * 0.2 * 0.5)) - size.height() / 2
                         : (3 * h) / 4 + int(std::trunc(h * -0.1 * 0.5)) - size.height() / 2;
    rect = QRect(left, topY, size.width(), size.height());
}

void TKelAutoButton::UpdateCaptionRects() {
    GetTextPos(true, m_topRect);
    GetTextPos(false, m_bottomRect);
}

void TKelAutoButton::resizeEvent(QResizeEvent* e) {
    TKelBitBtn::resizeEvent(e);
    m_bitmap = QPixmap(size());
    UpdateCaptionRects();
    update();
}

void TKelAutoButton::changeEvent(QEvent* e) {
    TKelBitBtn::changeEvent(e);
    if (e->type() == QEvent::FontChange && !m_placing)
        UpdateCaptionRects();
}

void TKelAutoButton::DrawCaptions(QPainter& p, int state) {
    const QPalette& pal = palette();
    const QColor grey = TColorToQColor(clGrayText, pal);
    const QColor text = TColorToQColor(clBtnText, pal);
    p.save();
    p.setFont(font());
    p.setPen(state != 3 && m_checked ? TColorToQColor(clMaroon) : grey);
    p.drawText(m_topRect, Qt::AlignCenter, m_captionTop);
    p.setPen(state == 3 || m_checked ? grey : text);
    p.drawText(m_bottomRect, Qt::AlignCenter, m_captionBottom);
    p.restore();
}

void TKelAutoButton::paintEvent(QPaintEvent*) {
    if (m_bitmap.size() != size())
        m_bitmap = QPixmap(size());
    m_bitmap.fill(Qt::transparent);
    {
        QPainter off(&m_bitmap);
        if (ThemesAvailable())
            PaintButton(off);
        else
            PaintClassicButton(off);
    }
    QPainter p(this);
    p.drawPixmap(0, 0, m_bitmap);
    if (!ThemesAvailable() && hasFocus() && !Pressed()) {
        DrawFocusRectangle(p, this, QRect(QPoint(3, 3), QPoint(width() - 4, height() - 4)));
    }
}

void TKelAutoButton::PaintButton(QPainter& p) {
    if (!parentWidget() && !isVisible())
        return;
    const int state = ButtonState();
    SThemedButtonPaint paint = ButtonPaintOf(this, state, p, QStringLiteral("SCROLLBAR"), 2);
    paint.Caption = false;
    PaintThemedButton(paint);
    DrawCaptions(p, state);
    if (hasFocus() && !Pressed()) {
        DrawFocusRectangle(p, this, QRect(QPoint(2, 2), QPoint(width() - 3, height() - 3)));
    }
}

void TKelAutoButton::PaintClassicButton(QPainter& p) {
    if (!parentWidget() && !isVisible())
        return;
    QRect r = rect();
    int state = !isEnabled() ? 3 : Pressed() ? 2 : 0;
    if (hasFocus() && !Pressed())
        state = 4;
    const QPalette& pal = palette();
    if (isEnabled() && (hasFocus() || Pressed())) {
        p.setPen(TColorToQColor(clWindowFrame, pal));
        p.setBrush(Qt::NoBrush);
        p.drawRect(r.adjusted(0, 0, -1, -1));
        r.adjust(1, 1, -1, -1);
    }
    if (Pressed()) {
        p.setPen(TColorToQColor(clBtnShadow, pal));
        p.setBrush(TColorToQColor(clBtnFace, pal));
        p.drawRect(r.adjusted(0, 0, -1, -1));
        r.adjust(1, 1, -1, -1);
    } else {
        QStyleOptionButton o;
        o.initFrom(this);
        o.rect = r;
        o.state |= QStyle::State_Raised;
        style()->drawPrimitive(QStyle::PE_PanelButtonCommand, &o, &p, this);
    }
    DrawCaptions(p, state);
}
