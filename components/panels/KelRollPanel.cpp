/*
 * Draws a header on a widget and animates the widget's height between the header alone and its
 * full size. Mouse and key handlers lead to RollPanel, which picks RollUp or RollDown; these work
 * out the list of heights in advance and hand it to StartSteps, and NextStep applies one height
 * per timer tick. A new roll first calls FinishSteps, so two lists never mix. The header buttons
 * are child widgets that only draw themselves: the panel finds through HitTest which one the
 * pointer is on, so the geometry set by UpdateButtonsPos is also their hit area.
 */
#include "panels/KelRollPanel.h"

#include "theme/PlainFocusMark.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <algorithm>
#include <cmath>

// Shared by the panels of the whole program. NextStep reads it before each wait, so a change also
// affects a roll already under way.
int TKelRollPanel::StepDelayMs = 50;

// ---- header colours ----

TColor THeaderColors::ByIndex(int index) const {
    return index >= 0 && index < 4 ? m_colours[index] : clNone;
}

void THeaderColors::SetByIndex(int index, TColor colour) {
    if (index < 0 || index >= 4)
        return;
    m_colours[index] = colour;
    // A colour set that belongs to no panel has a null m_panel; the colour is then only stored.
    if (m_panel)
        m_panel->RedrawHeader();
}

// ---- header buttons ----

THeaderButton::THeaderButton(QWidget* owner, EHeaderButtonType type) : QWidget(owner), m_type(type) {
    resize(12, 12);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void THeaderButton::SetClipped(bool v) {
    m_clipped = v;
    update();
}

void THeaderButton::SetColor(TColor colour) {
    m_colour = colour;
    update();
}

void THeaderButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    DrawButton(p);
}

// Strokes are polylines that run out and back one pixel apart, which makes them look two pixels
// thick without a wider pen. The close type gives a cross. The other type gives a pin lying on its
// side while m_clipped is false and standing upright, needle down, while it is true.
void THeaderButton::DrawButton(QPainter& p) {
    p.setPen(TColorToQColor(m_colour, palette()));
    const int w = width(), h = height();
    const int cx = int(w / 2 + 0.5), cy = int(h / 2 + 0.5);
    using Line = std::vector<QPoint>;
    std::vector<Line> strokes;
    if (m_type == btClose)
        strokes = {{{2, 3}, {w - 4, h - 3}, {w - 3, h - 3}, {2, 2}},
                   {{w - 3, 3}, {3, h - 3}, {2, h - 3}, {w - 3, 2}}};
    else if (!m_clipped)
        strokes = {{{cx, cy - 4}, {cx, cy + 5}},
                   {{cx - 1, cy - 2},
                    {cx - 5, cy - 2},
                    {cx - 5, cy + 2},
                    {cx, cy + 2},
                    {cx, cy + 1},
                    {cx - 5, cy + 1}},
                   {{cx + 1, cy}, {cx + 6, cy}}};
    else
        strokes = {
            {{cx + 4, cy}, {cx - 5, cy}},
            {{cx + 2, cy}, {cx + 2, cy - 5}, {cx - 2, cy - 5}, {cx - 2, cy}, {cx - 1, cy}, {cx - 1, cy - 5}},
            {{cx, cy + 1}, {cx, cy + 6}}};
    for (const Line& line : strokes)
        p.drawPolyline(line.data(), int(line.size()));
}

// ---- panel ----

TKelRollPanel::TKelRollPanel(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(true);
    // The header's focused colours differ too little from its others in the
    // light theme to be seen.
    TPlainFocusMark::Mark(this);
    m_headerFont = font();
    // The top margin keeps a layout's children out of the header strip; SetHeaderHeight must keep
    // it in step with m_headerHeight.
    setContentsMargins(0, m_headerHeight, 0, 0);
    m_stepTimer = new QTimer(this);
    // Single shot, because NextStep starts the timer again itself as long as heights remain.
    m_stepTimer->setSingleShot(true);
    connect(m_stepTimer, &QTimer::timeout, this, [this] { NextStep(); });
    // Caption and object name start out equal, so SetName keeps them together until a different
    // caption is set.
    SetCaption(objectName());
    SetClose(true);
}

TKelRollPanel::~TKelRollPanel() = default;

