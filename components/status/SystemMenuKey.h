#pragma once
// The desktop's menu key: Super_L pressed and, 100 ms later, released
// through the X test extension, as a desktop opens its menu on the system
// key. Without an X display nothing is sent.
#include <QString>

// Through the application's own X display; false (nothing sent) when the
// application has none (another window system, or none at all).
[[nodiscard]] bool PressSystemMenuKey();
// Through a connection of its own to the X display of that name (":1" ...),
// kept until the key is released; false when it cannot be opened or has no
// test extension or no Super_L key.
[[nodiscard]] bool PressSystemMenuKeyOnDisplay(const QString& displayName);
