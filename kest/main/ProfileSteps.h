#pragma once
// The number editors whose step a profile keeps, each with the profile's step
// and percent-mark fields: applying a profile writes the editors from them,
// capturing the settings reads them back, both through this one table.
#include "main/Main.h"

#include <array>

struct SProfileStepField {
    TKelNumEdit* Editor;
    double* Step;
    bool* Percent;
};

inline std::array<SProfileStepField, 18> ProfileStepFields(TMain& m, SProfile& p) {
    return {{{m.edtStart, &p.FreqStartInc, &p.FreqStartIncType},
             {m.edtStop, &p.FreqStopInc, &p.FreqStopIncType},
             {m.edtCenter, &p.FreqCenterInc, &p.FreqCenterIncType},
             {m.edtSpan, &p.FreqSpanInc, &p.FreqSpanIncType},
             {m.edtPoints, &p.FreqPointsInc, &p.FreqPointsIncType},
             {m.PowStart, &p.PowStartInc, &p.PowStartIncType},
             {m.PowStop, &p.PowStopInc, &p.PowStopIncType},
             {m.PowCenter, &p.PowCenterInc, &p.PowCenterIncType},
             {m.PowSpan, &p.PowSpanInc, &p.PowSpanIncType},
             {m.PowPoints, &p.PowPointsInc, &p.PowPointsIncType},
             {m.PowLimit, &p.PowLimitInc, &p.PowLimitIncType},
             {m.DwellEdit, &p.DwellInc, &p.DwellIncType},
             {m.SyncTimeEdit, &p.SyncTimeInc, &p.SyncTimeIncType},
             {m.PhaseDelayEdit, &p.PhaseDelayInc, &p.PhaseDelayIncType},
             {m.TauSingleEdit, &p.PulseTauInc, &p.PulseTauIncType},
             {m.PeriodSingleEdit, &p.PulsePeriodInc, &p.PulsePeriodIncType},
             {m.QSingleEdit, &p.PulseQInc, &p.PulseQIncType},
             {m.PeriodPacketEdit, &p.PacketPeriodInc, &p.PacketPeriodIncType}}};
}
