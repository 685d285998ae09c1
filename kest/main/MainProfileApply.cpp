// A profile written into the controls and sent through the handlers, in the
// fixed order the instrument needs: carrier editors, spacing, attenuator,
// dwell, then the operating mode with its trigger and run mode. The panels of
// the modulation, sync, reference, vector and list groups join this order
// with their handlers.
#include "main/Main.h"

#include "buttons/KelCheckBox.h"
#include "controls/KelComboBox.h"
#include "entry/KelNumEdit.h"
#include "main/ScopedFlag.h"

void TMain::ApplyProfileSettings(SProfile profile) {
    const SProfile& p = profile;
    {
        CScopedFlag sending(FListSending);
        AllowLimitPowerCB->SetChecked(p.PowLimitOn);
        PowLimit->SetValue(p.PowLimit);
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
        PwrAttenuatorCB->SetItemIndex(p.AttenuatorIndex < PwrAttenuatorCB->Items().size() ? p.AttenuatorIndex
                                                                                          : 0);
        PwrAttenuatorCBChange();
        SetEditValue(neDwell, false, !FRestricted, nullptr, p.Dwell);
        Validate(DwellEdit);
        ModeCB->SetItemIndex(FRestricted ? 0 : p.Mode);
        TriggerModeCB->SetItemIndex(FRestricted ? 0 : p.TriggerMode);
        RunModeCB->SetItemIndex(FRestricted ? 0 : p.RunMode);
    }
    ModeCBSelect();
    LinLogRGClick();
    MarkNumEditsAccepted(true);
    FRefreshingPanels = false;
}
