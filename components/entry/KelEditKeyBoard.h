#pragma once
// The on-screen keypad: a small stay-on-top window with digit, sign,
// decimal, backspace, clear and cancel keys, up to four unit keys and up to
// twenty value buttons. It types into the attached editor and hands over the
// finished number as the new value or, in step mode, as the new step.
#include "buttons/KelButton.h"
#include "entry/KelEditHelpers.h"
#include "entry/KelEditInterface.h"
#include "theme/KelStyleManager.h"

#include <QPointer>
#include <QWidget>
#include <functional>

class TKelShader;
class TKelFormStyler;
class QFrame;

// One key of the keypad, a button whose Tag is its meaning.
class TKeyPadButton : public TKelButton {
    Q_OBJECT
public:
    TKeyPadButton(const QString& name, QWidget* parent, QRect geometry, int tag, TColor fontColor,
                  int pixelSize);
    int Tag = 0;
    QString Text() const { return GetCaption(); }
    // The colour given (the theme's colour of the key); it is painted moved
    // just far enough from the key's face to read at kKeyTextContrast.
    void SetFontColor(TColor c);
    TColor FontColor() const { return FFontColor; }
    void SetPointSize(int points);
    void SetFontName(const QString& family);
    void SetComponentStyle(int style) override;
    static constexpr double kKeyTextContrast = 3.0;

private:
    void ApplyFontColor();
    TColor FFontColor = 0;
};

class TEditKeyBoard : public QWidget, public CThemedObjectInterface {
    Q_OBJECT
public:
    struct SButtonParams {
        bool Enabled = false;
        QString Caption;
        QString Name;
        int Tag = 0;
        int Order = -1;
    };

    explicit TEditKeyBoard(QWidget* owner = nullptr);
    ~TEditKeyBoard() override;

    void AttachEditor(CKelEditInterface* editor, bool stepMode);
    bool IsAttachedTo(CKelEditInterface* editor) const { return FEditor && FEditor == editor; }
    // Forgets the editor (it is being destroyed) and closes when it served it.
    void DetachEditor(CKelEditInterface* editor);
    CKelEditInterface* Editor() const { return FEditor; }

    // A refused entry (a text that is no number, a step not above zero);
    // the system beep when unset.
    std::function<void()> OnBeep;

    void ButtonClick(QWidget* sender);
    void ButtonClickByName(const QString& name);
    // Closes the keypad; an entry that was not accepted (or any step entry)
    // gives the editor its saved value back first.
    void Deactivate();
    void SetColorSet(SThemeColorSet set) override;
    // Places the keypad beside the attached editor and makes it the active window.
    void ShowBeside();

    // Where the keypad goes for an editor at editorRect (screen) on monitor
    // (its available area): below the editor, else above, always inside.
    static QPoint Placement(const QRect& editorRect, const QSize& keypadSize, const QRect& monitor,
                            const QSize& frameDiff);

    TKeyPadButton* Key(const QString& name) const;
    TKeyPadButton* DefaultButton() const { return FDefaultButton; }
    TKelFormStyler* FormStyler() const { return FFormStyler; }
    bool StepMode() const { return FStepMode; }
    bool ValueAccepted() const { return FValueAccepted; }
    const QStringList& ValueTexts() const { return FValueTexts; }

protected:
    // Key preview: every key pressed in the window, the focused key's too.
    bool FormKeyDown(QKeyEvent* e);
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    bool event(QEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    void FillUnitKeys();
    void FillValueButtons();
    // Makes the keypad a window of the attached editor's window.
    void FollowEditorWindow();
    // Hands a step above zero over and closes.
    void AcceptStep(double step);
    void Beep();
    // A key that reaches the keypad after it closed: handed to the window
    // it gave the keyboard back to (or dropped); true when e was such a key.
    bool PassOnKeyAfterClose(QEvent* e);
    void Build();
    TKeyPadButton* AddKey(const QString& name, QRect geometry, int tag, TColor fontColor, int pixelSize);

    CKelEditInterface* FEditor = nullptr;
    QPointer<QWidget> FHost;         // the window the keypad belongs to
    QPointer<QWidget> FHandedBackTo; // the window its close gave the keyboard to
    TKeyPadButton* FDefaultButton = nullptr;
    bool FStepMode = false;
    bool FFreshEntry = true;
    bool FNegative = false;
    bool FSignUntouched = true;
    bool FValueAccepted = false;
    int FCurrentPower = 0;
    QStringList FValueTexts;
    SButtonParams FUnitKeys[4];

    TKelShader* FBase = nullptr;
    TKelFormStyler* FFormStyler = nullptr;
    QFrame* FUnitsBevel = nullptr;
    QFrame* FValueListBevel = nullptr;
    std::vector<TKeyPadButton*> FKeys;
    // Last: leaves the style manager first when the object goes.
    CThemeSubscription FThemeSubscription{*this};
};
