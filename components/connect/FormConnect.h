#pragma once
// TFormConnect: the modal connection dialog. It never talks to the
// instrument: the chosen address goes to the host program through OnConnect,
// and the host reports back with Connected, Initialized, Error and SetState.
// One of three pages shows at a time: the address book, the progress page
// and the status page.
#include "connect/FrameAddress.h"
#include "connect/FrameConnection.h"
#include "connect/FrameError.h"
#include "theme/KelShader.h"
#include "theme/KelStylers.h"

#include <QAction>
#include <QDialog>
#include <QPushButton>
#include <functional>

enum EConnectionState : int { ecsNotConnected = 0, ecsConnected = 1, ecsDisconnected = 2 };

class TFormConnect : public QDialog {
    Q_OBJECT
public:
    static constexpr int kHelpContext = 500;
    static constexpr int kMinWidth = 853;
    static constexpr int kSpaceHeight = 5;
    static constexpr int kBottomHeight = 41;
    // The least height keeps the favourites whole above a search panel
    // that gives way.
    static constexpr int kMinHeight = TFrameAddress::LeastHeight() + kSpaceHeight + kBottomHeight;

    // configFileName: the per-user "config.xml"; caption: the window's
    // caption; groupType: the device group whose addresses the book shows.
    TFormConnect(QWidget* owner, const QString& configFileName, const QString& caption,
                 const QString& groupType);
    ~TFormConnect() override;

    void Load();
    // Writes "config.xml"; false, after a box, when the book is over a cap
    // the next start would refuse it by, or when the file could not be
    // written (the file then kept as it was).
    [[nodiscard]] bool Save();
    // What Save would say of the book as it stands, without writing it:
    // false after the same box.
    [[nodiscard]] bool BookFits();
    void AllowAutoConnect(bool show);
    void AllowReconnectToOthers(bool allow) { ReconnectToOthersAllowed = allow; }
    void SetInterface(const QString& text);
    void SetSearchName(const QString& text);
    void SetSchemeName(const QString& text);
    void SetSchemeIcon(int icon);
    void AutoConnect();
    void InternalConnect();
    void SetState(EConnectionState state);
    void Connected();
    void Initialized();
    void Error(const QString& text);
    void SetCurFrame(QWidget* frame);
    void Connect(QString address);
    void ButtonOKClick();
    void MenuDisconnectClick();
    // Shows the dialog modally through the prompt hook.
    int ShowModal();

    EConnectionState State = ecsNotConnected;
    QWidget* CurFrame = nullptr;
    bool Constructed = false;
    bool ReconnectToOthersAllowed = true;
    QString ConfigFileName;
    TFrameAddress* AddressFrame = nullptr;
    TFrameConnection* ProgressFrame = nullptr;
    TFrameError* StatusFrame = nullptr;
    std::function<void(const QString& address)> OnConnect;
    // The address of the last connection attempt, made here or by the host
    // itself (an address on its command line); the status page names it.
    QString AddressTried;

    TKelShader* BaseShader = nullptr;
    TKelShader* SpaceShader = nullptr;
    TKelShader* BottomShader = nullptr;
    QPushButton* ButtonOK = nullptr;
    QPushButton* ButtonCancel = nullptr;
    QAction* ActionConnect = nullptr;
    QAction* ActionDisconnect = nullptr;
    TKelFormStyler* AdvFormStyler1 = nullptr;

    // Saves "config.xml" and suspends the address page's commands; every
    // close of the dialog passes here.
    void FormCloseQuery();

    // Saves counted since construction (a test and diagnostics counter).
    int SaveCount() const { return FSaveCount; }

    // The operator closed the dialog ("Отмена", Escape, its frame) while the
    // host was connecting: the host gives the attempt up at its next wait
    // and reports nothing. Cleared by the next Connect.
    bool AttemptCancelled() const { return FAttemptCancelled; }
    // The host gives the attempt under way up itself (the dialog hidden
    // during an auto-connect): as after "Отмена", the dialog opens next on
    // the address book.
    void CancelAttempt() {
        if (FAttemptUnderWay)
            FAttemptCancelled = true;
    }

public slots:
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BottomShaderResize();
    void FormKeyDown();
    // The keyboard focus on the page shown: the list of the address page
    // (its chosen rows scrolled into sight), OK on the others.
    void FocusCurrentPage();
    // The progress page drawn on the screen at once, before the host's
    // connect holds this thread.
    void ShowProgressNow();
    // Makes the page current; the address page starts a search only when
    // `search` is set (and the dialog is constructed).
    void ShowFrame(QWidget* frame, bool search);
    int FSaveCount = 0;
    // Save, or with write false only its check of the caps.
    [[nodiscard]] bool SaveBook(bool write);
    // From Connect until the host reports the outcome (Error, Initialized).
    bool FAttemptUnderWay = false;
    bool FAttemptCancelled = false;
};
