/*
 * Paints a framed value control and turns Qt's mouse, wheel, key and focus events into virtual
 * hooks that subclasses fill in. Events on the control and on its routed parts meet in the same
 * Kel mouse methods, which either forward to a hosted child or produce clicks and drag steps.
 * Layout goes through InternalArrangeControls, which sets the height, caption and child rectangle
 * before calling the subclass's ArrangeControls. Joining and leaving a container follows Qt's
 * parent-change events. The control's own enabled flag and undarkened border colour are kept apart
 * from the widget's state, because hosting and focus change the latter temporarily.
 */
#include "controls/KelComponentBase.h"

#include "gui/GuiLibrary.h"
#include "gui/KelColor.h"
#include "gui/TextAdvance.h"

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <vector>

// Virtual calls made in here reach this class's versions, not a subclass's. The queued join has
// the control as its context object, so it is dropped if the control dies before the event loop
// runs it.
TKelComponentBase::TKelComponentBase(QWidget* parent) : TKelShader(parent) {
    setFont(QFont(GetBaseFontName(), 12));
    setFocusPolicy(Qt::ClickFocus);
    m_captionLabel = new QLabel(this);
    m_captionLabel->setAutoFillBackground(false);
    m_captionLabel->setAttribute(Qt::WA_TranslucentBackground);
    m_captionLabel->setTextFormat(Qt::PlainText);
    m_captionLabel->hide();
    RouteMouse(m_captionLabel);
    // The FontChange from setFont above came before the label existed and was skipped, so the
    // label's font and the line heights are first measured here.
    SetFontToChildren();
    // Join a container only once the whole control (subclass included) is built.
    if (parent)
        QMetaObject::invokeMethod(
            this, [this] { JoinHost(); }, Qt::QueuedConnection);
}

TKelComponentBase::~TKelComponentBase() {
    // Set first, so that JoinHost returns early and hosts asking IsLeaving already see the control
    // as going.
    m_leaving = true;
    if (m_child) {
        // The hosted control belongs to its form, not to its host.
        TKelComponentBase* child = m_child;
        m_child = nullptr;
        child->SetThisChild(false);
        // Without the move, QWidget's destructor would delete the child along with its host.
        child->setParent(parentWidget());
    }
    // A hosted control that goes leaves its host without a dangling child.
    if (m_isChild)
        if (auto* host = qobject_cast<TKelComponentBase*>(parentWidget()); host && host->m_child == this) {
            // The host's pointer is cleared before it arranges, so the arrangement does not touch
            // this half-destroyed control.
            host->m_child = nullptr;
            host->InternalArrangeControls();
        }
    LeaveHost();
}

// Reached from the queued call in the constructor, from ParentChange and from Polish. Repeated
// calls are harmless: once m_host equals the parent nothing happens, and a control without parent
// or host stops at the same test, null being equal to null.
void TKelComponentBase::JoinHost() {
    if (m_leaving || Type() == stScroll || m_host == parentWidget())
        return;
    if (auto* host = dynamic_cast<IKelControlHost*>(parentWidget())) {
        // Recorded before AddControl, so a JoinHost triggered while the host is adding the control
        // returns at once.
        m_host = parentWidget();
        host->AddControl(this, m_order);
    }
}

void TKelComponentBase::LeaveHost() {
    // A host may list the control itself before the control joined it (the
    // join waits for the event loop): the parent is then the host to leave.
    QWidget* old = m_host ? m_host.data() : parentWidget();
    m_host = nullptr;
    if (!old || Type() == stScroll)
        return;
    if (auto* host = dynamic_cast<IKelControlHost*>(old))
        host->RemoveControl(this);
}

// ParentAboutToChange arrives while the old parent is still in place, which LeaveHost needs for
// its fallback to parentWidget(). ParentChange arrives once the new one is set. The base class
// still receives every event.
bool TKelComponentBase::event(QEvent* e) {
    switch (e->type()) {
    case QEvent::ParentAboutToChange:
        LeaveHost();
        break;
    case QEvent::ParentChange:
    case QEvent::Polish:
        JoinHost();
        break;
    default:
        break;
    }
    return TKelShader::event(e);
}

// ---- caption and arrangement ----

void TKelComponentBase::SetCaption(const QString& text) {
    m_caption = text;
    InternalArrangeControls();
}

