/*
 * Feeds text panels into a fixed set of labels and lays them out between the start button and the
 * connection picture. A panel setter stores its value, Change copies the panel into its bound
 * label, and the collection's OnChange then makes the bar run ArrangeControls. Labels belong to
 * indices rather than to panels, so an insert or a delete has to bind them again. A one-second
 * timer refreshes time, date and language through UpdateDTL. The clock and language sources are
 * shared by the whole process and copied into a bar when it is built, while the start hook is
 * looked up at each click.
 */
#include "status/KelStatusBar.h"

#include "buttons/KelButton.h"
#include "connect/StringFunctions.h"
#include "gui/GuiLibrary.h"
#include "gui/PlainToolTip.h"
#include "panels/EdgeAlign.h"
#include "status/KeyboardLanguage.h"
#include "status/SystemMenuKey.h"

#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QTimer>
#include <algorithm>

namespace {

// Function-local statics are built on first use, so a source can be set before any bar exists. An
// empty function means the constructor's default is taken.
TKelStatusBar::TClock& StatusBarClock() {
    static TKelStatusBar::TClock clock;
    return clock;
}

TKelStatusBar::TLanguageProvider& StatusBarLanguage() {
    static TKelStatusBar::TLanguageProvider provider;
    return provider;
}

TKelStatusBar::TStartHook& StatusBarStartHook() {
    static TKelStatusBar::TStartHook hook;
    return hook;
}

} // namespace

// ---- TKelStatusPanel ----

TKelStatusPanel::TKelStatusPanel(TKelStatusPanels* collection) : FCollection(collection) {}

// An unchanged value returns early here and in the setters below, which spares the bar a full
// layout.
void TKelStatusPanel::SetText(const QString& v) {
    if (v == FText)
        return;
    FText = v;
    Change();
}

void TKelStatusPanel::SetWidth(int v) {
    if (v == FWidth)
        return;
    FWidth = v;
    Change();
}

void TKelStatusPanel::SetAlignment(Qt::Alignment v) {
    if (v == FAlignment)
        return;
    FAlignment = v;
    Change();
}

void TKelStatusPanel::SetEnabled(bool v) {
    if (v == FEnabled)
        return;
    FEnabled = v;
    Change();
}

void TKelStatusPanel::SetHint(const QString& v) {
    if (v == FHint)
        return;
    FHint = v;
    Change();
}

// Needs a bound label: Change and SetLabel check FLabel before they call this.
void TKelStatusPanel::CopyToLabel() {
    QLabel* l = FLabel;
    l->setText(FText);
    if (FAutoSize)
        l->adjustSize();
    else
        l->resize(FWidth, l->height());
    l->setAlignment(FAlignment);
    l->setEnabled(FEnabled);
    // The label shows a hint exactly when there is one; panels carry the
    // owner's texts of instruments and files, shown as written.
    l->setToolTip(Torvel::PlainToolTip(FHint));
}

QLabel* TKelStatusPanel::Label() const {
    return FLabel;
}

// Unbinding only drops the pointer and leaves the old label on screen; UpdateLabel and
// RebindLabels do the hiding.
void TKelStatusPanel::SetLabel(QLabel* label) {
    FLabel = label;
    if (FLabel) {
        CopyToLabel();
        FLabel->setVisible(true);
    }
}

// Writes the fields directly instead of using the setters, so the bar is laid out once and not
// once per property. The collection and the label stay those of this panel.
void TKelStatusPanel::Assign(const TKelStatusPanel& other) {
    FText = other.FText;
    FWidth = other.FWidth;
    FAlignment = other.FAlignment;
    FEnabled = other.FEnabled;
    FAutoSize = other.FAutoSize;
    FMinWidth = other.FMinWidth;
    Change();
}

// The index is searched for and not stored, so it stays right after inserts and deletes; -1 means
// the panel has no collection or is not in it.
int TKelStatusPanel::Index() const {
    return FCollection ? FCollection->GetItemIndex(this) : -1;
}

