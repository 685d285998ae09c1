// Fuzz target: the simulated generator's message framing and command parser.
// The first byte chooses where the input is cut in two, so that blocks and
// lines also arrive split.
#include "Instrument.h"
#include "MessageFramer.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const size_t cut = data[0] % size;
    const char* bytes = reinterpret_cast<const char*>(data + 1);
    const size_t n = size - 1;
    p9ksim::MessageFramer framer(1 << 16, 1 << 16);
    p9ksim::Instrument instrument(1 << 16);
    std::vector<p9ksim::Message> messages;
    framer.Feed(bytes, cut < n ? cut : n, messages);
    if (cut < n)
        framer.Feed(bytes + cut, n - cut, messages);
    // A few messages an input: each runs through the whole command table.
    if (messages.size() > 16)
        messages.erase(messages.begin() + 16, messages.end());
    for (p9ksim::Message& m : messages) {
        (void)m.LogText();
        instrument.Execute(m);
    }
    return 0;
}
