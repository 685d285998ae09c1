#include "entry/KelNumEdit.h"

#include "text/NumberText.h"
#include "text/TextFunctions.h"
#include "units/UnitConversion.h"
#include "units/Units.h"
#include "buttons/KelButton.h"
#include "controls/ContextMenuLook.h"
#include "controls/KeyboardMenu.h"
#include "entry/HeldKey.h"
#include "entry/KelEditKeyBoard.h"
#include "entry/KelEditPopup.h"
#include "theme/KelStyleManager.h"
#include "theme/KelStylers.h"
#include "core/Translate.h"
#include "theme/PlainFocusMark.h"

#include <QApplication>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmapCache>
#include <QStyle>
#include <QTimer>
#include <cmath>

using namespace kelcolor;

namespace {
constexpr TColor kChangedColor = 0x0099FFFF;
constexpr TColor kOutOfRangeColor = 0x008080FF;

// One keypad for every numeric editor, freed when the application ends.
QPointer<TEditKeyBoard>& KeyBoardSlot() {
    static QPointer<TEditKeyBoard> slot;
    return slot;
}

void FreeClassKeyBoard() {
    delete KeyBoardSlot().data();
}
} // namespace

// ---- TValueEdit ----------------------------------------------------------

TValueEdit::TValueEdit(QWidget* parent) : QLineEdit(parent) {
    setObjectName(QStringLiteral("ValueEdit"));
    setFrame(false);
    TPlainFocusMark::Mark(this);
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setText(QStringLiteral("0"));
    setGeometry(0, 0, 75, 21);
    SetBackground(14803157);
    connect(this, &QLineEdit::textChanged, this, [this] {
        if (!FBlocked && OnChange)
            OnChange();
    });
}

void TValueEdit::SetText(const QString& text, bool blocked) {
    const bool old = FBlocked;
    FBlocked = blocked;
    setText(text);
    FBlocked = old;
}

void TValueEdit::SetBackground(TColor c) {
    FBackground = c;
    QPalette p = palette();
    p.setColor(QPalette::Base, ToQColor(c));
    setPalette(p);
}

// ---- TUnitLabel ----------------------------------------------------------

TUnitLabel::TUnitLabel(TKelNumEdit* editor) : QLabel(editor), FEditor(editor) {
    setObjectName(QStringLiteral("UnitLabel"));
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setAttribute(Qt::WA_TranslucentBackground);
    resize(0, height());
}

void TUnitLabel::AdjustWidth() {
    if (!FEditor)
        return;
    const QFontMetrics fm(font());
    int w = 0;
    for (const sItem& item : FEditor->Model().UnitItems())
        w = std::max(w, fm.horizontalAdvance(item.Text));
    resize(w > 0 ? w / 10 * 10 + 10 : 0, height());
}

// ---- TUpDownBtn ----------------------------------------------------------

TUpDownBtn::TUpDownBtn(QWidget* owner) : TKelShader(owner), FEditor(qobject_cast<TKelNumEdit*>(owner)) {
    setObjectName(QStringLiteral("UpDownBtn"));
    FUp = new TKelButton(this);
    FUp->setObjectName(QStringLiteral("UpButton"));
    FDown = new TKelButton(this);
    FDown->setObjectName(QStringLiteral("DownButton"));
    for (TKelButton* b : {FUp, FDown})
        b->SetBlockFocus(true);
    FUp->OnClick = [this](QObject*) {
        if (OnUp)
            OnUp(FUp);
    };
    FDown->OnClick = [this](QObject*) {
        if (OnDown)
            OnDown(FDown);
    };
    WMSize(QSize(16, 16));
}

void TUpDownBtn::SetEnabled(bool e) {
    TKelShader::SetEnabled(e);
    FUp->SetEnabled(e);
    FDown->SetEnabled(e);
}

