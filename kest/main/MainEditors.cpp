// The twenty number editors and the settings fields they mirror: writing one
// editor, the limit check before anything is sent, and keeping start, stop,
// centre, span and points of the frequency and power groups consistent.
#include "main/Main.h"

#include "entry/KelNumEdit.h"
#include "list/SweepCoupling.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <iterator>
#include <span>
#include <vector>

namespace {
// The settings field editor id writes, or null (the spans).
double* EditorField(SProfile& s, unsigned id) {
    double* fields[] = {&s.FreqStart, &s.FreqStop,     &s.FreqFix,      nullptr,         &s.FreqPoints,
                        &s.PowStart,  &s.PowStop,      &s.PowFix,       nullptr,         &s.PowPoints,
                        &s.Dwell,     &s.SyncTime,     &s.PhaseDelay,   &s.PulseTau,     &s.PulsePeriod,
                        &s.PulseQ,    &s.PacketPeriod, &s.SyncGenWidth, &s.SyncGenPeriod};
    return id < std::size(fields) ? fields[id] : nullptr;
}

// Id of a frequency or power editor (0..9), or -1.
int GroupEditorId(const std::vector<TKelNumEdit*>& edits, const QObject* sender) {
    for (int id = neFreqStart; id <= nePowPoints && id < int(edits.size()); ++id)
        if (edits[size_t(id)] == sender)
            return id;
    return -1;
}

// The settings fields of a group: start, stop, fixed, current, points.
std::array<double*, 5> GroupSettings(SProfile& s, bool frequency) {
    if (frequency)
        return {&s.FreqStart, &s.FreqStop, &s.FreqFix, &s.FreqCurrent, &s.FreqPoints};
    return {&s.PowStart, &s.PowStop, &s.PowFix, &s.PowCurrent, &s.PowPoints};
}
} // namespace

std::function<void()> TMain::KeepGroupState(unsigned first) {
    const bool frequency = first == neFreqStart;
    const auto fields = GroupSettings(CurrentSettings, frequency);
    std::array<double, 5> kept{}, lastGood{};
    for (unsigned k = 0; k < 5; ++k) {
        kept[k] = *fields[k];
        lastGood[k] = FLastGoodValues[first + k];
    }
    const double savedStop = frequency ? FSavedFreqStop : FSavedPowStop;
    const bool singlePoint = FSinglePoint;
    const int singlePointCount = FSinglePointCount;
    return [=, this] {
        const auto back = GroupSettings(CurrentSettings, frequency);
        for (unsigned k = 0; k < 5; ++k) {
            *back[k] = kept[k];
            FLastGoodValues[first + k] = lastGood[k];
        }
        (frequency ? FSavedFreqStop : FSavedPowStop) = savedStop;
        FSinglePoint = singlePoint;
        FSinglePointCount = singlePointCount;
    };
}

void TMain::SetEditValue(unsigned id, bool quiet, bool forced, QObject* sender, double value) {
    if (id >= FNumEdits.size())
        return;
    if (!FRefreshingPanels && !std::isnan(value) && id <= neRGTune) {
        if (id == neRGTune)
            CurrentSettings.RefTune = int(std::trunc(value));
        else if (double* field = EditorField(CurrentSettings, id))
            *field = value;
        if (id == neFreqCenter)
            CurrentSettings.FreqCurrent = value;
        else if (id == nePowCenter)
            CurrentSettings.PowCurrent = value;
    }
    TKelNumEdit* e = FNumEdits[id];
    if (e == sender || (!e->GetEnabled() && !forced))
        return;
    e->BlockedSetValue(value, true);
    e->SetChanged(true); // after the write, which clears it
    if (!quiet)
        Change(e);
}

void TMain::MarkNumEditsAccepted(bool accepted) {
    for (TKelNumEdit* e : FNumEdits)
        e->SetChanged(!accepted);
}

