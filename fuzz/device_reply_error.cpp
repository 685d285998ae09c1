// Error-queue entries, their form and the no-error test.
#include "device/SCPIReply.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string reply(reinterpret_cast<const char*>(data), size);
    SSCPIError entry;
    if (scpi::ParseErrorEntry(reply, &entry) && entry.Text.size() > static_cast<qsizetype>(reply.size()))
        __builtin_trap();
    // Every reply that is the no-error reply is an entry in form.
    if (scpi::IsNoErrorReply(reply) && !scpi::IsErrorQueueReply(reply))
        __builtin_trap();
    return 0;
}
