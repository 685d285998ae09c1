#pragma once
// The short overlay "Восстановление подключения" shown over the main window's
// MainPanel while the watchdog reconnects. Its window receives the message
// WM_RECONNECTING, sent (not posted) so the overlay stands before the
// reconnect blocks the thread; a hide timer removes it again. The main
// window holds the program's one notifier, so that it and its objects end
// before the application does.
#include "theme/KelShader.h"

#include <QLabel>
#include <QPointer>
#include <memory>

class QEvent;
class QObject;
class QTimer;
class QWidget;

// The reconnect message (WM_USER + 555), both parameters 0.
constexpr int WM_RECONNECTING = 1579;

class TNotifierFormContainer {
public:
    TNotifierFormContainer();
    ~TNotifierFormContainer();
    TNotifierFormContainer(const TNotifierFormContainer&) = delete;
    TNotifierFormContainer& operator=(const TNotifierFormContainer&) = delete;

    // The window that takes the messages.
    QObject* GetHandle() const;
    void NotifierWndProc(QEvent& message);
    void HideOverlay(QObject* sender);

    QLabel* Label() const { return FLabel; }
    TKelShader* Panel() const { return FPanel; }
    QTimer* Timer() const { return FTimer; }

private:
    std::unique_ptr<QObject> FWindow;
    // Children of MainPanel: when the main window goes first, they go with it.
    QPointer<QLabel> FLabel;
    QPointer<TKelShader> FPanel;
    QTimer* FTimer = nullptr; // a child of FWindow
    QPointer<QWidget> FMainPanel;
};

// The program's one notifier (the newest one made); null while there is none.
TNotifierFormContainer* ReconnectNotifier();

// Sends WM_RECONNECTING to the notifier's window, when there is one.
void SendReconnecting();

// The first widget below parent (its children, depth first, then the objects
// it owns) whose object name equals name exactly; null when there is none.
QWidget* FindControlByName(QWidget* parent, const QString& name);
