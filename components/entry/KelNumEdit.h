#pragma once
// The numeric editor: a value control with an edit box, a unit label, step
// buttons shown on hover, a context menu and the class's on-screen keypad.
// The value itself lives in CKelValueModel (text of the edit box plus the
// selected unit entry); this class adds the control around it.
#include "controls/KelComponentBase.h"
#include "entry/KelEditInterface.h"
#include "entry/KelValueModel.h"
#include "entry/StepMenuRelay.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <vector>

class QTimer;
class TKelButton;
class TEditPopup;
class TEditKeyBoard;
class TKelNumEdit;

// The inner edit box; as CValueTextBox it is the text the value model reads.
class TValueEdit : public QLineEdit, public CValueTextBox {
    Q_OBJECT
public:
    explicit TValueEdit(QWidget* parent);
    std::function<void()> OnChange;
    QString Text() const override { return text(); }
    void SetText(const QString& text, bool blocked) override;
    int CaretPos() const override { return cursorPosition(); }
    void SetCaretPos(int pos) override { setCursorPosition(pos); }
    // Where the caret is drawn.
    QRect CaretRect() const { return cursorRect(); }
    int SelLength() const override { return int(selectedText().size()); }
    void SetBackground(TColor c);
    TColor Background() const { return FBackground; }

private:
    bool FBlocked = false;
    TColor FBackground = 0;
};

// The unit label: shows the selected entry of the editor's unit list.
class TUnitLabel : public QLabel {
    Q_OBJECT
public:
    explicit TUnitLabel(TKelNumEdit* editor);
    // Width: the widest entry rounded up to the next multiple of 10 (0 stays 0).
    void AdjustWidth();
    TKelNumEdit* Editor() const { return FEditor; }

private:
    TKelNumEdit* FEditor;
};

// The up/down step button pair, square, over the left end of the edit box:
// two buttons that never take the focus, each half the height.
class TUpDownBtn : public TKelShader {
    Q_OBJECT
public:
    explicit TUpDownBtn(QWidget* owner);
    std::function<void(QObject*)> OnUp, OnDown;
    TKelButton* UpButton() const { return FUp; }
    TKelButton* DownButton() const { return FDown; }
    // The owning editor; null when the owner is another control.
    TKelNumEdit* Editor() const { return FEditor; }
    void SetEnabled(bool e) override;
    // Takes the height of size as its side and lays out the two buttons
    // (also while hidden, when no resize event arrives).
    void WMSize(QSize size);

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void DrawArrows();
    TKelNumEdit* FEditor;
    TKelButton* FUp;
    TKelButton* FDown;
};

class TKelNumEdit : public TKelComponentBase, public CKelEditInterface {
    Q_OBJECT
public:
    explicit TKelNumEdit(QWidget* parent = nullptr);
    ~TKelNumEdit() override;

    CKelValueModel& Model() { return FModel; }

    // ---- Published properties (Part of the value model) ----
    double MinValue() const { return FModel.GetMinValue(); }
    void SetMinValue(double v) { FModel.SetMinValue(v); }
    double MaxValue() const { return FModel.GetMaxValue(); }
    void SetMaxValue(double v) { FModel.SetMaxValue(v); }
    bool Percent() const { return FModel.GetPercent(); }
    void SetPercent(bool b) { FModel.SetPercent(b); }
    bool AutoIncrement() const { return FModel.GetAutoIncrement(); }
    void SetAutoIncrement(bool b) { FModel.SetAutoIncrement(b); }
    bool AutoIncrementEnabled() const { return FModel.GetAutoIncrementEnabled(); }
    void SetAutoIncrementEnabled(bool b) { FModel.SetAutoIncrementEnabled(b); }
    QString AutoIncrementHint() const { return FModel.GetAutoIncrementHint(); }
    void SetAutoIncrementHint(const QString& h) { FModel.SetAutoIncrementHint(h); }
    int Accuracy() const { return FModel.GetAccuracy(); }
    void SetAccuracy(int a) { FModel.SetAccuracy(a); }
    int Precision() const { return FModel.Precision; }
    void SetPrecision(int p) { FModel.Precision = p; }
    QString Units() const { return FModel.GetUnits(); }
    void SetUnits(const QString& units);
    bool UseFixedSubMultiplier() const { return FModel.GetUseFSM(); }
    void SetUseFSM(bool b) { FModel.SetUseFSM(b); }
    int FixedSubMultiplier() const { return FModel.GetFSM(); }
    void SetFSM(int p) { FModel.SetFSM(p); }
    QString ValuesList() const { return FModel.GetValuesList(); }
    void SetValuesList(const QString& text) { FModel.SetValuesList(text); }
    bool AllowOutrangeValue() const { return FModel.AllowOutrangeValue; }
    void SetAllowOutrangeValue(bool b) { FModel.AllowOutrangeValue = b; }
    bool AllowStepChange() const { return FModel.GetAllowStepChange(); }
    void SetAllowStepChange(bool b) { FModel.SetAllowStepChange(b); }

