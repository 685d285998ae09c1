#pragma once
// A stand-in for the control program: a shell script that records the
// arguments it was started with (one NUL-terminated field each) in
// "<its path>.args", written whole by a rename so a reader never sees half.
#include <QString>
#include <QStringList>
#include <optional>

namespace launchertest {

// Writes the script at path (executable unless executable is false).
bool WriteFakeProgram(const QString& path, bool executable = true);
// The recorded arguments of the script at path; nothing while it has not run.
std::optional<QStringList> RecordedArguments(const QString& path);
// Copies a file with its own name into the folder and gives it the version
// block text (objcopy), so it carries a version as a built program does.
QString CopyWithVersionBlock(const QString& source, const QString& target, const QString& block);

} // namespace launchertest
