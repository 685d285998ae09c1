#include "panels/KelControlContainer.h"

#include "gui/GuiLibrary.h"
#include "gui/KelColor.h"

#include "buttons/KelBarButton.h"
#include "panels/KelControlPanel.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QRegion>
#include <algorithm>
#include <cstdlib>

namespace {
constexpr TColor kHeaderColor = 6052956;  // 0x5C5C5C
constexpr TColor kHeaderSecond = 4868682; // 0x4A4A4A
} // namespace

TKelControlContainer::TKelControlContainer(QWidget* parent) : TKelShader(parent) {
    FHeader = new TKelShader(this);
    FHeader->move(0, 0);
    FHeader->resize(width(), 43);
    FHeader->SetMainColor(kHeaderColor);
    FHeader->SetSecondColor(kHeaderSecond);
    FHeader->SetBorderColor(kHeaderSecond);
    FHeader->SetShaderType(stCaption);

    FCaptionLabel = new QLabel(FHeader);
    FCaptionLabel->setAttribute(Qt::WA_TranslucentBackground);
    FCaptionLabel->setAlignment(Qt::AlignCenter);
    FCaptionLabel->installEventFilter(this);

    FIconImage = new QLabel(FHeader);
    FIconImage->setAttribute(Qt::WA_TranslucentBackground);
    FIconImage->resize(0, 0);
    FIconImage->installEventFilter(this);

    FUpButton = new TScrollButton(this);
    FUpButton->SetKind(2);
    FUpButton->hide();
    FUpButton->move(0, FHeader->height());
    FUpButton->OnClick = [this](QObject* s) { OnScrollButtonClick(s); };
    FUpButton->Loaded();

    FDownButton = new TScrollButton(this);
    FDownButton->SetKind(3);
    FDownButton->hide();
    FDownButton->move(0, height() - FDownButton->height());
    FDownButton->OnClick = [this](QObject* s) { OnScrollButtonClick(s); };
    FDownButton->Loaded();

    setFont(QFont("Tahoma", 12));
    SetFontToChildren();
    if (auto* panel = qobject_cast<TKelControlPanel*>(parent)) {
        // Joins once fully built; a later parent change goes through event().
        FPanel = panel;
        panel->AddContainer(this);
    }
}

TKelControlContainer::~TKelControlContainer() {
    if (FPanel)
        FPanel->DeleteContainer(this);
    FPanel = nullptr;
    DeleteButton();
    for (const sMCItem& item : FControls) {
        item.Control->OnVisibleEvent = nullptr;
        item.Control->OnHeightChange = nullptr;
        item.Control->OnArranged = nullptr;
    }
    FControls.clear();
}

TKelControlPanel* TKelControlContainer::Panel() const {
    return qobject_cast<TKelControlPanel*>(parentWidget());
}

// --- the list of controls --------------------------------------------------

void TKelControlContainer::AddControl(TKelComponentBase* control, int order) {
    if (!control)
        return;
    for (const sMCItem& item : FControls)
        if (item.Control == control)
            return;
    FControls.push_back({control, order});
    const bool visible = OwnVisible(control);
    if (control->parentWidget() != this)
        control->setParent(this);
    control->setVisible(visible);
    control->OnVisibleEvent = [this](QWidget* c, bool visible) { OnControlVisibility(c, visible); };
    control->OnHeightChange = [this](QObject* sender) { OnControlChangeHeight(sender); };
    CalcOffsets();
    SortControls();
    FUpButton->raise();
    FDownButton->raise();
    FHeader->raise();
}

void TKelControlContainer::RemoveControl(TKelComponentBase* control) {
    if (!control)
        return;
    control->OnVisibleEvent = nullptr;
    control->OnHeightChange = nullptr;
    control->OnArranged = nullptr;
    for (int i = int(FControls.size()) - 1; i >= 0; --i)
        if (FControls[size_t(i)].Control == control)
            RemoveControl(i);
}

void TKelControlContainer::RemoveControl(int index) {
    if (index < 0 || index >= int(FControls.size()))
        return;
    FControls.erase(FControls.begin() + index);
    SortControls();
    CalcOffsets();
}

