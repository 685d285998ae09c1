/*
 * Combines text box, unit and stepping in one QLineEdit that also implements CKelEditInterface, so
 * code that knows only that interface can read and set value, step, limits and recent values. The
 * arrows are a separate widget that reports clicks through std::function hooks instead of Qt
 * signals. Settings come in two kinds: public fields such as Accuracy and Format, where an
 * assignment runs no code and so leaves the shown text as it is, and settings with a Set method.
 */
#pragma once
// The compact numeric editor for grid cells: one edit box that shows number,
// SI prefix and unit together, with a spin button at its right edge, the
// editors' context menu and a keypad shared by all compact editors.
#include "text/FloatToStrF.h"
#include "entry/KelEditHelpers.h"
#include "entry/KelEditInterface.h"

#include <QLineEdit>
#include <QPointer>
#include <functional>
#include <vector>

// Only pointers to these classes appear here, so forward declarations are enough; a source that
// uses their members must include the full types.
class QToolButton;
class TEditPopup;
class TEditKeyBoard;

using TSpinNotify = std::function<void(QObject* sender)>;

// Up/down arrows for the value and, when steps may change, a step arrow.
class TKelSpinButton : public QWidget {
    Q_OBJECT
public:
    explicit TKelSpinButton(QWidget* parent = nullptr);
    bool GetAllowStepChange() const { return FAllowStepChange; }
    void SetAllowStepChange(bool a);
    // Differs from QWidget::setEnabled in its capital letter alone. The Qt function is not
    // virtual, so a call of setEnabled does not reach this method.
    void SetEnabled(bool e);
    // Any of these may be empty, and calling an empty std::function throws, so test a hook before
    // calling it.
    TSpinNotify OnUpClick, OnDownClick, OnStepClick;
    QToolButton* UpButton() const { return FUp; }
    QToolButton* DownButton() const { return FDown; }
    QToolButton* StepButton() const { return FStep; }
    // The width the pair needs: 32 with the step arrow, else 16.
    int MinimumWidth() const { return FAllowStepChange ? 32 : 16; }

protected:
    void resizeEvent(QResizeEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    // The three pointers have no initial value here; the constructor must set them before an
    // accessor or a resize uses them.
    QToolButton* FUp;
    QToolButton* FDown;
    QToolButton* FStep;
    // Starts false while the editor's flag of the same name starts true, so MinimumWidth gives 16
    // until this one is set.
    bool FAllowStepChange = false;
};

// QLineEdit has to stay the first base class, because moc expects the QObject branch first in
// multiple inheritance.
class TKelSpinEdit : public QLineEdit, public CKelEditInterface {
    Q_OBJECT
public:
    explicit TKelSpinEdit(QWidget* parent = nullptr);
    ~TKelSpinEdit() override;

    // ---- Properties ----
    double MinValue = 0, MaxValue = 0;
    bool UseFixedSubMultiplier = false;
    int Accuracy = -12;
    // How a value without units is shown (see PlainText).
    TFloatFormat Format = ffGeneral;
    int Precision = 12;
    int Digits = 12;
    void SetValue(double v);
    void SetPercent(bool p);
    bool AutoIncrement() const { return FAutoIncrement; }
    void SetAutoIncrement(bool a);
    void SetAutoIncrementEnabled(bool a);
    void SetAutoIncrementHint(const QString& hint);
    void SetUnits(const QString& units);
    void SetFSM(int power);
    void SetUseFSM(bool b);
    // The text is built from the parsed numbers, so it can differ in spelling from the text given
    // to SetValuesList.
    QString GetValuesList() const { return ValueListFormat(FValuesList); }
    void SetValuesList(const QString& text);
    bool AllowStepChange() const { return FAllowStepChange; }
    void SetAllowStepChange(bool a);
    void SetEditorEnabled(bool e);
    bool BlockStep() const { return FBlockStep; }
    void SetBlockStep(bool b);
    // Asks QLineEdit itself, so there is no second flag to keep in step.
    bool ReadOnly() const { return isReadOnly(); }
    void SetReadOnly(bool r);
    void SetEnabled(bool e);

