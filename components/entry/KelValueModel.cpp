/*
 * Turns typing, prefix keys, steps, recent values and keypad entries into a shown number with a
 * unit, and then has them validated. These entries are written through BlockedSetValue and go on
 * to InternalOnValidate, which passes finite values to the Validate hook; a step can leave that
 * second part out. No number is stored, so a setter that changes units or limits has to read the
 * value first, make its change, rebuild the unit list and write the value back, in that order.
 */
#include "entry/KelValueModel.h"

#include "text/NumberText.h"
#include "text/TextFunctions.h"
#include "units/UnitConversion.h"
#include "units/Units.h"
#include "core/Translate.h"

#include <Qt>
#include <algorithm>
#include <cmath>

void CMemoryTextBox::SetText(const QString& text, bool blocked) {
    // An equal text returns early, so caret and selection stay where they are. Otherwise all three
    // fields are updated before OnChange, and a handler sees the finished state.
    if (text == FText)
        return;
    FText = text;
    FCaret = int(text.size());
    FSelLength = 0;
    if (!blocked && OnChange)
        OnChange();
}

CKelValueModel::CKelValueModel(CValueTextBox* box) : FBox(box ? box : &FMemoryBox), FOwnBox(box == nullptr) {
    // The lambda holds this, so a copy of the model would call back into the first one; copying is
    // deleted for that reason. OnValidate is looked up at each call and can be assigned later.
    // Whoever replaces Validate must call AfterValidate, or recent values are no longer recorded.
    Validate = [this] {
        if (OnValidate)
            OnValidate();
        AfterValidate();
    };
}

// ---- Properties ----------------------------------------------------------

template <class F> void CKelValueModel::Reshow(F change) {
    // Must come before the change: the same text can mean another value under the new settings.
    const double value = GetValue();
    change();
    FillUnitList();
    // The write applies the new limits too, without a change notice: with a minimum of 0 and 20
    // shown, setting the maximum to 10 shows 10, unless AllowOutrangeValue is set.
    BlockedSetValue(value, true);
}

void CKelValueModel::SetMinValue(double v) {
    Reshow([&] { FMinValue = v; });
}

void CKelValueModel::SetMaxValue(double v) {
    Reshow([&] { FMaxValue = v; });
    SetIncrement(FIncrement); // the step limit follows the maximum
}

void CKelValueModel::SetIncrement(double x) {
    // An empty result means the step was refused, and the old step stays in force.
    if (const auto limited = LimitedIncrement(x, FPercent, FMaxValue))
        FIncrement = *limited;
}

void CKelValueModel::SetPercent(bool b) {
    FPercent = b;
    // The limit of the step depends on the percent mode, so the present step is checked again,
    // after FPercent has been set.
    SetIncrement(FIncrement);
    // The automatic step outranks percent in the menu: type 2 is shown while it is on, and
    // FPercent keeps its state beneath for when it is turned off.
    if (FMenu)
        FMenu->SetStepType(FAutoIncrement ? 2 : (b ? 1 : 0));
}

void CKelValueModel::SetAutoIncrement(bool b) {
    FAutoIncrement = b;
    if (FMenu) {
        FMenu->SetAutoIncrement(b);
        FMenu->SetStepType(b ? 2 : (FPercent ? 1 : 0));
    }
}

void CKelValueModel::SetAutoIncrementEnabled(bool b) {
    FAutoIncrementEnabled = b;
    if (FMenu)
        FMenu->SetAutoIncrementEnabled(b);
}

void CKelValueModel::SetAutoIncrementHint(const QString& hint) {
    FAutoIncrementHint = hint;
    if (FMenu)
        FMenu->SetAutoIncrementHint(hint);
}

void CKelValueModel::SetAccuracy(int accuracy) {
    Reshow([&] { FAccuracy = accuracy; });
}

void CKelValueModel::SetUnits(const QString& units) {
    Reshow([&] {
        FUnits = units;
        FHasUnits = !units.isEmpty();
    });
}

void CKelValueModel::SetUseFSM(bool b) {
    Reshow([&] { FUseFSM = b; });
}

