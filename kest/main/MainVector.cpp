// Vector modulation with the waveform player and the external I/Q paths, and
// the digital I/Q correction with its frequency offset and added noise.
#include "main/Main.h"

#include "buttons/KelCheckBox.h"
#include "controls/KelComboBox.h"
#include "device/SCPIDevice.h"
#include "entry/KelNumEdit.h"
#include "main/ScopedFlag.h"
#include "main/SettingExchange.h"
#include "main/ShowChecked.h"

#include <QAction>
#include <QTabWidget>
#include <algorithm>

namespace {

bool VectorDeviceReady(CSCPIDevice* device) {
    return device && device->IsConnected();
}

// Sends the baseband offset (the stored one while switched on, else 0) into
// offset, which comes back as the instrument's answer; the device's result.
int VectorSendBasebandOffset(CSCPIDevice* device, const SProfile& s, double* offset) {
    *offset = s.IQFreqOffsetOn ? s.IQFreqOffset : 0;
    return device->SetBasebandFrequencyOffset(offset);
}

} // namespace

void TMain::SGSourceCBClick() {
    if (!VectorDeviceReady(FDevice.get()))
        return;
    SProfile& s = CurrentSettings;
    if (!FRestricted) {
        s.SGSource = std::max(SGSourceCB->GetItemIndex(), 0);
        s.SGEnabled = s.SGSource > 0;
    }
    if (s.SGEnabled && s.Mode != 0 && !ConfirmFixedMode(2)) {
        s.SGSource = 0;
        s.SGEnabled = false;
        if (!FRestricted)
            SGSourceCB->SetItemIndex(0);
        return;
    }
    if (s.SGSource > 0)
        AnalogModulationOff();
    if (s.SGSource != 1 && s.SGExtOutEnabled) {
        // The external I/Q output is offered with the catalogue as the only source.
        ShowChecked(SGExtOutputCB, false);
        s.SGExtOutEnabled = false;
        SGExtOutputCBClick();
    }
    if (!VectorDeviceReady(FDevice.get()))
        return;
    {
        CBusyScope busy(FBusyDepth);
        int source = s.SGSource;
        Taken(FDevice->SetVectorModulationSource(&source));
        if (source != s.SGSource) {
            s.SGSource = source;
            s.SGEnabled = source > 0;
            if (!FRestricted)
                SGSourceCB->SetItemIndex(source);
        }
    }
    UpdateControlPanel(); // the manual-step actions follow the player
    UpdateIndicatorImages();
    UpdateVectorPanel();
    UpdateIQPanel();
    UpdateParamsView(prVectorModulation);
    ResetAppliedProfile();
}

void TMain::VectorModulationOff() {
    if (!VectorDeviceReady(FDevice.get()))
        return;
    SGSourceCB->SetItemIndex(0);
    if (FRestricted) {
        CurrentSettings.SGSource = 0;
        CurrentSettings.SGEnabled = false;
    }
    SGSourceCBClick();
}

void TMain::SGModeCBClick() {
    if (!VectorDeviceReady(FDevice.get()))
        return;
    SProfile& s = CurrentSettings;
    if (!FRestricted)
        s.SGMode = std::max(SGModeCB->GetItemIndex(), 0);
    {
        CBusyScope busy(FBusyDepth);
        if (s.SGMode != 0)
            // Answers nothing: the field keeps what was sent.
            Taken(FDevice->SetArbRunMode(s.SGRunMode));
        // The list shows the trigger the instrument took, as the run-mode
        // list's state and the manual step already follow it.
        int mode = s.SGMode;
        Taken(FDevice->SetArbTriggerSource(&mode));
        if (mode != s.SGMode) {
            s.SGMode = mode;
            if (!FRestricted)
                SGModeCB->SetItemIndex(mode);
        }
    }
    // The run-mode list follows the trigger, within the panel's own rule: a
    // player that is off or fed from outside, or restricted mode, keeps it
    // unusable however the stored trigger reads.
    UpdateVectorPanel();
    UpdateControlPanel();
    ResetAppliedProfile();
}

