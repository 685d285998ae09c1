// Connecting and disconnecting: the connection dialog and the address it
// hands over, the first connect that reads the instrument's limits and
// applies the current settings, the reconnect, and the tear-down.
#include "main/Main.h"
#include "main/StatusMessageLabel.h"
#include "main/HandlerGuard.h"

#include "paths/Paths.h"
#include "connect/ConnectAddress.h"
#include "connect/FormConnect.h"
#include "controls/KelIndicator.h"
#include "core/EAbort.h"
#include "core/KelMessageBox.h"
#include "core/Translate.h"
#include "device/EndingDeadline.h"
#include "device/SCPIDevice.h"
#include "main/ReconnectNotifier.h"
#include "main/ScopedFlag.h"

#include <QAction>
#include <QStatusBar>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <algorithm>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace {

QString LostWhileClosingText() {
    return _("Прибор не отвечает. Связь с прибором потеряна.");
}

void ShowConnectionState(TMain& m, bool connected) {
    for (QAction* a :
         {m.DisconnectAction, m.ToolbarDisconnectAction, m.EnableRFAction, m.ToolbarEnableRFAction})
        a->setEnabled(connected);
    m.ConnectAction->setEnabled(!connected);
    m.ToolbarConnectAction->setEnabled(!connected);
}

void ShowDisconnectedStatusBar(TMain& m) {
    m.StatusPanels[3]->setText(_("Не подключен"));
    m.StatusPanels[2]->setText(QStringLiteral("IP: ---.---.---.---"));
    m.StatusPanels[1]->setText(_("с/н: ") + QStringLiteral("--------"));
    m.StatusPanels[0]->setText(QStringLiteral("--------"));
}

// Closes the object's session and hands it over for deletion once the
// operation that may be calling back has unwound.
void RetireDevice(TMain& m, std::unique_ptr<CSCPIDevice> device) {
    if (!device)
        return;
    device->SetDisconnectHandler({});
    device->SetWaitHandler({});
    // The object goes whatever the close reports: nothing is sent after it.
    if (device->IsConnected())
        (void)device->Disconnect();
    const CSCPIDevice* const retired = device.get();
    m.FRetiredDevices.push_back(std::move(device));
    QTimer::singleShot(0, &m, [&m, retired] {
        auto& held = m.FRetiredDevices;
        held.erase(
            std::remove_if(held.begin(), held.end(),
                           [retired](const std::unique_ptr<CSCPIDevice>& d) { return d.get() == retired; }),
            held.end());
    });
}

// A first connect that failed part-way: nothing of it stays behind. One
// that had read the operator's profile list ends as a connection does: the
// profile list, the list sweep's table and the catalogue it brought are
// emptied, and the operator's file, which it never wrote, keeps them.
void AbandonFirstConnect(TMain& m, bool profilesRead) {
    m.Timer1->stop();
    RetireDevice(m, std::move(m.FDevice));
    m.FConnected = false;
    m.FInstrumentReady = false;
    m.FRFOn = false;
    if (profilesRead) {
        m.ResetStepPosition();
        m.ClearProfileList();
        m.ClearList();
        m.ClearCatalogue();
    }
    ShowConnectionState(m, false);
    ShowDisconnectedStatusBar(m);
    m.UpdateAllPanels(false);
}

// How often the reconnect overlay is renewed while a lost link is restored:
// well within the time it stays up for its text.
constexpr qint64 kOverlayRenewMs = 1000;