TKelComponentBase* TKelControlContainer::GetControl(int index) const {
    return index >= 0 && index < int(FControls.size()) ? FControls[size_t(index)].Control : nullptr;
}

TKelComponentBase* TKelControlContainer::GetControl(const QString& name) const {
    for (const sMCItem& item : FControls)
        if (item.Control->objectName() == name)
            return item.Control;
    return nullptr;
}

void TKelControlContainer::SetControlOrder(TKelComponentBase* control, int order) {
    for (sMCItem& item : FControls)
        if (item.Control == control)
            item.Order = order;
    SortControls();
}

void TKelControlContainer::SetControlOrder(int index, int order) {
    if (index < 0 || index >= int(FControls.size()))
        return;
    FControls[size_t(index)].Order = order;
    SortControls();
}

void TKelControlContainer::SortControls() {
    std::stable_sort(FControls.begin(), FControls.end(),
                     [](const sMCItem& a, const sMCItem& b) { return a.Order < b.Order; });
    ArrangeControls();
}

// --- layout ------------------------------------------------------------------

bool TKelControlContainer::Placed(const TKelComponentBase* control) const {
    if (control->IsChild() || control->IsLeaving())
        return false;
    return OwnVisible(control);
}

void TKelControlContainer::ArrangeControls() {
    const int bw = FBorderWidth;
    FHeader->move(0, 0);
    const int iconW = FIconImage->width();
    FCaptionLabel->setGeometry(iconW + 2 * bw, (FHeader->height() - FCaptionLabelHeight) / 2,
                               std::max(FHeader->width() - iconW - 3 * bw, 0), FCaptionLabelHeight);
    FIconImage->move(bw, (FHeader->height() - FIconImage->height()) / 2);
    int y = FHeader->height() + 5 - FTopOffset;
    for (const sMCItem& item : FControls) {
        TKelComponentBase* c = item.Control;
        if (!Placed(c))
            continue;
        c->setGeometry(bw, y, std::max(width() - 2 * bw, 0), c->height());
        ClipToView(c);
        if (c->OnArranged)
            c->OnArranged(c);
        y += c->height() + 4;
    }
}

// The corner triangles are 48 pixels square: laid over the column they would
// hide the caption at the top left of the control under them. So the column
// runs between the shown triangles and scrolls far enough to bring its last
// control out above the lower one.
int TKelControlContainer::MarkerRoom() const {
    return FScrollType == stTriangleScroll ? FDownButton->height() : 0;
}

// Only whole rows are shown: a row the title's or the lower scroll band
// would cut is left out whole (one taller than the view shows what fits).
void TKelControlContainer::ClipToView(TKelComponentBase* control) const {
    const int top = FHeader->height() + (FUpButton->isHidden() ? 0 : FUpButton->height());
    const int bottom = FDownButton->isHidden() ? height() : FDownButton->y();
    const QRect view(0, top - control->y(), control->width(), bottom - top);
    const QRect shown = control->rect() & view;
    if (shown == control->rect())
        control->clearMask();
    else if (shown.isEmpty() || control->height() <= view.height())
        control->setMask(QRegion(-2, -2, 1, 1)); // an empty region would clear the mask
    else
        control->setMask(QRegion(shown));
}

void TKelControlContainer::CalcControlArea() {
    int h = FHeader->height() + 5;
    for (const sMCItem& item : FControls)
        if (Placed(item.Control))
            h += item.Control->height() + 4;
    FControlAreaHeight = h;
}

std::vector<int> TKelControlContainer::ScrollStops() const {
    const int view = height() - MarkerRoom();
    // Each stop puts a row's top right under the upper band. The last one is
    // the first that brings the last row out whole: the rows from there on
    // stand one under the other from the band down, and what is left of the
    // view lies below the last row. Stopping where the last row's bottom met
    // the view's would cut the row under the band, and the whole-row rule
    // (ClipToView) would leave a blank as high as that row above the first.
    const int end = FControlAreaHeight - view;
    std::vector<int> stops{0};
    if (end <= 0)
        return stops;
    int top = 0; // of the row, from the column's start
    for (const sMCItem& item : FControls) {
        if (!Placed(item.Control))
            continue;
        const int stop = top - FUpButton->height();
        if (stop >= end) {
            stops.push_back(stop);
            return stops;
        }
        if (stop > 0)
            stops.push_back(stop);
        top += item.Control->height() + 4;
    }
    // The last row is taller than the view: its top under the band is as
    // far as the column goes, a stop pushed already.
    if (stops.size() == 1)
        stops.push_back(end);
    return stops;
}

