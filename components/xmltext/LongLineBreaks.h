#pragma once
// The line breaks the XML text control shows in a very long line without
// their being part of the text. The editing component lays out a whole line
// at every keystroke, so a document of megabytes on one line would take a
// good part of a second per key; shown in lines of about a kilobyte, broken
// after a tag's end where one is near, it stays fluent. The breaks are kept
// by their places in the shown text and follow every edit; the text read
// back leaves them out. A break the operator deletes is gone (the two lines
// join, as they are in the text) and comes back with the undo of that
// deletion. A long line that arrives in one insertion (a paste, a drop) is
// shown broken the same way. Text taken out of the control (a copy, a cut, a
// drag, the primary selection) leaves them out too.
#include <QByteArray>
#include <cstddef>
#include <vector>

class CLongLineBreaks {
public:
    // Lines longer than this are shown broken ...
    static constexpr std::ptrdiff_t kLongLine = 4096;
    // ... each shown line ending after the first '>' past this length, or
    // at kLongLine bytes (at a character's start) without one.
    static constexpr std::ptrdiff_t kShownLine = 1024;

    // The text to show: `text` with breaks in its long lines, whose places
    // are kept (the earlier ones are forgotten).
    QByteArray Show(const QByteArray& text);
    // `text` with breaks in its long lines; `breaks` gets their places in
    // the result (the lines before and after `text` are not counted).
    static QByteArray Break(const QByteArray& text, std::vector<std::ptrdiff_t>& breaks);
    // The shown text without the breaks; `shown` may be a part of it that
    // starts at `from` (a copy of a selection).
    QByteArray Text(const QByteArray& shown, std::ptrdiff_t from = 0) const;
    void Clear();
    // Text inserted into the shown text at `pos` (`text`, `length` bytes);
    // `undo` when it is the undo of a deletion. Without `text` (told before
    // the insertion) an undo brings the deleted breaks back at their places
    // unseen; Text() keeps any that is no line end then.
    void Inserted(std::ptrdiff_t pos, std::ptrdiff_t length, const char* text, bool undo);
    // Text the operator inserted at `pos` carrying new shown breaks at
    // `offsets` (ascending, into the inserted text).
    void InsertedBroken(std::ptrdiff_t pos, std::ptrdiff_t length,
                        const std::vector<std::ptrdiff_t>& offsets);
    // The redo of an insertion taken back: the breaks it held come back
    // where `text` still has its line ends.
    void Redone(std::ptrdiff_t pos, std::ptrdiff_t length, const char* text);
    // An edit of the operator's own: nothing taken back can be redone now.
    void ForgetRedo() { FUndoneInsertions.clear(); }
    // Text deleted from the shown text; `undo` when it is the undo of an insertion.
    void Deleted(std::ptrdiff_t pos, std::ptrdiff_t length, bool undo);
    // Ascending places of the shown breaks.
    const std::vector<std::ptrdiff_t>& Breaks() const { return FBreaks; }

private:
    // A deletion that took breaks with it, for its undo; `plainAfter`
    // counts the deletions without breaks done after it, whose undos come first.
    struct SDeletion {
        std::ptrdiff_t pos, length;
        std::vector<std::ptrdiff_t> offsets;
        std::size_t plainAfter = 0;
    };
    // Breaks at `pos` + `offsets` in text just inserted there, those below
    // `length` and standing on a line end of `text` (unseen without it).
    void PutBack(std::ptrdiff_t pos, std::ptrdiff_t length, const std::vector<std::ptrdiff_t>& offsets,
                 const char* text);

    std::vector<std::ptrdiff_t> FBreaks;
    std::vector<SDeletion> FDeleted;
    // Insertions taken back, the last one on top, each with the breaks it
    // held (as offsets into it), for their redos.
    std::vector<SDeletion> FUndoneInsertions;
};