void TUpDownBtn::WMSize(QSize size) {
    // Square, each button full width and half the height; the arrows are drawn anew.
    const int side = size.height();
    resize(side, side);
    const int half = side / 2;
    FUp->setGeometry(0, 0, side, half);
    FDown->setGeometry(0, half, side, half);
    DrawArrows();
    update();
}

void TUpDownBtn::resizeEvent(QResizeEvent* e) {
    TKelShader::resizeEvent(e);
    if (FUp->width() != width() || FUp->height() != height() / 2 || width() != height())
        WMSize(size());
}

void TUpDownBtn::DrawArrows() {
    // A triangle a high and 2a wide: black for the enabled picture, grey for
    // the disabled one; the down button shows them upside down. Every
    // editor of one height shows the same four pictures: they are painted
    // once and shared through the pixmap cache.
    const int a = std::max(1, FUp->height() - 6);
    const QString key = QStringLiteral("KelUpDownArrows:%1:").arg(a);
    QPixmap pictures[4]; // up enabled, up disabled, down enabled, down disabled
    bool cached = true;
    for (int i = 0; i < 4 && cached; ++i)
        cached = QPixmapCache::find(key + QString::number(i), &pictures[i]);
    if (!cached) {
        const int w = 2 * a;
        const QColor colours[2] = {Qt::black, QColor(0x80, 0x80, 0x80)};
        const QTransform flip = QTransform().scale(1, -1);
        for (int i = 0; i < 2; ++i) {
            QPixmap up(w, a);
            up.fill(Qt::transparent);
            QPainter p(&up);
            p.setPen(Qt::NoPen); // no smoothing: every pixel is either arrow or clear
            p.setBrush(colours[i]);
            const QPointF corners[3] = {{w / 2.0, 0}, {double(w), double(a)}, {0, double(a)}};
            p.drawPolygon(corners, 3);
            p.end();
            pictures[i] = up;
            pictures[i + 2] = up.transformed(flip);
        }
        for (int i = 0; i < 4; ++i)
            QPixmapCache::insert(key + QString::number(i), pictures[i]);
    }
    FUp->SetPictureEnabled(pictures[0]);
    FUp->SetPictureDisabled(pictures[1]);
    FDown->SetPictureEnabled(pictures[2]);
    FDown->SetPictureDisabled(pictures[3]);
}

// ---- TKelNumEdit ---------------------------------------------------------

TKelNumEdit::TKelNumEdit(QWidget* parent) : TKelComponentBase(parent) {
    setObjectName(QStringLiteral("KelNumEdit"));
    FEdit = new TValueEdit(this);
    FEditColor = Color();
    FEdit->SetBackground(FEditColor);
    FEditTextColor = FEdit->palette().color(QPalette::Text);
    FEdit->installEventFilter(this);
    setFocusProxy(FEdit);
    setFocusPolicy(Qt::StrongFocus);
    FEdit->OnChange = [this] { InternalOnChange(this); };

    FUnitLabel = new TUnitLabel(this);
    FUnitLabel->setEnabled(true);
    RouteMouse(FUnitLabel);

    for (QWidget* w : {static_cast<QWidget*>(this), static_cast<QWidget*>(FEdit)}) {
        w->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(w, &QWidget::customContextMenuRequested, this, [this, w](const QPoint& pos) {
            TEditPopup* menu = Popup();
            GiveOwnersMenuLook(menu, this);
            menu->popup(w->mapToGlobal(pos));
        });
    }
    // Shift+F10 and the menu key open it at the caret.
    TKeyboardMenu::Install(FEdit, FEdit, [this] { return FEdit->CaretRect().bottomLeft(); });

    FEnterTimer = new QTimer(this);
    FEnterTimer->setObjectName(QStringLiteral("EnterTimer"));
    FEnterTimer->setInterval(200);
    FEnterTimer->setSingleShot(true);
    connect(FEnterTimer, &QTimer::timeout, this, &TKelNumEdit::MouseEnterTimerEvent);
    FLeaveTimer = new QTimer(this);
    FLeaveTimer->setObjectName(QStringLiteral("LeaveTimer"));
    FLeaveTimer->setInterval(500);
    FLeaveTimer->setSingleShot(true);
    connect(FLeaveTimer, &QTimer::timeout, this, &TKelNumEdit::MouseLeaveTimerEvent);
    FWheelTimer = new QTimer(this);
    FWheelTimer->setObjectName(QStringLiteral("WheelTimer"));
    FWheelTimer->setInterval(70);
    FWheelTimer->setSingleShot(true);
    connect(FWheelTimer, &QTimer::timeout, this, [this] { InternalOnValidate(this); });

    FModel.SetTextBox(FEdit);
    FModel.SetStepMenu(&FStepMenu);
    FModel.Beep = [] { QApplication::beep(); };
    FModel.RangeColour = [this](bool out) {
        FOutOfRange = out;
        PaintEditColours();
    };
    FModel.UnitListChanged = [this] {
        FUnitLabel->AdjustWidth();
        ArrangeControls();
    };
    FModel.UnitSelectionChanged = [this] { ShowUnitCaption(); };
    FModel.Validate = [this] { InternalOnValidate(this); };
    FModel.InternalOnChange = [this] { InternalOnChange(this); };
    FModel.OnSetIncrement = [this] {
        if (OnSetIncrement)
            OnSetIncrement(this);
    };
    FModel.OnSetPercent = [this] {
        if (OnSetPercent)
            OnSetPercent(this);
    };
    FModel.OnSetAutoIncrement = [this] {
        if (OnSetAutoIncrement)
            OnSetAutoIncrement(this);
    };
    resize(150, 50);
    SetFontToChildren();
}

