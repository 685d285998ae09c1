// Every panel redrawn from the current settings, deciding control by control
// what may be used: D = controls disabled, R = restricted mode, C = connected.
#include "main/Main.h"

#include "buttons/KelButton.h"
#include "buttons/KelCheckBox.h"
#include "controls/KelComboBox.h"
#include "controls/KelGroupBox.h"
#include "controls/KelIndicator.h"
#include "controls/KelLabel.h"
#include "controls/KelListView.h"
#include "entry/KelNumEdit.h"
#include "main/ShowChecked.h"

#include <QAction>
#include <QMenu>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Passed to the number editors in place of a value in restricted mode, so that they show nothing;
// a zero would look like a real setting.
constexpr double kHidden = std::numeric_limits<double>::quiet_NaN();

// Sets a flag for the lifetime of the guard, also when an exception leaves.
class FlagGuard {
public:
    // The flag is false after the guard, whatever it was before, so two guards on one flag must
    // not nest: the inner one would clear it while the outer one still needs it set.
    explicit FlagGuard(bool& flag) : m_flag(flag) { m_flag = true; }
    ~FlagGuard() { m_flag = false; }
    FlagGuard(const FlagGuard&) = delete;
    FlagGuard& operator=(const FlagGuard&) = delete;

private:
    // Held by reference, so the flag has to outlive the guard.
    bool& m_flag;
};

// Shows item `index`; an index outside the list shows no item rather than
// leaving the last one standing.
void ShowItem(TKelComboBox* list, int index) {
    // With three items, indexes 0 to 2 pass and 3 becomes -1. A caller may also pass -1 on purpose
    // to show no item.
    list->SetItemIndex(index >= 0 && index < list->Items().size() ? index : -1);
}

// Pointers are used without a check, so the controls have to exist before a panel is refreshed.
void Enable(std::initializer_list<TKelComponentBase*> controls, bool on) {
    for (TKelComponentBase* c : controls)
        c->SetEnabled(on);
}

// A separate overload because menu and toolbar actions are Qt objects with their own setEnabled,
// not program controls.
void Enable(std::initializer_list<QAction*> actions, bool on) {
    for (QAction* a : actions)
        a->setEnabled(on);
}

} // namespace

// FControlsDisabled takes two values in turn here, so the order of the calls matters. The profile
// panel runs on the first, which leaves restricted mode out, because it tests FRestricted itself.
void TMain::UpdateAllPanels(bool usable) {
    FControlsDisabled = !usable;
    UpdateProfilePanel();
    UpdateSuperuserMenu();
    // From here on restricted mode counts as disabled. With a usable instrument in restricted mode
    // the profile panel saw false and the panels below see true. This second value stays after the
    // call, and a later refresh of a single panel works with it.
    FControlsDisabled = !usable || FRestricted;
    UpdateSettingPanels();
    UpdateListPanel();
    UpdateCataloguePanel();
    // The overview says the same settings in words, and "---" for each
    // while no instrument is connected.
    RefreshParamsView();
}

// Redraws the panels in a fixed order on the FControlsDisabled value set beforehand; it does not
// work that value out itself.
void TMain::UpdateSettingPanels() {
    UpdateControlPanel();
    UpdateFrequencyPanel();
    UpdatePowerPanel();
    // Placed after the control, frequency and power panels have loaded their editors, so that
    // values shown from the settings do not stand as edits waiting to be accepted.
    MarkNumEditsAccepted(true);
    UpdateSyncPanel();
    UpdateReferencePanel();
    UpdateVectorPanel();
    UpdateIQPanel();
    UpdateALCPanel();
    UpdateAnalogPanel();
    UpdatePulsePanel();
}

