#pragma once
// A window's close asked for as a window manager asks it (WM_DELETE_WINDOW),
// from a connection of its own to the X server: the program sees the close
// of its frame, not a call.
#include <string>

// False when the display could not be opened or the request not sent.
bool RequestWindowClose(const std::string& display, unsigned long window);
