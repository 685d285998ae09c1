// Baud rates on a termios port: the standard rates through the classic
// speed codes, any other rate through termios2 (BOTHER).
#pragma once

#include <termios.h>

namespace qevisa {

// The speed code of a standard rate, or 0 when the rate has none.
speed_t StandardSpeedCode(unsigned baud);
// Sets an arbitrary rate on the open port; false when the driver refuses it.
[[nodiscard]] bool SetCustomBaud(int fd, unsigned baud);

} // namespace qevisa
