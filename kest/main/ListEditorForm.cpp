/*
 * Modal dialog that edits one list segment as a frequency group and a power group. Execute loads
 * the segment, shows the dialog and writes the editors back on acceptance. In between, Change
 * passes an edit to Couple or ChangePoints, which apply the coupling rules and write the other
 * editors. FValues is the baseline for those rules; StoreValues refreshes it when an entry is
 * validated, a mode is switched or a segment is loaded. SetEditorValue and StoreValues both skip
 * disabled editors, so a group must be enabled before its values are set.
 */
#include "main/ListEditorForm.h"

#include "buttons/KelButton.h"
#include "connect/FormEditItem.h"
#include "controls/KelComboBox.h"
#include "theme/KelShader.h"
#include "core/Translate.h"
#include "entry/KelNumEdit.h"
#include "gui/GuiLibrary.h"
#include "list/ListPoints.h"
#include "list/SweepCoupling.h"
#include "theme/KelStyleManager.h"
#include "theme/KelStylers.h"

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <span>
#include <vector>

namespace {

constexpr int kListEditorRow = 49;
constexpr int kListEditorWidth = 275;
// Index of each group's start in FEditors and FValues; stop, centre and span follow at +1, +2 and
// +3. Index 4, between the groups, is the number of points.
constexpr int kFreqGroup = 0;
constexpr int kPowGroup = 5;
constexpr int kListEditorHelpContext = 69;

TKelNumEdit* ListEditorNum(QWidget* parent, int top, const QString& caption, const QString& hint,
                           const QString& units, double value, double min, double max, double step,
                           int accuracy) {
    auto* e = new TKelNumEdit(parent);
    e->setGeometry(4, top, kListEditorWidth, kListEditorRow);
    e->SetDrawBorder(true);
    e->SetCaption(caption);
    e->setToolTip(hint);
    e->SetAccuracy(accuracy);
    e->SetMinValue(min);
    e->SetMaxValue(max);
    e->SetIncrement(step);
    e->SetUnits(units);
    e->BlockedSetValue(value, true);
    e->setProperty("helpContext", kListEditorHelpContext);
    return e;
}

TKelComboBox* ListEditorChoice(QWidget* parent, int top, const QString& caption, const QString& hint,
                               const QStringList& items) {
    auto* c = new TKelComboBox(parent);
    c->setGeometry(4, top, kListEditorWidth, kListEditorRow);
    c->SetDrawBorder(true);
    c->SetCaption(caption);
    c->setToolTip(hint);
    c->SetItems(items);
    c->SetItemIndex(-1);
    c->setProperty("helpContext", kListEditorHelpContext);
    return c;
}

} // namespace

