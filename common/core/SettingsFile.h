#pragma once
// A change of a program's per-user INI settings file, saved the way every
// other file of the system is (WriteFileAtomic): a file its owner made
// read-only is refused, an existing file keeps its permissions and group,
// a symbolic link is written through. QSettings alone would write a
// temporary file of its own and rename it over the target, whatever the
// target's permissions.
#include <QString>
#include <functional>

class QSettings;

namespace Torvel {

// The most bytes of a settings file that a change reads: a larger one is
// not taken apart and written back, it stays as it is (EFBIG).
constexpr size_t kSettingsFileMaxBytes = size_t(1) << 20;

// Applies change to the settings of organization and application, the
// file QSettings(IniFormat, UserScope, organization, application) writes,
// and saves the result. 0 when saved; -1 with errno when not, the file then
// untouched and failedPath (may be null) naming what failed (the file, its
// folder or a lock file).
[[nodiscard]] int ChangeUserSettings(const QString& organization, const QString& application,
                                     const std::function<void(QSettings&)>& change,
                                     QString* failedPath = nullptr);

} // namespace Torvel
