/*
 * Runs the modal editor of a pulse burst: a list with a check box per pulse, three editors for the
 * values of one pulse, one for the burst period, and buttons for files and rows. Execute loads the
 * caller's pulses into FModel, shows the dialog and writes them back only when it was accepted.
 * The row actions change FModel first and then redraw rows from it, so list row i and pulse i must
 * stay in step. FFilling silences the list's handlers while code writes rows, and SetEditQuietly
 * does the same for the pulse editors. Closing goes through done(), which asks about changes not
 * yet applied.
 */
#include "packet/Packetparams.h"

#include "buttons/KelButton.h"
#include "connect/FormEditItem.h"
#include "controls/KelGroupBox.h"
#include "controls/KelImageList.h"
#include "controls/KelListView.h"
#include "controls/KeyboardMenu.h"
#include "core/AtomicFile.h"
#include "core/KelMessageBox.h"
#include "core/PromptHook.h"
#include "core/Translate.h"
#include "entry/KelNumEdit.h"
#include "text/FormatString.h"
#include "text/NumberText.h"
#include "theme/KelStyleManager.h"
#include "theme/KelStylers.h"

#include <QAction>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QStatusBar>
#include <QVBoxLayout>
#include <cerrno>
#include <cmath>
#include <initializer_list>
#include <iterator>
#include <limits>

namespace {

constexpr int kPacketHelpContext = 77;
// Put into an editor when there is no single value for it: several rows are selected, or a ratio
// or period cannot be derived.
constexpr double kPacketNaN = std::numeric_limits<double>::quiet_NaN();

// Icons of the nine buttons, in the order New, Open, Open and add, Save, Add,
// Apply, Delete, Up, Down.
const char* const kPacketIconTexts[] = {"□", "↑", "⇪", "↓", "+", "✎", "✕", "▲", "▼"};

QPixmap PaintPacketIcon(const QString& text, bool dark) {
    QPixmap pm(32, 32);
    // A new QPixmap has undefined contents, so the corners outside the rounded square must be
    // cleared first.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(dark ? QColor(0x60, 0x66, 0x6E) : QColor(0x9A, 0xA3, 0xAD));
    p.setBrush(dark ? QColor(0x3A, 0x3F, 0x45) : QColor(0xE4, 0xE8, 0xEC));
    p.drawRoundedRect(QRectF(1.5, 1.5, 29, 29), 5, 5);
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(17);
    f.setBold(true);
    p.setFont(f);
    p.setPen(dark ? QColor(0xB0, 0xCB, 0x1E) : QColor(0x1F, 0x5F, 0x9F));
    p.drawText(QRect(0, 0, 32, 32), Qt::AlignCenter, text);
    return pm;
}

// Times and ratios are compared on a 10 ns grid (halves away from zero).
double RoundPacketValue(double v) {
    // 2.34e-7 becomes 23.4, rounds to 23 and comes back as 2.3e-7. NaN stays NaN, so the checks in
    // EditValidate still see it.
    return std::round(v * 1e8) / 1e8;
}

QString PacketMicroseconds(double seconds, const char* picture) {
    return Torvel::FormatFloat(QString::fromLatin1(picture), seconds * 1e6) + _(" мкс");
}

// The ".ppl" file chosen in the open or save dialog, which starts at the last
// file; empty when none was chosen.
QString ChoosePacketFile(QWidget* parent, Torvel::PromptKind kind, const QString& caption,
                         const QString& last) {
    Torvel::PromptRequest r;
    r.kind = kind;
    r.parent = parent;
    r.caption = caption;
    r.filter = QStringLiteral("PPL (*.ppl)");
    r.directory = last;
    // Only the save dialog is given a suffix to complete a typed name with; SaveActionExecute adds
    // one itself if the name still has none.
    if (kind == Torvel::PromptKind::SaveFile)
        r.defaultSuffixes = QStringList{QStringLiteral("ppl")};
    const Torvel::PromptReply reply = Torvel::Prompt(r);
    return reply.files.isEmpty() ? QString() : reply.files.front();
}

// A packet-file message names the file, after the system's reason when there
// is one (an errno of the failed read or write).
QString PacketFileMessage(const QString& text, const QString& path, int error = 0) {
    return text + QLatin1Char('\n') + Torvel::FileFailureText(error, path);
}

// Translates the text itself, so callers pass it untranslated. The limit of 2047 replaces %0,
// which keeps the message right if the constant changes.
QString PacketTooManyText(const char* text) {
    return FormatString(_(text), QString::number(KestPacket::kMaxPacketPulses));
}

} // namespace