void TMain::Validate(QObject* sender) {
    FKeypadGroup.Forget(); // an entry taken is nothing to put back
    // The pulse editor recomputed from the sender (the ratio from duration
    // or period, the period from the ratio) may be empty while typing.
    const TKelNumEdit* recomputed = sender == TauSingleEdit || sender == PeriodSingleEdit ? QSingleEdit
                                    : sender == QSingleEdit                               ? PeriodSingleEdit
                                                                                          : nullptr;
    for (TKelNumEdit* e : FNumEdits) {
        if (!e->Changed() || e->MinValue() == e->MaxValue())
            continue;
        const double v = e->GetValue();
        if (std::isnan(v) && e == recomputed)
            continue;
        // An emptied editor has no value to send: it blocks like one outside
        // its limits. A disabled editor shows no value in restricted mode;
        // the stored settings are sent then, so it does not block.
        if (std::isnan(v) && !e->GetEnabled())
            continue;
        // The shown text read back may differ from a limit in its last bit.
        const double slack = 1e-12 * std::max({1.0, std::fabs(e->MinValue()), std::fabs(e->MaxValue())});
        if (std::isnan(v) || v < e->MinValue() - slack || v > e->MaxValue() + slack)
            return; // the editor keeps its mark until corrected
    }
    MarkNumEditsAccepted(true);
    const int id = GroupEditorId(FNumEdits, sender);
    if (id >= neFreqStart && id <= neFreqPoints) {
        if (CurrentSettings.Mode == 3)
            ApplyCombinedSweep();
        else
            ApplyFrequency(!edtStart->GetEnabled());
        RememberEditValues();
    } else if (id >= nePowStart && id <= nePowPoints) {
        if (CurrentSettings.Mode == 3)
            ApplyCombinedSweep();
        else
            ApplyPower(CurrentSettings.Mode == 0 || CurrentSettings.Mode == 1);
        RememberEditValues();
    } else if (sender == DwellEdit) {
        ApplyDwell();
    } else if (sender == TauSingleEdit || sender == PeriodSingleEdit || sender == QSingleEdit ||
               sender == PeriodPacketEdit) {
        ValidatePulseEdits(sender);
    } else if (sender == SyncTimeEdit) {
        ApplySyncOutDuration();
    } else if (sender == SyncGenHiLevelEdit || sender == SyncGenPeriodEdit) {
        ApplySyncGenerator();
    } else if (sender == PhaseDelayEdit) {
        ApplyPhaseAdjust();
    }
    ResetAppliedProfile();
}

void TMain::Change(QObject* sender) {
    if (!FShown)
        return;
    const int id = GroupEditorId(FNumEdits, sender);
    if (id < 0)
        return;
    const bool frequency = id <= neFreqPoints;
    const unsigned b = frequency ? neFreqStart : nePowStart;
    const int role = id - int(b); // 0 start, 1 stop, 2 centre, 3 span, 4 points
    double& savedStop = frequency ? FSavedFreqStop : FSavedPowStop;
    auto value = [this, b](unsigned k) { return FNumEdits[b + k]->GetValue(); };
    auto write = [this, b, sender](unsigned k, double v) { SetEditValue(b + k, true, false, sender, v); };

    if (role == 2 && !FNumEdits[b]->GetEnabled()) {
        // The group is in fixed use (its range editors are off): the centre
        // is the fixed value only, and the stored sweep range stays as shown.
        write(2, value(2));
        return;
    }
    if (role <= 3) {
        const KestList::SSweepRange shown{value(0), value(1), value(2), value(3)};
        const KestList::SSweepRange coupled = KestList::CoupleSweep(
            static_cast<KestList::ESweepEdited>(role), shown, std::span<double, 4>(FLastGoodValues + b, 4),
            frequency ? FMinFrequency : FMinPower, frequency ? FMaxFrequency : FMaxPower, false, savedStop);
        write(0, coupled.Start);
        write(1, coupled.Stop);
        write(2, coupled.Centre);
        write(3, coupled.Span);
        return;
    }
    // Points.
    switch (KestList::StepSinglePoint(value(4), FSinglePoint, FSinglePointCount)) {
    case KestList::ESinglePointStep::Collapse: {
        if (FSinglePointCount == 1)
            savedStop = value(1);
        const double start = value(0);
        write(1, start);
        write(2, start);
        write(3, 0);
        break;
    }
    case KestList::ESinglePointStep::Restore:
        SetEditValue(b + 1, false, false, sender, savedStop);
        break;
    case KestList::ESinglePointStep::None:
        break;
    }
}

void TMain::InternalOnChange(QObject* sender) {
    if (FRestricted)
        return;
    auto* e = qobject_cast<TKelNumEdit*>(sender);
    if (!e)
        return;
    if (const int id = GroupEditorId(FNumEdits, e); id >= 0) {
        const unsigned first = id <= neFreqPoints ? neFreqStart : nePowStart;
        const std::vector<TKelNumEdit*> group(FNumEdits.begin() + first, FNumEdits.begin() + first + 5);
        if (FKeypadGroup.Follow(e, group, [this, first] { return KeepGroupState(first); }))
            return;
    }
    if (!e->Changed())
        e->SetChanged(true);
    Change(sender);
}

void TMain::RememberShownRange(unsigned first) {
    for (unsigned k = 0; k < 4; ++k) {
        const double v = FNumEdits[first + k]->GetValue();
        if (!std::isnan(v))
            FLastGoodValues[first + k] = v;
    }
}

void TMain::RememberEditValues() {
    if (!FShown)
        return;
    for (unsigned id = neFreqStart; id <= nePowPoints; ++id) {
        TKelNumEdit* e = FNumEdits[id];
        const double v = e->GetValue();
        if (e->GetEnabled() && !std::isnan(v))
            FLastGoodValues[id] = v;
    }
    FSavedFreqStop = edtStop->GetValue();
    FSavedPowStop = PowStop->GetValue();
}
