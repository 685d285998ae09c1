#pragma once
// The value side of the numeric editor, free of widgets: the value is the text
// of the edit box together with the selected entry of the unit list; it is
// parsed on reading and formatted (limited, rounded, prefixed) on writing.
// The editor widget supplies the text box, the beep and the step menu; tests
// and the fuzz target use the in-memory text box.
#include "entry/KelEditHelpers.h"

#include <QString>
#include <functional>
#include <optional>
#include <vector>

// The edit box as the value model sees it.
class CValueTextBox {
public:
    virtual ~CValueTextBox() = default;
    virtual QString Text() const = 0;
    // Replaces the text; with blocked true the change does not reach OnChange.
    virtual void SetText(const QString& text, bool blocked) = 0;
    virtual int CaretPos() const = 0;
    virtual void SetCaretPos(int pos) = 0;
    virtual int SelLength() const = 0;
};

// A text box in memory: OnChange follows every unblocked change of the text.
class CMemoryTextBox : public CValueTextBox {
public:
    std::function<void()> OnChange;
    QString Text() const override { return FText; }
    void SetText(const QString& text, bool blocked) override;
    int CaretPos() const override { return FCaret; }
    void SetCaretPos(int pos) override { FCaret = pos; }
    int SelLength() const override { return FSelLength; }
    void SetSelLength(int n) { FSelLength = n; }

private:
    QString FText = QStringLiteral("0");
    int FCaret = 1;
    int FSelLength = 0;
};

// The step items of the context menu follow these states of the editor.
class CStepMenuState {
public:
    virtual ~CStepMenuState() = default;
    virtual void SetAutoIncrement(bool v) = 0;
    virtual void SetAutoIncrementEnabled(bool v) = 0;
    virtual void SetAutoIncrementHint(const QString& hint) = 0;
    virtual void SetAllowStepChange(bool v) = 0;
    virtual void SetStepByList(bool v) = 0;
    virtual void SetReadOnly(bool v) = 0;
    virtual void SetStepType(int type) = 0;
};

class CKelValueModel {
public:
    using TNotify = std::function<void()>;

    // Uses box when given (not owned), else a text box of its own.
    explicit CKelValueModel(CValueTextBox* box = nullptr);
    CKelValueModel(const CKelValueModel&) = delete;
    CKelValueModel& operator=(const CKelValueModel&) = delete;

    CValueTextBox& Box() { return *FBox; }
    const CValueTextBox& Box() const { return *FBox; }
    // The own text box (null when an outside one is used).
    CMemoryTextBox* MemoryBox() { return FOwnBox ? &FMemoryBox : nullptr; }
    void SetStepMenu(CStepMenuState* menu) { FMenu = menu; }
    // Reads and writes box from now on (not owned; null: the own text box).
    void SetTextBox(CValueTextBox* box) {
        FBox = box ? box : &FMemoryBox;
        FOwnBox = box == nullptr;
    }

    // ---- Hooks to the control ----
    TNotify Beep;                          // a refused action
    std::function<void(bool)> RangeColour; // true: the shown value lies outside the limits
    TNotify UnitListChanged;               // the unit list was rebuilt
    TNotify UnitSelectionChanged;          // another unit entry (or none) is selected
    // The common end of every acceptance; the editor closes its keypad etc.
    // here. Its default raises OnValidate and then AfterValidate().
    TNotify Validate;
    TNotify InternalOnChange; // the editor's change forwarder (SetValueByKeyBoard)
    TNotify OnValidate;
    TNotify OnSetIncrement, OnSetPercent, OnSetAutoIncrement;

