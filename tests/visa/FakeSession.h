// A session with a scripted reply and recorded writes, for the engines the
// base class builds on Read and Write.
#pragma once

#include "BaseSession.h"

#include <string>
#include <vector>

namespace visatest {

class FakeSession : public qevisa::CBaseSession {
public:
    std::string reply;                 // bytes still to be read
    bool termChar = false;             // VI_ATTR_TERMCHAR_EN
    ViStatus writeStatus = VI_SUCCESS; // what every write answers
    std::vector<std::string> writes;   // every Write call's bytes
    int reads = 0;

    std::string Written() const;

    ViStatus GetAttribute(ViAttr attr, void* value) override;
    ViStatus Read(ViByte* buf, ViUInt32 count, ViUInt32* retCount) override;
    ViStatus Write(const ViByte* buf, ViUInt32 count, ViUInt32* retCount) override;

    // Variadic front doors like the exported functions.
    ViStatus Printf(const char* format, ...);
    ViStatus Scanf(const char* format, ...);
    ViStatus Queryf(const char* writeFormat, const char* readFormat, ...);
};

} // namespace visatest