// The buttons get no images here: Execute calls SetImagesForTheme before each showing, so the
// theme current at that moment decides.
TPacketParamsForm::TPacketParamsForm(QWidget* owner) : QDialog(owner) {
    setWindowTitle(_("Параметры пачки радиоимпульсов"));
    setMinimumSize(620, 400);
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(11);
    setFont(f);
    PacketFormIL = new TImageList(32, 32, this);
    PacketFormBIL = new TImageList(32, 32, this);
    // Both lists take the icons in the same order, so switching the theme changes the list but not
    // a button's index.
    for (const char* text : kPacketIconTexts) {
        PacketFormIL->Add(PaintPacketIcon(QString::fromUtf8(text), false));
        PacketFormBIL->Add(PaintPacketIcon(QString::fromUtf8(text), true));
    }
    BuildControls();
    PacketParamsFormStyler = new TKelFormStyler(this);
    RegisterStyleSubscriber(PacketParamsFormStyler);
    PacketLV->Loaded();
    resize(840, 520);
}

TPacketParamsForm::~TPacketParamsForm() {
    // The list is a child widget and is deleted by the base class destructor, after FModel is
    // gone. Its handlers capture this, so they are taken off while the form is still whole.
    PacketLV->OnSelectItem = nullptr;
    PacketLV->OnItemChecked = nullptr;
    UnregisterStyleSubscriber(PacketParamsFormStyler);
}

