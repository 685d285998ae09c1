/*
 * Loads the library once, on the first Visa() call, and hands out its resource manager's handle.
 */
#include "VisaBinding.h"

#include "TestPaths.h"

#include <string>

namespace visatest {

DynamicVisa& Visa() {
    static DynamicVisa visa((std::string(P9K_FAKES_DIR) + "/home/libqevisa32.so").c_str());
    return visa;
}

ViSession DefaultRM() {
    ViSession rm = 0;
    Visa().viOpenDefaultRM(&rm);
    return rm;
}

} // namespace visatest
