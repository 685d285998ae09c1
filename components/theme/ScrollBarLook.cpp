#include "theme/ScrollBarLook.h"

#include "theme/KelStylers.h"
#include "theme/ScrollCornerStyle.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QScrollBar>
#include <QStyle>
#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <tuple>

namespace {

QString SheetColour(TColor c) {
    return TColorToQColor(c).name();
}

// The rule of one arrow of a scroll bar: a triangle in a box of `w` x `h`
// pointing at the box edge in direction `towards` (degrees counter-clockwise
// from right). A style sheet draws only boxes and pictures, and the package
// ships no picture files: the triangle is the wedge of a conical gradient
// from the middle of that edge to the far corners, so it is drawn at the
// screen's own resolution. In the box's unit square the wedge's sides lie
// atan(1/2) either side of its middle.
QString ArrowRule(const QString& selectors, int w, int h, int towards, TColor colour) {
    const double half = std::atan(0.5) * 180 / std::numbers::pi;
    const double r = std::cos(towards * std::numbers::pi / 180),
                 u = std::sin(towards * std::numbers::pi / 180);
    const double fill = 2 * half / 360;
    // The apex on the edge (the unit square's y runs down), the wedge
    // opening away from it.
    return QStringLiteral("%1 { width: %2px; height: %3px; background: qconicalgradient(cx: %4, "
                          "cy: %5, angle: %6, stop: 0 %7, stop: %8 %7, stop: %9 transparent, stop: 1 "
                          "transparent); }")
        .arg(selectors)
        .arg(w)
        .arg(h)
        .arg(0.5 + r / 2)
        .arg(0.5 - u / 2)
        .arg(std::fmod(towards + 180 - half, 360.0))
        .arg(SheetColour(colour))
        .arg(fill)
        .arg(fill + 0.004);
}

// The form styler whose style a scroll bar takes: the nearest one above it
// that has an application styler.
const TKelFormStyler* NearestStyler(const QWidget* bar) {
    for (const QWidget* w = bar->parentWidget(); w; w = w->parentWidget())
        for (const auto* styler : w->findChildren<TKelFormStyler*>(QString(), Qt::FindDirectChildrenOnly))
            if (styler->AppStyle())
                return styler;
    return nullptr;
}

// The groove of the bars in a style number: a shade off the face.
TColor GrooveColour(int style) {
    const SStyleLook l = StyleLook(style);
    return BrightColor(l.face, ColorBrightness(l.face) < 128 ? -20 : -7);
}

// The scroll area whose own bar `bar` is (it sits in a container the area
// lays out), or none.
QAbstractScrollArea* AreaOf(const QScrollBar* bar) {
    const QWidget* container = bar->parentWidget();
    auto* area = container ? qobject_cast<QAbstractScrollArea*>(container->parentWidget()) : nullptr;
    return area && (area->verticalScrollBar() == bar || area->horizontalScrollBar() == bar) ? area : nullptr;
}

// The square between the area's bars in their groove's colour. An area
// given a style of its own elsewhere keeps it.
void SetCorner(QAbstractScrollArea* area, int style) {
    if (!area->testAttribute(Qt::WA_SetStyle))
        area->setStyle(TScrollCornerStyle::Instance());
    const QColor groove = TColorToQColor(GrooveColour(style));
    if (area->property(TScrollCornerStyle::kColour).value<QColor>() != groove) {
        area->setProperty(TScrollCornerStyle::kColour, groove);
        area->update();
    }
}

// A bar in the look of a style number (`css` its sheet), and the corner
// beside it.
void SetLook(QScrollBar* bar, int style, const QString& css) {
    if (bar->styleSheet() != css)
        bar->setStyleSheet(css);
    if (QAbstractScrollArea* area = AreaOf(bar))
        SetCorner(area, style);
}

} // namespace

