/*
 * Lays out and runs one tile, turning mouse input on its child widgets into selection, edit, menu
 * and drag requests. Events on the captions and values are caught by the event filter and go to
 * the same handlers as events on the bare tile, while the indicator has click logic of its own.
 * One timer tells a long press from a short one, the other holds back an indicator click until a
 * double click can cancel it. A selection change goes first to the owning list, which adjusts the
 * other tiles, and then to OnSelect. Changing the mode does not move the parts; ArrangeControls
 * has to follow.
 */
#include "traces/KelTraceItem.h"

#include "core/Translate.h"
#include "theme/PlainFocusMark.h"
#include "traces/KelTraceList.h"

#include <QCheckBox>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QMouseEvent>
#include <QTimer>
#include <cstdlib>

namespace {

// The captions over the seven values, in the package's catalogue.
std::array<QString, TKelTraceItem::kLabelCount> TraceHeaderTexts() {
    // The order fixes the index of each column: the accessors below use 0 for the name, 1 for the
    // channel, 5 for the format, and the same index goes out through OnItemDblClick. Moving an
    // entry means changing all of them together.
    return {_("Имя"), _("Кнл/Изм."), _("Опорн."), _("Ед./дел."), _("Поз."), _("Формат"), _("Функции")};
}

QFont TraceLabelFont(int pointSize, bool italic) {
    QFont f(QStringLiteral("Tahoma"));
    f.setPointSize(pointSize);
    f.setItalic(italic);
    return f;
}

// The italic flag stands for a caption and also picks the size: 10 points for captions, 11 for
// values. The text is black whatever the palette, and the background is translucent so that the
// tile's selection colour shows through.
QLabel* NewTraceLabel(QWidget* parent, const QString& text, bool italic) {
    auto* l = new QLabel(text, parent);
    l->setFont(TraceLabelFont(italic ? 10 : 11, italic));
    l->setAlignment(Qt::AlignCenter);
    l->setAttribute(Qt::WA_TranslucentBackground);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, Qt::black);
    l->setPalette(pal);
    return l;
}

// Empty text counts as 0, which ArrangeControls uses to recognise a column without any text.
int TraceTextWidth(const QFont& font, const QString& text) {
    return text.isEmpty() ? 0 : QFontMetrics(font).horizontalAdvance(text);
}

} // namespace

// FList is null unless the parent is a trace list; event() looks again whenever the parent
// changes, so a tile may be built alone and adopted later.
TKelTraceItem::TKelTraceItem(QWidget* parent)
    : TKelShader(parent), FList(qobject_cast<TKelTraceList*>(parent)) {
    setAttribute(Qt::WA_Hover);
    // Both timers repeat by default, so OnMouseTimer and OnClickTimer stop them by hand to get one
    // shot for each start.
    FMouseTimer = new QTimer(this);
    FMouseTimer->setInterval(kLongPressMs);
    connect(FMouseTimer, &QTimer::timeout, this, &TKelTraceItem::OnMouseTimer);
    FClickTimer = new QTimer(this);
    FClickTimer->setInterval(kClickDelayMs);
    connect(FClickTimer, &QTimer::timeout, this, &TKelTraceItem::OnClickTimer);

    FIndicator = new TKelShader(this);
    FIndicator->resize(kIndicatorWidth, kCompactHeight - 2);
    FIndicator->SetMainColor(FTraceColor);
    FIndicator->SetSecondColor(clNone);
    // The filter sits on the indicator and on its type label, since a click on the letter reaches
    // the label and not the indicator below it. The check box gets no filter and handles its own
    // clicks at once, without the delay.
    FIndicator->installEventFilter(this);
    FTypeLabel = new QLabel(QStringLiteral("И"), FIndicator);
    FTypeLabel->setFont(TraceLabelFont(10, false));
    QPalette typePalette = FTypeLabel->palette();
    typePalette.setColor(QPalette::WindowText, Qt::black); // on the trace's own colour
    FTypeLabel->setPalette(typePalette);
    FTypeLabel->adjustSize();
    FTypeLabel->installEventFilter(this);
    FVisibleCheckBox = new QCheckBox(FIndicator);
    FVisibleCheckBox->setChecked(true); // before its handler is bound: no event
    FVisibleCheckBox->resize(14, 14);
    // The switch is the tile's one stop for Tab and has no caption for the
    // platform's focus frame to surround: without a mark of its own the
    // focus on it could not be seen.
    TPlainFocusMark::Mark(FVisibleCheckBox);
    // Qt emits clicked for the user and for click(), but not for setChecked(). That is why
    // SetVisible has to call VisChecked itself.
    connect(FVisibleCheckBox, &QCheckBox::clicked, this, [this] { VisChecked(); });

    const auto headers = TraceHeaderTexts();
    for (int i = 0; i < kLabelCount; ++i) {
        FHeaderLabels[size_t(i)] = NewTraceLabel(this, headers[size_t(i)], true);
        FValueLabels[size_t(i)] = NewTraceLabel(this, QString(), false);
        FHeaderLabels[size_t(i)]->installEventFilter(this);
        FValueLabels[size_t(i)]->installEventFilter(this);
    }
    SetSecondColor(clNone);
    // The field starts as false, so this call passes the equality test and really sets up the
    // compact fonts and visibility.
    SetCompactMode(true);
    resize(width(), kCompactHeight);
}

