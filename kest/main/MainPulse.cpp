// Pulse modulation: the pulse mode, the periodic pulse whose duration, period
// and duty ratio stay coupled, the pulse packet with its period check, the
// packet dialog and the external source's polarity.
#include "main/Main.h"

#include "buttons/KelButton.h"
#include "buttons/KelCheckBox.h"
#include "controls/KelComboBox.h"
#include "core/KelMessageBox.h"
#include "core/Translate.h"
#include "device/SCPIDevice.h"
#include "entry/KelNumEdit.h"
#include "main/ScopedFlag.h"
#include "packet/PacketFile.h"
#include "packet/PacketModel.h"
#include "packet/Packetparams.h"
#include "text/FormatString.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The packet period the instrument took last, shown unedited and in the
// settings, when there is one.
void ShowHeldPacketPeriod(TMain& m) {
    if (std::isnan(m.FPacketPeriodHeld) || m.FRestricted)
        return;
    m.PeriodPacketEdit->BlockedSetValue(m.FPacketPeriodHeld, true);
    m.PeriodPacketEdit->SetChanged(false);
    m.PeriodPacketEdit->SetComponentState(csNormal);
    m.CurrentSettings.PacketPeriod = m.FPacketPeriodHeld;
}

constexpr double kPulseShortestTau = 2e-8; // also the least gap between duration and period
constexpr double kPulseShortestPeriod = 4e-8;
constexpr double kPulseNaN = std::numeric_limits<double>::quiet_NaN();

bool PulseDeviceReady(CSCPIDevice* device) {
    return device && device->IsConnected();
}

// The pulses the instrument gets: the enabled ones, in packet order. The
// period check counts only these, so a disabled pulse sent along would push
// the last pulse's off time below zero.
std::vector<SPulse> PulseEnabledOnly(const std::vector<SPulse>& pulses) {
    std::vector<SPulse> out;
    for (const SPulse& p : pulses)
        if (p.Enabled)
            out.push_back(p);
    return out;
}

void PulseNoPacketWarning(QWidget* owner) {
    KelMessageBox(owner, _("Пачка радиоимпульсов не задана"), _("Внимание"), MB_OK | MB_ICONWARNING);
}

} // namespace

void TMain::PMModeCBChange() {
    if (!PulseDeviceReady(FDevice.get()) || !FHasPulseModulation)
        return;
    SProfile& s = CurrentSettings;
    if (!FRestricted)
        s.PulseMode = PMModeCB->GetItemIndex();
    if (s.PulseMode == 0) {
        // Done whole there; a refused switch-off must not send the form the
        // instrument goes on playing again.
        PulseModulationOff();
        return;
    }
    if (s.Mode != 0 && !ConfirmFixedMode(0)) {
        PulseModulationOff();
        UpdatePulsePanel();
        UpdateIndicatorImages();
        return;
    }
    if (!PulseDeviceReady(FDevice.get()))
        return;
    // The chosen mode's editors take the values sent (the rule's and the
    // instrument's) only while they are usable.
    UpdatePulsePanel();
    switch (s.PulseMode) {
    case 1:
        Validate(TauSingleEdit);
        // Pulses the instrument did not switch on leave the list, the
        // overview and the indicator on the form it plays.
        if (PulseDeviceReady(FDevice.get()) && FDevice->PulseModeSet() != 1) {
            KeepInstrumentPulseMode();
            if (!FRestricted)
                PMModeCB->SetItemIndex(CurrentSettings.PulseMode);
        }
        break;
    case 2:
        if (!PulseEnabledOnly(FPulses).empty()) {
            SendPacketOfMode();
        } else {
            // Nothing is sent: the list, the overview and the indicator go
            // back to the form the instrument plays. The packet button stays
            // usable while the packet is empty, so the train can still be
            // defined and sent from there.
            PulseNoPacketWarning(this);
            KeepInstrumentPulseMode();
            if (!FRestricted)
                PMModeCB->SetItemIndex(CurrentSettings.PulseMode);
        }
        break;
    case 3: {
        CBusyScope busy(FBusyDepth);
        // A source the instrument refused leaves the list, the overview and
        // the indicator on the form it plays.
        if (!Taken(FDevice->SetExternalPulseModulation(1))) {
            KeepInstrumentPulseMode();
            if (!FRestricted)
                PMModeCB->SetItemIndex(CurrentSettings.PulseMode);
        }
        break;
    }
    default:
        break;
    }
    UpdatePulsePanel();
    UpdateIndicatorImages();
    UpdateParamsView(prPulseModulation);
    ResetAppliedProfile();
}

