// The sync panel (outputs, input, external power control, sync pulse
// generator), the reference oscillator, the attenuator strategy and the
// levelling loop.
#include "main/Main.h"

#include "buttons/KelButton.h"
#include "buttons/KelCheckBox.h"
#include "controls/KelComboBox.h"
#include "core/EAbort.h"
#include "core/KelMessageBox.h"
#include "core/Translate.h"
#include "device/SCPIDevice.h"
#include "entry/KelNumEdit.h"
#include "main/ScopedFlag.h"
#include "main/SettingExchange.h"
#include "main/ShowChecked.h"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <utility>

namespace {

constexpr double kSyncGenGap = 1e-8; // the width stays this far below the period

// The null test comes before IsConnected, so a handler may call this with no device at all.
// Handlers that find the device not ready return before they read their control, so
// CurrentSettings keeps its former value while the control shows the new one.
bool SyncDeviceReady(CSCPIDevice* device) {
    return device && device->IsConnected();
}

} // namespace

// The setting goes through ExchangeSetting with three callbacks: one reads the check box, one
// sends the value and may have it rewritten through the pointer, one shows a value in the box. The
// other single-setting handlers below follow the same pattern.
void TMain::SyncOutCBClick() {
    if (!SyncDeviceReady(FDevice.get()))
        return;
    {
        // The inner braces end the busy scope before the views are refreshed; an exception leaving
        // the exchange ends it too.
        CBusyScope busy(FBusyDepth);
        ExchangeSetting(
            FRestricted, CurrentSettings.SyncOutInv, [this] { return SyncOutCB->Checked(); },
            [this](bool* negative) { return Taken(FDevice->SetSyncOutPolarity(negative, 0)); },
            [this](bool negative) { ShowChecked(SyncOutCB, negative); });
    }
    UpdateParamsView(prSyncOutInverted);
    // Reached whether the instrument took the value or refused it, since the outcome of the
    // exchange is not looked at here. An EAbort from the exchange would skip it.
    ResetAppliedProfile();
}

// The second argument of SetSyncOutPolarity picks the output: 1 here, 0 in SyncOutCBClick.
// SendSyncOutMode numbers the outputs the same way.
void TMain::AuxSyncOutInvCBClick() {
    if (!SyncDeviceReady(FDevice.get()))
        return;
    {
        CBusyScope busy(FBusyDepth);
        // ExchangeSetting takes two show callbacks here. The first place is filled with
        // kExchangeShowsNothing, so the box is set only through the second.
        ExchangeSetting(
            FRestricted, CurrentSettings.AuxSyncOutInv, [this] { return AuxSyncOutInvCB->Checked(); },
            [this](bool* negative) { return Taken(FDevice->SetSyncOutPolarity(negative, 1)); },
            kExchangeShowsNothing, [this](bool negative) { ShowChecked(AuxSyncOutInvCB, negative); });
    }
    ResetAppliedProfile();
}

void TMain::SyncInCBClick() {
    if (!SyncDeviceReady(FDevice.get()))
        return;
    {
        CBusyScope busy(FBusyDepth);
        ExchangeSetting(
            FRestricted, CurrentSettings.SyncInInv, [this] { return SyncInCB->Checked(); },
            [this](bool* negative) { return Taken(FDevice->SetTriggerSlope(negative)); },
            [this](bool negative) { ShowChecked(SyncInCB, negative); });
    }
    UpdateParamsView(prSyncInInverted);
    ResetAppliedProfile();
}

void TMain::EPCCBClick() {
    if (!SyncDeviceReady(FDevice.get()))
        return;
    {
        CBusyScope busy(FBusyDepth);
        // The answer is not taken: the field keeps what was sent.
        ExchangeSetting(
            FRestricted, CurrentSettings.ExtPowerControl, [this] { return EPCCB->Checked(); },
            [this](const bool* external) {
                // SetPowerControl needs a writable bool, while the value arrives const. The copy
                // receives whatever is written back and ends with the lambda.
                bool answer = *external;
                return Taken(FDevice->SetPowerControl(&answer));
            },
            [this](bool external) { ShowChecked(EPCCB, external); });
    }
    ResetAppliedProfile();
}

