/*
 * Adapts a numeric editor to the common item interface. The constructor hooks the editor's
 * callbacks to this item; changes and validations then pass through the base class, which drops
 * them while events are blocked. The other methods fetch the editor through Editor() for each call
 * and forward to it, doing nothing or giving a neutral result when it is gone. The destructor
 * unhooks the callbacks again, because they capture this.
 */
#include "params/ItemEdit.h"

#include "entry/KelNumEdit.h"

#include <cmath>

CItemEdit::CItemEdit(const QString& name, int accuracy, double minValue, double maxValue,
                     const QString& units, int fixedSubMultiplier, bool readOnly)
    : CBaseItem(name) {
    auto* edit = new TKelNumEdit(nullptr);
    // Units switch the use of the fixed sub-multiplier off here, before SetFSM below, which runs
    // whether or not units were given.
    if (!units.isEmpty()) {
        edit->SetUnits(units);
        edit->SetUseFSM(false);
    }
    edit->SetMinValue(minValue);
    edit->SetMaxValue(maxValue);
    edit->SetAutoHeight(true);
    edit->SetAccuracy(accuracy);
    edit->OnChange = [this](QObject* s) { OnChange(s); };
    edit->OnValidate = [this](QObject* s) { OnValidate(s); };
    edit->SetFSM(fixedSubMultiplier);
    edit->SetReadOnly(readOnly);
    edit->OnSetAutoIncrement = [this](QObject* s) { OnSetAutoIncrement(s); };
    edit->OnSetIncrement = [this](QObject* s) { OnSetIncrement(s); };
    edit->OnSetPercent = [this](QObject* s) { OnSetPercent(s); };
    SetControl(edit);
    // The call resolves to this class's GetBestWidth even when a subclass overrides it, because
    // the object is still under construction. The editor starts 100 wide and keeps its own height.
    edit->resize(GetBestWidth(), edit->height());
}

CItemEdit::~CItemEdit() {
    // The editor outlives the item in its window: nothing of it may call back.
    if (TKelNumEdit* edit = Editor()) {
        edit->OnChange = nullptr;
        edit->OnValidate = nullptr;
        edit->OnSetAutoIncrement = nullptr;
        edit->OnSetIncrement = nullptr;
        edit->OnSetPercent = nullptr;
    }
}

TKelNumEdit* CItemEdit::Editor() {
    // Null once the widget has been destroyed, since the base class watches it through a QPointer.
    // Test the result before each use.
    return qobject_cast<TKelNumEdit*>(GetControl());
}

void CItemEdit::SetValue(double value) {
    // The editor may raise its callbacks while it takes the value; the block keeps them from
    // reaching the host, and ends with the scope.
    EventsBlocker block(this);
    if (TKelNumEdit* edit = Editor()) {
        const double shown = edit->GetValue();
        // An equal value is not written again: 5 over 5 leaves the editor untouched. A NaN on
        // either side forces the write, even NaN over NaN.
        if (std::isnan(shown) || std::isnan(value) || shown != value)
            edit->SetValue(value);
    }
}

double CItemEdit::GetValue() {
    TKelNumEdit* edit = Editor();
    // A missing editor also reads as 0, so the caller cannot tell it from a real zero.
    return edit ? edit->GetValue() : 0.0;
}

bool CItemEdit::GetAutoIncrement() {
    TKelNumEdit* edit = Editor();
    return edit && edit->AutoIncrement();
}

bool CItemEdit::GetAutoIncrementEnabled() {
    TKelNumEdit* edit = Editor();
    return edit && edit->AutoIncrementEnabled();
}

double CItemEdit::GetIncrement() {
    TKelNumEdit* edit = Editor();
    return edit ? edit->GetIncrement() : 0.0;
}

bool CItemEdit::GetPercent() {
    TKelNumEdit* edit = Editor();
    return edit && edit->GetPercent();
}

QString CItemEdit::GetUnits() {
    TKelNumEdit* edit = Editor();
    return edit ? edit->GetUnits() : QString();
}

void CItemEdit::SetAccuracy(int accuracy) {
    if (TKelNumEdit* edit = Editor())
        edit->SetAccuracy(accuracy);
}

void CItemEdit::SetAutoIncrement(bool on) {
    if (TKelNumEdit* edit = Editor())
        edit->SetAutoIncrement(on);
}

void CItemEdit::SetAutoIncrementEnabled(bool on) {
    if (TKelNumEdit* edit = Editor())
        edit->SetAutoIncrementEnabled(on);
}

void CItemEdit::SetAutoIncrementHint(const QString& hint) {
    if (TKelNumEdit* edit = Editor())
        edit->SetAutoIncrementHint(hint);
}

void CItemEdit::SetFixedSubMultiplier(int power) {
    if (TKelNumEdit* edit = Editor())
        edit->SetFSM(power);
}

void CItemEdit::SetIncrement(double step) {
    if (TKelNumEdit* edit = Editor())
        edit->SetIncrement(step);
}

void CItemEdit::SetMinValue(double v) {
    if (TKelNumEdit* edit = Editor())
        edit->SetMinValue(v);
}

void CItemEdit::SetMaxValue(double v) {
    if (TKelNumEdit* edit = Editor())
        edit->SetMaxValue(v);
}

void CItemEdit::SetPercent(bool on) {
    if (TKelNumEdit* edit = Editor())
        edit->SetPercent(on);
}

void CItemEdit::SetUnits(const QString& units) {
    TKelNumEdit* edit = Editor();
    if (!edit || units.isEmpty())
        return;
    edit->SetUnits(units);
    edit->SetUseFSM(false);
}

void CItemEdit::SetValuesList(const QString& list) {
    if (TKelNumEdit* edit = Editor())
        edit->SetValuesList(list);
}

void CItemEdit::DoStepUp() {
    if (TKelNumEdit* edit = Editor())
        edit->DoStepUp(true);
}

void CItemEdit::DoStepDown() {
    if (TKelNumEdit* edit = Editor())
        edit->DoStepDown(true);
}

void CItemEdit::OnChange(QObject*) {
    Change();
}

void CItemEdit::OnValidate(QObject*) {
    Validate();
}

void CItemEdit::OnSetAutoIncrement(QObject*) {
    // Calling an empty std::function throws, so an item whose host gave no closure stops here; the
    // two handlers below test for the same reason.
    if (m_onAutoIncrement)
        m_onAutoIncrement(this);
}

void CItemEdit::OnSetIncrement(QObject*) {
    if (m_onIncrement)
        m_onIncrement(this);
}

void CItemEdit::OnSetPercent(QObject*) {
    if (m_onPercent)
        m_onPercent(this);
}
