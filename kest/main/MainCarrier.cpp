// The carrier senders of the frequency and power panels: fixed values and
// sweep ranges, both sweeps together, full range, the software power limit,
// the sweep spacing, the attenuator and the dwell time. Each sends the stored
// setting and writes back what the instrument took.
#include "main/Main.h"

#include "buttons/KelButton.h"
#include "buttons/KelCheckBox.h"
#include "controls/KelComboBox.h"
#include "controls/KelLabel.h"
#include "device/SCPIDevice.h"
#include "entry/KelNumEdit.h"
#include "main/ScopedFlag.h"
#include "main/SettingExchange.h"

#include <cmath>

namespace {
// Takes the raw pointer so that a null device and one that has lost its link give the same answer.
// The senders ask this before they touch the instrument.
bool CarrierDeviceReady(CSCPIDevice* device) {
    return device && device->IsConnected();
}
} // namespace

// With cw set, one fixed frequency goes out as a sweep of a single point; otherwise the start,
// stop and point count go out together. While FRestricted is set the sweep branch leaves the
// editors unread and sends the stored profile values. The parameter rows at the end are refreshed
// even with no instrument.
void TMain::ApplyFrequency(bool cw) {
    if (CarrierDeviceReady(FDevice.get())) {
        CBusyScope busy(FBusyDepth);
        SProfile& s = CurrentSettings;
        if (cw) {
            // The settings follow the editor as the operator types: the
            // value the instrument holds is the one it last answered.
            if (const double held = FDevice->FixedFrequencyHeld(); !FRestricted && !std::isnan(held))
                s.FreqFix = held;
            const bool differs = ExchangeSetting(
                FRestricted, s.FreqFix, [this] { return edtCenter->GetValue(); },
                [this](double* f) {
                    // Outside the instrument's range (or no number at all) the middle is sent.
                    if (!(*f >= FMinFrequency && *f <= FMaxFrequency))
                        *f = (FMinFrequency + FMaxFrequency) * 0.5;
                    double stop = 0, points = 1;
                    return Taken(FDevice->SetFrequency(f, &stop, &points));
                },
                [this](double f) { SetEditValue(neFreqCenter, true, false, nullptr, f); },
                [this](double f) { SetEditValue(neFreqCenter, true, true, nullptr, f); });
            // While restricted, FreqCurrent follows the stored value only if the exchange reports
            // a difference; otherwise it follows every time.
            if (!FRestricted || differs)
                s.FreqCurrent = s.FreqFix;
            if (!FRestricted)
                F0Label->SetValue(s.FreqFix);
        } else {
            if (!FRestricted) {
                s.FreqStart = edtStart->GetValue();
                s.FreqStop = edtStop->GetValue();
                s.FreqPoints = edtPoints->GetValue();
            }
            // Copies are sent because SetFrequency writes its answer through the pointers. The
            // stored values stay as asked, so the comparisons below can tell which end the
            // instrument changed, and only that editor is rewritten.
            double start = s.FreqStart, stop = s.FreqStop, points = s.FreqPoints;
            Taken(FDevice->SetFrequency(&start, &stop, &points));
            if (start != s.FreqStart)
                SetEditValue(neFreqStart, true, false, nullptr, start);
            if (stop != s.FreqStop)
                SetEditValue(neFreqStop, true, false, nullptr, stop);
            Change(edtPoints);
            repaint();
            // Uses the count as it stands after the call, so an answer that changed the points
            // also sets the length of the progress. A fraction is cut: 10.9 gives 10.
            SetStepProgressMax(int(std::trunc(points)));
            if (!FRestricted) {
                // The labels read the editors rather than the settings, and only after the
                // write-back above.
                F1Label->SetValue(edtStart->GetValue());
                F2Label->SetValue(edtStop->GetValue());
            }
            ResetAppliedProfile();
        }
        MarkNumEditsAccepted(true);
    }
    UpdateParamsView(prPoints);
    UpdateParamsView(prFreqStep);
}

// Bounds from above only. With the limit on at 10, 15 becomes 10 and 5 stays 5; a value that is no
// number fails the comparison and comes back unchanged, as does any value while the limit is off.
double TMain::ClampToPowerLimit(double value) const {
    return CurrentSettings.PowLimitOn && value > CurrentSettings.PowLimit ? CurrentSettings.PowLimit : value;
}

