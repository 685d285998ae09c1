#include "main/MainWiring.h"

#include "buttons/KelButton.h"
#include "buttons/KelCheckBox.h"
#include "controls/KelComboBox.h"
#include "entry/KelNumEdit.h"
#include "main/Main.h"

#include <QAction>
#include <QTimer>

void BindCarrierHandlers(TMain& m) {
    TMain* w = &m;
    for (unsigned id = neFreqStart; id <= neSyncGenPeriod; ++id)
        m.FNumEdits[id]->OnValidate = [w](QObject* sender) { w->Validate(sender); };
    for (unsigned id = neFreqStart; id <= nePhaseDelay; ++id)
        m.FNumEdits[id]->OnChange = [w](QObject* sender) { w->InternalOnChange(sender); };
    m.ModeCB->OnChange = [w](QObject*) { w->ModeCBSelect(); };
    m.TriggerModeCB->OnChange = [w](QObject*) { w->TriggerModeCBSelect(); };
    m.RunModeCB->OnChange = [w](QObject*) { w->RunModeCBChange(); };
    m.LinLogRG->OnChange = [w](QObject*) { w->LinLogRGClick(); };
    m.PwrAttenuatorCB->OnChange = [w](QObject*) { w->PwrAttenuatorCBChange(); };
    m.AllowLimitPowerCB->OnChange = [w](QObject*) { w->AllowLimitPowerCBClick(); };
    m.FreqFullRangeB->OnClick = [w](QObject*) { w->FullRangeBClick(w->FreqFullRangeB); };
    m.PowFullRangeB->OnClick = [w](QObject*) { w->FullRangeBClick(w->PowFullRangeB); };
    for (QAction* a : {m.EnableRFAction, m.ToolbarEnableRFAction})
        QObject::connect(a, &QAction::triggered, w, [w] { w->EnableRFActionExecute(); });
    for (QAction* a : {m.HandModeStepAction, m.ToolbarHandModeStepAction})
        QObject::connect(a, &QAction::triggered, w, [w] { w->HandModeStepActionExecute(); });
    QObject::connect(m.Timer1, &QTimer::timeout, w, [w] { w->Timer1Timer(); });
    QObject::connect(m.ListWarnTimer, &QTimer::timeout, w, [w] { w->ListWarnTimerTimer(w->ListWarnTimer); });
    BindModulationHandlers(m);
}