// The copy comes before the layout because CopyToLabel sizes the label from the panel's own width,
// and ArrangeControls must have the last word to give the stretch panel its computed width.
void TKelStatusPanel::Change() {
    if (FLabel)
        CopyToLabel();
    if (FCollection)
        FCollection->Change();
}

// ---- TKelStatusPanels ----

TKelStatusPanels::TKelStatusPanels(TKelStatusBar* bar) : FBar(bar) {}

TKelStatusPanels::~TKelStatusPanels() = default;

TKelStatusPanel* TKelStatusPanels::AddUnbound() {
    FItems.push_back(std::make_unique<TKelStatusPanel>(this));
    return FItems.back().get();
}

// Binding needs the panel's index, so the panel goes into the list first. UpdateLabel shows the
// label but does not place it; that waits for the next ArrangeControls.
TKelStatusPanel* TKelStatusPanels::Add() {
    TKelStatusPanel* item = AddUnbound();
    if (FBar)
        FBar->UpdateLabel(item, true);
    return item;
}

// An index out of range is clamped: with 3 panels, 10 appends and -1 puts the panel first.
TKelStatusPanel* TKelStatusPanels::Insert(int index) {
    index = std::clamp(index, 0, Count());
    FItems.insert(FItems.begin() + index, std::make_unique<TKelStatusPanel>(this));
    TKelStatusPanel* item = FItems[size_t(index)].get();
    if (FBar) {
        FBar->UpdateLabel(item, true);
        // Every panel behind the new one has moved up by one index and still holds its former
        // label, so all of them are bound again.
        FBar->RebindLabels();
    }
    return item;
}

// An index out of range does nothing. Pointers to the deleted panel are invalid afterwards.
void TKelStatusPanels::Delete(int index) {
    TKelStatusPanel* item = GetItem(index);
    if (!item)
        return;
    // The label has to be released while the panel is still in the list, since UpdateLabel finds
    // it by the panel's index.
    if (FBar)
        FBar->UpdateLabel(item, false);
    FItems.erase(FItems.begin() + index);
    if (FBar)
        FBar->RebindLabels();
    Change();
}

// Gives null for an index out of range, which RebindLabels relies on to find the labels left
// without a panel.
TKelStatusPanel* TKelStatusPanels::GetItem(int i) const {
    return i >= 0 && i < Count() ? FItems[size_t(i)].get() : nullptr;
}

void TKelStatusPanels::SetItem(int index, const TKelStatusPanel& value) {
    if (TKelStatusPanel* item = GetItem(index))
        item->Assign(value);
}

int TKelStatusPanels::GetItemIndex(const TKelStatusPanel* item) const {
    for (int i = 0; i < Count(); ++i)
        if (FItems[size_t(i)].get() == item)
            return i;
    return -1;
}

void TKelStatusPanels::Change() {
    if (OnChange)
        OnChange(nullptr);
}

// ---- TKelStatusBar ----

TKelStatusBar::TClock TKelStatusBar::SetClock(TClock clock) {
    // The old clock is handed back so that a caller can restore it later. Bars already built keep
    // the copy they took in their constructor.
    TClock previous = std::move(StatusBarClock());
    StatusBarClock() = std::move(clock);
    return previous;
}

TKelStatusBar::TLanguageProvider TKelStatusBar::SetLanguageProvider(TLanguageProvider provider) {
    TLanguageProvider previous = std::move(StatusBarLanguage());
    StatusBarLanguage() = std::move(provider);
    return previous;
}

// Unlike the clock and the language source, the hook is not copied into a bar, so a change also
// reaches bars that already exist.
TKelStatusBar::TStartHook TKelStatusBar::SetStartHook(TStartHook hook) {
    TStartHook previous = std::move(StatusBarStartHook());
    StatusBarStartHook() = std::move(hook);
    return previous;
}

