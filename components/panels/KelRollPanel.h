#pragma once
// TKelRollPanel: a panel with a painted header (caption over a vertical
// two-colour gradient, an optional icon, a close button and an optional
// pin button) that rolls up to its header and down again in 100-pixel
// steps. A click or a right click on the header rolls it, a left drag
// moves it inside its parent, Space and Enter roll it from the keyboard.
// While rolled up its child widgets are disabled. The header lies inside
// the widget: the children's area starts HeaderHeight pixels down.
#include "theme/KelShader.h"
#include "gui/KelColor.h"

#include <QFont>
#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <vector>

class QTimer;
class TKelRollPanel;

// The header's gradient colours: active (focused) and inactive pairs.
class THeaderColors {
public:
    explicit THeaderColors(TKelRollPanel* panel = nullptr) : m_panel(panel) {}
    // 0 ActiveColor, 1 ActiveGradColor, 2 InactiveColor, 3 InactiveGradColor.
    TColor ByIndex(int index) const;
    void SetByIndex(int index, TColor colour);
    TColor ActiveColor() const { return m_colours[0]; }
    TColor ActiveGradColor() const { return m_colours[1]; }
    TColor InactiveColor() const { return m_colours[2]; }
    TColor InactiveGradColor() const { return m_colours[3]; }

private:
    friend class TKelRollPanel;
    TKelRollPanel* m_panel;
    TColor m_colours[4] = {clActiveCaption, clGradientActiveCaption, clInactiveCaption,
                           clGradientInactiveCaption};
};

enum EHeaderButtonType : int { btClose = 0, btClip = 1 };

// A 12 × 12 header button drawn with lines in its pen colour. The panel
// hit-tests the header itself, so the button takes no mouse input.
class THeaderButton : public QWidget {
    Q_OBJECT
public:
    THeaderButton(QWidget* owner, EHeaderButtonType type);
    EHeaderButtonType Type() const { return m_type; }
    bool Clipped() const { return m_clipped; }
    void SetClipped(bool v);
    TColor Color() const { return m_colour; }
    void SetColor(TColor colour);
    QRect GetRect() const { return geometry(); }

protected:
    void paintEvent(QPaintEvent* e) override;
    void DrawButton(QPainter& p);

private:
    EHeaderButtonType m_type;
    bool m_clipped = false;
    TColor m_colour = clBtnText;
};

class TKelRollPanel : public QWidget {
    Q_OBJECT
public:
    // Hit codes of the header.
    static constexpr int kHitClip = 101;
    static constexpr int kHitClose = 102;
    static constexpr int kHitCaption = 2;
    // Pause between two roll steps; 0 rolls at once (tests).
    static int StepDelayMs;

    explicit TKelRollPanel(QWidget* parent = nullptr);
    ~TKelRollPanel() override;

    // Where p (panel coordinates) lies: kHitClip, kHitClose, kHitCaption in
    // the header, 0 elsewhere. Empty button rectangles are absent buttons.
    static int HeaderHitTest(QPoint p, int width, int headerHeight, const QRect& clip, const QRect& close);

    QString Caption() const { return m_caption; }
    void SetCaption(const QString& caption);
    // Renames the panel; a caption that still equals the name follows.
    void SetName(const QString& name);
    int HeaderHeight() const { return m_headerHeight; }
    void SetHeaderHeight(int h);
    QFont HeaderFont() const { return m_headerFont; }
    void SetHeaderFont(const QFont& font);
    TColor HeaderFontColor() const { return m_headerFontColour; }
    void SetHeaderFontColor(TColor colour);
    const THeaderColors& HeaderColors() const { return m_colours; }
    THeaderColors& HeaderColors() { return m_colours; }
    // Takes the four colours of `colours`; the caller keeps its object.
    void SetHeaderColors(const THeaderColors& colours);
    QPixmap Icon() const { return m_icon; }
    void SetIcon(const QPixmap& icon);
    bool Collapsed() const { return m_collapsed; }
    void SetCollapsed(bool collapsed);
    bool Fixed() const { return m_fixed; }
    void SetFixed(bool fixed) { m_fixed = fixed; }
    bool Single() const { return m_single; }
    void SetSingle(bool single);
    bool Clipped() const { return m_clipped; }
    void SetClipped(bool clipped);
    int ExpandedHeight() const { return m_expandedHeight; }
    bool Rolling() const;

    TNotifyEvent OnCollapse;
    TNotifyEvent OnRedraw;
    TNotifyEvent OnHeaderClick;
    TNotifyEvent OnCloseClick;
    TNotifyEvent OnChange;

    void RollPanel(QObject* sender);
    void RollUp();
    void RollDown();
    void EnableControlFocus(bool enable);
    void SetClip(bool on);
    void SetClose(bool on);
    void UpdateButtonsPos();
    void ClipClick(QObject* sender);
    void CloseClick(QObject* sender);
    void HeaderClick(QObject* sender);
    void SetButtonsColor(TColor colour);
    // Resizes, never below the header while rolled up.
    void SetBounds(int left, int top, int width, int height);
    void Repaint();
    int GetMinHeight() const;
    void RedrawHeader();
    THeaderButton* ClipButton() const { return m_clipButton; }
    THeaderButton* CloseButton() const { return m_closeButton; }

protected:
    virtual void Moving(int dy) {}
    virtual void EndMoving() {}
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    int HitTest(QPoint p) const;
    void PaintHeader(QPainter& p);
    // Runs the roll's heights: the first at once, the rest StepDelayMs apart.
    void StartSteps(std::vector<int> heights);
    void NextStep();
    void FinishSteps();

    QString m_caption;
    int m_headerHeight = 16;
    QFont m_headerFont;
    TColor m_headerFontColour = clWindowText;
    THeaderColors m_colours{this};
    QPixmap m_icon;
    bool m_collapsed = false;
    bool m_fixed = false;
    bool m_single = false;
    bool m_clipped = false;
    bool m_focused = false;
    int m_expandedHeight = 0;
    THeaderButton* m_clipButton = nullptr;
    THeaderButton* m_closeButton = nullptr;
    bool m_leftDown = false;
    QPoint m_pressGlobal;
    QPoint m_startPos;
    bool m_rightDown = false;
    bool m_moved = false;
    QPoint m_pressPoint;
    int m_pressScreenY = 0;
    std::vector<int> m_steps;
    QTimer* m_stepTimer = nullptr;
};
