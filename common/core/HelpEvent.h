#pragma once
// The application's help event: one closure for the whole program that a help
// manager installs. F1 in a window that has no F1 command of its own asks it
// for the help context of the focused widget, or of its nearest parent that
// has one (the "helpContext" property).
#include <cstdint>
#include <functional>

class QObject;

namespace Torvel {

// Help commands handed to the event.
constexpr uint16_t HELP_CONTEXT = 1;
constexpr uint16_t HELP_QUIT = 2;
constexpr uint16_t HELP_CONTEXTPOPUP = 8;

// command, data (the context number) and the flag that tells the
// application to go on with its own help; true when the event handled it.
using HelpEvent = std::function<bool(uint16_t command, intptr_t data, bool& callHelp)>;

HelpEvent ApplicationHelpEvent();
// Installs the event; the first call also starts watching F1.
void SetApplicationHelpEvent(HelpEvent event);
// The help context of the object or its nearest parent with one; 0 when none.
int HelpContextOf(const QObject* object);

} // namespace Torvel
