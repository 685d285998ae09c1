#pragma once
// The hint of a profile: a multi-line text that lists the settings the
// profile holds, built from its fields and the item texts of the main
// window's choice boxes.
#include "profiles/Profile.h"

#include <QString>
#include <QStringList>

// The item texts of the choice boxes the hint names, in index order, and the
// unit text of the phase-imbalance editor.
struct SProfileHintLists {
    QStringList Mode, TriggerMode, RunMode, ALCMode, ALCOptimize, ALCBandwidth, SyncOutMode, AuxSyncOutMode,
        RGFreq, AnalogModType, AnalogModSignalType, PMMode, SGSource, SGMode, SGRunMode;
    QString PhaseUnit;
};

// The item of a list; an index outside it shows as its number.
QString ProfileHintItem(const QStringList& items, int index);

QString MakeProfileHintText(const SProfile& profile, const SProfileHintLists& lists);
