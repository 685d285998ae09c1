// Error-queue entries and the no-error test.
#include "device/SCPIReply.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string reply(reinterpret_cast<const char*>(data), size);
    SSCPIError entry;
    if (scpi::ParseErrorEntry(reply, &entry) && entry.Text.size() > static_cast<qsizetype>(reply.size()))
        __builtin_trap();
    scpi::IsNoErrorReply(reply);
    return 0;
}