// Besides a ready device this needs FHasAttenuatorStrategy; without it the choice in the list is
// neither stored nor sent.
void TMain::AttStrategyCBChange() {
    if (!SyncDeviceReady(FDevice.get()) || !FHasAttenuatorStrategy)
        return;
    {
        CBusyScope busy(FBusyDepth);
        ExchangeSetting(
            FRestricted, CurrentSettings.AttStrategy, [this] { return AttStrategyCB->GetItemIndex(); },
            [this](int* strategy) { return Taken(FDevice->SetAttenuatorStrategy(strategy)); },
            kExchangeShowsNothing, [this](int strategy) { AttStrategyCB->SetItemIndex(strategy); });
    }
    UpdateParamsView(prAttenuator);
    ResetAppliedProfile();
}

void TMain::ApplySyncOutDuration() {
    if (!SyncDeviceReady(FDevice.get()))
        return;
    {
        CBusyScope busy(FBusyDepth);
        // The editor shows the duration the instrument answered, a refused
        // one included.
        ExchangeSetting(
            FRestricted, CurrentSettings.SyncTime, [this] { return SyncTimeEdit->GetValue(); },
            [this](double* duration) { return Taken(FDevice->SetSyncOutDuration(duration)); },
            [this](double duration) { SetEditValue(neSyncTime, true, false, nullptr, duration); },
            [this](double duration) { SetEditValue(neSyncTime, true, true, nullptr, duration); });
    }
    MarkNumEditsAccepted(true);
    UpdateParamsView(prSyncTime);
    ResetAppliedProfile();
}

void TMain::RGTuneEditValidate() {
    if (!SyncDeviceReady(FDevice.get()))
        return;
    {
        CBusyScope busy(FBusyDepth);
        // The oven tune is a whole number, cut toward zero and not rounded: 12.9 is sent as 12,
        // and -12.9 as -12.
        ExchangeSetting(
            FRestricted, CurrentSettings.RefTune, [this] { return int(std::trunc(RGTuneEdit->GetValue())); },
            [this](int* tune) { return Taken(FDevice->SetOvenTune(tune)); },
            [this](int tune) { SetEditValue(neRGTune, true, false, nullptr, tune); },
            [this](int tune) { SetEditValue(neRGTune, true, true, nullptr, tune); });
    }
    MarkNumEditsAccepted(true);
    ResetAppliedProfile();
}

void TMain::ApplyPhaseAdjust() {
    if (!SyncDeviceReady(FDevice.get()))
        return;
    {
        CBusyScope busy(FBusyDepth);
        // The field keeps the operator's fraction until the instrument differs.
        ExchangeSetting(
            FRestricted, CurrentSettings.PhaseDelay, [this] { return PhaseDelayEdit->GetValue(); },
            [this](double* delay) {
                // The instrument takes whole units only, cut toward zero: 45.7 goes out as 45, and
                // -0.7 as 0.
                int phase = int(std::trunc(*delay));
                // The outcome is held in a local so that the phase can be copied back before
                // returning. The caller therefore sees the whole number after a refusal too, but
                // not when an EAbort leaves this call.
                const bool taken = Taken(FDevice->SetPhaseAdjust(&phase));
                *delay = phase;
                return taken;
            },
            [this](double delay) { SetEditValue(nePhaseDelay, true, false, nullptr, delay); },
            [this](double delay) { SetEditValue(nePhaseDelay, true, true, nullptr, delay); });
    }
    MarkNumEditsAccepted(true);
    ResetAppliedProfile();
}

void TMain::ALCModeCBClick() {
    if (!SyncDeviceReady(FDevice.get()))
        return;
    {
        CBusyScope busy(FBusyDepth);
        // Answers nothing: the field keeps what was sent.
        ExchangeSetting(
            FRestricted, CurrentSettings.ALCMode, [this] { return ALCModeCB->GetItemIndex(); },
            [this](const int* mode) { return Taken(FDevice->SetALCMode(*mode)); },
            [this](int mode) { ALCModeCB->SetItemIndex(mode); });
    }
    // These refreshes follow the exchange because the mode may have been refused; run earlier,
    // they could draw the panel for a mode that is not in force.
    UpdateALCPanel();
    UpdateIndicatorImages();
    UpdateParamsView(prALCMode);
    ResetAppliedProfile();
}

void TMain::ALCOptimizeCBClick() {
    if (!SyncDeviceReady(FDevice.get()))
        return;
    {
        CBusyScope busy(FBusyDepth);
        // The mode is passed by value, as in ALCModeCBClick, so the instrument can take or refuse
        // it but cannot answer with another one.
        ExchangeSetting(
            FRestricted, CurrentSettings.ALCOptimize, [this] { return ALCOptimizeCB->GetItemIndex(); },
            [this](const int* mode) { return Taken(FDevice->SetALCOptimization(*mode)); },
            [this](int mode) { ALCOptimizeCB->SetItemIndex(mode); });
    }
    UpdateIndicatorImages();
    ResetAppliedProfile();
}

