#pragma once
// The desktop shortcut of an address: a desktop entry file that starts the
// running program with a scheme name and the address. Arguments are quoted
// by the desktop entry rules, so no text of the address book or of the
// network becomes part of another command.
#include <QString>

// The user's desktop folder.
QString DesktopFolder();
// One argument of an Exec key: quoted when it holds a reserved character,
// '"', '`', '$' and '\' escaped inside the quotes, '%' doubled.
QString DesktopExecArgument(const QString& argument);
// A desktop entry value: '\', line feeds, tabs and carriage returns escaped.
QString DesktopEntryValue(const QString& value);
// The whole entry: the program with the scheme name and " /" + host as
// its arguments, in the program's folder, named by the description, with
// the icon (a theme icon name or a file).
QString DesktopEntryText(const QString& program, const QString& description, const QString& title,
                         const QString& schemeName, const QString& host, const QString& icon);
// The shortcut's icon: the application's own when it has a named one, else
// the desktop's icon for a program (programs here carry no icons of their own).
QString DesktopIconName();
// The shortcut's file name for a description: '/' made '_', line feeds,
// tabs and other control characters made blanks.
QString DesktopShortcutFileName(const QString& description);
// Writes "<file name of the description>.desktop" into the folder for the
// running program; the path written, or empty when nothing was written,
// failure (may be null) then getting the line that names the file (or the
// folder) and why.
[[nodiscard]] QString WriteDesktopShortcut(const QString& folder, const QString& description,
                                           const QString& schemeName, const QString& host,
                                           QString* failure = nullptr);
