// The instrument's limits read after a first connection: frequency and power
// ranges, sweep and list points, and the attenuator list.
#include "main/Main.h"

#include "controls/KelComboBox.h"
#include "core/Translate.h"
#include "device/SCPIDevice.h"
#include "entry/KelNumEdit.h"
#include "list/ListPoints.h"
#include "main/ListEditorForm.h"
#include "main/ScopedFlag.h"

#include <algorithm>

namespace {
// Reads the limits of the connected instrument and hands them to the entry fields, the attenuator
// box and the list editor. Each reader returns at once when no device is connected, so the limits
// held before stay in force. The frequency, power and list-point readers store the answers in the
// window's fields and end in UpdateListEditorLimits, which takes its range from ListSegmentRange,
// so the editor follows every new reading.
bool LimitsDeviceReady(CSCPIDevice* device) {
    return device && device->IsConnected();
}
// The attenuator list stops at this attenuation whatever the instrument says.
constexpr int kMostListedAttenuation = 150;
} // namespace

void TMain::ReadFrequencyLimits() {
    if (!LimitsDeviceReady(FDevice.get()))
        return;
    FDevice->GetFrequencyLimits(&FMinFrequency, &FMaxFrequency, &FMaxSweepPoints);
    for (TKelNumEdit* e : {edtStart, edtStop, edtCenter}) {
        e->SetMinValue(FMinFrequency);
        e->SetMaxValue(FMaxFrequency);
    }
    edtSpan->SetMaxValue(FMaxFrequency - FMinFrequency);
    edtPoints->SetMaxValue(FMaxSweepPoints);
    UpdateListEditorLimits();
}

void TMain::ReadPowerLimits() {
    if (!LimitsDeviceReady(FDevice.get()))
        return;
    FDevice->GetPowerLimits(&FMinPower, &FMaxPower, &FMaxSweepPoints);
    PowLimit->SetMinValue(FMinPower);
    PowLimit->SetMaxValue(FMaxPower);
    for (TKelNumEdit* e : {PowStart, PowStop, PowCenter}) {
        e->SetMaxValue(FMaxPower);
        e->SetMinValue(FMinPower);
    }
    PowSpan->SetMaxValue(FMaxPower - FMinPower);
    PowPoints->SetMaxValue(FMaxSweepPoints);
    UpdateListEditorLimits();
}

void TMain::ReadMaxListPoints() {
    if (!LimitsDeviceReady(FDevice.get()))
        return;
    FDevice->GetMaxListPoints(&FMaxListPoints);
    // No more than the program keeps, however large a list the instrument says it takes.
    FMaxListPoints = std::min(FMaxListPoints, double(KestList::kMaxListPoints));
    UpdateListEditorLimits();
}

void TMain::FillAttenuatorList() {
    if (!LimitsDeviceReady(FDevice.get()))
        return;
    int most = 0;
    FDevice->GetMaxAttenuation(&most);
    most = std::min(most, kMostListedAttenuation);
    QStringList items{_("Автоматический")};
    // Steps of 10 dB up to the maximum: 35 gives 0, 10, 20 and 30. The test for zero keeps the 0
    // dB entry even if the maximum is negative.
    for (int db = 0; db == 0 || db <= most; db += 10)
        items << QString::number(db) + QLatin1Char(' ') + _("дБ");
    PwrAttenuatorCB->Clear();
    PwrAttenuatorCB->SetItems(items);
}

SListValueRange TMain::ListSegmentRange() const {
    SListValueRange range;
    range.MinFrequency = FMinFrequency;
    range.MaxFrequency = FMaxFrequency;
    range.MinPower = FMinPower;
    // The operator's limit can only lower the top: with a maximum of 20, a limit of 10 gives 10,
    // while 25 or a limit switched off gives 20.
    range.MaxPower = CurrentSettings.PowLimitOn && FMaxPower > CurrentSettings.PowLimit
                         ? CurrentSettings.PowLimit
                         : FMaxPower;
    return range;
}

void TMain::UpdateListEditorLimits() {
    // Limits read before the dialog exists are not lost: TheListEditorForm calls this again once
    // it has made it.
    if (!ListEditorForm)
        return;
    const SListValueRange r = ListSegmentRange();
    ListEditorForm->SetLimits(r.MinFrequency, r.MaxFrequency, FMaxListPoints, r.MinPower, r.MaxPower);
}