TKelNumEdit::~TKelNumEdit() {
    // The keypad outlives its editors: it must never call this one again.
    if (TEditKeyBoard* kb = KeyBoardSlot().data())
        kb->DetachEditor(this);
    if (FPopup)
        UnregisterStyleSubscriber(static_cast<QObject*>(FPopup));
    FModel.SetTextBox(nullptr);
    FModel.Validate = nullptr;
    FModel.UnitListChanged = nullptr;
    FModel.UnitSelectionChanged = nullptr;
    FModel.RangeColour = nullptr;
    FModel.SetStepMenu(nullptr);
    FEdit->OnChange = nullptr;
}

TEditPopup* TKelNumEdit::Popup() {
    if (!FPopup) {
        FPopup = new TEditPopup(this);
        FPopup->SetEditInterface(this);
        RegisterStyleSubscriber(static_cast<QObject*>(FPopup));
        FPopup->OnSetRecentClick = [this](int index) { MenuItemSelect(index); };
        FPopup->OnSetStep = [this](QObject* sender) { StepClick(sender); };
        FPopup->OnSetStepType = [this](int type) { SetStepType(type); };
        FStepMenu.SetMenu(FPopup);
    }
    return FPopup;
}

TUpDownBtn* TKelNumEdit::StepButtons() {
    if (!FButtons) {
        FButtons = new TUpDownBtn(this);
        FButtons->OnUp = [this](QObject*) { DoStepUp(true); };
        FButtons->OnDown = [this](QObject*) { DoStepDown(true); };
        FButtons->hide();
        // Told in turn what an editor's buttons made with it were told.
        for (const SStepButtonsTold& told : FStepButtonsTold) {
            if (told.IsStyle)
                FButtons->SetComponentStyle(told.Value);
            else
                FButtons->SetEnabled(told.Value != 0);
        }
        FStepButtonsTold.clear();
        FStepButtonsTold.shrink_to_fit();
        PlaceStepButtons();
    }
    return FButtons;
}

void TKelNumEdit::KeepForStepButtons(SStepButtonsTold told) {
    // The same enabled state twice in a row leaves the buttons as once.
    if (!told.IsStyle && !FStepButtonsTold.empty() && !FStepButtonsTold.back().IsStyle &&
        FStepButtonsTold.back().Value == told.Value)
        return;
    // An editor told much (themes chosen again and again) makes its buttons
    // rather than keep a long list; the caller then tells them itself.
    constexpr size_t kMostKept = 32;
    if (FStepButtonsTold.size() >= kMostKept) {
        StepButtons();
        return;
    }
    FStepButtonsTold.push_back(told);
}

