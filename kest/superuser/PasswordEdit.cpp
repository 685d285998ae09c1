#include "superuser/PasswordEdit.h"

QLineEdit* MakePasswordEdit(QWidget* parent) {
    auto* e = new QLineEdit(parent);
    e->setEchoMode(QLineEdit::Password);
    e->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));
    e->setContextMenuPolicy(Qt::NoContextMenu);
    return e;
}