TListEditorForm::TListEditorForm(QWidget* owner) : QDialog(owner) {
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setWindowTitle(_("Редактор списка"));
    setFixedSize(571, 379);
    setFont(QFont(GetBaseFontName()));
    // On a screen smaller than the dialog (a large scale on a small screen)
    // the dialog is fitted to the screen and scrolls over its controls,
    // which keep their places and sizes, where they had been cut at its
    // edge; with room no scroll bar shows. Tab brings each control into view.
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("ListEditorScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus);
    auto* content = new QWidget;
    // size() is the fixed size set above, so this must come after it. The content is made without
    // a parent because setWidget takes ownership of it.
    content->setFixedSize(size());
    scroll->setWidget(content);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);

    const QStringList valueItems{_("Фиксированное"), _("Диапазон")};
    const QString hz = _("Гц"), dbm = _("дБм");
    FreqShader = new TKelShader(content);
    FreqShader->setGeometry(4, 4, kListEditorWidth + 8, 322);
    FreqLabel = new QLabel(_("Частота"), FreqShader);
    FreqLabel->setGeometry(8, 2, kListEditorWidth, 18);
    FreqValRG = ListEditorChoice(FreqShader, 22, _("Значение"),
                                 _("Выбор задания фиксированного значения или диапазона частот"), valueItems);
    edtStart = ListEditorNum(FreqShader, 22 + kListEditorRow, _("Старт"),
                             _("Начальное значение диапазона частот"), hz, 5e6, 5e6, 6e9, 1e6, -2);
    edtStop = ListEditorNum(FreqShader, 22 + 2 * kListEditorRow, _("Стоп"),
                            _("Конечное значение диапазона частот"), hz, 6e9, 5e6, 6e9, 1e6, -2);
    edtCenter = ListEditorNum(FreqShader, 22 + 3 * kListEditorRow, _("Центр"),
                              _("Фиксированное или центральное значение диапазона частот"), hz, 2997.5e6, 5e6,
                              6e9, 1e6, -2);
    edtSpan = ListEditorNum(FreqShader, 22 + 4 * kListEditorRow, _("Полоса"),
                            _("Значение  полосы диапазона частот"), hz, 5995e6, 0, 6e9, 1e6, -2);
    LinLogRG = ListEditorChoice(FreqShader, 22 + 5 * kListEditorRow, _("Тип развертки"),
                                _("Тип развертки по частоте"), {_("Линейный"), _("Логарифмический")});
    for (TKelNumEdit* e : {edtStart, edtStop, edtCenter, edtSpan}) {
        e->SetUseFSM(true);
        e->SetFSM(6);
    }

    PowShader = new TKelShader(content);
    PowShader->setGeometry(kListEditorWidth + 16, 4, kListEditorWidth + 8, 322);
    PowLabel = new QLabel(_("Мощность"), PowShader);
    PowLabel->setGeometry(8, 2, kListEditorWidth, 18);
    PowValRG =
        ListEditorChoice(PowShader, 22, _("Значение"),
                         _("Выбор задания фиксированного значения или диапазона мощности"), valueItems);
    PowStart = ListEditorNum(PowShader, 22 + kListEditorRow, _("Старт"),
                             _("Начальное значение диапазона мощности"), dbm, 0, -90, 14, 1, -2);
    PowStop = ListEditorNum(PowShader, 22 + 2 * kListEditorRow, _("Стоп"),
                            _("Конечное значение диапазона мощности"), dbm, 14, -90, 14, 1, -2);
    PowCenter =
        ListEditorNum(PowShader, 22 + 3 * kListEditorRow, _("Центр"),
                      _("Фиксированное или центральное значение диапазона мощности"), dbm, 0, -90, 14, 1, -2);
    PowSpan = ListEditorNum(PowShader, 22 + 4 * kListEditorRow, _("Полоса"),
                            _("Значение  полосы диапазона мощности"), _("дБ"), 104, 0, 105, 1, -2);
    edtPoints = ListEditorNum(PowShader, 22 + 5 * kListEditorRow, _("Количество точек"),
                              _("Количество точек разбиения диапазона"), QString(), 501, 2, 50001, 1, 0);

    OkButton = new TKelButton(content);
    OkButton->setGeometry(4, 334, 130, 41);
    OkButton->SetCaption(_("ОК"));
    // Not the default button: Enter in an editor takes the typed value within
    // the editor's limits and must not close the dialog with the raw text.
    OkButton->OnClick = [this](QObject* sender) { FillButtonClick(sender); };
    CancelButton = new TKelButton(content);
    CancelButton->setGeometry(437, 334, 130, 41);
    CancelButton->SetCaption(_("Отмена"));
    CancelButton->SetCancel(true);
    CancelButton->OnClick = [this](QObject*) { done(QDialog::Rejected); };

    // Framed, as the other dialogs' buttons: in the light theme their face is
    // the panel's own and only their captions showed.
    for (TKelButton* b : {OkButton, CancelButton})
        b->SetDrawBorder(true);
    for (QWidget* w : std::initializer_list<QWidget*>{FreqLabel, PowLabel, OkButton, CancelButton})
        w->setProperty("helpContext", kListEditorHelpContext);

    // The order must match the group offsets and names[] below: couplings address editors and
    // FValues by index, while Change picks its branch by object name. A pair out of step would
    // couple the wrong fields.
    FEditors = {edtStart, edtStop, edtCenter, edtSpan, edtPoints, PowStart, PowStop, PowCenter, PowSpan};
    static const char* const names[] = {"edtStart", "edtStop", "edtCenter", "edtSpan", "edtPoints",
                                        "PowStart", "PowStop", "PowCenter", "PowSpan"};
    for (int i = 0; i < 9; ++i) {
        FEditors[i]->setObjectName(QString::fromLatin1(names[i]));
        FEditors[i]->OnChange = [this](QObject* sender) { Change(sender); };
        FEditors[i]->OnValidate = [this](QObject* sender) { Validate(sender); };
    }
    FreqValRG->OnValidate = [this](QObject* sender) { FreqValRGClick(sender); };
    PowValRG->OnValidate = [this](QObject* sender) { PowValRGClick(sender); };
    FSinglePointCount = 0;
    FSinglePoint = false;
    FCouplingOn = true;
    ListEditorFormStyler = new TKelFormStyler(this);
    RegisterStyleSubscriber(ListEditorFormStyler);
}

TListEditorForm::~TListEditorForm() {
    UnregisterStyleSubscriber(ListEditorFormStyler);
}

double TListEditorForm::Points() const {
    return edtPoints->GetValue();
}