    // ---- Properties ----
    double GetMinValue() const { return FMinValue; }
    void SetMinValue(double v);
    double GetMaxValue() const { return FMaxValue; }
    void SetMaxValue(double v);
    double GetIncrement() const { return FIncrement; }
    // The step with its limits: NaN, zero and negative steps are refused.
    void SetIncrement(double x);
    bool GetPercent() const { return FPercent; }
    void SetPercent(bool b);
    bool GetAutoIncrement() const { return FAutoIncrement; }
    void SetAutoIncrement(bool b);
    bool GetAutoIncrementEnabled() const { return FAutoIncrementEnabled; }
    void SetAutoIncrementEnabled(bool b);
    QString GetAutoIncrementHint() const { return FAutoIncrementHint; }
    void SetAutoIncrementHint(const QString& hint);
    int GetAccuracy() const { return FAccuracy; }
    void SetAccuracy(int accuracy);
    int Precision = 12;
    QString GetUnits() const { return FUnits; }
    void SetUnits(const QString& units);
    bool GetUseFSM() const { return FUseFSM; }
    void SetUseFSM(bool b);
    int GetFSM() const { return FFSM; }
    void SetFSM(int power);
    QString GetValuesList() const;
    void SetValuesList(const QString& text);
    bool AllowOutrangeValue = false;
    bool GetAllowStepChange() const { return FAllowStepChange; }
    void SetAllowStepChange(bool b);
    bool GetReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool b);
    bool HasUnits() const { return FHasUnits; }

    // ---- Value ----
    double GetValue() const;
    void SetValue(double v) { BlockedSetValue(v, false); }
    void BlockedSetValue(double v, bool blocked);
    double CorrectValue(double x);

    // ---- Unit list ----
    void FillUnitList();
    const std::vector<sItem>& UnitItems() const { return FItems; }
    int UnitItemIndex() const { return FItemIndex; }
    QString UnitCaption() const;
    QString GetCurentUnit() const;
    void SetCurentUnit(const QString& text); // SelectText
    void SetCurentUnit(int power);
    int GetCurentSM() const;
    void SetItemIndex(int index);

    // ---- Stepping ----
    void Step(int n, bool validate);
    void DoStepUp(bool validate) { Step(+1, validate); }
    void DoStepDown(bool validate) { Step(-1, validate); }
    void SetStepType(int type);
    void PushIncrementEvent();
    static double GetIncrementMult(int p);

    // ---- Value list ----
    int GetNearestValueListIndex(double x) const { return NearestValueListIndex(FValuesList, x); }
    int GetValuesListSize() const { return int(FValuesList.size()); }
    double GetValueFromList(int index) const;
    void SetValueFromList(int index);

    // ---- Recent values ----
    void AddRecent();
    int GetRecentCount() const { return FRecent.Count(); }
    QString GetRecent(unsigned index) const;
    void MenuItemSelect(int index);

    // ---- Acceptance ----
    // Validation of a completed entry: a text that reads as no number beeps
    // and validates nothing.
    void InternalOnValidate();
    // The model's part of a validation: records the recent value.
    void AfterValidate();
    // Enter: the typed text is taken, limited, rounded, shown and validated.
    void AcceptTyped();
    // A value handed over as a user entry (keypad); changed text or not, OnChange follows.
    // A non-finite value beeps and changes nothing.
    void SetValueByKeyBoard(double v);

    // ---- Step-setting mode ----
    void SaveForStepEntry();
    void SetStepValueToChange(double step);
    void SaveValue() { FSavedValue = GetValue(); }
    double SavedValue() const { return FSavedValue; }
    QString SavedUnit() const { return FSavedUnit; }
    // Shows the saved value again (blocked) and its saved unit.
    void RestoreValue();

    // ---- Keys ----
    enum class EKeyResult { NotTaken, Taken, TakenBecomeEnd };
    // Delete, Backspace and prefix letters while the editor has a unit.
    // keyText is the character the key gives. Any key that is not taken
    // (other than Shift, Ctrl, Alt) forgets the last prefix key.
    EKeyResult PrefixKey(int qtKey, const QString& keyText);
    void ForgetPrefixKey(int qtKey);
    // The last key other than Shift, Ctrl or Alt was a prefix key, which
    // accepted the entry.
    bool PrefixKeyAccepted() const { return !FLastPrefixKey.isNull(); }
    // The keypad accepted its entry with the unit key of this prefix: the
    // same prefix typed next is part of that entry, not a new one.
    void NoteKeypadPrefix(int power) { FKeypadPrefixPower = power; }
    // The keypad accepted its entry on this prefix letter typed on the
    // keyboard: as after a prefix letter typed into the editor, the Enter
    // that follows accepts nothing more.
    void NotePrefixLetter(QChar letter) { FLastPrefixKey = letter; }
    bool IsValidChar(QChar c);
    void SetPrefix(QChar character, int qtKey, EKeyResult& result);

private:
    // Reads the value, applies change, rebuilds the unit list and shows the
    // value again under the new settings without raising OnChange.
    template <class F> void Reshow(F change);
    void ShowText(const QString& text, bool blocked);
    // The number text of r with a prefix the unit list offers; selects its entry.
    QString ShowWithPrefix(double r);

    CMemoryTextBox FMemoryBox;
    CValueTextBox* FBox;
    bool FOwnBox;
    CStepMenuState* FMenu = nullptr;

    double FMinValue = 0, FMaxValue = 0, FIncrement = 1;
    bool FPercent = false, FAutoIncrement = false, FAutoIncrementEnabled = false;
    QString FAutoIncrementHint;
    int FAccuracy = -12;
    QString FUnits;
    bool FUseFSM = false;
    int FFSM = 0;
    bool FAllowStepChange = true;
    bool FReadOnly = false;
    bool FHasUnits = false;

    std::vector<sItem> FItems;
    int FItemIndex = -1;

    std::vector<double> FValuesList;
    CRecentValues FRecent;
    double FLastNonZero = 0;
    double FSavedValue = 0;
    QString FSavedUnit;
    bool FAddRecentOnValidate = true;
    QChar FLastPrefixKey;
    std::optional<int> FKeypadPrefixPower;
    bool FSuffixStripped = false;
};
