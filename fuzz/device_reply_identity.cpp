// The identity reply split into serial number and model, and the serial's
// check before it goes into a command.
#include "device/SCPIReply.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string reply(reinterpret_cast<const char*>(data), size);
    std::string serial, model;
    scpi::SplitIdentity(reply, &serial, &model);
    if (serial.size() > reply.size() || model.size() > reply.size())
        __builtin_trap();
    // A serial let through never ends the command or opens a string there.
    if (scpi::IsPlainSerial(serial) &&
        serial.find_first_of(std::string(";\"'\r\n\0", 6)) != std::string::npos)
        __builtin_trap();
    return 0;
}