TEditKeyBoard* TKelNumEdit::ClassKeyBoard() {
    return KeyBoardSlot().data();
}

void TKelNumEdit::SetUnits(const QString& units) {
    FModel.SetUnits(units);
    FUnitLabel->setEnabled(!units.isEmpty() && GetEnabled());
}

void TKelNumEdit::ShowUnitCaption() {
    FUnitLabel->setText(FUnitCaptionOverride.isEmpty() ? FModel.UnitCaption() : FUnitCaptionOverride);
}

// ---- Layout ----

void TKelNumEdit::ArrangeControls() {
    if (!FEdit)
        return;
    const int b = BorderWidth();
    const int l = FUnitLabel->width();
    const int top = GetMainControlTop();
    int w;
    if (HasChild())
        w = width() - GetChild()->GetChildRectWidth() - l - b - (l > 0 ? 10 : 5);
    else
        w = width() - l - b - (l > 0 ? 5 : 0) - b;
    FEdit->setGeometry(b, top, std::max(0, w), std::max(0, height() - top - b));
    FUnitLabel->setGeometry(FEdit->x() + FEdit->width() + 5, FEdit->y(), l, FEdit->height());
    FStepButtonsPos = QPoint(b, top);
    FStepButtonsSide = FEdit->height();
    if (FButtons)
        PlaceStepButtons();
}

void TKelNumEdit::PlaceStepButtons() {
    FButtons->move(FStepButtonsPos);
    FButtons->WMSize(QSize(FStepButtonsSide, FStepButtonsSide));
}

void TKelNumEdit::SetFontToChildren() {
    if (FEdit) {
        FEdit->setFont(font());
        FUnitLabel->setFont(font());
        FUnitLabel->AdjustWidth();
    }
    TKelComponentBase::SetFontToChildren();
}

int TKelNumEdit::GetMinEditHeight() const {
    // Room for the text and four frame lines of the style the edit box draws with.
    const int border = FEdit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, FEdit);
    return MinEditHeight(QApplication::font(), font(), 6, border);
}

// ---- Hover and step buttons ----

bool TKelNumEdit::IsOwnPart(QWidget* w) const {
    // The step buttons count with everything drawn on them.
    return w && (w == this || w == FEdit || w == FUnitLabel || w == GetCaptionLabel() ||
                 (FButtons && (w == FButtons || FButtons->isAncestorOf(w))));
}

void TKelNumEdit::CMMouseEnter() {
    if (FMouseInside)
        return;
    FMouseInside = true;
    FEnterTimer->start();
    FLeaveTimer->stop();
}

void TKelNumEdit::CMMouseLeave() {
    if (!FMouseInside)
        return;
    if (IsOwnPart(QApplication::widgetAt(QCursor::pos())))
        return;
    FMouseInside = false;
    FLeaveTimer->start();
    FEnterTimer->stop();
}

void TKelNumEdit::MouseEnterTimerEvent() {
    if (!ReadOnly())
        StepButtons()->show();
    FEnterTimer->stop();
}

void TKelNumEdit::MouseLeaveTimerEvent() {
    if (FButtons)
        FButtons->hide();
    FLeaveTimer->stop();
}

void TKelNumEdit::HideButtons() {
    if (FButtons)
        FButtons->hide();
    FEnterTimer->stop();
    FLeaveTimer->stop();
}

// ---- Keyboard ----

void TKelNumEdit::KelMouseDown(QObject* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x,
                               int y) {
    if (!isEnabled())
        DisabledPress(button);
    TKelComponentBase::KelMouseDown(sender, button, shift, x, y);
}