void CKelValueModel::SetFSM(int power) {
    const double value = GetValue();
    FFSM = power;
    FillUnitList();
    // FillUnitList selects the fixed prefix only if its power is not 0, so a return to power 0
    // depends on this call. It also has to stand between rebuilding and writing, which is why
    // Reshow is not used.
    SetCurentUnit(KelSubMultiplyUnitByFactor(power) + FUnits);
    BlockedSetValue(value, true);
}

QString CKelValueModel::GetValuesList() const {
    return ValueListFormat(FValuesList);
}

void CKelValueModel::SetValuesList(const QString& text) {
    FValuesList = ValueListParse(text);
    if (FMenu)
        FMenu->SetStepByList(!text.isEmpty());
}

void CKelValueModel::SetAllowStepChange(bool b) {
    FAllowStepChange = b;
    if (FMenu)
        FMenu->SetAllowStepChange(b);
}

void CKelValueModel::SetReadOnly(bool b) {
    FReadOnly = b;
    if (FMenu)
        FMenu->SetReadOnly(b);
}

// ---- Value ---------------------------------------------------------------

double CKelValueModel::GetValue() const {
    // A text that is no number reads as NaN; nothing else is caught here.
    const QString text = StripDigitGroups(FBox->Text());
    if (!FHasUnits)
        return double(StringToValue(text, QString(), 0));
    // The selected entry supplies the unit behind the number: "20" with "ns" selected is read as
    // "20 ns", and with "µs" as a value a thousand times larger. With no entry selected the plain
    // unit is used.
    return double(StringToValue(text + QLatin1Char(' ') + GetCurentUnit(), FUnits, FUseFSM ? FFSM : 0));
}

void CKelValueModel::BlockedSetValue(double v, bool blocked) {
    QString text;
    // NaN empties the box and deselects the unit; limits and range colour are passed over.
    if (std::isnan(v)) {
        SetCurentUnit(QString());
    } else {
        // Two limits of 0 mean no limits. With 0 and 10, an entry of 12 becomes 10 and -1 becomes
        // 0.
        if (!AllowOutrangeValue && (FMinValue != 0 || FMaxValue != 0)) {
            if (v < FMinValue)
                v = FMinValue;
            else if (v > FMaxValue)
                v = FMaxValue;
        }
        double r = round_to(v, FAccuracy, edrmNearest);
        r = CorrectValue(r);
        if (FHasUnits && !FUnits.isEmpty())
            text = ShowWithPrefix(r);
        else
            text = FloatToStrGeneral(r, Precision);
    }
    // The text goes last. An unblocked change may run a handler that calls GetValue, and by then
    // the unit entry already belongs to the new number.
    ShowText(text.trimmed(), blocked);
}

QString CKelValueModel::ShowWithPrefix(double r) {
    QString s = FormatValueWithPrefix(r, FUnits, -12, FFSM, FUseFSM, true);
    qsizetype blank = s.indexOf(QLatin1Char(' '));
    if (blank < 0)
        return QString();
    const QString unit = s.mid(blank + 1);
    const auto has = [&](const QString& text) {
        return std::any_of(FItems.begin(), FItems.end(), [&](const sItem& i) { return i.Text == text; });
    };
    if (!FItems.empty() && !has(unit)) {
        // The list lacks the value's own prefix (a range that does not reach
        // it, or a unit shown without prefixes): the number is written in the
        // nearest listed prefix below it, so that the text reads back as the value.
        int wanted = 0;
        // Finds the power behind the unit text by building the unit for each power from -12 to 12
        // in steps of 3; a unit that matches none counts as 0.
        for (int p = -12; p <= 12; p += 3)
            if (KelSubMultiplyUnitByFactor(p) + FUnits == unit)
                wanted = p;
        // The first entry is the fallback when no listed power is low enough. With powers -6 and
        // -3 listed and 0 wanted, the loop ends at -3; with 0 and 3 listed and -3 wanted, it stays
        // at 0.
        const sItem* target = &FItems.front();
        for (const sItem& i : FItems)
            if (i.Power <= wanted && i.Power >= target->Power)
                target = &i;
        // The unit is appended from the entry itself, so SetCurentUnit below finds an exact match.
        s = FormatValueWithPrefix(r, FUnits, -12, target->Power, true, false) + QLatin1Char(' ') +
            target->Text;
        blank = s.indexOf(QLatin1Char(' '));
    }
    SetCurentUnit(s.mid(blank + 1));
    return s.left(blank);
}