// Skips the sender, so an editor is not rewritten while the operator types in it, and a disabled
// editor, which shows the fixed value. A null sender exempts no enabled editor. An index outside 0
// to 8 is ignored.
void TListEditorForm::SetEditorValue(int index, double value, bool silent, QObject* sender) {
    if (index < 0 || index > 8)
        return;
    TKelNumEdit* e = FEditors[index];
    if (e == sender || !e->GetEnabled())
        return;
    if (silent) {
        // A silent write takes OnChange off for its duration, so writing a sibling does not start
        // Change again for that sibling. A moved-from handler need not be empty, hence the
        // explicit null.
        auto change = std::move(e->OnChange);
        e->OnChange = nullptr;
        e->SetValue(value);
        e->OnChange = std::move(change);
    } else {
        e->SetValue(value);
    }
}

// Makes the enabled editors the baseline for the next coupling. During typing CoupleSweep updates
// only the slot of the edited value, so the siblings it moved reach FValues here.
void TListEditorForm::StoreValues() {
    // A disabled field shows the fixed value; the range it held is kept for
    // the switch back to a range.
    for (int i = 0; i < 9; ++i)
        if (FEditors[i]->GetEnabled())
            FValues[i] = FEditors[i]->GetValue();
    if (edtStop->GetEnabled())
        FSavedFreqStop = edtStop->GetValue();
    if (PowStop->GetEnabled())
        FSavedPowStop = PowStop->GetValue();
}

// Spreads the centre of a fixed group over its other fields: a centre of 1e9 gives start and stop
// 1e9 and span 0. It writes the editors directly because SetEditorValue would skip them as
// disabled, and leaves FValues alone, which still holds the range.
void TListEditorForm::ShowFixedValues() {
    for (const auto& [choice, g] : {std::pair{FreqValRG, kFreqGroup}, std::pair{PowValRG, kPowGroup}}) {
        if (choice->GetItemIndex() != 0)
            continue;
        const double value = FEditors[g + 2]->GetValue();
        FEditors[g]->BlockedSetValue(value, true);
        FEditors[g + 1]->BlockedSetValue(value, true);
        FEditors[g + 3]->BlockedSetValue(0, true);
    }
}

// The lambda copies the values at the moment of the call, so running it later puts that moment
// back. It restores the coupling's own fields, not what the editors show, and holds this, so it
// must not outlive the form.
std::function<void()> TListEditorForm::KeepCouplingState() {
    return [this, values = FValues, freqStop = FSavedFreqStop, powStop = FSavedPowStop, single = FSinglePoint,
            count = FSinglePointCount] {
        FValues = values;
        FSavedFreqStop = freqStop;
        FSavedPowStop = powStop;
        FSinglePoint = single;
        FSinglePointCount = count;
    };
}

void TListEditorForm::Validate(QObject*) {
    FKeypadGroup.Forget(); // an entry taken is nothing to put back
    StoreValues();
}

void TListEditorForm::Change(QObject* sender) {
    if (!FCouplingOn || !sender)
        return;
    // The points belong to the frequency range: they collapse it to one point.
    const auto typed = std::find(FEditors.begin(), FEditors.end(), sender);
    if (typed != FEditors.end()) {
        const bool frequency = typed - FEditors.begin() < kPowGroup;
        const std::vector<TKelNumEdit*> group(frequency ? FEditors.begin() : FEditors.begin() + kPowGroup,
                                              frequency ? FEditors.begin() + kPowGroup : FEditors.end());
        // Must run before any coupling, since the state it can ask to keep is the one from before
        // this change. When it returns true, the change goes no further.
        if (FKeypadGroup.Follow(*typed, group, [this] { return KeepCouplingState(); }))
            return;
    }
    const QString name = sender->objectName();
    using KestList::ESweepEdited;
    if (name == QLatin1String("edtStart") || name == QLatin1String("edtStop"))
        Couple(kFreqGroup, name == QLatin1String("edtStart") ? ESweepEdited::Start : ESweepEdited::Stop,
               sender);
    else if (name == QLatin1String("PowStart") || name == QLatin1String("PowStop"))
        Couple(kPowGroup, name == QLatin1String("PowStart") ? ESweepEdited::Start : ESweepEdited::Stop,
               sender);
    else if (name == QLatin1String("edtCenter") || name == QLatin1String("edtSpan"))
        Couple(kFreqGroup, name == QLatin1String("edtCenter") ? ESweepEdited::Centre : ESweepEdited::Span,
               sender);
    else if (name == QLatin1String("PowCenter") || name == QLatin1String("PowSpan"))
        Couple(kPowGroup, name == QLatin1String("PowCenter") ? ESweepEdited::Centre : ESweepEdited::Span,
               sender);
    else if (name == QLatin1String("edtPoints"))
        ChangePoints(sender);
    // Comes last, because in a fixed group Couple's writes to start, stop and span are skipped as
    // disabled; this fills them from the centre.
    ShowFixedValues();
}

