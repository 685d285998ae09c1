/*
 * Connects the instrument layer to the running Qt application, or to another host installed in its
 * place. Callers reach either through Current(), which falls back to a static default host.
 * Progress events and message boxes share one guarded window pointer, which reads as null once
 * that window is destroyed.
 */
#include "device/DeviceHost.h"

#include "core/KelMessageBox.h"
#include "core/Translate.h"

#include <QCoreApplication>
#include <QWidget>
#include <QThread>

namespace {
CDeviceHost gDefaultHost;
CDeviceHost* gHost = nullptr;
QPointer<QObject> gMainWindow;
} // namespace

void CDeviceHost::PostUploadProgress(long long bytes) {
    // postEvent takes ownership of the event, so one is created only when a target exists.
    if (QObject* target = gMainWindow.data())
        QCoreApplication::postEvent(target, new CUploadProgressEvent(bytes));
}

void CDeviceHost::ProcessEvents() {
    QCoreApplication::processEvents();
}

void CDeviceHost::Pause(int ms) {
    QThread::msleep(static_cast<unsigned long>(ms));
}

bool CDeviceHost::AskYesNo(const QString& caption, const QString& text) {
    QWidget* owner = qobject_cast<QWidget*>(gMainWindow.data());
    return KelMessageBox(owner, text, caption, MB_YESNO | MB_ICONQUESTION | MB_SYSTEMMODAL) == IDYES;
}

void CDeviceHost::ShowError(const QString& text) {
    QWidget* owner = qobject_cast<QWidget*>(gMainWindow.data());
    KelMessageBox(owner, text, _("Ошибка"), MB_OK | MB_ICONERROR);
}

void CDeviceHost::SetMainWindow(QObject* window) {
    gMainWindow = window;
}

QObject* CDeviceHost::MainWindow() {
    return gMainWindow.data();
}

CDeviceHost& CDeviceHost::Current() {
    return gHost ? *gHost : gDefaultHost;
}

void CDeviceHost::Install(CDeviceHost* host) {
    // The host is not owned here and must stay alive until another, or null, is installed.
    gHost = host;
}

QString FormatNumbered(const QString& format, const QString& text, int n1, int n2, int n3, int n4) {
    const QString values[5] = {text, QString::number(n1), QString::number(n2), QString::number(n3),
                               QString::number(n4)};
    // One pass, so a value that itself holds "%1" is not replaced again.
    QString result;
    result.reserve(format.size());
    for (qsizetype i = 0; i < format.size(); ++i) {
        // With n1 = 7, "%12" gives "72", while "%5" and a trailing "%" stay as written.
        if (format[i] == u'%' && i + 1 < format.size() && format[i + 1] >= u'0' && format[i + 1] <= u'4') {
            result += values[format[i + 1].unicode() - u'0'];
            ++i;
        } else {
            result += format[i];
        }
    }
    return result;
}