void TMain::ALCBandwidthCBClick() {
    if (!SyncDeviceReady(FDevice.get()))
        return;
    {
        CBusyScope busy(FBusyDepth);
        // Unlike the two handlers above, the bandwidth travels by pointer, so the value that comes
        // back may differ from the one chosen in the list.
        ExchangeSetting(
            FRestricted, CurrentSettings.ALCBandwidth, [this] { return ALCBandwidthCB->GetItemIndex(); },
            [this](int* bandwidth) { return Taken(FDevice->SetALCBandwidth(bandwidth)); },
            [this](int bandwidth) { ALCBandwidthCB->SetItemIndex(bandwidth); });
    }
    UpdateParamsView(prALCBandwidth);
    ResetAppliedProfile();
}

// A one-time action and not a setting: nothing in CurrentSettings changes, the applied profile is
// not reset, and the outcome of Taken is not used.
void TMain::ALCSearchBClick() {
    if (!SyncDeviceReady(FDevice.get()))
        return;
    CBusyScope busy(FBusyDepth);
    Taken(FDevice->SearchPowerOnce());
}

// Sends a sync output's mode (0 off) as its switch and its interval; an
// output the instrument left off (or on) is the mode it has. The instrument
// holds its former mode when the send fails.
bool TMain::SendSyncOutMode(int* mode, int output) {
    // Mode 3, for example, becomes enabled = true followed by interval 3. If this first send
    // fails, the mode is left as the caller gave it and no interval goes out.
    bool enabled = *mode != 0;
    if (!Taken(FDevice->SetSyncOutEnabled(&enabled, output)))
        return false;
    // Covers both an output that was asked to be off and one the instrument would not switch on.
    // Either way the exchange counts as taken with mode 0, and no interval is sent.
    if (!enabled) {
        *mode = 0;
        return true;
    }
    // Read from the mode and not from the switch: if off was asked but the output stayed on, 0
    // goes out here, and the value written back becomes the mode.
    unsigned interval = unsigned(*mode);
    const bool taken = Taken(FDevice->SetSyncOutMode(&interval, output));
    *mode = int(interval);
    return taken;
}

void TMain::SyncOutModeCBChange() {
    if (!SyncDeviceReady(FDevice.get()))
        return;
    SProfile& s = CurrentSettings;
    {
        CBusyScope busy(FBusyDepth);
        ExchangeSetting(
            FRestricted, s.SyncOutMode, [this] { return SyncOutModeCB->GetItemIndex(); },
            [this](int* mode) { return SendSyncOutMode(mode, 0); },
            [this](int mode) { SyncOutModeCB->SetItemIndex(mode); });
    }
    // Read after the exchange, so it follows the mode that was kept and not the one clicked. The
    // duration can be edited in modes 0 to 3 and is disabled from 4 up.
    SyncTimeEdit->SetEnabled(s.SyncOutMode < 4);
    UpdateParamsView(prSyncOut);
    ResetAppliedProfile();
}

void TMain::AuxSyncOutModeCBChange() {
    if (!SyncDeviceReady(FDevice.get()))
        return;
    {
        CBusyScope busy(FBusyDepth);
        ExchangeSetting(
            FRestricted, CurrentSettings.AuxSyncOutMode, [this] { return AuxSyncOutModeCB->GetItemIndex(); },
            [this](int* mode) { return SendSyncOutMode(mode, 1); },
            [this](int mode) { AuxSyncOutModeCB->SetItemIndex(mode); });
    }
    UpdateIndicatorImages();
    ResetAppliedProfile();
}

