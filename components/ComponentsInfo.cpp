#include "ComponentsInfo.h"

const char* TorvelComponentsName() { return "TorvelComponents"; }
