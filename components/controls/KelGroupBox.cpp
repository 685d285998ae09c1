/*
 * Draws a rounded frame with the caption set into its top line and stacks its child controls in
 * rows inside. AddControl hooks callbacks into a control, whose reports of visibility, enabling or
 * height then hide the box, grey the caption or start a new arrangement. ArrangeControls guards
 * ArrangeRows against re-entry; ArrangeRows fills m_arrangeRect and fits the box's height to the
 * rows. WMSize sets the sides of that rectangle, while WMSetFont, ArrangeControls and paintEvent
 * set its top from the caption.
 */
#include "controls/KelGroupBox.h"

#include "gui/TextAdvance.h"

#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <algorithm>
#include <map>

namespace {

// Unhooks a control that leaves the group box, also when it could not say so
// itself: a widget not created yet is told of a new parent only after it has
// it. Controls being destroyed, and a group box being destroyed, are left be.
class CGroupBoxLeaveWatch : public QObject {
public:
    using QObject::QObject;
    // The casts do the sorting: once destruction has reached the Qt base classes, qobject_cast no
    // longer finds the derived type, so a dying box or control gives null. Returning false lets
    // the event go on to the box.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::ChildRemoved)
            if (auto* group = qobject_cast<TKelGroupBox*>(watched))
                if (auto* c = qobject_cast<TKelComponentBase*>(static_cast<QChildEvent*>(event)->child()))
                    group->RemoveControl(c);
        return false;
    }
};

} // namespace

TKelGroupBox::TKelGroupBox(QWidget* parent) : TKelComponentBase(parent) {
    installEventFilter(new CGroupBoxLeaveWatch(this));
    m_arrangeRect = QRect(QPoint(0, 30), QPoint(width(), height()));
    HideCaption(true);
    // Copied before the next call sets the border colour to clNone; paintEvent draws the frame
    // from this copy.
    m_frameColor = BorderColor();
    TKelShader::SetBorderColor(clNone);
    SetAutoHeight(false);
    resize(width(), 100);
    SetNoStateMarker(true);
    // A click on the frame leaves the focus where it was (on the value
    // control the operator works with).
    setFocusPolicy(Qt::NoFocus);
    WMSetFont();
}

TKelGroupBox::~TKelGroupBox() {
    // Children outlive this part of the object: unhook them first.
    for (QObject* child : children())
        if (auto* c = qobject_cast<TKelComponentBase*>(child)) {
            c->OnVisibleEvent = nullptr;
            c->OnEnableEvent = nullptr;
            c->OnHeightChange = nullptr;
        }
}

void TKelGroupBox::SetCornerRadius(int r) {
    m_cornerRadius = r;
    update();
}

void TKelGroupBox::SetArrangeEnable(bool v) {
    m_arrangeEnable = v;
    if (v)
        ArrangeControls();
}

// The order argument is ignored, as ArrangeRows asks each control for its Order(). A control must
// already be a child of the box; null or a foreign one is passed over.
void TKelGroupBox::AddControl(TKelComponentBase* c, int) {
    if (!c || c->parentWidget() != this)
        return;
    c->OnVisibleEvent = [this](QWidget* s, bool st) { OnControlVisibility(s, st); };
    c->OnEnableEvent = [this](QWidget* s, bool st) { OnControlEnableChange(s, st); };
    c->OnHeightChange = [this](QObject* s) { OnControlChangeHeight(s); };
    ArrangeControls();
}

// Clearing the callbacks does not take a control out of the layout: ArrangeRows goes by children()
// and skips a control that IsLeaving().
void TKelGroupBox::RemoveControl(TKelComponentBase* c) {
    if (c) {
        c->OnVisibleEvent = nullptr;
        c->OnEnableEvent = nullptr;
        c->OnHeightChange = nullptr;
    }
    ArrangeControls();
}

void TKelGroupBox::OnControlVisibility(QWidget*, bool) {
    bool anyVisible = false;
    for (QObject* child : children()) {
        auto* w = qobject_cast<QWidget*>(child);
        if (!w || w == GetCaptionLabel())
            continue;
        auto* c = qobject_cast<TKelComponentBase*>(w);
        if (c && c->IsLeaving())
            continue;
        // Asks whether the child would show if the box did. isVisible() is false for every child
        // of a hidden box, which then could never come back.
        if (w->isVisibleTo(this))
            anyVisible = true;
    }
    setVisible(anyVisible);
    if (anyVisible)
        ArrangeControls();
}