    TNotifyEvent OnSetIncrement, OnSetPercent, OnSetAutoIncrement, OnExit;

    // ---- Value operations ----
    void SetValueFromList(int index) { FModel.SetValueFromList(index); }
    QString GetCurentUnit() const { return FModel.GetCurentUnit(); }
    void SetCurentUnit(const QString& text) { FModel.SetCurentUnit(text); }
    void Step(int n, bool validate) { FModel.Step(n, validate); }
    void DoStepUp(bool validate) { FModel.DoStepUp(validate); }
    void DoStepDown(bool validate) { FModel.DoStepDown(validate); }
    void SetStepType(int type) { FModel.SetStepType(type); }
    void MenuItemSelect(int index) { FModel.MenuItemSelect(index); }
    void AddRecent() { FModel.AddRecent(); }

    // ---- Control operations ----
    void ShowKeyBoard(QObject* sender, bool stepMode);
    void EditClick(QObject* sender);
    void StepClick(QObject* sender);
    void HideButtons();
    bool IsInControl() const { return FMouseInside; }
    int GetMinEditHeight() const;
    TValueEdit* Edit() const { return FEdit; }
    TUnitLabel* UnitLabel() const { return FUnitLabel; }
    // The step buttons, made when first needed (as the pointer first rests
    // on the editor): most editors of a window are never hovered.
    TUpDownBtn* StepButtons();
    // True in the styles (17-19) whose theme paints the edit box and unit label.
    bool ThemePaintsEdit() const { return FThemePaintsEdit; }
    // The context menu, made as it is first asked for (most editors of a
    // window are never right-clicked).
    TEditPopup* Popup();
    // The keypad shared by every numeric editor (null until first shown).
    static TEditKeyBoard* ClassKeyBoard();
    // While OnChange runs for a value typed on the keypad: true for the
    // first change of the entry, and for the report of a cancelled entry
    // (the value it gave way to, shown again). Whoever recomputes other
    // values from this one can keep what they were and put it back.
    bool ReportingFirstKeypadChange() const { return FKeypadFirstReport; }
    bool ReportingCancelledKeypadEntry() const { return FKeypadCancelReport; }
    // Shows or hides the step buttons as the hover timers would.
    void MouseEnterTimerEvent();
    void MouseLeaveTimerEvent();

    // ---- Value-control overrides ----
    void ArrangeControls() override;
    double GetValue() override { return FModel.GetValue(); }
    // Setting the value by code also clears the edited mark.
    void SetValue(double v) override;
    void BlockedSetValue(double v, bool blocked) override;
    void SetChanged(bool changed) override;
    void SetCaption(const QString& text) override;
    void SetFontToChildren() override;
    void SetReadOnly(bool v) override;
    void CMEnter() override;
    void CMExit() override;
    void CMMouseEnter() override;
    void CMMouseLeave() override;
    void WMPaste() override;
    void WMClear() override;
    void KelMouseScroll(QObject* sender, Qt::KeyboardModifiers shift, int wheelDelta, const QPoint& mousePos,
                        bool& handled) override;
    void KelMouseDown(QObject* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x,
                      int y) override;
    void InternalOnValidate(QObject* sender) override;
    void InternalOnChange(QObject* sender) override;
    void InternalOnClick(QObject* sender) override;
    void InternalOnStep(QObject* sender, int steps, bool flag) override;
    void InternalOnWMPaste() override;
    void InternalOnWMCopy() override;
    void InternalOnWMClear() override;
    bool IsValidChar(QChar c) override { return FModel.IsValidChar(c); }
    void SetEnabled(bool e) override;
    void SetComponentStyle(int style) override;
    void SetAppearance(const TGlowButtonAppearance* appearance) override;