void TMain::SendPacketOfMode() {
    FPacketSent = false;
    FPacketTried = false;
    Validate(PeriodPacketEdit);
    // A period shorter than the packet (or an editor outside its limits)
    // sent nothing.
    if (!FPacketSent) {
        KeepInstrumentPulseMode();
        // A train the generator refused: the list shows the form it plays.
        // One that did not go out keeps the choice, so its period editor
        // (in red) and the packet button stay usable to mend it.
        if (FPacketTried && !FRestricted)
            PMModeCB->SetItemIndex(CurrentSettings.PulseMode);
    }
}

void TMain::KeepInstrumentPulseMode() {
    // The overview and the indicator show what the instrument plays, not the
    // mode chosen (in a profile being applied the chosen one is all the
    // settings know); the profile did not reach the instrument whole.
    CurrentSettings.PulseMode = FDevice ? FDevice->PulseModeSet() : 0;
    FProfileNotWhole = true;
    // A train it plays on is the one it took last: the packet shows it, not
    // one that did not go out (a profile's with the pulses off included).
    if (CurrentSettings.PulseMode == 2 && !std::isnan(FPacketPeriodHeld)) {
        FPulses = FPulsesHeld;
        CurrentSettings.Pulses = FPulses;
    }
    // The packet period editor (and the packet editor it opens) shows the
    // period the instrument holds, not the one that did not go out.
    ShowHeldPacketPeriod(*this);
}

void TMain::PulseModulationOff() {
    if (!PulseDeviceReady(FDevice.get()))
        return;
    CurrentSettings.PulseMode = 0;
    if (!FRestricted)
        PMModeCB->SetItemIndex(0);
    {
        CBusyScope busy(FBusyDepth);
        // Pulses the instrument did not switch off leave the list, the
        // overview and the indicator on the form it plays.
        if (!Taken(FDevice->DisablePulseModulation()) && PulseDeviceReady(FDevice.get()) &&
            FDevice->PulseModeSet() != 0) {
            KeepInstrumentPulseMode();
            if (!FRestricted)
                PMModeCB->SetItemIndex(CurrentSettings.PulseMode);
        }
    }
    // The panel and the ИМ indicator go off with the instrument, whoever
    // switched it off (the packet button's empty packet included).
    UpdatePulsePanel();
    UpdateIndicatorImages();
    UpdateParamsView(prPulseModulation);
    ResetAppliedProfile();
}

