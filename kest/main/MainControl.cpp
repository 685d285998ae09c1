// The control panel and the RF actions: operating mode, trigger source, run
// mode, the RF output switch, the manual step and the step progress.
#include "main/Main.h"

#include "controls/KelComboBox.h"
#include "controls/KelLabel.h"
#include "device/SCPIDevice.h"
#include "entry/KelNumEdit.h"
#include "main/ScopedFlag.h"

#include <QAction>
#include <QProgressBar>
#include <cmath>
#include <initializer_list>

namespace {
bool ControlDeviceReady(CSCPIDevice* device) {
    return device && device->IsConnected();
}
} // namespace

void TMain::ModeCBSelect() {
    if (FRFOn)
        EnableRFActionExecute();
    ProfileUntrackedSent();
    if (!FRestricted)
        CurrentSettings.Mode = ModeCB->GetItemIndex();
    ApplyOperatingMode();
    ApplyTriggerSource();
    ProfileSent({&SProfile::TriggerMode});
    ApplyRunMode();
    ProfileSent({&SProfile::RunMode});
    SendModeValues();
}

void TMain::SendSweepMode() {
    if (!ControlDeviceReady(FDevice.get()))
        return;
    CBusyScope busy(FBusyDepth);
    Taken(FDevice->SetSweepMode(CurrentSettings.Mode));
    // A mode the instrument refused (the poll tells its error) leaves the
    // list and everything sent after it on the mode the sweep runs.
    const int held = FDevice->SweepModeSet();
    if (held != CurrentSettings.Mode && held >= 0 && held <= 4) {
        CurrentSettings.Mode = held;
        if (!FRestricted)
            ModeCB->SetItemIndex(held);
        FProfileNotWhole = true;
    }
    ResetAppliedProfile();
}

void TMain::ApplyOperatingMode() {
    SendSweepMode();
    ProfileSent({&SProfile::Mode});
    UpdateParamsView(prPoints);
    UpdateControlPanel();
    // Modulation works only in mode 0: leaving it switches every kind off.
    if (CurrentSettings.Mode != 0) {
        if (CurrentSettings.PulseMode > 0) {
            PMModeCB->SetItemIndex(0);
            if (FRestricted) // the list is not read then
                CurrentSettings.PulseMode = 0;
            PMModeCBChange();
        }
        AnalogModulationOff();
        if (CurrentSettings.SGEnabled)
            VectorModulationOff();
        // A profile being applied sends its modulation again later.
        ProfileUntrackedSent();
    }
    UpdateIndicatorImages();
    for (int row : {prRunMode, prDwell, prAttenuator, prSyncOut})
        UpdateParamsView(row);
    ResetAppliedProfile();
}

void TMain::SendModeValues() {
    // Each carrier value is noted apart: a link failed at the frequency
    // leaves the power the instrument took after the reconnect noted.
    const auto send = [this](void (TMain::*apply)(bool), bool cw, std::initializer_list<TProfileMember> fixed,
                             std::initializer_list<TProfileMember> swept) {
        (this->*apply)(cw);
        ProfileSent(cw ? fixed : swept);
    };
    const auto frequency = [&](bool cw) {
        send(&TMain::ApplyFrequency, cw, {&SProfile::FreqFix, &SProfile::FreqCurrent},
             {&SProfile::FreqStart, &SProfile::FreqStop, &SProfile::FreqPoints});
    };
    const auto power = [&](bool cw) {
        send(&TMain::ApplyPower, cw, {&SProfile::PowFix, &SProfile::PowCurrent},
             {&SProfile::PowStart, &SProfile::PowStop, &SProfile::PowPoints});
    };
    switch (CurrentSettings.Mode) {
    case 0:
        frequency(true);
        power(true);
        break;
    case 1:
        frequency(false);
        power(true);
        break;
    case 2:
        frequency(true);
        power(false);
        break;
    case 3:
        PowPoints->SetEnabled(false);
        ApplyCombinedSweep();
        ProfileSent({&SProfile::FreqStart, &SProfile::FreqStop, &SProfile::FreqPoints, &SProfile::PowStart,
                     &SProfile::PowStop, &SProfile::PowPoints});
        break;
    case 4:
        // The list belongs to the window, not to what the instrument holds.
        SendListToDevice(false);
        ProfileUntrackedSent();
        break;
    default:
        break;
    }
}

void TMain::TriggerModeCBSelect() {
    RememberEditValues();
    if (!ControlDeviceReady(FDevice.get()))
        return;
    if (FRFOn)
        EnableRFActionExecute();
    if (!FRestricted)
        CurrentSettings.TriggerMode = TriggerModeCB->GetItemIndex();
    ApplyTriggerSource();
    ApplyRunMode();
    ResetStepPosition();
    SendModeValues();
}