void TMain::SGRunModeCBClick() {
    if (!VectorDeviceReady(FDevice.get()))
        return;
    if (!FRestricted)
        CurrentSettings.SGRunMode = SGRunModeCB->GetItemIndex();
    CBusyScope busy(FBusyDepth);
    Taken(FDevice->SetArbRunMode(CurrentSettings.SGRunMode));
    ResetAppliedProfile();
}

// A member of the value family: the field is read from its control and a
// differing answer shown in it by the expressions given (`Shows` false: the
// control keeps what the operator chose, unless the send failed and it goes
// back to what the instrument holds); `Refresh` brings the vector and I/Q
// panels and the icons up to date.
#define KEST_VECTOR_HANDLER(Handler, Field, Operation, ReadControl, ShowAnswer, Shows, Refresh)              \
    void TMain::Handler() {                                                                                  \
        if (!VectorDeviceReady(FDevice.get()))                                                               \
            return;                                                                                          \
        {                                                                                                    \
            CBusyScope busy(FBusyDepth);                                                                     \
            ExchangeSetting(                                                                                 \
                FRestricted, CurrentSettings.Field, [this] { return ReadControl; },                          \
                [this](auto* v) { return Taken(FDevice->Operation(v)); },                                    \
                [this](auto v) {                                                                             \
                    if (Shows)                                                                               \
                        ShowAnswer;                                                                          \
                },                                                                                           \
                [this](auto v) { ShowAnswer; });                                                             \
        }                                                                                                    \
        if (Refresh) {                                                                                       \
            UpdateVectorPanel();                                                                             \
            UpdateIQPanel();                                                                                 \
            UpdateIndicatorImages();                                                                         \
        }                                                                                                    \
        ResetAppliedProfile();                                                                               \
    }
#define KEST_VECTOR_EDIT_HANDLER(Handler, Editor, Field, Operation, Shows)                                   \
    KEST_VECTOR_HANDLER(Handler, Field, Operation, Editor->GetValue(), Editor->BlockedSetValue(v, true),     \
                        Shows, false)
#define KEST_VECTOR_SWITCH_HANDLER(Handler, Box, Field, Operation, Shows, Refresh)                           \
    KEST_VECTOR_HANDLER(Handler, Field, Operation, Box->Checked(), ShowChecked(Box, v), Shows, Refresh)

KEST_VECTOR_EDIT_HANDLER(SGDisFreqValidate, SGDiscFreqE, SGSampleRate, SetArbSampleRate, false)
KEST_VECTOR_EDIT_HANDLER(SGExtLevelEValidate, SGExtLevelE, SGExtOutLevel, SetExtIQOutputLevel, true)
KEST_VECTOR_EDIT_HANDLER(SGExtCOffsetEValidate, SGExtCOffsetE, SGExtOutOffset, SetExtIQCommonOffset, true)
KEST_VECTOR_EDIT_HANDLER(SGExtIOffsetEValidate, SGExtIOffsetE, SGExtIOffset, SetExtIQIOffset, true)
KEST_VECTOR_EDIT_HANDLER(SGExtQOffsetEValidate, SGExtQOffsetE, SGExtQOffset, SetExtIQQOffset, true)
KEST_VECTOR_EDIT_HANDLER(SGCrestFactorEValidate, SGCrestFactorE, SGCrestFactor, SetExtIQCrestFactor, true)
KEST_VECTOR_EDIT_HANDLER(IQGainBalEClick, IQGainBalE, IQGainBal, SetIQGainBalance, true)
KEST_VECTOR_EDIT_HANDLER(IQPhaseBalEClick, IQPhaseBalE, IQPhaseBal, SetIQQuadratureSkew, true)
KEST_VECTOR_EDIT_HANDLER(IQChanSignalDelayEClick, IQChanSignalDelayE, IQChanSignalDelay, SetIQSkew, true)
KEST_VECTOR_EDIT_HANDLER(IQChanIOffsetEClick, IQChanIOffsetE, IQChanIOffset, SetIQIOffset, true)
KEST_VECTOR_EDIT_HANDLER(IQChanQOffsetEClick, IQChanQOffsetE, IQChanQOffset, SetIQQOffset, true)
KEST_VECTOR_EDIT_HANDLER(IQSignalDelayEClick, IQSignalDelayE, IQSignalDelay, SetIQDelay, true)
KEST_VECTOR_EDIT_HANDLER(IQWhiteNoiseSNRelEValidate, IQWhiteNoiseSNRelE, IQWhiteNoiseSNRel,
                         SetNoiseCarrierToNoise, true)
