/*
 * Paints a scroll area's corner square in the colour the area carries and hands other primitives
 * to the wrapped style.
 */
#include "theme/ScrollCornerStyle.h"

#include <QApplication>
#include <QPainter>
#include <QPointer>
#include <QStyleFactory>
#include <QStyleOption>
#include <QWidget>

TScrollCornerStyle* TScrollCornerStyle::Instance() {
    // It lives as long as the application, as the scroll areas given it do.
    static QPointer<TScrollCornerStyle> style;
    if (!style) {
        // QProxyStyle takes ownership of the style it wraps, so a fresh one is made by name
        // instead of passing the application's own.
        style = new TScrollCornerStyle(QStyleFactory::create(QApplication::style()->name()));
        style->setParent(QCoreApplication::instance());
    }
    return style;
}

void TScrollCornerStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                                       QPainter* painter, const QWidget* widget) const {
    // Without the property the QColor is invalid and the platform's corner stays.
    if (element == PE_PanelScrollAreaCorner && widget)
        if (const QColor colour = widget->property(kColour).value<QColor>(); colour.isValid()) {
            painter->fillRect(option->rect, colour);
            return;
        }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}