// A first connect the window waits for with the dialog hidden: an
// auto-connect, "-a", or "Повторить" after a lost link. The window keeps
// painting and taking input meanwhile; the status bar says that a
// connection is being tried, and the reconnect overlay stands while a lost
// link is restored. "Отключиться от прибора", the window's close and the
// program's exit give the attempt up. A second connection waits until it
// has ended, and so do the commands that open a modal window from the menu:
// their loop would hold the attempt's outcome until they closed.
class CWindowAttempt {
public:
    CWindowAttempt(TMain& m, const QString& host) : m(m) {
        m.FAttemptInWindow = true;
        for (QAction* a : {m.ConnectAction, m.ToolbarConnectAction})
            a->setEnabled(false);
        for (QAction* a : {m.DisconnectAction, m.ToolbarDisconnectAction})
            a->setEnabled(true);
        for (QAction* a : {m.SettingsAction, m.DefaultSettingsMI, m.AboutAction}) {
            FHeld.emplace_back(a, a->isEnabled());
            a->setEnabled(false);
        }
        m.StatusPanels[3]->setText(Torvel::Translate("KelComp", "Подключение..."));
        m.StatusPanels[2]->setText(QStringLiteral("IP: ") + host);
        if (m.FRestoringLink)
            SendReconnecting();
        FOverlaySent.start();
    }
    ~CWindowAttempt() {
        if (m.FDevice)
            m.FDevice->SetWaitHandler({});
        m.FAttemptInWindow = false;
        for (const auto& [action, enabled] : FHeld)
            action->setEnabled(enabled);
        ShowConnectionState(m, m.FConnected);
        if (!m.FConnected)
            ShowDisconnectedStatusBar(m);
        if (m.FRestoringLink && ReconnectNotifier())
            ReconnectNotifier()->HideOverlay(nullptr);
    }
    CWindowAttempt(const CWindowAttempt&) = delete;
    CWindowAttempt& operator=(const CWindowAttempt&) = delete;

    // The device's wait handler: false once the attempt was given up.
    bool Wait() {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (m.FRestoringLink && FOverlaySent.elapsed() >= kOverlayRenewMs) {
            SendReconnecting();
            FOverlaySent.restart();
        }
        return !m.FAttemptGivenUp;
    }

private:
    TMain& m;
    std::vector<std::pair<QAction*, bool>> FHeld;
    QElapsedTimer FOverlaySent;
};

} // namespace

void TMain::GiveUpAttemptInWindow() {
    if (!FAttemptInWindow)
        return;
    FAttemptGivenUp = true;
    // An auto-connect's dialog opens next on the address book, as after its
    // own "Отмена".
    if (FConnectForm)
        FConnectForm->CancelAttempt();
}

void TMain::ConnectActionExecute() {
    if (FAttemptInWindow)
        return; // one attempt at a time
    // The dialog is up already, perhaps connecting while the instrument is
    // slow to answer: the start's own opening, late on a busy machine,
    // leaves it as it is instead of turning it back to the address book
    // (with OK enabled over the attempt under way).
    if (FConnectForm && FConnectForm->isVisible())
        return;
    QString config;
    if (CreateDirIfMissing(GetVQDir(edCompany)) == 0 && CreateDirIfMissing(GetVQDir(edConfig)) == 0) {
        config = GetConfigFileName();
        RestoreUserFile(config, GetDefaultConfigFileName());
    }
    if (!FConnectForm) {
        FConnectForm = new TFormConnect(this, config, _("Подключение к прибору П9К"), QStringLiteral("P9K"));
        FConnectForm->OnConnect = Guarded([this](const QString& address) { OnConnectAddress(address); });
        FConnectForm->SetInterface(QStringLiteral("TCP"));
        FConnectForm->SetSearchName(_("П9К; P9K"));
        FConnectForm->AllowAutoConnect(true);
    }
    if (!FConnectAddress.isEmpty()) {
        const QString address = FConnectAddress;
        FConnectAddress.clear();
        OnConnectAddress(address);
    } else {
        ShowConnectForm();
    }
}

void TMain::ShowConnectForm() {
    if (!FConnectForm)
        return;
    TFrameAddress* frame = FConnectForm->AddressFrame;
    if (frame->CheckBoxAutoConnect->Checked() && !frame->LastHost.isEmpty() && FFirstConnect) {
        FConnectForm->AutoConnect();
        return;
    }
    FConnectForm->SetState(ecsNotConnected);
    FConnectForm->ShowModal();
}

void TMain::OnConnectAddress(const QString& address) {
    FFirstConnect = false;
    // An address from the command line reaches the instrument without the
    // dialog: its status page still names it.
    if (FConnectForm)
        FConnectForm->AddressTried = address;
    SConnectAddress parsed;
    QString error = ParseConnectAddress(address, parsed);
    // A VXI-11 instrument is reached as "host:device" on no socket port.
    if (error.isEmpty())
        ConnectDevice(parsed.Device.isEmpty() ? parsed.Host : parsed.Host + QLatin1Char(':') + parsed.Device,
                      &error, false, parsed.Port);
    // Given up by the operator, in the dialog or in the window: nothing to
    // report, and the dialog is not shown again.
    if (FAttemptGivenUp || (FConnectForm && FConnectForm->AttemptCancelled()))
        return;
    if (FConnectForm && !error.isEmpty()) {
        FConnectForm->Error(error);
        // Over an open exit question the dialog would take the keys from
        // it: it follows the answer "Нет" instead.
        if (FExitQuestion)
            FConnectFormAfterExitQuestion = true;
        else if (!FConnectForm->isVisible())
            FConnectForm->ShowModal();
    }
}

