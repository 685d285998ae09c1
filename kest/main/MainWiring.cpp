/*
 * Connects the main window's editors, combo boxes, check boxes, buttons, actions and timers to the
 * TMain methods that do the work. Each handler is a small lambda passed through Guarded, and
 * nothing runs here beyond the binding itself. The last step hands the same window to
 * BindModulationHandlers for the other panels.
 */
#include "main/MainWiring.h"

#include "buttons/KelButton.h"
#include "buttons/KelCheckBox.h"
#include "controls/KelComboBox.h"
#include "entry/KelNumEdit.h"
#include "main/Main.h"
#include "main/HandlerGuard.h"

#include <QAction>
#include <QTimer>

// The lambdas keep a plain pointer to the window, and the controls must already exist, since they
// are dereferenced here.
void BindCarrierHandlers(TMain& m) {
    TMain* w = &m;
    for (unsigned id = neFreqStart; id <= neSyncGenPeriod; ++id)
        m.FNumEdits[id]->OnValidate = Guarded([w](QObject* sender) { w->Validate(sender); });
    // Both loops include their last id; editors after nePhaseDelay get OnValidate but no OnChange
    // here.
    for (unsigned id = neFreqStart; id <= nePhaseDelay; ++id)
        m.FNumEdits[id]->OnChange = Guarded([w](QObject* sender) { w->InternalOnChange(sender); });
    m.ModeCB->OnChange = Guarded([w](QObject*) { w->ModeCBSelect(); });
    m.TriggerModeCB->OnChange = Guarded([w](QObject*) { w->TriggerModeCBSelect(); });
    m.RunModeCB->OnChange = Guarded([w](QObject*) { w->RunModeCBChange(); });
    m.LinLogRG->OnChange = Guarded([w](QObject*) { w->LinLogRGClick(); });
    m.PwrAttenuatorCB->OnChange = Guarded([w](QObject*) { w->PwrAttenuatorCBChange(); });
    m.AllowLimitPowerCB->OnChange = Guarded([w](QObject*) { w->AllowLimitPowerCBClick(); });
    // The button is read from the window at the click, not when bound.
    m.FreqFullRangeB->OnClick = Guarded([w](QObject*) { w->FullRangeBClick(w->FreqFullRangeB); });
    m.PowFullRangeB->OnClick = Guarded([w](QObject*) { w->FullRangeBClick(w->PowFullRangeB); });
    for (QAction* a : {m.EnableRFAction, m.ToolbarEnableRFAction})
        QObject::connect(a, &QAction::triggered, w, Guarded([w] { w->EnableRFActionExecute(); }));
    for (QAction* a : {m.HandModeStepAction, m.ToolbarHandModeStepAction})
        QObject::connect(a, &QAction::triggered, w, Guarded([w] { w->HandModeStepActionExecute(); }));
    QObject::connect(m.Timer1, &QTimer::timeout, w, Guarded([w] { w->Timer1Timer(); }));
    QObject::connect(m.ListWarnTimer, &QTimer::timeout, w,
                     Guarded([w] { w->ListWarnTimerTimer(w->ListWarnTimer); }));
    BindModulationHandlers(m);
}