// Setting a palette resolves it against the parent's and visits the
// children even when it changes nothing, and every restyle pass sets the same
// colours again: an unchanged palette is left alone.
static void ComponentSetPalette(QWidget* w, const QPalette& pal) {
    const QPalette& now = w->palette();
    // Palette equality compares colours only. The resolve mask records which roles were set
    // explicitly rather than inherited, so two palettes of equal colours can still react
    // differently to a later change of the parent's palette.
    if (pal == now && pal.resolveMask() == now.resolveMask() &&
        w->testAttribute(Qt::WA_SetPalette) == (pal.resolveMask() != 0))
        return;
    w->setPalette(pal);
}

// The label's text colour while enabled, and the same colour dimmed on the
// control's face while disabled.
static void ApplyLabelColour(QLabel* label, const QColor& c, TColor face) {
    QPalette pal = label->palette();
    pal.setColor(QPalette::Active, QPalette::WindowText, c);
    pal.setColor(QPalette::Inactive, QPalette::WindowText, c);
    pal.setColor(QPalette::Disabled, QPalette::WindowText,
                 TColorToQColor(DimmedTextColor(QColorToTColor(c), face, kDimmedTextContrast)));
    ComponentSetPalette(label, pal);
}

void TKelComponentBase::ApplyFaceTextColours() {
    // Read from the parent, because this control's own WindowText is the result of an earlier pass
    // and would feed back into the choice.
    const QPalette outer = parentWidget() ? parentWidget()->palette() : QApplication::palette();
    const TColor face = Color();
    TColor text = QColorToTColor(outer.color(QPalette::Active, QPalette::WindowText));
    // The theme's text suits the window's face; on a face it reads poorly
    // on (a light text on the dark theme's mid-grey controls) black or
    // white takes its place, whichever reads better.
    if (text == clNone || ContrastRatio(text, face) < 4.5)
        text = ContrastRatio(clBlack, face) >= ContrastRatio(clWhite, face) ? clBlack : clWhite;
    const QColor enabled = TColorToQColor(text);
    const QColor dimmed = TColorToQColor(DimmedTextColor(text, face, kDimmedTextContrast));
    QPalette pal = palette();
    pal.setColor(QPalette::Active, QPalette::WindowText, enabled);
    pal.setColor(QPalette::Inactive, QPalette::WindowText, enabled);
    pal.setColor(QPalette::Disabled, QPalette::WindowText, dimmed);
    pal.setColor(QPalette::Disabled, QPalette::Text, dimmed); // grey text of the parts
    ComponentSetPalette(this, pal);
}

void TKelComponentBase::SetFontToChildren() {
    const QFont f = font();
    QFont small = f;
    // pointSize() is -1 for a font sized in pixels, hence the second branch. The caption gets
    // three quarters of the size, cut to a whole number: 12 points give 9. The lower limit of 1
    // keeps the size valid for QFont.
    if (f.pointSize() > 0)
        small.setPointSize(std::max(1, int(f.pointSize() * 0.75)));
    else
        small.setPixelSize(std::max(1, int(f.pixelSize() * 0.75)));
    m_captionLabel->setFont(small);
    const QColor text = palette().color(QPalette::Active, QPalette::WindowText);
    ApplyLabelColour(m_captionLabel,
                     m_captionStyleElements ? text : TColorToQColor(ContrastColor(QColorToTColor(text), 50)),
                     Color());
    m_lineHeight = QFontMetrics(f).height();
    m_captionHeight = QFontMetrics(small).height();
    m_captionLabel->resize(m_captionLabel->width(), m_captionHeight);
    // Goes to the next multiple of 5 strictly above the font height: 19 becomes 20, and 20 becomes
    // 25.
    m_lineHeight = (m_lineHeight + 5) / 5 * 5;
    InternalArrangeControls();
}

int TKelComponentBase::GetCaptionLabelHeight() const {
    // isHidden() reports only an explicit hide, so a caption counts here even while the window
    // around it has not been shown yet.
    if (m_caption.trimmed().isEmpty() || m_captionLabel->isHidden())
        return 0;
    return m_captionHeight;
}

void TKelComponentBase::HideCaption(bool hide) {
    m_captionHidden = hide;
    InternalArrangeControls();
}

void TKelComponentBase::SetWrapText(bool wrap) {
    m_wrapText = wrap;
    // The present height becomes the base from which growth by wrapped lines is counted.
    m_appliedExtra = 0;
    InternalArrangeControls();
}