// Counts afresh instead of going by the sender, and repaints just when the answer flips. Without
// any component child the flag becomes true.
void TKelGroupBox::OnControlEnableChange(QWidget*, bool) {
    bool anyEnabled = false;
    for (QObject* child : children())
        if (auto* c = qobject_cast<TKelComponentBase*>(child); c && !c->IsLeaving() && c->GetEnabled())
            anyEnabled = true;
    if (m_allChildrenDisabled != !anyEnabled) {
        m_allChildrenDisabled = !anyEnabled;
        repaint();
    }
}

void TKelGroupBox::OnControlChangeHeight(QObject*) {
    ArrangeControls();
}

void TKelGroupBox::ArrangeControls() {
    // A child resized by the arrangement may report a new height; arrange
    // once more afterwards instead of recursing.
    if (m_arrangingRows) {
        m_arrangeAgain = true;
        return;
    }
    m_arrangingRows = true;
    // A wrapped caption takes as many lines as the width needs; rows start below.
    if (WrapText() && !GetCaption().trimmed().isEmpty())
        m_arrangeRect.setTop(CaptionRoom().height() + 3);
    do {
        m_arrangeAgain = false;
        ArrangeRows();
    } while (m_arrangeAgain);
    m_arrangingRows = false;
}

void TKelGroupBox::ArrangeRows() {
    if (children().isEmpty() || !m_arrangeEnable)
        return;
    const int oldHeight = height();
    // Rows keyed by Order; each keeps its controls in child order.
    std::map<int, std::vector<TKelComponentBase*>> rows;
    for (QObject* child : children()) {
        auto* c = qobject_cast<TKelComponentBase*>(child);
        if (!c || c->IsLeaving() || c->IsChild() || !c->isVisibleTo(this))
            continue;
        rows[c->Order()].push_back(c);
    }
    int y = m_arrangeRect.top();
    const int L = m_arrangeRect.left();
    const int W = m_arrangeRect.right() - m_arrangeRect.left();
    size_t i = 0;
    for (auto it = rows.begin(); it != rows.end(); ++it, ++i) {
        const auto& row = it->second;
        TKelComponentBase* f = row.front();
        const int n = int(row.size());
        if (n == 1) {
            // Single controls draw the lines between rows. From the second row on the line is at
            // their top. In the first row it is at the bottom, and just when a row of several
            // follows, since a single control there draws its own and the line would double.
            f->ClearBorders();
            if (i > 0)
                f->SetDrawTopBorder(true);
            else if (rows.size() >= 2 && std::next(it)->second.size() >= 2)
                f->SetDrawBottomBorder(true);
            f->setGeometry(L, y, W, f->height());
            if (f->OnArranged)
                f->OnArranged(f);
        } else {
            f->move(f->x(), y);
            // A row narrower than its separators gives zero-width cells.
            const int w = std::max(0, (W - (n - 1)) / n);
            const int h = f->height();
            for (int j = 0; j < n; ++j) {
                TKelComponentBase* c = row[size_t(j)];
                c->ClearBorders();
                // Cells stand one pixel apart for the separator. With W = 194, L = 3 and three
                // controls, w is (194 - 2) / 3 = 64 and the cells start at 3, 68 and 133.
                c->setGeometry(L + j * (w + 1), y, w, h);
                if (c->OnArranged)
                    c->OnArranged(c);
                c->SetDrawRightBorder(j != n - 1 && !c->DrawRightBorder());
            }
        }
        // Read again after placing, since OnArranged may have changed the height.
        y += f->height() + 2;
    }
    // With the top at 20 and rows 24 and 30 high, y ends at 78 and the box becomes 79 high.
    resize(width(), y + 1);
    if (height() != oldHeight && OnHeightChange)
        OnHeightChange(this);
}

void TKelGroupBox::SetCaption(const QString& text) {
    // Read before the base stores the new text, to see whether the caption turned from blank to
    // filled or back.
    const QString previous = GetCaption();
    TKelComponentBase::SetCaption(text);
    update();
    if (previous.trimmed().isEmpty() != text.trimmed().isEmpty())
        ArrangeControls();
}

void TKelGroupBox::WMSize() {
    m_arrangeRect.setLeft(3);
    m_arrangeRect.setRight(width() - 3);
    m_arrangeRect.setBottom(height() - 3);
    TKelComponentBase::WMSize();
    // A new width can change the number of caption lines. ArrangeControls sets the top to the very
    // value compared here, so the resize it makes does not start another round.
    if (WrapText() && !GetCaption().trimmed().isEmpty() && CaptionRoom().height() + 3 != m_arrangeRect.top())
        ArrangeControls();
}