// Static and free of panel state, so it can be checked with plain rectangles. The buttons are
// tested before the caption because they lie inside the header, and the caption is whatever part
// of the header remains.
int TKelRollPanel::HeaderHitTest(QPoint p, int width, int headerHeight, const QRect& clip,
                                 const QRect& close) {
    if (!QRect(0, 0, width, headerHeight).contains(p))
        return 0;
    if (!clip.isEmpty() && clip.contains(p))
        return kHitClip;
    if (!close.isEmpty() && close.contains(p))
        return kHitClose;
    return kHitCaption;
}

int TKelRollPanel::HitTest(QPoint p) const {
    return HeaderHitTest(p, width(), m_headerHeight, m_clipButton ? m_clipButton->GetRect() : QRect(),
                         m_closeButton ? m_closeButton->GetRect() : QRect());
}

void TKelRollPanel::SetCaption(const QString& caption) {
    m_caption = caption;
    RedrawHeader();
}

void TKelRollPanel::SetName(const QString& name) {
    // Compared before setObjectName runs, as afterwards the old name would be gone and the caption
    // could not be recognised as following it.
    if (m_caption == objectName()) {
        m_caption = name;
        RedrawHeader();
    }
    setObjectName(name);
}

void TKelRollPanel::SetHeaderHeight(int h) {
    // The header's change is added to the whole height, so the area below it keeps its size. Going
    // from 16 to 20 turns a rolled-up panel of 17 into 21, still header plus one, and a stored
    // expanded height of 250 into 254.
    const int d = h - m_headerHeight;
    if (m_collapsed)
        m_expandedHeight += d;
    m_headerHeight = h;
    setContentsMargins(0, h, 0, 0);
    resize(width(), height() + d);
    UpdateButtonsPos();
    RedrawHeader();
}

void TKelRollPanel::SetHeaderFont(const QFont& font) {
    m_headerFont = font;
    RedrawHeader();
}

void TKelRollPanel::SetHeaderFontColor(TColor colour) {
    m_headerFontColour = colour;
    SetButtonsColor(colour);
    RedrawHeader();
}

void TKelRollPanel::SetHeaderColors(const THeaderColors& colours) {
    // Only the colours are copied, not m_panel, so this panel's set goes on redrawing this panel.
    // Writing the array directly also avoids a redraw per colour.
    for (int i = 0; i < 4; ++i)
        m_colours.m_colours[i] = colours.m_colours[i];
    RedrawHeader();
}

void TKelRollPanel::SetIcon(const QPixmap& icon) {
    m_icon = icon;
    RedrawHeader();
}

void TKelRollPanel::SetCollapsed(bool collapsed) {
    if (m_fixed || collapsed == m_collapsed)
        return;
    if (collapsed)
        RollUp();
    else
        RollDown();
}

// The sender is not used, so null is fine. OnCollapse runs before the roll and for both
// directions, so a handler still reads the old state from Collapsed(). SetCollapsed bypasses this
// method and does not raise it.
void TKelRollPanel::RollPanel(QObject*) {
    if (m_fixed)
        return;
    if (OnCollapse)
        OnCollapse(this);
    if (m_collapsed)
        RollDown();
    else
        RollUp();
}

// Shrinks to one pixel more than the header in steps of 100. From 250 with a header of 16, n is
// 233 / 100 + 1 = 3 and the heights are 150, 50 and 17. A panel already that low only changes its
// state and leaves m_expandedHeight alone.
void TKelRollPanel::RollUp() {
    // Must come before height() is read: a roll cut short would otherwise store a halfway height
    // as the expanded one.
    FinishSteps();
    const int h0 = height();
    if (m_headerHeight + 1 < h0) {
        m_expandedHeight = h0;
        std::vector<int> heights;
        const int n = (h0 - m_headerHeight - 1) / 100 + 1;
        int h = h0;
        for (int i = 0; i < n; ++i) {
            h = std::max(h - 100, m_headerHeight + 1);
            heights.push_back(h);
        }
        // State and child widgets change before the first step, so an OnRedraw handler already
        // sees the panel as collapsed.
        m_collapsed = true;
        EnableControlFocus(false);
        StartSteps(std::move(heights));
        return;
    }
    m_collapsed = true;
    EnableControlFocus(false);
}

