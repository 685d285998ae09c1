/*
 * A line edit that holds a number, with an optional unit, and lets it be typed, stepped or entered
 * on a shared keypad. The text is the only store of the value: GetValue parses it and
 * BlockedSetValue formats a number back into it. Changed text reaches OnChange through textChanged
 * unless FBlockChange is set; acceptance is a separate step in InternalOnValidate, which calls
 * OnValidate, puts the keypad away and records the recent value. Stepping by button, key or wheel
 * ends in Step. While the menu edits the step, the box shows the step instead of the value, and
 * RestoreValue puts the value and the OnChange handler back.
 */
#include "entry/KelSpinEdit.h"

#include "controls/ContextMenuLook.h"
#include "controls/KeyboardMenu.h"
#include "entry/KelEditKeyBoard.h"
#include "entry/KelEditPopup.h"
#include "theme/KelStyleManager.h"
#include "theme/PlainFocusMark.h"
#include "text/NumberText.h"
#include "text/TextFunctions.h"
#include "units/UnitConversion.h"
#include "units/Units.h"

#include <QApplication>
#include <QClipboard>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QStyle>
#include <QToolButton>
#include <QWheelEvent>
#include <cmath>

namespace {
// One keypad for every compact editor, freed when the application ends.
QPointer<TEditKeyBoard>& SpinKeyBoardSlot() {
    // The QPointer turns null when the keypad is destroyed, so a stale pointer is never returned
    // and ShowKeyBoard can make a new keypad.
    static QPointer<TEditKeyBoard> slot;
    return slot;
}
void FreeSpinKeyBoard() {
    delete SpinKeyBoardSlot().data();
}

void Beep() {
    QApplication::beep();
}
} // namespace

// ---- TKelSpinButton --------------------------------------------------------

TKelSpinButton::TKelSpinButton(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("KelSpinButton"));
    FUp = new QToolButton(this);
    FUp->setArrowType(Qt::UpArrow);
    FDown = new QToolButton(this);
    FDown->setArrowType(Qt::DownArrow);
    FStep = new QToolButton(this);
    FStep->setArrowType(Qt::RightArrow);
    FStep->hide();
    for (QToolButton* b : {FUp, FDown, FStep}) {
        // A click leaves the focus where it is; the owning box takes it itself in its click
        // methods.
        b->setFocusPolicy(Qt::NoFocus);
        b->setAutoRaise(true);
    }
    connect(FUp, &QToolButton::clicked, this, [this] {
        if (OnUpClick)
            OnUpClick(this);
    });
    connect(FDown, &QToolButton::clicked, this, [this] {
        if (OnDownClick)
            OnDownClick(this);
    });
    connect(FStep, &QToolButton::clicked, this, [this] {
        if (OnStepClick)
            OnStepClick(this);
    });
    resize(20, 25);
}

void TKelSpinButton::SetAllowStepChange(bool a) {
    if (a == FAllowStepChange)
        return;
    FAllowStepChange = a;
    FStep->setVisible(a);
    resize(std::max(width(), MinimumWidth()), height());
    // Called by hand because a resize to the same size sends no event, yet the split between the
    // buttons has changed. The null argument is fine: the handler does not use it.
    resizeEvent(nullptr);
}

void TKelSpinButton::SetEnabled(bool e) {
    setEnabled(e);
    for (QToolButton* b : {FUp, FDown, FStep})
        b->setEnabled(e);
}

void TKelSpinButton::resizeEvent(QResizeEvent*) {
    // With the step button the width is halved, otherwise the up and down buttons take all of it.
    // Odd pixels go to the step button and the down button: 21 by 25 gives 10 and 11 across, 12
    // and 13 down.
    const int valueWidth = FAllowStepChange ? width() / 2 : width();
    FUp->setGeometry(0, 0, valueWidth, height() / 2);
    FDown->setGeometry(0, height() / 2, valueWidth, height() - height() / 2);
    FStep->setGeometry(valueWidth, 0, width() - valueWidth, height());
}

