// A profile written into the controls and sent through the window's own
// handlers in one pass, in the order the instrument needs: editor steps,
// carrier values, attenuator, reference, sync, pulse timing, the vector, I/Q
// and levelling groups, the catalogue, the list sweep, then the operating
// mode and the groups that depend on it.
#include "main/Main.h"

#include "buttons/KelCheckBox.h"
#include "controls/KelComboBox.h"
#include "controls/KelListView.h"
#include "entry/KelNumEdit.h"
#include "main/ProfileSteps.h"
#include "main/ScopedFlag.h"
#include "main/ShowChecked.h"

namespace {

// Clears the flag on every way out, an abort from a handler included.
class CProfApplyClearOnExit {
public:
    explicit CProfApplyClearOnExit(bool& flag) : m_flag(flag) {}
    ~CProfApplyClearOnExit() { m_flag = false; }
    CProfApplyClearOnExit(const CProfApplyClearOnExit&) = delete;
    CProfApplyClearOnExit& operator=(const CProfApplyClearOnExit&) = delete;

private:
    bool& m_flag;
};

} // namespace

void TMain::ApplyProfileSettings(SProfile profile) {
    const SProfile& p = profile;
    const bool R = FRestricted;
    CProfApplyClearOnExit refreshing(FRefreshingPanels);
    {
        CScopedFlag sending(FListSending);
        for (const SProfileStepField& f : ProfileStepFields(*this, profile)) {
            f.Editor->SetIncrement(*f.Step);
            f.Editor->SetPercent(*f.Percent);
        }
        ShowChecked(AllowLimitPowerCB, p.PowLimitOn);
        PowLimit->BlockedSetValue(p.PowLimit, true);

        ShowChecked(PPExtSourceInvCB, p.PulseExtInv);
        PPExtSourceInvCBChange();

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

        PwrAttenuatorCB->SetItemIndex(
            p.AttenuatorIndex >= 0 && p.AttenuatorIndex < PwrAttenuatorCB->Items().size() ? p.AttenuatorIndex
                                                                                          : 0);
        PwrAttenuatorCBChange();
        // The strategy follows the attenuator so the control never shows a
        // value the instrument did not get.
        AttStrategyCB->SetItemIndex(p.AttStrategy);
        AttStrategyCBChange();

        RGFreqCB->SetItemIndex(p.RefFreqIndex);
        SetEditValue(neRGTune, false, true, nullptr, double(p.RefTune));
        RGTuneEditValidate();

        if (!R) {
            ShowChecked(SyncInCB, p.SyncInInv);
            ShowChecked(SyncOutCB, p.SyncOutInv);
            ShowChecked(AuxSyncOutInvCB, p.AuxSyncOutInv);
            ShowChecked(EPCCB, p.ExtPowerControl);
            ShowChecked(ERGCB, p.ExtRefGen);
        }
        SyncInCBClick();
        SyncOutCBClick();
        SetEditValue(neSyncTime, true, true, nullptr, p.SyncTime);
        Validate(SyncTimeEdit);
        AuxSyncOutInvCBClick();
        ERGCBClick();
        EPCCBClick();

        SetEditValue(neTauSingle, true, !R, nullptr, p.PulseTau);
        SetEditValue(nePeriodSingle, true, !R, nullptr, p.PulsePeriod);
        SetEditValue(neQSingle, false, !R, nullptr, p.PulseQ);
        ShowCoupledPulse();
        SetEditValue(nePeriodPacket, false, !R, nullptr, p.PacketPeriod);
        SetEditValue(neDwell, false, !R, nullptr, p.Dwell);
        Validate(DwellEdit);
        SetEditValue(nePhaseDelay, true, !R, nullptr, p.PhaseDelay);
        Validate(PhaseDelayEdit);

        SGDiscFreqE->BlockedSetValue(p.SGSampleRate, true);
        SGDisFreqValidate();
        SGExtLevelE->BlockedSetValue(p.SGExtOutLevel, true);
        SGExtLevelEValidate();
        SGExtCOffsetE->BlockedSetValue(p.SGExtOutOffset, true);
        SGExtCOffsetEValidate();
        SGExtIOffsetE->BlockedSetValue(p.SGExtIOffset, true);
        SGExtIOffsetEValidate();
        SGExtQOffsetE->BlockedSetValue(p.SGExtQOffset, true);
        SGExtQOffsetEValidate();
        SGCrestFactorE->BlockedSetValue(p.SGCrestFactor, true);
        SGCrestFactorEValidate();
        ShowChecked(SGExtOutputCB, p.SGExtOutEnabled);
        SGExtOutputCBClick();
        SGSourceCB->SetItemIndex(p.SGSource);
        SGSourceCBClick();
        SGRunModeCB->SetItemIndex(p.SGRunMode);
        SGRunModeCBClick();
        SGModeCB->SetItemIndex(p.SGMode);
        SGModeCBClick();

        // A file no longer there is dropped without a message; one that
        // cannot be read (or a sequence file grown past the members the
        // catalogue keeps) stays, unread, with a box. A sequence may stand
        // before its members in the profile: the question covers only the
        // members the whole catalogue lacks.
        ClearCatalogue();
        QStringList files;
        for (const sCatFile& file : p.CatFiles)
            files.push_back(file.FilePath);
        AddFilesToCatalogue(files, true, false, true);
        AskForMissingMembers(FCatalogue.MissingMembers(), true);

        ShowChecked(IQDigCorrCB, p.IQDigCorr);
        IQDigCorrCBClick();
        IQWhiteNoiseSNRelE->BlockedSetValue(p.IQWhiteNoiseSNRel, true);
        IQWhiteNoiseSNRelEValidate();
        ShowChecked(IQWhiteNoiseEnaCB, p.IQWhiteNoiseOn);
        IQWhiteNoiseEnaCBClick();
        IQGainBalE->BlockedSetValue(p.IQGainBal, true);
        IQGainBalEClick();
        IQPhaseBalE->BlockedSetValue(p.IQPhaseBal, true);
        IQPhaseBalEClick();
        IQChanSignalDelayE->BlockedSetValue(p.IQChanSignalDelay, true);
        IQChanSignalDelayEClick();
        IQChanIOffsetE->BlockedSetValue(p.IQChanIOffset, true);
        IQChanIOffsetEClick();
        IQChanQOffsetE->BlockedSetValue(p.IQChanQOffset, true);
        IQChanQOffsetEClick();
        IQSignalDelayE->BlockedSetValue(p.IQSignalDelay, true);
        IQSignalDelayEClick();
        ShowChecked(IQChanQInvCB, p.IQChanQInv);
        IQChanQInvCBClick();
        IQFreqOffsetE->BlockedSetValue(p.IQFreqOffset, true);
        ShowChecked(IQFreqOffsetEnaCB, p.IQFreqOffsetOn);
        IQFreqOffsetEnaCBClick();

        ALCModeCB->SetItemIndex(p.ALCMode);
        ALCModeCBClick();
        ALCOptimizeCB->SetItemIndex(p.ALCOptimize);
        ALCOptimizeCBClick();
        ALCBandwidthCB->SetItemIndex(p.ALCBandwidth);
        ALCBandwidthCBClick();

        FListSegments.clear();
        ListLV->Clear();
        {
            CScopedFlag filling(FListViewFilling);
            ListLV->BeginUpdate();
            for (const SListPoint& segment : p.ListPoints) {
                if (!R)
                    SetListRow(-1, segment);
                FListSegments.push_back(segment);
            }
            ListLV->EndUpdate();
            UpdateListPointsLabel();
        }

        ModeCB->SetItemIndex(R ? 0 : p.Mode);
        TriggerModeCB->SetItemIndex(R ? 0 : p.TriggerMode);
        RunModeCB->SetItemIndex(R ? 0 : p.RunMode);
    }
    ModeCBSelect();
    LinLogRGClick();
    SyncOutModeCB->SetItemIndex(R ? 0 : p.SyncOutMode);
    SyncOutModeCBChange();
    SetEditValue(neSyncGenHiLevel, false, !R, nullptr, p.SyncGenWidth);
    SetEditValue(neSyncGenPeriod, false, !R, nullptr, p.SyncGenPeriod);
    Validate(SyncGenPeriodEdit);
    AuxSyncOutModeCB->SetItemIndex(R ? 0 : p.AuxSyncOutMode);
    AuxSyncOutModeCBChange();
    MarkNumEditsAccepted(true);
    CommonModEnableActionExecute();
    AnalogModTypeCB->SetItemIndex(R ? 0 : p.AnalogModType);
    ApplyAnalogModulation();
    AnalogModTypeCBClick();
    TakeProfilePulses(p.Pulses);
    PMModeCB->SetItemIndex(p.PulseMode);
    PMModeCBChange();
    // A train the instrument did not get leaves the list showing the mode it
    // plays: the profile chose the mode, the operator did not.
    if (!R && CurrentSettings.PulseMode != PMModeCB->GetItemIndex()) {
        PMModeCB->SetItemIndex(CurrentSettings.PulseMode);
        UpdatePulsePanel();
    }
}
