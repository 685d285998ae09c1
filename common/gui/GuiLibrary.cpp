/*
 * Keeps the interface settings in process-wide atomics, so that they can be read and set from
 * different threads, and derives scales from the screen. The setters only store a value; nothing
 * is redrawn or announced. Pictures are created with a device pixel ratio, so callers work in
 * logical pixels throughout.
 */
#include "gui/GuiLibrary.h"

#include <QBitmap>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <atomic>
#include <cmath>

namespace {
std::atomic<std::uint8_t> g_alphaDepth{242};
std::atomic<bool> g_alphaState{false};
std::atomic<bool> g_touchScreen{false};
std::atomic<bool> g_largeIcons{false};
// 0 means that the screen decides.
std::atomic<int> g_ppiOverride{0};
} // namespace

QString GetBaseFontName() {
    return QStringLiteral("Tahoma");
}

void GetBitmapFromImageList(const QList<QPixmap>& images, QSize imageSize, int index, QPixmap& bitmap,
                            TColor background) {
    const QColor back = TColorToQColor(background);
    // An empty size would give a null image that cannot be painted on, so each side is at least 1.
    QImage image(imageSize.expandedTo(QSize(1, 1)), QImage::Format_ARGB32);
    image.fill(back);
    if (index >= 0 && index < images.size()) {
        QPainter painter(&image);
        painter.drawPixmap(0, 0, images[index]);
    }
    bitmap = QPixmap::fromImage(image);
    // The mask goes by colour, so pixels inside the picture that match the background turn
    // transparent too. A fully transparent background needs no mask.
    if (back.alpha() != 0)
        bitmap.setMask(bitmap.createMaskFromColor(back, Qt::MaskInColor));
}

void SetAlphaBlendDepth(std::uint8_t level) {
    g_alphaDepth = level;
}
std::uint8_t GetAlphaBlendDepth() {
    return g_alphaDepth;
}
void SetAlphaBlendState(bool on) {
    g_alphaState = on;
}
bool GetAlphaBlendState() {
    return g_alphaState;
}
void SetTouchScreenEnabled(bool on) {
    g_touchScreen = on;
}
bool GetTouchScreenEnabled() {
    return g_touchScreen;
}
void SetLargeIconsEnabled(bool on) {
    g_largeIcons = on;
}
bool GetLargeIconsEnabled() {
    return g_largeIcons;
}

qreal PictureScale() {
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? qApp->devicePixelRatio() : 1.0;
}

QPixmap ScaledPicture(int width, int height) {
    const qreal scale = PictureScale();
    // At scale 1.5 a 10 x 10 picture gets 15 x 15 device pixels, and PictureSize still reports 10
    // x 10.
    QPixmap pm(QSize(width, height) * scale);
    pm.setDevicePixelRatio(scale);
    pm.fill(Qt::transparent);
    return pm;
}

QSize PictureSize(const QPixmap& picture) {
    return picture.deviceIndependentSize().toSize();
}

int GetPPI() {
    // Loaded once, so a change from another thread cannot slip in between the test and the return.
    if (const int forced = g_ppiOverride.load())
        return forced;
    const QScreen* screen = qobject_cast<QGuiApplication*>(QCoreApplication::instance())
                                ? QGuiApplication::primaryScreen()
                                : nullptr;
    return screen ? static_cast<int>(std::lround(screen->logicalDotsPerInch())) : 96;
}

long double GetScreenCoefficient() {
    // The factor is 1/96, so 144 pixels per inch give 1.5.
    return GetPPI() * 0.010416666666666666667L;
}

void Torvel::SetScreenPPIOverride(int ppi) {
    // Negative values clear the override just as 0 does.
    g_ppiOverride = ppi > 0 ? ppi : 0;
}
