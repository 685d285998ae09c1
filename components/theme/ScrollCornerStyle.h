#pragma once
// The platform style with one change: the square between a scroll area's
// two bars takes the colour the area carries in its property kColour (the
// bars' groove), instead of the platform's window face, which showed as a
// light square between the dark theme's bars. Set on a scroll area only: a
// widget's own style does not reach its children.
#include <QProxyStyle>

class TScrollCornerStyle : public QProxyStyle {
    Q_OBJECT
public:
    // The property of a scroll area that holds its corner's colour (a QColor).
    static constexpr const char* kColour = "scrollCornerColour";
    // The one instance, made with the application's style the first time.
    static TScrollCornerStyle* Instance();

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;

private:
    using QProxyStyle::QProxyStyle;
};
