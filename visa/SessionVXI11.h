// Session kind CSessionVXI11: a VXI-11 instrument (TCPIP INSTR); its transport lands later.
// Until then opening it answers VI_ERROR_NIMPL_OPER from the base class.
#pragma once

#include "BaseSession.h"

namespace qevisa {

class CSessionVXI11 : public CBaseSession {};

} // namespace qevisa
