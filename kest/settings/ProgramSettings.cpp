/*
 * Copies the program's settings between an SSettings and the group "Settings" of a QSettings
 * object, closing the group again so that the caller's own group is current afterwards.
 */
#include "settings/ProgramSettings.h"

#include <QSettings>

void LoadProgramSettings(QSettings& settings, SSettings& s, const QString& dataDirectory) {
    settings.beginGroup(QStringLiteral("Settings"));
    const QVariant dir = settings.value(QStringLiteral("DataDirectory"));
    // Only a missing key takes the default; a folder stored as empty text stays empty.
    s.DataDirectory = dir.isValid() ? dir.toString() : dataDirectory;
    bool ok = false;
    const int theme = settings.value(QStringLiteral("KestTheme")).toInt(&ok);
    // A missing key or text that is no number clears ok, and the theme already in s stays.
    if (ok)
        s.KestTheme = theme;
    // Written as 0 or 1; a "true" or "false" written by hand reads as well.
    const QVariant notice = settings.value(QStringLiteral("CarrierFreqNotification"));
    // Numbers are tried first: "0" is off and "2" is on. " TRUE " fails here and is matched as
    // text below.
    const int number = notice.toInt(&ok);
    if (ok)
        s.CarrierFreqNotification = number != 0;
    else if (const QString text = notice.toString().trimmed().toLower(); text == u"true" || text == u"false")
        s.CarrierFreqNotification = text == u"true";
    settings.endGroup();
}

void PutProgramSettings(QSettings& settings, const SSettings& s) {
    settings.beginGroup(QStringLiteral("Settings"));
    settings.setValue(QStringLiteral("DataDirectory"), s.DataDirectory);
    settings.setValue(QStringLiteral("KestTheme"), s.KestTheme);
    settings.setValue(QStringLiteral("CarrierFreqNotification"), s.CarrierFreqNotification ? 1 : 0);
    settings.endGroup();
}
