// The breaks shown in long lines: where they go, and that the text read
// back is the text through deletions and their undos.
#include "xmltext/LongLineBreaks.h"

#include <QByteArray>
#include <QList>

#include <algorithm>
#include <functional>
#include <string_view>
#include <vector>
#include <gtest/gtest.h>

namespace {

constexpr std::ptrdiff_t kLong = CLongLineBreaks::kLongLine;
constexpr std::ptrdiff_t kShown = CLongLineBreaks::kShownLine;

// Elements of `size` bytes each, on one line, `bytes` long at least.
QByteArray Elements(std::ptrdiff_t bytes) {
    QByteArray s;
    for (int i = 0; s.size() < bytes; ++i)
        s += "<e n=\"" + QByteArray::number(i % 10) + "\">" + QByteArray(16, 'v') + "</e>";
    return s;
}

// Applies one edit to the shown text as the editor would and tells the breaks.
void Insert(CLongLineBreaks& b, QByteArray& shown, std::ptrdiff_t pos, const QByteArray& text, bool undo) {
    shown.insert(pos, text);
    b.Inserted(pos, text.size(), text.constData(), undo);
}
QByteArray Delete(CLongLineBreaks& b, QByteArray& shown, std::ptrdiff_t pos, std::ptrdiff_t length,
                  bool undo) {
    const QByteArray gone = shown.mid(pos, length);
    shown.remove(pos, length);
    b.Deleted(pos, length, undo);
    return gone;
}

} // namespace

