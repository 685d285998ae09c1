#include "entry/KelEditKeyBoard.h"

#include "text/NumberText.h"
#include "text/TextFunctions.h"
#include "units/UnitConversion.h"
#include "units/Units.h"
#include "theme/KelShader.h"
#include "gui/KelColor.h"
#include "gui/ScreenFit.h"
#include "theme/KelStylers.h"
#include "theme/PlainFocusMark.h"
#include "core/Translate.h"

#include <QApplication>
#include <QFontMetrics>
#include <QFrame>
#include <QKeyEvent>
#include <QScreen>
#include <algorithm>
#include <cmath>

using namespace kelcolor;

namespace {
constexpr int kClientWidth = 230;
constexpr int kClientHeight = 503;
constexpr int kFrame = 2;
constexpr TColor kDigitFont = 16744448; // 0x00FF8000
constexpr TColor kUnitFont = 0xFF00FF;  // fuchsia
constexpr TColor kEditFont = 0x0000FF;  // red
constexpr TColor kValueFont = 8421440;  // 0x00808040
constexpr int kValueColumns[3] = {5, 80, 155};
constexpr int kValueRows[7] = {214, 255, 296, 337, 378, 418, 459};

QString DecimalSeparator() {
    return Torvel::GetNumberFormat().decimalSeparator;
}

// The accept key shows the return arrow in the symbol font when that family
// resolves to a font with the glyph; otherwise it says "OK" in its own font.
QString AcceptCaption(TKeyPadButton* key) {
    const QString family = QStringLiteral("Segoe UI Symbol");
    const QChar glyph(0x21B2);
    QFont symbol = key->font();
    symbol.setFamily(family);
    if (QFontMetrics(symbol).inFont(glyph)) {
        key->SetFontName(family);
        return glyph;
    }
    return QStringLiteral("OK");
}
} // namespace

// ---- TKeyPadButton ---------------------------------------------------------

TKeyPadButton::TKeyPadButton(const QString& name, QWidget* parent, QRect geometry, int tag, TColor fontColor,
                             int pixelSize)
    : TKelButton(parent), Tag(tag) {
    setObjectName(name);
    const bool valueButton = name.startsWith(QLatin1String("Value"));
    SetMainColor(valueButton ? 15919590 : 15853540);
    SetSecondColor(valueButton ? clNone : 14143436);
    SetBorderColor(valueButton ? 13679515 : 13419713);
    SetDrawBorder(true);
    SetDownColor(33023);
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(pixelSize);
    setFont(f);
    SetFontColor(fontColor);
    setGeometry(geometry);
}

void TKeyPadButton::SetFontColor(TColor c) {
    FFontColor = c;
    ApplyFontColor();
}

void TKeyPadButton::SetComponentStyle(int style) {
    TKelButton::SetComponentStyle(style);
    ApplyFontColor();
}

// The theme's key colours suit the faces of its own keys; on the faces a
// style gives them here (the dark theme's grey, the light theme's white) the
// yellow-green unit keys, the light-blue editing keys and the olive unit
// keys faded. Each keeps its hue, lightened or darkened just enough.
void TKeyPadButton::ApplyFontColor() {
    TColor c = FFontColor;
    for (TColor face : {FromColor(), ToColor()})
        c = ReadableTextColor(c, face, kKeyTextContrast);
    QPalette p = palette();
    p.setColor(QPalette::Active, QPalette::WindowText, ToQColor(c));
    p.setColor(QPalette::Inactive, QPalette::WindowText, ToQColor(c));
    setPalette(p);
}

void TKeyPadButton::SetPointSize(int points) {
    QFont f = font();
    f.setPointSize(points);
    setFont(f);
}

void TKeyPadButton::SetFontName(const QString& family) {
    QFont f = font();
    f.setFamily(family);
    setFont(f);
}

// ---- TEditKeyBoard ---------------------------------------------------------

TEditKeyBoard::TEditKeyBoard(QWidget* owner)
    : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("EditKeyBoard"));
    setWindowTitle(QStringLiteral("EditKeyBoard"));
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_ShowWithoutActivating, false);
    Build();
    // The keys never take the focus; the keypad shows it in the frame round
    // them.
    TPlainFocusMark::Mark(this);
    // The form styler gives the window the application's style (now, when a
    // styler is bound, and at every theme change); the colour interface
    // gives the keys their theme colours.
    FFormStyler = new TKelFormStyler(this);
    FFormStyler->setObjectName(QStringLiteral("FormStyler"));
    RegisterStyleSubscriber(FFormStyler);
    FThemeSubscription.Subscribe();
    // The program losing the focus closes the keypad window. A keypad drawn
    // inside another window (as the gallery shows one) is no window of its
    // own: it stays, and its editor keeps the value it shows.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState s) {
        if (s != Qt::ApplicationActive && isWindow())
            Deactivate();
    });
}