void TKelSpinButton::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Space && FAllowStepChange)
        FStep->click();
    else if (e->key() == Qt::Key_Up)
        FUp->click();
    else if (e->key() == Qt::Key_Down)
        FDown->click();
    else
        QWidget::keyPressEvent(e);
}

// ---- TKelSpinEdit ----------------------------------------------------------

TKelSpinEdit::TKelSpinEdit(QWidget* parent) : QLineEdit(parent) {
    setObjectName(QStringLiteral("KelSpinEdit"));
    FButton = new TKelSpinButton(this);
    FButton->SetAllowStepChange(true);
    FButton->setCursor(Qt::ArrowCursor);
    FButton->OnUpClick = [this](QObject*) { UpClick(); };
    FButton->OnDownClick = [this](QObject*) { DownClick(); };
    FButton->OnStepClick = [this](QObject*) { StepClick(); };
    // The box's own frame changes too little with the focus to be seen; the
    // spin button covers the mark's right side, the other three show it.
    TPlainFocusMark::Mark(this);
    // Set before textChanged is connected, so the initial zero is not reported as a change.
    setText(PlainText(0));
    connect(this, &QLineEdit::textChanged, this, [this] {
        if (!FBlockChange)
            InternalOnChange();
    });
    FPopup = new TEditPopup(this);
    FPopup->SetEditInterface(this);
    // The destructor must unregister this same pointer, or the style code would keep a subscriber
    // that is gone.
    RegisterStyleSubscriber(static_cast<QObject*>(FPopup));
    FPopup->OnSetRecentClick = [this](int index) { MenuItemSelect(index); };
    FPopup->OnSetStep = [this](QObject*) { MenuStepClick(); };
    FPopup->OnSetStepType = [this](int type) { SetStepType(type); };
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        GiveOwnersMenuLook(FPopup, this);
        FPopup->popup(mapToGlobal(pos));
    });
    // Shift+F10 and the menu key open it at the caret.
    TKeyboardMenu::Install(this, this, [this] { return cursorRect().bottomLeft(); });
    UpdateFButtonSize();
}

TKelSpinEdit::~TKelSpinEdit() {
    // The shared keypad outlives its editors: it must never call this one again.
    if (TEditKeyBoard* kb = SpinKeyBoardSlot().data())
        kb->DetachEditor(this);
    UnregisterStyleSubscriber(static_cast<QObject*>(FPopup));
}

TEditKeyBoard* TKelSpinEdit::ClassKeyBoard() {
    return SpinKeyBoardSlot().data();
}

// ---- Value ----

double TKelSpinEdit::GetValue() {
    // A text that is no number reads as NaN; nothing else is caught here.
    return double(StringToValue(StripDigitGroups(GetText()), FUnitsMode ? FUnits : QString(),
                                FUnitsMode && UseFixedSubMultiplier ? FFSM : 0));
}

// Limits x to MinValue..MaxValue: with 0 and 10, 12 becomes 10. Equal bounds mean no limits, a
// values list switches the limits off, and NaN passes through so that callers can still tell an
// unreadable text.
double TKelSpinEdit::CorrectValue(double x) const {
    if (FValuesList.empty() && MinValue != MaxValue && !std::isnan(x))
        return std::min(std::max(x, MinValue), MaxValue);
    return x;
}

QString TKelSpinEdit::ValueText(double r) const {
    if (FUnitsMode)
        return FormatValueWithPrefix(r, FUnits, -12, FFSM, UseFixedSubMultiplier, true);
    return PlainText(r);
}

QString TKelSpinEdit::PlainText(double r) const {
    // Groups separated by "," or "." would read back as a decimal mark.
    const bool grouped = Format == ffNumber || Format == ffCurrency;
    return Torvel::FloatToStrF(r, grouped && !GroupSeparatorIsSafe() ? ffFixed : Format, Precision, Digits);
}