bool TKelControlContainer::PassesARow(int from, int to) const {
    const int end = FControlAreaHeight - (height() - MarkerRoom());
    // Where a row stands with the column at an offset: -1 cut by or above
    // the upper band, 1 cut by or below the lower one, 0 whole.
    const auto side = [&](int top, int h, int offset) {
        const int y = FHeader->height() + 5 + top - offset;
        if (y < FHeader->height() + (offset > 0 ? FUpButton->height() : 0))
            return -1;
        return y + h > (offset < end ? height() - FDownButton->height() : height()) ? 1 : 0;
    };
    // A row taller than the least view is never whole anywhere.
    const int view = height() - FHeader->height() - FUpButton->height() - FDownButton->height() - 5;
    int top = 0;
    for (const sMCItem& item : FControls) {
        if (!Placed(item.Control))
            continue;
        const int h = item.Control->height();
        const int before = side(top, h, from), after = side(top, h, to);
        if (h <= view && before != 0 && after != 0 && before != after)
            return true;
        top += h + 4;
    }
    return false;
}

int TKelControlContainer::ScrollTarget(bool up) const {
    const std::vector<int> stops = ScrollStops();
    // The stops the click may go to, nearest first.
    std::vector<int> ahead;
    for (int stop : stops)
        if (up ? stop < FTopOffset : stop > FTopOffset)
            ahead.push_back(stop);
    if (up)
        std::reverse(ahead.begin(), ahead.end());
    if (ahead.empty())
        return FTopOffset;
    // At most two thirds of the view per click, never past a row that was
    // not shown whole, but always to the next stop.
    const int reach = std::min(up ? FTopOffset : FBottomOffset, height() * 2 / 3);
    int target = ahead.front();
    for (int stop : ahead) {
        if (std::abs(stop - FTopOffset) > reach || PassesARow(FTopOffset, stop))
            break;
        target = stop;
    }
    return target;
}

void TKelControlContainer::CalcOffsets() {
    CalcControlArea();
    if (height() < FControlAreaHeight) {
        const int view = height() - MarkerRoom();
        // A stop for the column as it is now: the nearest above, at most the last.
        const std::vector<int> stops = ScrollStops();
        const auto above = std::upper_bound(stops.begin(), stops.end(), FTopOffset);
        FTopOffset = above == stops.begin() ? 0 : *std::prev(above);
        FBottomOffset = std::max(FControlAreaHeight - view - FTopOffset, 0);
    } else {
        FTopOffset = 0;
        FBottomOffset = 0;
    }
    FUpButton->setVisible(FTopOffset > 0);
    FDownButton->setVisible(FBottomOffset > 0);
}

void TKelControlContainer::UpdateScrolls() {
    CalcOffsets();
    if (FScrollType == stRectangleScroll) {
        FUpButton->resize(width(), FUpButton->height());
        FDownButton->resize(width(), FDownButton->height());
    }
    FUpButton->move(FUpButton->x(), FHeader->height());
    FDownButton->move(FDownButton->x(), height() - FDownButton->height());
}

void TKelControlContainer::SetHeaderHeight(int height) {
    FHeader->resize(FHeader->width(), height);
    UpdateScrolls();
    ArrangeControls();
}

void TKelControlContainer::resizeEvent(QResizeEvent* event) {
    TKelShader::resizeEvent(event);
    FHeader->resize(width(), FHeader->height());
    UpdateScrolls();
    ArrangeControls();
}

