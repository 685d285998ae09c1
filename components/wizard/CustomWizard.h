#pragma once
// TCustomWizard: a reusable step wizard window: a caption band with title
// and header picture, an optional step tree, a step text with a picture, an
// optional check box or radio pair, a progress bar with the remaining time,
// an optional caller's frame and the buttons Measure, Back, Next or Finish,
// Cancel and Abort. The caller drives it and receives the buttons through
// closures.
#include "theme/KelStyleManager.h"

#include <QDialog>
#include <cstdint>
#include <functional>

class QAction;
class QCheckBox;
class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;
class TKelFormStyler;
class TStepView;

// What closing does (the close closure may change it; caNone keeps the window).
enum TCloseAction : int { caNone = 0, caHide = 1, caFree = 2, caMinimize = 3 };

class TCustomWizard : public QDialog, public CThemedObjectInterface {
    Q_OBJECT
public:
    using TNotify = std::function<void(QObject* sender)>;
    using TCloseEvent = std::function<void(QObject* sender, TCloseAction& action)>;
    // Millisecond tick counter of the remaining-time estimate (wraps at 2^32);
    // tests replace it. nullptr restores the steady clock.
    using TickSource = std::uint32_t (*)();
    static void SetTickSource(TickSource source);

    explicit TCustomWizard(QWidget* owner = nullptr);
    ~TCustomWizard() override;

    int ShowModal();
    void SetVisible(bool visible) { setVisible(visible); }
    // Ends a modal run with OK without the close closure; a window shown
    // without ShowModal closes at once and still calls it.
    void Close();
    void SetFormCaption(const QString& text);
    void SetCaption(const QString& text);
    void SetText(const QString& text);
    void SetSize(int width, int height);
    void SetHelpID(int id);
    void LastStep(bool last);
    void AllowBack(bool allow);
    void AllowForward(bool allow);
    void AllowMeasure(bool allow);
    void AllowCancel(bool allow);
    void VisibleMeasure(bool visible);
    void VisibleProgress(bool visible);
    void VisibleProgressAbort(bool visible);
    void VisibleCheckBox(bool show, const QString& first, const QString& second);
    void SetCheckBox(bool checked);
    bool GetCheckBox() const;
    void SetPictureFile(const QString& fileName);
    void SetErrorState(bool error);
    void SetFrame(QWidget* frame);
    // A 16-bit shortcut: key code + 0x2000 Shift, 0x4000 Ctrl, 0x8000 Alt.
    void SetTweak(int shortcut);
    void SetTreeVisible(bool visible);
    void SetTreeWidth(int width);
    TStepView* StepTree() const { return FStepView; }
    void SetProgress(double fraction);
    void SetEvents(const TNotify& back, const TNotify& next, const TCloseEvent& close, const TNotify& abort,
                   const TNotify& tweak, const TNotify& measure);
    void SetColorSet(SThemeColorSet set) override;

    QFrame* PanelCaption = nullptr;
    QLabel* ImageHeader = nullptr;
    QLabel* ImageError = nullptr;
    QLabel* LabelCaption = nullptr;
    QFrame* PanelLeft = nullptr;
    QFrame* PanelControl = nullptr;
    QPushButton* ButtonMeasure = nullptr;
    QPushButton* ButtonBack = nullptr;
    QPushButton* ButtonForward = nullptr;
    QPushButton* ButtonCancel = nullptr;
    QFrame* PanelMain = nullptr;
    QFrame* PanelProgress = nullptr;
    QLabel* LabelProgress = nullptr;
    QProgressBar* ProgressBar = nullptr;
    QPushButton* ButtonAbort = nullptr;
    QFrame* PanelCheckBox = nullptr;
    QRadioButton* RadioButton1 = nullptr;
    QRadioButton* RadioButton2 = nullptr;
    QCheckBox* CheckBox1 = nullptr;
    QFrame* Panel1 = nullptr;
    QLabel* LabelText = nullptr;
    QFrame* PanelPicture = nullptr;
    QLabel* Picture = nullptr;
    QAction* ActionBack = nullptr;
    QAction* ActionNext = nullptr;
    QAction* ActionMeasure = nullptr;
    QAction* ActionAbort = nullptr;
    QAction* ActionTweak = nullptr;
    QAction* ActionStart = nullptr;
    QAction* ActionStop = nullptr;
    QAction* ActionWizard = nullptr;
    // The window's face, buttons and texts follow the theme like every
    // window of the package; the colour set adds the caption band and the
    // progress bar.
    TKelFormStyler* WizardFormStyler = nullptr;

public slots:
    void done(int result) override;

protected:
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    bool RunCloseEvent();
    void ArrangeProgress();

    std::uint32_t FStartTick = 0;
    std::uint32_t FLastUpdateTick = 0;
    QWidget* FFrame = nullptr;
    TCloseEvent FCloseEvent;
    TStepView* FStepView = nullptr;
    TNotify FBack, FNext, FAbort, FTweak, FMeasure;
    bool FModal = false;
    bool FAbortWanted = false;
    // Last: leaves the style manager first when the object goes.
    CThemeSubscription FThemeSubscription{*this};
};
