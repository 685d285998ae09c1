#include "gui/ScreenFit.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace Torvel {

QRect FitRect(const QRect& rect, const QRect& area) {
    if (area.isEmpty())
        return rect;
    QRect r(rect.topLeft(), rect.size().boundedTo(area.size()));
    r.moveLeft(std::clamp(r.left(), area.left(), area.right() + 1 - r.width()));
    r.moveTop(std::clamp(r.top(), area.top(), area.bottom() + 1 - r.height()));
    return r;
}

namespace {

// The screen a window is on, or its parent's, or the primary one before it
// is shown; null on the offscreen platform of tests and picture tools.
QScreen* ScreenOf(const QWidget* w) {
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        return nullptr;
    QScreen* screen = nullptr;
    if (w && w->isVisible())
        screen = w->screen();
    else if (w && w->parentWidget())
        screen = w->parentWidget()->window()->screen();
    if (!screen && w)
        screen = QGuiApplication::screenAt(w->geometry().center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen;
}

// At a scale that is not whole a window's pixels are not whole device
// pixels: each edge's place and the length are rounded apart, so at 1.5 a
// window 667 high at the top is 1001 device pixels and its last row falls
// off a 1000-pixel screen whose area is 667 high. The span shrinks (first
// moving toward the area's start) until it ends, rounded as the window
// system gets it, within the area's last whole device pixel.
void KeepSpanInDevicePixels(int& start, int& length, int areaStart, int areaLength, qreal scale) {
    const int areaEnd = int(std::floor((areaStart + areaLength) * scale + 1e-6));
    const auto end = [&] { return qRound(start * scale) + qRound(length * scale); };
    while (end() > areaEnd && start > areaStart)
        --start;
    while (end() > areaEnd && length > 1)
        --length;
}

} // namespace

QRect AvailableArea(const QWidget* window) {
    QScreen* screen = ScreenOf(window);
    return screen ? screen->availableGeometry() : QRect();
}

void FitWindowToScreen(QWidget* window) {
    if (!window || !window->isWindow())
        return;
    QScreen* screen = ScreenOf(window);
    const QRect area = screen ? screen->availableGeometry() : QRect();
    if (area.isEmpty())
        return;
    // The frame the window system adds, as far as it is known yet.
    const QSize margins = window->frameGeometry().size() - window->geometry().size();
    const QRect frame = window->frameGeometry();
    QRect fitted = FitRect(frame, area);
    int left = fitted.left(), width = fitted.width(), top = fitted.top(), height = fitted.height();
    KeepSpanInDevicePixels(left, width, area.left(), area.width(), screen->devicePixelRatio());
    KeepSpanInDevicePixels(top, height, area.top(), area.height(), screen->devicePixelRatio());
    fitted = QRect(left, top, width, height);
    const QSize inside = fitted.size() - margins;
    const QSize least = window->minimumSize();
    if (least.width() > inside.width() || least.height() > inside.height())
        window->setMinimumSize(least.boundedTo(inside));
    if (fitted.size() != frame.size())
        window->resize(inside);
    if (fitted.topLeft() != frame.topLeft())
        window->move(fitted.topLeft());
}

namespace {

// Fits each window as it is shown; popups and tips place themselves.
class CWindowScreenFit : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            auto* w = static_cast<QWidget*>(watched);
            const Qt::WindowType type = w->windowType();
            if (w->isWindow() && type != Qt::Popup && type != Qt::ToolTip && type != Qt::Desktop)
                FitWindowToScreen(w);
        }
        return false;
    }
};

} // namespace

void KeepWindowsOnScreen() {
    static QPointer<CWindowScreenFit> fit;
    if (!fit && qApp) {
        fit = new CWindowScreenFit(qApp);
        qApp->installEventFilter(fit);
    }
}

} // namespace Torvel
