// Binds the controls of the modulation, sync, reference and levelling panels
// to their handlers.
#include "main/MainWiring.h"

#include "buttons/KelButton.h"
#include "buttons/KelCheckBox.h"
#include "controls/KelComboBox.h"
#include "entry/KelNumEdit.h"
#include "main/Main.h"
#include "main/HandlerGuard.h"

#include <utility>

namespace {

// Adapts a TMain method without parameters to the control's callback and drops the sender. Being a
// template, it accepts any control that has OnChange. The closure keeps a plain pointer, so the
// window must outlive any callback from the control.
template <class Control> void WireOnChange(Control* control, TMain* w, void (TMain::*handler)()) {
    control->OnChange = Guarded([w, handler](QObject*) { (w->*handler)(); });
}

// The same for OnValidate. Which of the two helpers is used decides the event that starts the
// handler, so swapping them changes when a setting is sent.
template <class Control> void WireOnValidate(Control* control, TMain* w, void (TMain::*handler)()) {
    control->OnValidate = Guarded([w, handler](QObject*) { (w->*handler)(); });
}

} // namespace

// The controls must already have been created, since their pointers are followed here. Assigning a
// callback replaces the one set before, so a control keeps one handler per event.
void BindModulationHandlers(TMain& m) {
    TMain* w = &m;
    // Pulse modulation.
    WireOnValidate(m.PMModeCB, w, &TMain::PMModeCBChange);
    // One handler serves three editors, so the sender is passed on to tell them apart; the wiring
    // helpers would lose it.
    for (TKelNumEdit* e : {m.TauSingleEdit, m.PeriodSingleEdit, m.QSingleEdit})
        e->OnChange = Guarded([w](QObject* sender) { w->PulseEditChange(sender); });
    m.PacketParamsButton->OnClick = Guarded([w](QObject*) { w->PacketParamsButtonClick(); });
    WireOnChange(m.PPExtSourceInvCB, w, &TMain::PPExtSourceInvCBChange);
    // Analog modulation.
    WireOnChange(m.AnalogModTypeCB, w, &TMain::AnalogModTypeCBClick);
    WireOnChange(m.AnalogModEnaCB, w, &TMain::AnalogModEnaBClick);
    // No sender is needed here: AnalogModParamEValidate works out the editor from the selected
    // modulation kind.
    for (TKelNumEdit* e : {m.AMDepthE, m.FMDevE, m.PhMPhaseDevE})
        WireOnValidate(e, w, &TMain::AnalogModParamEValidate);
    WireOnChange(m.AnalogModSignalTypeCB, w, &TMain::AnalogModShapeCBClick);
    WireOnValidate(m.AnalogModFreqE, w, &TMain::AnalogModFreqEValidate);
    WireOnValidate(m.AnalogModDutyE, w, &TMain::AnalogModDutyEValidate);
    WireOnChange(m.PhMPhaseDevUnitCB, w, &TMain::PhMPhaseDevUnitCBClick);
    // Vector modulation and I/Q.
    WireOnValidate(m.SGSourceCB, w, &TMain::SGSourceCBClick);
    WireOnValidate(m.SGModeCB, w, &TMain::SGModeCBClick);
    WireOnValidate(m.SGRunModeCB, w, &TMain::SGRunModeCBClick);
    WireOnValidate(m.SGDiscFreqE, w, &TMain::SGDisFreqValidate);
    WireOnChange(m.SGExtOutputCB, w, &TMain::SGExtOutputCBClick);
    // A table row fits a TMain method with no parameters that runs on OnValidate. Handlers that
    // need the sender or another event are wired on their own.
    const std::pair<TKelNumEdit*, void (TMain::*)()> editors[] = {
        {m.SGExtLevelE, &TMain::SGExtLevelEValidate},
        {m.SGExtCOffsetE, &TMain::SGExtCOffsetEValidate},
        {m.SGExtIOffsetE, &TMain::SGExtIOffsetEValidate},
        {m.SGExtQOffsetE, &TMain::SGExtQOffsetEValidate},
        {m.SGCrestFactorE, &TMain::SGCrestFactorEValidate},
        {m.IQGainBalE, &TMain::IQGainBalEClick},
        {m.IQPhaseBalE, &TMain::IQPhaseBalEClick},
        {m.IQChanSignalDelayE, &TMain::IQChanSignalDelayEClick},
        {m.IQChanIOffsetE, &TMain::IQChanIOffsetEClick},
        {m.IQChanQOffsetE, &TMain::IQChanQOffsetEClick},
        {m.IQSignalDelayE, &TMain::IQSignalDelayEClick},
        {m.IQFreqOffsetE, &TMain::IQFreqOffsetEValidate},
        {m.IQWhiteNoiseSNRelE, &TMain::IQWhiteNoiseSNRelEValidate},
        {m.RGTuneEdit, &TMain::RGTuneEditValidate}};
    // The helper takes the editor and handler by value, so the stored closures do not depend on
    // this local table after the function returns.
    for (const auto& [editor, handler] : editors)
        WireOnValidate(editor, w, handler);
    // Check boxes go through OnChange, unlike the editors above, which is why they have a table of
    // their own.
    const std::pair<TKelCheckBox*, void (TMain::*)()> boxes[] = {
        {m.IQDigCorrCB, &TMain::IQDigCorrCBClick},
        {m.IQChanQInvCB, &TMain::IQChanQInvCBClick},
        {m.IQFreqOffsetEnaCB, &TMain::IQFreqOffsetEnaCBClick},
        {m.IQWhiteNoiseEnaCB, &TMain::IQWhiteNoiseEnaCBClick},
        {m.SyncOutCB, &TMain::SyncOutCBClick},
        {m.SyncInCB, &TMain::SyncInCBClick},
        {m.AuxSyncOutInvCB, &TMain::AuxSyncOutInvCBClick},
        {m.ERGCB, &TMain::ERGCBClick}};
    for (const auto& [box, handler] : boxes)
        WireOnChange(box, w, handler);
    m.IQCalibrationB->OnClick = Guarded([w](QObject*) { w->IQCalibrationBClick(); });
    m.SGShowCatB->OnClick = Guarded([w](QObject*) { w->SGShowCatBClick(); });
    // Sync, reference, attenuator strategy, levelling.
    m.EPCCB->OnClick = Guarded([w](QObject*) { w->EPCCBClick(); });
    WireOnChange(m.SyncOutModeCB, w, &TMain::SyncOutModeCBChange);
    WireOnChange(m.AuxSyncOutModeCB, w, &TMain::AuxSyncOutModeCBChange);
    // As with the pulse editors, the shared handler needs the sender to know which of the two
    // values changed.
    for (TKelNumEdit* e : {m.SyncGenHiLevelEdit, m.SyncGenPeriodEdit})
        e->OnChange = Guarded([w](QObject* sender) { w->SyncGenParamsChange(sender); });
    WireOnChange(m.RGFreqCB, w, &TMain::RGFreqCBClick);
    WireOnChange(m.AttStrategyCB, w, &TMain::AttStrategyCBChange);
    WireOnValidate(m.ALCModeCB, w, &TMain::ALCModeCBClick);
    WireOnValidate(m.ALCOptimizeCB, w, &TMain::ALCOptimizeCBClick);
    WireOnValidate(m.ALCBandwidthCB, w, &TMain::ALCBandwidthCBClick);
    // Buttons are assigned directly because the helpers cover OnChange and OnValidate but not
    // OnClick. Guarded still wraps the call, as it does for the other callbacks here.
    m.ALCSearchB->OnClick = Guarded([w](QObject*) { w->ALCSearchBClick(); });
}