void TMain::ApplyPulseModulation(bool packet) {
    if (!PulseDeviceReady(FDevice.get()))
        return;
    SProfile& s = CurrentSettings;
    CBusyScope busy(FBusyDepth);
    if (packet) {
        if (!FRestricted)
            s.PacketPeriod = PeriodPacketEdit->GetValue();
        const double requested = s.PacketPeriod;
        double period = requested;
        FPacketTried = true;
        const bool trainPlayed = FDevice->PulseModeSet() == 2;
        FPacketSent = Taken(FDevice->SetPulseTrain(PulseEnabledOnly(FPulses), period));
        if (period != requested) {
            SetEditValue(nePeriodPacket, true, false, nullptr, period);
            s.PacketPeriod = period;
        }
        if (FPacketSent) {
            FPacketPeriodHeld = period;
            FPulsesHeld = FPulses;
        } else if (PulseDeviceReady(FDevice.get()) && !FDevice->IsConnectionLost() &&
                   !std::isnan(FPacketPeriodHeld)) {
            // The refusal has been told. The packet and its period go back
            // to the train the instrument took last; one it played, left
            // off with some of its lists replaced, goes out again whole.
            FPulses = FPulsesHeld;
            s.Pulses = FPulses;
            ShowHeldPacketPeriod(*this);
            if (trainPlayed)
                FPacketSent = Taken(FDevice->SetPulseTrain(PulseEnabledOnly(FPulses), FPacketPeriodHeld));
        }
        if (!FPacketSent && s.PulseMode == 2 && PulseDeviceReady(FDevice.get()) &&
            FDevice->PulseModeSet() != 2) {
            // The list, the overview and the indicator show the form the
            // instrument plays instead, whichever control sent the train.
            KeepInstrumentPulseMode();
            if (!FRestricted)
                PMModeCB->SetItemIndex(s.PulseMode);
            UpdatePulsePanel();
            UpdateIndicatorImages();
            UpdateParamsView(prPulseModulation);
        }
    } else {
        if (!FRestricted) {
            s.PulseTau = TauSingleEdit->GetValue();
            s.PulsePeriod = PeriodSingleEdit->GetValue();
            s.PulseQ = QSingleEdit->GetValue();
        }
        double width = s.PulseTau, period = s.PulsePeriod, ratio = s.PulseQ;
        // The ratio follows the width and period the instrument answered,
        // also when the pulse form was periodic already.
        if (Taken(FDevice->SetPeriodicPulse(&width, &period, &ratio)))
            ratio = width > 0 && width <= period ? period / width : -1;
        if (width != s.PulseTau)
            SetEditValue(neTauSingle, true, false, nullptr, width);
        if (period != s.PulsePeriod)
            SetEditValue(nePeriodSingle, true, false, nullptr, period);
        s.PulseTau = width;
        s.PulsePeriod = period;
        if (ratio >= 1) {
            if (ratio != s.PulseQ)
                SetEditValue(neQSingle, true, false, nullptr, ratio);
            s.PulseQ = ratio;
        } else {
            s.PulseQ = kPulseNaN;
        }
    }
    MarkNumEditsAccepted(true);
    ResetAppliedProfile();
}

void TMain::ReadPulseLimits() {
    if (!PulseDeviceReady(FDevice.get()))
        return;
    double periodMax = 0, periodMin = 0, widthMax = 0, widthMin = 0;
    {
        CBusyScope busy(FBusyDepth);
        if (FDevice->GetPulseLimits(&periodMax, &periodMin, &widthMax, &widthMin) < 0)
            return;
    }
    // The pulse rule (a duration of 20 ns at least, a period 20 ns longer
    // than it and 40 ns at least) belongs to the limits: an editor never
    // shows, or lets through, a value the rule would change before sending.
    PeriodSingleEdit->SetMaxValue(periodMax);
    PeriodSingleEdit->SetMinValue(std::max(periodMin, kPulseShortestPeriod));
    TauSingleEdit->SetMaxValue(widthMax);
    TauSingleEdit->SetMinValue(std::max(widthMin, kPulseShortestTau));
    SetPacketParamsLimits(widthMin, widthMax, periodMin, periodMax);
    ShowCoupledPulse();
}

void TMain::ShowCoupledPulse() {
    // In restricted mode the editors show nothing.
    if (FRestricted || !TauSingleEdit || !PeriodSingleEdit || !QSingleEdit)
        return;
    const double tau = TauSingleEdit->GetValue();
    const double period = PeriodSingleEdit->GetValue();
    if (!(tau > 0) || std::isnan(period))
        return;
    // Forced: the editors are disabled outside periodic modulation.
    if (tau + kPulseShortestTau > period)
        SetEditValue(nePeriodSingle, true, true, nullptr, tau + kPulseShortestTau);
    // A ratio that already agrees stays as stored (the quotient may differ
    // from it in its last bits).
    const double ratio = PeriodSingleEdit->GetValue() / tau;
    if (!(std::fabs(QSingleEdit->GetValue() - ratio) <= 1e-9 * ratio))
        SetEditValue(neQSingle, true, true, nullptr, ratio);
    // Shown, not typed: nothing waits to be accepted.
    for (TKelNumEdit* e : {TauSingleEdit, PeriodSingleEdit, QSingleEdit})
        e->SetChanged(false);
}