TEditKeyBoard::~TEditKeyBoard() {
    UnregisterStyleSubscriber(FFormStyler);
}

TKeyPadButton* TEditKeyBoard::AddKey(const QString& name, QRect geometry, int tag, TColor fontColor,
                                     int pixelSize) {
    auto* b = new TKeyPadButton(name, FBase, geometry, tag, fontColor, pixelSize);
    b->OnClick = [this, b](QObject*) { ButtonClick(b); };
    b->installEventFilter(this); // key preview
    FKeys.push_back(b);
    return b;
}

void TEditKeyBoard::Build() {
    setFixedSize(kClientWidth, kClientHeight);
    FBase = new TKelShader(this);
    FBase->setObjectName(QStringLiteral("Base"));
    FBase->setGeometry(kFrame, kFrame, kClientWidth - 2 * kFrame, kClientHeight - 2 * kFrame);
    FBase->SetMainColor(clWhite);
    FBase->SetBorderColor(14211288);
    FBase->SetDrawBorder(true);

    FUnitsBevel = new QFrame(FBase);
    FUnitsBevel->setObjectName(QStringLiteral("UnitsBevel"));
    FUnitsBevel->setGeometry(163, 4, 1, 196);
    FUnitsBevel->setFrameShape(QFrame::VLine);
    FValueListBevel = new QFrame(FBase);
    FValueListBevel->setObjectName(QStringLiteral("ValueListBevel"));
    FValueListBevel->setGeometry(5, 207, 218, 1);
    FValueListBevel->setFrameShape(QFrame::HLine);

    AddKey(QStringLiteral("ClearButton"), {5, 4, 76, 34}, 14, kEditFont, 19)->SetCaption(QStringLiteral("C"));
    Key(QStringLiteral("ClearButton"))->setToolTip(_("Очистить поле ввода величины"));
    auto* back = AddKey(QStringLiteral("KeyBackButton"), {89, 4, 67, 34}, 13, kEditFont, 19);
    back->SetCaption(QString(QChar(0x2190))); // left arrow
    back->setToolTip(_("Стереть символ"));
    AddKey(QStringLiteral("CancelButton"), {170, 4, 53, 34}, 15, kUnitFont, 19)
        ->SetCaption(QStringLiteral("X"));
    const int cols[3] = {5, 57, 110};
    const int rows[3] = {124, 84, 44}; // 1-3, 4-6, 7-9
    for (int d = 1; d <= 9; ++d) {
        const QRect g(cols[(d - 1) % 3], rows[(d - 1) / 3], 47, 34);
        AddKey(QStringLiteral("Key%1Button").arg(d), g, d, kDigitFont, 19)->SetCaption(QString::number(d));
    }
    AddKey(QStringLiteral("Key0Button"), {5, 165, 47, 34}, 0, kDigitFont, 19)
        ->SetCaption(QStringLiteral("0"));
    auto* plus = AddKey(QStringLiteral("KeyPlusButton"), {57, 165, 47, 34}, 11, kDigitFont, 19);
    plus->SetCaption(QString(QChar(0x00B1)));
    plus->SetEnabled(false);
    AddKey(QStringLiteral("KeyPointButton"), {110, 165, 47, 34}, 12, kDigitFont, 19)
        ->SetCaption(DecimalSeparator());
    const int unitRows[4] = {166, 124, 84, 44};
    for (int i = 0; i < 4; ++i) {
        auto* u = AddKey(QStringLiteral("KeyUnit%1Button").arg(i), {170, unitRows[i], 53, 34},
                         i == 0 ? 20 : 0, kUnitFont, 19);
        u->SetEnabled(i == 0);
    }
    TKeyPadButton* accept = Key(QStringLiteral("KeyUnit0Button"));
    accept->SetCaption(AcceptCaption(accept));
    accept->setToolTip(_("Установить значение"));
    for (int i = 0; i < 20; ++i) {
        const QRect g(kValueColumns[i % 3], kValueRows[i / 3], 68, 34);
        AddKey(QStringLiteral("Value%1Button").arg(i + 1), g, 100 + i, kValueFont, 16)->hide();
    }
    // The editing keys never take the focus from the default key.
    for (auto* k : FKeys) {
        const QString n = k->objectName();
        if ((n.startsWith(QLatin1String("Key")) && !n.startsWith(QLatin1String("KeyUnit"))) ||
            n == QLatin1String("ClearButton"))
            k->SetBlockFocus(true);
    }
    for (const char* n : {"ClearButton", "KeyBackButton"})
        Key(QLatin1String(n))->SetUseStyleElements(false);
}