// The lists depend on one another: mode 0 turns off the trigger, run and dwell controls, and
// trigger mode 0 turns off the run list as well. In restricted mode the lists show item 0 whatever
// is stored.
void TMain::UpdateControlPanel() {
    {
        FlagGuard refreshing(FRefreshingPanels);
        const bool D = FControlsDisabled, R = FRestricted, C = FConnected;
        const SProfile& s = CurrentSettings;
        ModeCB->SetEnabled(!D);
        ShowItem(ModeCB, R ? 0 : s.Mode);
        TriggerModeCB->SetEnabled(!D && s.Mode != 0);
        ShowItem(TriggerModeCB, R ? 0 : s.TriggerMode);
        RunModeCB->SetEnabled(!D && s.TriggerMode != 0 && s.Mode != 0);
        ShowItem(RunModeCB, R ? 0 : s.RunMode);
        DwellEdit->SetEnabled(!D && s.Mode != 0);
        SetEditValue(neDwell, true, true, nullptr, R ? kHidden : s.Dwell);
        // A manual step has two independent grounds: a mode other than 0 with trigger mode 2, or
        // SGSource 1 or 3 with SGMode 2. Either is enough, but both need a connection and no
        // restricted mode.
        const bool step =
            !R && C &&
            ((s.Mode != 0 && s.TriggerMode == 2) || ((s.SGSource == 1 || s.SGSource == 3) && s.SGMode == 2));
        Enable({HandModeStepAction, ToolbarHandModeStepAction}, step);
    }
    // Called after the block has closed, so FRefreshingPanels is already false when the indicators
    // are redrawn.
    UpdateIndicatorImages();
}

void TMain::UpdateFrequencyPanel() {
    {
        FlagGuard refreshing(FRefreshingPanels);
        const bool D = FControlsDisabled, R = FRestricted, C = FConnected;
        const SProfile& s = CurrentSettings;
        const bool c = s.Mode != 4 && !D;
        // Modes 1 and 3 sweep the frequency, as modes 2 and 3 sweep the power in the power panel;
        // mode 3 therefore opens both sets of range editors.
        const bool sweep = (s.Mode == 1 || s.Mode == 3) && !D && !R;
        Enable({edtStart, edtStop, edtSpan, edtPoints, FreqFullRangeB, LinLogRG}, sweep);
        edtCenter->SetEnabled(c);
        auto show = [&](unsigned id, double v) { SetEditValue(id, true, true, nullptr, R ? kHidden : v); };
        show(neFreqStart, s.FreqStart);
        show(neFreqStop, s.FreqStop);
        // In a sweep the centre is derived: 1 GHz to 3 GHz gives 2 GHz. Otherwise the same editor
        // shows the fixed frequency, which is stored apart from the range.
        show(neFreqCenter, sweep ? (s.FreqStart + s.FreqStop) * 0.5 : s.FreqFix);
        // The span has no sign: a range running down from 3 GHz to 1 GHz also shows 2 GHz.
        show(neFreqSpan, std::fabs(s.FreqStop - s.FreqStart));
        show(neFreqPoints, s.FreqPoints);
        CaptureInd->setEnabled(!R && C);
        // The current frequency is shown when it is not being swept, or when trigger mode 2 meets
        // run mode 1. So mode 1 with trigger mode 0 shows none, while mode 2, which sweeps the
        // power alone, does.
        const bool current = !D && !R && C && ((c && !sweep) || (s.TriggerMode == 2 && s.RunMode == 1));
        F0Label->SetEnabled(current);
        F0Label->SetValue(current ? s.FreqCurrent : 0);
        F1Label->SetEnabled(sweep);
        F2Label->SetEnabled(sweep);
        F1Label->SetValue(sweep ? s.FreqStart : 0);
        F2Label->SetValue(sweep ? s.FreqStop : 0);
        // Comes after the start and stop editors have taken their values, and is left out when no
        // range is in use.
        if (sweep)
            RememberShownRange(neFreqStart);
    }
    UpdateIndicatorImages();
}