QString TScrollBarLook::Sheet(int style) {
    const int extent = QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    // A sheet's thumb has no least length of its own: over a long list it
    // shrank to a sliver or to nothing, leaving nothing to see or drag. It
    // keeps the platform's least length.
    const int leastThumb = QApplication::style()->pixelMetric(QStyle::PM_ScrollBarSliderMin);
    // Every bar polished asks for its sheet: it is made once per style and
    // platform sizes, and every bar shares that one text.
    static std::map<std::tuple<int, int, int>, QString> made;
    const std::tuple<int, int, int> key(style, extent, leastThumb);
    if (const auto found = made.find(key); found != made.end())
        return found->second;
    const SStyleLook l = StyleLook(style);
    const TColor groove = GrooveColour(style);
    // Shades of the text on the groove: the thumb and the arrows well past
    // 3:1, the thumb under the mouse and held down further toward the text.
    const TColor thumb = DimmedTextColor(l.text, groove, 3.6);
    const TColor hot = DimmedTextColor(l.text, groove, 5.0);
    const TColor held = DimmedTextColor(l.text, groove, 7.5);
    const int length = std::max(4, extent * 4 / 7 / 2 * 2);
    // An arrow button under the mouse or held down takes the face the
    // toolbar's buttons take, its arrow the text colour that reads on it.
    QString css = QStringLiteral(
                      "QScrollBar { background: %1; border: none; }"
                      "QScrollBar:vertical { width: %2px; margin: %2px 0 %2px 0; }"
                      "QScrollBar:horizontal { height: %2px; margin: 0 %2px 0 %2px; }"
                      "QScrollBar::handle { background: %3; margin: 1px; border-radius: 2px; }"
                      "QScrollBar::handle:vertical { min-height: %8px; }"
                      "QScrollBar::handle:horizontal { min-width: %8px; }"
                      "QScrollBar::handle:hover { background: %4; }"
                      "QScrollBar::handle:pressed { background: %5; }"
                      "QScrollBar::add-page, QScrollBar::sub-page { background: none; }"
                      "QScrollBar::add-line, QScrollBar::sub-line { background: %1; border: none; "
                      "subcontrol-origin: margin; }"
                      "QScrollBar::add-line:hover, QScrollBar::sub-line:hover, QScrollBar::add-line:pressed, "
                      "QScrollBar::sub-line:pressed { background: %6; border: 1px solid %7; }"
                      "QScrollBar::add-line:vertical { height: %2px; subcontrol-position: bottom; }"
                      "QScrollBar::sub-line:vertical { height: %2px; subcontrol-position: top; }"
                      "QScrollBar::add-line:horizontal { width: %2px; subcontrol-position: right; }"
                      "QScrollBar::sub-line:horizontal { width: %2px; subcontrol-position: left; }")
                      .arg(SheetColour(groove))
                      .arg(extent)
                      .arg(SheetColour(thumb), SheetColour(hot), SheetColour(held), SheetColour(l.highlight),
                           SheetColour(l.frame))
                      .arg(leastThumb);
    const struct {
        const char* arrow;
        int towards;
    } arrows[] = {{"up-arrow", 90}, {"down-arrow", 270}, {"left-arrow", 180}, {"right-arrow", 0}};
    const TColor onHot = ReadableTextColor(l.text, l.highlight, 3.0);
    for (const auto& a : arrows) {
        const bool across = a.towards % 180 == 0;
        const int w = across ? length / 2 : length, h = across ? length : length / 2;
        const QString arrow = QLatin1String(a.arrow);
        css += ArrowRule(QStringLiteral("QScrollBar::") + arrow, w, h, a.towards, thumb);
        // Under the mouse and held down alike: one rule, parsed once.
        css += ArrowRule(QStringLiteral("QScrollBar::%1:hover, QScrollBar::%1:pressed").arg(arrow), w, h,
                         a.towards, onHot);
    }
    made.emplace(key, css);
    return css;
}

void TScrollBarLook::Apply(QWidget* form, const TKelFormStyler* styler, int style) {
    Watch();
    const QString css = Sheet(style);
    // A bar not shown takes its look as it shows or is painted (the watcher):
    // a sheet costs a bar more than a million instructions, and
    // most bars of a form (those of its other pages and of its lists that
    // fit, and every bar of a dialog not shown yet) show later or never.
    for (QScrollBar* bar : form->findChildren<QScrollBar*>())
        if (bar->isVisible() && NearestStyler(bar) == styler)
            SetLook(bar, style, css);
}

void TScrollBarLook::ApplyTo(QAbstractScrollArea* area, int style) {
    const QString css = Sheet(style);
    for (QScrollBar* bar : {area->horizontalScrollBar(), area->verticalScrollBar()})
        SetLook(bar, style, css);
}

void TScrollBarLook::Watch() {
    // One watcher serves every form; it lives as long as the application.
    static QPointer<TScrollBarLook> look;
    if (look)
        return;
    look = new TScrollBarLook(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(look);
}

bool TScrollBarLook::eventFilter(QObject* watched, QEvent* event) {
    // A bar takes its look as it shows, before it is first painted; one
    // painted without being shown (grabbed into a picture) as it is painted.
    const QEvent::Type type = event->type();
    if (type != QEvent::Show && type != QEvent::Paint)
        return false;
    auto* bar = qobject_cast<QScrollBar*>(watched);
    if (bar && (type == QEvent::Show || !bar->isVisible()))
        if (const TKelFormStyler* styler = NearestStyler(bar))
            SetLook(bar, styler->AppStyle()->Style(), Sheet(styler->AppStyle()->Style()));
    return false;
}