void CKelValueModel::ShowText(const QString& text, bool blocked) {
    // Writing an equal text is skipped, so no change is raised even if the unit entry, and with it
    // the value, is now another.
    if (text != FBox->Text())
        FBox->SetText(text, blocked);
}

double CKelValueModel::CorrectValue(double x) {
    // x is returned unaltered; the only effect is the colour report. With limits 0 and 10, a 12
    // let through by AllowOutrangeValue reports true. A value list, equal limits or NaN report
    // nothing, so the last colour stays.
    if (FValuesList.empty() && FMinValue != FMaxValue && !std::isnan(x) && RangeColour)
        RangeColour(x < FMinValue || x > FMaxValue);
    return x;
}

// ---- Unit list -----------------------------------------------------------

void CKelValueModel::FillUnitList() {
    BuildUnitList(FMaxValue, FMinValue, FFSM, FUseFSM, FAccuracy, FUnits, FItems, true);
    // The selection is kept by position, so after a rebuild the same index may stand for another
    // unit. Callers that hold the value write it again, which selects the matching entry.
    if (FItemIndex >= int(FItems.size()))
        FItemIndex = FItems.empty() ? -1 : 0;
    if (FFSM != 0)
        SetCurentUnit(KelSubMultiplyUnitByFactor(FFSM) + FUnits);
    if (UnitListChanged)
        UnitListChanged();
    // Raised even if the index did not move, because the text behind it may be new.
    if (UnitSelectionChanged)
        UnitSelectionChanged();
}

QString CKelValueModel::UnitCaption() const {
    return FItemIndex >= 0 && FItemIndex < int(FItems.size()) ? FItems[size_t(FItemIndex)].Text : QString();
}

QString CKelValueModel::GetCurentUnit() const {
    if (FItemIndex >= 0 && FItemIndex < int(FItems.size()))
        return FItems[size_t(FItemIndex)].Text;
    // Unlike UnitCaption, which is empty without a selection, this falls back to the plain unit so
    // that the number can still be read.
    return FUnits;
}

void CKelValueModel::SetItemIndex(int index) {
    // Any index outside the list becomes -1, which means no selection.
    const int next = index >= 0 && index < int(FItems.size()) ? index : -1;
    if (next == FItemIndex)
        return;
    FItemIndex = next;
    if (UnitSelectionChanged)
        UnitSelectionChanged();
}

void CKelValueModel::SetCurentUnit(const QString& text) {
    if (FItems.empty())
        return;
    // Stays 0 for a text the list lacks: an unknown unit selects the first entry, an empty text
    // selects none.
    int index = 0;
    if (text.isEmpty()) {
        index = -1;
    } else {
        for (size_t i = 0; i < FItems.size(); ++i)
            if (FItems[i].Text == text) {
                index = int(i);
                break;
            }
    }
    SetItemIndex(index);
}

void CKelValueModel::SetCurentUnit(int power) {
    // A power that is not listed leaves the selection alone, unlike the text overload.
    for (size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i].Power == power) {
            SetItemIndex(int(i));
            return;
        }
}

int CKelValueModel::GetCurentSM() const {
    // The result 0 can mean the plain unit or no selection at all.
    return FItemIndex >= 0 && FItemIndex < int(FItems.size()) ? FItems[size_t(FItemIndex)].Power : 0;
}

// ---- Stepping ------------------------------------------------------------

void CKelValueModel::Step(int n, bool validate) {
    if (FReadOnly || n == 0) {
        if (Beep)
            Beep();
        return;
    }
    SetValue(NextStepValue(GetValue(), n, FValuesList, FIncrement, FPercent, FHasUnits, FLastNonZero));
    // Keeps the stepped value out of the recent values. AfterValidate skips one recording and sets
    // the flag again; without validation here, the skip waits for the next validation that
    // succeeds.
    FAddRecentOnValidate = false;
    if (validate)
        InternalOnValidate();
}

void CKelValueModel::SetStepType(int type) {
    // Type 2 leaves FPercent untouched, while 0 and 1 also end the automatic step below.
    // SetPercent may still report type 2 to the menu for a moment; SetAutoIncrement then reports
    // the final type.
    if (type == 0 || type == 1) {
        SetPercent(type == 1);
        if (OnSetPercent)
            OnSetPercent();
    }
    SetAutoIncrement(type == 2);
    if (OnSetAutoIncrement)
        OnSetAutoIncrement();
}