TKeyPadButton* TEditKeyBoard::Key(const QString& name) const {
    for (auto* k : FKeys)
        if (k->objectName() == name)
            return k;
    return nullptr;
}

void TEditKeyBoard::AttachEditor(CKelEditInterface* editor, bool stepMode) {
    FEditor = editor;
    FDefaultButton = nullptr;
    if (!editor)
        return;
    Key(QStringLiteral("KeyPlusButton"))
        ->SetEnabled(editor->GetMinValue() == editor->GetMaxValue() || editor->GetMinValue() < 0);
    FStepMode = stepMode;
    FFreshEntry = true;
    FSignUntouched = true;
    FCurrentPower = editor->GetCurentSM();
    FillUnitKeys();
    FillValueButtons();
    FNegative = false;
    Key(QStringLiteral("KeyPointButton"))
        ->SetEnabled(!editor->GetUnits().trimmed().isEmpty() || editor->GetAccuracy() != 0);
    FValueAccepted = false;
}

void TEditKeyBoard::DetachEditor(CKelEditInterface* editor) {
    if (!editor || editor != FEditor)
        return;
    FEditor = nullptr;
    hide();
}

void TEditKeyBoard::FillUnitKeys() {
    TKeyPadButton* accept = Key(QStringLiteral("KeyUnit0Button"));
    accept->setToolTip(QString());
    accept->SetFontName(QStringLiteral("Tahoma"));
    FDefaultButton = accept;
    Key(QStringLiteral("KeyPointButton"))->SetCaption(DecimalSeparator());
    for (int i = 0; i < 4; ++i)
        FUnitKeys[i] = SButtonParams{false, QString(), QString(), 0, i};
    int pointSize = 14;
    const QString units = FEditor->GetUnits();
    if (units.trimmed().isEmpty() || (FStepMode && FEditor->GetPercent())) {
        FUnitKeys[0].Enabled = true;
        FUnitKeys[0].Tag = 20;
        FUnitKeys[0].Caption = AcceptCaption(accept);
        accept->setToolTip(_("Принять значение"));
    } else {
        double max = FEditor->GetMaxValue(), min = FEditor->GetMinValue();
        bool topDown = true;
        if (FStepMode && std::fabs(max) != std::fabs(min)) {
            if (std::fabs(max) > 1) {
                min = 1;
            } else if (std::fabs(max) < 1) {
                max = 1;
                topDown = false;
            }
        }
        std::vector<sItem> list;
        BuildUnitList(max, min, FEditor->GetFSM(), FEditor->GetUseFSM(), FEditor->GetAccuracy(), units, list,
                      topDown);
        const int n = std::min<int>(int(list.size()), 4);
        const int first = list.size() > 4 && topDown ? int(list.size()) - 4 : 0;
        for (int i = 0; i < n; ++i) {
            const sItem& item = list[size_t(first + i)];
            QString caption = item.Text;
            if (FStepMode && UnitsAreDecibels(caption))
                caption = _("дБ");
            FUnitKeys[i].Enabled = true;
            FUnitKeys[i].Caption = caption;
            FUnitKeys[i].Tag = item.Power + 40;
            if (caption.size() >= 7)
                pointSize = 7;
            else if (caption.size() >= 4)
                pointSize = 9;
        }
    }
    std::stable_sort(std::begin(FUnitKeys), std::end(FUnitKeys),
                     [](const SButtonParams& a, const SButtonParams& b) {
                         const unsigned oa = unsigned(a.Order), ob = unsigned(b.Order); // unset (-1) last
                         return oa < ob;
                     });
    for (int i = 0; i < 4; ++i) {
        TKeyPadButton* key = Key(QStringLiteral("KeyUnit%1Button").arg(i));
        key->SetEnabled(FUnitKeys[i].Enabled);
        key->SetCaption(FUnitKeys[i].Caption);
        key->Tag = FUnitKeys[i].Tag;
        key->SetPointSize(pointSize);
        FUnitKeys[i].Name = key->objectName();
        if (FUnitKeys[i].Enabled && FUnitKeys[i].Tag == FCurrentPower + 40)
            FDefaultButton = key;
    }
}