// Follows the same two paths as ApplyFrequency, but each level passes through ClampToPowerLimit on
// its way out. The stored sweep levels are not clamped themselves.
void TMain::ApplyPower(bool cw) {
    if (CarrierDeviceReady(FDevice.get())) {
        CBusyScope busy(FBusyDepth);
        SProfile& s = CurrentSettings;
        if (cw) {
            if (const double held = FDevice->FixedLevelHeld(); !FRestricted && !std::isnan(held))
                s.PowFix = held;
            const bool differs = ExchangeSetting(
                FRestricted, s.PowFix, [this] { return PowCenter->GetValue(); },
                [this](double* fix) {
                    // The clamped copy is sent while fix still holds the level asked. With 15
                    // asked, a limit of 10 and an answer of 10, the difference of 5 exceeds 0.01
                    // and fix becomes 10, so the limit reaches the setting by the same route as an
                    // instrument's correction.
                    double level = ClampToPowerLimit(*fix);
                    double stop = level, points = 1;
                    const bool taken = Taken(FDevice->SetPower(&level, &stop, &points));
                    // An answer within a hundredth of a decibel is the level asked.
                    if (std::fabs(level - *fix) > 0.01)
                        *fix = level;
                    // The result is held back until fix has been brought up to date, which happens
                    // whether or not the call succeeded.
                    return taken;
                },
                [this](double level) { SetEditValue(nePowCenter, true, false, nullptr, level); },
                [this](double level) { SetEditValue(nePowCenter, true, true, nullptr, level); });
            if (!FRestricted || differs)
                s.PowCurrent = s.PowFix;
            if (!FRestricted)
                P0Label->SetValue(s.PowFix);
        } else {
            if (!FRestricted) {
                s.PowStart = PowStart->GetValue();
                s.PowStop = PowStop->GetValue();
                s.PowPoints = PowPoints->GetValue();
            }
            // Each end is clamped separately: with a limit of 10, a sweep from -20 to 15 goes out
            // as -20 to 10, and one from 12 to 15 as 10 to 10. The checks below compare with the
            // unclamped settings, so a cut by the limit is also written to the editor.
            double start = ClampToPowerLimit(s.PowStart), stop = ClampToPowerLimit(s.PowStop);
            double points = s.PowPoints;
            Taken(FDevice->SetPower(&start, &stop, &points));
            if (std::fabs(start - s.PowStart) > 0.01)
                SetEditValue(nePowStart, true, false, nullptr, start);
            if (std::fabs(stop - s.PowStop) > 0.01)
                SetEditValue(nePowStop, false, false, nullptr, stop);
            Change(PowPoints);
            repaint();
            SetStepProgressMax(int(std::trunc(points)));
            if (!FRestricted) {
                P1Label->SetValue(PowStart->GetValue());
                P2Label->SetValue(PowStop->GetValue());
            }
        }
        MarkNumEditsAccepted(true);
        ResetAppliedProfile();
    }
    UpdateParamsView(prPoints);
    UpdateParamsView(prPowStep);
}

// Acts on the instrument in mode 3 only. The sending goes through SendListToDevice, which calls
// both sweep senders; the power editors are read there, by ApplyPower.
void TMain::ApplyCombinedSweep() {
    if (CarrierDeviceReady(FDevice.get()) && CurrentSettings.Mode == 3) {
        if (!FRestricted) {
            CurrentSettings.FreqStart = edtStart->GetValue();
            CurrentSettings.FreqStop = edtStop->GetValue();
            CurrentSettings.FreqPoints = edtPoints->GetValue();
        }
        SendListToDevice(false);
        if (!FRestricted) {
            F1Label->SetValue(edtStart->GetValue());
            F2Label->SetValue(edtStop->GetValue());
            P1Label->SetValue(PowStart->GetValue());
            P2Label->SetValue(PowStop->GetValue());
        }
        MarkNumEditsAccepted(true);
        ResetAppliedProfile();
    }
    for (int row : {prPoints, prFreqStep, prPowStep})
        UpdateParamsView(row);
}

// Mode 3 sends the frequency sweep and then the power sweep, mode 4 the list; in other modes
// nothing is sent. The quiet argument matters to the list alone.
void TMain::SendListToDevice(bool quiet) {
    if (!CarrierDeviceReady(FDevice.get()))
        return;
    if (CurrentSettings.Mode == 3) {
        {
            // The inner braces end this object's life after the two sends, before the progress
            // length is set.
            CScopedFlag sending(FListSending);
            ApplyFrequency(false);
            ApplyPower(false);
        }
        // ApplyPower has just set the progress length from the power points. With 101 frequency
        // and 11 power points it would stay at 11; this puts it back to 101.
        SetStepProgressMax(int(std::trunc(CurrentSettings.FreqPoints)));
    } else if (CurrentSettings.Mode == 4) {
        SendListSweep(quiet);
    }
}

