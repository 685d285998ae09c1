// Session kind CSessionGPIB: a GPIB instrument (GPIB INSTR); its transport lands later.
// Until then opening it answers VI_ERROR_NIMPL_OPER from the base class.
#pragma once

#include "BaseSession.h"

namespace qevisa {

class CSessionGPIB : public CBaseSession {};

} // namespace qevisa