void TEditKeyBoard::FillValueButtons() {
    FValueTexts.clear();
    int height = 165 + 34 + 8; // bottom of "Key0Button" + 8
    int current = -1;
    const QString units = FEditor->GetUnits();
    const double value = FEditor->GetValue();
    const int size = FEditor->GetValuesListSize();
    for (int i = 0; i < size; ++i) {
        const double v = FEditor->GetValueFromList(i);
        FValueTexts << (units.isEmpty() ? FloatToStrGeneral(v, 15)
                                        : CalcOptimalValueString(v, units, QString(), false));
        if (v == value)
            current = i;
    }
    for (int i = 0; i < 20; ++i) {
        TKeyPadButton* b = Key(QStringLiteral("Value%1Button").arg(i + 1));
        if (i >= FValueTexts.size()) {
            b->hide();
            continue;
        }
        b->show();
        b->SetCaption(FValueTexts[i]);
        b->Tag = 100 + i;
        b->SetPressedState(i == current);
        height = b->geometry().bottom() + 1 + 8;
    }
    FValueListBevel->setVisible(!FValueTexts.isEmpty());
    FBase->resize(FBase->width(), height);
    setFixedSize(kClientWidth, height + 2 * kFrame);
}

void TEditKeyBoard::ButtonClickByName(const QString& name) {
    if (auto* k = Key(name); k && k->GetEnabled())
        ButtonClick(k);
}

void TEditKeyBoard::ButtonClick(QWidget* sender) {
    auto* key = qobject_cast<TKeyPadButton*>(sender);
    if (!key || !FEditor)
        return;
    const int tag = key->Tag;
    if (tag >= 0 && tag <= 9) {
        QString text;
        if (FFreshEntry) {
            text = (FNegative ? QStringLiteral("-") : QString()) + QString::number(tag);
            FFreshEntry = false;
        } else {
            text = FEditor->GetText() + QString::number(tag);
        }
        FEditor->SetText(text);
    } else if (tag == 11) {
        FNegative = true;
        QString t = FEditor->GetText();
        if (!t.startsWith(QLatin1Char('-'))) {
            t = QLatin1Char('-') + t;
            FSignUntouched = false;
        } else if (FSignUntouched) {
            FSignUntouched = false;
        } else {
            FNegative = false;
            t.remove(0, 1);
        }
        FEditor->SetText(t);
    } else if (tag == 12) {
        if (FFreshEntry) {
            FEditor->SetText(QStringLiteral("0"));
            FFreshEntry = false;
        }
        QString t = FEditor->GetText();
        if (!t.contains(QLatin1Char('.')) && !t.contains(QLatin1Char(',')))
            t += DecimalSeparator();
        FEditor->SetText(t);
    } else if (tag == 13) {
        FFreshEntry = false;
        const QString t = FEditor->GetText();
        if (t.size() == 1) {
            FEditor->SetText(QStringLiteral("0"));
            FFreshEntry = true;
        } else {
            FEditor->SetText(t.left(t.size() - 1));
        }
    } else if (tag == 14) {
        FEditor->SetText(QStringLiteral("0"));
        FFreshEntry = true;
    } else if (tag == 15) {
        Deactivate();
    } else if (tag >= 20 && tag <= 99) {
        if (FEditor->GetText().isEmpty())
            return;
        // Only a text that reads as one number is handed over; anything else
        // ("-" alone, "12.5.3") would reach the instrument as a value nobody
        // entered. The keypad stays open for a correction.
        const auto number = ReadWholeNumber(FEditor->GetTextValue());
        const int power = tag == 20 ? 0 : tag - 40;
        const double v = number ? *number * std::pow(10.0, power) : 0;
        if (!number || !std::isfinite(v) || (FStepMode && !(v > 0))) {
            Beep();
            return;
        }
        FNegative = false;
        if (FStepMode) {
            AcceptStep(v);
        } else {
            FValueAccepted = true;
            CKelEditInterface* editor = FEditor;
            if (tag != 20)
                editor->SetCurentUnit(power);
            editor->SetValueByKeyBoard(v);
        }
        FFreshEntry = false;
    } else if (tag >= 100) {
        FValueAccepted = true;
        FEditor->SetValueByKeyBoard(FEditor->GetValueFromList(tag - 100));
        FFreshEntry = false;
        Deactivate();
    }
}

