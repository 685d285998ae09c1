// A test that runs a modal dialog's loop itself: a fault that leaves the
// dialog open fails the test with a message after a bounded wait instead of
// blocking the test program until the test runner's limit.
#pragma once

#include <QCoreApplication>
#include <QDialog>
#include <QPointer>
#include <QTimer>

#include <gtest/gtest.h>

namespace p9ktest {

// What ExecBounded returns for a dialog it had to close itself.
inline constexpr int kModalLeftOpen = -1000;

// Runs the dialog modally; when it is still open after `ms` milliseconds
// the test fails naming it, and the dialog is closed with kModalLeftOpen.
inline int ExecBounded(QDialog* dialog, int ms = 30000) {
    QPointer<QDialog> guarded(dialog);
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, [guarded, ms] {
        if (!guarded || !guarded->isVisible())
            return;
        ADD_FAILURE() << "the modal dialog " << guarded->metaObject()->className() << " \""
                      << guarded->windowTitle().toStdString() << "\" was still open after " << ms
                      << " ms; the test closed it";
        guarded->done(kModalLeftOpen);
    });
    limit.start(ms);
    return dialog->exec();
}

// What ExecApplicationBounded returns for a loop it had to end itself.
inline constexpr int kLoopLeftRunning = -1001;

// Runs the application's own message loop; when it has not ended after `ms`
// milliseconds the test fails and the loop is ended with kLoopLeftRunning.
// The limit lives only as long as the call: a timer left behind would tell
// the application to quit in a later test, whose modal loops would then all
// return at once.
inline int ExecApplicationBounded(int ms = 10000) {
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, [ms] {
        ADD_FAILURE() << "the application's message loop was still running after " << ms
                      << " ms; the test ended it";
        QCoreApplication::exit(kLoopLeftRunning);
    });
    limit.start(ms);
    return QCoreApplication::exec();
}

} // namespace p9ktest
