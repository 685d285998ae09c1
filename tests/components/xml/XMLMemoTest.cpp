/*
 * Checks the XML text control through its own text calls and through messages sent to the
 * Scintilla editor inside it. Styles are read at byte offsets into one sample text, while
 * scrolling and undo are tried on a control in a shown form. The text round trip also runs with a
 * library name that cannot be found, where the control must work without the editor. That name is
 * shared by all controls, so a guard restores it.
 */
#include "xml/XMLMemo.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

namespace {

constexpr unsigned kSciGetCodePage = 2137;

const QString kXmlSample = QStringLiteral("<!-- c --><a b=\"x\" c='y'>Ω Привет</a>");

// The UTF-8 byte offset of the first occurrence of `part` in the sample.
int SampleOffset(const QString& part) {
    // The editor counts UTF-8 bytes, not QString's characters: Ω is one character but two bytes,
    // so "Привет" starts at character 27 and byte 28. The part must occur in the sample, or the
    // offset comes out as its end.
    return int(kXmlSample.left(kXmlSample.indexOf(part)).toUtf8().size());
}

// A memo filling a shown form, as on a page.
struct ShownMemo {
    // The form must be declared before the memo, whose initialiser takes it as parent; the form
    // then also deletes the memo.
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
    // The style number is read at the part's first byte, then its look is asked for by that
    // number. Scintilla's colours have blue in the high byte, so 0xFF0000 is blue and 0x0000FF is
    // red.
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
        // Declared before the memo, the guard is destroyed after it, so the name changes back only
        // once the control is gone.
        LibraryNameGuard guard;
        if (c.library)
            TXMLMemo::SetLibraryName(QString::fromLatin1(c.library));
        TXMLMemo memo;
        EXPECT_EQ(memo.UsesEditor(), c.editor);
        // The last text mixes lengths: € takes three bytes in UTF-8, and 𝄞 takes four there and
        // two units in a QString.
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
    // The width grows as the editor draws the long line, so it is waited for rather than read at
    // once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return memo->SendEditor(TXMLMemo::SCI_GETSCROLLWIDTH) > 1000; }, 5000));
    memo->SetText(QStringLiteral("<a/>\n<b/>\n"));
    // The short text has to be drawn before the width is read again; a width that could only grow
    // would still be above 1000.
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
    // The letter lands before the tag because the caret stands at the start after SetText.
    QTest::keyClicks(editor, QStringLiteral("x"));
    ASSERT_EQ(memo->GetText(), QStringLiteral("x<a/>"));
    memo->SetText(QStringLiteral("<b/>"));
    // SetText must leave nothing to undo; otherwise Ctrl+Z could bring back the earlier text.
    EXPECT_EQ(memo->SendEditor(TXMLMemo::SCI_CANUNDO), 0);
    QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(memo->GetText(), QStringLiteral("<b/>"));
    QTest::keyClicks(editor, QStringLiteral("y"));
    ASSERT_EQ(memo->GetText(), QStringLiteral("y<b/>"));
    QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(memo->GetText(), QStringLiteral("<b/>"));
}