void TMain::PulseEditChange(QObject* sender) {
    if (!TauSingleEdit || !PeriodSingleEdit || !QSingleEdit)
        return;
    // The duration, period and ratio follow one another as the sweep range's
    // editors do: a cancelled keypad entry puts the three back together,
    // their edited marks too.
    if (auto* e = qobject_cast<TKelNumEdit*>(sender);
        e && FKeypadGroup.Follow(e, {TauSingleEdit, PeriodSingleEdit, QSingleEdit}))
        return;
    const double tau = TauSingleEdit->GetValue();
    const double period = PeriodSingleEdit->GetValue();
    const double q = QSingleEdit->GetValue();
    for (TKelNumEdit* e : {TauSingleEdit, PeriodSingleEdit, QSingleEdit})
        e->SetChanged(true);
    if ((sender == TauSingleEdit || sender == PeriodSingleEdit) && tau != 0) {
        const double ratio = period / tau;
        SetEditValue(neQSingle, true, false, nullptr, ratio >= 1 ? ratio : kPulseNaN);
    }
    if (sender == QSingleEdit)
        SetEditValue(nePeriodSingle, true, false, nullptr, q >= 1 ? tau * q : kPulseNaN);
}

void TMain::ValidatePulseEdits(QObject* sender) {
    if (sender == PeriodPacketEdit) {
        const std::vector<SPulse> enabled = PulseEnabledOnly(FPulses);
        const double total = KestPacket::PacketTotalDuration(enabled);
        const double period = FRestricted ? CurrentSettings.PacketPeriod : PeriodPacketEdit->GetValue();
        if (KestPacket::PacketPeriodTooShort(period, total)) {
            PeriodPacketEdit->SetComponentState(csError);
            return;
        }
        if (enabled.empty()) {
            PulseNoPacketWarning(this);
            return;
        }
        PeriodPacketEdit->SetComponentState(csNormal);
        ApplyPulseModulation(true);
        return;
    }
    // In restricted mode the editors show nothing: the stored pulse is coupled.
    const SProfile& s = CurrentSettings;
    double tau = FRestricted ? s.PulseTau : TauSingleEdit->GetValue();
    double period = FRestricted ? s.PulsePeriod : PeriodSingleEdit->GetValue();
    double q = FRestricted ? s.PulseQ : QSingleEdit->GetValue();
    if ((sender == TauSingleEdit || sender == PeriodSingleEdit) && tau != 0) {
        if (tau < kPulseShortestTau) {
            tau = kPulseShortestTau;
            SetEditValue(neTauSingle, true, false, nullptr, tau);
        }
        if (period < kPulseShortestPeriod) {
            period = kPulseShortestPeriod;
            SetEditValue(nePeriodSingle, true, false, nullptr, period);
        }
        if (tau + kPulseShortestTau > period) {
            period = tau + kPulseShortestTau;
            SetEditValue(nePeriodSingle, true, false, nullptr, period);
        }
        q = period / tau;
        SetEditValue(neQSingle, true, false, nullptr, q);
    }
    if (sender == QSingleEdit) {
        if (!(q > 1)) {
            q = (tau + kPulseShortestTau) / tau;
            SetEditValue(neQSingle, true, false, nullptr, q);
        }
        SetEditValue(nePeriodSingle, true, false, nullptr, q * tau);
    }
    for (TKelNumEdit* e : {TauSingleEdit, PeriodSingleEdit, QSingleEdit})
        e->SetChanged(false);
    ApplyPulseModulation(false);
}