// Keeps the width at least kSyncGenGap below the period by moving the editor that was not touched.
// Nothing is sent from here; ApplySyncGenerator does that later. Senders other than the two
// editors are ignored.
void TMain::SyncGenParamsChange(QObject* sender) {
    if (!SyncDeviceReady(FDevice.get()) || (sender != SyncGenHiLevelEdit && sender != SyncGenPeriodEdit))
        return;
    const double width = SyncGenHiLevelEdit->GetValue();
    const double period = SyncGenPeriodEdit->GetValue();
    // The width is remembered at the first change after an apply. Several period steps in a row
    // then work from that width and not from one already shortened to fit.
    if (!FSyncGenWidthSaved) {
        FSavedSyncGenWidth = width;
        FSyncGenWidthSaved = true;
    }
    const bool forced = !FRestricted;
    if (sender == SyncGenHiLevelEdit) {
        // With width and period both 2e-6, the period moves to 2.01e-6. The bounds are strict, so
        // a width standing exactly at its editor's minimum or maximum moves nothing.
        if (period - kSyncGenGap < width && SyncGenHiLevelEdit->MinValue() < width &&
            width < SyncGenHiLevelEdit->MaxValue())
            SetEditValue(neSyncGenPeriod, true, forced, nullptr, width + kSyncGenGap);
        FSavedSyncGenWidth = width;
        return;
    }
    const double saved = FSavedSyncGenWidth;
    // With 5e-6 remembered, a period of 3e-6 cuts the width to 2.99e-6; raising the period to 8e-6
    // then brings 5e-6 back, because this branch leaves the remembered width alone.
    if (saved + kSyncGenGap > period && SyncGenPeriodEdit->MinValue() < period &&
        period < SyncGenPeriodEdit->MaxValue())
        SetEditValue(neSyncGenHiLevel, true, forced, nullptr, period - kSyncGenGap);
    else if (saved + kSyncGenGap < period)
        SetEditValue(neSyncGenHiLevel, true, forced, nullptr, saved);
}

// Sends width and period as one pair, then brings the profile and both editors in line with the
// outcome. FSyncGenHeld keeps the last pair the instrument took, which is what a refusal goes back
// to.
void TMain::ApplySyncGenerator() {
    if (!SyncDeviceReady(FDevice.get()))
        return;
    SProfile& s = CurrentSettings;
    // In restricted mode the editors are not read: the pair already in CurrentSettings is sent.
    if (!FRestricted) {
        s.SyncGenWidth = SyncGenHiLevelEdit->GetValue();
        s.SyncGenPeriod = SyncGenPeriodEdit->GetValue();
    }
    // Working copies, since the device call may rewrite both. The profile's own values stay as
    // they were sent, for the comparison after the exchange.
    double width = s.SyncGenWidth, period = s.SyncGenPeriod;
    {
        CBusyScope busy(FBusyDepth);
        // Kept alive until the action unwinds, also when the operator's
        // "Нет" retires it.
        CSCPIDevice* const device = FDevice.get();
        bool taken = false;
        try {
            taken = Taken(device->SetSyncGenerator(&width, &period));
        } catch (const EAbort&) {
            // The link ended at the width: a period the instrument took
            // before it is the one it holds, beside its own width.
            if (!std::isnan(device->SyncPeriodSet())) {
                // NaN stands for no period taken. Otherwise only the period is recorded, in the
                // profile and in the held pair if there is one, and ProfileTaken is told of that
                // field alone.
                s.SyncGenPeriod = device->SyncPeriodSet();
                if (FSyncGenHeld)
                    FSyncGenHeld->second = s.SyncGenPeriod;
                ProfileTaken({&SProfile::SyncGenPeriod});
            }
            // Rethrown, so the editors are not rewritten below and FSyncGenWidthSaved stays set;
            // the busy scope still ends.
            throw;
        }
        // The held pair is replaced only by one that was taken, with the values as answered. After
        // a refusal FDevice is tested anew, as it may be gone or disconnected by then, and a held
        // pair equal to the current one is not sent again.
        if (taken) {
            FSyncGenHeld = {width, period};
        } else if (FDevice && FDevice->IsConnected() && !FDevice->IsConnectionLost() && FSyncGenHeld &&
                   *FSyncGenHeld != std::pair{width, period}) {
            // The refusal has been told. The editors go back to the pair the
            // instrument held, which goes out again whole: a refused width
            // leaves the new period beside the old width.
            std::tie(width, period) = *FSyncGenHeld;
            s.SyncGenWidth = width;
            s.SyncGenPeriod = period;
            (void)Taken(FDevice->SetSyncGenerator(&width, &period));
        }
    }
    // This must come before the period is stored, because the comparison needs the period as it
    // was sent.
    if (width != s.SyncGenWidth || period != s.SyncGenPeriod)
        s.SyncGenWidth = s.SyncGenInv ? period - width : width;
    s.SyncGenPeriod = period;
    SyncGenHiLevelEdit->BlockedSetValue(s.SyncGenWidth, true);
    SyncGenPeriodEdit->BlockedSetValue(s.SyncGenPeriod, true);
    // Lets the next edit remember its width afresh.
    FSyncGenWidthSaved = false;
}

