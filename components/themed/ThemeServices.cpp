#include "themed/ThemeServices.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QWidget>
#include <algorithm>

namespace {

QTabBar::Shape ThemeTabShape(ETabSide side) {
    switch (side) {
    case tsBottom:
        return QTabBar::RoundedSouth;
    case tsLeft:
        return QTabBar::RoundedWest;
    case tsRight:
        return QTabBar::RoundedEast;
    default:
        return QTabBar::RoundedNorth;
    }
}

// The theme layer over the widget's (or the application's) QStyle.
class CStyleThemeLayer : public IThemeLayer {
public:
    bool IsThemeActive() override { return true; }
    bool DrawPart(QPainter& p, const QString& themeClass, int part, int state, const QRect& rect,
                  const QWidget* widget, ETabSide side) override {
        QStyle* style = widget ? widget->style() : QApplication::style();
        const QPalette palette = widget ? widget->palette() : QApplication::palette();
        const QString cls = themeClass.trimmed().toUpper();
        if (cls == QLatin1String("BUTTON") && part == 1) {
            QStyleOptionButton o;
            Init(o, rect, palette, state);
            if (state == 5) {
                o.features |= QStyleOptionButton::DefaultButton;
                o.state |= QStyle::State_HasFocus;
            }
            style->drawControl(QStyle::CE_PushButtonBevel, &o, &p, widget);
            return true;
        }
        if (cls == QLatin1String("SCROLLBAR") && part == 2) {
            QStyleOptionSlider o;
            Init(o, rect, palette, state);
            o.orientation = Qt::Horizontal;
            o.state |= QStyle::State_Horizontal;
            // A bar whose thumb fills it: the whole rectangle is the thumb.
            o.minimum = 0;
            o.maximum = 0;
            o.pageStep = 1;
            o.subControls = QStyle::SC_ScrollBarSlider;
            o.activeSubControls = state == 2 || state == 3 ? QStyle::SC_ScrollBarSlider : QStyle::SC_None;
            // The style keeps room for its arrows at the bar's ends: the bar
            // is drawn larger by them (the style places its parts from the
            // bar's corner), so that its thumb covers the rectangle.
            o.rect = QRect(QPoint(0, 0), rect.size());
            const QRect thumb =
                style->subControlRect(QStyle::CC_ScrollBar, &o, QStyle::SC_ScrollBarSlider, widget);
            int left = 0, top = 0;
            if (thumb.isValid() && thumb.width() <= rect.width() && thumb.height() <= rect.height()) {
                left = thumb.left();
                top = thumb.top();
                o.rect.setSize(rect.size() * 2 - thumb.size());
            }
            p.save();
            p.setClipRect(rect, Qt::IntersectClip);
            p.translate(rect.left() - left, rect.top() - top);
            style->drawComplexControl(QStyle::CC_ScrollBar, &o, &p, widget);
            p.restore();
            return true;
        }
        if (cls == QLatin1String("TAB") && part == 1) {
            QStyleOptionTab o;
            Init(o, rect, palette, state == 4 ? 4 : 1); // 4: a disabled tab
            o.shape = ThemeTabShape(side);
            o.position = QStyleOptionTab::Middle;
            if (state == 2)
                o.state |= QStyle::State_MouseOver;
            if (state == 3)
                o.state |= QStyle::State_Selected;
            style->drawControl(QStyle::CE_TabBarTabShape, &o, &p, widget);
            return true;
        }
        if (cls == QLatin1String("TAB") && part == 9) {
            QStyleOptionTabWidgetFrame o;
            Init(o, rect, palette, 1);
            o.shape = ThemeTabShape(side);
            o.lineWidth = style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, widget);
            DrawInBands(p, rect, [&] { style->drawPrimitive(QStyle::PE_FrameTabWidget, &o, &p, widget); });
            return true;
        }
        return false;
    }

private:
    // The raster engine hands a fill of more than about a hundred spans (one
    // per row of a side line) to a thread pool and waits for it: for a pane
    // a few hundred rows tall the hand-off costs more than the drawing, and
    // on a busy machine the wait dominates a repaint. Drawn in horizontal
    // bands of kBandRows rows, each fill stays on this thread. Only unscaled
    // aliased painting is banded: there one-pixel lines are drawn pixel by
    // pixel and a clip only drops rows, so the pixels are the same (scaled,
    // lines are outlines that a clip edge may cut differently).
    template <class Draw> static void DrawInBands(QPainter& p, const QRect& rect, Draw draw) {
        constexpr int kBandRows = 64;
        if (p.deviceTransform().type() > QTransform::TxTranslate ||
            p.renderHints().testFlag(QPainter::Antialiasing) || rect.height() <= kBandRows) {
            draw();
            return;
        }
        for (int top = rect.top(); top <= rect.bottom(); top += kBandRows) {
            p.save();
            p.setClipRect(QRect(rect.left(), top, rect.width(), std::min(kBandRows, rect.bottom() + 1 - top)),
                          Qt::IntersectClip);
            draw();
            p.restore();
        }
    }

