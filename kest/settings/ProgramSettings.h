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
// Writes the three values: false when the settings file could not be written.
bool SaveProgramSettings(QSettings& settings, const SSettings& s);
