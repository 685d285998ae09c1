#include "gui/ScreenFit.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace Torvel {

QRect FitRect(const QRect& rect, const QRect& area) {
    if (area.isEmpty())
        return rect;
    QRect r(rect.topLeft(), rect.size().boundedTo(area.size()));
    r.moveLeft(std::clamp(r.left(), area.left(), area.right() + 1 - r.width()));
    r.moveTop(std::clamp(r.top(), area.top(), area.bottom() + 1 - r.height()));
    return r;
}

QRect AvailableArea(const QWidget* window) {
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        return {};
    const QWidget* w = window;
    QScreen* screen = nullptr;
    if (w && w->isVisible())
        screen = w->screen();
    else if (w && w->parentWidget())
        screen = w->parentWidget()->window()->screen();
    if (!screen && w)
        screen = QGuiApplication::screenAt(w->geometry().center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

void FitWindowToScreen(QWidget* window) {
    if (!window || !window->isWindow())
        return;
    const QRect area = AvailableArea(window);
    if (area.isEmpty())
        return;
    // The frame the window system adds, as far as it is known yet.
    const QSize margins = window->frameGeometry().size() - window->geometry().size();
    const QSize room = area.size() - margins;
    const QSize least = window->minimumSize();
    if (least.width() > room.width() || least.height() > room.height())
        window->setMinimumSize(least.boundedTo(room));
    const QRect frame = window->frameGeometry();
    const QRect fitted = FitRect(frame, area);
    if (fitted.size() != frame.size())
        window->resize(fitted.size() - margins);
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