// Works from the label's current width, so the caller sets that first. It updates m_captionHeight,
// and m_captionExtra with the height beyond one line. Wrapping happens only when it is switched on
// and the text is really too wide.
void TKelComponentBase::FitCaption() {
    const QFontMetrics fm(m_captionLabel->font());
    const QString full = m_caption;
    const int labelWidth = m_captionLabel->width();
    const int advance = TextAdvance(m_captionLabel->font(), full);
    const bool wrap = m_wrapText && labelWidth > 0 && labelWidth < advance;
    m_captionLabel->setWordWrap(wrap);
    m_captionExtra = 0;
    if (wrap) {
        m_captionLabel->setText(full);
        // The rectangle is made very tall so that only the width limits the text. With a line
        // height of 15 and a measured 45, the extra is 30 and the caption height 45.
        const int h = fm.boundingRect(QRect(0, 0, labelWidth, 1 << 20), Qt::TextWordWrap, full).height();
        m_captionExtra = std::max(0, h - fm.height());
        m_captionHeight = fm.height() + m_captionExtra;
        m_captionLabel->resize(labelWidth, m_captionHeight);
        return;
    }
    m_captionHeight = fm.height();
    m_captionLabel->resize(labelWidth, m_captionHeight);
    if (labelWidth < advance) {
        // A font without a usable "A" (zero advance) shows just the ellipsis.
        const int a = fm.horizontalAdvance(QLatin1Char('A'));
        // Estimates how many characters fit by the width of "A", three of them given up for the
        // dots. A label 80 wide with an "A" of 8 gives n = 10, so seven characters and "..." are
        // shown.
        const int n = a > 0 ? labelWidth / a : 0;
        m_captionLabel->setText(n <= 3 ? QStringLiteral("...") : full.left(n - 3) + QStringLiteral("..."));
    } else {
        m_captionLabel->setText(full);
    }
}

// Order matters: the caption fixes m_captionHeight, from which the automatic height and the
// child's top are derived, and ArrangeControls then sees the finished frame. Growth for wrapped
// text comes last, since a subclass may report its own extra lines from ArrangeControls.
void TKelComponentBase::InternalArrangeControls() {
    const int oldHeight = height();
    // The resizes below send resize events back to WMSize, which does nothing while this is set;
    // otherwise they would start the arrangement again.
    m_arranging = true;
    // A hosted child never shows its caption, as it shares its host's value area.
    const bool showCaption = !m_caption.trimmed().isEmpty() && !m_isChild && !m_captionHidden;
    if (!showCaption) {
        if (m_autoHeight && !m_isChild)
            resize(width(), 2 * m_borderWidth + m_lineHeight);
        m_mainControlTop = m_borderWidth;
        m_captionLabel->hide();
    } else {
        if (m_captionLabel->isHidden())
            m_captionLabel->show();
        m_captionLabel->move(m_borderWidth, m_borderWidth);
        const int w = width() - 2 * m_borderWidth;
        if (w != m_captionLabel->width() || m_wrapText) {
            m_captionLabel->resize(w, m_captionLabel->height());
            FitCaption();
        }
        // With a border of 4, a caption of 15 and a line height of 20 the control becomes 48 high.
        // The value area starts at 15 + 4 + 5 = 24 and ends at 44, leaving the lower border free.
        if (m_autoHeight)
            resize(width(), m_captionHeight + m_lineHeight + 2 * m_borderWidth + 5);
        m_mainControlTop = GetCaptionLabelHeight() + m_borderWidth + 5;
    }
    if (m_child) {
        const int top = GetCaptionLabelHeight() == 0 ? 1 : m_captionHeight + 5;
        const int w = m_child->GetChildRectWidth();
        // A QRect built from two points includes both. For a host 200 wide and a child width of
        // 100 it spans x 101 to 198: column 100 stays free for the separator PaintBase draws,
        // column 199 for the edge.
        m_childRect = QRect(QPoint(width() - w + 1, top), QPoint(width() - 2, height() - 2));
        m_child->setGeometry(m_childRect);
    }
    // A caption no longer shown must not keep its former extra lines in the sum below.
    if (!showCaption)
        m_captionExtra = 0;
    ArrangeControls();
    // Wrapped texts: the control grows (or shrinks back) by their lines.
    const int extra = m_wrapText ? m_captionExtra + m_ownTextExtra : 0;
    // Only the difference to the growth already given is applied, so repeated passes do not add
    // up: from 30 to 15 the control shrinks by 15, and at 30 again nothing happens. With automatic
    // height the caption's lines are already in the height set above.
    if (extra != m_appliedExtra && !m_autoHeight) {
        resize(width(), height() + extra - m_appliedExtra);
        m_appliedExtra = extra;
        if (m_child) {
            m_childRect.setBottom(height() - 2);
            m_child->setGeometry(m_childRect);
        }
        // The subclass placed its parts for the old height and has to do so again.
        ArrangeControls();
    }
    // Compared over the whole pass, so several resizes give one notification. m_arranging is still
    // set, so a resize made by the handler does not arrange again through WMSize.
    if (height() != oldHeight && OnHeightChange)
        OnHeightChange(this);
    m_arranging = false;
}