    // ---- CKelEditInterface ----
    void FillUnitList() override { FModel.FillUnitList(); }
    int GetAccuracy() override { return FModel.GetAccuracy(); }
    QString GetClipBoardText() override { return TKelComponentBase::GetClipBoardText(); }
    int GetCurentSM() override { return FModel.GetCurentSM(); }
    int GetFSM() override { return FModel.GetFSM(); }
    QWidget* GetHandle() override { return this; }
    double GetIncrement() override { return FModel.GetIncrement(); }
    double GetMinValue() override { return FModel.GetMinValue(); }
    double GetMaxValue() override { return FModel.GetMaxValue(); }
    QRect GetOriginRect() override;
    bool GetPercent() override { return FModel.GetPercent(); }
    QString GetRecent(unsigned index) override { return FModel.GetRecent(index); }
    int GetRecentCount() override { return FModel.GetRecentCount(); }
    int GetSelTextCount() override;
    QString GetText() override;
    QString GetTextValue() override { return GetText(); }
    QString GetUnits() override { return FModel.GetUnits(); }
    bool GetUseFSM() override { return FModel.GetUseFSM(); }
    double GetValueFromList(int index) override { return FModel.GetValueFromList(index); }
    int GetValuesListSize() override { return FModel.GetValuesListSize(); }
    void RestoreValue() override;
    // The keypad's unit key: selects the prefix its value comes with.
    void SetCurentUnit(int power) override {
        FModel.SetCurentUnit(power);
        FModel.NoteKeypadPrefix(power);
    }
    void SetIncrement(double x) override { FModel.SetIncrement(x); }
    void PushIncrementEvent() override { FModel.PushIncrementEvent(); }
    void SetText(const QString& text) override;
    void SetValueByKeyBoard(double v) override;
    // "3G" and Enter typed with the keypad open are one entry, as without it.
    void PrefixLetterAccepted(QChar letter) override { FModel.NotePrefixLetter(letter); }
    void WndProc(EEditMessage message) override;

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    // A press on the editor while it is disabled.
    void DisabledPress(Qt::MouseButton button);
    bool EditKeyPress(QKeyEvent* e);
    bool EditKeyRelease(QKeyEvent* e);
    // Offers a dialog key (Enter) to the buttons of the window; true when one took it.
    bool WindowTakesDialogKey(int key, Qt::KeyboardModifiers shift);
    void ShowUnitCaption();
    bool IsOwnPart(QWidget* w) const;
    void Beep();
    // The edit box's face and text: disabled, out of range (red mark),
    // edited (yellow mark) or normal.
    void PaintEditColours();
    // A style or an enabled state for step buttons not made yet, kept to be
    // told them in turn as they are made (their colours depend on the order
    // of the two). A full list makes them instead, told nothing more.
    struct SStepButtonsTold {
        bool IsStyle;
        int Value; // the style, or 1 for enabled and 0 for disabled
    };
    void KeepForStepButtons(SStepButtonsTold told);
    void PlaceStepButtons();

    TValueEdit* FEdit;
    TUnitLabel* FUnitLabel;
    TUpDownBtn* FButtons = nullptr;
    std::vector<SStepButtonsTold> FStepButtonsTold;
    // Where the arrangement puts the step buttons, and their side.
    QPoint FStepButtonsPos;
    int FStepButtonsSide = 16;
    TEditPopup* FPopup = nullptr;
    CStepMenuRelay FStepMenu;
    QTimer* FEnterTimer;
    QTimer* FLeaveTimer;
    QTimer* FWheelTimer;
    CKelValueModel FModel;
    TColor FEditColor;
    bool FMouseInside = false;
    bool FKeyStepped = false;
    bool FThemePaintsEdit = false;
    bool FOutOfRange = false;
    QColor FEditTextColor;
    TNotifyEvent FSavedOnChange;
    // While the keypad is up for a value: whether a change of the typed
    // entry was reported, and the edited mark the editor had before it.
    bool FKeypadEntry = false;
    bool FKeypadChangeReported = false;
    bool FChangedBeforeKeypad = false;
    bool FKeypadFirstReport = false;
    bool FKeypadCancelReport = false;
    QString FUnitCaptionOverride;
};