void TKelRollPanel::RollDown() {
    FinishSteps();
    m_collapsed = false;
    for (QObject* o : children()) {
        auto* w = qobject_cast<QWidget*>(o);
        // bottom() is the last row inside the child, hence the + 1. This lets the panel open far
        // enough for a child that was added or enlarged while it was rolled up.
        if (w && !w->isWindow() && w != m_clipButton && w != m_closeButton)
            m_expandedHeight = std::max(m_expandedHeight, w->geometry().bottom() + 1);
    }
    // A panel rolled up while no taller than its header keeps its height.
    const int target = std::max(m_expandedHeight, height());
    std::vector<int> heights;
    // The mirror of RollUp: from 17 to 250 with a header of 16 the heights are 117, 217 and 250.
    // When the panel starts out higher than header plus one, the last entries may repeat the
    // target, which does no more than resize to the same height.
    const int n = (target - m_headerHeight - 1) / 100 + 1;
    int h = height();
    for (int i = 0; i < n; ++i) {
        h = std::min(h + 100, target);
        heights.push_back(h);
    }
    EnableControlFocus(true);
    StartSteps(std::move(heights));
}

bool TKelRollPanel::Rolling() const {
    return !m_steps.empty();
}

void TKelRollPanel::StartSteps(std::vector<int> heights) {
    m_steps = std::move(heights);
    std::reverse(m_steps.begin(), m_steps.end()); // taken from the back
    NextStep();
}

void TKelRollPanel::NextStep() {
    if (m_steps.empty())
        return;
    const int h = m_steps.back();
    // Removed before the resize, so Rolling() is already false when OnRedraw runs for the final
    // height.
    m_steps.pop_back();
    resize(width(), h);
    Repaint();
    if (m_steps.empty())
        return;
    if (StepDelayMs > 0)
        m_stepTimer->start(StepDelayMs);
    else
        NextStep();
}

void TKelRollPanel::FinishSteps() {
    m_stepTimer->stop();
    if (m_steps.empty())
        return;
    // The list is stored in reverse, so its front is the roll's final height; the steps between
    // are skipped.
    const int h = m_steps.front();
    m_steps.clear();
    resize(width(), h);
    Repaint();
}

// Disabled widgets cannot take the keyboard focus, so Tab does not reach controls out of sight
// below the header. The header buttons, separate windows and explicitly hidden children are left
// as they are.
void TKelRollPanel::EnableControlFocus(bool enable) {
    for (QObject* o : children()) {
        auto* w = qobject_cast<QWidget*>(o);
        if (w && !w->isWindow() && w != m_clipButton && w != m_closeButton && !w->isHidden())
            w->setEnabled(enable);
    }
}

void TKelRollPanel::SetSingle(bool single) {
    m_single = single;
    // The pin button must be created or removed before SetClipped is called, because that method
    // allows the clipped state only while the button exists.
    SetClip(single);
    if (!single)
        SetClipped(false);
}

void TKelRollPanel::SetClip(bool on) {
    if (on && !m_clipButton) {
        m_clipButton = new THeaderButton(this, btClip);
        m_clipButton->SetClipped(m_clipped);
        m_clipButton->SetColor(m_headerFontColour);
        m_clipButton->show();
    } else if (!on && m_clipButton) {
        delete m_clipButton;
        // The pointer must be cleared: HitTest, SetClipped and UpdateButtonsPos take a non-null
        // pointer as a living button.
        m_clipButton = nullptr;
    }
    UpdateButtonsPos();
}

void TKelRollPanel::SetClose(bool on) {
    if (on && !m_closeButton) {
        m_closeButton = new THeaderButton(this, btClose);
        m_closeButton->SetColor(m_headerFontColour);
        m_closeButton->show();
    } else if (!on && m_closeButton) {
        delete m_closeButton;
        m_closeButton = nullptr;
    }
    UpdateButtonsPos();
}

void TKelRollPanel::SetClipped(bool clipped) {
    m_clipped = clipped && m_clipButton;
    if (m_clipButton)
        m_clipButton->SetClipped(m_clipped);
    RedrawHeader();
}

// Places the buttons from the right edge with gaps of 3. In a panel 200 wide with 12-pixel
// buttons, close goes to x = 185 and the pin to 170; without a close button the pin takes 185.
void TKelRollPanel::UpdateButtonsPos() {
    const int w = width();
    int right = w;
    if (m_closeButton) {
        m_closeButton->move(w - m_closeButton->width() - 3, m_headerHeight / 2 - m_closeButton->height() / 2);
        right = m_closeButton->x();
    }
    if (m_clipButton)
        m_clipButton->move(right - m_clipButton->width() - 3,
                           m_headerHeight / 2 - m_clipButton->height() / 2);
}

