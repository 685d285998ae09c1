// The hint of a profile and the profile list's info tip.
#include "main/Main.h"

#include "controls/KelComboBox.h"
#include "controls/KelListView.h"
#include "entry/KelNumEdit.h"
#include "profiles/ProfileHint.h"

void TMain::MakeProfileHint(SProfile& profile) {
    SProfileHintLists lists;
    lists.Mode = ModeCB->Items();
    lists.TriggerMode = TriggerModeCB->Items();
    lists.RunMode = RunModeCB->Items();
    lists.ALCMode = ALCModeCB->Items();
    lists.ALCOptimize = ALCOptimizeCB->Items();
    lists.ALCBandwidth = ALCBandwidthCB->Items();
    lists.SyncOutMode = SyncOutModeCB->Items();
    lists.AuxSyncOutMode = AuxSyncOutModeCB->Items();
    lists.RGFreq = RGFreqCB->Items();
    lists.AnalogModType = AnalogModTypeCB->Items();
    lists.AnalogModSignalType = AnalogModSignalTypeCB->Items();
    lists.PMMode = PMModeCB->Items();
    lists.SGSource = SGSourceCB->Items();
    lists.SGMode = SGModeCB->Items();
    lists.SGRunMode = SGRunModeCB->Items();
    lists.PhaseUnit = IQPhaseBalE->Units();
    profile.Hint = MakeProfileHintText(profile, lists);
}

void TMain::ProfLVInfoTip(QTreeWidgetItem* item, QString& tip) {
    if (FRestricted)
        return;
    // A row without its profile has no hint: the tip of another row is not shown for it.
    FLastProfileTip.clear();
    const int row = ProfLV->RowOf(item);
    if (row >= 0 && row < int(FProfiles.size()))
        FLastProfileTip = FProfiles[size_t(row)].Hint;
    tip = FLastProfileTip;
}
