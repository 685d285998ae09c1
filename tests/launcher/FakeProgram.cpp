/*
 * Writes a recording shell script, reads back its record, and copies files with an added version
 * section. The script and RecordedArguments share one format: NUL ends each field in the ".args"
 * file.
 */
#include "FakeProgram.h"

#include "TestFiles.h"

#include <QFile>
#include <gtest/gtest.h>

namespace launchertest {

bool WriteFakeProgram(const QString& path, bool executable) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // The shell expands $0 when the script runs, so the record lands beside whatever path it was
    // started by.
    f.write("#!/bin/sh\n"
            "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"$0.args.tmp\"\n"
            "mv \"$0.args.tmp\" \"$0.args\"\n");
    f.close();
    QFile::Permissions p = QFile::ReadOwner | QFile::WriteOwner;
    if (executable)
        p |= QFile::ExeOwner;
    return f.setPermissions(p);
}

std::optional<QStringList> RecordedArguments(const QString& path) {
    QFile f(path + QStringLiteral(".args"));
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    QStringList args;
    const QByteArray bytes = f.readAll();
    qsizetype start = 0;
    // Splitting at terminators keeps empty arguments: "a\0\0" gives "a" and "". An empty file
    // gives an empty list, not nullopt.
    for (qsizetype i = 0; i < bytes.size(); ++i)
        if (bytes[i] == '\0') {
            args << QString::fromUtf8(bytes.mid(start, i - start));
            start = i + 1;
        }
    return args;
}

QString CopyWithVersionBlock(const QString& source, const QString& target, const QString& block) {
    const std::string blockFile = target.toStdString() + ".block";
    p9ktest::WriteFile(blockFile, block.toStdString());
    const std::string cmd = "objcopy --add-section .p9k_version=" + p9ktest::ShellQuote(blockFile) + " " +
                            p9ktest::ShellQuote(source.toStdString()) + " " +
                            p9ktest::ShellQuote(target.toStdString()) + " 2>&1";
    std::string out;
    // A failed expectation does not return, so the block file is still removed and target
    // returned.
    EXPECT_EQ(p9ktest::RunCommand(cmd, &out), 0) << out;
    QFile::remove(QString::fromStdString(blockFile));
    return target;
}

} // namespace launchertest