void TKelRollPanel::ClipClick(QObject* sender) {
    auto* button = qobject_cast<THeaderButton*>(sender);
    if (!button)
        return;
    if (button == m_clipButton)
        SetClipped(!m_clipped);
    else if (button == m_closeButton)
        CloseClick(this);
    // Runs after OnCloseClick as well, so a handler must not delete the panel directly.
    RedrawHeader();
}

void TKelRollPanel::CloseClick(QObject* sender) {
    hide();
    if (OnCloseClick)
        OnCloseClick(sender);
}

void TKelRollPanel::HeaderClick(QObject* sender) {
    setFocus();
    if (OnHeaderClick)
        OnHeaderClick(sender);
}

void TKelRollPanel::SetButtonsColor(TColor colour) {
    if (m_clipButton)
        m_clipButton->SetColor(colour);
    if (m_closeButton)
        m_closeButton->SetColor(colour);
}

void TKelRollPanel::SetBounds(int left, int top, int w, int h) {
    if (m_collapsed && h < m_headerHeight)
        h = m_headerHeight;
    setGeometry(left, top, w, h);
}

void TKelRollPanel::Repaint() {
    // repaint() paints at once where update() would only queue, so a visible panel shows the new
    // height before OnRedraw is called.
    repaint();
    if (OnRedraw)
        OnRedraw(this);
}

// Measures the panel's own font against the application's default font, not the header font. With
// heights of 14 and 16 the result is 4 + 14 + 14 / 4 + 2 = 23.
int TKelRollPanel::GetMinHeight() const {
    const int hF = QFontMetrics(font()).height();
    const int hS = QFontMetrics(QFont()).height();
    return 4 * 1 + hF + std::min(hF, hS) / 4 + 2;
}

void TKelRollPanel::RedrawHeader() {
    if (!parentWidget() && !isVisible())
        return;
    update(0, 0, width(), m_headerHeight);
}

void TKelRollPanel::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    UpdateButtonsPos();
}

void TKelRollPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    PaintHeader(p);
}

// Builds the header in a pixmap and copies it over in one go. Rows run from the gradient colour at
// the top to the main colour about a third of the way down, then part of the way back towards the
// bottom.
void TKelRollPanel::PaintHeader(QPainter& painter) {
    const int w = width(), hh0 = m_headerHeight;
    if (w <= 0 || hh0 <= 0)
        return;
    const QPalette& pal = palette();
    const TColor c = ColorToRGB(m_focused ? m_colours.ActiveColor() : m_colours.InactiveColor(), pal);
    const TColor g = ColorToRGB(m_focused ? m_colours.ActiveGradColor() : m_colours.InactiveGradColor(), pal);
    // The small offset keeps a channel of 0 from causing a division by zero in the ratios below.
    const double cr = GetRValue(c) + 0.001, cg = GetGValue(c) + 0.001, cb = GetBValue(c) + 0.001;
    const double gr = GetRValue(g) + 0.001, gg = GetGValue(g) + 0.001, gb = GetBValue(g) + 0.001;
    QPixmap header(w, hh0);
    header.fill(TColorToQColor(g));
    QPainter p(&header);
    const int hh = hh0 - 2;
    // With a header of 16, hh is 14. For k = 0 to 4 rows 1 to 5 are drawn downwards with e from 0
    // to 0.57; for k = 5 to 14 rows 14 up to 5 follow with e from 0.36 to 1. Row 5 is drawn twice
    // and ends in the full main colour.
    for (int k = 0; k <= hh; ++k) {
        int y;
        double e;
        if (k < hh / 3.0) {
            y = k + 1;
            e = 2.0 * k / hh;
        } else {
            y = int(std::trunc(4.0 * hh / 3.0 - k)) + 1;
            e = double(k) / hh;
        }
        QColor row;
        // At a header height of 2, hh is 0 and e is not a number, so the row takes the plain
        // gradient colour. Otherwise each channel is blended by ratio: from 100 to 200 at e = 0.5
        // gives 141.
        if (hh <= 0)
            row = QColor(int(gr), int(gg), int(gb));
        else
            row =
                QColor(int(std::trunc(gr * std::pow(cr / gr, e))), int(std::trunc(gg * std::pow(cg / gg, e))),
                       int(std::trunc(gb * std::pow(cb / gb, e))));
        p.setPen(row);
        p.drawLine(0, y, w, y);
    }
    p.setFont(m_headerFont);
    p.setBrush(Qt::NoBrush);
    p.setPen(TColorToQColor(c));
    p.drawRect(0, 0, w - 1, hh0 - 1);
    const QFontMetrics fm(m_headerFont);
    const int tw = fm.horizontalAdvance(m_caption), th = fm.height();
    p.setPen(TColorToQColor(m_headerFontColour, pal));
    // drawText expects the baseline, so the ascent is added to the top of the centred text.
    p.drawText(QPoint(int(std::trunc(w * 0.5 - tw / 2)), int(std::trunc(hh * 0.5 - th / 2)) + fm.ascent()),
               m_caption);
    if (!m_icon.isNull())
        p.drawPixmap(5, (hh0 - m_icon.height()) / 2, m_icon);
    // The painter has to finish with the pixmap before the pixmap is drawn elsewhere.
    p.end();
    painter.drawPixmap(0, 0, header);
}