void TMain::PacketParamsButtonClick() {
    SProfile& s = CurrentSettings;
    if (!FRestricted)
        s.PacketPeriod = PeriodPacketEdit->GetValue();
    double period = s.PacketPeriod;
    if (!ExecutePacketParams(FPulses, period, kPulseShortestTau))
        return;
    // Outside the train mode the button is usable only while the packet is
    // empty: choosing the train without one left the list on the form the
    // instrument plays.
    const bool trainChosen = FRestricted || PMModeCB->GetItemIndex() == 2;
    const bool packetDefined = !PulseEnabledOnly(FPulses).empty();
    if (packetDefined && !trainChosen) {
        // The packet the train waited for exists now: the train is chosen
        // again, its period editor usable to take the period accepted.
        PMModeCB->SetItemIndex(2);
        UpdatePulsePanel();
    }
    SetEditValue(nePeriodPacket, false, false, nullptr, period);
    if (packetDefined) {
        if (!trainChosen) {
            // Sent as the choice is, with its confirmation and its refusals.
            PMModeCBChange();
            return;
        }
        // The packet chosen before it existed is sent now.
        if (!FRestricted)
            s.PulseMode = PMModeCB->GetItemIndex();
        SendPacketOfMode();
        UpdatePulsePanel();
        UpdateIndicatorImages();
        UpdateParamsView(prPulseModulation);
        return;
    }
    // An empty packet switches off only a train; another form plays on.
    if (trainChosen)
        PulseModulationOff();
    PulseNoPacketWarning(this);
}

void TMain::TakeProfilePulses(const std::vector<SPulse>& pulses) {
    // A list file may hold anything: a packet the editor would refuse (more
    // pulses than the instrument takes in a train, or a pulse outside the
    // limits) never reaches the instrument, and the packet the operator had
    // stays. The count goes first: a longer train would be sent whole and
    // refused by the instrument without a word to the operator.
    QString refused;
    if (pulses.size() > KestPacket::kMaxPacketPulses) {
        refused = FormatString(_("Пачка радиоимпульсов профиля не загружена: импульсов в ней %0, прибор "
                                 "принимает не больше %1. Оставлена прежняя пачка."),
                               QString::number(pulses.size()), QString::number(KestPacket::kMaxPacketPulses));
    } else {
        const KestPacket::SPacketLimits limits =
            FPacketParamsWanted ? ThePacketParamsForm()->Limits() : KestPacket::SPacketLimits();
        const std::size_t outside = KestPacket::FirstPulseOutside(pulses, limits);
        if (outside == pulses.size()) {
            FPulses = pulses;
            return;
        }
        refused = FormatString(_("Пачка радиоимпульсов профиля не загружена: значения импульса %0 вне "
                                 "допустимых пределов. Оставлена прежняя пачка."),
                               QString::number(outside + 1));
    }
    CurrentSettings.Pulses = FPulses;
    FProfileNotWhole = true;
    // The profile's period belongs to the packet refused: the kept packet
    // keeps the period the instrument holds with it.
    ShowHeldPacketPeriod(*this);
    KelMessageBox(this, refused, _("Внимание"), MB_OK | MB_ICONWARNING);
}

bool TMain::ExecutePacketParams(std::vector<SPulse>& pulses, double& period, double minDuration) {
    if (!FPacketParamsWanted)
        return false;
    bool accepted = false;
    ThePacketParamsForm()->Execute(pulses, period, minDuration, accepted);
    return accepted;
}

void TMain::SetPacketParamsLimits(double widthMin, double widthMax, double periodMin, double periodMax) {
    if (FPacketParamsWanted)
        ThePacketParamsForm()->SetLimits(widthMin, widthMax, periodMin, periodMax);
}

TPacketParamsForm* TMain::ThePacketParamsForm() {
    if (!FPacketParamsForm)
        FPacketParamsForm = new TPacketParamsForm(this);
    return FPacketParamsForm;
}

void TMain::PPExtSourceInvCBChange() {
    if (!PulseDeviceReady(FDevice.get()))
        return;
    if (!FRestricted)
        CurrentSettings.PulseExtInv = PPExtSourceInvCB->Checked();
    {
        CBusyScope busy(FBusyDepth);
        // The instrument's "normal" is what the box calls inverted: profiles
        // and the instrument's own panel rely on this pairing.
        Taken(FDevice->SetExternalPulsePolarity(CurrentSettings.PulseExtInv));
    }
    ResetAppliedProfile();
}
