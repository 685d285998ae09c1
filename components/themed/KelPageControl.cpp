/*
 * Paints a tab widget's tabs and page frame through the theme layer, or leaves both to Qt when
 * extended theming is off or no theme is available. The bar tracks the hot tab and turns each
 * tab's place and condition into a rectangle and flags. It passes these with its own painter to
 * the page control, which draws the shape first and the icon and caption over it. The page
 * control's own paint event uses the same routine with index -1 for the frame.
 */
#include "themed/KelPageControl.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionTabWidgetFrame>

// ---- tab bar ----

TKelTabBar::TKelTabBar(TKelPageControl* owner) : QTabBar(owner), m_owner(owner) {
    // Without tracking, move events would come only while a mouse button is held, and m_hot would
    // not follow the pointer.
    setMouseTracking(true);
}

void TKelTabBar::mouseMoveEvent(QMouseEvent* e) {
    const int hot = tabAt(e->position().toPoint());
    // tabAt gives -1 beside the tabs, so moving into the bar's empty part clears the hot tab too.
    if (hot != m_hot) {
        m_hot = hot;
        update();
    }
    QTabBar::mouseMoveEvent(e);
}

void TKelTabBar::leaveEvent(QEvent* e) {
    if (m_hot != -1) {
        m_hot = -1;
        update();
    }
    QTabBar::leaveEvent(e);
}

void TKelTabBar::paintEvent(QPaintEvent* e) {
    if (!m_owner->IsExtendedTabTheamedXP()) {
        QTabBar::paintEvent(e);
        PaintFocus();
        return;
    }
    // PaintTabs ends its painter on return, before PaintFocus opens another one on the same
    // widget.
    PaintTabs();
    PaintFocus();
}

void TKelTabBar::PaintFocus() {
    // The bar that has the keyboard focus says so: a frame two pixels wide
    // in the text's colour inside the current tab (the arrow keys then move
    // between the tabs); a dotted line of one pixel was hardly seen.
    if (!hasFocus() || currentIndex() < 0)
        return;
    QPainter p(this);
    QPen pen(palette().color(QPalette::WindowText), 2);
    pen.setJoinStyle(Qt::MiterJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(tabRect(currentIndex())).adjusted(4, 4, -4, -4));
}

void TKelTabBar::PaintTabs() {
    QPainter p(this);
    const unsigned orientation = m_owner->OrientationFlags();
    const int selected = currentIndex();
    // The selected tab is left for last because its enlarged rectangle overlaps its neighbours.
    for (int i = 0; i < count(); ++i) {
        if (i == selected)
            continue;
        QRect r = tabRect(i);
        if (m_owner->TabOrientation() == tsLeft)
            r.adjust(0, 0, 1, 0);
        m_owner->DrawThemesXpTabItem(p, this, i, r, orientation | (i == m_hot ? TKelPageControl::kHot : 0));
    }
    if (selected >= 0) {
        // A selected top tab at (100, 0) of 80 x 24 becomes (98, -2) of 84 x 27; the shape alone
        // gets one more row in DrawThemesXpTabItem.
        QRect r = tabRect(selected).adjusted(-2, -2, 2, 2);
        if (m_owner->TabOrientation() == tsTop)
            r.adjust(0, 0, 0, -1);
        m_owner->DrawThemesXpTabItem(p, this, selected, r, orientation | TKelPageControl::kSelected);
    }
}

// ---- page control ----

TKelPageControl::TKelPageControl(QWidget* parent) : QTabWidget(parent) {
    // Qt wants the bar replaced before the first page is added, so this belongs in the
    // constructor.
    m_bar = new TKelTabBar(this);
    setTabBar(m_bar);
}

void TKelPageControl::SetExtendedTheming(bool on) {
    m_extended = on;
    update();
    m_bar->update();
}

int TKelPageControl::TabOrientation() const {
    switch (tabPosition()) {
    case QTabWidget::North:
        return tsTop;
    case QTabWidget::South:
        return tsBottom;
    case QTabWidget::West:
        return tsLeft;
    case QTabWidget::East:
        return tsRight;
    }
    return 4;
}

bool TKelPageControl::IsExtendedTabTheamedXP() const {
    return m_extended && ThemesAvailable();
}

