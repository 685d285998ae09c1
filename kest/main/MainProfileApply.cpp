// A profile written into the controls and sent through the window's own
// handlers in one pass, in the order the instrument needs: editor steps,
// carrier values, attenuator, reference, sync, pulse timing, the vector, I/Q
// and levelling groups, the catalogue, the list sweep, then the operating
// mode and the groups that depend on it.
#include "main/Main.h"

#include "buttons/KelCheckBox.h"
#include "controls/KelComboBox.h"
#include "controls/KelListView.h"
#include "device/SCPIDevice.h"
#include "entry/KelNumEdit.h"
#include "main/ProfileSteps.h"
#include "main/ScopedFlag.h"
#include "main/ShowChecked.h"

#include <utility>

namespace {

// Clears the flag on every way out, an abort from a handler included.
class CProfApplyClearOnExit {
public:
    // The constructor only binds the flag and does not raise it.
    explicit CProfApplyClearOnExit(bool& flag) : m_flag(flag) {}
    // Writes false whatever the flag held on entry; an earlier value is not restored.
    ~CProfApplyClearOnExit() { m_flag = false; }
    // A copy would clear the flag when it died, while the first guard was still in scope.
    CProfApplyClearOnExit(const CProfApplyClearOnExit&) = delete;
    CProfApplyClearOnExit& operator=(const CProfApplyClearOnExit&) = delete;

private:
    // A reference, so the flag has to outlive the guard.
    bool& m_flag;
};

} // namespace

// Notes profile members as having reached the instrument. Call it straight after the handler that
// sends them, because it judges them by the link failures counted since the last check. Without
// FApplySent there is nothing to collect and it does nothing.
void TMain::ProfileSent(std::initializer_list<TProfileMember> fields) {
    if (!FApplySent)
        return;
    // An exchange the link failed (a reconnect may have let the apply go
    // on) may have left the instrument on its own value.
    const unsigned failures = LinkFailuresSoFar();
    // The exchange stores the new count while comparing the old one, so a failure costs only the
    // group being noted. With 2 stored and 3 read, this group is left out and FApplyUnsent is set;
    // the next call finds 3 and 3 and notes its members again.
    if (std::exchange(FApplyLinkFailures, failures) != failures) {
        FApplyUnsent = true;
        return;
    }
    FApplySent->insert(FApplySent->end(), fields.begin(), fields.end());
}

// Notes members without looking at the failure count, and leaves the stored count alone, so a
// failure not yet accounted for still falls on the next ProfileSent.
void TMain::ProfileTaken(std::initializer_list<TProfileMember> fields) {
    if (FApplySent)
        FApplySent->insert(FApplySent->end(), fields.begin(), fields.end());
}

// Moves the stored count up to the present after a step that has no member to note. Without it, a
// failure during that step would be charged to the next group passed to ProfileSent.
void TMain::ProfileUntrackedSent() {
    FApplyLinkFailures = LinkFailuresSoFar();
}

// Without a device the count is 0.
unsigned TMain::LinkFailuresSoFar() const {
    return FDevice ? FDevice->LinkFailures() : 0;
}

