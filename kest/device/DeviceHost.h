#pragma once
// What the instrument layer needs of the application around it: the upload
// progress event posted to the main window, processing pending events during
// a block upload, pauses, and the operator's answer in the failure box.
// Tests install their own host; the default one talks to the application.
#include <QEvent>
#include <QPointer>
#include <QString>

// The window message the block upload posts after each chunk attempt.
constexpr int WM_UPLOAD_PROGRESS = 1624;

// Custom event 1624: word parameter 0, long parameter = bytes of the chunk.
class CUploadProgressEvent : public QEvent {
public:
    explicit CUploadProgressEvent(long long bytes)
        : QEvent(static_cast<QEvent::Type>(WM_UPLOAD_PROGRESS)), WParam(0), LParam(bytes) {}
    const int WParam;
    const long long LParam;
};

class CDeviceHost {
public:
    virtual ~CDeviceHost() = default;

    // Posts CUploadProgressEvent to the main window (nothing when none is set).
    virtual void PostUploadProgress(long long bytes);
    // QCoreApplication::processEvents().
    virtual void ProcessEvents();
    // A fixed pause of the protocol.
    virtual void Pause(int ms);
    // The modal Yes/No failure box; true for Yes.
    virtual bool AskYesNo(const QString& caption, const QString& text);
    // The error box (caption "Ошибка", error icon, owned by the main window):
    // a missing VISA library, a request refused before anything was sent.
    virtual void ShowError(const QString& text);

    // The window that receives the progress events (the application's main window).
    static void SetMainWindow(QObject* window);
    static QObject* MainWindow();

    // The host in use; installing null puts the default back.
    static CDeviceHost& Current();
    static void Install(CDeviceHost* host);
};

// The format text with "%0", "%1", ... replaced by the text and the four
// integers, every occurrence; a text without placeholders comes back unchanged.
QString FormatNumbered(const QString& format, const QString& text = QString(), int n1 = 0, int n2 = 0,
                       int n3 = 0, int n4 = 0);