void CKelValueModel::PushIncrementEvent() {
    if (OnSetIncrement)
        OnSetIncrement();
}

double CKelValueModel::GetIncrementMult(int p) {
    return std::pow(10.0, p);
}

// ---- Value list ----------------------------------------------------------

double CKelValueModel::GetValueFromList(int index) const {
    return ValueListEntry(FValuesList, index);
}

void CKelValueModel::SetValueFromList(int index) {
    // An index outside the list is ignored. The chosen value raises a change but is not validated
    // here.
    if (index >= 0 && index < int(FValuesList.size()))
        BlockedSetValue(FValuesList[size_t(index)], false);
}

// ---- Recent values -------------------------------------------------------

void CKelValueModel::AddRecent() {
    // The value is read back from the text, so it is recorded as shown, after rounding.
    FRecent.Add(GetValue(), FUnits);
}

QString CKelValueModel::GetRecent(unsigned index) const {
    return FRecent.Get(index);
}

void CKelValueModel::MenuItemSelect(int index) {
    const auto v = FRecent.Take(index);
    if (!v)
        return;
    // Limited and rounded under the editor's present settings, like any entry.
    SetValue(*v);
    InternalOnValidate();
}

// ---- Acceptance ----------------------------------------------------------

void CKelValueModel::InternalOnValidate() {
    // Infinity is refused along with NaN. Since Validate is not reached, a pending skip of the
    // recent values stays pending.
    if (!std::isfinite(GetValue())) {
        if (Beep)
            Beep();
        return;
    }
    if (Validate)
        Validate();
}

void CKelValueModel::AfterValidate() {
    if (FAddRecentOnValidate)
        AddRecent();
    FAddRecentOnValidate = true;
}

void CKelValueModel::AcceptTyped() {
    const double v = GetValue();
    if (!std::isfinite(v)) {
        // Unreadable text stays for correction; nothing is accepted.
        if (Beep)
            Beep();
        return;
    }
    // Written back before validation, so handlers see the limited value: 1000 typed with limits 0
    // and 100 is validated as 100.
    SetValue(v);
    InternalOnValidate();
}

void CKelValueModel::SetValueByKeyBoard(double v) {
    if (!std::isfinite(v)) {
        if (Beep)
            Beep();
        return;
    }
    BlockedSetValue(v, false);
    if (InternalOnChange)
        InternalOnChange();
    InternalOnValidate();
}

// ---- Step-setting mode ---------------------------------------------------

void CKelValueModel::SaveForStepEntry() {
    FSavedValue = GetValue();
    FSavedUnit = FItemIndex >= 0 ? UnitCaption() : FUnits;
}

void CKelValueModel::SetStepValueToChange(double step) {
    QString text;
    if (std::isnan(step)) {
        SetCurentUnit(QString());
    } else {
        // A step is rounded but not held to the value limits or coloured by them: with limits 5
        // and 10, a step of 1 has to stay 1.
        const double r = round_to(step, FAccuracy, edrmNearest);
        if (FHasUnits && !FUnits.isEmpty() && !FPercent) {
            text = ShowWithPrefix(r);
        } else {
            text = FloatToStrGeneral(r, Precision);
            if (!FUnits.isEmpty())
                SetCurentUnit(QString()); // a factor has no unit
        }
    }
    ShowText(text.trimmed(), false);
}

void CKelValueModel::RestoreValue() {
    BlockedSetValue(FSavedValue, true);
    if (!FSavedUnit.trimmed().isEmpty() && FSavedUnit != GetCurentUnit()) {
        SetCurentUnit(FSavedUnit);
        FSavedUnit.clear();
    }
}

// ---- Keys ----------------------------------------------------------------

static bool IsModifierKey(int qtKey) {
    return qtKey == Qt::Key_Shift || qtKey == Qt::Key_Control || qtKey == Qt::Key_Alt ||
           qtKey == Qt::Key_Meta || qtKey == Qt::Key_AltGr;
}