void TKelRollPanel::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        RollPanel(this);
        // Raised here for the keyboard alone, after RollPanel, and also when a fixed panel did not
        // roll.
        if (OnChange)
            OnChange(this);
        return;
    }
    QWidget::keyPressEvent(e);
}

void TKelRollPanel::mousePressEvent(QMouseEvent* e) {
    const int hit = HitTest(e->position().toPoint());
    if (hit == 0) {
        QWidget::mousePressEvent(e);
        return;
    }
    if (e->button() == Qt::LeftButton) {
        setFocus(Qt::MouseFocusReason);
        // A press on a button starts nothing: m_leftDown stays false, and the release handler acts
        // on the button under the pointer at that time.
        if (hit == kHitCaption) {
            raise();
            m_leftDown = true;
            m_pressGlobal = e->globalPosition().toPoint();
            m_startPos = pos();
        }
    } else if (e->button() == Qt::RightButton && hit == kHitCaption) {
        setFocus(Qt::MouseFocusReason);
        m_rightDown = true;
        m_pressPoint = e->position().toPoint();
        m_pressScreenY = e->globalPosition().toPoint().y();
    }
}

void TKelRollPanel::mouseMoveEvent(QMouseEvent* e) {
    const QPoint global = e->globalPosition().toPoint();
    if (m_leftDown && (e->buttons() & Qt::LeftButton)) {
        // Global positions are used because the panel moves under the pointer, which would shift
        // local ones. The vertical limit counts only the header, so the body may hang out below
        // the parent while the header stays within reach. The inner max keeps clamp's upper bound
        // from falling below 0 when the parent is smaller.
        QPoint to = m_startPos + (global - m_pressGlobal);
        if (QWidget* parent = parentWidget()) {
            to.setX(std::clamp(to.x(), 0, std::max(0, parent->width() - width())));
            to.setY(std::clamp(to.y(), 0, std::max(0, parent->height() - m_headerHeight)));
        }
        move(to);
    }
    if (m_rightDown && (e->buttons() & Qt::RightButton)) {
        // Positive when the pointer has gone up since the press.
        Moving(m_pressPoint.y() - e->position().toPoint().y());
        // Once set, m_moved stays set until the release, so returning to the starting point does
        // not turn a drag back into a click.
        if (std::abs(global.y() - m_pressScreenY) >= 20)
            m_moved = true;
    }
}

void TKelRollPanel::mouseReleaseEvent(QMouseEvent* e) {
    const int hit = HitTest(e->position().toPoint());
    if (e->button() == Qt::LeftButton) {
        if (m_leftDown) {
            m_leftDown = false;
            // Only vertical travel separates a click from a move: 10 pixels still rolls the panel,
            // 11 calls EndMoving.
            if (std::abs(e->globalPosition().toPoint().y() - m_pressGlobal.y()) > 10)
                EndMoving();
            else
                RollPanel(nullptr);
            return;
        }
    } else if (e->button() == Qt::RightButton && m_rightDown) {
        m_rightDown = false;
        if (!m_moved)
            RollPanel(nullptr);
        m_moved = false;
        return;
    }
    if (hit == kHitClip)
        ClipClick(m_clipButton);
    else if (hit == kHitClose)
        ClipClick(m_closeButton);
    else
        QWidget::mouseReleaseEvent(e);
}

void TKelRollPanel::focusInEvent(QFocusEvent* e) {
    m_focused = true;
    RedrawHeader();
    QWidget::focusInEvent(e);
}

void TKelRollPanel::focusOutEvent(QFocusEvent* e) {
    m_focused = false;
    RedrawHeader();
    QWidget::focusOutEvent(e);
}
