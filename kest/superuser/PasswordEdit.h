#pragma once
// The password edits of the superuser dialogs: each character echoes "*",
// and no undo record keeps what was typed.
#include <QLineEdit>

// Modal result that shows a password dialog again.
constexpr int kPasswordRetry = 4;

QLineEdit* MakePasswordEdit(QWidget* parent);
