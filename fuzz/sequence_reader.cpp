// Sequence files: any bytes parse without a fault; every entry names a
// member that exists, plays at least once, and there is at most one entry
// per three tokens, and never more than a sequence holds; a member that is
// a sequence or plays more often than the instrument takes is found and named.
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
    // A sequence the instrument would take names no sequence and no count
    // beyond what it plays; one it would not take says which member.
    const QString fault = SequenceMembersFault(files);
    bool faulty = false;
    for (const SFileInSeq& f : files)
        faulty = faulty || f.FileName.endsWith(QLatin1String(".seq"), Qt::CaseInsensitive) ||
                 f.Replays > kMaxSequenceReplays;
    if (faulty == fault.isEmpty())
        std::abort();
    if (faulty) {
        bool named = false;
        for (const SFileInSeq& f : files)
            named = named || fault.startsWith(f.FileName + QLatin1Char('\n'));
        if (!named)
            std::abort();
    }
    return 0;
}