    static void Init(QStyleOption& o, const QRect& rect, const QPalette& palette, int state) {
        o.rect = rect;
        o.palette = palette;
        o.state = QStyle::State_Enabled | QStyle::State_Raised;
        switch (state) {
        case 2:
            o.state |= QStyle::State_MouseOver;
            break;
        case 3:
            o.state = QStyle::State_Enabled | QStyle::State_Sunken | QStyle::State_On;
            break;
        case 4:
            o.state = QStyle::State_Raised;
            o.palette.setCurrentColorGroup(QPalette::Disabled);
            break;
        default:
            break;
        }
    }
};

CStyleThemeLayer& StyleThemeLayer() {
    static CStyleThemeLayer layer;
    return layer;
}

IThemeLayer*& CurrentThemeLayer() {
    static IThemeLayer* layer = nullptr;
    return layer;
}

} // namespace

IThemeLayer* ThemeLayer() {
    IThemeLayer* layer = CurrentThemeLayer();
    return layer ? layer : &StyleThemeLayer();
}

IThemeLayer* SetThemeLayer(IThemeLayer* layer) {
    IThemeLayer* previous = ThemeLayer();
    CurrentThemeLayer() = layer;
    return previous == &StyleThemeLayer() ? nullptr : previous;
}

unsigned GetWindowsVersion() {
    return 0x60002;
}

bool IsWinXPOrLater() {
    return GetWindowsVersion() > 0x50000;
}

bool IsVistaOrSeven() {
    const unsigned v = GetWindowsVersion();
    return v == 0x60000 || v == 0x60001;
}

bool IsUxThemeActive() {
    return ThemeLayer()->IsThemeActive();
}

bool ThemesAvailable() {
    return IsWinXPOrLater() && IsUxThemeActive();
}

bool IsAeroActive() {
    return IsVistaOrSeven() && UxThemeLoader().IsCompositionEnabled();
}

std::int32_t DrawThemePart(QPainter& p, int part, int state, const QString& themeClass, const QRect& rect,
                           const QWidget* widget, ETabSide side) {
    if (!IsWinXPOrLater() || !IsUxThemeActive() || themeClass.isEmpty())
        return kThemeE_FAIL;
    const QString cls = themeClass.left(128);
    return ThemeLayer()->DrawPart(p, cls, part, state, rect, widget, side) ? kThemeS_OK : kThemeE_FAIL;
}

void CUxThemeLoader::DrawBackground(QPainter& p, int part, int state, const QRect& rect,
                                    const QString& themeClass, const QWidget* widget) {
    if (themeClass.trimmed().toUpper() != m_class.trimmed().toUpper())
        m_class = themeClass;
    if (m_class.trimmed().isEmpty())
        return;
    ThemeLayer()->DrawPart(p, m_class, part, state, rect, widget, tsTop);
}

CUxThemeLoader& UxThemeLoader() {
    static CUxThemeLoader loader;
    return loader;
}