TKelTraceItem::~TKelTraceItem() = default;

QString TKelTraceItem::GetTraceName() const {
    return FValueLabels[0]->text();
}
void TKelTraceItem::SetTraceName(const QString& v) {
    SetValueText(0, v);
}
QString TKelTraceItem::GetTraceType() const {
    return FTypeLabel->text();
}
void TKelTraceItem::SetTraceType(const QString& v) {
    FTypeLabel->setText(v);
    FTypeLabel->adjustSize();
}
QString TKelTraceItem::GetChannel() const {
    return FValueLabels[1]->text();
}
void TKelTraceItem::SetChannel(const QString& v) {
    SetValueText(1, v);
}
QString TKelTraceItem::GetRefLevel() const {
    return FValueLabels[2]->text();
}
void TKelTraceItem::SetRefLevel(const QString& v) {
    SetValueText(2, v);
}
QString TKelTraceItem::GetScale() const {
    return FValueLabels[3]->text();
}
void TKelTraceItem::SetScale(const QString& v) {
    SetValueText(3, v);
}
QString TKelTraceItem::GetRefPos() const {
    return FValueLabels[4]->text();
}
void TKelTraceItem::SetRefPos(const QString& v) {
    SetValueText(4, v);
}
QString TKelTraceItem::GetFormat() const {
    return FValueLabels[5]->text();
}
void TKelTraceItem::SetFormat(const QString& v) {
    SetValueText(5, v);
}
QString TKelTraceItem::GetFunction() const {
    return FValueLabels[6]->text();
}
void TKelTraceItem::SetFunction(const QString& v) {
    SetValueText(6, v);
}

// Every text setter except the one for the type passes here, because column widths depend on the
// texts. Each call lays out the whole tile again.
void TKelTraceItem::SetValueText(int i, const QString& v) {
    FValueLabels[size_t(i)]->setText(v);
    ArrangeControls();
}

// The second colour is set back to clNone each time the main one changes, so the indicator carries
// the trace's colour alone. The check box lies on the indicator and is repainted with it.
void TKelTraceItem::SetTraceColor(TColor c) {
    FTraceColor = c;
    FIndicator->SetMainColor(c);
    FIndicator->SetSecondColor(clNone);
    FVisibleCheckBox->update();
}

// Changes fonts and visibility only; the caller must have the tile arranged afterwards. IsArranged
// answers false after a change of mode, so the list's Arrange will do it.
void TKelTraceItem::SetCompactMode(bool v) {
    if (v == FCompactMode)
        return;
    FCompactMode = v;
    for (int i = 0; i < kLabelCount; ++i) {
        for (QLabel* l : {FHeaderLabels[size_t(i)], FValueLabels[size_t(i)]}) {
            l->setVisible(!v);
            QFont f = l->font();
            f.setPointSize(11);
            l->setFont(f);
        }
    }
    // Compact mode shows three of the seven values again after the loop has hidden them all: name
    // at 12 points, channel and format at 9. Going back to expanded sets every label to 11.
    if (v) {
        const std::pair<int, int> sizes[] = {{0, 12}, {1, 9}, {5, 9}};
        for (auto [i, size] : sizes) {
            QFont f = FValueLabels[size_t(i)]->font();
            f.setPointSize(size);
            FValueLabels[size_t(i)]->setFont(f);
            FValueLabels[size_t(i)]->setVisible(true);
        }
    }
}

