#pragma once
// The message boxes and file dialogs the default prompt handler shows, made
// in the program's look: the theme layer installs the look every such window
// takes as it is made, so it follows the colour theme as the program's
// windows do.
#include "core/PromptHook.h"

#include <QMessageBox>
#include <functional>
#include <memory>

namespace Torvel {

using WindowLook = std::function<void(QWidget* window)>;

// Installs the look (an empty one leaves boxes in the platform's look).
void SetMessageBoxLook(WindowLook look);
// Gives a window the prompt handler makes (a file dialog, the folder
// browser) the installed look.
void ApplyWindowLook(QWidget* window);
// The box for a message request, made but not run: its icon, text,
// caption, buttons (each holding its identifier in the property
// "promptButton") and default button, in the installed look.
std::unique_ptr<QMessageBox> MakeMessageBox(const PromptRequest& request);
// Gives a box made elsewhere (Qt's file dialog asks its own questions) the
// installed look and the program's picture for its icon, before it is shown.
void ApplyBoxLook(QMessageBox* box);

} // namespace Torvel