void TMain::ConnectDevice(const QString& host, QString* error, bool reconnect, int port) {
    CBusyScope busy(FBusyDepth);
    error->clear();
    if (!reconnect)
        FAttemptGivenUp = false;
    const bool inDialog = !reconnect && FConnectForm && FConnectForm->isVisible();
    std::optional<CWindowAttempt> inWindow;
    if (!reconnect && !inDialog && !FAttemptInWindow)
        inWindow.emplace(*this, host);
    if (FConnectForm)
        FConnectForm->Connected();
    if (!FDevice) {
        FDevice = std::make_unique<CSCPIDevice>();
        FDeviceCreated = true;
        FDevice->SetDisconnectHandler([this](bool) { DisconnectAfterDeviceError(); });
    }
    // A first connect keeps the program alive while the instrument is
    // waited for. In the dialog "Отмена" ends the attempt at once, and its
    // modality keeps the main window's input out; with the dialog hidden the
    // window takes input and gives the attempt up itself. The busy depth
    // keeps the status poll out.
    struct SWaitScope {
        TMain& m;
        ~SWaitScope() {
            if (m.FDevice)
                m.FDevice->SetWaitHandler({});
        }
    } waitScope{*this};
    // The attempt has replaced the profile list with the operator's.
    bool profilesRead = false;
    if (inDialog)
        FDevice->SetWaitHandler([this] {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            return !FConnectForm->AttemptCancelled();
        });
    else if (inWindow)
        FDevice->SetWaitHandler([attempt = &*inWindow] { return attempt->Wait(); });
    try {
        if (!reconnect) {
            if (!FDevice->IsConnected()) {
                FDevice->HoldFirstConnect();
                *error = FDevice->Connect(host, port, false);
                if (!error->isEmpty()) {
                    RetireDevice(*this, std::move(FDevice));
                    return;
                }
            }
        } else {
            *error = FDevice->Connect(host, port, true);
            if (!error->isEmpty())
                return;
        }
        FConnected = true;
        FDeviceType = FDevice->GetDeviceType();
        FOutputActive = true;
        ToolbarDisconnectAction->setEnabled(true);
        ToolbarConnectAction->setEnabled(false);
        ToolbarEnableRFAction->setEnabled(true);
        FInstrumentReady = true;
        if (reconnect) {
            (void)ForgetLostLink(); // restored: nothing of the loss is told
            StatusPanels[3]->setText(_("Подключен"));
        }
        if (!reconnect) {
            FHasPulseModulation = FDevice->HasPulseModulation();
            FSecureDevice = FDevice->IsSecureMode();
            FRestricted = FSecureDevice && !FSuperuser;
            ShowPulsePanel(FHasPulseModulation);
            FClearDeviceMemory = true;
            FPacketPeriodHeld = std::numeric_limits<double>::quiet_NaN();
            FPulsesHeld.clear();
            FListSegmentsHeld.reset();
            FSyncGenHeld.reset();
            FCatalogue.ForgetDeviceMemory();
            long long freeBytes = 0;
            // A memory not read shows as none; an upload reads it again and
            // says so when it still cannot.
            (void)ReadDeviceCatalogue(FDeviceMemory, freeBytes);
            ReadMaxSampleRate();
            ReadFrequencyLimits();
            ReadPowerLimits();
            ReadMaxListPoints();
            FillAttenuatorList();
            // An attempt given up, or whose link ended while the instrument
            // was read or set, goes no further; a link that ended says so
            // with the connection's message. Checked before anything of the
            // attempt reaches the profile list, and once more at its end.
            const auto throwIfEnded = [this] {
                if (!FDevice || FAttemptGivenUp || (FConnectForm && FConnectForm->AttemptCancelled()))
                    throw EAbort();
                if (FDevice->IsConnectionLost())
                    throw EAbort(FDevice->FailureText().toStdString());
            };
            throwIfEnded();
            profilesRead = true;
            LoadUserProfileList(nullptr, false);
            FHasAttenuatorStrategy = FDevice->HasAttenuatorStrategy();
            FHost = host;
            FPort = port;
            ReadPulseLimits();
            throwIfEnded();
            ApplyProfileSettings(CurrentSettings);
            throwIfEnded();
            FDevice->EndFirstConnect();
            SeedUserProfileList();
            QString serial, model;
            FDevice->GetSerialNumber(&serial);
            FDevice->GetModel(&model);
            // A lost link the operator disconnected from is over: the next
            // one's attempts count from this connection.
            (void)ForgetLostLink();
            StatusPanels[3]->setText(_("Подключен"));
            // A new session starts without the last one's error.
            if (auto* told = StatusBar->findChild<TStatusMessageLabel*>(QStringLiteral("StatusErrorPanel")))
                told->SetMessage(QString());
            StatusPanels[2]->setText(QStringLiteral("IP: ") + host);
            StatusPanels[1]->setText(_("с/н: ") + serial.trimmed());
            StatusPanels[0]->setText(model);
            ShowConnectionState(*this, true);
            if (FConnectForm) {
                FConnectForm->SetState(ecsConnected);
                FConnectForm->Initialized();
            }
            UpdateMemoryLabel();
            if (!FCatalogue.empty())
                FCatalogueDirty = true;
            Timer1->start();
        }
        UpdateAllPanels(true);
    } catch (const EAbort& e) {
        // The operator declined to go on after an instrument error; the
        // command layer may already have disconnected through the closure.
        *error = QString::fromUtf8(e.what());
        RetireDevice(*this, std::move(FDevice));
        if (!reconnect)
            AbandonFirstConnect(*this, profilesRead);
    } catch (const std::exception& e) {
        // Any other failure is a failed connect with its own text, never a
        // silent success.
        *error = _("Ошибка при подключении к прибору.") + QLatin1Char('\n') + QString::fromUtf8(e.what());
        if (!reconnect)
            AbandonFirstConnect(*this, profilesRead);
    }
}