void TKelGroupBox::WMSetFont() {
    TKelComponentBase::WMSetFont();
    m_arrangeRect.setTop(QFontMetrics(font()).height() + 3);
    ArrangeControls();
}

void TKelGroupBox::SetComponentStyle(int style) {
    TKelComponentBase::SetComponentStyle(style);
    m_frameColor = BorderColor();
    TKelShader::SetBorderColor(clNone);
    const TColor text = QColorToTColor(palette().color(QPalette::WindowText));
    m_captionColor = IsStyleElementsStyle(style) ? text : ContrastColor(text, 50);
    update();
}

void TKelGroupBox::paintEvent(QPaintEvent* e) {
    TKelComponentBase::paintEvent(e);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const EComponentState state = ComponentState();
    const TColor penColour = state == csNotValidated ? NotValidatedColor()
                             : state == csError      ? ErrorColor()
                                                     : m_frameColor;
    // Any state but csNormal gets the wider pen, also one that keeps m_frameColor.
    const int penWidth = state == csNormal ? 1 : 2;
    p.setPen(QPen(TColorToQColor(penColour), penWidth));
    p.setBrush(Qt::NoBrush);
    const int c = m_cornerRadius;
    const QString caption = GetCaption();
    if (caption.trimmed().isEmpty()) {
        p.drawRoundedRect(QRectF(0.5, 0.5, width() - 1, height() - 1), c / 2.0, c / 2.0);
        m_arrangeRect.setTop(3);
        DrawStateA(p, 0);
        return;
    }
    const QFontMetrics fm(font());
    const bool wrapped = CaptionWraps();
    const QString shown = wrapped ? caption : fm.elidedText(caption, Qt::ElideRight, CaptionRoom().width());
    const QRect r = CaptionRect();
    // The frame's top line runs through the middle of the caption's first line.
    const int pw = penWidth / 2, t = fm.height() / 2;
    // The half pixels let a 1 pixel antialiased line fill whole pixels. With that pen and a font
    // 16 high the top line lies at 8.5, the bottom one at height() - 0.5.
    p.drawRoundedRect(QRectF(pw + 0.5, t + 0.5, width() - pw - 1, height() - 2 * pw - t - 1), c / 2.0,
                      c / 2.0);
    p.setRenderHint(QPainter::Antialiasing, false);
    // Wipes the frame line behind the caption, so it must come after the frame and before the
    // text.
    p.fillRect(r, TColorToQColor(Color()));
    const bool active = GetEnabled() && !m_allChildrenDisabled;
    p.setPen(active ? TColorToQColor(m_captionColor, palette())
                    : palette().color(QPalette::Disabled, QPalette::WindowText));
    p.setFont(font());
    p.drawText(r, Qt::AlignCenter | (wrapped ? Qt::TextWordWrap : Qt::TextSingleLine), shown);
    m_arrangeRect.setTop(r.height() + 3);
    DrawStateA(p, t + 1);
}

bool TKelGroupBox::CaptionWraps() const {
    return WrapText() && TextAdvance(font(), GetCaption()) > CaptionRoom().width();
}

QRect TKelGroupBox::CaptionRoom() const {
    const int c = m_cornerRadius;
    const QFontMetrics fm(font());
    // For radius 3 and width 200 the room is 176 wide, from 8 to 184. A box narrower than its
    // margins gives 0 instead of a negative width.
    const int available = std::max(0, width() - 2 * c - 10 - (c + 5));
    int h = fm.height();
    // The measuring rectangle is so tall that just its width limits the wrapped text.
    if (WrapText() && available > 0 && TextAdvance(font(), GetCaption()) > available)
        h = fm.boundingRect(QRect(0, 0, available, 1 << 20), Qt::TextWordWrap | Qt::AlignCenter, GetCaption())
                .height();
    return QRect(c + 5, 0, available, h);
}

QRect TKelGroupBox::CaptionRect() const {
    const QRect room = CaptionRoom();
    const QFontMetrics fm(font());
    const QString caption = GetCaption();
    // A single word wider than the room cannot wrap; the intersection keeps the box inside the
    // room all the same.
    if (CaptionWraps())
        return QRect(room.topLeft(), QSize(fm.boundingRect(QRect(0, 0, room.width(), 1 << 20),
                                                           Qt::TextWordWrap | Qt::AlignCenter, caption)
                                               .width(),
                                           room.height()))
            .intersected(room);
    const QString shown = fm.elidedText(caption, Qt::ElideRight, room.width());
    return QRect(room.left(), 0, std::min(room.width(), TextAdvance(font(), shown)), fm.height());
}