// Turns a number into the text of the box. NaN gives an empty text. When the text would stay the
// same nothing happens and OnChange is not raised, whatever block says; callers that need a report
// in that case make it themselves.
void TKelSpinEdit::BlockedSetValue(double v, bool block) {
    QString t;
    // Rounded first and limited afterwards, so this rounding cannot carry the value past a bound.
    if (!std::isnan(v))
        t = ValueText(CorrectValue(round_to(v, Accuracy, edrmNearest)));
    t = t.trimmed();
    if (t == text())
        return;
    if (block) {
        // Silences only the handler connected in the constructor; textChanged is still emitted to
        // other listeners.
        FBlockChange = true;
        setText(t);
        FBlockChange = false;
    } else {
        SetText(t);
    }
}

void TKelSpinEdit::SetValue(double v) {
    BlockedSetValue(v, false);
    // Selecting just the digits lets the next typed number replace the old one while the unit
    // stays.
    if (FUnitsMode)
        SelectDigits();
}

// Shows a step in the box in place of the value. It skips CorrectValue, since the bounds apply to
// the value and not to its step, and a percent step is written without the unit.
void TKelSpinEdit::SetStepValueToChange(double step) {
    QString t;
    if (!std::isnan(step)) {
        const double r = round_to(step, Accuracy, edrmNearest);
        t = FUnitsMode && !FPercent ? FormatValueWithPrefix(r, FUnits, -12, FFSM, UseFixedSubMultiplier, true)
                                    : PlainText(r);
    }
    t = t.trimmed();
    if (t != text())
        SetText(t);
}

void TKelSpinEdit::SetText(const QString& t) {
    // QLineEdit emits no textChanged for an equal text, so the report is made directly; either way
    // a call ends in InternalOnChange unless changes are blocked.
    if (t == text())
        InternalOnChange();
    else
        setText(t); // the change notification raises OnChange
}

void TKelSpinEdit::SelectDigits() {
    setSelection(0, DigitCount(text()));
}

// Has a side effect: the digits stay selected in the box after the call.
QString TKelSpinEdit::GetTextValue() {
    SelectDigits();
    return selectedText();
}

// ---- Properties ----

void TKelSpinEdit::SetUnits(const QString& units) {
    // The number must be read under the old units before they change, as the text is its only
    // store. It is written back blocked because only its appearance changes.
    const double v = GetValue();
    FUnits = units;
    FUnitsMode = !units.isEmpty();
    BlockedSetValue(v, true);
}

// The setting takes part in both parsing and formatting, so the value is read before the change
// and rewritten after it, as in SetUnits.
void TKelSpinEdit::SetFSM(int power) {
    const double v = GetValue();
    FFSM = power;
    BlockedSetValue(v, true);
}

void TKelSpinEdit::SetUseFSM(bool b) {
    const double v = GetValue();
    UseFixedSubMultiplier = b;
    BlockedSetValue(v, true);
}

// When LimitedIncrement yields nothing, the previous increment stays. OnSetIncrement is not raised
// here; PushIncrementEvent does that separately.
void TKelSpinEdit::SetIncrement(double x) {
    if (const auto limited = LimitedIncrement(x, FPercent, MaxValue))
        FIncrement = *limited;
}

void TKelSpinEdit::PushIncrementEvent() {
    if (OnSetIncrement)
        OnSetIncrement(this);
}

void TKelSpinEdit::SetPercent(bool p) {
    FPercent = p;
    // The limit on the increment depends on FPercent, so the current increment is checked again
    // once the mode is set.
    SetIncrement(FIncrement);
    FPopup->SetStepType(p ? 1 : 0);
}

void TKelSpinEdit::SetAutoIncrement(bool a) {
    FAutoIncrement = a;
    FPopup->SetAutoIncrement(a);
    // The menu's step types are 0 for a plain step, 1 for percent and 2 for automatic. Turning
    // automatic off marks the type that FPercent still remembers.
    FPopup->SetStepType(a ? 2 : (FPercent ? 1 : 0));
}

void TKelSpinEdit::SetAutoIncrementEnabled(bool a) {
    FPopup->SetAutoIncrementEnabled(a);
}
void TKelSpinEdit::SetAutoIncrementHint(const QString& hint) {
    FPopup->SetAutoIncrementHint(hint);
}