bool TKelNumEdit::event(QEvent* e) {
    // A disabled widget is not given its presses: they come here on their
    // way to the parent (from the face and the edit box).
    if (e->type() == QEvent::MouseButtonPress && !isEnabled())
        DisabledPress(static_cast<QMouseEvent*>(e)->button());
    return TKelComponentBase::event(e);
}

void TKelNumEdit::DisabledPress(Qt::MouseButton button) {
    // The operator pointed at this editor, and the keys typed next are meant
    // for it. Disabled, it cannot take them; a control elsewhere that still
    // had the keyboard (a bar button, another editor) would act on them, an
    // Enter pressing that button or sending that editor's value again. It
    // gives the keyboard up, so those keys act on nothing.
    if (button != Qt::LeftButton)
        return;
    QWidget* const focus = QApplication::focusWidget();
    if (focus && focus->window() == window() && focus != this && !isAncestorOf(focus))
        focus->clearFocus();
}

bool TKelNumEdit::eventFilter(QObject* watched, QEvent* e) {
    if (watched == FEdit) {
        switch (e->type()) {
        case QEvent::KeyPress:
            return EditKeyPress(static_cast<QKeyEvent*>(e));
        case QEvent::KeyRelease:
            return EditKeyRelease(static_cast<QKeyEvent*>(e));
        case QEvent::FocusIn:
            if (static_cast<QFocusEvent*>(e)->reason() != Qt::PopupFocusReason) {
                WMSetFocus();
                CMEnter();
            }
            return false;
        case QEvent::FocusOut:
            if (static_cast<QFocusEvent*>(e)->reason() != Qt::PopupFocusReason) {
                WMKillFocus();
                CMExit();
            }
            return false;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::MouseButtonRelease:
            // The editor sees the mouse (drag steps, click, keypad); the edit
            // box still places its caret and selects.
            TKelComponentBase::eventFilter(watched, e);
            return false;
        default:
            return false;
        }
    }
    return TKelComponentBase::eventFilter(watched, e);
}

bool TKelNumEdit::EditKeyPress(QKeyEvent* e) {
    if (e->matches(QKeySequence::Paste)) {
        WMPaste();
        return true;
    }
    if (e->matches(QKeySequence::Copy)) {
        WMCopy();
        return true;
    }
    if (e->matches(QKeySequence::SelectAll))
        return false;
    const int key = e->key();
    if (!ReadOnly()) {
        switch (key) {
        case Qt::Key_Up:
        case Qt::Key_Down:
            if (key == Qt::Key_Up)
                DoStepUp(false);
            else
                DoStepDown(false);
            FKeyStepped = true;
            FModel.ForgetPrefixKey(key);
            return true;
        case Qt::Key_Space:
            FModel.ForgetPrefixKey(key);
            ShowKeyBoard(this, false);
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter: {
            // "3G" then Enter is one entry: the prefix key has accepted it
            // already, and accepting it again would send it twice.
            const bool accepted = FModel.PrefixKeyAccepted();
            FModel.ForgetPrefixKey(key);
            // The window's default button has Enter first, as in a dialog.
            if (WindowTakesDialogKey(key, e->modifiers()))
                return true;
            if (!accepted)
                FModel.AcceptTyped();
            return true;
        }
        default: {
            const auto r = FModel.PrefixKey(key, e->text());
            if (r == CKelValueModel::EKeyResult::Taken)
                return true;
            if (r == CKelValueModel::EKeyResult::TakenBecomeEnd) {
                FModel.IsValidChar(QChar(8)); // the Backspace character that follows is refused
                return true;
            }
        }
        }
    }
    const QString text = e->text();
    if (!text.isEmpty()) {
        const char16_t c = text.at(0).unicode();
        if ((c >= 0x20 && c != 0x7f) || c == 8) {
            if (!IsValidChar(text.at(0))) {
                Beep();
                return true;
            }
        }
    }
    return false;
}