TEST(LongLineBreaks, ShortLinesStayAndLongOnesBreakAfterATagEnd) {
    struct Case {
        const char* name;
        QByteArray text;
        bool broken;
    };
    const QByteArray noTag(3 * kLong, 'x');
    // One byte first: the cuts at whole kilobytes then fall inside characters.
    QByteArray cyrillic = "x";
    while (cyrillic.size() < 2 * kLong)
        cyrillic += "Привет";
    const Case cases[] = {
        {"short lines", Elements(kLong - 100) + "\n" + Elements(100) + "\r\n", false},
        {"one long line", Elements(5 * kLong), true},
        {"a long line between short ones", "<a/>\n" + Elements(3 * kLong) + "\n<b/>", true},
        {"no tag end", noTag, true},
        {"two-byte characters without a tag end", cyrillic, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CLongLineBreaks b;
        const QByteArray shown = b.Show(c.text);
        EXPECT_EQ(!b.Breaks().empty(), c.broken);
        EXPECT_EQ(shown.size(), c.text.size() + qsizetype(b.Breaks().size()));
        EXPECT_EQ(b.Text(shown), c.text);
        for (const QByteArray& line : shown.split('\n'))
            EXPECT_LE(line.size(), kLong);
        for (std::ptrdiff_t at : b.Breaks()) {
            ASSERT_EQ(shown.at(qsizetype(at)), '\n');
            const char before = shown.at(qsizetype(at) - 1);
            // After a tag's end where one is near; else never inside a character.
            if (c.text.contains('>')) {
                EXPECT_EQ(before, '>');
            }
            EXPECT_NE(static_cast<unsigned char>(shown.at(qsizetype(at) + 1)) & 0xC0, 0x80);
        }
    }
}

TEST(LongLineBreaks, EditsAndUndosKeepTheText) {
    const QByteArray text = Elements(4 * kLong);
    struct Case {
        const char* name;
        // Edits the text (kept in step) and the shown text; returns the text expected.
        std::function<QByteArray(CLongLineBreaks&, QByteArray& shown, std::ptrdiff_t brk)> act;
    };
    const Case cases[] = {
        {"typing before a break",
         [&](CLongLineBreaks& b, QByteArray& s, std::ptrdiff_t brk) {
             Insert(b, s, brk, "x", false);
             return QByteArray(text).insert(brk - 1, "x"); // one break stands before it
         }},
        {"typing after a break",
         [&](CLongLineBreaks& b, QByteArray& s, std::ptrdiff_t brk) {
             Insert(b, s, brk + 1, "y", false);
             return QByteArray(text).insert(brk - 1, "y");
         }},
        {"deleting a break joins the lines as they are in the text",
         [&](CLongLineBreaks& b, QByteArray& s, std::ptrdiff_t brk) {
             Delete(b, s, brk, 1, false);
             return text;
         }},
        {"a deleted break comes back with its undo",
         [&](CLongLineBreaks& b, QByteArray& s, std::ptrdiff_t brk) {
             const QByteArray gone = Delete(b, s, brk - 2, 4, false);
             Insert(b, s, brk - 2, gone, true);
             EXPECT_EQ(std::count(b.Breaks().begin(), b.Breaks().end(), brk), 1);
             return text;
         }},
        {"undos in turn: a plain deletion after one with a break",
         [&](CLongLineBreaks& b, QByteArray& s, std::ptrdiff_t brk) {
             const QByteArray first = Delete(b, s, brk, 1, false);
             const QByteArray second = Delete(b, s, 0, 3, false);
             Insert(b, s, 0, second, true);
             Insert(b, s, brk, first, true);
             return text;
         }},
        {"a typed line end taken back by undo is no break",
         [&](CLongLineBreaks& b, QByteArray& s, std::ptrdiff_t brk) {
             const QByteArray first = Delete(b, s, brk, 1, false); // the break
             Insert(b, s, 5, "\n", false);                         // a real line end
             Delete(b, s, 5, 1, true);                             // its undo
             Insert(b, s, 5, "\n", false);                         // typed again
             EXPECT_EQ(b.Text(s), QByteArray(text).insert(5, "\n"));
             Delete(b, s, 5, 1, false);
             Insert(b, s, 5, "\n", true); // undo of that deletion: a real line end again
             return QByteArray(text).insert(5, "\n");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CLongLineBreaks b;
        QByteArray shown = b.Show(text);
        ASSERT_GE(b.Breaks().size(), 2u);
        const std::ptrdiff_t brk = b.Breaks()[1];
        ASSERT_GT(brk, kShown);
        const QByteArray expected = c.act(b, shown, brk);
        EXPECT_EQ(b.Text(shown), expected);
    }
}

// A long line pasted in one piece goes in broken; its breaks leave with its
// undo and come back with its redo, in the order the editor redoes edits
// (the reverse of their undos), the text read back staying the text.
TEST(LongLineBreaks, APastedLongLineKeepsItsBreaksThroughUndoAndRedo) {
    const QByteArray line = Elements(3 * kLong);
    const QByteArray start = "<a/>\n<b/>";
    // An edit as the editor makes it, redone without its text (as told before the change).
    struct Edit {
        std::ptrdiff_t pos;
        QByteArray shown; // inserted, or deleted when `deletion`
        bool deletion;
        std::vector<std::ptrdiff_t> breaks;
    };
    const auto paste = [&](CLongLineBreaks& b, QByteArray& s, std::ptrdiff_t pos) {
        Edit e{pos, {}, false, {}};
        e.shown = CLongLineBreaks::Break(line, e.breaks);
        s.insert(pos, e.shown);
        b.InsertedBroken(pos, e.shown.size(), e.breaks);
        return e;
    };
    const auto undo = [](CLongLineBreaks& b, QByteArray& s, const Edit& e) {
        if (e.deletion)
            Insert(b, s, e.pos, e.shown, true);
        else
            Delete(b, s, e.pos, e.shown.size(), true);
    };
    const auto redo = [](CLongLineBreaks& b, QByteArray& s, const Edit& e) {
        if (e.deletion) {
            Delete(b, s, e.pos, e.shown.size(), false);
        } else {
            s.insert(e.pos, e.shown);
            b.Redone(e.pos, e.shown.size(), nullptr);
        }
    };
    struct Case {
        const char* name;
        // Returns the text expected after the edits.
        std::function<QByteArray(CLongLineBreaks&, QByteArray& shown)> act;
    };
    const Case cases[] = {
        {"pasted",
         [&](CLongLineBreaks& b, QByteArray& s) {
             paste(b, s, 4);
             return QByteArray(start).insert(4, line);
         }},
        {"undone and redone",
         [&](CLongLineBreaks& b, QByteArray& s) {
             const Edit e = paste(b, s, 4);
             undo(b, s, e);
             EXPECT_EQ(b.Text(s), start);
             redo(b, s, e);
             return QByteArray(start).insert(4, line);
         }},
        {"two pastes and a deletion between, all undone and redone",
         [&](CLongLineBreaks& b, QByteArray& s) {
             const Edit p1 = paste(b, s, 0);
             const Edit d{2, s.mid(2, 3), true, {}};
             Delete(b, s, d.pos, d.shown.size(), false);
             const Edit p2 = paste(b, s, s.size());
             undo(b, s, p2);
             undo(b, s, d);
             undo(b, s, p1);
             EXPECT_EQ(b.Text(s), start);
             redo(b, s, p1);
             redo(b, s, d);
             redo(b, s, p2);
             return QByteArray(line).remove(2, 3) + start + line;
         }},
        {"undone, then a line end typed where it was: no break comes back",
         [&](CLongLineBreaks& b, QByteArray& s) {
             const Edit e = paste(b, s, 4);
             undo(b, s, e);
             b.ForgetRedo();
             Insert(b, s, 4, "\n", false);
             return QByteArray(start).insert(4, "\n");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CLongLineBreaks b;
        QByteArray shown = b.Show(start);
        const QByteArray expected = c.act(b, shown);
        EXPECT_EQ(b.Text(shown), expected);
        for (const QByteArray& l : shown.split('\n'))
            EXPECT_LE(l.size(), kLong);
    }
}

// A piece of the shown text, wherever it starts and ends (inside a shown
// line, on a break, just after one), gives its part of the text: the pieces
// of any cutting of the shown text, each without its breaks, join into the
// text, line ends of its own kept.
TEST(LongLineBreaks, PiecesOfTheShownTextJoinIntoTheText) {
    const QByteArray text = Elements(3 * kLong) + "\n" + QByteArray(3 * kLong, 'x') + "\r\n<b/>";
    CLongLineBreaks b;
    const QByteArray shown = b.Show(text);
    ASSERT_GE(b.Breaks().size(), 4u);
    const std::ptrdiff_t first = b.Breaks()[0], second = b.Breaks()[1];
    struct Case {
        const char* name;
        std::vector<std::ptrdiff_t> cuts; // ascending, inside the shown text
    };
    const Case cases[] = {
        {"whole", {}},
        {"inside shown lines", {first / 2, first + 10, second - 3}},
        {"on breaks", {first, second}},
        {"just after breaks", {first + 1, second + 1}},
        {"a break alone", {first, first + 1}},
        {"every byte", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::ptrdiff_t> cuts = c.cuts;
        if (std::string_view(c.name) == "every byte")
            for (std::ptrdiff_t i = 1; i < shown.size(); ++i)
                cuts.push_back(i);
        cuts.push_back(shown.size());
        QByteArray joined;
        std::ptrdiff_t from = 0;
        for (std::ptrdiff_t to : cuts) {
            joined += b.Text(shown.mid(from, to - from), from);
            from = to;
        }
        EXPECT_EQ(joined, text);
    }
}