// Types 0 and 1 set the percent mode and then turn automatic stepping off; type 2 leaves FPercent
// alone, so the earlier mode is known when automatic ends. SetAutoIncrement comes last because it
// sets the final mark in the menu. OnSetAutoIncrement is raised for every type, OnSetPercent only
// for 0 and 1.
void TKelSpinEdit::SetStepType(int type) {
    if (type < 2) {
        SetPercent(type == 1);
        if (OnSetPercent)
            OnSetPercent(this);
    }
    SetAutoIncrement(type == 2);
    if (OnSetAutoIncrement)
        OnSetAutoIncrement(this);
}

void TKelSpinEdit::SetValuesList(const QString& t) {
    // A list with entries also switches off the limits in CorrectValue.
    FValuesList = ValueListParse(t);
    FPopup->SetStepByList(!t.isEmpty());
}

void TKelSpinEdit::SetAllowStepChange(bool a) {
    FAllowStepChange = a;
    FPopup->SetAllowStepChange(a);
    UpdateFButtonSize();
}

void TKelSpinEdit::SetEditorEnabled(bool e) {
    FButton->SetAllowStepChange(e);
    UpdateFButtonSize();
}

// Hides the buttons and makes the arrow keys, Space and the wheel stop stepping or opening the
// keypad. Step does not test the flag, so calls from code still step.
void TKelSpinEdit::SetBlockStep(bool b) {
    FBlockStep = b;
    FButton->setVisible(!b);
}

void TKelSpinEdit::SetReadOnly(bool r) {
    setReadOnly(r);
    // The buttons work only when the box is both enabled and writable. SetEnabled applies the same
    // rule, so the two can be called in either order.
    FButton->SetEnabled(!r && isEnabled());
    FPopup->SetReadOnly(r);
}

void TKelSpinEdit::SetEnabled(bool e) {
    setEnabled(e);
    FButton->SetEnabled(e && !isReadOnly());
}

double TKelSpinEdit::GetValueFromList(int index) {
    return ValueListEntry(FValuesList, index);
}

void TKelSpinEdit::SetValueFromList(int index) {
    // An index outside the list is ignored. The new value is reported through OnChange but not
    // accepted: InternalOnValidate is not called.
    if (index >= 0 && index < int(FValuesList.size()))
        BlockedSetValue(FValuesList[size_t(index)], false);
}

double TKelSpinEdit::GetIncrementMult(int p) {
    return std::pow(10.0, p);
}

// ---- Stepping ----

void TKelSpinEdit::Step(int n) {
    if (isReadOnly() || n == 0) {
        Beep();
    } else {
        SetValue(
            NextStepValue(GetValue(), n, FValuesList, FIncrement, FPercent, FUnitsMode, FLastNonZeroValue));
        // Keeps intermediate steps out of the recent values. The flag holds for one acceptance;
        // InternalOnValidate sets it back as it completes.
        FAddToRecent = false;
        InternalOnValidate(this);
    }
    // In units mode SetValue has already selected the digits.
    if (!FUnitsMode)
        selectAll();
}

void TKelSpinEdit::UpClick() {
    setFocus();
    DoStepUp();
}

void TKelSpinEdit::DownClick() {
    setFocus();
    DoStepDown();
}

// ---- Recent values ----

void TKelSpinEdit::AddRecent() {
    FRecent.Add(GetValue(), FUnits);
}

QString TKelSpinEdit::GetRecent(unsigned index) {
    return FRecent.Get(index);
}

void TKelSpinEdit::MenuItemSelect(int index) {
    const auto v = FRecent.Take(index);
    if (!v)
        return;
    BlockedSetValue(*v, false);
    // The value came from the recent values, so accepting it does not add it again.
    FAddToRecent = false;
    InternalOnValidate(this);
}

// ---- Acceptance ----

void TKelSpinEdit::InternalOnValidate(QObject* sender) {
    if (!std::isfinite(GetValue())) {
        Beep(); // an empty or unreadable value is never accepted
        return;
    }
    if (OnValidate)
        OnValidate(sender);
    // The keypad is shared, so acceptance in any compact editor puts it away.
    if (TEditKeyBoard* kb = SpinKeyBoardSlot().data())
        kb->Deactivate();
    // AddRecent reads the box again, so if OnValidate changed the value, the changed one is
    // recorded.
    if (FAddToRecent)
        AddRecent();
    FAddToRecent = true;
}

