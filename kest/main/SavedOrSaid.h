#pragma once
// A text file the operator saves from the window (a list, a catalogue):
// written beside the target and renamed over it, so a failed save leaves
// the old file whole. A failure is said in a box: the given first line,
// then what the save failed on (the file, its folder or a lock file) and why.
#include "core/AtomicFile.h"
#include "core/KelMessageBox.h"
#include "core/Translate.h"

#include <QChar>
#include <QString>
#include <QWidget>
#include <cerrno>
#include <string>

// True when the text was written to path.
inline bool SavedOrSaid(QWidget* owner, const QString& path, const std::string& text,
                        const QString& failure) {
    QString failed = path;
    if (Torvel::WriteFileAtomic(path, text, {}, &failed) == 0)
        return true;
    const int err = errno;
    KelMessageBox(
        owner, failure + QLatin1Char('\n') + Torvel::FileFailureText(err, failed.isEmpty() ? path : failed),
        _("Ошибка"), MB_OK | MB_ICONERROR);
    return false;
}