void TKelControlContainer::OnScrollButtonClick(QObject* sender) {
    const bool up = sender == FUpButton;
    if (!up && sender != FDownButton)
        return;
    FinishScrollSteps(FUpButton); // the next target is measured from where a running scroll ends
    const int target = ScrollTarget(up);
    RunScrollStepsBy(
        up, std::abs(target - FTopOffset), FTopOffset, FBottomOffset,
        [this] {
            ArrangeControls();
            repaint();
        },
        FUpButton, FDownButton,
        [this] {
            CalcOffsets();
            ArrangeControls(); // the column's view follows the buttons shown now
        });
}

void TKelControlContainer::OnControlVisibility(QWidget*, bool) {
    ArrangeControls();
}

void TKelControlContainer::OnControlChangeHeight(QObject*) {
    UpdateScrolls();
    ArrangeControls();
}

// --- caption, order, icon ----------------------------------------------------

QString TKelControlContainer::GetCaption() const {
    return FCaptionLabel->text();
}

void TKelControlContainer::SetCaption(const QString& caption) {
    FCaptionLabel->setText(caption);
    if (FPanelButton)
        FPanelButton->setToolTip(caption);
}

void TKelControlContainer::SetName(const QString& name) {
    setObjectName(name);
    if (FCaptionLabel->text().isEmpty())
        SetCaption(name);
}

void TKelControlContainer::SetOrder(int order) {
    FOrder = order;
    if (TKelControlPanel* panel = Panel())
        panel->SetContainerOrder(this, order);
}

void TKelControlContainer::SetScrollType(EScrollType type) {
    FScrollType = type;
    FUpButton->SetKind(type == stTriangleScroll ? 0 : 2);
    FDownButton->SetKind(type == stTriangleScroll ? 1 : 3);
    UpdateScrolls();
    ArrangeControls();
}

void TKelControlContainer::SetIcon(const QPixmap& icon) {
    FIconImage->setPixmap(icon);
    FIconImage->resize(PictureSize(icon));
    FIconImage->move(FIconImage->x(), (FHeader->height() - FIconImage->height()) / 2);
    if (FPanelButton)
        FPanelButton->SetPicture(icon);
    FIconImage->update();
}

QPixmap TKelControlContainer::GetIcon() const {
    return FIconImage->pixmap();
}

void TKelControlContainer::SetImageIndex(int index) {
    FImageIndex = index;
    ChangeIcon();
}

void TKelControlContainer::ChangeIcon() {
    if (!FImageList || FImageIndex < -1 || FImageIndex >= FImageList->Count())
        return;
    // Index -1 gives a transparent picture of the list's size.
    SetIcon(FImageList->Picture(FImageIndex));
}

void TKelControlContainer::SetImageList(TImageList* list) {
    FImageList = list;
    if (list) // the title keeps room for the list's pictures
        FIconImage->resize(list->Width(), list->Height());
    ChangeIcon();
}

// --- panel button ---------------------------------------------------------------

TKelBarButton* TKelControlContainer::CreateButton(QWidget*) {
    TKelControlPanel* panel = Panel();
    if (!panel)
        return nullptr;
    DeleteButton();
    FPanelButton = panel->CreateButtonOnPanel();
    FPanelButton->setVisible(OwnVisible(this));
    FPanelButton->SetPicture(GetIcon());
    FPanelButton->setText(GetCaption());
    FPanelButton->setToolTip(GetCaption());
    ApplyCaptionColour();
    return FPanelButton;
}

void TKelControlContainer::DeleteButton() {
    delete FPanelButton;
    FPanelButton = nullptr;
}

// --- look ----------------------------------------------------------------------

void TKelControlContainer::SetStyler(const TGlowButtonAppearance* appearance) {
    FStyler = appearance;
    if (appearance) {
        FHeader->SetMainColor(appearance->Color);
        FHeader->SetSecondColor(appearance->ColorDown);
        FHeader->SetBorderColor(appearance->BorderColor);
    } else {
        FHeader->SetMainColor(kHeaderColor);
        FHeader->SetSecondColor(kHeaderSecond);
        FHeader->SetBorderColor(kHeaderSecond);
    }
    for (const sMCItem& item : FControls)
        item.Control->SetAppearance(appearance);
    update();
}