void TMain::DisconnectActionExecute() {
    // While the window waits for an instrument, the disconnect ends that wait.
    if (FAttemptInWindow) {
        GiveUpAttemptInWindow();
        return;
    }
    DisconnectDevice();
}

void TMain::DisconnectDevice() {
    if (!FDevice || !FDevice->IsConnected() || FDisconnecting)
        return;
    CScopedFlag disconnecting(FDisconnecting);
    CBusyScope busy(FBusyDepth);
    Timer1->stop();
    EndSignalAppWatch();
    if (!FDevice->IsConnectionLost()) {
        // The first closing reply that does not come ends the link: nothing
        // more is asked of a silent instrument, and no box about it.
        const EndingDeadline::CFirstTimeoutEnds firstTimeoutEnds;
        try {
            // An explicit off, whatever the window or a state query believes.
            SwitchRFOutputOff();
            if (FDeviceType == 0 && FDevice && !FDevice->IsConnectionLost())
                // The connection ends whatever the instrument answers; a
                // failure has asked the operator already.
                (void)FDevice->DisablePulseModulation();
        } catch (const EAbort&) {
            // The operator declined to go on: the tear-down goes on all the same.
        }
        // Told once; ending by signal nobody is asked (the deadline tells).
        if (FDevice && FDevice->IsConnectionLost() && !EndingDeadline::Get())
            KelMessageBox(this, LostWhileClosingText(), QString(), MB_OK | MB_ICONWARNING);
    }
    RetireDevice(*this, std::move(FDevice));
    FRFOn = false;
    FHasPulseModulation = false;
    ShowPulsePanel(false);
    FConnected = false;
    FInstrumentReady = false;
    SaveUserProfileList();
    FSecureDevice = false;
    ResetStepPosition();
    ClearProfileList();
    ClearList();
    ClearCatalogue();
    for (TKelIndicator* ind : {PowInd, LevelInd, CaptureInd})
        ind->SetActive(false);
    FFrequencyLocked = true;
    FPowerLevelled = false;
    UpdateAllPanels(false);
    RefreshParamsView();
    ShowDisconnectedStatusBar(*this);
    ShowConnectionState(*this, false);
    UpdateRFActionImages();
    if (FConnectForm) {
        FConnectForm->SetState(ecsDisconnected);
        FConnectForm->Error(QStringLiteral("Disconnected"));
    }
}
