#include "xmltext/XMLMemo.h"
#include "xmltext/SameText.h"

#include <QApplication>
#include <QAbstractScrollArea>
#include <QClipboard>
#include <QMenu>
#include <QTimer>
#include <QTest>
#include <gtest/gtest.h>
#include <vector>

namespace {

constexpr unsigned kSciGetCodePage = 2137;

const QString kXmlSample = QStringLiteral("<!-- c --><a b=\"x\" c='y'>Ω Привет</a>");

// The UTF-8 byte offset of the first occurrence of `part` in the sample.
int SampleOffset(const QString& part) {
    return int(kXmlSample.left(kXmlSample.indexOf(part)).toUtf8().size());
}

// A memo filling a shown form, as on a page.
struct ShownMemo {
    QWidget form;
    TXMLMemo* memo = new TXMLMemo(&form);
    ShownMemo() {
        form.resize(300, 200);
        memo->setGeometry(0, 0, 300, 200);
        form.show();
    }
};

// The plugin name a test chose stays for the tests after it unless put back.
struct LibraryNameGuard {
    QString saved = TXMLMemo::LibraryName();
    ~LibraryNameGuard() { TXMLMemo::SetLibraryName(saved); }
};

// A document of two lines shown broken: one with a tag end every few dozen
// bytes, one with none for kilobytes (its breaks fall inside an attribute
// value and a text node).
QString TwoLongLines() {
    QString tags = QStringLiteral("<r>");
    for (int i = 0; tags.size() < 12000; ++i)
        tags += QStringLiteral("<p n=\"Профиль %1\"/>").arg(i, 5, 10, QLatin1Char('0'));
    QString plain = QStringLiteral("<q v=\"");
    for (int i = 0; plain.size() < 9000; ++i)
        plain += QStringLiteral("значение %1; ").arg(i, 5, 10, QLatin1Char('0'));
    plain += QStringLiteral("\">");
    for (int i = 0; plain.size() < 18000; ++i)
        plain += QStringLiteral("text %1 ").arg(i, 5, 10, QLatin1Char('0'));
    plain += QStringLiteral("</q></r>");
    return tags + QLatin1Char('\n') + plain;
}

} // namespace

TEST(XMLMemo, LoadsTheEditingComponent) {
    TXMLMemo memo;
    ASSERT_TRUE(memo.UsesEditor()) << "libscilexer.so was not found beside the test program";
    EXPECT_EQ(memo.SendEditor(kSciGetCodePage), TXMLMemo::SC_CP_UTF8);
}

TEST(XMLMemo, ColoursCommentTagAttributeAndValues) {
    TXMLMemo memo;
    ASSERT_TRUE(memo.UsesEditor());
    memo.SetText(kXmlSample);
    struct Row {
        const char* part;
        int style;
        unsigned colour;
        bool bold;
    };
    const Row rows[] = {
        {"<!--", 9, 0x008000, false}, {"<a", 1, 0xFF0000, false},  {"b=", 3, 0x0000FF, false},
        {"\"x\"", 6, 0xFF0080, true}, {"'y'", 7, 0xFF0080, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.part);
        const int at = SampleOffset(QString::fromUtf8(r.part));
        const int style = int(memo.SendEditor(TXMLMemo::SCI_GETSTYLEAT, std::uintptr_t(at)));
        EXPECT_EQ(style, r.style);
        EXPECT_EQ(unsigned(memo.SendEditor(TXMLMemo::SCI_STYLEGETFORE, std::uintptr_t(style))), r.colour);
        EXPECT_EQ(unsigned(memo.SendEditor(TXMLMemo::SCI_STYLEGETBACK, std::uintptr_t(style))), 0xFFFFFFu);
        EXPECT_EQ(memo.SendEditor(TXMLMemo::SCI_STYLEGETBOLD, std::uintptr_t(style)) != 0, r.bold);
    }
}