bool TKelNumEdit::WindowTakesDialogKey(int key, Qt::KeyboardModifiers shift) {
    const QList<TKelButton*> buttons = window()->findChildren<TKelButton*>();
    for (TKelButton* b : buttons)
        if (!(FButtons && FButtons->isAncestorOf(b)) && b->CMDialogKey(key, shift))
            return true;
    return false;
}

bool TKelNumEdit::EditKeyRelease(QKeyEvent* e) {
    if (ReadOnly() || e->isAutoRepeat())
        return false;
    if (e->key() == Qt::Key_Up || e->key() == Qt::Key_Down) {
        if (IsRepeatRelease(e))
            return true; // still held: the server's repeat, not the release
        // A held arrow key steps with every repeat and validates once, at the release.
        if (FKeyStepped)
            InternalOnValidate(this);
        FKeyStepped = false;
        return true;
    }
    return false;
}

// ---- Focus ----

void TKelNumEdit::CMEnter() {
    FEdit->SetText(StripDigitGroups(FEdit->text()), true);
    FEdit->selectAll();
    if (TEditKeyBoard* kb = KeyBoardSlot().data(); kb && kb->isVisible() && !kb->IsAttachedTo(this))
        kb->AttachEditor(this, false);
}

void TKelNumEdit::CMExit() {
    const double v = GetValue();
    FModel.CorrectValue(v);
    // Unreadable text is emptied, and an empty box shows no unit. The value
    // is not set anew, so an edited mark stays: nothing was accepted.
    if (std::isnan(v))
        FModel.SetValue(v);
    FEdit->SetText(InsertDigitGroups(FEdit->text()), true);
    if (OnExit)
        OnExit(this);
}

// ---- Mouse and wheel ----

void TKelNumEdit::InternalOnClick(QObject* sender) {
    TKelComponentBase::InternalOnClick(sender);
    EditClick(sender);
}

void TKelNumEdit::EditClick(QObject* sender) {
    FModel.SaveValue();
    ShowKeyBoard(sender, false);
}

void TKelNumEdit::InternalOnStep(QObject*, int steps, bool flag) {
    Step(steps, flag);
}

void TKelNumEdit::KelMouseScroll(QObject*, Qt::KeyboardModifiers, int wheelDelta, const QPoint&,
                                 bool& handled) {
    if (!AllowStepChange())
        return;
    handled = true;
    FWheelTimer->start(); // a burst of notches validates once, 70 ms after the last
    Step(wheelDelta / 120, false);
    if (!FModel.HasUnits())
        FEdit->selectAll();
}

// ---- Keypad and step entry ----

void TKelNumEdit::ShowKeyBoard(QObject*, bool stepMode) {
    if (GetMouseShifted())
        return;
    SetFocus();
    if (ReadOnly()) {
        Beep();
        return;
    }
    if (!KeyBoardSlot()) {
        KeyBoardSlot() = new TEditKeyBoard(nullptr);
        static bool routineAdded = false;
        if (!routineAdded) {
            qAddPostRoutine(FreeClassKeyBoard);
            routineAdded = true;
        }
    }
    // The keypad gives this value back when it closes without an entry.
    FKeypadEntry = !stepMode;
    FKeypadChangeReported = false;
    if (!stepMode) {
        FModel.SaveValue();
        FChangedBeforeKeypad = Changed();
    }
    TEditKeyBoard* kb = KeyBoardSlot().data();
    kb->AttachEditor(this, stepMode);
    kb->ShowBeside();
    HideButtons();
}

void TKelNumEdit::StepClick(QObject* sender) {
    FSavedOnChange = OnChange;
    OnChange = nullptr;
    FModel.SaveForStepEntry();
    FModel.SetStepValueToChange(GetIncrement());
    GetCaptionLabel()->setText(GetCaption() + QLatin1Char(' ') + _("[задание шага]"));
    if (UnitsAreDecibels(FModel.SavedUnit())) {
        FUnitCaptionOverride = _("дБ");
        ShowUnitCaption();
    }
    ShowKeyBoard(sender, true);
}

