/*
 * Checks and writes the lines of a sequence and shifts a member within its list, leaving the other
 * members in their relative order.
 */
#include "waveforms/SequenceFile.h"

#include "text/TextFunctions.h"
#include "waveforms/CatalogueFile.h"

#include <cstdlib>
#include <utility>

bool IsSequenceMemberPath(const QString& path) {
    return !path.contains(QLatin1Char(';')) && IsCatalogueTextPath(path);
}

std::string BuildSequenceText(const std::vector<SFileInSeq>& files) {
    std::string text;
    for (const SFileInSeq& f : files) {
        text += UtoA(f.FileName);
        text += ';' + std::to_string(f.Replays) + ';' + (f.Use ? "1" : "0") + "\r\n";
    }
    return text;
}

int MoveSequenceMember(std::vector<SFileInSeq>& files, int index, int delta) {
    if (index < 0 || index >= int(files.size()) || delta == 0)
        return 0;
    const int direction = delta > 0 ? 1 : -1;
    // Widened first, since the smallest int has no positive int counterpart.
    const long long steps = std::llabs(static_cast<long long>(delta));
    int d = 0;
    for (; d < steps; ++d) {
        const long long target = index + static_cast<long long>(direction) * (d + 1);
        if (target < 0 || target >= static_cast<long long>(files.size()))
            break;
        // After d exchanges the member sits at index + direction * d; with 4 files, index 1 and
        // delta 5 stop at 3 and give 2.
        std::swap(files[size_t(index + direction * d)], files[size_t(target)]);
    }
    return d;
}