void TMain::UpdatePowerPanel() {
    FlagGuard refreshing(FRefreshingPanels);
    const bool D = FControlsDisabled, R = FRestricted, C = FConnected;
    const SProfile& s = CurrentSettings;
    const bool c = s.Mode != 4 && !D;
    const bool sweep = (s.Mode == 2 || s.Mode == 3) && !D && !R;
    Enable({PowStart, PowStop, PowSpan, PowFullRangeB}, sweep);
    PowCenter->SetEnabled(c);
    // In mode 3 this stays off although the power is swept; the frequency panel's points editor is
    // the one left usable there.
    PowPoints->SetEnabled(sweep && s.Mode != 3 && !D);
    auto show = [&](unsigned id, double v) { SetEditValue(id, true, true, nullptr, R ? kHidden : v); };
    show(nePowStart, s.PowStart);
    show(nePowStop, s.PowStop);
    // Half the signed difference is added to the start, so the direction does not matter: -20 to
    // 10 and 10 to -20 both give -5.
    show(nePowCenter, sweep ? s.PowStart + (s.PowStop - s.PowStart) * 0.5 : s.PowFix);
    show(nePowSpan, std::fabs(s.PowStop - s.PowStart));
    show(nePowPoints, s.PowPoints);
    Enable({LimitPowerGB, AllowLimitPowerCB, PwrAttenuatorCB}, !D);
    // The limit editor follows the switch as it stood before this refresh.
    PowLimit->SetEnabled(!D && !AllowLimitPowerCB->Checked());
    ShowChecked(AllowLimitPowerCB, s.PowLimitOn && !R);
    PowLimit->BlockedSetValue(R ? kHidden : s.PowLimit, true);
    AttStrategyCB->SetEnabled(!D && FHasAttenuatorStrategy);
    LevelInd->setEnabled(!R && C);
    PowInd->setEnabled(!R && C);
    // Same rule as for the frequency, but with this panel's own sweep: in mode 1 the level stands
    // still, so it is shown while the frequency moves.
    const bool current = !D && !R && C && ((c && !sweep) || (s.TriggerMode == 2 && s.RunMode == 1));
    P0Label->SetEnabled(current);
    P0Label->SetValue(current ? s.PowCurrent : 0);
    P1Label->SetEnabled(sweep);
    P2Label->SetEnabled(sweep);
    P1Label->SetValue(sweep ? s.PowStart : 0);
    P2Label->SetValue(sweep ? s.PowStop : 0);
    if (sweep)
        RememberShownRange(nePowStart);
}

void TMain::UpdateSyncPanel() {
    FlagGuard refreshing(FRefreshingPanels);
    const bool D = FControlsDisabled, R = FRestricted;
    const SProfile& s = CurrentSettings;
    SyncOutModeCB->SetEnabled(!D);
    ShowItem(SyncOutModeCB, R ? 0 : s.SyncOutMode);
    SyncOutCB->SetEnabled(!D);
    ShowChecked(SyncOutCB, s.SyncOutInv && !R);
    // Output modes 0 to 3 use the sync time and mode 5 uses the two generator editors below; mode
    // 4 uses neither.
    SyncTimeEdit->SetEnabled(!D && s.SyncOutMode <= 3);
    SetEditValue(neSyncTime, true, true, nullptr, R ? kHidden : s.SyncTime);
    // This panel is drawn after the common acceptance in UpdateSettingPanels, so the editor's
    // edited mark has to be cleared here.
    SyncTimeEdit->SetChanged(false);
    SyncInCB->SetEnabled(!D);
    ShowChecked(SyncInCB, s.SyncInInv && !R);
    EPCCB->SetEnabled(!R);
    ShowChecked(EPCCB, s.ExtPowerControl && !R);
    Enable({SyncGenHiLevelEdit, SyncGenPeriodEdit}, !D && s.SyncOutMode == 5);
    AuxSyncOutModeCB->SetEnabled(!D);
    ShowItem(AuxSyncOutModeCB, R ? 0 : s.AuxSyncOutMode);
    AuxSyncOutInvCB->SetEnabled(!D);
    ShowChecked(AuxSyncOutInvCB, s.AuxSyncOutInv && !R);
}

void TMain::UpdateReferencePanel() {
    const bool D = FControlsDisabled, R = FRestricted;
    const SProfile& s = CurrentSettings;
    Enable({ERGCB, RGFreqCB}, !D);
    // Restricted mode leaves this list with no item, where the mode and sync lists fall back to
    // item 0.
    ShowItem(RGFreqCB, R ? -1 : s.RefFreqIndex);
    // The tune editor follows the switch as it stood before this refresh.
    RGTuneEdit->SetEnabled(!D && !ERGCB->Checked());
    ShowChecked(ERGCB, s.ExtRefGen && !R);
}