// The profile is taken by value, so its fields stay the same through the pass even if a handler
// changes the caller's copy. Most groups follow one pattern: set the control, call its handler,
// then call ProfileSent at once. Keep the three together, or a link failure is blamed on the wrong
// members.
void TMain::ApplyProfileSettings(SProfile profile) {
    const SProfile& p = profile;
    // In restricted mode several lists are put on item 0 instead of the profile's choice, but
    // their handlers still run.
    const bool R = FRestricted;
    // Nothing in this method raises the flag directly; the guard makes sure it is down once the
    // pass ends.
    CProfApplyClearOnExit refreshing(FRefreshingPanels);
    {
        // This guard ends with the inner block, before ModeCBSelect, so the mode step and the
        // groups after it run outside it.
        CScopedFlag sending(FListSending);
        // Each entry points at its step and percent setting inside the local profile, and the
        // editors get them before the values below.
        for (const SProfileStepField& f : ProfileStepFields(*this, profile)) {
            f.Editor->SetIncrement(*f.Step);
            f.Editor->SetPercent(*f.Percent);
        }
        ShowChecked(AllowLimitPowerCB, p.PowLimitOn);
        PowLimit->BlockedSetValue(p.PowLimit, true);

        ShowChecked(PPExtSourceInvCB, p.PulseExtInv);
        PPExtSourceInvCBChange();
        ProfileSent({&SProfile::PulseExtInv});

        // In each pair the first value goes in with quiet set and the second without, so the
        // second call finds both in place: FreqStart is already new when FreqStop is set. Keep the
        // order within a pair.
        const struct {
            unsigned id;
            double value;
            bool quiet;
        } carrier[] = {{neFreqStart, p.FreqStart, true}, {neFreqStop, p.FreqStop, false},
                       {neFreqCenter, p.FreqFix, true},  {neFreqPoints, p.FreqPoints, false},
                       {nePowStart, p.PowStart, true},   {nePowStop, p.PowStop, false},
                       {nePowCenter, p.PowFix, true},    {nePowPoints, p.PowPoints, false}};
        for (const auto& e : carrier)
            SetEditValue(e.id, e.quiet, true, nullptr, e.value);
        LinLogRG->SetItemIndex(p.FreqSpacing);

        // An index the list does not have falls back to item 0: with 5 items, a stored 7 or -1
        // selects 0. The handler then runs on an item that exists.
        PwrAttenuatorCB->SetItemIndex(
            p.AttenuatorIndex >= 0 && p.AttenuatorIndex < PwrAttenuatorCB->Items().size() ? p.AttenuatorIndex
                                                                                          : 0);
        PwrAttenuatorCBChange();
        ProfileSent({&SProfile::AttenuatorIndex});
        // The strategy follows the attenuator so the control never shows a
        // value the instrument did not get.
        AttStrategyCB->SetItemIndex(p.AttStrategy);
        AttStrategyCBChange();
        ProfileSent({&SProfile::AttStrategy});

        // One handler call follows the two controls, so both members are noted together.
        RGFreqCB->SetItemIndex(p.RefFreqIndex);
        SetEditValue(neRGTune, false, true, nullptr, double(p.RefTune));
        RGTuneEditValidate();
        ProfileSent({&SProfile::RefFreqIndex, &SProfile::RefTune});

        // When restricted, the boxes keep the state they have, and the click handlers below run on
        // that state.
        if (!R) {
            ShowChecked(SyncInCB, p.SyncInInv);
            ShowChecked(SyncOutCB, p.SyncOutInv);
            ShowChecked(AuxSyncOutInvCB, p.AuxSyncOutInv);
            ShowChecked(EPCCB, p.ExtPowerControl);
            ShowChecked(ERGCB, p.ExtRefGen);
        }
        SyncInCBClick();
        ProfileSent({&SProfile::SyncInInv});
        SyncOutCBClick();
        ProfileSent({&SProfile::SyncOutInv});
        SetEditValue(neSyncTime, true, true, nullptr, p.SyncTime);
        Validate(SyncTimeEdit);
        ProfileSent({&SProfile::SyncTime});
        AuxSyncOutInvCBClick();
        ProfileSent({&SProfile::AuxSyncOutInv});
        ERGCBClick();
        ProfileSent({&SProfile::ExtRefGen});
        EPCCBClick();
        ProfileSent({&SProfile::ExtPowerControl});

        // PulseTau, PulsePeriod, PulseQ and PacketPeriod are not noted here. They are noted with
        // PulseMode at the end of the pass, after PMModeCBChange.
        SetEditValue(neTauSingle, true, !R, nullptr, p.PulseTau);
        SetEditValue(nePeriodSingle, true, !R, nullptr, p.PulsePeriod);
        SetEditValue(neQSingle, false, !R, nullptr, p.PulseQ);
        ShowCoupledPulse();
        SetEditValue(nePeriodPacket, false, !R, nullptr, p.PacketPeriod);
        SetEditValue(neDwell, false, !R, nullptr, p.Dwell);
        Validate(DwellEdit);
        ProfileSent({&SProfile::Dwell});
        SetEditValue(nePhaseDelay, true, !R, nullptr, p.PhaseDelay);
        Validate(PhaseDelayEdit);
        ProfileSent({&SProfile::PhaseDelay});

        // From here each editor is filled and its handler called by hand, one setting at a time,
        // so a failed exchange leaves out that one member and not its neighbours.
        SGDiscFreqE->BlockedSetValue(p.SGSampleRate, true);
        SGDisFreqValidate();
        ProfileSent({&SProfile::SGSampleRate});
        SGExtLevelE->BlockedSetValue(p.SGExtOutLevel, true);
        SGExtLevelEValidate();
        ProfileSent({&SProfile::SGExtOutLevel});
        SGExtCOffsetE->BlockedSetValue(p.SGExtOutOffset, true);
        SGExtCOffsetEValidate();
        ProfileSent({&SProfile::SGExtOutOffset});
        SGExtIOffsetE->BlockedSetValue(p.SGExtIOffset, true);
        SGExtIOffsetEValidate();
        ProfileSent({&SProfile::SGExtIOffset});
        SGExtQOffsetE->BlockedSetValue(p.SGExtQOffset, true);
        SGExtQOffsetEValidate();
        ProfileSent({&SProfile::SGExtQOffset});
        SGCrestFactorE->BlockedSetValue(p.SGCrestFactor, true);
        SGCrestFactorEValidate();
        ProfileSent({&SProfile::SGCrestFactor});
        ShowChecked(SGExtOutputCB, p.SGExtOutEnabled);
        SGExtOutputCBClick();
        ProfileSent({&SProfile::SGExtOutEnabled});
        SGSourceCB->SetItemIndex(p.SGSource);
        SGSourceCBClick();
        // SGEnabled has no control of its own in this pass, so it is noted along with the source.
        ProfileSent({&SProfile::SGSource, &SProfile::SGEnabled});
        SGRunModeCB->SetItemIndex(p.SGRunMode);
        SGRunModeCBClick();
        ProfileSent({&SProfile::SGRunMode});
        SGModeCB->SetItemIndex(p.SGMode);
        SGModeCBClick();
        ProfileSent({&SProfile::SGMode});

        // A file no longer there is dropped without a message; one that
        // cannot be read (or a sequence file grown past the members the
        // catalogue keeps) stays, unread, with a box. A sequence may stand
        // before its members in the profile: the question covers only the
        // members the whole catalogue lacks.
        ClearCatalogue();
        // The paths are gathered first so that the files go in with one call, and the question
        // about missing members comes once, after it.
        QStringList files;
        for (const sCatFile& file : p.CatFiles)
            files.push_back(file.FilePath);
        AddFilesToCatalogue(files, true, false, true);
        AskForMissingMembers(FCatalogue.MissingMembers(), true);
        // The catalogue has no member to note; without this call a failure while loading files
        // would be charged to IQDigCorr.
        ProfileUntrackedSent();

        ShowChecked(IQDigCorrCB, p.IQDigCorr);
        IQDigCorrCBClick();
        ProfileSent({&SProfile::IQDigCorr});
        IQWhiteNoiseSNRelE->BlockedSetValue(p.IQWhiteNoiseSNRel, true);
        IQWhiteNoiseSNRelEValidate();
        ProfileSent({&SProfile::IQWhiteNoiseSNRel});
        ShowChecked(IQWhiteNoiseEnaCB, p.IQWhiteNoiseOn);
        IQWhiteNoiseEnaCBClick();
        ProfileSent({&SProfile::IQWhiteNoiseOn});
        IQGainBalE->BlockedSetValue(p.IQGainBal, true);
        IQGainBalEClick();
        ProfileSent({&SProfile::IQGainBal});
        IQPhaseBalE->BlockedSetValue(p.IQPhaseBal, true);
        IQPhaseBalEClick();
        ProfileSent({&SProfile::IQPhaseBal});
        IQChanSignalDelayE->BlockedSetValue(p.IQChanSignalDelay, true);
        IQChanSignalDelayEClick();
        ProfileSent({&SProfile::IQChanSignalDelay});
        IQChanIOffsetE->BlockedSetValue(p.IQChanIOffset, true);
        IQChanIOffsetEClick();
        ProfileSent({&SProfile::IQChanIOffset});
        IQChanQOffsetE->BlockedSetValue(p.IQChanQOffset, true);
        IQChanQOffsetEClick();
        ProfileSent({&SProfile::IQChanQOffset});
        IQSignalDelayE->BlockedSetValue(p.IQSignalDelay, true);
        IQSignalDelayEClick();
        ProfileSent({&SProfile::IQSignalDelay});
        ShowChecked(IQChanQInvCB, p.IQChanQInv);
        IQChanQInvCBClick();
        ProfileSent({&SProfile::IQChanQInv});
        // The offset is set without a handler of its own. The click handler of its enabling box
        // follows, and both members are noted after it.
        IQFreqOffsetE->BlockedSetValue(p.IQFreqOffset, true);
        ShowChecked(IQFreqOffsetEnaCB, p.IQFreqOffsetOn);
        IQFreqOffsetEnaCBClick();
        ProfileSent({&SProfile::IQFreqOffset, &SProfile::IQFreqOffsetOn});

        ALCModeCB->SetItemIndex(p.ALCMode);
        ALCModeCBClick();
        ProfileSent({&SProfile::ALCMode});
        ALCOptimizeCB->SetItemIndex(p.ALCOptimize);
        ALCOptimizeCBClick();
        ProfileSent({&SProfile::ALCOptimize});
        ALCBandwidthCB->SetItemIndex(p.ALCBandwidth);
        ALCBandwidthCBClick();
        ProfileSent({&SProfile::ALCBandwidth});

        // The stored segments and the visible rows are emptied together and refilled in the same
        // order, one row to a segment.
        FListSegments.clear();
        ListLV->Clear();
        {
            // Held until the last row is in and the points label is brought up to date.
            CScopedFlag filling(FListViewFilling);
            ListLV->BeginUpdate();
            for (const SListPoint& segment : p.ListPoints) {
                // When restricted, the segments are still stored, but no rows are made for them.
                if (!R)
                    SetListRow(-1, segment);
                FListSegments.push_back(segment);
            }
            ListLV->EndUpdate();
            UpdateListPointsLabel();
        }

        // The three lists are set together before ModeCBSelect runs, so the mode step finds the
        // new trigger and run modes already in place.
        ModeCB->SetItemIndex(R ? 0 : p.Mode);
        TriggerModeCB->SetItemIndex(R ? 0 : p.TriggerMode);
        RunModeCB->SetItemIndex(R ? 0 : p.RunMode);
    }
    // The mode step notes each setting it sends as it goes.
    ModeCBSelect();
    LinLogRGClick();
    ProfileSent({&SProfile::FreqSpacing});
    SyncOutModeCB->SetItemIndex(R ? 0 : p.SyncOutMode);
    SyncOutModeCBChange();
    ProfileSent({&SProfile::SyncOutMode});
    // Width and period are both in their editors before the single Validate call, so they are
    // noted as a pair.
    SetEditValue(neSyncGenHiLevel, false, !R, nullptr, p.SyncGenWidth);
    SetEditValue(neSyncGenPeriod, false, !R, nullptr, p.SyncGenPeriod);
    Validate(SyncGenPeriodEdit);
    ProfileSent({&SProfile::SyncGenWidth, &SProfile::SyncGenPeriod});
    AuxSyncOutModeCB->SetItemIndex(R ? 0 : p.AuxSyncOutMode);
    AuxSyncOutModeCBChange();
    ProfileSent({&SProfile::AuxSyncOutMode});
    MarkNumEditsAccepted(true);
    CommonModEnableActionExecute();
    AnalogModTypeCB->SetItemIndex(R ? 0 : p.AnalogModType);
    // Notes each setting of the group as it sends it.
    ApplyAnalogModulation();
    ProfileSent({&SProfile::PhmDevDeg});
    AnalogModTypeCBClick();
    ProfileSent({&SProfile::AnalogModType});
    // The pulses are taken before the pulse mode is chosen, so PMModeCBChange runs with the
    // profile's train already handed over.
    TakeProfilePulses(p.Pulses);
    // The train has no member to note, so its failures must not count against the pulse group
    // below.
    ProfileUntrackedSent();
    PMModeCB->SetItemIndex(p.PulseMode);
    PMModeCBChange();
    ProfileSent({&SProfile::PulseMode, &SProfile::PulseTau, &SProfile::PulsePeriod, &SProfile::PulseQ,
                 &SProfile::PacketPeriod});
    // A train the instrument did not get leaves the list showing the mode it
    // plays: the profile chose the mode, the operator did not.
    if (!R && CurrentSettings.PulseMode != PMModeCB->GetItemIndex()) {
        // If the profile asked for mode 3 and CurrentSettings still holds 0, the list goes back to
        // 0. UpdatePulsePanel is called here instead of PMModeCBChange, so the mode is not applied
        // a second time.
        PMModeCB->SetItemIndex(CurrentSettings.PulseMode);
        UpdatePulsePanel();
    }
}

