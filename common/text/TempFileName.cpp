#include "text/TempFileName.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <cstdlib>
#include <unistd.h>

QString MakeTempFileName(const QString& prefix) {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    if (folder.isEmpty() || !QDir(folder).exists())
        return QString();
    folder = QDir(folder).absolutePath();
    // Only the prefix's first three characters name the file; a separator in
    // them must not lead outside the folder.
    QString head = prefix.left(3);
    head.replace(QLatin1Char('/'), QLatin1Char('_'));
    QByteArray pattern = QFile::encodeName(QDir(folder).filePath(head + QLatin1String("XXXXXX.tmp")));
    const int fd = mkstemps(pattern.data(), 4);
    if (fd < 0)
        return QString();
    ::close(fd);
    return QFile::decodeName(pattern);
}
