#include "theme/ToolBarExtensionLook.h"

#include "gui/GuiLibrary.h"

#include <QIcon>
#include <QMenuBar>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QToolBar>
#include <QToolButton>

namespace {

// The chevrons' square, in logical pixels.
constexpr int kChevronSide = 10;

// Two chevrons pointing along the toolbar (right, or down on an upright
// toolbar), drawn at `scale` device pixels to a logical one.
QPixmap ChevronPicture(const QColor& ink, qreal scale, Qt::Orientation orientation) {
    QPixmap pm(QSize(kChevronSide, kChevronSide) * scale);
    pm.setDevicePixelRatio(scale);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    if (orientation == Qt::Vertical) {
        // The same picture turned a quarter clockwise.
        p.translate(kChevronSide, 0);
        p.rotate(90);
    }
    QPen pen(ink, 1.75);
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    p.setPen(pen);
    for (const qreal x : {1.5, 5.5}) {
        QPainterPath chevron;
        chevron.moveTo(x, 1.5);
        chevron.lineTo(x + 3, 5);
        chevron.lineTo(x, 8.5);
        p.drawPath(chevron);
    }
    return pm;
}

// Gives `button` the chevrons in `ink`, sharp at one device pixel to a
// logical one and on the sharpest screen.
void SetChevrons(QToolButton* button, TColor ink, Qt::Orientation orientation) {
    const QColor colour = TColorToQColor(ink);
    QIcon icon;
    for (const qreal scale : {qreal(1), PictureScale()})
        icon.addPixmap(ChevronPicture(colour, scale, orientation));
    button->setIcon(icon);
}

} // namespace

void PaintToolBarExtension(QToolBar* toolbar, TColor ink) {
    // The toolbar makes the button itself, under this name.
    if (auto* extension = toolbar->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"),
                                                           Qt::FindDirectChildrenOnly))
        SetChevrons(extension, ink, toolbar->orientation());
}

void PaintMenuBarExtension(QMenuBar* menuBar, TColor ink) {
    // The menu bar makes the button itself, under this name.
    if (auto* extension = menuBar->findChild<QToolButton*>(QStringLiteral("qt_menubar_ext_button"),
                                                           Qt::FindDirectChildrenOnly))
        SetChevrons(extension, ink, Qt::Horizontal);
}