void TKelNumEdit::RestoreValue() {
    if (FSavedOnChange) {
        OnChange = FSavedOnChange;
        FSavedOnChange = nullptr;
    }
    if (GetCaptionLabel()->text() != GetCaption()) {
        GetCaptionLabel()->setText(GetCaption());
        FitCaption();
    }
    FUnitCaptionOverride.clear();
    FModel.RestoreValue();
    ShowUnitCaption();
    // The typed digits were reported as they came; a cancelled entry is
    // reported back to the value it gave way to, so that whoever follows
    // the editor (the settings a disconnect keeps, the editors computed
    // from it) does not keep a value the operator never accepted.
    const bool reported = FKeypadEntry && FKeypadChangeReported;
    FKeypadEntry = false;
    FKeypadChangeReported = false;
    if (reported) {
        FKeypadCancelReport = true;
        InternalOnChange(this);
        FKeypadCancelReport = false;
        SetChanged(FChangedBeforeKeypad);
    }
}

void TKelNumEdit::SetValueByKeyBoard(double v) {
    FKeypadEntry = false; // accepted: nothing to give back
    FModel.SetValueByKeyBoard(v);
}

void TKelNumEdit::InternalOnChange(QObject* sender) {
    if (FKeypadEntry && OnChange) {
        FKeypadFirstReport = !FKeypadChangeReported;
        FKeypadChangeReported = true;
    }
    TKelComponentBase::InternalOnChange(sender);
    FKeypadFirstReport = false;
}

void TKelNumEdit::SetText(const QString& text) {
    FEdit->setText(text);
}

QString TKelNumEdit::GetText() {
    return FEdit->text();
}

int TKelNumEdit::GetSelTextCount() {
    return int(FEdit->selectedText().size());
}

QRect TKelNumEdit::GetOriginRect() {
    return QRect(mapToGlobal(QPoint(0, 0)), size());
}

// ---- Validation ----

void TKelNumEdit::InternalOnValidate(QObject* sender) {
    if (!std::isfinite(GetValue())) {
        Beep(); // an empty or unreadable typed or pasted value never validates (kept on purpose)
        return;
    }
    SetChanged(false); // the entry is accepted: nothing is left to check
    TKelComponentBase::InternalOnValidate(sender);
    if (TEditKeyBoard* kb = KeyBoardSlot().data())
        kb->Deactivate();
    if (FMouseInside && !ReadOnly() && StepButtons()->isHidden())
        FButtons->show();
    FModel.AfterValidate();
}

// ---- Clipboard ----

void TKelNumEdit::WMPaste() {
    if (ReadOnly())
        return;
    const QString text = GetClipBoardText();
    for (QChar c : text)
        if (!IsValidChar(c))
            return;
    // Taken only as a whole number: "1-2" or "12.5.3" is refused, not read as 0.
    if (!ReadWholeNumber(text)) {
        Beep();
        return;
    }
    InternalOnWMPaste();
    if (OnValidate)
        OnValidate(this);
}

void TKelNumEdit::InternalOnWMPaste() {
    if (const auto v = ReadWholeNumber(GetClipBoardText()))
        SetValue(*v);
}

void TKelNumEdit::WMClear() {
    if (ReadOnly())
        return;
    InternalOnWMClear();
    if (!std::isfinite(GetValue())) {
        Beep();
        return;
    }
    if (OnValidate)
        OnValidate(this);
}

void TKelNumEdit::InternalOnWMClear() {
    FEdit->del();
}

void TKelNumEdit::InternalOnWMCopy() {
    const double v = GetValue();
    if (std::isnan(v))
        return;
    // The value in the base unit with at most |Accuracy| decimals ("0.##" for -2).
    SetClipBoardText(
        Torvel::FormatFloat(QStringLiteral("0.") + QString(std::abs(Accuracy()), QLatin1Char('#')), v));
}

void TKelNumEdit::WndProc(EEditMessage message) {
    switch (message) {
    case EEditMessage::Copy:
        WMCopy();
        break;
    case EEditMessage::Paste:
        WMPaste();
        break;
    case EEditMessage::Clear:
        WMClear();
        break;
    }
}

