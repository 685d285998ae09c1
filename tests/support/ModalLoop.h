// A test that runs a modal dialog's loop itself: a fault that leaves the
// dialog open fails the test with a message after a bounded wait instead of
// blocking the test program until the test runner's limit.
#pragma once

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

} // namespace p9ktest
