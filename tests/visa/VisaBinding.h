// The built VISA library bound through the exported C interface, once per
// test program: as installed, in fakes/home with the fake soft-instrument
// and dictionary libraries beside it (the folder it looks in first).
#pragma once

#include "visa/DynamicVisa.h"

namespace visatest {

DynamicVisa& Visa();
// The default resource manager's handle of the bound library.
ViSession DefaultRM();

} // namespace visatest