void TMain::ApplyTriggerSource() {
    if (!ControlDeviceReady(FDevice.get()))
        return;
    {
        CBusyScope busy(FBusyDepth);
        FTriggerSource = FRestricted ? 0 : CurrentSettings.TriggerMode;
        Taken(FDevice->SetTriggerSource(FTriggerSource));
    }
    UpdateControlPanel();
    if (!FRestricted)
        UpdateIndicatorImages();
    ResetAppliedProfile();
    UpdateFrequencyPanel();
    UpdatePowerPanel();
    MarkNumEditsAccepted(true);
}

void TMain::RunModeCBChange() {
    if (!ControlDeviceReady(FDevice.get()))
        return;
    if (!FRestricted)
        CurrentSettings.RunMode = RunModeCB->GetItemIndex();
    const int chosen = CurrentSettings.RunMode;
    ApplyTriggerSource();
    ApplyRunMode();
    if (CurrentSettings.RunMode != chosen && !FRestricted)
        RunModeCB->SetItemIndex(CurrentSettings.RunMode);
    ResetStepPosition();
    SendModeValues();
}

void TMain::ApplyRunMode() {
    if (!ControlDeviceReady(FDevice.get()))
        return;
    {
        CBusyScope busy(FBusyDepth);
        FStepByPoint = !FRestricted && CurrentSettings.RunMode == 1;
        const int sent = FRestricted ? 0 : CurrentSettings.RunMode;
        int taken = sent;
        Taken(FDevice->SetListMode(&taken));
        if (taken != sent)
            CurrentSettings.RunMode = taken;
    }
    UpdateParamsView(prRunMode);
    ResetAppliedProfile();
}

void TMain::EnableRFActionExecute() {
    if (!ControlDeviceReady(FDevice.get()))
        return;
    CBusyScope busy(FBusyDepth);
    const bool wanted = !FRFOn;
    // The sweep follows the output: a start or stop the instrument did not
    // take leaves the sweep as it was, and the output state below decides.
    if (wanted)
        (void)FDevice->Initiate();
    else
        (void)FDevice->Abort();
    bool state = wanted;
    // A failed exchange leaves the output as it was; an answer is what the
    // instrument holds.
    if (Taken(FDevice->SetRFOutput(&state)))
        FRFOn = state;
    UpdateRFActionImages();
    if (FRFOn != wanted && FDevice && FDevice->IsConnected() && !FDevice->IsConnectionLost())
        TellRFSwitchRefused(wanted);
}

void TMain::SwitchRFOutputOff() {
    if (!ControlDeviceReady(FDevice.get()))
        return;
    CBusyScope busy(FBusyDepth);
    // Sent whatever the window or a state query believes: a query that
    // failed says nothing about the output.
    bool on = false;
    FRFOn = FDevice->SetRFOutput(&on) == 0 && on;
    UpdateRFActionImages();
}

void TMain::UpdateRFActionImages() {
    const bool lit = FOutputActive && FRFOn;
    DeviceActionsTB->setUpdatesEnabled(false);
    ToolbarEnableRFAction->setProperty("imageIndex", lit ? 1 : 0);
    EnableRFAction->setProperty("imageIndex", lit ? 3 : 4);
    ApplyActionImages();
    DeviceActionsTB->setUpdatesEnabled(true);
}

void TMain::HandModeStepActionExecute() {
    if (!ControlDeviceReady(FDevice.get()) || !FDeviceCreated || FListSending)
        return;
    const SProfile& s = CurrentSettings;
    if (s.Mode == 0 && s.SGMode != 2)
        return;
    CBusyScope busy(FBusyDepth);
    Taken(FDevice->Trigger());
    if (s.Mode == 0 || s.TriggerMode != 2 || !FStepByPoint)
        return;
    if (!FRestricted)
        ReadBackStepValues();
    AdvanceStepPosition();
}

void TMain::AdvanceStepPosition() {
    ++FStepCounter;
    StepProgress->setValue(std::min(FStepCounter, StepProgress->maximum()));
    if (FStepCounter == StepProgress->maximum())
        FStepCounter = 0; // the bar stays full until the next step
}

void TMain::ResetStepPosition() {
    FStepCounter = 0;
    StepProgress->setValue(0);
    const SProfile& s = CurrentSettings;
    if (!ControlDeviceReady(FDevice.get()) || s.Mode == 0 || s.TriggerMode != 2 || !FStepByPoint)
        return;
    ReadBackStepValues();
}

void TMain::ReadBackStepValues() {
    CBusyScope busy(FBusyDepth);
    SProfile& s = CurrentSettings;
    // A failed read leaves the value and its label as they were.
    double f = s.FreqCurrent, p = s.PowCurrent;
    if (s.Mode != 2 && FDevice->GetCWFrequency(&f) == 0) {
        s.FreqCurrent = f;
        F0Label->SetValue(f);
    }
    if (s.Mode != 1 && FDevice->GetPowerLevel(&p) == 0) {
        s.PowCurrent = p;
        P0Label->SetValue(p);
    }
}

void TMain::SetStepProgressMax(int points) {
    ResetStepPosition();
    StepProgress->setMaximum(std::max(points, 0));
}
