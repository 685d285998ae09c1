// USB session kinds: CSessionUSB (USB through the FTDI library, class not
// INSTR) and CSessionUSBTMC (USB Test and Measurement Class). Their transports
// land later; until then opening one answers VI_ERROR_NIMPL_OPER.
#pragma once

#include "BaseSession.h"

namespace qevisa {

class CSessionUSB : public CBaseSession {};
class CSessionUSBTMC : public CBaseSession {};

} // namespace qevisa