void TEditKeyBoard::Beep() {
    if (OnBeep)
        OnBeep();
    else
        QApplication::beep();
}

void TEditKeyBoard::AcceptStep(double step) {
    FValueAccepted = true;
    FEditor->SetIncrement(step);
    FEditor->RestoreValue();
    FEditor->PushIncrementEvent();
    Deactivate();
}

void TEditKeyBoard::Deactivate() {
    if (!isVisible())
        return;
    const bool active = isActiveWindow();
    if (FEditor && (!FValueAccepted || FStepMode))
        FEditor->RestoreValue(); // the typed text is discarded
    hide();
    FHandedBackTo = nullptr;
    // Closed from its own keys, the keypad hands the keyboard back to the
    // editor's window: the window system would leave no window active, and
    // the keys the editor does not use (F1, F5 ...) would reach no shortcut
    // of the window. Closed because another window was activated, it
    // leaves the activation where it went.
    if (active && FEditor)
        if (QWidget* editor = FEditor->GetHandle(); editor && editor->isVisible()) {
            FHandedBackTo = editor->window();
            FHandedBackTo->activateWindow();
        }
}

bool TEditKeyBoard::PassOnKeyAfterClose(QEvent* e) {
    if ((e->type() != QEvent::KeyPress && e->type() != QEvent::KeyRelease) || isVisible())
        return false;
    // Keys typed right behind the one that closed the keypad ("5G" and
    // Enter) can still be delivered to it before the window system has
    // moved the keyboard to the editor's window. A closed keypad takes none
    // of them (its Enter would hand the entry over a second time): each goes
    // where the keyboard went, as if it had arrived there.
    QWidget* window = FHandedBackTo.data();
    QWidget* target = window ? window->focusWidget() : nullptr;
    if (!target)
        target = window;
    if (target && target->isVisible() && target->window() != this)
        QCoreApplication::sendEvent(target, e);
    e->accept(); // delivered (or dropped) once: not offered to the keypad's own widgets again
    return true;
}

QPoint TEditKeyBoard::Placement(const QRect& editorRect, const QSize& keypadSize, const QRect& monitor,
                                const QSize& frameDiff) {
    int x = editorRect.left();
    int y = editorRect.top() + editorRect.height();
    if (y + keypadSize.height() > monitor.top() + monitor.height())
        y = editorRect.top() - keypadSize.height(); // above the editor
    if (x + keypadSize.width() > monitor.left() + monitor.width())
        x = monitor.left() + monitor.width() - keypadSize.width();
    if (x < 0 && -x < keypadSize.width())
        x += keypadSize.width();
    x -= frameDiff.width() / 2;
    y -= frameDiff.height() / 2;
    // On a screen too low for it above and below the editor (a large scale
    // factor), the keypad still opens whole inside the screen.
    return Torvel::FitRect(QRect(QPoint(x, y), keypadSize), monitor).topLeft();
}

void TEditKeyBoard::FollowEditorWindow() {
    QWidget* editor = FEditor ? FEditor->GetHandle() : nullptr;
    QWidget* host = editor ? editor->window() : nullptr;
    if (!host || host == parentWidget())
        return;
    // A window of the editor's window: a modal dialog does not block it, and
    // it goes when that window goes.
    if (FHost)
        FHost->removeEventFilter(this);
    setParent(host, windowFlags());
    FHost = host;
    host->installEventFilter(this);
}

void TEditKeyBoard::ShowBeside() {
    FollowEditorWindow();
    QPoint pos = this->pos();
    if (FEditor) {
        const QRect r = FEditor->GetOriginRect();
        QScreen* screen = QGuiApplication::screenAt(QPoint(r.left(), r.top() + r.height()));
        if (!screen)
            screen = QGuiApplication::primaryScreen();
        const QRect monitor = screen ? screen->availableGeometry() : QRect(0, 0, 1920, 1080);
        pos = Placement(r, size(), monitor, size() - FBase->size());
    }
    move(pos);
    FHandedBackTo = nullptr;
    show();
    if (QGuiApplication::platformName() != QLatin1String("offscreen")) {
        raise();
        activateWindow();
    }
    // Enter and Space go to the default key: it is the active control.
    if (FDefaultButton && FDefaultButton->GetEnabled())
        FDefaultButton->setFocus(Qt::ActiveWindowFocusReason);
    else
        setFocus(Qt::ActiveWindowFocusReason);
}