    TSpinNotify OnChange, OnValidate, OnKeyFormValidate, OnExit;
    TSpinNotify OnSetIncrement, OnSetPercent, OnSetAutoIncrement;
    // The key is passed by reference: a handler can change it, and the caller then sees the
    // changed code.
    std::function<void(int& key, Qt::KeyboardModifiers shift)> OnKeyDown;

    // ---- Operations ----
    void BlockedSetValue(double v, bool block);
    void SetStepValueToChange(double step);
    double CorrectValue(double x) const;
    // The sign of n is the direction, as DoStepUp and DoStepDown show with 1 and -1.
    void Step(int n);
    void DoStepUp() { Step(1); }
    void DoStepDown() { Step(-1); }
    void UpClick();
    void DownClick();
    void StepClick();
    void MenuStepClick();
    void ShowKeyBoard(bool stepMode);
    void MenuItemSelect(int index);
    void AddRecent();
    void SelectDigits();
    void SetValueFromList(int index);
    int GetNearestValueListIndex(double x) const { return NearestValueListIndex(FValuesList, x); }
    static double GetIncrementMult(int p);
    // Gives the present width; nothing is measured from the text.
    int GetOptimalWidth() const { return width(); }
    // Least height that shows the text: a smaller height is raised to it.
    int GetMinHeight() const;
    void SetStepType(int type);
    bool IsValidChar(QChar c);
    void InternalOnValidate(QObject* sender);
    void InternalOnChange();
    void InternalOnKeyFormValidate(QObject* sender);
    TKelSpinButton* SpinButton() const { return FButton; }
    TEditPopup* Popup() const { return FPopup; }
    // The keypad shared by every compact editor (null until first shown).
    static TEditKeyBoard* ClassKeyBoard();

    // ---- CKelEditInterface ----
    void FillUnitList() override {}
    int GetAccuracy() override { return Accuracy; }
    QString GetClipBoardText() override;
    // This editor has no unit list to select from, so the current prefix is reported as 0 and
    // FillUnitList and SetCurentUnit have empty bodies.
    int GetCurentSM() override { return 0; }
    int GetFSM() override { return FFSM; }
    QWidget* GetHandle() override { return this; }
    double GetIncrement() override { return FIncrement; }
    double GetMinValue() override { return MinValue; }
    double GetMaxValue() override { return MaxValue; }
    QRect GetOriginRect() override;
    bool GetPercent() override { return FPercent; }
    QString GetRecent(unsigned index) override;
    int GetRecentCount() override { return FRecent.Count(); }
    int GetSelTextCount() override { return int(selectedText().size()); }
    QString GetText() override { return text(); }
    QString GetTextValue() override;
    QString GetUnits() override { return FUnits; }
    bool GetUseFSM() override { return UseFixedSubMultiplier; }
    double GetValueFromList(int index) override;
    double GetValue() override;
    int GetValuesListSize() override { return int(FValuesList.size()); }
    void RestoreValue() override;
    void SetCurentUnit(int) override {}
    void SetIncrement(double x) override;
    void PushIncrementEvent() override;
    void SetText(const QString& text) override;
    void SetValueByKeyBoard(double v) override;
    // Its Enter validates whatever came before it.
    void PrefixLetterAccepted(QChar) override {}
    void WndProc(EEditMessage message) override;

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void Paste();
    void SetPrefix(QChar character, int& key);
    void UpdateFButtonSize();
    QString ValueText(double r) const;
    // The text of a value without units: FloatToStrF with Format, Precision, Digits.
    QString PlainText(double r) const;

    TKelSpinButton* FButton;
    TEditPopup* FPopup;
    double FIncrement = 1;
    bool FPercent = false;
    bool FAutoIncrement = false;
    QString FUnits;
    int FFSM = 0;
    bool FAllowStepChange = true;
    bool FBlockStep = false;
    bool FUnitsMode = false;
    std::vector<double> FValuesList;
    CRecentValues FRecent;
    double FSavedValue = 0;
    TSpinNotify FSavedOnChange;
    double FLastNonZeroValue = 0;
    // A default QChar is the null character, which can stand for no key.
    QChar FLastPrefixKey;
    bool FBackspaceHandled = false;
    bool FAddToRecent = true;
    bool FBlockChange = false;
    // A member, so that it outlives a single wheelEvent: Qt reports 120 units for an ordinary
    // notch, and finer wheels send fractions of that.
    int FWheelRemainder = 0;
};