bool TKelTraceItem::ListActive() const {
    // A tile outside a trace list has no active list.
    return FList && FList->IsActiveList();
}

// Does nothing when the state is unchanged, so the list and OnSelect hear of real changes only.
// The flag and colour are set before the list is told, because ChangeItemSelection reads
// Selected() of this tile.
void TKelTraceItem::SetSelected(bool v) {
    if (v == FSelected)
        return;
    FSelected = v;
    SetActivated();
    // While the list is updating, it is the one changing the tiles; calling back then would start
    // the selection pass again from inside itself. OnSelect below still runs.
    if (FList && !FList->IsUpdating())
        FList->ChangeItemSelection(this, FShift);
    if (OnSelect)
        OnSelect(this);
}

// Picks one of three colours: normal when unselected, otherwise the selection colour for an active
// or an inactive list. It changes no state, so it may be called at any time to refresh the tile.
void TKelTraceItem::SetActivated() {
    SetMainColor(FSelected ? (ListActive() ? FSelectionColor : FSelectionInactiveColor) : FNormalColor);
}

QRect TKelTraceItem::GetValueRect(int i) const {
    return i >= 0 && i < kLabelCount ? FValueLabels[size_t(i)]->geometry() : QRect();
}

// The trace's colour is put back on the indicator after the style has been applied. FNormalColor
// is read last, so that it holds the colour the tile has under the new style; unselected tiles
// return to it.
void TKelTraceItem::SetComponentStyle(int style) {
    TKelShader::SetComponentStyle(style);
    FIndicator->SetComponentStyle(style);
    FIndicator->SetMainColor(FTraceColor);
    FIndicator->SetSecondColor(clNone);
    SetSecondColor(clNone);
    FNormalColor = Color();
}

// Records the size and mode first, which is what IsArranged compares later. The indicator keeps
// its width and fills the height less one pixel at each edge; the labels share the width to its
// right.
void TKelTraceItem::ArrangeControls() {
    const int W = width(), H = height();
    FArrangedSize = size();
    FArrangedCompact = FCompactMode;
    FIndicator->setGeometry(1, 1, FIndicator->width(), H - 2);
    const int iw = FIndicator->width();
    // The type text and the check box share the indicator's height.
    const int fontHeight = -QFontInfo(FTypeLabel->font()).pixelSize();
    // The font height is negative here, so adding it subtracts. With an indicator 40 high, a 14
    // pixel check box and a 13 pixel font, h is 40 - 14 - 13 = 13 and t is 4: the free height
    // split into three gaps.
    const int h = fontHeight + FIndicator->height() - FVisibleCheckBox->height();
    const int t = h / 3;
    FTypeLabel->move((iw - FTypeLabel->width()) / 2, t - 1);
    FVisibleCheckBox->move((iw - FVisibleCheckBox->width()) / 2,
                           FTypeLabel->y() + FTypeLabel->height() + 2 * t - 4);

    const int half = H / 2;
    const int avail = W - iw;
    if (FCompactMode) {
        FValueLabels[0]->setGeometry(iw, 0, avail, half);
        QLabel* format = FValueLabels[5];
        QLabel* channel = FValueLabels[1];
        const int fw = TraceTextWidth(format->font(), format->text());
        const int cw = TraceTextWidth(channel->font(), channel->text());
        double ratio = 1.0;
        // The format's share follows the text widths, with a tenth added to the total so that the
        // channel gets the slack. For widths 60 and 40 the ratio is 60 / 110; of 170 pixels the
        // format gets 92 and the channel the remaining 78.
        if (!format->text().isEmpty() && !channel->text().isEmpty())
            ratio = double(fw) / ((fw + cw) * 1.1);
        format->setGeometry(iw, half, int(avail * ratio), half);
        const int left = format->x() + format->width();
        channel->setGeometry(left, half, W - left, half);
        return;
    }
    std::array<int, kLabelCount> m{};
    int s = 0;
    for (int i = 0; i < kLabelCount; ++i) {
        // A column is as wide as the wider of its caption and value. The fonts of column 0 serve
        // for all, since expanded mode gives every label the same size.
        m[size_t(i)] = std::max(TraceTextWidth(FHeaderLabels[0]->font(), FHeaderLabels[size_t(i)]->text()),
                                TraceTextWidth(FValueLabels[0]->font(), FValueLabels[size_t(i)]->text()));
        s += m[size_t(i)];
    }
    // Stretches the columns to the free width, but only between 1.1 and 1.5 times the text. Texts
    // of 400 in 470 pixels give 1.175; texts of 600 would give 0.78 and are held at 1.1, so the
    // last columns run past the tile's edge instead of squeezing the text.
    double ratio = s > 0 ? double(avail) / s : 1.0;
    if (ratio < 1.1)
        ratio = 1.1;
    else if (ratio > 1.5)
        ratio = 1.5;
    int x = iw;
    for (int i = 0; i < kLabelCount; ++i) {
        const int w = m[size_t(i)] > 0 ? int(ratio * m[size_t(i)]) : avail / 7;
        FHeaderLabels[size_t(i)]->setGeometry(x, 0, w, half);
        FValueLabels[size_t(i)]->setGeometry(x, half, w, half);
        x += w;
    }
}

