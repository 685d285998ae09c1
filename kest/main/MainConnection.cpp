// Connecting and disconnecting, as far as the start-up needs them: an
// address given with "-a" is connected once the window has started; the
// connection dialog, the limits read from the instrument, the status poll and
// the reconnect watchdog arrive with the connection handling.
#include "main/Main.h"

#include "core/KelMessageBox.h"
#include "core/Translate.h"
#include "device/SCPIDevice.h"

#include <QLabel>
#include <memory>

void TMain::ConnectActionExecute() {
    if (FConnectAddress.isEmpty())
        return; // the address comes from the connection dialog
    const QString address = FConnectAddress;
    FConnectAddress.clear();
    ConnectToAddress(address);
}

void TMain::ConnectToAddress(const QString& address) {
    if (FDevice && FDevice->IsConnected())
        return;
    // Host and port split at the last colon; 5025 when no port is given.
    const int colon = int(address.lastIndexOf(QLatin1Char(':')));
    const QString host = (colon < 0 ? address : address.left(colon)).trimmed();
    int port = 5025;
    if (colon >= 0) {
        bool ok = false;
        port = address.mid(colon + 1).trimmed().toInt(&ok);
        if (!ok || port < 1 || port > 65535 || host.isEmpty()) {
            KelMessageBox(this, _("Неверный адрес прибора:") + QLatin1Char(' ') + address, _("Ошибка"),
                          MB_OK | MB_ICONERROR);
            return;
        }
    }
    auto device = std::make_unique<CSCPIDevice>();
    const QString error = device->Connect(host, port, false);
    if (!error.isEmpty()) {
        KelMessageBox(this, error, _("Ошибка"), MB_OK | MB_ICONERROR);
        return;
    }
    FDevice = device.release();
    FDeviceCreated = true;
    FFirstConnect = false;
    FHost = host;
    FPort = port;
    FDeviceType = FDevice->GetDeviceType();
    FSecureDevice = FDevice->IsSecureMode();
    FRestricted = FSecureDevice && !FSuperuser;
    FHasAttenuatorStrategy = FDevice->HasAttenuatorStrategy();
    FHasPulseModulation = FDevice->HasPulseModulation();
    FConnected = true;
    QString model, serial;
    FDevice->GetModel(&model);
    FDevice->GetSerialNumber(&serial);
    StatusPanels[3]->setText(_("Подключен"));
    StatusPanels[2]->setText(QStringLiteral("IP: ") + host);
    StatusPanels[1]->setText(_("с/н: ") + serial.trimmed());
    StatusPanels[0]->setText(model);
    UpdateAllPanels(true);
    ShowPulsePanel(FHasPulseModulation);
    RefreshParamsView();
}

void TMain::DisconnectActionExecute() {
    const bool wasConnected = FConnected;
    if (FDevice) {
        if (FDevice->IsConnected())
            FDevice->Disconnect();
        delete FDevice;
        FDevice = nullptr;
    }
    FConnected = false;
    if (wasConnected)
        SaveUserProfileList();
    StatusPanels[3]->setText(_("Не подключен"));
    StatusPanels[2]->setText(QStringLiteral("IP: ---.---.---.---"));
    StatusPanels[1]->setText(_("с/н: ") + QStringLiteral("--------"));
    StatusPanels[0]->setText(QStringLiteral("--------"));
    UpdateAllPanels(false);
    RefreshParamsView();
}
