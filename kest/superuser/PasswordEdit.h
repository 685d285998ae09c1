#pragma once
// The password edits of the superuser dialogs: each character echoes "*".
#include <QLineEdit>

// Modal result that shows a password dialog again.
constexpr int kPasswordRetry = 4;

QLineEdit* MakePasswordEdit(QWidget* parent);
