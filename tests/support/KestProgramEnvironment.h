#pragma once
// The environment Kest.dat runs in as a test starts it: offscreen, with a
// home and a runtime folder of the test's own (nothing stored is read, the
// running mark lies in the runtime folder).
#include "TestFiles.h"

#include <QProcessEnvironment>
#include <QString>
#include <sys/stat.h>

namespace p9ktest {

inline QProcessEnvironment KestProgramEnvironment(const TempFolder& home, const TempFolder& runtime) {
    ::chmod(runtime.Path().c_str(), 0700);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("HOME"), QString::fromStdString(home.Path()));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromStdString(home.File(".config")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString(runtime.Path()));
    return env;
}

} // namespace p9ktest
