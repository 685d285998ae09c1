#include "buttons/KelBarButton.h"

#include "gui/GuiLibrary.h"
#include "gui/KelColor.h"

#include <QPainter>

TKelBarButton::TKelBarButton(QWidget* parent) : QAbstractButton(parent) {
    setCheckable(false);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TKelBarButton::SetComponentStyle(int style) {
    const bool dark = style == 5 || style == 15 || style == 19 || style == 23;
    FColor = dark ? 0x5A5A5A : 0xF2E9E6;
    FColorDown = style >= 16 && style <= 19 ? 0xF7E0C9 : 0x68CFFE;
    FBorderColor = dark ? 0x2D2D2D : 13679515;
    FFontColor = dark ? 0xF0F0F0 : clBlack;
    update();
}

void TKelBarButton::SetColor(TColor color) {
    FColor = color;
    update();
}

void TKelBarButton::SetBorderColor(TColor color) {
    FBorderColor = color;
    update();
}

void TKelBarButton::SetInnerBorderColor(TColor color) {
    FInnerBorderColor = color;
    update();
}

void TKelBarButton::SetBevelWidth(int width) {
    FBevelWidth = width;
    update();
}

void TKelBarButton::SetFontColor(TColor color) {
    FFontColor = color;
    update();
}

void TKelBarButton::SetPictureAlignment(EPictureAlignment alignment) {
    FPictureAlignment = alignment;
    update();
}

void TKelBarButton::SetPicture(const QPixmap& picture) {
    FPicture = picture;
    update();
}

void TKelBarButton::SetShowCaption(bool on) {
    FShowCaption = on;
    update();
}

QSize TKelBarButton::sizeHint() const {
    return {40, 40};
}

void TKelBarButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), TColorToQColor(isDown() ? FColorDown : FColor));
    p.setPen(TColorToQColor(FBorderColor));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    if (FBevelWidth > 0 && FInnerBorderColor != clNone) {
        QPen pen(TColorToQColor(FInnerBorderColor));
        pen.setWidth(FBevelWidth);
        p.setPen(pen);
        p.drawRect(rect().adjusted(1, 1, -2, -2));
    }
    QRect area = rect().adjusted(4, 2, -4, -2);
    const bool withText = FShowCaption && !text().isEmpty();
    if (!FPicture.isNull()) {
        QSize s = PictureSize(FPicture).scaled(area.size().boundedTo(QSize(32, 32)), Qt::KeepAspectRatio);
        QRect pic(QPoint(0, 0), s);
        if (FPictureAlignment == paLeft && withText)
            pic.moveCenter(QPoint(area.left() + s.width() / 2, area.center().y()));
        else
            pic.moveCenter(area.center());
        p.drawPixmap(pic, FPicture);
        if (withText)
            area.setLeft(pic.right() + 6);
    }
    if (withText || FPicture.isNull()) {
        p.setPen(isEnabled() ? TColorToQColor(FFontColor, palette()) : TColorToQColor(clGrayText, palette()));
        const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, area.width());
        const Qt::Alignment align = FPicture.isNull() || FPictureAlignment == paCenter
                                        ? Qt::AlignCenter
                                        : Qt::AlignLeft | Qt::AlignVCenter;
        p.drawText(area, int(align), shown);
    }
    if (hasFocus()) {
        // Reached by Tab: the package's focus frame, two pixels wide in
        // black or white, whichever stands out more from the face it
        // covers; inside the border and the chosen button's ring, which
        // stay as they are, and over the picture's edge.
        const TColor face = ColorToRGB(isDown() ? FColorDown : FColor, palette());
        QPen pen(ContrastRatio(clBlack, face) >= ContrastRatio(clWhite, face) ? Qt::black : Qt::white, 2);
        pen.setJoinStyle(Qt::MiterJoin);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(rect()).adjusted(3, 3, -3, -3));
    }
}