void TKelSpinEdit::InternalOnChange() {
    if (OnChange)
        OnChange(this);
}

void TKelSpinEdit::InternalOnKeyFormValidate(QObject* sender) {
    if (OnKeyFormValidate)
        OnKeyFormValidate(sender);
}

void TKelSpinEdit::SetValueByKeyBoard(double v) {
    if (!std::isfinite(v)) {
        Beep();
        return;
    }
    BlockedSetValue(v, false);
    if (FUnitsMode)
        SelectDigits();
    // Needed when the entry equals the text already shown, which BlockedSetValue leaves
    // unreported. After a changed text OnChange runs a second time.
    InternalOnChange();
    InternalOnValidate(this);
    InternalOnKeyFormValidate(this);
}

// ---- Keypad and step entry ----

void TKelSpinEdit::ShowKeyBoard(bool stepMode) {
    if (!SpinKeyBoardSlot()) {
        SpinKeyBoardSlot() = new TEditKeyBoard(nullptr);
        // The keypad can be made more than once, but its cleanup must be registered only once.
        static bool routineAdded = false;
        if (!routineAdded) {
            qAddPostRoutine(FreeSpinKeyBoard);
            routineAdded = true;
        }
    }
    TEditKeyBoard* kb = SpinKeyBoardSlot().data();
    kb->AttachEditor(this, stepMode);
    kb->ShowBeside();
}

void TKelSpinEdit::StepClick() {
    setFocus();
    if (isReadOnly()) {
        Beep();
        return;
    }
    // Kept for RestoreValue. An unreadable text is saved as NaN and would come back as an empty
    // box.
    FSavedValue = GetValue();
    ShowKeyBoard(false);
}

void TKelSpinEdit::MenuStepClick() {
    setFocus();
    if (isReadOnly()) {
        Beep();
        return;
    }
    // The step is about to be written into the box, so OnChange is detached first; otherwise the
    // owner would take the step for a new value. The value itself must also be saved before the
    // step overwrites it.
    FSavedOnChange = OnChange;
    OnChange = nullptr;
    FSavedValue = GetValue();
    SetStepValueToChange(FIncrement);
    ShowKeyBoard(true);
}

void TKelSpinEdit::RestoreValue() {
    // Set only after MenuStepClick; for a plain value entry OnChange was never detached. The value
    // is then written blocked, so putting it back raises no OnChange.
    if (FSavedOnChange) {
        OnChange = FSavedOnChange;
        FSavedOnChange = nullptr;
    }
    BlockedSetValue(FSavedValue, true);
}

QRect TKelSpinEdit::GetOriginRect() {
    return QRect(mapToGlobal(QPoint(0, 0)), size());
}

// ---- Keyboard ----

bool TKelSpinEdit::IsValidChar(QChar c) {
    return IsValidEntryChar(c, FBackspaceHandled);
}

// Edits the part behind the number. Delete and Backspace can strip it as a whole, Enter does
// nothing, and any other key writes the prefix and unit anew: number "12", prefix "k" and unit
// "Hz" give "12 kHz". The key is passed by reference so that the caller learns of a handled
// Backspace.
void TKelSpinEdit::SetPrefix(QChar character, int& key) {
    const QString s = text();
    const int numberEnd = NumberPartLength(s);
    const QString number = s.left(numberEnd);
    const bool noSelection = !hasSelectedText();
    if (key == Qt::Key_Delete) {
        // Delete also counts directly behind the last digit. The key stays unchanged and goes on
        // to QLineEdit, which finds nothing right of the caret to delete.
        if (cursorPosition() >= numberEnd && noSelection) {
            setText(number);
            setCursorPosition(numberEnd);
        }
    } else if (key == Qt::Key_Backspace) {
        // Unlike Delete, the caret must be past the last digit: directly behind it, Backspace
        // removes that digit as usual.
        if (cursorPosition() > numberEnd && cursorPosition() <= s.size() && noSelection) {
            FBackspaceHandled = true;
            setText(number);
            setCursorPosition(numberEnd);
            // Not a real End key: it tells keyPressEvent that the Backspace is already done.
            key = Qt::Key_End;
        }
    } else if (key != Qt::Key_Enter && key != Qt::Key_Return) {
        // Logarithmic units take no prefix: the "m" of "dBm" is no milli.
        const QString prefix = UnitsAreDecibels(FUnits) ? QString() : QString(character);
        setText(number + QLatin1Char(' ') + prefix + FUnits);
    }
}