// ---- Colours and states ----

void TKelNumEdit::SetChanged(bool changed) {
    TKelComponentBase::SetChanged(changed);
    PaintEditColours();
}

void TKelNumEdit::SetValue(double v) {
    SetChanged(false); // a value set anew is no longer the operator's unaccepted entry
    FModel.SetValue(v);
}

void TKelNumEdit::BlockedSetValue(double v, bool blocked) {
    SetChanged(false);
    FModel.BlockedSetValue(v, blocked);
}

void TKelNumEdit::Beep() {
    if (FModel.Beep)
        FModel.Beep();
}

void TKelNumEdit::PaintEditColours() {
    // A mark colour is light in every theme, so the text on it is the dark
    // text of the light theme; the theme's own text may be light.
    TColor face = FEditColor;
    bool marked = true;
    if (!GetEnabled()) {
        face = DisableColor();
        marked = false;
    } else if (FOutOfRange) {
        face = kOutOfRangeColor;
    } else if (Changed()) {
        face = kChangedColor;
    } else {
        marked = false;
    }
    FEdit->SetBackground(face);
    QPalette p = FEdit->palette();
    p.setColor(QPalette::Text, marked ? ToQColor(StyleLook(KelThemeStyle(ktLight)).text) : FEditTextColor);
    FEdit->setPalette(p);
}

void TKelNumEdit::SetCaption(const QString& text) {
    if (IsChild())
        return;
    GetCaptionLabel()->setText(text);
    TKelComponentBase::SetCaption(text);
}

void TKelNumEdit::SetReadOnly(bool v) {
    FEdit->setReadOnly(v);
    FModel.SetReadOnly(v);
    TKelComponentBase::SetReadOnly(v);
}

void TKelNumEdit::SetEnabled(bool e) {
    TKelComponentBase::SetEnabled(e);
    PaintEditColours();
    FEdit->setEnabled(e);
    FUnitLabel->setEnabled(e && !Units().isEmpty());
    if (!FButtons)
        KeepForStepButtons({false, e ? 1 : 0});
    if (FButtons)
        FButtons->SetEnabled(e);
}

void TKelNumEdit::SetComponentStyle(int style) {
    // The base passes the style on to its child shaders, the step buttons
    // among them once they are made; until then it is kept for them.
    if (!FButtons)
        KeepForStepButtons({true, style});
    TKelComponentBase::SetComponentStyle(style);
    // Styles 17-19 let the window's theme paint the edit box and the unit
    // label (face and text); the others keep the editor's own colours.
    FThemePaintsEdit = IsStyleElementsStyle(style);
    // The enabled colours, whatever the parent's state: a parent disabled
    // while the theme is applied (a group box before the instrument is
    // connected) would otherwise hand its grey text on for good.
    const QPalette theme = parentWidget() ? parentWidget()->palette() : QApplication::palette();
    FEditColor = FThemePaintsEdit ? FromQColor(theme.color(QPalette::Active, QPalette::Base)) : Color();
    const QColor text =
        FThemePaintsEdit ? theme.color(QPalette::Active, QPalette::Text) : ToQColor(clWindowText);
    FEditTextColor = text;
    for (QWidget* w : {static_cast<QWidget*>(FEdit), static_cast<QWidget*>(FUnitLabel)}) {
        QPalette p = w->palette();
        p.setColor(QPalette::Text, text);
        p.setColor(QPalette::WindowText,
                   FThemePaintsEdit ? theme.color(QPalette::Active, QPalette::WindowText) : text);
        w->setPalette(p);
    }
    PaintEditColours();
    FEdit->update();
}

void TKelNumEdit::SetAppearance(const TGlowButtonAppearance* appearance) {
    TKelComponentBase::SetAppearance(appearance);
    FEditColor = appearance ? appearance->Color : Color();
    PaintEditColours();
}