KEST_VECTOR_SWITCH_HANDLER(SGExtOutputCBClick, SGExtOutputCB, SGExtOutEnabled, SetExtIQOutputEnabled, true,
                           true)
KEST_VECTOR_SWITCH_HANDLER(IQDigCorrCBClick, IQDigCorrCB, IQDigCorr, SetIQAdjustmentEnabled, true, true)
KEST_VECTOR_SWITCH_HANDLER(IQChanQInvCBClick, IQChanQInvCB, IQChanQInv, SetIQPolarity, true, false)
KEST_VECTOR_SWITCH_HANDLER(IQWhiteNoiseEnaCBClick, IQWhiteNoiseEnaCB, IQWhiteNoiseOn, SetNoiseEnabled, true,
                           true)
#undef KEST_VECTOR_SWITCH_HANDLER
#undef KEST_VECTOR_EDIT_HANDLER
#undef KEST_VECTOR_HANDLER

void TMain::IQFreqOffsetEnaCBClick() {
    if (!VectorDeviceReady(FDevice.get()))
        return;
    SProfile& s = CurrentSettings;
    if (!FRestricted)
        s.IQFreqOffsetOn = IQFreqOffsetEnaCB->Checked();
    {
        CBusyScope busy(FBusyDepth);
        double offset = 0;
        if (!Taken(VectorSendBasebandOffset(FDevice.get(), s, &offset)))
            offset = s.IQFreqOffsetOn ? s.IQFreqOffset : 0;
        // An instrument that keeps no offset for a non-zero request has not
        // taken it: the switch goes back off.
        if (s.IQFreqOffsetOn && s.IQFreqOffset != 0 && offset == 0) {
            s.IQFreqOffsetOn = false;
            if (!FRestricted)
                ShowChecked(IQFreqOffsetEnaCB, false);
        }
    }
    UpdateIQPanel();
    UpdateIndicatorImages();
    ResetAppliedProfile();
}

void TMain::IQFreqOffsetEValidate() {
    if (!VectorDeviceReady(FDevice.get()))
        return;
    SProfile& s = CurrentSettings;
    if (!FRestricted)
        s.IQFreqOffset = IQFreqOffsetE->GetValue();
    {
        CBusyScope busy(FBusyDepth);
        double offset = 0;
        if (!Taken(VectorSendBasebandOffset(FDevice.get(), s, &offset)))
            offset = s.IQFreqOffsetOn ? s.IQFreqOffset : 0;
        if (s.IQFreqOffsetOn && offset != s.IQFreqOffset) {
            s.IQFreqOffset = offset;
            if (!FRestricted)
                IQFreqOffsetE->BlockedSetValue(offset, true);
        }
    }
    ResetAppliedProfile();
}

void TMain::IQCalibrationBClick() {
    if (!VectorDeviceReady(FDevice.get()))
        return;
    CBusyScope busy(FBusyDepth);
    Taken(FDevice->CalibrateIQ());
}

void TMain::SGShowCatBClick() {
    PageControl->setCurrentIndex(2);
}

void TMain::ReadMaxSampleRate() {
    if (!VectorDeviceReady(FDevice.get()))
        return;
    double rate = 1.25e8;
    {
        CBusyScope busy(FBusyDepth);
        // An instrument that does not answer leaves the default largest rate.
        (void)FDevice->GetArbMaxSampleRate(&rate);
    }
    SGDiscFreqE->SetMaxValue(rate);
}