void TKelSpinEdit::keyPressEvent(QKeyEvent* e) {
    if (e->matches(QKeySequence::Paste)) {
        // Routed through Paste so that the clipboard text is checked before it is inserted.
        Paste();
        return;
    }
    if (e->matches(QKeySequence::Cut))
        return; // cutting does nothing
    int key = e->key();
    const bool modifier =
        key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_Meta;
    if (!isReadOnly()) {
        // These keys are not offered to OnKeyDown beforehand; Enter is reported to it after the
        // value has been handled.
        const bool special = key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_Space ||
                             key == Qt::Key_Return || key == Qt::Key_Enter;
        if (!special && OnKeyDown) {
            OnKeyDown(key, e->modifiers());
            // A key set to 0 by the callback counts as consumed.
            if (key == 0)
                return;
        }
        if ((key == Qt::Key_Up || key == Qt::Key_Down) && !FBlockStep) {
            FLastPrefixKey = QChar();
            key == Qt::Key_Up ? DoStepUp() : DoStepDown();
            return;
        }
        if (key == Qt::Key_Space && !FBlockStep) {
            FLastPrefixKey = QChar();
            StepClick();
            return;
        }
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            FLastPrefixKey = QChar();
            const double v = GetValue();
            if (!std::isfinite(v)) {
                Beep(); // unreadable text stays for correction
            } else {
                // Writes the value back rounded, limited and in standard form before it is
                // accepted, so OnValidate reads the final text.
                SetValue(v);
                InternalOnValidate(this);
            }
            if (OnKeyDown)
                OnKeyDown(key, e->modifiers());
            return;
        }
        if (FUnitsMode) {
            if (key == Qt::Key_Delete || key == Qt::Key_Backspace) {
                SetPrefix(QChar(), key);
                if (key == Qt::Key_End) {
                    IsValidChar(QChar(8)); // the Backspace character that follows is refused
                    FLastPrefixKey = QChar();
                    return;
                }
            } else if (const auto prefix = FindPrefixKey(e->text())) {
                // The same prefix key pressed again, or repeating while held, is swallowed;
                // otherwise each repeat would rewrite the unit and accept the value again.
                if (prefix->Character != FLastPrefixKey) {
                    SetPrefix(prefix->Character, key);
                    FLastPrefixKey = prefix->Character;
                    // Reads the text SetPrefix has just written and shows it in standard form. A
                    // prefix key thus completes the entry, as Enter does.
                    SetValue(GetValue());
                    InternalOnValidate(this);
                }
                return;
            }
        }
    }
    // A modifier alone does not forget the last prefix key, so pressing Shift between two equal
    // letters does not make the second one count.
    if (!modifier)
        FLastPrefixKey = QChar();
    const QString t = e->text();
    if (!t.isEmpty()) {
        const char16_t c = t.at(0).unicode();
        // Only printable characters and Backspace are checked. Other control characters, such as
        // the one Ctrl+C produces, pass on to QLineEdit so its shortcuts keep working.
        if (((c >= 0x20 && c != 0x7f) || c == 8) && !IsValidChar(t.at(0))) {
            Beep();
            return;
        }
    }
    QLineEdit::keyPressEvent(e);
}

// ---- Clipboard ----

QString TKelSpinEdit::GetClipBoardText() {
    if (isReadOnly())
        return QString();
    const QClipboard* cb = QGuiApplication::clipboard();
    return cb ? cb->text() : QString();
}