void TKelControlContainer::ApplyCaptionColour() {
    // Styles that let the form's style paint take its button text colour
    // (light on the dark style's title); the others keep the window text
    // colour. The palette is the one the form's styler gave the window.
    const QPalette::ColorRole role =
        FStyle >= 17 && FStyle <= 19 ? QPalette::ButtonText : QPalette::WindowText;
    const QColor text = palette().color(role);
    QPalette pal = FCaptionLabel->palette();
    pal.setColor(QPalette::WindowText, text);
    FCaptionLabel->setPalette(pal);
    if (FPanelButton)
        FPanelButton->SetFontColor(QColorToTColor(text));
}

void TKelControlContainer::SetComponentStyle(int style) {
    FStyle = style;
    TKelShader::SetComponentStyle(style);
    FHeader->SetMainColor(BrightColor(Color(), -2));
    FHeader->SetSecondColor(BrightColor(FHeader->Color(), -4));
    ApplyCaptionColour();
    // The controls still here were styled with the other children above.
    for (const sMCItem& item : FControls)
        if (item.Control->parentWidget() != this)
            item.Control->SetComponentStyle(style);
}

void TKelControlContainer::SetFontToChildren() {
    FCaptionLabel->setFont(font());
    FCaptionLabelHeight = QFontMetrics(font()).height();
    FCaptionLabel->resize(FCaptionLabel->width(), FCaptionLabelHeight);
    ArrangeControls();
}

void TKelControlContainer::SetEnabled(bool e) {
    TKelShader::SetEnabled(e);
    FCaptionLabel->setEnabled(e);
}

void TKelControlContainer::SetBorderWidth(int width) {
    FBorderWidth = width;
    ArrangeControls();
}

// --- mouse on the title ---------------------------------------------------------

void TKelControlContainer::KelMouseDown(Qt::MouseButton button, int y) {
    setFocus();
    if (button == Qt::LeftButton) {
        FMouseY = y;
        FMouseDown = true;
    }
}

void TKelControlContainer::KelMouseMove(int y) {
    if (FMouseDown && std::abs(y - FMouseY) > 10) {
        FMouseY = y;
        FMouseShifted = true;
    }
}

void TKelControlContainer::KelMouseUp() {
    FMouseDown = false;
    FMouseShifted = false;
}

bool TKelControlContainer::eventFilter(QObject* watched, QEvent* event) {
    if (watched == FCaptionLabel || watched == FIconImage) {
        auto mouse = [event] { return static_cast<QMouseEvent*>(event); };
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            KelMouseDown(mouse()->button(), mouse()->position().toPoint().y());
            break;
        case QEvent::MouseMove:
            KelMouseMove(mouse()->position().toPoint().y());
            break;
        case QEvent::MouseButtonRelease:
            KelMouseUp();
            break;
        default:
            break;
        }
    }
    return TKelShader::eventFilter(watched, event);
}

bool TKelControlContainer::event(QEvent* event) {
    if (event->type() == QEvent::ChildRemoved) {
        // A control that leaves (moved under another control, or anywhere
        // else) is no entry of the column any more, also when it could not
        // say so itself: a widget not created yet is told of a new parent
        // only after it has it. One being destroyed is only taken off.
        QObject* gone = static_cast<QChildEvent*>(event)->child();
        auto* alive = qobject_cast<TKelComponentBase*>(gone);
        for (int i = int(FControls.size()) - 1; i >= 0; --i) {
            if (static_cast<QObject*>(FControls[size_t(i)].Control) != gone)
                continue;
            if (alive)
                RemoveControl(alive);
            else
                RemoveControl(i);
        }
    }
    if (event->type() == QEvent::ParentChange) {
        // Leaving a side panel takes the container off its bar; a new side
        // panel lists it.
        TKelControlPanel* now = Panel();
        if (FPanel != now) {
            if (FPanel)
                FPanel->DeleteContainer(this);
            FPanel = now;
            if (now)
                now->AddContainer(this);
        }
    }
    return TKelShader::event(event);
}

void TKelControlContainer::changeEvent(QEvent* event) {
    TKelShader::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        SetFontToChildren();
}