QString TKelStatusBar::TimeText(const QTime& time, const QLocale& locale) {
    // The long format with seconds, without its time-zone fields.
    QString format = locale.timeFormat(QLocale::LongFormat);
    QString out;
    // Text between apostrophes is literal, so a "t" in it must stay. "HH:mm:ss t" becomes
    // "HH:mm:ss" once the space left at the end is trimmed.
    bool quoted = false;
    for (QChar c : format) {
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        if (!quoted && c == QLatin1Char('t'))
            continue;
        out += c;
    }
    return locale.toString(time, out.trimmed());
}

QString TKelStatusBar::DateText(const QDate& date, const QLocale& locale) {
    return locale.toString(date, QLocale::ShortFormat);
}

TKelStatusBar::TKelStatusBar(QWidget* parent) : TKelShader(parent) {
    FClock = StatusBarClock() ? StatusBarClock() : [] { return QDateTime::currentDateTime(); };
    FLanguage = StatusBarLanguage() ? StatusBarLanguage() : [] { return CurrentKeyboardLanguage(); };
    SetMainColor(15919590);
    QFont f(QStringLiteral("Tahoma"));
    f.setPointSize(10);
    setFont(f);
    resize(width(), 44);
    if (parent)
        KeepAtParentEdge(this, alBottom);
    else
        SetControlAlign(this, alBottom);

    FStartButton = new TKelButton(this);
    FStartButton->resize(40, 40);
    FStartButton->OnClick = [this](QObject*) { StartClick(); };
    FTimeLabel = new QLabel(this);
    FDateLabel = new QLabel(this);
    FLanguageLabel = new QLabel(this);
    FConnectionImage = new QLabel(this);
    FConnectionImage->setGeometry(0, 0, 32, 32);
    FConnectionImage->setAttribute(Qt::WA_TranslucentBackground);

    FClockTimer = new QTimer(this);
    FClockTimer->setInterval(1000);
    connect(FClockTimer, &QTimer::timeout, this, &TKelStatusBar::UpdateDTL);
    FClockTimer->start();

    const int labelHeight = fontMetrics().height();
    // The labels are made once and reused. They start hidden because the layout skips hidden
    // labels, and the event filter brings their mouse events to this bar. The number is only a
    // first text, replaced when a panel is bound.
    for (int i = 0; i < kPanelLabels; ++i) {
        auto* l = new QLabel(QString::number(i), this);
        l->setTextFormat(Qt::PlainText);
        l->setGeometry(0, 0, 50, labelHeight);
        l->hide();
        l->installEventFilter(this);
        FPanelLabels[size_t(i)] = l;
    }
    // Made after the labels, since binding a panel reaches into FPanelLabels.
    FPanels = std::make_unique<TKelStatusPanels>(this);
    FPanels->OnChange = [this](QObject*) { ArrangeControls(); };
    // Fills the labels before the first layout, which takes its positions from their widths.
    UpdateDTL();
    ArrangeControls();
}

TKelStatusBar::~TKelStatusBar() {
    FClockTimer->stop();
    // The panels go while their labels, children of the bar, still exist. ArrangeControls does
    // nothing once FPanels is null.
    FPanels.reset();
}

void TKelStatusBar::SetStretchPanel(int v) {
    if (v == FStretchPanel)
        return;
    FStretchPanel = v;
    ArrangeControls();
}

void TKelStatusBar::ShowConnectionPicture() {
    const QPixmap& p = FConnected ? FConnectPicture : FDisconnectPicture;
    if (p.isNull()) {
        FConnectionImage->clear();
    } else {
        FConnectionImage->setPixmap(p);
        FConnectionImage->resize(PictureSize(p));
    }
    // Only the height may have changed the vertical centre; the horizontal place is left to
    // ArrangeControls.
    FConnectionImage->move(FConnectionImage->x(), (height() - FConnectionImage->height()) / 2);
    FConnectionImage->update();
}