void CKelValueModel::ForgetPrefixKey(int qtKey) {
    // Shift pressed for a capital prefix letter arrives as a key of its own, so modifiers must not
    // clear the memory of the last prefix.
    if (!IsModifierKey(qtKey)) {
        FLastPrefixKey = QChar();
        FKeypadPrefixPower.reset();
    }
}

CKelValueModel::EKeyResult CKelValueModel::PrefixKey(int qtKey, const QString& keyText) {
    EKeyResult result = EKeyResult::NotTaken;
    if (FHasUnits) {
        if (qtKey == Qt::Key_Delete || qtKey == Qt::Key_Backspace) {
            // Strips the text behind the number; otherwise the edit box deletes.
            SetPrefix(QChar(), qtKey, result);
            return result;
        }
        if (const auto key = FindPrefixKey(keyText)) {
            // An empty FKeypadPrefixPower compares unequal to any power, 0 included.
            if (key->Character == FLastPrefixKey || key->Power == FKeypadPrefixPower) {
                // The same prefix again (a held key, or the rest of a unit whose
                // prefix the keypad has just applied) changes nothing.
                FLastPrefixKey = key->Character;
                return EKeyResult::Taken;
            }
            const double before = GetValue();
            const QString textBefore = FBox->Text();
            SetPrefix(key->Character, qtKey, result);
            // Stored before the value is written and validated, so hooks called from there already
            // find PrefixKeyAccepted true.
            FLastPrefixKey = key->Character;
            FKeypadPrefixPower.reset();
            // Reads the number under the new prefix and writes it again with limits and
            // formatting: "2000" with a milli prefix is the value 2 and may be shown with another
            // prefix.
            SetValue(GetValue());
            // "20" read in µs instead of ns is another value with the same
            // text: the edit box reports no change, so the change is told
            // here, and whoever checks the value on a change sees it.
            const double after = GetValue();
            // NaN is unequal even to itself, so without the extra test an unreadable text would
            // count as a changed value.
            if (FBox->Text() == textBefore && before != after && !(std::isnan(before) && std::isnan(after)) &&
                InternalOnChange)
                InternalOnChange();
            InternalOnValidate();
            return EKeyResult::Taken;
        }
    }
    ForgetPrefixKey(qtKey);
    return result;
}

void CKelValueModel::SetPrefix(QChar character, int qtKey, EKeyResult& result) {
    const QString s = StripDigitGroups(FBox->Text());
    const int numberEnd = NumberPartLength(s);
    const QString number = s.left(numberEnd);
    const int caret = FBox->CaretPos();
    const bool noSelection = FBox->SelLength() == 0;
    if (qtKey == Qt::Key_Delete) {
        // At the end of the number Delete can only reach the suffix, so that position counts. With
        // a number end of 2, caret 2 strips the suffix and caret 1 leaves the key to the box.
        if (caret >= numberEnd && noSelection) {
            ShowText(number, false);
            FBox->SetCaretPos(numberEnd);
            result = EKeyResult::Taken;
        }
    } else if (qtKey == Qt::Key_Backspace) {
        // Strictly behind the number: at its end Backspace has to remove the last digit, which is
        // left to the box. With a number end of 2, caret 3 strips the suffix and caret 2 does not.
        if (caret > numberEnd && caret <= s.size() && noSelection) {
            FSuffixStripped = true;
            ShowText(number, false);
            FBox->SetCaretPos(numberEnd);
            result = EKeyResult::TakenBecomeEnd;
        }
    } else if (qtKey != Qt::Key_Enter && qtKey != Qt::Key_Return) {
        // A suffix in the text is dropped first, because GetValue appends the unit of the selected
        // entry and both would then follow the number.
        ShowText(number, false);
        const auto key = FindPrefixKey(QString(character));
        // A prefix the list does not offer selects the first entry.
        int index = 0;
        for (size_t i = 0; key && i < FItems.size(); ++i)
            if (FItems[i].Power == key->Power) {
                index = int(i);
                break;
            }
        if (!FItems.empty())
            SetItemIndex(index);
    }
}

bool CKelValueModel::IsValidChar(QChar c) {
    // Passes on whether Backspace has just stripped a suffix, since that key can also arrive here
    // as a character.
    return IsValidEntryChar(c, FSuffixStripped);
}