// Reads the frequency in hertz from the item's text, taking the number before the first blank as
// megahertz: "10 MHz" gives 1e7. Item -1 means the current selection, or the first item when
// nothing is selected.
double TMain::ReferenceFrequencyOfItem(int item) const {
    if (item == -1)
        item = std::max(RGFreqCB->GetItemIndex(), 0);
    // An item outside the list reads as an empty text: no frequency.
    const QString text = GetStringsItem(RGFreqCB->Items(), item);
    // The blank is required: a bare number gives 0, like a text that is not a number.
    const int blank = text.indexOf(QLatin1Char(' '));
    if (blank < 0)
        return 0;
    bool ok = false;
    const double mhz = text.left(blank).toDouble(&ok);
    return ok ? mhz * 1e6 : 0;
}

void TMain::ERGCBClick() {
    if (!SyncDeviceReady(FDevice.get()))
        return;
    SProfile& s = CurrentSettings;
    if (!FRestricted)
        s.ExtRefGen = ERGCB->Checked();
    bool failed = false;
    {
        CBusyScope busy(FBusyDepth);
        bool external = s.ExtRefGen;
        // A non-zero result is treated as the internal reference being in use. If external was
        // asked, the branch below then switches back; if internal was asked, only the failure is
        // left to tell.
        if (FDevice->SetReferenceSource(&external) != 0) {
            external = false;
            failed = true;
        }
        if (external != s.ExtRefGen) {
            // The instrument did not take the external reference: make sure
            // the internal one is in use.
            if (s.ExtRefGen && SyncDeviceReady(FDevice.get()))
                Taken(FDevice->SetReferenceSource(&external));
            s.ExtRefGen = external;
            if (!FRestricted)
                ShowChecked(ERGCB, external);
            failed = true;
        }
    }
    // Restricted mode ends here: no message box, no change to the controls, and the reference
    // frequency is not sent.
    if (FRestricted)
        return;
    RGFreqCB->SetEnabled(ERGCB->GetEnabled());
    // The tuning editor is open only with the internal reference. It reads the check box, so it
    // has to follow the ShowChecked above that may have cleared it.
    RGTuneEdit->SetEnabled(ERGCB->GetEnabled() && !ERGCB->Checked());
    if (failed)
        KelMessageBox(this,
                      _("Внешний опорный генератор не смог произвести захват частоты или не был подключен"),
                      _("Ошибка"), MB_OK | MB_ICONERROR);
    // The frequency is sent again after every change of source. That call may itself fall back to
    // the internal reference, so the views are refreshed after it.
    RGFreqCBClick();
    UpdateParamsView(prExtReference);
    UpdateIndicatorImages();
    ResetAppliedProfile();
}

// Sends the chosen reference frequency and treats a different one coming back as a refusal of the
// external reference. The list then moves to the frequency answered, if it has it.
void TMain::RGFreqCBClick() {
    if (!SyncDeviceReady(FDevice.get()))
        return;
    SProfile& s = CurrentSettings;
    if (!FRestricted)
        s.RefFreqIndex = RGFreqCB->GetItemIndex();
    const double requested = ReferenceFrequencyOfItem(s.RefFreqIndex);
    double frequency = requested;
    {
        CBusyScope busy(FBusyDepth);
        Taken(FDevice->SetExternalReferenceFrequency(&frequency));
        // The device is tested again because the call just made may have ended the connection.
        // With the internal reference already in use there is nothing to switch.
        if (frequency != requested && s.ExtRefGen && SyncDeviceReady(FDevice.get())) {
            // The instrument falls back to its internal reference; the window
            // says so too, or it and the profiles would claim external.
            bool external = false;
            Taken(FDevice->SetReferenceSource(&external));
            s.ExtRefGen = external;
            if (!FRestricted)
                ShowChecked(ERGCB, external);
            UpdateParamsView(prExtReference);
            UpdateIndicatorImages();
        }
    }
    if (frequency != requested && !FRestricted) {
        // Exact comparison of doubles: an answer of 5e6 selects the item that reads as 5 MHz. If
        // no item matches, the selection and RefFreqIndex stay as they were.
        for (int i = 0; i < RGFreqCB->Items().size(); ++i)
            if (ReferenceFrequencyOfItem(i) == frequency) {
                RGFreqCB->SetItemIndex(i);
                s.RefFreqIndex = i;
            }
    }
    UpdateParamsView(prExtReferenceFreq);
    ResetAppliedProfile();
}