void TKelComponentBase::SetBorderWidth(int w) {
    m_borderWidth = w;
    InternalArrangeControls();
}

void TKelComponentBase::SetOrder(int order) {
    m_order = order;
    // Before the control has joined, storing the number is enough, because JoinHost hands it to
    // AddControl.
    if (m_host && m_host == parentWidget())
        if (auto* host = dynamic_cast<IKelControlHost*>(m_host.data()))
            host->SetControlOrder(this, order);
}

void TKelComponentBase::SetDrawRightBorder(bool v) {
    m_drawRightBorder = v;
    repaint();
}
void TKelComponentBase::SetDrawTopBorder(bool v) {
    m_drawTopBorder = v;
    repaint();
}
void TKelComponentBase::SetDrawBottomBorder(bool v) {
    m_drawBottomBorder = v;
    repaint();
}
void TKelComponentBase::ClearBorders() {
    m_drawRightBorder = m_drawTopBorder = m_drawBottomBorder = false;
}

void TKelComponentBase::SetAutoHeight(bool v) {
    m_autoHeight = v;
    ArrangeControls();
}

void TKelComponentBase::SetComponentState(EComponentState s) {
    m_state = s;
    repaint();
}

void TKelComponentBase::WMSize() {
    if (!m_arranging)
        InternalArrangeControls();
}

void TKelComponentBase::resizeEvent(QResizeEvent*) {
    WMSize();
}

void TKelComponentBase::changeEvent(QEvent* e) {
    if (e->type() == QEvent::FontChange &&
        m_captionLabel) // the constructor sets the font before the label exists
        WMSetFont();
    TKelShader::changeEvent(e);
}

// ---- painting ----

void TKelComponentBase::paintEvent(QPaintEvent*) {
    QPainter p(this);
    PaintShader(p);
    PaintBase(p);
}

// A control with a hosted child draws only the separator in front of it and no frame. A border of
// clNone suppresses the frame in every state, so a hosted child in the error state shows just the
// marker. The focus mark is painted last and lies on top.
void TKelComponentBase::PaintBase(QPainter& p) {
    const int W = width(), H = height();
    const TColor border = BorderColor();
    if (m_child) {
        if (border != clNone) {
            p.setPen(QPen(TColorToQColor(border), 1));
            p.drawLine(m_childRect.left() - 1, GetCaptionLabelHeight() + 5, m_childRect.left() - 1,
                       H - m_borderWidth);
        }
    } else if (border != clNone &&
               (DrawBorder() || m_drawRightBorder || m_drawTopBorder || m_drawBottomBorder)) {
        const TColor c = m_state == csNotValidated ? NotValidatedColor()
                         : m_state == csError      ? ErrorColor()
                                                   : border;
        // The pen is centred on the outermost pixels, so part of the thick frame falls outside the
        // widget and is clipped.
        QPen pen(TColorToQColor(c), m_state == csNormal ? 1 : 4);
        pen.setCapStyle(Qt::SquareCap);
        pen.setJoinStyle(Qt::MiterJoin);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        if (DrawBorder()) {
            // Straight sides: a right side from (W, 0) to (W - 1, H) and a
            // bottom from (W - 1, H) to (0, H - 1) slant by a pixel, and the
            // thick frame of a validation state loses its inner row along
            // half of each.
            const QPoint pts[] = {{0, 0}, {W - 1, 0}, {W - 1, H - 1}, {0, H - 1}, {0, 0}};
            p.drawPolyline(pts, 5);
        } else {
            if (m_drawRightBorder)
                p.drawLine(W - 1, 0, W - 1, H);
            if (m_drawTopBorder)
                p.drawLine(0, 0, W, 0);
            if (m_drawBottomBorder)
                p.drawLine(0, H - 1, W - 1, H - 1);
        }
    }
    if (!m_noStateMarker)
        DrawStateA(p, 0);
    PaintFocusMark(p);
}

// Rates black and white by their lowest contrast against any colour beneath and takes the better
// one. If black scores 5 and 12 and white 4 and 1.7, black wins by 5 to 1.7. With no colours to
// cover both keep the starting 21, and black is taken.
TColor TKelComponentBase::FocusMarkColor() const {
    // The pixels the mark covers when the control has no focus: the frame
    // and the face's gradient colours.
    std::vector<TColor> under;
    // The saved border colour stands for the frame, as the current one is darkened during focus.
    for (TColor c : {m_savedBorderColor, FromColor(), ToColor(), FromColorMirror(), ToColorMirror()})
        if (c != clNone)
            under.push_back(c);
    auto worst = [&](TColor mark) {
        double least = 21;
        for (TColor c : under)
            least = std::min(least, ContrastRatio(mark, c));
        return least;
    };
    return worst(clBlack) >= worst(clWhite) ? clBlack : clWhite;
}

