/*
 * Checks the making of temporary files and the placing of 8-bit text on the clipboard. The file
 * tests point TMPDIR at a folder of their choice, make their calls, and put the saved value back
 * before the first check on the results, because a failed ASSERT leaves the test at once.
 */
#include "text/TempFileName.h"
#include "text/TextClipboard.h"

#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(MakeTempFileName, CreatesUniqueEmptyFilesInTheTempFolder) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray savedTmp = qgetenv("TMPDIR");
    qputenv("TMPDIR", dir.path().toUtf8());
    const QString a = MakeTempFileName(QStringLiteral("mxdata"));
    const QString b = MakeTempFileName(QStringLiteral("mxd"));
    // A prefix holding a path must not lead out of the folder; the absolutePath check below would
    // show it.
    const QString c = MakeTempFileName(QStringLiteral("../"));
    qputenv("TMPDIR", savedTmp);
    for (const QString& name : {a, b, c}) {
        ASSERT_FALSE(name.isEmpty());
        const QFileInfo fi(name);
        EXPECT_TRUE(fi.exists()) << name.toStdString();
        EXPECT_EQ(fi.size(), 0);
        EXPECT_EQ(fi.absolutePath(), QFileInfo(dir.path()).absoluteFilePath()) << name.toStdString();
        EXPECT_TRUE(fi.fileName().endsWith(QLatin1String(".tmp")));
    }
    // Only the first three characters of the prefix "mxdata" are looked for.
    EXPECT_TRUE(QFileInfo(a).fileName().startsWith(QLatin1String("mxd")));
    EXPECT_NE(QFileInfo(a).fileName().mid(3, 6), QStringLiteral("data"));
    EXPECT_NE(a, b);
}

TEST(MakeTempFileName, EmptyWhenTheFolderCannotTakeAFile) {
    const QByteArray savedTmp = qgetenv("TMPDIR");
    // The parent folder is missing too, so no file can be created.
    qputenv("TMPDIR", "/nonexistent-folder-for-test/x");
    const QString name = MakeTempFileName(QStringLiteral("mcm"));
    qputenv("TMPDIR", savedTmp);
    EXPECT_TRUE(name.isEmpty()) << name.toStdString();
}

TEST(CopyTextToClipboard, PlacesTheTextReadAsCodePage1251) {
    EXPECT_FALSE(CopyTextToClipboard(nullptr));
    ASSERT_TRUE(CopyTextToClipboard("\xcf\xf0\xe8\xe2\xe5\xf2 1,5"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8("Привет 1,5"));
}

} // namespace
