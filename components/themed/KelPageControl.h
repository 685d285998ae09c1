#pragma once
// Page control whose tabs and page frame are drawn by the theme layer in
// every tab position, with the icon and caption placed by DrawTabItem. On
// the left and on the right the captions read upward.
#include "themed/ThemeServices.h"

#include <QTabBar>
#include <QTabWidget>

class TKelPageControl;

// The page control's tab bar: paints through the page control.
class TKelTabBar : public QTabBar {
    Q_OBJECT
public:
    explicit TKelTabBar(TKelPageControl* owner);
    int HotTab() const { return m_hot; }

protected:
    void paintEvent(QPaintEvent* e) override;
    void PaintTabs();
    void PaintFocus();
    void mouseMoveEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;

private:
    TKelPageControl* m_owner;
    int m_hot = -1;
};

class TKelPageControl : public QTabWidget {
    Q_OBJECT
public:
    // Flags of DrawThemesXpTabItem.
    static constexpr unsigned kFrame = 1, kSelected = 2, kHot = 4, kBottomOrRight = 8, kLeftOrRight = 16;

    explicit TKelPageControl(QWidget* parent = nullptr);

    bool ExtendedTheming() const { return m_extended; }
    void SetExtendedTheming(bool on);
    // 0 top, 1 bottom, 2 left, 3 right.
    int TabOrientation() const;
    bool IsExtendedTabTheamedXP() const;
    TKelTabBar* KelTabBar() const { return m_bar; }
    // The frame (index -1) or one tab, on p in the coordinates p paints in.
    void DrawThemesXpTabItem(QPainter& p, const QWidget* on, int index, const QRect& rect, unsigned flags);
    // Icon and caption of one tab within rect.
    void DrawTabItem(QPainter& p, int index, const QRect& rect, unsigned flags);
    // Orientation flags of the current tab position.
    unsigned OrientationFlags() const;

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    TKelTabBar* m_bar;
    bool m_extended = true;
};