void TKelComponentBase::PaintFocusMark(QPainter& p) {
    // The constructor allows focus by click only, so the mark appears only on controls whose focus
    // policy has been widened to the Tab key.
    if (!hasFocus() || m_isChild || !m_enabled || !(focusPolicy() & Qt::TabFocus))
        return;
    p.save();
    QPen pen(TColorToQColor(FocusMarkColor()), 2);
    pen.setJoinStyle(Qt::MiterJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // Inside the thick frame of a validation state, which stays whole.
    const qreal inset = m_state == csNormal ? 1 : 4;
    p.drawRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset));
    p.restore();
}

// Filled and outlined rectangle given as (left, top, right, bottom), right and bottom exclusive.
static void FillRect(QPainter& p, int l, int t, int r, int b) {
    // drawRect's outline reaches one pixel beyond the rectangle's width and height, hence the -1.
    // With a one-pixel pen, l = 10 and r = 14 paint columns 10 to 13; a wider pen spreads further
    // on each side.
    p.drawRect(QRect(l, t, r - l - 1, b - t - 1));
}

void TKelComponentBase::DrawStateA(QPainter& p, int top) {
    if (m_state != csError)
        return;
    const int W = width();
    const QColor err = TColorToQColor(ErrorColor()), mark = TColorToQColor(Color());
    p.save();
    QPen pen(err, 4);
    pen.setJoinStyle(Qt::MiterJoin);
    p.setPen(pen);
    p.setBrush(err);
    // Controls lower than 46 pixels get a marker of half the width.
    const bool large = height() >= 46;
    if (large)
        FillRect(p, W - 20, top, W, top + 19);
    else
        FillRect(p, W - 10, top, W, top + 9);
    p.setPen(QPen(mark, 1));
    p.setBrush(mark);
    if (large) {
        // A tall bar above a short one, in the face colour, forms an exclamation mark on the
        // error-coloured square.
        FillRect(p, W - 13, top + 3, W - 9, top + 11);
        FillRect(p, W - 13, top + 13, W - 9, top + 17);
    } else {
        FillRect(p, W - 7, 1, W - 5, 5);
        FillRect(p, W - 7, 7, W - 5, 9);
    }
    p.restore();
}

// ---- focus ----

void TKelComponentBase::WMSetFocus() {
    if (m_isChild || !m_enabled)
        return;
    // The colour is saved before it is darkened, so that WMKillFocus can put it back. A hosted
    // child is left out because its border is clNone.
    m_savedBorderColor = BorderColor();
    TKelShader::SetBorderColor(BrightColor(BorderColor(), -20));
}

void TKelComponentBase::WMKillFocus() {
    if (m_isChild || !m_enabled)
        return;
    TKelShader::SetBorderColor(m_savedBorderColor);
}

// Callers give the unfocused colour. The focus handlers use the TKelShader version directly, since
// passing through here would save the darkened colour as the real one.
void TKelComponentBase::SetBorderColor(TColor c) {
    m_savedBorderColor = c;
    TKelShader::SetBorderColor(hasFocus() ? BrightColor(c, -20) : c);
}

void TKelComponentBase::SetFocus() {
    auto* host = qobject_cast<TKelComponentBase*>(parentWidget());
    if (!m_enabled || (m_isChild && host && !host->GetEnabled())) {
        WMSetFocus();
        return;
    }
    setFocus(Qt::MouseFocusReason);
}

void TKelComponentBase::focusInEvent(QFocusEvent* e) {
    TKelShader::focusInEvent(e);
    update(); // the focus mark
    WMSetFocus();
    CMEnter();
}

void TKelComponentBase::focusOutEvent(QFocusEvent* e) {
    TKelShader::focusOutEvent(e);
    update();
    WMKillFocus();
    CMExit();
}

// ---- mouse ----

void TKelComponentBase::KelMouseDown(QObject* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift,
                                     int x, int y) {
    if (!m_enabled)
        return;
    SetFocus();
    // A click needs a left press on the control's own area. Clearing this first keeps an earlier
    // press from counting for another button or for the child.
    m_clickArmed = false;
    if (m_child && x >= width() - m_child->GetChildRectWidth()) {
        // Ties the following moves and the release to the child even if the pointer leaves its
        // area, and even if the child is disabled, in which case they are swallowed.
        m_childCaptured = true;
        if (m_child->GetEnabled())
            m_child->KelMouseDown(sender, button, shift, x, y);
        return;
    }
    if (button == Qt::LeftButton) {
        m_dragStartY = y;
        m_dragging = true;
        m_clickArmed = true;
    }
    InternalOnMouseDown(sender, button, shift, x, y);
}