void TKelSpinEdit::Paste() {
    if (isReadOnly())
        return;
    const QString clip = GetClipBoardText();
    for (QChar c : clip)
        if (!IsValidChar(c))
            return; // refused as a whole
    insert(clip);
    InternalOnChange();
    if (!std::isfinite(GetValue())) {
        Beep();
        return;
    }
    // Calls OnValidate directly: pasting neither puts the keypad away nor adds a recent value, and
    // the limits are applied only at Enter or when the focus leaves.
    if (OnValidate)
        OnValidate(this);
}

void TKelSpinEdit::WndProc(EEditMessage message) {
    switch (message) {
    case EEditMessage::Copy:
        copy();
        break;
    case EEditMessage::Paste:
        Paste();
        break;
    case EEditMessage::Clear:
        // del() is an edit made by code, which read-only mode does not stop, so the test is made
        // here.
        if (!isReadOnly())
            del();
        break;
    }
}

// ---- Focus, wheel, layout ----

void TKelSpinEdit::focusInEvent(QFocusEvent* e) {
    QLineEdit::focusInEvent(e);
    // The focus returns from a popup such as the context menu; the selection stays as the user
    // left it.
    if (e->reason() == Qt::PopupFocusReason)
        return;
    if (!FUnitsMode || (FPercent && !FAllowStepChange))
        selectAll();
    else
        SelectDigits();
}

void TKelSpinEdit::focusOutEvent(QFocusEvent* e) {
    QLineEdit::focusOutEvent(e);
    if (e->reason() == Qt::PopupFocusReason)
        return;
    const double v = GetValue();
    const double c = CorrectValue(v);
    // With limits 0 and 10, a typed 12 gives c = 10 and the box then shows 10. NaN never equals
    // itself, so unreadable text gets here too and the box is emptied.
    if (!(c == v))
        SetValue(v); // limited (or emptied) and shown again
    if (OnExit)
        OnExit(this);
}

void TKelSpinEdit::wheelEvent(QWheelEvent* e) {
    // Accepted even when stepping is blocked, so the wheel does not scroll a parent instead.
    e->accept();
    if (FBlockStep)
        return;
    // High-resolution wheels deliver parts of a notch; they add up to 120.
    const int delta = e->angleDelta().y();
    // A change of direction drops the collected part, so turning back responds without first
    // undoing it.
    if ((delta > 0 && FWheelRemainder < 0) || (delta < 0 && FWheelRemainder > 0))
        FWheelRemainder = 0;
    FWheelRemainder += delta;
    // Division truncates toward zero in both directions: 150 gives one notch with 30 left over,
    // -150 gives -1 with -30 left.
    const int notches = FWheelRemainder / 120;
    if (notches == 0)
        return;
    FWheelRemainder -= notches * 120;
    Step(notches);
    if (!FUnitsMode)
        selectAll();
}

int TKelSpinEdit::GetMinHeight() const {
    const int border = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
    return MinEditHeight(QApplication::font(), font(), 4, border);
}

void TKelSpinEdit::resizeEvent(QResizeEvent* e) {
    QLineEdit::resizeEvent(e);
    // This resize sends the event again, now with enough height, so it does not recurse further.
    if (height() < GetMinHeight())
        resize(width(), GetMinHeight()); // a cell lower than the text gets the text's height
    UpdateFButtonSize();
}

void TKelSpinEdit::UpdateFButtonSize() {
    if (!FButton)
        return;
    const int bw = FButton->MinimumWidth();
    // One pixel stays free at the top, right and bottom for the frame: a box of 100 by 24 with a
    // button 20 wide places it at x 79, 22 high.
    FButton->setGeometry(width() - bw - 1, 1, bw, std::max(0, height() - 2));
    // Set only when they change: each call asks the parent's layout anew, and
    // a layout that keeps the box lower than its text then sets the height
    // that resizeEvent raises, again and again, while the window stands idle.
    const QMargins margins(0, 0, bw, 0);
    if (textMargins() != margins)
        setTextMargins(margins);
}
