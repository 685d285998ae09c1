#include "superuser/PasswordEdit.h"

#include "superuser/PasswordFieldStyle.h"

#include <QObject>

namespace {

// A line edit records every character typed or removed for undo, and that
// record outlives any wipe of the text. A password field keeps none: after
// each change the record is dropped (setting the same text starts a fresh
// one) and the cursor and selection are put back where they were.
void ForgetEdits(QLineEdit* e) {
    const int cursor = e->cursorPosition();
    const int start = e->selectionStart();
    const int length = e->selectionLength();
    e->setText(e->text());
    if (start >= 0 && length > 0) {
        if (cursor == start)
            e->setSelection(start + length, -length);
        else
            e->setSelection(start, length);
    } else {
        e->setCursorPosition(cursor);
    }
}

} // namespace

QLineEdit* MakePasswordEdit(QWidget* parent) {
    auto* e = new QLineEdit(parent);
    e->setEchoMode(QLineEdit::Password);
    TPasswordFieldStyle::Apply(e);
    QObject::connect(e, &QLineEdit::textChanged, e, [e] { ForgetEdits(e); });
    return e;
}
