// The instrument's waveform-memory reply ("<used>,<free>,..."): any text
// gives two counts without an overflow, and a reply that starts with a comma
// has no used bytes, so its total is its free bytes.
#include "waveforms/WaveCatalogue.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString reply =
        QString::fromLatin1(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    long long total = -1, free = -1;
    ParseWaveMemoryReply(reply, total, free);
    if (free <= -9000000000000000000LL || free >= 9000000000000000000LL)
        __builtin_trap();
    if (reply.startsWith(QLatin1Char(',')) && total != free)
        __builtin_trap();
    return 0;
}
