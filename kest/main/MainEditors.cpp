// The twenty number editors and the settings fields they mirror.
#include "main/Main.h"

#include "entry/KelNumEdit.h"

#include <cmath>
#include <iterator>

namespace {
// The settings field editor id writes, or null (the spans).
double* FieldOf(SProfile& s, unsigned id) {
    double* fields[] = {&s.FreqStart, &s.FreqStop,     &s.FreqFix,      nullptr,         &s.FreqPoints,
                        &s.PowStart,  &s.PowStop,      &s.PowFix,       nullptr,         &s.PowPoints,
                        &s.Dwell,     &s.SyncTime,     &s.PhaseDelay,   &s.PulseTau,     &s.PulsePeriod,
                        &s.PulseQ,    &s.PacketPeriod, &s.SyncGenWidth, &s.SyncGenPeriod};
    return id < std::size(fields) ? fields[id] : nullptr;
}
} // namespace

void TMain::SetEditValue(unsigned id, bool quiet, bool forced, QObject* sender, double value) {
    if (id >= FNumEdits.size())
        return;
    if (!FRefreshingPanels && !std::isnan(value) && id <= neRGTune) {
        if (id == neRGTune)
            CurrentSettings.RefTune = int(std::trunc(value));
        else if (double* field = FieldOf(CurrentSettings, id))
            *field = value;
        if (id == neFreqCenter)
            CurrentSettings.FreqCurrent = value;
        else if (id == nePowCenter)
            CurrentSettings.PowCurrent = value;
    }
    TKelNumEdit* e = FNumEdits[id];
    if (e == sender || (!e->GetEnabled() && !forced))
        return;
    e->SetChanged(true);
    e->BlockedSetValue(value, true);
    if (!quiet)
        Change(e);
}

void TMain::MarkNumEditsAccepted(bool accepted) {
    for (TKelNumEdit* e : FNumEdits)
        e->SetChanged(!accepted);
}

void TMain::Validate(QObject* sender) {
    for (TKelNumEdit* e : FNumEdits) {
        if (!e->Changed() || e->MinValue() == e->MaxValue())
            continue;
        const double v = e->GetValue();
        if (v < e->MinValue() || v > e->MaxValue())
            return; // the editor keeps its mark until corrected
    }
    MarkNumEditsAccepted(true);
    // Sending the accepted editor's group arrives with the instrument controls.
    if (!sender)
        ResetAppliedProfile();
}

void TMain::Change(QObject* sender) {
    // Keeping a group's start, stop, centre, span and points consistent
    // arrives with the instrument controls; nothing happens before the
    // window is first shown.
    if (!FShown || !sender)
        return;
}
