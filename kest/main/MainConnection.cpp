// Connecting and disconnecting: the connection dialog and the address it
// hands over, the first connect that reads the instrument's limits and
// applies the current settings, the reconnect, and the tear-down.
#include "main/Main.h"
#include "main/HandlerGuard.h"

#include "paths/Paths.h"
#include "connect/ConnectAddress.h"
#include "connect/FormConnect.h"
#include "controls/KelIndicator.h"
#include "core/EAbort.h"
#include "core/Translate.h"
#include "device/SCPIDevice.h"
#include "main/ScopedFlag.h"

#include <QAction>
#include <QCoreApplication>
#include <QEventLoop>
#include <QLabel>
#include <QTimer>
#include <algorithm>
#include <memory>

namespace {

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
    if (device->IsConnected())
        device->Disconnect();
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

// A first connect that failed part-way: nothing of it stays behind.
void AbandonFirstConnect(TMain& m) {
    m.Timer1->stop();
    RetireDevice(m, std::move(m.FDevice));
    m.FConnected = false;
    m.FInstrumentReady = false;
    m.FRFOn = false;
    ShowConnectionState(m, false);
    ShowDisconnectedStatusBar(m);
    m.UpdateAllPanels(false);
}

} // namespace

void TMain::ConnectActionExecute() {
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
    // Given up by the operator in the dialog: nothing to report, and the
    // dialog is not shown again.
    if (FConnectForm && FConnectForm->AttemptCancelled())
        return;
    if (FConnectForm && !error.isEmpty()) {
        FConnectForm->Error(error);
        if (!FConnectForm->isVisible())
            FConnectForm->ShowModal();
    }
}

void TMain::ConnectDevice(const QString& host, QString* error, bool reconnect, int port) {
    CBusyScope busy(FBusyDepth);
    error->clear();
    if (FConnectForm)
        FConnectForm->Connected();
    if (!FDevice) {
        FDevice = std::make_unique<CSCPIDevice>();
        FDeviceCreated = true;
        FDevice->SetDisconnectHandler([this](bool) { DisconnectAfterDeviceError(); });
    }
    // A first connect the dialog shows keeps the dialog alive while the
    // instrument is waited for, and "Отмена" there ends the attempt at once.
    // Its modality keeps the main window's input out meanwhile, and the busy
    // depth the status poll.
    struct SWaitScope {
        TMain& m;
        ~SWaitScope() {
            if (m.FDevice)
                m.FDevice->SetWaitHandler({});
        }
    } waitScope{*this};
    if (!reconnect && FConnectForm && FConnectForm->isVisible())
        FDevice->SetWaitHandler([this] {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            return !FConnectForm->AttemptCancelled();
        });
    try {
        if (!reconnect) {
            if (!FDevice->IsConnected()) {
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
        if (reconnect)
            FReconnectCount = 0;
        if (!reconnect) {
            FHasPulseModulation = FDevice->HasPulseModulation();
            FSecureDevice = FDevice->IsSecureMode();
            FRestricted = FSecureDevice && !FSuperuser;
            ShowPulsePanel(FHasPulseModulation);
            FClearDeviceMemory = true;
            FCatalogue.ForgetDeviceMemory();
            long long freeBytes = 0;
            ReadDeviceCatalogue(FDeviceMemory, freeBytes);
            ReadMaxSampleRate();
            ReadFrequencyLimits();
            ReadPowerLimits();
            ReadMaxListPoints();
            FillAttenuatorList();
            LoadUserProfileList(nullptr, false);
            FHasAttenuatorStrategy = FDevice->HasAttenuatorStrategy();
            FHost = host;
            FPort = port;
            ReadPulseLimits();
            ApplyProfileSettings(CurrentSettings);
            // The link ended while the settings were applied, or the
            // operator gave the attempt up in the dialog.
            if (!FDevice || (FConnectForm && FConnectForm->AttemptCancelled()))
                throw EAbort();
            QString serial, model;
            FDevice->GetSerialNumber(&serial);
            FDevice->GetModel(&model);
            StatusPanels[3]->setText(_("Подключен"));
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
            AbandonFirstConnect(*this);
    } catch (const std::exception& e) {
        // Any other failure is a failed connect with its own text, never a
        // silent success.
        *error = _("Ошибка при подключении к прибору.") + QLatin1Char('\n') + QString::fromUtf8(e.what());
        if (!reconnect)
            AbandonFirstConnect(*this);
    }
}

void TMain::DisconnectActionExecute() {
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
        try {
            // An explicit off, whatever the window or a state query believes.
            SwitchRFOutputOff();
            if (FDeviceType == 0 && FDevice && !FDevice->IsConnectionLost())
                FDevice->DisablePulseModulation();
        } catch (const EAbort&) {
            // The operator declined to go on: the tear-down goes on all the same.
        }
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