void TKelComponentBase::KelMouseMove(QObject* sender, Qt::KeyboardModifiers shift, int x, int y) {
    if (!m_enabled)
        return;
    if (m_childCaptured) {
        if (m_child && m_child->GetEnabled())
            m_child->KelMouseMove(sender, shift, x, y);
        return;
    }
    // Dragging up steps by +1, down by -1. After a press at y = 100, a move to 89 is 11 pixels and
    // steps once, and counting restarts from 89. A jump of 40 pixels in one event is still a
    // single step.
    if (m_dragging && std::abs(y - m_dragStartY) > 10) {
        InternalOnStep(sender, y < m_dragStartY ? 1 : -1, false);
        m_dragStartY = y;
        m_stepped = true;
    }
    InternalOnMouseMove(sender, shift, x, y);
}

void TKelComponentBase::KelMouseUp(QObject* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift,
                                   int x, int y) {
    if (!m_enabled)
        return;
    if (m_childCaptured) {
        m_childCaptured = false;
        if (m_child && m_child->GetEnabled())
            m_child->KelMouseUp(sender, button, shift, x, y);
        return;
    }
    // x and y are relative to the sender, which may be a part such as the caption label, so the
    // test for a release inside the control uses the global position instead.
    const QPoint pos = CursorPosInControl();
    InternalOnMouseUp(sender, button, shift, x, y);
    if (button == Qt::LeftButton && pos.x() >= 0 && pos.x() <= width() && pos.y() >= 0 &&
        pos.y() <= height() && m_clickArmed)
        InternalOnClick(sender);
    m_clickArmed = false;
    // A drag validates once, at its end, rather than at each step. The flag is cleared only
    // afterwards, so mouse-up, click and validate handlers can still ask GetMouseShifted.
    if (m_stepped)
        InternalOnValidate(this);
    m_dragging = false;
    m_stepped = false;
}

QPoint TKelComponentBase::CursorPosInControl() const {
    // During a release the position stored from the event is used, because the real cursor may
    // have moved on by the time it is handled.
    return mapFromGlobal(m_haveReleasePos ? m_releaseGlobal : QCursor::pos());
}

void TKelComponentBase::mousePressEvent(QMouseEvent* e) {
    const QPoint p = e->position().toPoint();
    KelMouseDown(this, e->button(), e->modifiers(), p.x(), p.y());
}

void TKelComponentBase::mouseMoveEvent(QMouseEvent* e) {
    const QPoint p = e->position().toPoint();
    KelMouseMove(this, e->modifiers(), p.x(), p.y());
}

void TKelComponentBase::mouseReleaseEvent(QMouseEvent* e) {
    const QPoint p = e->position().toPoint();
    m_releaseGlobal = e->globalPosition().toPoint();
    m_haveReleasePos = true;
    KelMouseUp(this, e->button(), e->modifiers(), p.x(), p.y());
    m_haveReleasePos = false;
}

void TKelComponentBase::DispatchWheel(QObject* sender, QWheelEvent* e, const QPoint& pos) {
    // Moves of less than a notch (high-resolution wheels and touch pads) add
    // up until they make one, rather than each stepping by 0 and beeping:
    // kept on purpose.
    const int delta = e->angleDelta().y();
    // A change of direction drops the collected part, so the first turn back does not have to work
    // it off.
    if ((delta > 0 && m_wheelRemainder < 0) || (delta < 0 && m_wheelRemainder > 0))
        m_wheelRemainder = 0;
    m_wheelRemainder += delta;
    // Division truncates toward zero, so both directions behave alike: three deltas of 50 make one
    // notch and leave 30, and -250 makes two notches down and leaves -10.
    const int notches = m_wheelRemainder / 120;
    // Accepted even without a full notch, so that a scrollable parent does not move meanwhile.
    e->accept();
    if (notches == 0)
        return;
    m_wheelRemainder -= notches * 120;
    bool handled = false;
    KelMouseScroll(sender, e->modifiers(), notches * 120, pos, handled);
}

void TKelComponentBase::wheelEvent(QWheelEvent* e) {
    DispatchWheel(this, e, e->position().toPoint());
}

void TKelComponentBase::enterEvent(QEnterEvent* e) {
    TKelShader::enterEvent(e);
    CMMouseEnter();
}

void TKelComponentBase::leaveEvent(QEvent* e) {
    TKelShader::leaveEvent(e);
    CMMouseLeave();
}