TEST(XMLMemo, TextRoundTripAndClear) {
    struct Case {
        const char* library;
        bool editor;
    };
    const Case cases[] = {{nullptr, true}, {"NoSuchSciLexerForTests.DLL", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.library ? c.library : "SciLexer.DLL");
        LibraryNameGuard guard;
        if (c.library)
            TXMLMemo::SetLibraryName(QString::fromLatin1(c.library));
        TXMLMemo memo;
        EXPECT_EQ(memo.UsesEditor(), c.editor);
        const QString texts[] = {kXmlSample, QStringLiteral("<r>\n  <x a=\"1\"/>\n</r>\n"),
                                 QStringLiteral("€ 𝄞 ĳ")};
        for (const QString& t : texts) {
            memo.SetText(t);
            EXPECT_EQ(memo.GetText(), t);
        }
        memo.SetText(QString());
        EXPECT_EQ(memo.GetText(), QString());
    }
}

TEST(XMLMemo, ScrollWidthShrinksAgain) {
    ShownMemo shown;
    TXMLMemo* memo = shown.memo;
    ASSERT_TRUE(memo->UsesEditor());
    memo->SetText(QStringLiteral("<a>") + QString(400, QLatin1Char('x')) + QStringLiteral("</a>"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return memo->SendEditor(TXMLMemo::SCI_GETSCROLLWIDTH) > 1000; }, 5000));
    memo->SetText(QStringLiteral("<a/>\n<b/>\n"));
    memo->EditorWidget()->repaint();
    QApplication::processEvents();
    EXPECT_LT(memo->SendEditor(TXMLMemo::SCI_GETSCROLLWIDTH), 200);
}

// Ctrl+Z after a new text keeps that text; an edit typed after it is undone.
TEST(XMLMemo, ANewTextIsNoEditToUndo) {
    ShownMemo shown;
    TXMLMemo* memo = shown.memo;
    ASSERT_TRUE(memo->UsesEditor());
    QWidget* editor = memo->EditorWidget();
    memo->SetText(QStringLiteral("<a/>"));
    QTest::keyClicks(editor, QStringLiteral("x"));
    ASSERT_EQ(memo->GetText(), QStringLiteral("x<a/>"));
    memo->SetText(QStringLiteral("<b/>"));
    EXPECT_EQ(memo->SendEditor(TXMLMemo::SCI_CANUNDO), 0);
    QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(memo->GetText(), QStringLiteral("<b/>"));
    QTest::keyClicks(editor, QStringLiteral("y"));
    ASSERT_EQ(memo->GetText(), QStringLiteral("y<b/>"));
    QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(memo->GetText(), QStringLiteral("<b/>"));
}