// Reports even when nothing changes: an equal value runs VisChecked once, a new one runs it twice.
// Handlers must accept the repeated report. This is the tile's check box, not QWidget::setVisible.
void TKelTraceItem::SetVisible(bool v) {
    if (FVisibleCheckBox->isChecked() != v) {
        FVisibleCheckBox->setChecked(v);
        VisChecked(); // the check box's own click
    }
    VisChecked();
}

// Copies the check box into FChecked before the events, so handlers read the new state from
// Checked(). OnVisible gets a null sender and cannot tell the tile from it; OnChangeListItem
// passes the tile.
void TKelTraceItem::VisChecked() {
    FChecked = FVisibleCheckBox->isChecked();
    if (OnVisible)
        OnVisible(nullptr);
    if (OnChangeListItem)
        OnChangeListItem(this, ctState);
}

// The toggle waits for kClickDelayMs, so that a double click arriving in that time can cancel it
// in TraceDblClick.
void TKelTraceItem::IndicatorClick() {
    FClickTimer->start();
}

void TKelTraceItem::OnClickTimer() {
    FClickTimer->stop();
    FVisibleCheckBox->click(); // toggles and runs VisChecked
}

// A compact tile expands and becomes selected; a tile already expanded asks for its value to be
// edited. The mode changes before OnArrangeList because the list's Arrange finds the expanded tile
// by its mode.
void TKelTraceItem::TraceDblClick(QObject* sender) {
    FClickTimer->stop(); // a pending indicator toggle is dropped
    if (FCompactMode) {
        SetCompactMode(false);
        SetSelected(true);
        if (OnArrangeList)
            OnArrangeList(this);
    } else {
        ValueClick(sender);
    }
}

// A caption stands for the value under it: both give the same index and the value's rectangle, in
// the tile's coordinates.
void TKelTraceItem::ValueClick(QObject* sender) {
    if (!OnItemDblClick)
        return;
    for (int i = 0; i < kLabelCount; ++i)
        if (FValueLabels[size_t(i)] == sender || FHeaderLabels[size_t(i)] == sender) {
            OnItemDblClick(this, i, FValueLabels[size_t(i)]->geometry());
            return;
        }
    // The background or the indicator names no caption or value.
    OnItemDblClick(this, -1, QRect());
}

void TKelTraceItem::OnTrcMouseDown(QObject*, Qt::MouseButton, Qt::KeyboardModifiers shift, QPoint pos) {
    FLongPress = false;
    FMouseDown = true;
    FMouseTimer->start();
    FDownX = pos.x();
    FDownY = pos.y();
    // Stored before SetSelected, which passes these modifiers on to the list to decide between a
    // single, a Ctrl and a Shift selection.
    FShift = shift;
    if (!ListActive())
        setFocus(Qt::MouseFocusReason);
    // A press inside a multiple selection keeps it, so that it can be dragged.
    if (!(FSelected && FMultiSelected))
        SetSelected(true);
}

void TKelTraceItem::OnTrcMouseMove(QObject*, QPoint pos) {
    if (!FMouseDown)
        return;
    // Either axis alone is enough and the distance must be exceeded: from x 50, a move to 70 is
    // still a click, 71 starts the drag.
    if (std::abs(FDownX - pos.x()) > kDragDistance || std::abs(FDownY - pos.y()) > kDragDistance) {
        // All press state is cleared before BeginDrag, since a running drag has its own event loop
        // and may take the release. With the long press cleared too, ending a drag with the left
        // button opens no menu.
        FMouseTimer->stop();
        FLongPress = false;
        FMouseDown = false; // one drag per press
        if (FList)
            FList->BeginDrag(this);
    }
}