void TKelComponentBase::RouteMouse(QWidget* part) {
    part->installEventFilter(this);
}

bool TKelComponentBase::eventFilter(QObject* watched, QEvent* e) {
    // Only the control's own parts hand it their mouse; an ancestor a
    // subclass watches for other reasons does not.
    if (watched != this && watched->isWidgetType() && isAncestorOf(static_cast<QWidget*>(watched)) &&
        DeliverMouse(watched, e))
        return true;
    return TKelShader::eventFilter(watched, e);
}

// Coordinates stay those of the part. A true result makes eventFilter swallow the event, so the
// part does not handle it as well.
bool TKelComponentBase::DeliverMouse(QObject* sender, QEvent* e) {
    switch (e->type()) {
    case QEvent::MouseButtonPress:
    // Qt sends this in place of the second press. Treating it as a press lets the second release
    // click too, matching QWidget's default double-click handling for the control itself.
    case QEvent::MouseButtonDblClick: {
        auto* me = static_cast<QMouseEvent*>(e);
        const QPoint p = me->position().toPoint();
        KelMouseDown(sender, me->button(), me->modifiers(), p.x(), p.y());
        return true;
    }
    case QEvent::MouseMove: {
        auto* me = static_cast<QMouseEvent*>(e);
        const QPoint p = me->position().toPoint();
        KelMouseMove(sender, me->modifiers(), p.x(), p.y());
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto* me = static_cast<QMouseEvent*>(e);
        const QPoint p = me->position().toPoint();
        m_releaseGlobal = me->globalPosition().toPoint();
        m_haveReleasePos = true;
        KelMouseUp(sender, me->button(), me->modifiers(), p.x(), p.y());
        m_haveReleasePos = false;
        return true;
    }
    case QEvent::Wheel: {
        auto* we = static_cast<QWheelEvent*>(e);
        DispatchWheel(sender, we, we->position().toPoint());
        return true;
    }
    default:
        return false;
    }
}

// ---- keyboard and clipboard ----

void TKelComponentBase::keyPressEvent(QKeyEvent* e) {
    // The hooks run from general to specific: KeyDown sees every key first and may consume it by
    // setting this copy to 0, then come paste and copy, and KeyPress gets only the first character
    // of what is left.
    int key = e->key();
    KeyDown(key, e->modifiers());
    if (key == 0) {
        e->accept();
        return;
    }
    if (e->matches(QKeySequence::Paste)) {
        WMPaste();
        e->accept();
        return;
    }
    if (e->matches(QKeySequence::Copy)) {
        WMCopy();
        e->accept();
        return;
    }
    const QString text = e->text();
    if (!text.isEmpty()) {
        QChar c = text.at(0);
        KeyPress(c);
        if (c.isNull()) {
            e->accept();
            return;
        }
    }
    e->ignore(); // unhandled keys go on to the window (default and cancel buttons)
}

void TKelComponentBase::keyReleaseEvent(QKeyEvent* e) {
    if (e->isAutoRepeat()) { // a held key releases once, at the end
        e->ignore();
        return;
    }
    int key = e->key();
    KeyUp(key, e->modifiers());
    e->setAccepted(key == 0);
}

void TKelComponentBase::WMPaste() {
    if (m_readOnly)
        return;
    const QString text = GetClipBoardText();
    // One unsuitable character rejects the whole paste before anything changes. An empty clipboard
    // passes the loop and still reaches the paste hook.
    for (QChar c : text)
        if (!IsValidChar(c))
            return;
    InternalOnWMPaste();
    if (OnValidate)
        OnValidate(this);
}

void TKelComponentBase::WMClear() {
    if (m_readOnly)
        return;
    InternalOnWMClear();
    if (OnValidate)
        OnValidate(this);
}

QString TKelComponentBase::GetClipBoardText() {
    const QClipboard* cb = QGuiApplication::clipboard();
    return cb ? cb->text() : QString();
}

void TKelComponentBase::SetClipBoardText(const QString& text) {
    if (QClipboard* cb = QGuiApplication::clipboard())
        cb->setText(text);
}

// ---- events ----

void TKelComponentBase::InternalOnValidate(QObject* sender) {
    if (OnValidate)
        OnValidate(sender);
}

void TKelComponentBase::InternalOnChange(QObject*) {
    // Handlers receive the control itself, whichever part caused the change, whereas
    // InternalOnValidate passes its sender on.
    if (OnChange)
        OnChange(this);
}