void TMain::UpdateVectorPanel() {
    const bool D = FControlsDisabled;
    const SProfile& s = CurrentSettings;
    // The mode and frequency controls need SGSource other than 2 and SGEnabled set. The external
    // output controls add their own condition to this one.
    const bool t = !D && s.SGSource != 2 && s.SGEnabled;
    SGSourceCB->SetEnabled(!D);
    Enable({SGModeCB, SGDiscFreqE}, t);
    SGRunModeCB->SetEnabled(t && s.SGMode != 0);
    Enable({SGExtOutputCB, SGExtOutputGB}, t && s.SGSource == 1);
    Enable({SGExtLevelE, SGExtCOffsetE}, t && s.SGExtOutEnabled);
    // These do not depend on SGEnabled. Source 3 can have both this group and the one above
    // usable, source 2 this group alone.
    Enable({SGExtOffsetGB, SGExtIOffsetE, SGExtQOffsetE, SGCrestFactorE},
           !D && (s.SGSource == 2 || s.SGSource == 3));
    OpenOndrixAction->setEnabled(!D);
}

void TMain::UpdateIQPanel() {
    const bool D = FControlsDisabled;
    const SProfile& s = CurrentSettings;
    Enable({IQDigCorrCB, IQChanQInvCB, IQFreqOffsetGB, IQFreqOffsetEnaCB, IQAddWhiteNoiseGB,
            IQWhiteNoiseEnaCB, IQCalibrationB},
           !D);
    // The balance, delay and offset editors follow the stored correction switch, so a change of
    // IQDigCorr shows here after the next refresh.
    Enable({IQGainBalE, IQPhaseBalE, IQChanSignalDelayE, IQChanOffsetGB, IQChanIOffsetE, IQChanQOffsetE,
            IQSignalDelayE},
           !D && s.IQDigCorr);
    IQFreqOffsetE->SetEnabled(!D && s.IQFreqOffsetOn);
    IQWhiteNoiseSNRelE->SetEnabled(!D && s.IQWhiteNoiseOn);
}

void TMain::UpdateALCPanel() {
    const bool D = FControlsDisabled;
    Enable({ALCModeCB, ALCOptimizeCB, ALCBandwidthCB}, !D);
    // The search needs more than usable controls: ALC mode 1 rules it out.
    ALCSearchB->SetEnabled(!D && CurrentSettings.ALCMode != 1);
}

void TMain::UpdateAnalogPanel() {
    const bool D = FControlsDisabled;
    const SProfile& s = CurrentSettings;
    // Two types are at work: k is the one picked in the list and decides which deviation editor is
    // visible, while j below is the stored one and decides the signal controls. They can differ
    // until the choice is stored.
    const int k = AnalogModTypeCB->GetItemIndex();
    Enable({AnalogModTypeCB, AnalogModEnaCB}, !D);
    AMDepthE->SetEnabled(!D && k == 0);
    FMDevE->SetEnabled(!D && k == 1);
    PhMPhaseDevE->SetEnabled(!D && k == 2);
    AMDepthE->setVisible(k == 0);
    // Narrows the state set above: the visible editor also needs its own modulation switched on.
    if (k == 0)
        AMDepthE->SetEnabled(!D && s.AmEnabled);
    FMDevE->setVisible(k == 1);
    if (k == 1)
        FMDevE->SetEnabled(!D && s.FmEnabled);
    PhMPhaseDevE->setVisible(k == 2);
    if (k == 2)
        PhMPhaseDevE->SetEnabled(!D && s.PhmEnabled);
    PhMPhaseDevUnitCB->setVisible(k == 2);
    if (k == 2)
        PhMPhaseDevUnitCB->SetEnabled(s.PhmEnabled);
    const int j = s.AnalogModType;
    const bool on = (j == 0 && s.AmEnabled) || (j == 1 && s.FmEnabled) || (j == 2 && s.PhmEnabled);
    // The shape comes from the stored type's own field. With type 1, FM enabled and FmShape 4 the
    // duty editor is usable; an unknown type gives -1, which matches no shape.
    const int shape = j == 0 ? s.AmShape : j == 1 ? s.FmShape : j == 2 ? s.PhmShape : -1;
    Enable({AnalogModSignalTypeCB, AnalogModFreqE}, !D && on);
    AnalogModDutyE->SetEnabled(!D && on && shape == 4);
}