// Puts CurrentSettings back into many of the controls that ApplyProfileSettings fills, without
// calling the handlers that send them. The catalogue, the list sweep and the operating mode are
// not touched. A setting added to one of the groups here needs its control in the matching table,
// or the window may go on showing a value that was not kept.
void TMain::ShowKeptSettings() {
    const SProfile& s = CurrentSettings;
    const bool R = FRestricted;
    {
        // Covers only this block; the tables further down are written after the flag has been
        // released.
        CScopedFlag refreshing(FRefreshingPanels);
        LinLogRG->SetItemIndex(s.FreqSpacing);
        PwrAttenuatorCB->SetItemIndex(s.AttenuatorIndex);
        AttStrategyCB->SetItemIndex(s.AttStrategy);
        SetEditValue(neRGTune, true, true, nullptr, double(s.RefTune));
        // Unlike in ApplyProfileSettings, each of these is set with the quiet argument true, the
        // last of a group included.
        const struct {
            unsigned id;
            double value;
        } timing[] = {{neTauSingle, s.PulseTau},
                      {nePeriodSingle, s.PulsePeriod},
                      {neQSingle, s.PulseQ},
                      {nePeriodPacket, s.PacketPeriod},
                      {nePhaseDelay, s.PhaseDelay},
                      {neSyncGenHiLevel, s.SyncGenWidth},
                      {neSyncGenPeriod, s.SyncGenPeriod}};
        for (const auto& e : timing)
            SetEditValue(e.id, true, !R, nullptr, e.value);
    }
    // Editors filled through BlockedSetValue, with no validation handler called after it.
    const struct {
        TKelNumEdit* editor;
        double value;
    } values[] = {{SGDiscFreqE, s.SGSampleRate},
                  {SGExtLevelE, s.SGExtOutLevel},
                  {SGExtCOffsetE, s.SGExtOutOffset},
                  {SGExtIOffsetE, s.SGExtIOffset},
                  {SGExtQOffsetE, s.SGExtQOffset},
                  {SGCrestFactorE, s.SGCrestFactor},
                  {IQWhiteNoiseSNRelE, s.IQWhiteNoiseSNRel},
                  {IQGainBalE, s.IQGainBal},
                  {IQPhaseBalE, s.IQPhaseBal},
                  {IQChanSignalDelayE, s.IQChanSignalDelay},
                  {IQChanIOffsetE, s.IQChanIOffset},
                  {IQChanQOffsetE, s.IQChanQOffset},
                  {IQSignalDelayE, s.IQSignalDelay},
                  {IQFreqOffsetE, s.IQFreqOffset}};
    for (const auto& v : values)
        v.editor->BlockedSetValue(v.value, true);
    const struct {
        TKelCheckBox* box;
        bool on;
    } checks[] = {{PPExtSourceInvCB, s.PulseExtInv}, {SGExtOutputCB, s.SGExtOutEnabled},
                  {IQDigCorrCB, s.IQDigCorr},        {IQWhiteNoiseEnaCB, s.IQWhiteNoiseOn},
                  {IQChanQInvCB, s.IQChanQInv},      {IQFreqOffsetEnaCB, s.IQFreqOffsetOn}};
    for (const auto& c : checks)
        ShowChecked(c.box, c.on);
    // AnalogModTypeCB shows item 0 when restricted, the same choice ApplyProfileSettings makes. It
    // has to be set before the AnalogModTypeCBClick call below, which works from the kind selected
    // here.
    const struct {
        TKelComboBox* list;
        int index;
    } lists[] = {{SGSourceCB, s.SGSource},
                 {SGRunModeCB, s.SGRunMode},
                 {SGModeCB, s.SGMode},
                 {ALCModeCB, s.ALCMode},
                 {ALCOptimizeCB, s.ALCOptimize},
                 {ALCBandwidthCB, s.ALCBandwidth},
                 {AnalogModTypeCB, R ? 0 : s.AnalogModType},
                 {PMModeCB, s.PulseMode}};
    for (const auto& l : lists)
        l.list->SetItemIndex(l.index);
    // The analog panel's editors show the kind the list now names.
    AnalogModTypeCBClick();
}
