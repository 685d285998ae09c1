#pragma once
// The password edits of the superuser dialogs: each character echoes "*",
// no undo record keeps what was typed, and the editing menu gives out none
// of the text (its cut and copy are off).
#include <QLineEdit>

// Modal result that shows a password dialog again.
constexpr int kPasswordRetry = 4;

QLineEdit* MakePasswordEdit(QWidget* parent);