void TPacketParamsForm::BuildControls() {
    // Takes a handler without parameters. The two open actions share OpenActionExecute and differ
    // in its append argument, so they are built by hand below.
    const auto action = [this](const char* caption, const char* hint, void (TPacketParamsForm::*handler)()) {
        auto* a = new QAction(_(caption), this);
        a->setStatusTip(_(hint));
        a->setToolTip(_(hint));
        connect(a, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
        // Adding the action to the form makes its shortcut work while the focus is in a child
        // widget, as Insert for AddAction does.
        addAction(a);
        return a;
    };
    NewAction = action("Новый список", "Создать новый список", &TPacketParamsForm::NewActionExecute);
    OpenAction = new QAction(_("Открыть список"), this);
    OpenAction->setToolTip(_("Открыть список"));
    connect(OpenAction, &QAction::triggered, this, [this] { OpenActionExecute(false); });
    OpenAndAddAction = new QAction(_("Открыть список и добавить к текущему"), this);
    OpenAndAddAction->setToolTip(_("Открыть список и добавить к текущему"));
    connect(OpenAndAddAction, &QAction::triggered, this, [this] { OpenActionExecute(true); });
    SaveAction =
        action("Сохранить список", "Сохранить текущий список", &TPacketParamsForm::SaveActionExecute);
    AddAction = action("Добавить", "Добавить сегмент в список", &TPacketParamsForm::AddActionExecute);
    AddAction->setShortcut(QKeySequence(Qt::Key_Insert));
    EditAction = action("Применить", "Применить изменения для выделенного сегмента списка",
                        &TPacketParamsForm::EditActionExecute);
    DeleteAction =
        action("Удалить", "Удалить выбранный сегмент из списка", &TPacketParamsForm::DeleteActionExecute);
    UpAction =
        action("Переместить вверх", "Поднять сегмент на одну строку", &TPacketParamsForm::UpActionExecute);
    DownAction =
        action("Переместить вниз", "Опустить сегмент на одну строку", &TPacketParamsForm::DownActionExecute);
    SelAllAction = action("Выделить все", "Установить выделение для всех сегментов списка",
                          &TPacketParamsForm::SelAllActionExecute);
    DeselAllAction = action("Снять выделение", "Снять выделение для всех сегментов списка",
                            &TPacketParamsForm::DeselAllActionExecute);

    PacketPopup = new TKelPopupMenu(this);
    for (QAction* a : {NewAction, OpenAction, SaveAction}) // all but "open and add"
        PacketPopup->addAction(a);
    PacketPopup->addSeparator();
    for (QAction* a : {AddAction, EditAction, DeleteAction})
        PacketPopup->addAction(a);
    PacketPopup->addSeparator();
    for (QAction* a : {UpAction, DownAction})
        PacketPopup->addAction(a);
    PacketPopup->addSeparator();
    for (QAction* a : {SelAllAction, DeselAllAction})
        PacketPopup->addAction(a);

    PacketLV = new TKelListView(this);
    PacketLV->SetCheckboxes(true);
    PacketLV->SetGridLines(true);
    // The selected row has to stay visible while the focus is in the pulse editors, because
    // EditAction writes their values into that row.
    PacketLV->SetHideSelection(false);
    PacketLV->setSelectionMode(QAbstractItemView::ExtendedSelection);
    PacketLV->setSelectionBehavior(QAbstractItemView::SelectRows);
    PacketLV->setEditTriggers(QAbstractItemView::NoEditTriggers);
    PacketLV->AddColumn(_("№"), 60);
    PacketLV->AddColumn(_("Длительность импульса"), 150, Qt::AlignCenter);
    PacketLV->AddColumn(_("Период повторения"), 150, Qt::AlignCenter);
    PacketLV->AddColumn(_("Скважность"), 100, Qt::AlignCenter);
    PacketLV->SetColumnAutoSize(3, true);
    PacketLV->header()->setStretchLastSection(true);
    PacketLV->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(PacketLV, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { PacketPopup->popup(PacketLV->viewport()->mapToGlobal(pos)); });
    // Shift+F10 and the menu key open it under the current row.
    TKeyboardMenu::InstallUnderCurrentRow(PacketLV);
    // While rows are being rebuilt the list and FModel may differ in length, and each selection
    // change would reload the editors, so such events are dropped.
    PacketLV->OnSelectItem = [this](TKelListView*, QTreeWidgetItem* item, bool selected) {
        if (!FFilling)
            PacketLVSelectItem(item, selected);
    };
    // A tick set by the user goes straight into the model, as only enabled pulses count in the
    // total. SetRow sets ticks too; without the FFilling test these would mark an untouched packet
    // as changed.
    PacketLV->OnItemChecked = [this](TKelListView*, QTreeWidgetItem* item) {
        if (FFilling)
            return;
        const int row = PacketLV->RowOf(item);
        FModel.SetEnabled(row, PacketLV->Checked(row));
        FModified = true;
        UpdateSummary();
    };
    PacketLV->OnKeyDown = [this](TKelListView*, int& key, Qt::KeyboardModifiers shift) {
        if (key == Qt::Key_A && (shift & Qt::ControlModifier)) {
            PacketLV->selectAll();
            key = 0;
        } else if (key == Qt::Key_Delete) {
            // Going through the action rather than its handler respects its state: trigger() does
            // nothing while the action is disabled, that is, with no row selected.
            DeleteAction->trigger();
            key = 0;
        }
    };

    const auto num = [](QWidget* host, const char* caption, const char* hint, const char* units, double value,
                        double min, double max) {
        auto* e = new TKelNumEdit(host);
        e->SetCaption(_(caption));
        e->setToolTip(_(hint));
        e->SetAccuracy(-12);
        e->SetUnits(*units ? _(units) : QString());
        e->SetMinValue(min);
        e->SetMaxValue(max);
        e->SetValue(value);
        e->SetDrawBorder(true);
        e->setFixedHeight(49);
        e->setFixedWidth(180);
        e->setProperty("helpContext", kPacketHelpContext);
        return e;
    };
    PulseParamsGB = new TKelGroupBox(this);
    PulseParamsGB->SetCaption(_("Параметры импульса"));
    // These ranges equal the defaults of SPacketLimits and hold until SetLimits replaces them. The
    // starting values agree with each other (4e-6 / 2e-6 = 2), but Execute overwrites them through
    // PacketLVSelectItem.
    TauEdit = num(PulseParamsGB, "Длительность импульса", "Значение длительности импульса в сегменте", "с",
                  2e-6, 2e-8, 40);
    PeriodEdit = num(PulseParamsGB, "Период повторения", "Значение периода следования импульса  в сегменте",
                     "с", 4e-6, 4e-8, 40);
    QEdit =
        num(PulseParamsGB, "Скважность", "Значение скважности импульса в сегменте", "", 2, 1, 4000000000.0);
    QEdit->Model().SetAllowStepChange(false);
    PeriodPacketEdit = num(this, "Период повторения пачки", "Значение периода повторения пачки импульсов",
                           "с", 4e-6, 4e-8, 40);
    PeriodPacketEdit->setFixedWidth(240);
    // Each change goes to EditChange, which derives the dependent value at once and corrects
    // nothing. Validation and leaving the editor go to EditValidate, which pulls values into
    // range. The burst period editor has no such correction, only the check against the total.
    for (TKelNumEdit* e : {TauEdit, PeriodEdit, QEdit}) {
        e->OnChange = [this](QObject* s) { EditChange(s); };
        e->OnValidate = [this](QObject* s) { EditValidate(s); };
        e->OnExit = [this](QObject* s) { EditValidate(s); };
    }
    PeriodPacketEdit->OnChange = [this](QObject*) { PeriodPacketEditChange(); };

    const auto button = [](QWidget* host, QAction* a) {
        auto* b = new TKelButton(host);
        b->SetAction(a);
        b->setToolTip(a->toolTip());
        // The caption is cleared after SetAction so that a text taken from the action does not
        // appear beside the icon.
        b->SetCaption(QString());
        b->setFixedSize(40, 40);
        return b;
    };
    NewB = button(this, NewAction);
    OpenB = button(this, OpenAction);
    OpenAddB = button(this, OpenAndAddAction);
    SaveB = button(this, SaveAction);
    AddLineB = button(PulseParamsGB, AddAction);
    EditLineB = button(PulseParamsGB, EditAction);
    DelLineB = button(PulseParamsGB, DeleteAction);
    UpLineB = button(PulseParamsGB, UpAction);
    DowmLineB = button(PulseParamsGB, DownAction);

    OkButton = new TKelButton(this);
    OkButton->SetCaption(_("ОК"));
    OkButton->SetDrawBorder(true);
    // Not the default button: Enter in an editor validates the value typed
    // there and must not close the editor.
    OkButton->setFixedSize(90, 30);
    // OkButtonClick clears FModified when it accepts, so the done() that follows closes without
    // asking. With a burst period that is too short it has shown the error, and the dialog stays
    // open.
    OkButton->OnClick = [this](QObject*) {
        OkButtonClick();
        if (!FPeriodTooShort)
            done(QDialog::Accepted);
    };
    CancelButton = new TKelButton(this);
    CancelButton->SetCaption(_("Отмена"));
    CancelButton->SetDrawBorder(true);
    CancelButton->SetCancel(true);
    CancelButton->SetModalResult(2); // Cancel; closes through done() and its question
    CancelButton->setFixedSize(90, 30);
    for (QWidget* w : {static_cast<QWidget*>(PacketLV), static_cast<QWidget*>(OkButton),
                       static_cast<QWidget*>(CancelButton)})
        w->setProperty("helpContext", kPacketHelpContext);

    Status = new QStatusBar(this);
    Status->setSizeGripEnabled(false);
    for (int i = 0; i < 2; ++i) {
        StatusPanels[i] = new QLabel(Status);
        StatusPanels[i]->setMinimumWidth(i == 0 ? 250 : 200);
        Status->addWidget(StatusPanels[i]);
    }

    auto* files = new QHBoxLayout;
    for (TKelButton* b : {NewB, OpenB, OpenAddB, SaveB})
        files->addWidget(b);
    files->addStretch();
    auto* pulse = new QHBoxLayout(PulseParamsGB);
    pulse->setContentsMargins(8, 22, 8, 8);
    for (TKelNumEdit* e : {TauEdit, PeriodEdit, QEdit})
        pulse->addWidget(e);
    pulse->addStretch();
    for (TKelButton* b : {AddLineB, EditLineB, DelLineB, UpLineB, DowmLineB})
        pulse->addWidget(b);
    PulseParamsGB->setMinimumHeight(85);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(PeriodPacketEdit, 1);
    bottom->addStretch(1);
    bottom->addWidget(OkButton);
    bottom->addWidget(CancelButton);
    auto* all = new QVBoxLayout(this);
    all->setContentsMargins(6, 6, 6, 0);
    all->addLayout(files);
    all->addWidget(PacketLV, 1);
    all->addWidget(PulseParamsGB);
    all->addLayout(bottom);
    all->addWidget(Status);
    // Tab goes in reading order: the file buttons, the list, a pulse's
    // values and the row buttons after them (a pulse typed is added next),
    // the burst period, OK and Отмена.
    const std::initializer_list<QWidget*> order = {
        NewB,     OpenB,     OpenAddB, SaveB,   PacketLV,  TauEdit,          PeriodEdit, QEdit,
        AddLineB, EditLineB, DelLineB, UpLineB, DowmLineB, PeriodPacketEdit, OkButton,   CancelButton};
    // setTabOrder links two widgets at a time, so the 16 widgets need 15 calls and the loop stops
    // one before the end.
    for (auto it = order.begin(); std::next(it) != order.end(); ++it)
        setTabOrder(*it, *std::next(it));
    // Never narrower than the pulse editors and the row buttons side by side
    // (the 620 x 400 of the design is too narrow for them).
    setMinimumSize(minimumSize().expandedTo(all->minimumSize()));
}

// pulses and period are both input and output and keep their values when the dialog is not
// accepted. minDuration is the shortest pulse EditValidate lets stand and does not change the
// editors' own ranges.
void TPacketParamsForm::Execute(std::vector<SPulse>& pulses, double& period, double minDuration,
                                bool& accepted) {
    // The flags are cleared on each call, so a form executed again does not carry over the last
    // answer.
    FAccepted = FModified = FPulseInvalid = false;
    FMinDuration = minDuration;
    // The model is filled first: RefillList draws its pulses and UpdateSummary reads its total.
    FModel.Reset(pulses, period);
    RefillList();
    // A change reported by this editor sets FModified, which would make an untouched packet ask on
    // closing, hence the blocked setter.
    PeriodPacketEdit->BlockedSetValue(period, true);
    PacketLVSelectItem(nullptr, false);
    UpdateSummary();
    SetImagesForTheme();
    ShowDialogModal(this);
    // FAccepted decides, not the dialog's result: answering Yes to the question on closing accepts
    // the packet even when the close began with CancelButton.
    accepted = FAccepted;
    if (accepted) {
        pulses = FModel.Pulses();
        // Taken from the editor, because the form does not pass edits of the burst period to
        // FModel; FModel.Period() still holds the value given at the start.
        period = PeriodPacketEdit->GetValue();
    }
}

// The limits are stored nowhere but in the editors, and Limits() reads them back to check opened
// files, so typed and loaded pulses share one range. The ranges of the ratio and the burst period
// stay as built.
void TPacketParamsForm::SetLimits(double minDuration, double maxDuration, double minPeriod,
                                  double maxPeriod) {
    PeriodEdit->SetMaxValue(maxPeriod);
    PeriodEdit->SetMinValue(minPeriod);
    TauEdit->SetMaxValue(maxDuration);
    TauEdit->SetMinValue(minDuration);
}

KestPacket::SPacketLimits TPacketParamsForm::Limits() const {
    // The values are matched by position, so their order must follow the fields of SPacketLimits.
    return {TauEdit->MinValue(), TauEdit->MaxValue(), PeriodEdit->MinValue(), PeriodEdit->MaxValue()};
}

void TPacketParamsForm::SetImagesForTheme() {
    // ktDark stands if the call below leaves the variable as it is.
    EKelTheme theme = ktDark;
    GetCurrentKelTheme(theme);
    TImageList* list = theme == ktDark ? PacketFormBIL : PacketFormIL;
    int index = 0;
    // The buttons must be listed in the order of kPacketIconTexts, since the position here is the
    // image index.
    for (TKelButton* b : {NewB, OpenB, OpenAddB, SaveB, AddLineB, EditLineB, DelLineB, UpLineB, DowmLineB}) {
        b->SetImageList(list);
        b->SetImageIndex(index++);
    }
}

// Writes a pulse into a list row; a negative row appends a new one, and a row past the end is
// ignored. The first column is the row number counted from 1, so it has to be rewritten when a
// pulse changes its place.
void TPacketParamsForm::SetRow(int row, const SPulse& pulse) {
    if (row >= PacketLV->ItemCount())
        return;
    const QStringList texts = {PacketMicroseconds(pulse.Tau, "0.#########"),
                               PacketMicroseconds(pulse.Period, "0.#########"),
                               Torvel::FormatFloat(QStringLiteral("0.#########"), pulse.Q)};
    // The earlier value is restored instead of false, because RefillList and OpenActionExecute
    // call this in a loop with the flag already set and need it to stay set until their last row.
    const bool filling = FFilling;
    FFilling = true;
    if (row < 0) {
        PacketLV->AddItem(QString::number(PacketLV->ItemCount() + 1), texts);
        row = PacketLV->ItemCount() - 1;
    } else {
        QTreeWidgetItem* item = PacketLV->Item(row);
        item->setText(0, QString::number(row + 1));
        TKelListView::SetSubItems(item, texts);
    }
    PacketLV->SetChecked(row, pulse.Enabled);
    FFilling = filling;
}

// Rebuilding drops the selection, and with FFilling set the selection handler does not run.
// Callers therefore select a row or refresh the editors and actions themselves afterwards.
void TPacketParamsForm::RefillList() {
    FFilling = true;
    PacketLV->BeginUpdate();
    PacketLV->Clear();
    for (const SPulse& p : FModel.Pulses())
        SetRow(-1, p);
    PacketLV->EndUpdate();
    FFilling = false;
}

// Without unhooking OnChange, a value set by code would run EditChange, which sets another editor
// in turn. The handler put back is EditChange, so this suits the three pulse editors but not
// PeriodPacketEdit, which has its own. A disabled editor is left alone.
void TPacketParamsForm::SetEditQuietly(TKelNumEdit* editor, double value) {
    if (!editor->isEnabled())
        return;
    editor->OnChange = nullptr;
    editor->SetValue(value);
    editor->OnChange = [this](QObject* s) { EditChange(s); };
}

std::vector<int> TPacketParamsForm::SelectedRows() const {
    std::vector<int> rows;
    for (int i = 0; i < PacketLV->ItemCount(); ++i)
        if (PacketLV->Selected(i))
            rows.push_back(i);
    return rows;
}

// Selecting the row runs the selection handler, which loads the pulse into the editors, so the
// model must already hold it. A row out of range only clears the selection.
void TPacketParamsForm::SelectOnly(int row) {
    PacketLV->clearSelection();
    if (row >= 0 && row < PacketLV->ItemCount()) {
        PacketLV->setCurrentItem(PacketLV->Item(row));
        PacketLV->SetSelected(row, true);
    }
}

// Fills the editors to match the selection: one row gives its values, several give NaN, and a
// deselected or null item gives the values for a new pulse. Execute, NewActionExecute and
// DeleteActionExecute call it with null to get that last case.
void TPacketParamsForm::PacketLVSelectItem(QTreeWidgetItem* item, bool selected) {
    if (item && selected) {
        const std::vector<int> rows = SelectedRows();
        const auto& pulses = FModel.Pulses();
        if (rows.size() == 1 && std::size_t(rows[0]) < pulses.size()) {
            // The ratio shown is worked out from the two times, not read from p.Q, so it agrees
            // with them whatever ratio the pulse carries: 1e-5 / 1e-6 shows 10.
            const SPulse& p = pulses[std::size_t(rows[0])];
            SetEditQuietly(TauEdit, p.Tau);
            SetEditQuietly(PeriodEdit, p.Period);
            // A pulse of duration 0 (only from a file) has no ratio to show.
            SetEditQuietly(QEdit, p.Tau != 0 ? p.Period / p.Tau : kPacketNaN);
        } else {
            for (TKelNumEdit* e : {TauEdit, PeriodEdit, QEdit})
                SetEditQuietly(e, kPacketNaN);
        }
    } else {
        // The same values as DefaultPacketPulse, so the two places have to be changed together.
        SetEditQuietly(TauEdit, 1e-6);
        SetEditQuietly(PeriodEdit, 1e-5);
        SetEditQuietly(QEdit, 10);
    }
    UpdateActions();
}

// Applying and moving need exactly one selected row, deleting at least one. Up stays enabled on
// the first row and Down on the last; the model refuses the move there and nothing changes.
void TPacketParamsForm::UpdateActions() {
    const bool rows = PacketLV->ItemCount() > 0;
    const int selected = int(SelectedRows().size());
    for (QAction* a : {NewAction, SaveAction, SelAllAction, DeselAllAction})
        a->setEnabled(rows);
    for (QAction* a : {EditAction, UpAction, DownAction})
        a->setEnabled(selected == 1);
    DeleteAction->setEnabled(selected > 0);
}

// Keeps ratio = period / duration while the user types. A new duration or period changes the
// ratio, and a new ratio changes the period: 2e-6 and 4e-6 give 2, and typing 5 then gives a
// period of 1e-5. A result that makes no sense sets FPulseInvalid, which blocks adding and
// applying.
void TPacketParamsForm::EditChange(QObject* sender) {
    if (!TauEdit || !PeriodEdit || !QEdit)
        return;
    const double tau = TauEdit->GetValue();
    const double t = PeriodEdit->GetValue();
    const double q = QEdit->GetValue();
    if ((sender == TauEdit || sender == PeriodEdit) && tau != 0) {
        // A NaN period fails the comparison as well. A duration of 0 does not get here, which
        // keeps the division away from zero.
        const bool ok = !std::isnan(tau) && t / tau > 1;
        FPulseInvalid = !ok;
        SetEditQuietly(QEdit, ok ? t / tau : kPacketNaN);
    } else if (sender == QEdit) {
        const bool ok = !std::isnan(q) && q >= 1;
        FPulseInvalid = !ok;
        SetEditQuietly(PeriodEdit, ok ? tau * q : kPacketNaN);
    }
}

// Corrects values rather than refusing them. With a minimum of 2e-8, a duration of 1.4e-8 rounds
// to 1e-8 and is raised to 2e-8; a period of 3e-8 is raised to 4e-8, twice the minimum, and the
// ratio becomes 2.
void TPacketParamsForm::EditValidate(QObject* sender) {
    double tau = RoundPacketValue(TauEdit->GetValue());
    double t = RoundPacketValue(PeriodEdit->GetValue());
    double q = RoundPacketValue(QEdit->GetValue());
    if ((sender == TauEdit || sender == PeriodEdit) && tau != 0) {
        if (tau < FMinDuration) {
            tau = FMinDuration;
            if (tau != TauEdit->GetValue())
                SetEditQuietly(TauEdit, tau);
        }
        if (t < 2 * FMinDuration)
            t = 2 * FMinDuration;
        // Comes after the duration is settled, because a raised duration can overtake the period.
        if (t < tau)
            t = tau;
        if (t != PeriodEdit->GetValue())
            SetEditQuietly(PeriodEdit, t);
        SetEditQuietly(QEdit, std::isnan(tau) ? kPacketNaN : t / tau);
    } else if (sender == QEdit) {
        if (q <= 1) {
            // The smallest ratio put in leaves a pause of one minimum duration: for 1e-6 and a
            // minimum of 2e-8 it is 1.02, and the period becomes 1.02e-6.
            q = (tau + FMinDuration) / tau;
            SetEditQuietly(QEdit, q);
        }
        SetEditQuietly(PeriodEdit, tau * q);
    }
    FPulseInvalid = false;
}

// The burst period counts as a change at once. Typing in the pulse editors does not, since those
// values reach the packet only when added or applied.
void TPacketParamsForm::PeriodPacketEditChange() {
    FModified = true;
    PeriodCheck();
}

// Compares the period now in the editor with the model's total, so it must run after either of
// them changes. OkButton and the question on closing go by the flag set here.
void TPacketParamsForm::PeriodCheck() {
    FPeriodTooShort = KestPacket::PacketPeriodTooShort(PeriodPacketEdit->GetValue(), FModel.TotalDuration());
    PeriodPacketEdit->SetComponentState(FPeriodTooShort ? csError : csNormal);
    StatusPanels[1]->setText(FPeriodTooShort ? _("Период повторения меньше общей длительности пачки")
                                             : QString());
}

// Call it after a change to the pulses' periods, their number or their ticks, once the model is up
// to date; moving a pulse leaves the total as it was.
void TPacketParamsForm::UpdateSummary() {
    PeriodCheck();
    StatusPanels[0]->setText(_("Общая длительность пачки: ") +
                             PacketMicroseconds(FModel.TotalDuration(), "0.############"));
}

void TPacketParamsForm::AddActionExecute() {
    if (FPulseInvalid) {
        KelMessageBox(this, _("Параметры импульса некорректны"), _("Ошибка"), MB_OK | MB_ICONERROR);
        return;
    }
    // The instrument takes no longer train: a pulse past it is refused here.
    if (FModel.Full()) {
        KelMessageBox(this, PacketTooManyText("В пачке не может быть больше %0 импульсов."), _("Ошибка"),
                      MB_OK | MB_ICONERROR);
        return;
    }
    SPulse p;
    p.Tau = TauEdit->GetValue();
    p.Period = PeriodEdit->GetValue();
    p.Q = QEdit->GetValue();
    p.Enabled = true;
    // The model comes first: SelectOnly below fires the selection handler, which looks up the new
    // row's pulse in FModel.
    FModel.Add(p);
    SetRow(-1, p);
    FModified = true;
    SelectOnly(PacketLV->ItemCount() - 1);
    UpdateSummary();
}

void TPacketParamsForm::EditActionExecute() {
    const std::vector<int> rows = SelectedRows();
    if (rows.size() != 1)
        return;
    if (FPulseInvalid) {
        KelMessageBox(this, _("Параметры импульса некорректны"), _("Ошибка"), MB_OK | MB_ICONERROR);
        return;
    }
    FModel.Edit(rows[0], TauEdit->GetValue(), PeriodEdit->GetValue(), QEdit->GetValue());
    // The row is drawn from the model's pulse, not from the editors, because Edit keeps the
    // enabled flag and the editors do not know it.
    SetRow(rows[0], FModel.Pulses()[std::size_t(rows[0])]);
    FModified = true;
    UpdateSummary();
}

void TPacketParamsForm::DeleteActionExecute() {
    const std::vector<int> rows = SelectedRows();
    if (rows.empty())
        return;
    const int next = FModel.Delete(rows);
    // The whole list is rebuilt, as the numbers of the rows below a deleted one change.
    RefillList();
    FModified = true;
    // A row to select loads its own values into the editors; with an empty packet nothing would be
    // selected, so the values for a new pulse are set by hand.
    if (next >= 0)
        SelectOnly(next);
    else
        PacketLVSelectItem(nullptr, false);
    UpdateSummary();
}

void TPacketParamsForm::UpActionExecute() {
    const std::vector<int> rows = SelectedRows();
    if (rows.size() != 1 || !FModel.MoveUp(rows[0]))
        return;
    // Starts at the upper of the two swapped rows: moving row 3 up rewrites from row 2. SetRow
    // carries the ticks along with the pulses and keeps the check handler quiet.
    for (int i = rows[0] - 1; i < PacketLV->ItemCount(); ++i)
        SetRow(i, FModel.Pulses()[std::size_t(i)]);
    SelectOnly(rows[0] - 1);
    FModified = true;
}

void TPacketParamsForm::DownActionExecute() {
    const std::vector<int> rows = SelectedRows();
    if (rows.size() != 1 || !FModel.MoveDown(rows[0]))
        return;
    for (int i = rows[0]; i < PacketLV->ItemCount(); ++i)
        SetRow(i, FModel.Pulses()[std::size_t(i)]);
    // The selection follows the moved pulse, so pressing the button again carries the same pulse
    // further.
    SelectOnly(rows[0] + 1);
    FModified = true;
}

// Ticks the check boxes, that is, enables all pulses, and does not select rows; Ctrl+A in the list
// does that.
void TPacketParamsForm::SelAllActionExecute() {
    SetAllEnabled(true);
}

void TPacketParamsForm::DeselAllActionExecute() {
    SetAllEnabled(false);
}

void TPacketParamsForm::SetAllEnabled(bool enabled) {
    FModel.SetAllEnabled(enabled);
    RefillList();
    FModified = true;
    UpdateSummary();
    // The rebuild dropped the selection silently, so the actions that need a selected row must be
    // disabled here.
    UpdateActions();
}

// True when the packet may be thrown away: nothing has changed, or the user confirmed with OK. Any
// other answer keeps it.
bool TPacketParamsForm::ConfirmDiscard() {
    return !FModified || KelMessageBox(this, _("Все несохраненные данные будут стерты!\nПродолжить?"),
                                       _("Внимание"), MB_OKCANCEL | MB_ICONWARNING) == IDOK;
}

void TPacketParamsForm::NewActionExecute() {
    if (!ConfirmDiscard())
        return;
    FModel.Clear();
    RefillList();
    // An emptied packet counts as unchanged: until something else changes, closing asks nothing
    // and only OkButton hands the empty list to the caller.
    FModified = false;
    PacketLVSelectItem(nullptr, false);
    UpdateSummary();
}

// Appending discards nothing, so only replacing the packet asks first.
void TPacketParamsForm::OpenActionExecute(bool append) {
    if (!append && !ConfirmDiscard())
        return;
    const QString chosen =
        ChoosePacketFile(this, Torvel::PromptKind::OpenFile, _("Открыть файл списка"), FFileName);
    if (chosen.isEmpty())
        return;
    // Remembered before reading, so the next dialog starts at this file even if it is refused.
    FFileName = chosen;
    // Where the new rows begin: appending two pulses to three rows draws pulses 3 and 4 only,
    // while replacing draws from 0.
    const int before = append ? PacketLV->ItemCount() : 0;
    // A file may hold anything: only pulses the editors could hold are taken.
    const KestPacket::SPacketFileCheck check = FModel.Open(FFileName, append, Limits());
    // A refused file left the model as it was, so the list needs no redraw. A file that is
    // unreadable or too large keeps the general text, and check.Error adds the system's reason.
    if (check.Status != KestPacket::SPacketFileCheck::Read) {
        QString text = _("Не удалось открыть файл списка.");
        if (check.Status == KestPacket::SPacketFileCheck::NotText)
            text = _("Файл списка не загружен: это не текстовый файл.");
        else if (check.Status == KestPacket::SPacketFileCheck::OutOfLimits)
            text = FormatString(_("Файл списка не загружен: значения в строке %0 вне допустимых пределов."),
                                QString::number(check.Line));
        else if (check.Status == KestPacket::SPacketFileCheck::TooMany)
            text = PacketTooManyText("Файл списка не загружен: в пачке не может быть больше %0 импульсов.");
        KelMessageBox(this, PacketFileMessage(text, FFileName, check.Error), _("Ошибка"),
                      MB_OK | MB_ICONERROR);
        return;
    }
    FModified = false;
    FFilling = true;
    PacketLV->BeginUpdate();
    if (!append)
        PacketLV->Clear();
    const auto& pulses = FModel.Pulses();
    for (std::size_t i = std::size_t(before); i < pulses.size(); ++i)
        SetRow(-1, pulses[i]);
    PacketLV->EndUpdate();
    FFilling = false;
    UpdateSummary();
    // Adding and clearing rows under FFilling did not run the selection handler, which would
    // otherwise have done this.
    UpdateActions();
}

void TPacketParamsForm::SaveActionExecute() {
    const QString chosen =
        ChoosePacketFile(this, Torvel::PromptKind::SaveFile, _("Сохранить файл списка"), FFileName);
    if (chosen.isEmpty())
        return;
    FFileName = chosen;
    // A name such as "burst" becomes "burst.ppl"; one that already has an extension keeps it.
    if (QFileInfo(FFileName).suffix().isEmpty())
        FFileName += QStringLiteral(".ppl");
    // A failed save keeps the mark, so closing still asks.
    QString failed = FFileName;
    if (!FModel.Save(FFileName, &failed)) {
        // errno is copied at once, because translating and showing the message may overwrite it.
        // The path starts as the chosen file, so the message names one even if Save sets nothing.
        const int error = errno;
        KelMessageBox(this, PacketFileMessage(_("Не удалось сохранить файл списка."), failed, error),
                      _("Ошибка"), MB_OK | MB_ICONERROR);
        return;
    }
    FModified = false;
}

void TPacketParamsForm::OkButtonClick() {
    FAccepted = !FPeriodTooShort;
    if (FAccepted)
        FModified = false;
    else
        KelMessageBox(this, _("Период повторения пачки меньше общей длительности пачки"), _("Ошибка"),
                      MB_OK | MB_ICONERROR);
}

// Tells whether the dialog may close. Yes accepts the packet as OkButton does, No closes without
// accepting, and any other answer keeps the dialog open.
bool TPacketParamsForm::FormCloseQuery() {
    if (!FModified)
        return true;
    switch (KelMessageBox(this, _("Список был изменен. Применить изменения?"), _("Внимание"),
                          MB_YESNOCANCEL | MB_ICONWARNING)) {
    case IDYES:
        // The same condition as for OkButton; without it, answering Yes would hand the caller a
        // burst period that is too short.
        if (FPeriodTooShort) {
            KelMessageBox(this, _("Период повторения пачки меньше общей длительности пачки"), _("Ошибка"),
                          MB_OK | MB_ICONERROR);
            return false;
        }
        FAccepted = true;
        FModified = false;
        return true;
    case IDNO:
        FAccepted = false;
        return true;
    default:
        return false;
    }
}

// QDialog's accept() and reject() both end here, so Escape and the window's close button get the
// question too. Returning without calling the base class keeps the dialog open.
void TPacketParamsForm::done(int result) {
    if (!FormCloseQuery())
        return;
    QDialog::done(result);
}