unsigned TKelPageControl::OrientationFlags() const {
    const int o = TabOrientation();
    // North gives 0, South 8, West 16 and East 24.
    unsigned flags = 0;
    if (o == tsBottom || o == tsRight)
        flags |= kBottomOrRight;
    if (o == tsLeft || o == tsRight)
        flags |= kLeftOrRight;
    return flags;
}

void TKelPageControl::paintEvent(QPaintEvent* e) {
    if (!IsExtendedTabTheamedXP()) {
        QTabWidget::paintEvent(e);
        return;
    }
    QStyleOptionTabWidgetFrame o;
    initStyleOption(&o);
    const QRect pane = style()->subElementRect(QStyle::SE_TabWidgetTabPane, &o, this);
    QPainter p(this);
    DrawThemesXpTabItem(p, this, -1, pane, OrientationFlags() | kFrame);
}

void TKelPageControl::DrawThemesXpTabItem(QPainter& p, const QWidget* on, int index, const QRect& rect,
                                          unsigned flags) {
    const ETabSide side = ETabSide(std::clamp(TabOrientation(), 0, 3));
    if (index < 0 || (flags & kFrame)) {
        DrawThemePart(p, 9, 0, QStringLiteral("TAB"), rect, on, side);
        return;
    }
    const bool selected = flags & kSelected;
    // A tab that cannot be chosen is drawn in the disabled state, never hot.
    const int state = selected ? 3 : !isTabEnabled(index) ? 4 : (flags & kHot) ? 2 : 1;
    DrawThemePart(p, 1, state, QStringLiteral("TAB"), selected ? rect.adjusted(0, 0, 0, 1) : rect, on, side);
    DrawTabItem(p, index, rect, flags);
}

void TKelPageControl::DrawTabItem(QPainter& p, int index, const QRect& rect, unsigned flags) {
    if (index < 0 || index >= count())
        return;
    const bool selected = flags & kSelected;
    const bool bottomOrRight = flags & kBottomOrRight;
    const bool sideways = flags & kLeftOrRight;
    p.save();
    // Sideways tabs are laid out as if at the top, then turned a quarter
    // counter-clockwise so that the caption reads upward.
    QRect r = rect;
    // For a tab 24 wide and 80 tall at (0, 100) the origin moves to (0, 180) and r becomes 80 x
    // 24, its x axis running up the tab.
    if (sideways) {
        p.translate(rect.left(), rect.bottom() + 1);
        p.rotate(-90);
        r = QRect(0, 0, rect.height(), rect.width());
    }
    const bool topOrLeft = !bottomOrRight;
    // Each call moves one edge only: an unselected top tab of 80 x 24 at (0, 0) ends with left 6,
    // top 5 and bottom 25.
    r.setBottom(r.bottom() + (selected ? -1 : 2));
    r.setLeft(r.left() + (topOrLeft ? 6 : 3));
    r.setTop(r.top() + (selected ? (topOrLeft ? 3 : 4) : (topOrLeft ? 5 : 3)));
    const QIcon icon = tabIcon(index);
    if (!icon.isNull()) {
        const int s = selected ? 2 : 0;
        p.drawPixmap(r.left() + s, r.top() + s - 2, icon.pixmap(16, 16));
        // The icon's 16 pixels and a gap of 3.
        r.setLeft(r.left() + 19);
    } else {
        r.translate(-2, 0);
    }
    QString text = tabText(index);
    // drawText is called without a mnemonic flag and would print the marker.
    text.remove(QLatin1Char('&'));
    if (!text.isEmpty()) {
        p.setFont(font());
        r.setRight(r.right() - 3);
        const QFontMetrics fm(font());
        text = fm.elidedText(text, Qt::ElideRight, std::max(0, r.width()));
        r.translate(bottomOrRight ? -1 : 0, selected ? 1 : -1);
        // A disabled tab's caption is drawn dimmed, as the tab cannot be chosen.
        p.setPen(palette().color(isTabEnabled(index) ? QPalette::Active : QPalette::Disabled,
                                 QPalette::WindowText));
        p.drawText(r, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, text);
    }
    // PaintTabs uses one painter for the whole row, so the turn, font and pen must not reach the
    // next tab.
    p.restore();
}
