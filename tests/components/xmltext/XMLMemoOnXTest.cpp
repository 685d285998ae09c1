// The XML text control on a real X server, used as an operator uses it: a
// document of 5 MB on one line pasted through the clipboard with Ctrl+A,
// Ctrl+V, then letters typed at its end and start, undone and redone, the
// keys pressed through XTest. The editor lays out the whole line the caret
// is in at every key, so the lines it shows stay short; the text read back
// is the document as pasted and edited.
#include "x11/XTestKeyboard.h"
#include "xmltext/XMLMemo.h"
#include "XvfbServer.h"

#include <QApplication>
#include <QClipboard>
#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

constexpr unsigned long kKeySymControl = 0xffe3; // XK_Control_L
constexpr unsigned long kKeySymHome = 0xff50, kKeySymEnd = 0xff57;
constexpr unsigned kSciGetLineCount = 2154, kSciLineLength = 2350, kSciGetCurrentPos = 2008,
                   kSciLineFromPosition = 2166;

// Whether the box reads back `expected`; the first difference told otherwise
// (the texts are megabytes long).
::testing::AssertionResult ReadsBack(TXMLMemo* memo, const QString& expected) {
    const QString text = memo->GetText();
    if (text == expected)
        return ::testing::AssertionSuccess();
    qsizetype at = 0;
    while (at < text.size() && at < expected.size() && text[at] == expected[at])
        ++at;
    return ::testing::AssertionFailure()
           << text.size() << " characters read back, " << expected.size() << " expected; they differ at "
           << at << ": \"" << text.mid(at, 20).toStdString() << "\"";
}

std::intptr_t CaretLineLength(TXMLMemo* memo) {
    const auto line =
        memo->SendEditor(kSciLineFromPosition, std::uintptr_t(memo->SendEditor(kSciGetCurrentPos)));
    return memo->SendEditor(kSciLineLength, std::uintptr_t(line));
}

// The longest line the editor shows.
std::intptr_t LongestLine(TXMLMemo* memo) {
    std::intptr_t longest = 0;
    const auto lines = memo->SendEditor(kSciGetLineCount);
    for (std::intptr_t l = 0; l < lines; ++l)
        longest = std::max(longest, memo->SendEditor(kSciLineLength, std::uintptr_t(l)));
    return longest;
}

// Run by the test below in a copy of this program on its own X server.
TEST(XMLMemoOnAnXServer, DISABLED_PasteAndTypeIntoAOneLineDocument) {
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    CXTestKeyboard keys(qEnvironmentVariable("DISPLAY").toStdString());
    ASSERT_TRUE(keys.Ok()) << "no XTest on the display";
    QWidget window;
    window.resize(600, 400);
    auto* memo = new TXMLMemo(&window);
    memo->setGeometry(0, 0, 600, 400);
    ASSERT_TRUE(memo->UsesEditor());
    const QString before = QStringLiteral("<a/>");
    memo->SetText(before);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QWidget* editor = memo->EditorWidget();
    editor->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->hasFocus(); }));

    QString doc = QStringLiteral("<?xml version=\"1.0\"?><profiles>");
    for (int i = 0; doc.size() < 5 * 1000 * 1000; ++i)
        doc += QStringLiteral("<profile name=\"Профиль %1\" freq='%2'><!-- заметка --></profile>")
                   .arg(i)
                   .arg(2450000000LL + i * 1000LL);
    doc += QStringLiteral("</profiles>");
    const std::intptr_t docBytes = doc.toUtf8().size();
    QGuiApplication::clipboard()->setText(doc);

    const auto length = [&] { return memo->SendEditor(TXMLMemo::SCI_GETLENGTH); };
    keys.Tap('a', kKeySymControl);
    keys.Tap('v', kKeySymControl);
    ASSERT_TRUE(QTest::qWaitFor([&] { return length() >= docBytes; }, 60000)) << "the paste did not arrive";
    ASSERT_TRUE(ReadsBack(memo, doc));
    EXPECT_LE(LongestLine(memo), CLongLineBreaks::kLongLine + 1);

    // A letter at the end and one at the start (the end of the pasted text
    // is where the caret is; Ctrl+Home goes to the document's start).
    struct Step {
        unsigned long keysym, modifier;
        const char* letter;
    };
    const Step steps[] = {{kKeySymEnd, 0, "x"}, {kKeySymHome, kKeySymControl, "y"}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.letter);
        const std::intptr_t had = length();
        keys.Tap(s.keysym, s.modifier);
        keys.Tap(static_cast<unsigned char>(s.letter[0]));
        ASSERT_TRUE(QTest::qWaitFor([&] { return length() == had + 1; }, 60000));
        // The line the editor lays out at each key.
        EXPECT_LE(CaretLineLength(memo), CLongLineBreaks::kLongLine + 2);
    }
    const QString typed = QStringLiteral("y") + doc + QStringLiteral("x");
    ASSERT_TRUE(ReadsBack(memo, typed));

    // Ctrl+Z takes back the letters and then the paste; Ctrl+Y brings them
    // back, still shown in short lines.
    for (int i = 0; i < 3; ++i)
        keys.Tap('z', kKeySymControl);
    ASSERT_TRUE(QTest::qWaitFor([&] { return length() == before.size(); }, 60000));
    EXPECT_TRUE(ReadsBack(memo, before));
    for (int i = 0; i < 3; ++i)
        keys.Tap('y', kKeySymControl);
    ASSERT_TRUE(QTest::qWaitFor([&] { return length() > docBytes + 1; }, 60000));
    EXPECT_TRUE(ReadsBack(memo, typed));
    EXPECT_LE(LongestLine(memo), CLongLineBreaks::kLongLine + 2);
}

TEST(XMLMemoOnAnXServer, APastedOneLineDocumentIsShownInShortLinesAndReadBackAsEdited) {
    CXvfbServer x;
    ASSERT_FALSE(x.Display().isEmpty()) << "Xvfb (package xvfb) is needed";
    int exitCode = -1;
    const QString out = p9ktest::RunTestOnDisplay(
        x.Display(), QStringLiteral("XMLMemoOnAnXServer.DISABLED_PasteAndTypeIntoAOneLineDocument"),
        exitCode);
    EXPECT_EQ(exitCode, 0) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("[  PASSED  ] 1 test"))) << out.toStdString();
}

} // namespace
