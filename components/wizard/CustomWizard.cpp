/*
 * Builds a step wizard window and turns its buttons into calls to the caller's closures. The
 * setters change widgets and actions; button captions and enabled states follow the actions, and a
 * click travels back through the action to the closure stored by SetEvents. Closing goes through
 * done() or Close(), which decide whether the close closure may refuse. SetProgress drives the bar
 * and estimates the remaining time from two stored ticks, so a run has to begin with a fraction of
 * 0. The constructor builds the widgets first, then binds the actions, sets the initial state and
 * finally joins the theme.
 */
#include "wizard/CustomWizard.h"

#include "connect/FormEditItem.h"
#include "core/Translate.h"
#include "gui/GuiLibrary.h"
#include "gui/KelColor.h"
#include "theme/KelStylers.h"
#include "wizard/StepView.h"
#include "wizard/WizardPictures.h"
#include "theme/PlainFocusMark.h"

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QFileInfo>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <chrono>

namespace {

// The cast keeps the low 32 bits, so the count wraps after about 49.7 days. Only differences taken
// in unsigned 32-bit arithmetic are meaningful.
std::uint32_t WizardSteadyTicks() {
    using namespace std::chrono;
    return std::uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// Shared by all wizards in the process; null selects the steady clock.
TCustomWizard::TickSource gWizardTicks = nullptr;

std::uint32_t WizardNow() {
    return gWizardTicks ? gWizardTicks() : WizardSteadyTicks();
}

// A push button that shows and triggers an action.
void BindWizardButton(QPushButton* button, QAction* action) {
    // Copies the action's state to the button. It runs once at binding and again on each change of
    // the action, so code that wants another caption or enabled state must change the action: a
    // value set on the button directly is overwritten by the next sync.
    auto sync = [button, action] {
        button->setText(action->text());
        button->setToolTip(action->toolTip() == action->text() ? QString() : action->toolTip());
        button->setEnabled(action->isEnabled());
    };
    sync();
    // The button is the context object, so Qt drops this connection when the button is destroyed
    // and the captured pointer is not used afterwards.
    QObject::connect(action, &QAction::changed, button, sync);
    QObject::connect(button, &QPushButton::clicked, action, &QAction::trigger);
}

QFrame* WizardLine(QWidget* parent, bool vertical) {
    auto* line = new QFrame(parent);
    line->setFrameShape(vertical ? QFrame::VLine : QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

} // namespace

// Takes effect at the next reading. Replacing the source during a progress run would compare ticks
// of two different clocks, so switch before SetProgress(0).
void TCustomWizard::SetTickSource(TickSource source) {
    gWizardTicks = source;
}

TCustomWizard::TCustomWizard(QWidget* owner) : QDialog(owner) {
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setWindowTitle(_("Мастер калибровки"));
    QFont f(GetBaseFontName());
    f.setPixelSize(11);
    setFont(f);
    resize(606, 425);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    PanelCaption = new QFrame(this);
    PanelCaption->setFixedHeight(57);
    // Without this the band would not paint the Window colour that SetColorSet puts into its
    // palette.
    PanelCaption->setAutoFillBackground(true);
    ImageHeader = new QLabel(PanelCaption);
    ImageHeader->setGeometry(4, 3, 48, 48);
    ImageHeader->setPixmap(WizardHeaderPicture(false));
    ImageError = new QLabel(PanelCaption);
    // Lies exactly over ImageHeader; SetErrorState shows one of the two at a time.
    ImageError->setGeometry(4, 3, 48, 48);
    ImageError->setPixmap(WizardHeaderPicture(true));
    ImageError->hide();
    LabelCaption = new QLabel(QStringLiteral("Step title"), PanelCaption);
    LabelCaption->setGeometry(60, 3, 497, 46);
    LabelCaption->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    QFont fc(GetBaseFontName());
    fc.setPixelSize(19);
    LabelCaption->setFont(fc);
    root->addWidget(PanelCaption);
    root->addWidget(WizardLine(this, false));

    auto* middle = new QHBoxLayout;
    middle->setSpacing(0);
    root->addLayout(middle, 1);
    PanelLeft = new QFrame(this);
    PanelLeft->setFixedWidth(129);
    auto* leftLayout = new QHBoxLayout(PanelLeft);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->setSpacing(0);
    FStepView = new TStepView(PanelLeft);
    FStepView->SetImageList(WizardStatePictures());
    leftLayout->addWidget(FStepView, 1);
    leftLayout->addWidget(WizardLine(PanelLeft, true));
    middle->addWidget(PanelLeft);

    PanelMain = new QFrame(this);
    auto* mainLayout = new QVBoxLayout(PanelMain);
    mainLayout->setContentsMargins(5, 5, 5, 5);
    mainLayout->setSpacing(0);
    auto* upper = new QHBoxLayout;
    Panel1 = new QFrame(PanelMain);
    auto* p1 = new QVBoxLayout(Panel1);
    p1->setContentsMargins(0, 0, 0, 0);
    LabelText = new QLabel(QStringLiteral("Step information"), Panel1);
    LabelText->setWordWrap(true);
    LabelText->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    p1->addWidget(LabelText);
    upper->addWidget(Panel1, 1);
    PanelPicture = new QFrame(PanelMain);
    auto* pp = new QVBoxLayout(PanelPicture);
    pp->setContentsMargins(0, 0, 0, 0);
    Picture = new QLabel(PanelPicture);
    Picture->setAlignment(Qt::AlignCenter);
    pp->addWidget(Picture);
    upper->addWidget(PanelPicture);
    mainLayout->addLayout(upper, 1);

    PanelCheckBox = new QFrame(PanelMain);
    auto* cb = new QVBoxLayout(PanelCheckBox);
    cb->setContentsMargins(0, 2, 0, 2);
    cb->setSpacing(4);
    RadioButton1 = new QRadioButton(_("Калибровка КП"), PanelCheckBox);
    RadioButton2 = new QRadioButton(_("Калибровка КО"), PanelCheckBox);
    RadioButton2->hide();
    CheckBox1 = new QCheckBox(_("Пропустить шаг"), PanelCheckBox);
    CheckBox1->setChecked(true);
    CheckBox1->hide();
    cb->addWidget(RadioButton1);
    cb->addWidget(RadioButton2);
    cb->addWidget(CheckBox1);
    PanelCheckBox->hide();
    mainLayout->addWidget(PanelCheckBox);

    PanelProgress = new QFrame(PanelMain);
    PanelProgress->setFixedHeight(37);
    LabelProgress = new QLabel(_("До завершения осталось 0 сек."), PanelProgress);
    LabelProgress->setGeometry(0, 0, 380, 13);
    ProgressBar = new QProgressBar(PanelProgress);
    ProgressBar->setRange(0, 100);
    ProgressBar->setTextVisible(false);
    ProgressBar->setGeometry(0, 15, 380, 20);
    ButtonAbort = new QPushButton(PanelProgress);
    ButtonAbort->setGeometry(386, 14, 75, 22);
    mainLayout->addWidget(PanelProgress);
    // Installed once the label, bar and abort button exist, because the filter calls
    // ArrangeProgress, which uses all three without null checks.
    PanelProgress->installEventFilter(this);
    middle->addWidget(PanelMain, 1);

    root->addWidget(WizardLine(this, false));
    PanelControl = new QFrame(this);
    PanelControl->setFixedHeight(39);
    auto* buttons = new QHBoxLayout(PanelControl);
    buttons->setContentsMargins(8, 7, 11, 7);
    buttons->setSpacing(8);
    buttons->addStretch(1);
    ButtonMeasure = new QPushButton(PanelControl);
    ButtonMeasure->setFixedSize(110, 25);
    ButtonBack = new QPushButton(PanelControl);
    ButtonForward = new QPushButton(PanelControl);
    ButtonForward->setDefault(true);
    ButtonCancel = new QPushButton(_("&Отмена"), PanelControl);
    ButtonCancel->setToolTip(_("Выход из мастера калибровки "));
    for (QPushButton* b : {ButtonBack, ButtonForward, ButtonCancel})
        b->setFixedSize(75, 25);
    buttons->addWidget(ButtonMeasure);
    buttons->addSpacing(25);
    buttons->addWidget(ButtonBack);
    buttons->addWidget(ButtonForward);
    buttons->addSpacing(20);
    buttons->addWidget(ButtonCancel);
    root->addWidget(PanelControl);
    // Cancel has no action behind it: it ends the dialog directly with result 2, which passes
    // through the close closure in done(). AllowCancel therefore works on the button itself.
    connect(ButtonCancel, &QPushButton::clicked, this, [this] { done(2); });

    // Adding each action to the window makes its shortcut work even when no button shows it, as
    // with ActionTweak.
    auto action = [this](const QString& caption, const QString& hint) {
        auto* a = new QAction(caption, this);
        a->setToolTip(hint.isEmpty() ? caption : hint);
        addAction(a);
        return a;
    };
    ActionBack = action(_("<< &Назад"), QString());
    ActionNext = action(_("&Далее >>"), QString());
    ActionMeasure = action(_("&Измерение"), _("Выполнить измерение на текущем шаге"));
    ActionAbort = action(_("Прервать"), _("Прервать текущий этап калибровки"));
    ActionTweak = action(QStringLiteral("ActionTweak"), QString());
    ActionTweak->setShortcutContext(Qt::WindowShortcut);
    ActionStart = action(_("Старт"), QString());
    ActionStop = action(_("Стоп"), QString());
    ActionWizard = action(_("Мастер"), QString());
    for (QAction* a : {ActionStart, ActionStop, ActionWizard})
        a->setEnabled(false);
    BindWizardButton(ButtonBack, ActionBack);
    BindWizardButton(ButtonForward, ActionNext);
    BindWizardButton(ButtonMeasure, ActionMeasure);
    BindWizardButton(ButtonAbort, ActionAbort);
    // The handlers look up the closure when the action fires, not now. SetEvents can thus be
    // called later or repeatedly, and an empty closure makes the click do nothing.
    connect(ActionBack, &QAction::triggered, this, [this] {
        if (FBack)
            FBack(this);
    });
    connect(ActionNext, &QAction::triggered, this, [this] {
        if (FNext)
            FNext(this);
    });
    connect(ActionAbort, &QAction::triggered, this, [this] {
        if (FAbort)
            FAbort(this);
    });
    connect(ActionTweak, &QAction::triggered, this, [this] {
        if (FTweak)
            FTweak(this);
    });
    connect(ActionMeasure, &QAction::triggered, this, [this] {
        if (FMeasure)
            FMeasure(this);
    });

    SetPictureFile(QString());
    SetTreeVisible(false);
    VisibleMeasure(false);
    ArrangeProgress();
    WizardFormStyler = new TKelFormStyler(this);
    RegisterStyleSubscriber(WizardFormStyler);
    // Subscribing comes after the widgets are built, since SetColorSet uses PanelCaption and
    // ProgressBar without checking them.
    FThemeSubscription.Subscribe();
    TPlainFocusMark::MarkAll(this);
}

// Unregisters the styler while the child widgets still exist; they are destroyed later, in the
// base class destructor.
TCustomWizard::~TCustomWizard() {
    UnregisterStyleSubscriber(WizardFormStyler);
}

// FModal is set only for the duration of the run, and Close() uses it to tell a modal window from
// one that was merely shown.
int TCustomWizard::ShowModal() {
    FModal = true;
    const int r = ShowDialogModal(this);
    FModal = false;
    return r;
}

// Returns whether closing may go on. The action starts as caHide, so a closure that leaves it
// alone agrees; only caNone refuses, and without a closure the answer is yes.
bool TCustomWizard::RunCloseEvent() {
    if (!FCloseEvent)
        return true;
    TCloseAction a = caHide;
    FCloseEvent(this, a);
    return a != caNone;
}

void TCustomWizard::Close() {
    if (FModal) {
        // Calls the base version on purpose: the override is bypassed and the close closure is not
        // asked.
        QDialog::done(1);
        return;
    }
    if (RunCloseEvent())
        hide();
    setResult(1);
}

// Result 1 means accepted and closes without a question. Any other result, such as 2 from Cancel
// or 0 from the title bar's close button by way of reject(), first asks the close closure and
// leaves the window open if it refuses.
void TCustomWizard::done(int result) {
    if (result != 1 && !RunCloseEvent())
        return;
    QDialog::done(result);
}

// Plain Escape acts as Cancel and gives result 2 instead of QDialog's own 0. While Cancel is
// disabled the key is swallowed, so Escape cannot get around AllowCancel(false).
void TCustomWizard::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
        if (ButtonCancel->isEnabled())
            done(2);
        return;
    }
    QDialog::keyPressEvent(e);
}

void TCustomWizard::SetFormCaption(const QString& text) {
    setWindowTitle(text);
}

void TCustomWizard::SetCaption(const QString& text) {
    LabelCaption->setText(text);
}

void TCustomWizard::SetText(const QString& text) {
    LabelText->setText(text);
}

void TCustomWizard::SetSize(int width, int height) {
    resize(width, height);
}

void TCustomWizard::SetHelpID(int id) {
    setProperty("helpContext", id);
}

// Changes the caption only; the button follows through its binding, and Finish still calls the
// same closure as Next.
void TCustomWizard::LastStep(bool last) {
    ActionNext->setText(last ? _("&Готово") : _("&Далее >>"));
}

void TCustomWizard::AllowBack(bool allow) {
    ActionBack->setEnabled(allow);
}

void TCustomWizard::AllowForward(bool allow) {
    ActionNext->setEnabled(allow);
}

void TCustomWizard::AllowMeasure(bool allow) {
    ActionMeasure->setEnabled(allow);
}

void TCustomWizard::AllowCancel(bool allow) {
    ButtonCancel->setEnabled(allow);
}

void TCustomWizard::VisibleMeasure(bool visible) {
    ButtonMeasure->setVisible(visible);
}

void TCustomWizard::VisibleProgress(bool visible) {
    LabelProgress->setVisible(visible);
    ProgressBar->setVisible(visible);
    // The abort button needs both the progress display and the caller's wish, which FAbortWanted
    // remembers while the progress is hidden.
    ButtonAbort->setVisible(visible && FAbortWanted);
}

void TCustomWizard::VisibleProgressAbort(bool visible) {
    FAbortWanted = visible;
    // isHidden() reads the bar's own flag. isVisible() would also be false while the window is not
    // yet shown, and the button would stay hidden if set up beforehand.
    ButtonAbort->setVisible(visible && !ProgressBar->isHidden());
    ArrangeProgress();
}

// Re-lays the row whenever the panel's width changes, as its children are placed by hand and not
// by a layout. The event is still passed on.
bool TCustomWizard::eventFilter(QObject* watched, QEvent* e) {
    if (watched == PanelProgress && e->type() == QEvent::Resize)
        ArrangeProgress();
    return QDialog::eventFilter(watched, e);
}

void TCustomWizard::ArrangeProgress() {
    // The abort button keeps to the right edge (6 pixels in, as designed),
    // whatever the tree leaves of the window's width; the bar ends 5 pixels
    // before it or before the edge.
    ButtonAbort->move(std::max(0, PanelProgress->width() - ButtonAbort->width() - 6), 14);
    // With a panel 596 wide and the 75 pixel button, the button sits at 596 - 75 - 6 = 515 and the
    // bar ends at 510; without the button the bar ends at 591. The lower limits here keep widths
    // positive in a very narrow panel.
    const int right = FAbortWanted ? ButtonAbort->x() - 5 : PanelProgress->width() - 5;
    ProgressBar->setFixedWidth(std::max(10, right - ProgressBar->x()));
    LabelProgress->setFixedWidth(std::max(10, PanelProgress->width()));
}

// An empty second text gives a single check box, otherwise a radio pair. In the pair the first
// text goes to RadioButton2, which stands for true, and the second to RadioButton1, which stands
// for false: with "A" and "B", choosing "A" makes GetCheckBox return true. An empty first text
// leaves RadioButton2's caption as it was.
void TCustomWizard::VisibleCheckBox(bool show, const QString& first, const QString& second) {
    if (show) {
        const bool two = !second.isEmpty();
        if (!first.isEmpty()) {
            RadioButton2->setText(first);
            CheckBox1->setText(first);
        } else {
            CheckBox1->setText(_("Пропустить шаг"));
        }
        if (two)
            RadioButton1->setText(second);
        RadioButton1->setVisible(two);
        RadioButton2->setVisible(two);
        CheckBox1->setVisible(!two);
    }
    PanelCheckBox->setVisible(show);
}

// Sets both forms, so the call works before or after VisibleCheckBox picks one. The radio buttons
// share a parent and are exclusive, so checking one clears the other.
void TCustomWizard::SetCheckBox(bool checked) {
    CheckBox1->setChecked(checked);
    (checked ? RadioButton2 : RadioButton1)->setChecked(true);
}

bool TCustomWizard::GetCheckBox() const {
    // Tells which form is in use by RadioButton2's own hidden flag, which hiding the whole panel
    // does not change. The answer can still be read after VisibleCheckBox(false).
    if (!RadioButton2->isHidden())
        return RadioButton2->isChecked();
    return CheckBox1->isChecked();
}

void TCustomWizard::SetPictureFile(const QString& fileName) {
    QPixmap pm;
    // An empty name, a missing file or one that cannot be loaded collapses the picture panel to
    // zero width, leaving the room to the text.
    if (!fileName.isEmpty() && QFileInfo(fileName).isFile() && pm.load(fileName)) {
        Picture->setPixmap(pm);
        PanelPicture->setFixedWidth(pm.width());
    } else {
        PanelPicture->setFixedWidth(0); // the old picture stays loaded but unseen
    }
}

void TCustomWizard::SetErrorState(bool error) {
    ImageError->setVisible(error);
    ImageHeader->setVisible(!error);
}

// The previous frame is detached, not deleted, and is the caller's again. The current one is a
// child of PanelMain and is destroyed with the wizard unless SetFrame(nullptr) takes it out first.
// It joins no layout, so its position and size are up to the caller.
void TCustomWizard::SetFrame(QWidget* frame) {
    if (frame == FFrame)
        return;
    if (FFrame)
        FFrame->setParent(nullptr);
    if (frame) {
        frame->setParent(PanelMain);
        // Needed because setParent() hides a widget.
        frame->show();
    }
    FFrame = frame;
}

// Translates the key code and modifier bits to Qt's values. For example 0x4074 has key code 0x74,
// which gives Key_F1 + 4 = F5, and the 0x4000 bit adds Ctrl. Digits and capital letters have equal
// codes in Qt and pass unchanged.
void TCustomWizard::SetTweak(int shortcut) {
    const int vk = shortcut & 0xFF;
    int key = 0;
    if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z'))
        key = vk;
    else if (vk >= 0x70 && vk <= 0x87)
        key = Qt::Key_F1 + (vk - 0x70);
    else if (vk == 0x0D)
        key = Qt::Key_Return;
    else if (vk == 0x20)
        key = Qt::Key_Space;
    else if (vk == 0x1B)
        key = Qt::Key_Escape;
    // A key code outside the handled ones, including 0, removes the shortcut.
    if (key == 0) {
        ActionTweak->setShortcut(QKeySequence());
        return;
    }
    int mods = 0;
    if (shortcut & 0x2000)
        mods |= Qt::SHIFT;
    if (shortcut & 0x4000)
        mods |= Qt::CTRL;
    if (shortcut & 0x8000)
        mods |= Qt::ALT;
    ActionTweak->setShortcut(QKeySequence(key | mods));
}

void TCustomWizard::SetTreeVisible(bool visible) {
    PanelLeft->setVisible(visible);
}

void TCustomWizard::SetTreeWidth(int width) {
    PanelLeft->setFixedWidth(std::max(0, width));
}

void TCustomWizard::SetProgress(double fraction) {
    const std::uint32_t now = WizardNow();
    // Written as a negation so that NaN, like zero and negative values, lands here. This branch
    // starts a new run: it sets both ticks and clears the old estimate.
    if (!(fraction > 0)) {
        FStartTick = FLastUpdateTick = now;
        LabelProgress->clear();
        fraction = 0;
    }
    if (fraction > 1)
        fraction = 1;
    // Truncates, so 0.999 shows 99 and the bar is full only at 1.
    ProgressBar->setValue(int(fraction * 100));
    // The unsigned subtraction stays right across a wrap of the tick counter.
    const double elapsed = double(std::uint32_t(now - FStartTick)) * 0.001;
    // The first three seconds give no estimate, and the test on the fraction keeps the division
    // below from dividing by zero.
    if (!(elapsed > 3 && fraction > 0))
        return;
    // Assumes steady speed: a quarter done after 30 seconds gives (1 / 0.25 - 1) * 30 = 90
    // seconds, shown as 1 minute and 30 seconds.
    const double remaining = (1 / fraction - 1) * elapsed;
    // Skips estimates under a second, runs expected to take five seconds or less in total, and
    // updates within a second of the last one. The label then keeps its previous text.
    if (!(remaining >= 1 && remaining + elapsed > 5 && std::uint32_t(now - FLastUpdateTick) > 1000))
        return;
    const long long r = static_cast<long long>(remaining);
    QString text = _("До завершения осталось ");
    if (r / 60 != 0)
        text += QString::number(r / 60) + _(" мин. ");
    text += QLatin1Char(' ') + QString::number(r % 60) + _(" сек.");
    LabelProgress->setText(text);
    FLastUpdateTick = now;
}

// Back, next and close are always replaced, so an empty closure clears them. An empty abort, tweak
// or measure keeps the one set earlier.
void TCustomWizard::SetEvents(const TNotify& back, const TNotify& next, const TCloseEvent& close,
                              const TNotify& abort, const TNotify& tweak, const TNotify& measure) {
    FBack = back;
    FNext = next;
    FCloseEvent = close;
    if (abort)
        FAbort = abort;
    if (tweak)
        FTweak = tweak;
    if (measure)
        FMeasure = measure;
}

void TCustomWizard::SetColorSet(SThemeColorSet set) {
    const auto f = set.Fields();
    const QColor progress = TColorToQColor(f[23]);
    // The palette is copied and one role changed, so the bar's other colours survive; the caption
    // band is treated the same way.
    QPalette pb = ProgressBar->palette();
    pb.setColor(QPalette::Highlight, progress);
    ProgressBar->setPalette(pb);
    QPalette pc = PanelCaption->palette();
    pc.setColor(QPalette::Window, TColorToQColor(f[0]));
    PanelCaption->setPalette(pc);
}