// The new ends are put in the editors first, because the senders take the range from there. Each
// button works only in the modes that sweep its quantity.
void TMain::FullRangeBClick(QObject* sender) {
    const int mode = CurrentSettings.Mode;
    if (sender == FreqFullRangeB && (mode == 1 || mode == 3)) {
        MarkNumEditsAccepted(false);
        SetEditValue(neFreqStart, true, false, nullptr, FMinFrequency);
        SetEditValue(neFreqStop, false, false, nullptr, FMaxFrequency);
        ApplyFrequency(!FreqFullRangeB->GetEnabled());
    } else if (sender == PowFullRangeB && (mode == 2 || mode == 3)) {
        MarkNumEditsAccepted(false);
        const bool limit = AllowLimitPowerCB->Checked();
        const double cap = PowLimit->GetValue();
        // Both ends are held to the cap. For a range of -100 to 20, a cap of 10 gives -100 to 10,
        // and a cap of -110 puts both ends at -110.
        const double start = limit && cap < FMinPower ? cap : FMinPower;
        const double stop = limit && cap < FMaxPower ? cap : FMaxPower;
        SetEditValue(nePowStart, true, false, nullptr, start);
        SetEditValue(nePowStop, false, false, nullptr, stop);
        ApplyPower(false);
    }
}

// The limit's editor is locked while the box is ticked, so a new limit is entered with the box
// clear and stored on the next tick.
void TMain::AllowLimitPowerCBClick() {
    SProfile& s = CurrentSettings;
    if (!FRestricted) {
        const bool ticked = AllowLimitPowerCB->Checked();
        PowLimit->SetEnabled(!ticked);
        s.PowLimitOn = ticked;
        if (ticked) {
            // Validation must precede the read, so that a value it corrects is the one stored.
            Validate(PowLimit);
            s.PowLimit = PowLimit->GetValue();
        }
    }
    // One stored level above the limit is enough. The editor validated depends on the mode: the
    // sweep's end in modes 2 to 4, the fixed level otherwise.
    if (s.PowLimitOn && (s.PowStart > s.PowLimit || s.PowStop > s.PowLimit || s.PowFix > s.PowLimit))
        Validate(s.Mode == 2 || s.Mode == 3 || s.Mode == 4 ? PowStop : PowCenter);
    UpdateListEditorLimits();
    UpdateParamsView(prPowerLimit);
}

void TMain::LinLogRGClick() {
    if (CarrierDeviceReady(FDevice.get())) {
        CBusyScope busy(FBusyDepth);
        SProfile& s = CurrentSettings;
        if (!FRestricted) {
            s.FreqSpacing = LinLogRG->GetItemIndex();
            // In trigger mode 2 with FStepByPoint set, the spacing is stored but not sent.
            if (!(s.TriggerMode == 2 && FStepByPoint))
                Taken(FDevice->SetSweepSpacing(s.FreqSpacing));
        }
        // The sweep range is resent only where a frequency sweep runs: in the
        // other modes the instrument would take the start as its fixed frequency.
        if (s.FreqSpacing == 0 && (s.Mode == 1 || s.Mode == 3)) {
            ApplyFrequency(false);
            // Mode 1 sweeps frequency at a fixed level, so that level is sent again after the
            // range. Mode 3 is left out, as a fixed level would take the place of its power sweep.
            if (s.FreqSpacing == 0 && s.Mode == 1)
                ApplyPower(true);
        }
        ResetAppliedProfile();
    }
    UpdateParamsView(prFreqStep);
    UpdateIndicatorImages();
}

void TMain::PwrAttenuatorCBChange() {
    if (!CarrierDeviceReady(FDevice.get()))
        return;
    CBusyScope busy(FBusyDepth);
    ExchangeSetting(
        FRestricted, CurrentSettings.AttenuatorIndex, [this] { return PwrAttenuatorCB->GetItemIndex(); },
        [this](int* index) {
            // Items stand ten apart: item 3 is sent as 20, and an answer of 20 returns through 20
            // / 10 + 1 to item 3. The automatic -10 returns to item 0 the same way.
            const int sent = *index * 10 - 10; // item 0 (-10): automatic
            int answer = sent;
            const bool taken = Taken(FDevice->SetAttenuator(&answer));
            if (answer == sent)
                return taken;
            // A refusal that names the attenuation the instrument keeps
            // (automatic) is shown as that.
            *index = answer / 10 + 1;
            // Counts as taken even when the call was refused, so that the index just replaced is
            // accepted as the outcome.
            return true;
        },
        [this](int index) { PwrAttenuatorCB->SetItemIndex(index); });
    ResetAppliedProfile();
    UpdateParamsView(prAttenuator);
}

void TMain::ApplyDwell() {
    if (CarrierDeviceReady(FDevice.get())) {
        CBusyScope busy(FBusyDepth);
        SProfile& s = CurrentSettings;
        if (!FRestricted)
            s.Dwell = DwellEdit->GetValue();
        double dwell = s.Dwell;
        Taken(FDevice->SetDwellTime(&dwell));
        // The tolerance keeps mere rounding in the answer from rewriting the editor.
        if (std::fabs(dwell - s.Dwell) > 1e-9) {
            SetEditValue(neDwell, true, false, nullptr, dwell);
            MarkNumEditsAccepted(true);
        }
        ResetAppliedProfile();
    }
    MarkNumEditsAccepted(true);
    UpdateParamsView(prDwell);
}
