// Sequence files: any bytes parse without a fault; every entry names a
// member that exists, plays at least once, and there is at most one entry
// per three tokens, and never more than a sequence holds.
#include "waveforms/WaveFormReader.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray text(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    // A member "exists" when its name has an even length.
    const auto exists = [](const QString& path) { return path.size() % 2 == 0; };
    std::vector<SFileInSeq> files;
    const bool taken = ParseSequenceText(text, QStringLiteral("/seq"), exists, files);
    // No more members than a sequence holds; a refused text adds none.
    if (files.size() > size_t(kMaxSequenceMembers) || (!taken && !files.empty()))
        std::abort();
    qsizetype tokens = 0;
    bool inToken = false;
    for (char c : text) {
        const bool separator = c == ';' || c == '\r' || c == '\n';
        if (!separator && !inToken)
            ++tokens;
        inToken = !separator;
    }
    if (qsizetype(files.size()) > (tokens + 2) / 3)
        std::abort();
    for (const SFileInSeq& f : files)
        if (f.Replays < 1 || !exists(f.FileName))
            std::abort();
    return 0;
}