// A document of 5 MB on one line is shown in short lines, and what is read
// back is the document with the keys typed into it: a shown break deleted
// with Delete changes no text and comes back with Ctrl+Z, Return types a
// line end of the text.
TEST(XMLMemo, AOneLineDocumentIsShownInShortLinesAndReadBackAsEdited) {
    constexpr unsigned kSciGetLineCount = 2154, kSciLineLength = 2350;
    ShownMemo shown;
    TXMLMemo* memo = shown.memo;
    ASSERT_TRUE(memo->UsesEditor());
    QString doc = QStringLiteral("<?xml version=\"1.0\"?><r>");
    for (int i = 0; doc.size() < 5 * 1000 * 1000; ++i)
        doc += QStringLiteral("<p n=\"Профиль %1\" f='%2'><!-- c --></p>").arg(i).arg(i * 7);
    doc += QStringLiteral("</r>");
    memo->SetText(doc);
    const auto lines = memo->SendEditor(kSciGetLineCount);
    ASSERT_GT(lines, 1000);
    for (std::intptr_t l = 0; l < lines; ++l)
        ASSERT_LE(memo->SendEditor(kSciLineLength, std::uintptr_t(l)), CLongLineBreaks::kLongLine + 1) << l;
    EXPECT_EQ(memo->GetText(), doc);

    QWidget* editor = memo->EditorWidget();
    editor->setFocus();
    QTest::keyClick(editor, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(editor, QStringLiteral("x"));
    QTest::keyClick(editor, Qt::Key_Home, Qt::ControlModifier);
    QTest::keyClicks(editor, QStringLiteral("y"));
    const QString typed = QStringLiteral("y") + doc + QStringLiteral("x");
    EXPECT_EQ(memo->GetText(), typed);
    // The end of the first shown line: its break goes, the text stays.
    QTest::keyClick(editor, Qt::Key_End);
    QTest::keyClick(editor, Qt::Key_Delete);
    EXPECT_EQ(memo->SendEditor(kSciGetLineCount), lines - 1);
    EXPECT_EQ(memo->GetText(), typed);
    QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(memo->SendEditor(kSciGetLineCount), lines);
    EXPECT_EQ(memo->GetText(), typed);
    // A line end typed there is the text's own.
    QTest::keyClick(editor, Qt::Key_Return);
    const QString withBreak = memo->GetText();
    EXPECT_EQ(withBreak.size(), typed.size() + 1);
    EXPECT_EQ(QString(withBreak).remove(QLatin1Char('\n')), typed);
}

// Text taken out of a document shown in short lines is the document's own:
// the shown breaks stay out, a line end of the text stays in. Each row
// selects with keys from the document's start, copies (the copy must be a
// piece of the text read back, with the text's own line ends), then cuts
// and pastes at the same place, after which the text reads back unchanged,
// also after Ctrl+Z and Ctrl+Y of the cut and the paste. The document has
// one line with a tag end every few dozen bytes, one with none for
// kilobytes (the breaks fall inside an attribute value and a text node),
// and a line end of its own between them.
TEST(XMLMemo, TextTakenOutOfShortShownLinesIsTheDocuments) {
    constexpr unsigned kSciGetLineCount = 2154;
    ShownMemo shown;
    TXMLMemo* memo = shown.memo;
    ASSERT_TRUE(memo->UsesEditor());
    const QString doc = TwoLongLines();

    struct Key {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int times;
    };
    const Key ctrlHome{Qt::Key_Home, Qt::ControlModifier, 1};
    struct Row {
        const char* name;
        std::vector<Key> keys;
        int lineEnds; // the text's own in the copy
        Key copy{Qt::Key_C, Qt::ControlModifier, 1};
        Key cut{Qt::Key_X, Qt::ControlModifier, 1};
    };
    const Row rows[] = {
        {"from inside a shown line to inside the next but one",
         {ctrlHome,
          {Qt::Key_Right, {}, 10},
          {Qt::Key_Down, Qt::ShiftModifier, 2},
          {Qt::Key_Right, Qt::ShiftModifier, 5}},
         0},
        {"a shown line with the break after it", {ctrlHome, {Qt::Key_Down, Qt::ShiftModifier, 1}}, 0},
        {"from a shown break to inside the next line",
         {ctrlHome, {Qt::Key_End, {}, 1}, {Qt::Key_Right, Qt::ShiftModifier, 7}},
         0},
        {"a shown break alone",
         {ctrlHome, {Qt::Key_Down, {}, 1}, {Qt::Key_End, {}, 1}, {Qt::Key_Right, Qt::ShiftModifier, 1}},
         0},
        {"from a shown line across the text's line end to the end",
         {ctrlHome,
          {Qt::Key_Down, {}, 3},
          {Qt::Key_Right, {}, 4},
          {Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier, 1}},
         1},
        {"inside the attribute value and the text node",
         {{Qt::Key_End, Qt::ControlModifier, 1}, {Qt::Key_Up, {}, 1}, {Qt::Key_Up, Qt::ShiftModifier, 3}},
         0},
        {"the whole document", {{Qt::Key_A, Qt::ControlModifier, 1}}, 1},
        {"a shown line copied and cut as a line",
         {ctrlHome, {Qt::Key_Down, {}, 3}},
         0,
         {Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier, 1},
         {Qt::Key_L, Qt::ControlModifier, 1}},
        {"after a letter typed and taken back and brought again",
         {ctrlHome,
          {Qt::Key_Down, {}, 1},
          {Qt::Key_X, {}, 1},
          {Qt::Key_Z, Qt::ControlModifier, 1},
          {Qt::Key_Y, Qt::ControlModifier, 1},
          {Qt::Key_Home, {}, 1},
          {Qt::Key_Up, Qt::ShiftModifier, 1},
          {Qt::Key_Down, Qt::ShiftModifier, 3}},
         0},
    };
    QWidget* editor = memo->EditorWidget();
    editor->setFocus();
    QClipboard* clipboard = QGuiApplication::clipboard();
    const auto press = [&](const Key& k) {
        for (int i = 0; i < k.times; ++i)
            QTest::keyClick(editor, k.key, k.modifiers);
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        memo->SetText(doc);
        ASSERT_GT(memo->SendEditor(kSciGetLineCount), 10);
        for (const Key& k : r.keys)
            press(k);
        const QString before = memo->GetText();
        clipboard->clear();
        press(r.copy);
        const QString copied = clipboard->text();
        EXPECT_TRUE(before.contains(copied))
            << copied.size() << " characters copied: not a piece of the text";
        EXPECT_EQ(copied.count(QLatin1Char('\n')), r.lineEnds);
        press(r.cut);
        EXPECT_TRUE(SameText(clipboard->text(), copied));
        EXPECT_EQ(memo->GetText().size(), before.size() - copied.size());
        press({Qt::Key_V, Qt::ControlModifier, 1});
        EXPECT_TRUE(SameText(memo->GetText(), before));
        press({Qt::Key_Z, Qt::ControlModifier, 1});
        EXPECT_EQ(memo->GetText().size(), before.size() - copied.size());
        press({Qt::Key_Z, Qt::ControlModifier, 1});
        EXPECT_TRUE(SameText(memo->GetText(), before));
        press({Qt::Key_Y, Qt::ControlModifier, 2});
        EXPECT_TRUE(SameText(memo->GetText(), before));
    }
}

// The entries of the editor's context menu, chosen with the keys, do what
// they say; Copy and Cut take the document out as it is, and the cut text
// pasted back restores it.
TEST(XMLMemo, TheContextMenuCopiesAndCutsTheDocumentsText) {
    ShownMemo shown;
    TXMLMemo* memo = shown.memo;
    ASSERT_TRUE(memo->UsesEditor());
    const QString doc = TwoLongLines();
    QWidget* editor = memo->EditorWidget();
    auto* area = qobject_cast<QAbstractScrollArea*>(editor);
    ASSERT_TRUE(area);
    const QPoint at = area->viewport()->mapTo(&shown.form, QPoint(40, 8));
    QClipboard* clipboard = QGuiApplication::clipboard();
    memo->SetText(doc);
    editor->setFocus();
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    clipboard->clear();
    struct Step {
        const char* entry;
        bool empty;  // the document after it (else `doc`)
        bool copies; // puts `doc` on the clipboard
    };
    const Step steps[] = {{"Копировать", false, true}, {"Вырезать", true, true},
                          {"Вставить", false, false},  {"Отменить", true, false},
                          {"Повторить", false, false}, {"Выделить все", false, false},
                          {"Удалить", true, false}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.entry);
        const QString entry = QString::fromUtf8(step.entry);
        // The entry is chosen with Down and Return once the menu shows,
        // however the editor opens it.
        bool chosen = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu)
                return;
            for (QAction* a : menu->actions())
                if (a->text().remove(QLatin1Char('&')) == entry) {
                    poll.stop();
                    chosen = true;
                    for (int i = 0; i < menu->actions().size() && menu->activeAction() != a; ++i)
                        QTest::keyClick(menu, Qt::Key_Down);
                    QTest::keyClick(menu, Qt::Key_Return);
                    return;
                }
        });
        poll.start(10);
        if (step.copies)
            clipboard->clear();
        QTest::mouseClick(shown.form.windowHandle(), Qt::RightButton, {}, at);
        ASSERT_TRUE(QTest::qWaitFor([&] { return chosen; }, 10000)) << "the menu did not show the entry";
        const QString expected = step.empty ? QString() : doc;
        EXPECT_TRUE(QTest::qWaitFor([&] { return memo->GetText().size() == expected.size(); }, 10000))
            << "the entry did not change the document";
        EXPECT_TRUE(SameText(memo->GetText(), expected));
        if (step.copies) {
            EXPECT_TRUE(SameText(clipboard->text(), doc));
        }
    }
}
