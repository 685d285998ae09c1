/*
 * Adds line breaks to very long lines for display and keeps their positions in an ascending list,
 * so that Text can leave them out again. Inserted and Deleted have to hear of each edit in order,
 * because they shift the positions behind it. Two stacks remember the breaks lost with a deletion
 * or an undone insertion, and PutBack restores them on undo or redo.
 */
#include "xmltext/LongLineBreaks.h"

#include <algorithm>

namespace {

bool IsLineEnd(char c) {
    return c == '\n' || c == '\r';
}

} // namespace

void CLongLineBreaks::Clear() {
    FBreaks.clear();
    FDeleted.clear();
    FUndoneInsertions.clear();
}

QByteArray CLongLineBreaks::Show(const QByteArray& text) {
    Clear();
    return Break(text, FBreaks);
}

QByteArray CLongLineBreaks::Break(const QByteArray& text, std::vector<std::ptrdiff_t>& breaks) {
    breaks.clear();
    const char* s = text.constData();
    const std::ptrdiff_t n = text.size();
    QByteArray out;
    // A cut after a '>' uses up at least kShownLine bytes, so this leaves room for about that many
    // breaks.
    out.reserve(n + n / kShownLine + 1);
    for (std::ptrdiff_t i = 0;;) {
        std::ptrdiff_t end = i;
        while (end < n && !IsLineEnd(s[end]))
            ++end;
        std::ptrdiff_t pos = i;
        while (end - pos > kLongLine) {
            // Only a '>' at offsets 1023 to 4094 of the line counts. One at 1500 gives a cut at
            // 1501, and an earlier one at 500 is ignored. Without a match the cut comes out at
            // exactly 4096, which the test below recognises.
            const char* from = s + pos + kShownLine - 1;
            const char* tagEnd = std::find(from, s + pos + kLongLine - 1, '>');
            std::ptrdiff_t cut = tagEnd - s + 1;
            if (cut >= pos + kLongLine) {
                // No tag ends near: the break goes before a character's first byte.
                cut = pos + kLongLine;
                // Bytes of the form 10xxxxxx continue a UTF-8 character. If one starts at 4095,
                // the cut moves back from 4096 to 4095. Stopping at pos + 1 guarantees progress
                // even on malformed input.
                while (cut > pos + 1 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80)
                    --cut;
            }
            out.append(s + pos, cut - pos);
            // Taken before the append, so the stored position is that of the break itself.
            breaks.push_back(out.size());
            out.append('\n');
            pos = cut;
        }
        out.append(s + pos, end - pos);
        if (end >= n)
            break;
        out.append(s[end]);
        i = end + 1;
    }
    return out;
}

QByteArray CLongLineBreaks::Text(const QByteArray& shown, std::ptrdiff_t from) const {
    QByteArray out;
    out.reserve(shown.size());
    const std::ptrdiff_t end = from + shown.size();
    std::ptrdiff_t kept = 0; // into `shown`
    // Stored positions count from the start of the whole shown text: with from = 100, a break at
    // 150 is byte 50 of the part.
    for (auto it = std::lower_bound(FBreaks.begin(), FBreaks.end(), from); it != FBreaks.end() && *it < end;
         ++it) {
        const std::ptrdiff_t b = *it - from;
        if (b < kept || shown[qsizetype(b)] != '\n')
            continue; // not where a shown break stands: the text keeps it
        out.append(shown.constData() + kept, b - kept);
        kept = b + 1;
    }
    out.append(shown.constData() + kept, shown.size() - kept);
    return out;
}

void CLongLineBreaks::Inserted(std::ptrdiff_t pos, std::ptrdiff_t length, const char* text, bool undo) {
    if (length <= 0)
        return;
    // A break exactly at pos moves as well, since the new text goes in before it.
    const auto at = std::lower_bound(FBreaks.begin(), FBreaks.end(), pos);
    for (auto it = at; it != FBreaks.end(); ++it)
        *it += length;
    if (!undo || FDeleted.empty())
        return;
    SDeletion& last = FDeleted.back();
    // Undo runs backwards: after a deletion with breaks and two without, the first two undos only
    // count down and the third restores the breaks.
    if (last.plainAfter > 0) {
        --last.plainAfter; // the undo of a deletion that took no break
        return;
    }
    if (last.pos != pos || last.length != length)
        return; // not the deletion kept: what comes back is text
    PutBack(pos, length, last.offsets, text);
    FDeleted.pop_back();
}

void CLongLineBreaks::InsertedBroken(std::ptrdiff_t pos, std::ptrdiff_t length,
                                     const std::vector<std::ptrdiff_t>& offsets) {
    // Shifting comes first, so the new breaks go into a gap that holds no old ones and the list
    // stays ascending.
    Inserted(pos, length, nullptr, false);
    PutBack(pos, length, offsets, nullptr);
}

void CLongLineBreaks::Redone(std::ptrdiff_t pos, std::ptrdiff_t length, const char* text) {
    Inserted(pos, length, nullptr, false);
    if (FUndoneInsertions.empty())
        return;
    // Copied, because pop_back destroys the entry.
    const SDeletion undone = FUndoneInsertions.back();
    FUndoneInsertions.pop_back();
    if (undone.pos != pos || undone.length != length)
        return; // not the insertion kept: what comes back is text
    PutBack(pos, length, undone.offsets, text);
}

void CLongLineBreaks::PutBack(std::ptrdiff_t pos, std::ptrdiff_t length,
                              const std::vector<std::ptrdiff_t>& offsets, const char* text) {
    std::vector<std::ptrdiff_t> back;
    for (std::ptrdiff_t off : offsets)
        if (off < length && (!text || text[off] == '\n'))
            back.push_back(pos + off);
    FBreaks.insert(std::lower_bound(FBreaks.begin(), FBreaks.end(), pos), back.begin(), back.end());
}

void CLongLineBreaks::Deleted(std::ptrdiff_t pos, std::ptrdiff_t length, bool undo) {
    if (length <= 0)
        return;
    const auto first = std::lower_bound(FBreaks.begin(), FBreaks.end(), pos);
    // The range excludes its end: with breaks at 10, 20 and 30, deleting 10 bytes at 15 removes
    // 20, remembers it as offset 5 and moves 30 to 20.
    const auto last = std::lower_bound(first, FBreaks.end(), pos + length);
    std::vector<std::ptrdiff_t> offsets;
    for (auto it = first; it != last; ++it)
        offsets.push_back(*it - pos);
    const auto rest = FBreaks.erase(first, last);
    for (auto it = rest; it != FBreaks.end(); ++it)
        *it -= length;
    // Recorded even when no breaks were held, because Redone takes one entry off the stack for
    // each redo.
    if (undo) {
        // An insertion taken back: the breaks it brought go with it until its redo.
        FUndoneInsertions.push_back({pos, length, std::move(offsets)});
        return;
    }
    if (!offsets.empty())
        FDeleted.push_back({pos, length, std::move(offsets)});
    else if (!FDeleted.empty())
        ++FDeleted.back().plainAfter;
}
