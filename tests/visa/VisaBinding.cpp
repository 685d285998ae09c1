#include "VisaBinding.h"

namespace visatest {

DynamicVisa& Visa() {
    static DynamicVisa visa("qevisa32.dll");
    return visa;
}

ViSession DefaultRM() {
    ViSession rm = 0;
    Visa().viOpenDefaultRM(&rm);
    return rm;
}

} // namespace visatest
