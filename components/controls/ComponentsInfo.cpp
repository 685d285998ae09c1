/*
 * Supplies the package name as a literal that is never freed.
 */
#include "controls/ComponentsInfo.h"

const char* TorvelComponentsName() { return "TorvelComponents"; }
