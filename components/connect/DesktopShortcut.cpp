/*
 * Builds the text of a freedesktop desktop entry that starts this program with a scheme name and a
 * host, and writes it into a folder. Two layers of escaping are involved: DesktopExecArgument
 * quotes each argument of the command, then DesktopEntryValue escapes the whole value for the
 * file. WriteDesktopShortcut joins the parts and returns the path, or an empty string with the
 * reason in failure.
 */
#include "connect/DesktopShortcut.h"

#include "core/AtomicFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QStandardPaths>
#include <cerrno>

// Qt returns an empty string when it cannot determine the folder; WriteDesktopShortcut reports
// that as a failure.
QString DesktopFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
}

QString DesktopExecArgument(const QString& argument) {
    static const QString kReserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    // An empty argument is quoted too, as it would otherwise vanish from the command line.
    bool quote = argument.isEmpty();
    for (QChar c : argument)
        quote = quote || kReserved.contains(c);
    QString out;
    if (quote)
        out += QLatin1Char('"');
    for (QChar c : argument) {
        // Inside double quotes these four still have a meaning of their own and need a backslash.
        if (quote && (c == u'"' || c == u'`' || c == u'$' || c == u'\\'))
            out += QLatin1Char('\\');
        // A single percent sign starts a field code in Exec, so it is doubled whether or not the
        // argument is quoted.
        if (c == u'%')
            out += QLatin1Char('%');
        out += c;
    }
    if (quote)
        out += QLatin1Char('"');
    return out;
}

QString DesktopEntryValue(const QString& value) {
    QString out;
    for (QChar c : value) {
        // A raw line break would end the value and start a new line of the entry, so it is written
        // as an escape. Other control characters become spaces.
        if (c == u'\\')
            out += QStringLiteral("\\\\");
        else if (c == u'\n')
            out += QStringLiteral("\\n");
        else if (c == u'\t')
            out += QStringLiteral("\\t");
        else if (c == u'\r')
            out += QStringLiteral("\\r");
        else if (c.unicode() < 0x20)
            out += QLatin1Char(' ');
        else
            out += c;
    }
    return out;
}

QString DesktopEntryText(const QString& program, const QString& description, const QString& title,
                         const QString& schemeName, const QString& host, const QString& icon) {
    // The slash is joined to the host before quoting, so that both end up inside the same
    // argument.
    const QString exec = DesktopExecArgument(program) + QLatin1Char(' ') + DesktopExecArgument(schemeName) +
                         QLatin1Char(' ') + DesktopExecArgument(QLatin1Char('/') + host);
    QString text = QStringLiteral("[Desktop Entry]\nType=Application\nVersion=1.0\n");
    text += QStringLiteral("Name=") + DesktopEntryValue(description.isEmpty() ? host : description) +
            QLatin1Char('\n');
    if (!title.isEmpty())
        text += QStringLiteral("Comment=") + DesktopEntryValue(title) + QLatin1Char('\n');
    // The second layer comes after the quoting: the argument a$b is first "a\$b" and stands in the
    // file as "a\\$b".
    text += QStringLiteral("Exec=") + DesktopEntryValue(exec) + QLatin1Char('\n');
    if (!icon.isEmpty())
        text += QStringLiteral("Icon=") + DesktopEntryValue(icon) + QLatin1Char('\n');
    text +=
        QStringLiteral("Path=") + DesktopEntryValue(QFileInfo(program).absolutePath()) + QLatin1Char('\n');
    text += QStringLiteral("Terminal=false\n");
    return text;
}

QString DesktopIconName() {
    // The name is empty for an icon that did not come from a theme, and then a generic one is
    // used.
    const QString own = QGuiApplication::windowIcon().name();
    return own.isEmpty() ? QStringLiteral("application-x-executable") : own;
}

QString DesktopShortcutFileName(const QString& description) {
    QString name = description;
    // A slash would be taken as a folder separator: "a/b" becomes "a_b".
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    for (QChar& c : name)
        if (c.category() == QChar::Other_Control)
            c = QLatin1Char(' ');
    return name;
}

QString WriteDesktopShortcut(const QString& folder, const QString& description, const QString& schemeName,
                             const QString& host, QString* failure) {
    const QString fileName = DesktopShortcutFileName(description) + QStringLiteral(".desktop");
    if (folder.isEmpty() || !QDir().mkpath(folder)) {
        // Saved first, because later calls may change errno. An empty folder involves no system
        // error, so 0 is passed for it together with the file name.
        const int err = errno;
        if (failure)
            *failure =
                Torvel::FileFailureText(folder.isEmpty() ? 0 : err, folder.isEmpty() ? fileName : folder);
        return QString();
    }
    // The path depends on folder and description alone, so two hosts with the same description
    // share one file.
    const QString path = QDir(folder).filePath(fileName);
    const QString text =
        DesktopEntryText(QCoreApplication::applicationFilePath(), description,
                         QGuiApplication::applicationDisplayName(), schemeName, host, DesktopIconName());
    QString failed;
    if (Torvel::WriteFileAtomic(path, text.toStdString(), {}, &failed) != 0) {
        const int err = errno;
        // The writer may name the file it failed on; if it does not, the shortcut's own path is
        // reported.
        if (failure)
            *failure = Torvel::FileFailureText(err, failed.isEmpty() ? path : failed);
        return QString();
    }
    return path;
}
