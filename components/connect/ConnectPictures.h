#pragma once
// Pictures of the connection dialog the platform style has only as small
// bitmaps (a computer, a network drive, a desktop, failure and success),
// drawn at the requested size in logical pixels for the sharpest screen, so
// that they stay sharp at any scale instead of being blown up.
#include <QPixmap>

enum class EConnectPicture { Computer, NetworkDrive, Desktop, Failure, Success };

QPixmap ConnectPicture(EConnectPicture what, int size);
