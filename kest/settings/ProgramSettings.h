#pragma once
// The program's per-user settings: the save folder of the signal-analysis
// program, the theme and the carrier-frequency notice, kept in the settings
// file's group "Settings" (keys "DataDirectory", "KestTheme",
// "CarrierFreqNotification" as 0 or 1, nothing else).
#include "theme/KelStyleManager.h"

#include <QString>

class QSettings;

struct SSettings {
    QString DataDirectory;
    int KestTheme = ktDark;
    bool CarrierFreqNotification = true;
};

// Fills what the group holds; an absent folder setting becomes
// dataDirectory, other absent or unreadable values leave the fields as they are.
void LoadProgramSettings(QSettings& settings, SSettings& s, const QString& dataDirectory);
// Sets the three values (the settings object writes them).
void PutProgramSettings(QSettings& settings, const SSettings& s);