void TKelStatusBar::SetConnected(bool v) {
    FConnected = v;
    ShowConnectionPicture();
}

void TKelStatusBar::SetStartPicture(const QPixmap& p) {
    FStartPicture = p;
    FStartButton->SetPictureEnabled(p);
    FStartButton->update();
}

void TKelStatusBar::SetConnectPicture(const QPixmap& p) {
    // The picture is stored in either state but drawn only when it is the one for the current
    // state.
    FConnectPicture = p;
    if (FConnected)
        ShowConnectionPicture();
}

void TKelStatusBar::SetDisconnectPicture(const QPixmap& p) {
    FDisconnectPicture = p;
    if (!FConnected)
        ShowConnectionPicture();
}

// The 8 pixels are a gap of 4 on each side. The result depends on where the button and the picture
// stand, so both must be placed first.
int TKelStatusBar::GetPanelsWidth() const {
    return FConnectionImage->x() - (FStartButton->x() + FStartButton->width()) - 8;
}

// Width left for the column of the stretch panel after the other columns are taken off; a negative
// index means no panel stretches. With 600 pixels, panels 0 and 1 of widths 50 and 80 and stretch
// panel 2, it is 600 - 50 - (30 + 4) = 516.
int TKelStatusBar::GetStretchPanelWidth() const {
    if (FStretchPanel < 0)
        return 0;
    auto widthOf = [this](int j) {
        const TKelStatusPanel* p = FPanels->GetItem(j);
        return p ? p->Width() : 0;
    };
    int s = GetPanelsWidth();
    bool second = false;
    for (int j = 0; j < kPanelLabels; ++j) {
        // isHidden tells whether the label itself was hidden, so the sum is also right while the
        // window is not yet shown.
        if (FPanelLabels[size_t(j)]->isHidden())
            continue;
        if (!second) {
            if (j != FStretchPanel && j + 1 != FStretchPanel)
                s -= widthOf(j);
        } else if (j != FStretchPanel && j - 1 != FStretchPanel) {
            // The upper panel's width is already off, so only the excess of the lower one and the
            // gap follow. The column costs the wider of the two plus 4, the same step
            // ArrangeControls takes.
            s -= std::max(widthOf(j) - widthOf(j - 1), 0) + 4;
        }
        second = !second;
    }
    return s;
}

void TKelStatusBar::ArrangeControls() {
    if (!FPanels)
        return;
    const int H = height(), W = width();
    if (H >= 4) {
        const int side = std::min(H - 4, 40);
        FStartButton->setGeometry(2, (H - side) / 2, side, side);
    }
    // The free height is split into three equal gaps. With H = 44 and labels 16 high, row is 4 and
    // the two lines start at 4 and 24.
    const int row = (H - 2 * FDateLabel->height()) / 3;
    const int x = W - std::max(FTimeLabel->width(), FDateLabel->width()) - 4;
    FTimeLabel->move(x, row);
    FDateLabel->move(x, 2 * row + FDateLabel->height());
    FLanguageLabel->move(x - FLanguageLabel->width() - 8, H / 2 - FLanguageLabel->height() / 2);
    FConnectionImage->move(x - FLanguageLabel->width() - 8 - FConnectionImage->width() - 8,
                           (H - FConnectionImage->height()) / 2);

    int px = FStartButton->x() + FStartButton->width() + 4;
    // Has to follow the moves above, because the width is measured from the new places of the
    // start button and the connection picture.
    const int s = GetStretchPanelWidth();
    bool second = false;
    for (int j = 0; j < kPanelLabels && j < FPanels->Count(); ++j) {
        QLabel* l = FPanelLabels[size_t(j)];
        if (l->isHidden())
            continue;
        const TKelStatusPanel* panel = FPanels->GetItem(j);
        // Visible labels alternate between the upper and the lower row; px moves on only after the
        // lower one, so both share a left edge.
        l->move(px, second ? 2 * row + l->height() : row);
        l->resize(j == FStretchPanel ? s : panel->Width(), l->height());
        if (second) {
            if (j == FStretchPanel || j - 1 == FStretchPanel)
                px += s;
            else
                px += std::max(panel->Width(), FPanels->GetItem(j - 1)->Width()) + 4;
        }
        second = !second;
    }
}

