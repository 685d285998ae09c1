// A test that answers a prompt with the real dialog the prompt carries: the
// dialog is put on the screen as the program would show it, so the mouse
// and the keys reach it.
#pragma once

#include <QApplication>
#include <QDialog>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace p9ktest {

// The dialog as a Form, shown and exposed; null, with a failure, when the
// prompt carries no such dialog.
template <class Form> Form* ShownDialog(QDialog* dialog) {
    auto* form = qobject_cast<Form*>(dialog);
    EXPECT_NE(form, nullptr) << "the prompt carries no " << Form::staticMetaObject.className();
    if (!form)
        return nullptr;
    form->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(form));
    return form;
}

} // namespace p9ktest

namespace p9ktest {

// The modal dialog of type Form the program has put up, once it is shown;
// null when none came within `ms` milliseconds.
template <class Form> Form* ActiveModal(int ms = 5000) {
    Form* form = nullptr;
    (void)QTest::qWaitFor(
        [&] {
            form = qobject_cast<Form*>(QApplication::activeModalWidget());
            return form && form->isVisible();
        },
        ms);
    return form && form->isVisible() ? form : nullptr;
}

// Runs `open`, which puts up a modal dialog of type Form and returns once
// it is gone; `look` is given the dialog while it is up, and the dialog is
// closed after it. Fails when no such dialog came.
template <class Form, class Open, class Look> void LookAtModal(Open open, Look look) {
    bool seen = false;
    QTimer::singleShot(0, [&] {
        Form* form = ActiveModal<Form>();
        ASSERT_NE(form, nullptr) << "no " << Form::staticMetaObject.className() << " came up";
        const auto close = qScopeGuard([&] { form->reject(); });
        look(form);
        seen = true;
    });
    open();
    EXPECT_TRUE(seen);
}

} // namespace p9ktest