// The choice is read from the list, not from CurrentSettings.PulseMode, so code that changes the
// mode has to set the list before calling this. No values are written, just the enabled states.
void TMain::UpdatePulsePanel() {
    const bool D = FControlsDisabled, R = FRestricted;
    const int i = PMModeCB->GetItemIndex();
    PMModeCB->SetEnabled(!D);
    Enable({PeriodSingleEdit, QSingleEdit, TauSingleEdit}, !D && i == 1 && !R);
    PeriodPacketEdit->SetEnabled(!D && i == 2 && !R);
    // With no pulse to send the button is the way to define the train, which
    // choosing the train without a packet does not leave chosen.
    const bool noPacket =
        std::none_of(FPulses.begin(), FPulses.end(), [](const SPulse& p) { return p.Enabled; });
    // A packet whose pulses are all disabled counts as empty too, so the button works then in any
    // pulse mode.
    PacketParamsButton->SetEnabled(!D && (i == 2 || noPacket) && !R);
    PPExtSourceInvCB->SetEnabled(!D && i == 3 && !R);
}

void TMain::UpdateProfilePanel() {
    const bool D = FControlsDisabled, R = FRestricted;
    // The list stays usable on a connected instrument even when the other controls are disabled;
    // the actions that change or open lists do not.
    ProfLV->setEnabled(!D || FConnected);
    Enable({NewProfileListAction, OpenProfileListAction, MenuOpenProfileListAction, AddProfileAction},
           !D && !R);
    Enable({SaveProfileListAction, MenuSaveProfileListAction}, !D && !R && ProfLV->ItemCount() > 0);
    ProfLVSelectItem(nullptr, false);
}

void TMain::UpdateListPanel() {
    const bool D = FControlsDisabled;
    ListLV->setEnabled(!D);
    Enable({NewListAction, OpenListAction, OpenListAndAddAction, AddLineAction}, !D);
    // The count is taken from the view, not from the stored segments, so the view has to be filled
    // before this panel is refreshed.
    SaveListAction->setEnabled(!D && ListLV->ItemCount() > 0);
    ListLVSelectItem(nullptr, false);
}

void TMain::UpdateCataloguePanel() {
    const bool D = FControlsDisabled;
    CatLV->setEnabled(!D);
    SeqLV->setEnabled(!D);
    CatLVSelectItem(nullptr, false);
    SeqLVSelectItem(nullptr, false);
    // Looks at the stored catalogue, whereas saving below looks at the rows shown.
    NewCatAction->setEnabled(!D && !FCatalogue.empty());
    Enable({OpenCatAction, OpenCatAndAddAction, AddFileAction, AddSeqToCatAction}, !D);
    SaveCatAction->setEnabled(!D && CatLV->ItemCount() > 0);
}

void TMain::UpdateSuperuserMenu() {
    // A QMenu appears in its parent through its menu action, so the entry is disabled there. It
    // depends on FSecureDevice alone, not on the disabled or restricted state.
    SuperUserMI->menuAction()->setEnabled(FSecureDevice);
}

// Rebuilds the view from FProfiles. UpdateProfilePanel reads the view's row count for the save
// actions, so it has to run afterwards for them to match.
void TMain::FillProfileListView() {
    ProfLV->Clear();
    for (const SProfile& p : FProfiles)
        SetProfileListItem(-1, p.Comment, -1);
}

void TMain::RefillListView() {
    // Cleared before the restricted check, so that a refill in restricted mode removes the rows
    // shown earlier and leaves the view empty.
    ListLV->Clear();
    if (FRestricted)
        return;
    // Set while the rows are added, and not for the clearing above or the early return.
    FlagGuard filling(FListViewFilling);
    for (const SListPoint& segment : FListSegments)
        SetListRow(-1, segment);
}
