#include "buttons/ScrollButton.h"

#include "gui/KelColor.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>
#include <QRegion>
#include <QThread>
#include <algorithm>

int TScrollButton::StepDelayMs = 50;

void RunScrollSteps(bool up, int viewHeight, int& topOffset, int& bottomOffset,
                    const std::function<void()>& step, QWidget* upButton, QWidget* downButton) {
    const int twoThirds = viewHeight * 2 / 3;
    RunScrollStepsBy(up, std::min(up ? topOffset : bottomOffset, twoThirds), topOffset, bottomOffset, step,
                     upButton, downButton);
}

void RunScrollStepsBy(bool up, int amount, int& topOffset, int& bottomOffset,
                      const std::function<void()>& step, QWidget* upButton, QWidget* downButton) {
    const int size = amount / 4;
    // Four short steps; the whole animation stays well under a quarter second.
    for (int i = 0; i < 4; ++i) {
        const int s = i == 3 ? amount - 3 * size : size;
        if (up) {
            bottomOffset += s;
            topOffset -= s;
        } else {
            bottomOffset -= s;
            topOffset += s;
        }
        step();
        if (TScrollButton::StepDelayMs > 0)
            QThread::msleep(TScrollButton::StepDelayMs);
    }
    topOffset = std::max(topOffset, 0);
    bottomOffset = std::max(bottomOffset, 0);
    upButton->setVisible(topOffset > 0);
    downButton->setVisible(bottomOffset > 0);
}

TScrollButton::TScrollButton(QWidget* parent) : TKelShader(parent) {
    SetMainColor(7329534);   // 0x6FD6FE
    SetBorderColor(4370175); // 0x42AEFF
    resize(16, 16);
    SetShaderType(stScroll);
    CalcShape();
}

void TScrollButton::SetKind(int kind) {
    FKind = kind;
    if (kind == 0 || kind == 1) {
        resize(48, 48);
    } else {
        const int w = parentWidget() ? parentWidget()->width() : width();
        resize(w, 16);
    }
    UpdateRegion();
}

void TScrollButton::Loaded() {
    FPaintEnabled = true;
}

void TScrollButton::CalcShape() {
    const int w = width(), h = height();
    if (FKind == 2 || FKind == 3) {
        FRegionPoints = {QPoint(0, 0), QPoint(w, 0), QPoint(w, h), QPoint(0, h)};
        FFramePoints = {QPoint(0, 0), QPoint(w - 1, 0), QPoint(w - 1, h - 1), QPoint(0, h - 1)};
        if (FKind == 2)
            FArrowPoints = {QPoint(w / 2 - 6, h / 2 + 3), QPoint(w / 2, h / 2 - 3),
                            QPoint(w / 2 + 6, h / 2 + 3), QPoint(w / 2 - 6, h / 2 + 3)};
        else
            FArrowPoints = {QPoint(w / 2 - 6, h / 2 - 3), QPoint(w / 2, h / 2 + 3),
                            QPoint(w / 2 + 6, h / 2 - 3), QPoint(w / 2 - 6, h / 2 - 3)};
        return;
    }
    const int c = h / 8;
    FRegionPoints = {QPoint(0, 0), QPoint(w, FKind == 0 ? 0 : h), QPoint(0, h), QPoint(0, 0)};
    if (FKind == 0) {
        FFramePoints = {QPoint(0, 0), QPoint(w - 1, 0), QPoint(0, h - 1), QPoint(0, 0)};
        FArrowPoints = {QPoint(2 * c, c + 1), QPoint(3 * c, 3 * c), QPoint(c, 3 * c), QPoint(2 * c, c + 1)};
    } else {
        FFramePoints = {QPoint(0, 1), QPoint(w - 2, h - 1), QPoint(0, h - 1), QPoint(0, 1)};
        FArrowPoints = {QPoint(c, 5 * c), QPoint(3 * c, 5 * c), QPoint(2 * c, 7 * c - 1), QPoint(c, 5 * c)};
    }
}

void TScrollButton::UpdateRegion() {
    CalcShape();
    if (FKind == 2 || FKind == 3)
        setMask(QRegion(0, 0, width(), height()));
    else
        setMask(QRegion(QPolygon({FRegionPoints[0], FRegionPoints[1], FRegionPoints[2]}), Qt::WindingFill));
    update();
}

void TScrollButton::resizeEvent(QResizeEvent* event) {
    TKelShader::resizeEvent(event);
    UpdateRegion();
}

void TScrollButton::paintEvent(QPaintEvent*) {
    if (!FPaintEnabled)
        return;
    QPixmap pm(size());
    pm.fill(Qt::transparent);
    {
        QPainter p(&pm);
        p.setPen(TColorToQColor(BorderColor()));
        p.setBrush(TColorToQColor(Color()));
        p.drawPolygon(FFramePoints.data(), 4);
        p.setBrush(TColorToQColor(BorderColor()));
        if (FKind == 2 || FKind == 3) {
            QPen pen(TColorToQColor(BorderColor()));
            pen.setWidth(2);
            p.setPen(pen);
            p.drawPolyline(FArrowPoints.data(), 3);
            p.translate(0, 4);
            p.drawPolyline(FArrowPoints.data(), 3);
        } else {
            p.drawPolygon(FArrowPoints.data(), 4);
        }
    }
    QPainter(this).drawPixmap(0, 0, pm);
}

void TScrollButton::mousePressEvent(QMouseEvent* event) {
    FPressed = event->button() == Qt::LeftButton;
}

void TScrollButton::mouseReleaseEvent(QMouseEvent* event) {
    const bool click =
        FPressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    FPressed = false;
    if (click && OnClick)
        OnClick(this);
}
