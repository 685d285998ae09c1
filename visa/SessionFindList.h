// Session kind CSessionFindList: the result of viFindRsrc; its search lands with the find lists.
// Until then opening it answers VI_ERROR_NIMPL_OPER from the base class.
#pragma once

#include "BaseSession.h"

namespace qevisa {

class CSessionFindList : public CBaseSession {};

} // namespace qevisa