void TListEditorForm::Couple(int g, KestList::ESweepEdited edited, QObject* sender) {
    // One point: the range is the edited value alone, and an edited span
    // goes back to 0 in its own editor too.
    const bool onePoint = Points() <= 1;
    const KestList::SSweepRange shown{FEditors[g]->GetValue(), FEditors[g + 1]->GetValue(),
                                      FEditors[g + 2]->GetValue(), FEditors[g + 3]->GetValue()};
    const KestList::SSweepRange coupled = KestList::CoupleSweep(
        edited, shown, std::span<double, 4>(FValues.data() + g, 4), g == kFreqGroup ? FFreqMin : FPowMin,
        g == kFreqGroup ? FFreqMax : FPowMax, onePoint, g == kFreqGroup ? FSavedFreqStop : FSavedPowStop);
    // Silent writes, so the results set off no further couplings. The sender keeps what was typed
    // even where the rule moved it: a centre above the maximum is clamped for start, stop and span
    // only.
    SetEditorValue(g, coupled.Start, true, sender);
    SetEditorValue(g + 1, coupled.Stop, true, sender);
    SetEditorValue(g + 2, coupled.Centre, true, sender);
    const bool spanEdited = edited == KestList::ESweepEdited::Span;
    SetEditorValue(g + 3, coupled.Span, true, spanEdited && onePoint ? nullptr : sender);
}

void TListEditorForm::ChangePoints(QObject* sender) {
    // A fixed frequency has no range to collapse, so the single-point state is left as it is.
    if (FreqValRG->GetItemIndex() == 0)
        return;
    switch (KestList::StepSinglePoint(Points(), FSinglePoint, FSinglePointCount)) {
    case KestList::ESinglePointStep::Collapse: {
        // Later reports of one point find the stop already collapsed to the start, and saving it
        // again would lose the real one. With 1e9 to 2e9, the first report saves 2e9, then shows
        // stop and centre 1e9 with span 0.
        if (FSinglePointCount == 1)
            FSavedFreqStop = edtStop->GetValue();
        const double start = edtStart->GetValue();
        SetEditorValue(1, start, true, sender);
        SetEditorValue(2, start, true, sender);
        SetEditorValue(3, 0, true, sender);
        break;
    }
    case KestList::ESinglePointStep::Restore:
        // Not silent, so that edtStop's own change can derive centre and span from the returned
        // stop: 1e9 and 2e9 give 1.5e9 and 1e9.
        SetEditorValue(1, FSavedFreqStop, false, sender);
        break;
    case KestList::ESinglePointStep::None:
        break;
    }
}

// The centre stays enabled, since it holds the fixed value. The sweep type is disabled with the
// range, as a single frequency has no spacing to choose.
void TListEditorForm::SetFreqFixed(bool fixed) {
    for (TKelComponentBase* c :
         std::initializer_list<TKelComponentBase*>{edtStart, edtStop, edtSpan, LinLogRG})
        c->SetEnabled(!fixed);
}

void TListEditorForm::SetPowFixed(bool fixed) {
    for (TKelNumEdit* e : {PowStart, PowStop, PowSpan})
        e->SetEnabled(!fixed);
}

// Going back to a range keeps the fixed value as its centre and takes the span from FValues, which
// StoreValues did not touch while that editor was disabled. A span of 4e8 and a fixed value of 2e9
// give 1.8e9 to 2.2e9, if the limits allow it and there is more than one point.
void TListEditorForm::FreqValRGClick(QObject*) {
    const bool fixed = FreqValRG->GetItemIndex() == 0;
    SetFreqFixed(fixed);
    if (!fixed)
        SetEditorValue(2, edtCenter->GetValue(), false, nullptr);
    Change(edtCenter);
    // The range now shown is the one the next entry works from.
    StoreValues();
}

// Unlike frequency, power returns to the stored start and stop, not to a span around the fixed
// value. A range of -20 to 10 fixed at 5 comes back as -20 to 10, with Change deriving centre -5
// and span 30.
void TListEditorForm::PowValRGClick(QObject*) {
    const bool fixed = PowValRG->GetItemIndex() == 0;
    SetPowFixed(fixed);
    // Back to a range: the one the fields held before they showed the fixed value.
    if (!fixed)
        for (int i : {kPowGroup, kPowGroup + 1})
            FEditors[size_t(i)]->BlockedSetValue(FValues[size_t(i)], true);
    // On a switch from range to fixed, start and stop still show the range here, so Couple puts
    // their middle into the centre and ShowFixedValues then spreads it: -20 to 10 becomes -5.
    Change(PowStart);
    // The range now shown is the one the next entry works from: its span
    // had stayed whatever was stored last (the new dialog's 104 dB).
    StoreValues();
}

