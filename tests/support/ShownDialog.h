// A test that answers a prompt with the real dialog the prompt carries: the
// dialog is put on the screen as the program would show it, so the mouse
// and the keys reach it.
#pragma once

#include <QDialog>
#include <QTest>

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