// Panels that are not in the list or have an index of 16 or more are ignored, as they have no
// label.
void TKelStatusBar::UpdateLabel(TKelStatusPanel* item, bool show) {
    if (!item)
        return;
    const int i = FPanels->GetItemIndex(item);
    if (i < 0 || i >= kPanelLabels)
        return;
    QLabel* label = FPanelLabels[size_t(i)];
    item->SetLabel(show ? label : nullptr);
    label->setVisible(show);
}

void TKelStatusBar::RebindLabels() {
    // Labels follow the panels' indices again after an insert or a delete.
    for (int i = 0; i < FPanels->Count(); ++i)
        FPanels->GetItem(i)->SetLabel(nullptr);
    for (int i = 0; i < kPanelLabels; ++i) {
        TKelStatusPanel* panel = FPanels->GetItem(i);
        if (panel)
            panel->SetLabel(FPanelLabels[size_t(i)]);
        else
            FPanelLabels[size_t(i)]->hide();
    }
    ArrangeControls();
}

void TKelStatusBar::UpdateDTL() {
    const QDateTime now = FClock();
    // A new default locale each time follows a change of the application's default locale at the
    // next tick.
    const QLocale locale;
    FTimeLabel->setText(TimeText(now.time(), locale));
    FTimeLabel->adjustSize();
    FDateLabel->setText(DateText(now.date(), locale));
    FDateLabel->adjustSize();
    const std::wstring language = FLanguage().toStdWString();
    FLanguageLabel->setText(QString::fromStdWString(UpperCaseWString(language.c_str())));
    FLanguageLabel->adjustSize();
}

void TKelStatusBar::StartClick() {
    if (StatusBarStartHook())
        StatusBarStartHook()();
    else
        (void)PressSystemMenuKey(); // with no X display there is no system menu: the click opens nothing
}

void TKelStatusBar::KelMouseUp(QObject* sender, Qt::MouseButton button) {
    if (button != Qt::RightButton)
        return;
    // Stays -1 when the click came from the bar itself and not from a panel's label.
    int index = -1;
    const int n = std::min(kPanelLabels, FPanels->Count());
    for (int i = 0; i < n; ++i)
        if (FPanelLabels[size_t(i)] == sender)
            index = i;
    if (OnPanelRightClick)
        OnPanelRightClick(sender, index);
}

void TKelStatusBar::InternalOnClick(QObject*) {
    // Being static, the flag is shared by all bars: while one OnClick runs, a click passed on to
    // another bar is dropped too.
    static bool running = false; // an OnClick bound back to this method
    if (running || !OnClick)
        return;
    running = true;
    OnClick(this);
    running = false;
}

bool TKelStatusBar::eventFilter(QObject* watched, QEvent* e) {
    const QEvent::Type type = e->type();
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease)
        for (QLabel* l : FPanelLabels)
            if (l == watched) {
                // The label keeps the press, so its release comes back here.
                if (type == QEvent::MouseButtonRelease)
                    KelMouseUp(watched, static_cast<QMouseEvent*>(e)->button());
                return true;
            }
    return TKelShader::eventFilter(watched, e);
}

void TKelStatusBar::resizeEvent(QResizeEvent* e) {
    TKelShader::resizeEvent(e);
    ArrangeControls();
}

void TKelStatusBar::mouseReleaseEvent(QMouseEvent* e) {
    KelMouseUp(this, e->button());
}
