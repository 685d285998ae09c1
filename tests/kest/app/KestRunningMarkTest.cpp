// The control program as the operator starts it: while it runs it holds its
// running mark in the user's runtime folder, and a second copy still starts.
#include "KestProgramEnvironment.h"
#include "TestFiles.h"
#include "TestPaths.h"

#include <QFile>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

TEST(KestRunningMark, HeldWhileRunningAndASecondCopyIsNotRefused) {
    p9ktest::TempFolder home, runtime;
    const QProcessEnvironment env = p9ktest::KestProgramEnvironment(home, runtime);
    const QString program = QString::fromUtf8(P9K_BIN_DIR) + QStringLiteral("/Kest.dat");
    const QString mark = QString::fromStdString(runtime.File("Global_TorvelKest.lock"));

    // The first copy stays until it is ended; the second leaves on its own.
    QProcess first, second;
    for (QProcess* p : {&first, &second})
        p->setProcessEnvironment(env);
    first.start(program, {QStringLiteral("--quit-after"), QStringLiteral("60000")});
    ASSERT_TRUE(first.waitForStarted(10000));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return QFile::exists(mark) && !p9ktest::LockIsFree(mark.toStdString()); }, 20000));

    second.start(program, {QStringLiteral("--quit-after"), QStringLiteral("0")});
    ASSERT_TRUE(second.waitForFinished(30000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
    EXPECT_EQ(first.state(), QProcess::Running);
    EXPECT_FALSE(p9ktest::LockIsFree(mark.toStdString())); // still the first copy's

    first.terminate();
    ASSERT_TRUE(first.waitForFinished(30000));
    EXPECT_TRUE(p9ktest::LockIsFree(mark.toStdString())); // the mark goes with its process
}