void TKelComponentBase::InternalOnClick(QObject* sender) {
    // KelMouseUp forwards a captured release to the child before it could get here, so this serves
    // calls made from elsewhere while the child holds the mouse.
    if (m_childCaptured) {
        if (m_child && m_child->GetEnabled())
            m_child->InternalOnClick(sender);
        return;
    }
    if (OnClick)
        OnClick(this);
}

// ---- hosted child ----

bool TKelComponentBase::SetThisChild(bool v) {
    // The result tells whether the state changed. AddChild relies on it to refuse a control that
    // already has a host.
    if (m_isChild == v)
        return false;
    m_isChild = v;
    return true;
}

// Null removes the present child. Adding the control itself or one hosted elsewhere fails and
// changes nothing.
bool TKelComponentBase::AddChild(TKelComponentBase* control) {
    if (!control) {
        if (m_child)
            RemoveChild();
        return true;
    }
    if (control == this || !control->SetThisChild(true))
        return false;
    // Qt disables everything inside a disabled widget, so the widget is enabled to keep the child
    // usable. m_enabled stays false, and the host's own handlers go on refusing input.
    if (!m_enabled)
        TKelShader::SetEnabled(true);
    m_child = control;
    const bool shown = !control->isHidden();
    // Reparenting hides a widget, so its visibility is noted before and restored after. The
    // parent-change events also take the control out of its former container.
    control->setParent(this);
    control->setVisible(shown);
    InternalArrangeControls();
    control->SetBorderColor(clNone);
    return true;
}

TKelComponentBase* TKelComponentBase::RemoveChild() {
    if (!m_child)
        return nullptr;
    TKelComponentBase* c = m_child;
    const bool shown = !c->isHidden();
    // The child goes to the host's own parent and, if that is a control host, joins it through the
    // ParentChange event.
    c->setParent(parentWidget());
    c->setVisible(shown);
    c->SetThisChild(false);
    c->setGeometry(x() + 4, y() + 4, width(), height());
    c->SetBorderColor(BorderColor());
    m_child = nullptr;
    InternalArrangeControls();
    // Undoes the enabling done for the child, bringing the widget back in line with m_enabled.
    if (!m_enabled)
        TKelShader::SetEnabled(false);
    return c;
}

int TKelComponentBase::GetChildRectWidth() const {
    // The host calls this on its child, so the parent is the host, and the child gets half its
    // width unless a subclass decides otherwise.
    return parentWidget() ? parentWidget()->width() / 2 : 0;
}

// ---- enabled and style ----

void TKelComponentBase::SetEnabled(bool e) {
    m_enabled = e;
    // The label is switched separately because a disabled host with a child keeps its widget
    // enabled, and the caption would otherwise not be dimmed.
    m_captionLabel->setEnabled(e);
    TKelShader::SetEnabled(m_child && !e ? true : e);
}

void TKelComponentBase::SetComponentStyle(int style) {
    // The order counts: the base call comes first because the text colours are measured against
    // Color(), and the caption then takes its colour from the palette ApplyFaceTextColours has
    // just set.
    TKelShader::SetComponentStyle(style);
    // A restyle must not give a hosted child a frame of its own.
    if (IsChild())
        TKelShader::SetBorderColor(clNone);
    else if (m_enabled)
        m_savedBorderColor = BorderColor();
    m_captionStyleElements = IsStyleElementsStyle(style);
    ApplyFaceTextColours();
    const QColor text = palette().color(QPalette::Active, QPalette::WindowText);
    ApplyLabelColour(m_captionLabel,
                     m_captionStyleElements ? text : TColorToQColor(ContrastColor(QColorToTColor(text), 50)),
                     Color());
}

void TKelComponentBase::SetColorTones(const TColorTones& tones) {
    TKelShader::SetColorTones(tones);
    if (IsChild())
        TKelShader::SetBorderColor(clNone);
}

// Null returns to the default colours. A hosted child takes the face and text colours but stays
// without a border. Setting WindowText without a colour group applies it to the active, inactive
// and disabled states alike.
void TKelComponentBase::SetAppearance(const TGlowButtonAppearance* a) {
    QPalette pal = palette();
    if (a) {
        SetMainColor(a->Color);
        if (!IsChild())
            TKelShader::SetBorderColor(a->BorderColor);
        pal.setColor(QPalette::WindowText, TColorToQColor(a->TextColor));
    } else {
        TKelShader::SetDefaultColor();
        if (IsChild())
            TKelShader::SetBorderColor(clNone);
        pal.setColor(QPalette::WindowText, TColorToQColor(clWindowText));
    }
    setPalette(pal);
}

void TKelComponentBase::SetDefaultColor() {
    TKelShader::SetDefaultColor();
    if (IsChild())
        TKelShader::SetBorderColor(clNone);
}