void TListEditorForm::FillButtonClick(QObject*) {
    done(QDialog::Accepted);
}

int TListEditorForm::Execute(SListPoint& segment) {
    // Set first, since Couple reads the number of points to decide whether a range is a single
    // point.
    edtPoints->SetValue(segment.Points);
    LinLogRG->SetItemIndex(segment.LinFreq == 1 ? 0 : 1);
    const struct {
        TKelComboBox* choice;
        void (TListEditorForm::*click)(QObject*);
        int group;
        double start, stop;
    } parts[] = {
        {FreqValRG, &TListEditorForm::FreqValRGClick, kFreqGroup, segment.StartFreq, segment.StopFreq},
        {PowValRG, &TListEditorForm::PowValRGClick, kPowGroup, segment.StartPow, segment.StopPow}};
    for (const auto& p : parts) {
        // An exact comparison is enough: WriteSegment stores a fixed value as equal start and
        // stop, so such a segment opens as fixed again.
        if (p.start == p.stop) {
            p.choice->SetItemIndex(0);
            (this->*p.click)(nullptr);
            SetEditorValue(p.group + 2, p.start, true, nullptr);
            ShowFixedValues();
        } else {
            p.choice->SetItemIndex(1);
            (this->*p.click)(nullptr);
            // The start goes in silently, so that no range is derived from the new start and the
            // old stop.
            SetEditorValue(p.group, p.start, true, nullptr);
            SetEditorValue(p.group + 1, p.stop, false, nullptr);
            // Centre and span follow this segment's range even when the
            // stop shown was already the same (a reused dialog).
            Change(FEditors[p.group + 1]);
        }
        StoreValues();
    }
    const int result = ShowDialogModal(this) == QDialog::Accepted ? 1 : 2;
    // On any other result, the window's close button included, the caller's segment keeps its
    // values and 2 is returned.
    if (result == 1)
        WriteSegment(segment);
    return result;
}

void TListEditorForm::WriteSegment(SListPoint& segment) {
    if (FreqValRG->GetItemIndex() == 0) {
        segment.StartFreq = segment.StopFreq = edtCenter->GetValue();
    } else {
        segment.StartFreq = edtStart->GetValue();
        segment.StopFreq = edtStop->GetValue();
    }
    if (PowValRG->GetItemIndex() == 0) {
        segment.StartPow = segment.StopPow = PowCenter->GetValue();
    } else {
        segment.StartPow = PowStart->GetValue();
        segment.StopPow = PowStop->GetValue();
    }
    // LinFreq is 1 only for a linear range; a fixed frequency gets 0 whatever the sweep type
    // shows.
    segment.LinFreq = FreqValRG->GetItemIndex() == 1 && LinLogRG->GetItemIndex() == 0 ? 1 : 0;
    segment.Points = KestList::ListDoubleToInt(edtPoints->GetValue());
}

// The limits go both to the editors and to the members Couple passes to CoupleSweep. The two must
// agree, or a coupling could produce values the editors do not allow.
void TListEditorForm::SetLimits(double freqMin, double freqMax, double maxPoints, double powMin,
                                double powMax) {
    FFreqMin = freqMin;
    FFreqMax = freqMax;
    FMaxPoints = maxPoints;
    FPowMin = powMin;
    FPowMax = powMax;
    for (TKelNumEdit* e : {edtStart, edtStop, edtCenter}) {
        e->SetMinValue(freqMin);
        e->SetMaxValue(freqMax);
    }
    edtSpan->SetMaxValue(freqMax - freqMin);
    for (TKelNumEdit* e : {PowStart, PowStop, PowCenter}) {
        e->SetMinValue(powMin);
        e->SetMaxValue(powMax);
    }
    PowSpan->SetMaxValue(powMax - powMin);
    edtPoints->SetMaxValue(maxPoints);
}

void TListEditorForm::showEvent(QShowEvent* event) {
    // A depth of 0 to 255 becomes 0.0 to 1.0, so 128 gives about 0.5. It is read at each show, so
    // a reused dialog follows the current setting.
    setWindowOpacity(GetAlphaBlendState() ? GetAlphaBlendDepth() / 255.0 : 1.0);
    QDialog::showEvent(event);
}
