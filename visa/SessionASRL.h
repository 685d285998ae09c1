// Session kind CSessionASRL: a serial port; its transport lands later.
// Until then opening it answers VI_ERROR_NIMPL_OPER from the base class.
#pragma once

#include "BaseSession.h"

namespace qevisa {

class CSessionASRL : public CBaseSession {};

} // namespace qevisa