bool TEditKeyBoard::event(QEvent* e) {
    if (PassOnKeyAfterClose(e))
        return true;
    if (e->type() == QEvent::KeyPress) {
        auto* ke = static_cast<QKeyEvent*>(e);
        if (ke->key() == Qt::Key_Tab || ke->key() == Qt::Key_Backtab) {
            Deactivate();
            return true;
        }
    }
    return QWidget::event(e);
}

void TEditKeyBoard::changeEvent(QEvent* e) {
    QWidget::changeEvent(e);
    if (e->type() == QEvent::ActivationChange && !isActiveWindow() && FEditor)
        Deactivate();
}

bool TEditKeyBoard::eventFilter(QObject* watched, QEvent* e) {
    if (watched == FHost) {
        if (e->type() == QEvent::Hide)
            Deactivate(); // the editor's window closed: its entry closes with it
        return false;
    }
    if (PassOnKeyAfterClose(e))
        return true;
    if (e->type() == QEvent::KeyPress && FormKeyDown(static_cast<QKeyEvent*>(e)))
        return true;
    return QWidget::eventFilter(watched, e);
}

void TEditKeyBoard::keyPressEvent(QKeyEvent* e) {
    if (!FormKeyDown(e))
        QWidget::keyPressEvent(e);
}

bool TEditKeyBoard::FormKeyDown(QKeyEvent* e) {
    const int key = e->key();
    if (key == Qt::Key_Escape || key == Qt::Key_Tab) {
        Deactivate();
    } else if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        if (FDefaultButton && FDefaultButton->GetEnabled())
            ButtonClick(FDefaultButton);
    } else if (key >= Qt::Key_0 && key <= Qt::Key_9) {
        ButtonClickByName(QStringLiteral("Key%1Button").arg(key - Qt::Key_0));
    } else if (key == Qt::Key_Minus && Key(QStringLiteral("KeyPlusButton"))->GetEnabled()) {
        ButtonClickByName(QStringLiteral("KeyPlusButton"));
    } else if (key == Qt::Key_Period || key == Qt::Key_Comma) {
        ButtonClickByName(QStringLiteral("KeyPointButton"));
    } else if (key == Qt::Key_Backspace) {
        ButtonClickByName(QStringLiteral("KeyBackButton"));
    } else if (!e->text().isEmpty() && !e->text().at(0).isDigit() && !e->text().trimmed().isEmpty()) {
        // A prefix letter in either layout clicks the unit key of that prefix.
        const int power = KelFactorBySubMultiplyUnit(e->text());
        if (power != -1) {
            for (int i = 0; i < 4; ++i) {
                TKeyPadButton* k = Key(QStringLiteral("KeyUnit%1Button").arg(i));
                if (k->GetEnabled() && k->Tag == power + 40 && k->Tag >= 40 - 12) {
                    CKelEditInterface* editor = FEditor;
                    ButtonClick(k);
                    // Accepted, the editor's validation has closed the keypad
                    // and the editor has the keyboard again: the Enter typed
                    // next reaches it, and must not send the entry twice.
                    if (editor && editor == FEditor && FValueAccepted && !isVisible())
                        editor->PrefixLetterAccepted(e->text().at(0));
                    return true;
                }
            }
        }
        return false;
    } else {
        return false;
    }
    return true;
}

void TEditKeyBoard::SetColorSet(SThemeColorSet set) {
    const QColor line = ToQColor(BrightColor(set.PanelColor, -15));
    for (QFrame* bevel : {FUnitsBevel, FValueListBevel}) {
        QPalette p = bevel->palette();
        p.setColor(QPalette::WindowText, line);
        bevel->setPalette(p);
    }
    for (auto* k : FKeys) {
        const QString n = k->objectName();
        if (n == QLatin1String("KeyPlusButton") || n == QLatin1String("KeyPointButton") ||
            (n.startsWith(QLatin1String("Key")) && n.size() == 10 && n.at(3).isDigit()))
            k->SetFontColor(set.KeyDigitFontColor);
        else if (n.startsWith(QLatin1String("Value")))
            k->SetFontColor(set.KeyValueFontColor);
        else if (n.startsWith(QLatin1String("KeyUnit")) || n == QLatin1String("CancelButton"))
            k->SetFontColor(set.KeyUnitFontColor);
        else if (n == QLatin1String("ClearButton") || n == QLatin1String("KeyBackButton"))
            k->SetFontColor(set.KeyEditFontColor);
    }
}