// Only marks the press as long; the menu opens on release, in OnTrcMouseUp.
void TKelTraceItem::OnMouseTimer() {
    FLongPress = true;
    FMouseTimer->stop();
}

void TKelTraceItem::OnTrcMouseUp(QObject* sender, Qt::MouseButton button, QPoint pos) {
    FMouseTimer->stop();
    FMouseDown = false;
    // A left press held for a second counts as a right click.
    if (button == Qt::RightButton || (button == Qt::LeftButton && FLongPress)) {
        FLongPress = false;
        auto* w = qobject_cast<QWidget*>(sender);
        // The position is relative to the label that got the event, so it is mapped to the tile
        // before it goes to the menu handler.
        const QPoint p = w && w != this ? w->mapTo(this, pos) : pos;
        if (OnItemDropMenu)
            OnItemDropMenu(this, p.x(), p.y());
    }
}

void TKelTraceItem::CMMouseLeave() {
    FMouseDown = false;
}

bool TKelTraceItem::IsTextLabel(const QObject* o) const {
    for (int i = 0; i < kLabelCount; ++i)
        if (FHeaderLabels[size_t(i)] == o || FValueLabels[size_t(i)] == o)
            return true;
    return false;
}

bool TKelTraceItem::event(QEvent* e) {
    if (e->type() == QEvent::ParentChange)
        FList = qobject_cast<TKelTraceList*>(parentWidget());
    else if (e->type() == QEvent::Leave)
        CMMouseLeave();
    return TKelShader::event(e);
}

bool TKelTraceItem::eventFilter(QObject* watched, QEvent* e) {
    const QEvent::Type type = e->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease && type != QEvent::MouseMove &&
        type != QEvent::MouseButtonDblClick)
        return TKelShader::eventFilter(watched, e);
    auto* me = static_cast<QMouseEvent*>(e);
    const QPoint pos = me->position().toPoint();
    // Returning true below keeps these events from the tile, so a press on the indicator neither
    // selects the tile nor starts a drag or a long press.
    if (watched == FIndicator || watched == FTypeLabel) {
        // The indicator clicks (toggle after a pause) and double-clicks.
        if (type == QEvent::MouseButtonPress && me->button() == Qt::LeftButton) {
            FIndicatorPressed = true;
        } else if (type == QEvent::MouseButtonRelease && me->button() == Qt::LeftButton) {
            const bool inside = static_cast<QWidget*>(watched)->rect().contains(pos);
            if (FIndicatorPressed && inside)
                IndicatorClick();
            FIndicatorPressed = false;
        } else if (type == QEvent::MouseButtonDblClick) {
            FIndicatorPressed = false; // the second release is no click
            TraceDblClick(watched);
        }
        return true;
    }
    if (!IsTextLabel(watched))
        return TKelShader::eventFilter(watched, e);
    // Qt sends a double click in place of the second press, so the default case is that event; the
    // first test of this method has let only four types through.
    switch (type) {
    case QEvent::MouseButtonPress:
        OnTrcMouseDown(watched, me->button(), me->modifiers(), pos);
        break;
    case QEvent::MouseMove:
        OnTrcMouseMove(watched, pos);
        break;
    case QEvent::MouseButtonRelease:
        OnTrcMouseUp(watched, me->button(), pos);
        break;
    default:
        TraceDblClick(watched);
        break;
    }
    return true;
}

// The base handler is not called and the event stays accepted, so the list does not see a press on
// a tile as one on its background.
void TKelTraceItem::mousePressEvent(QMouseEvent* e) {
    OnTrcMouseDown(this, e->button(), e->modifiers(), e->position().toPoint());
}

void TKelTraceItem::mouseMoveEvent(QMouseEvent* e) {
    OnTrcMouseMove(this, e->position().toPoint());
}

void TKelTraceItem::mouseReleaseEvent(QMouseEvent* e) {
    OnTrcMouseUp(this, e->button(), e->position().toPoint());
}

void TKelTraceItem::mouseDoubleClickEvent(QMouseEvent*) {
    TraceDblClick(this);
}
