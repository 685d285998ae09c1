/*
 * Shows that work is going on by adding squares to an off-screen picture on a timer, which
 * paintEvent then copies to the widget. Start resets the step and the picture before the timer
 * runs.
 */
#include "controls/WaitAnimation.h"

#include <QPainter>

TWaitAnimation::TWaitAnimation(QWidget* parent) : QWidget(parent), FTimer(new QTimer) {
    FTimer->setInterval(25);
    QObject::connect(FTimer, &QTimer::timeout, this, [this] { OnTimer(); });
}

TWaitAnimation::~TWaitAnimation() {
    delete FTimer;
}

void TWaitAnimation::SetTransparent(bool on) {
    FTransparent = on;
    clean();
    update();
}

void TWaitAnimation::Start() {
    FFrame = 0;
    clean();
    FTimer->start();
    setVisible(true);
}

void TWaitAnimation::Stop() {
    FTimer->stop();
    setVisible(false);
}

void TWaitAnimation::OnTimer() {
    FTimer->setInterval(int(FInterval));
    const int h = height();
    // The width holds six squares and five gaps: a height of 10 gives 111 pixels, with squares
    // starting at 1, 21, 41, 61, 81 and 101.
    resize(11 * h + 1, h);
    if (FFrame == 0)
        clean();
    if (FPicture.size() != size())
        clean();
    {
        QPainter p(&FPicture);
        p.fillRect(QRect(2 * FFrame * h + 1, 0, h, h), TColorToQColor(FDrawColor));
    }
    FFrame = FFrame >= 5 ? 0 : FFrame + 1;
    update();
}

void TWaitAnimation::clean() {
    // The whole picture is cleared, whatever colour the squares have.
    FPicture = QImage(size().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    FPicture.fill(FTransparent ? QColor(Qt::transparent) : QColor(Qt::white));
    // The colour is taken over here, so a new basic colour waits for the next clearing and squares
    // of one round match.
    FDrawColor = FBasicColor;
}

void TWaitAnimation::SetColorSet(SThemeColorSet set) {
    if (FThemeSupport)
        FBasicColor = set.SelectionBorder;
}

void TWaitAnimation::Loaded() {
    FThemeSubscription.Subscribe();
}

void TWaitAnimation::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawImage(0, 0, FPicture);
}
