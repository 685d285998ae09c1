// The XML text control on a real X server, used as an operator uses it: a
// document of 5 MB on one line pasted through the clipboard with Ctrl+A,
// Ctrl+V, then letters typed at its end and start, undone and redone, the
// keys pressed through XTest. The editor lays out the whole line the caret
// is in at every key, so the lines it shows stay short; the text read back
// is the document as pasted and edited. Copied, cut, dragged out or taken
// with the middle button, it is the document too.
#include "x11/XTestKeyboard.h"
#include "xmltext/SameText.h"
#include "xmltext/XMLMemo.h"
#include "XvfbServer.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <initializer_list>
#include <vector>
#include <gtest/gtest.h>

namespace {

constexpr unsigned long kKeySymControl = 0xffe3; // XK_Control_L
constexpr unsigned long kKeySymHome = 0xff50, kKeySymEnd = 0xff57;
constexpr unsigned kSciGetLineCount = 2154, kSciLineLength = 2350, kSciGetCurrentPos = 2008,
                   kSciLineFromPosition = 2166;

// Whether the box reads back `expected`.
::testing::AssertionResult ReadsBack(TXMLMemo* memo, const QString& expected) {
    return SameText(memo->GetText(), expected);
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

// A window 400 pixels high of boxes side by side, shown and active on this
// program's X server, with a keyboard on that server.
struct SMemoWindow {
    CXTestKeyboard keys{qEnvironmentVariable("DISPLAY").toStdString()};
    QWidget window;
    std::vector<TXMLMemo*> memos;
    SMemoWindow(int width, int count) {
        window.resize(width, 400);
        for (int i = 0; i < count; ++i) {
            memos.push_back(new TXMLMemo(&window));
            memos.back()->setGeometry(i * width / count, 0, width / count, 400);
        }
    }
    ::testing::AssertionResult Shown() {
        if (QGuiApplication::platformName() != QStringLiteral("xcb"))
            return ::testing::AssertionFailure() << "not on an X server";
        if (!keys.Ok())
            return ::testing::AssertionFailure() << "no XTest on the display";
        if (!memos[0]->UsesEditor())
            return ::testing::AssertionFailure() << "no editing component";
        window.show();
        window.activateWindow();
        if (!QTest::qWaitForWindowActive(&window))
            return ::testing::AssertionFailure() << "the window did not become active";
        return ::testing::AssertionSuccess();
    }
};

// Run by the test below in a copy of this program on its own X server.
TEST(XMLMemoOnAnXServer, PasteAndTypeIntoAOneLineDocument) {
    P9K_ONLY_RUN_BY_ITS_WRAPPER("on an X server of its own");
    SMemoWindow w(600, 1);
    ASSERT_TRUE(w.Shown());
    CXTestKeyboard& keys = w.keys;
    TXMLMemo* memo = w.memos[0];
    const QString before = QStringLiteral("<a/>");
    memo->SetText(before);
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

// Runs the test of this program that has `name` in a copy of it on an X
// server of its own; it must pass.
void RunOnAnXServer(const char* name) {
    CXvfbServer x;
    ASSERT_FALSE(x.Display().isEmpty()) << "Xvfb (package xvfb) is needed";
    int exitCode = -1;
    const QString out = p9ktest::RunTestOnDisplay(
        x.Display(), QStringLiteral("XMLMemoOnAnXServer.") + QLatin1String(name), exitCode);
    EXPECT_EQ(exitCode, 0) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("[  PASSED  ] 1 test"))) << out.toStdString();
}

TEST(XMLMemoOnAnXServer, APastedOneLineDocumentIsShownInShortLinesAndReadBackAsEdited) {
    RunOnAnXServer("PasteAndTypeIntoAOneLineDocument");
}

// Runs xdotool on this program's display with the arguments; false when it
// did not end well.
bool Xdotool(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral("xdotool"), args);
    return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Run by the test below in a copy of this program on its own X server.
TEST(XMLMemoOnAnXServer, TakeAOneLineDocumentOutAndPutItBack) {
    P9K_ONLY_RUN_BY_ITS_WRAPPER("on an X server of its own");
    SMemoWindow w(800, 2);
    ASSERT_TRUE(w.Shown());
    CXTestKeyboard& keys = w.keys;
    TXMLMemo *memo = w.memos[0], *other = w.memos[1];
    const QString windowId = QString::number(w.window.winId());
    QWidget* editor = memo->EditorWidget();
    QClipboard* clipboard = QGuiApplication::clipboard();
    const auto length = [](TXMLMemo* m) { return m->SendEditor(TXMLMemo::SCI_GETLENGTH); };

    // One document with a tag end every few dozen bytes; one with none for
    // hundreds of kilobytes, where a shown break falls inside an attribute
    // value or a text node. Each has a line end of its own in its middle.
    // Half a megabyte each: a hundred times a long line, small enough for
    // the sanitizers' build on a loaded machine.
    QString tags = QStringLiteral("<?xml version=\"1.0\"?><profiles>");
    for (int i = 0; tags.size() < 250 * 1000; ++i)
        tags +=
            QStringLiteral("<profile name=\"Профиль %1\" freq='%2'/>").arg(i).arg(2450000000LL + i * 1000LL);
    QString tagsEnd;
    for (int i = 0; tagsEnd.size() < 250 * 1000; ++i)
        tagsEnd += QStringLiteral("<profile name=\"Профиль %1\"><!-- заметка --></profile>").arg(i);
    QString value = QStringLiteral("<r note=\"");
    for (int i = 0; value.size() < 250 * 1000; ++i)
        value += QStringLiteral("значение %1, ").arg(i);
    QString node = QStringLiteral("\">");
    for (int i = 0; node.size() < 250 * 1000; ++i)
        node += QStringLiteral("узел %1 ").arg(i);
    // The third as a file written with CR LF line ends: pasted, they stay.
    const QString docs[] = {tags + QLatin1Char('\n') + tagsEnd + QStringLiteral("</profiles>"),
                            value + QLatin1Char('\n') + node + QStringLiteral("</r>"),
                            QStringLiteral("<?xml version=\"1.0\"?>\r\n") + tags.mid(21) +
                                QStringLiteral("\r\n") + tagsEnd + QStringLiteral("</profiles>\r\n")};
    for (const QString& doc : docs) {
        SCOPED_TRACE(doc.left(12).toStdString());
        const std::intptr_t docBytes = doc.toUtf8().size();
        memo->SetText(QStringLiteral("<a/>"));
        other->SetText(QString());
        editor->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return editor->hasFocus(); }));
        clipboard->setText(doc);
        keys.Tap('a', kKeySymControl);
        keys.Tap('v', kKeySymControl);
        ASSERT_TRUE(QTest::qWaitFor([&] { return length(memo) >= docBytes; }, 60000))
            << "the paste did not arrive";
        ASSERT_TRUE(ReadsBack(memo, doc));
        ASSERT_LE(LongestLine(memo), CLongLineBreaks::kLongLine + 1);

        // Ctrl+A, Ctrl+C: the clipboard and the primary selection hold the document.
        clipboard->clear();
        keys.Tap('a', kKeySymControl);
        keys.Tap('c', kKeySymControl);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !clipboard->text().isEmpty(); }, 60000)) << "nothing copied";
        EXPECT_TRUE(SameText(clipboard->text(), doc));
        EXPECT_TRUE(SameText(clipboard->text(QClipboard::Selection), doc));

        // The middle button puts the primary selection into the other box.
        ASSERT_TRUE(Xdotool(
            QStringLiteral("mousemove --window %1 600 200 click 2").arg(windowId).split(QLatin1Char(' '))));
        ASSERT_TRUE(QTest::qWaitFor([&] { return length(other) >= docBytes; }, 60000))
            << "the middle click put nothing in";
        EXPECT_TRUE(ReadsBack(other, doc));
        other->SetText(QString());

        // Ctrl+X, Ctrl+V: the document comes back as it was, shown in short lines.
        editor->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return editor->hasFocus(); }));
        keys.Tap('a', kKeySymControl);
        keys.Tap('x', kKeySymControl);
        ASSERT_TRUE(QTest::qWaitFor([&] { return length(memo) == 0; }, 60000)) << "the cut did not happen";
        EXPECT_TRUE(SameText(clipboard->text(), doc));
        keys.Tap('v', kKeySymControl);
        ASSERT_TRUE(QTest::qWaitFor([&] { return length(memo) >= docBytes; }, 60000))
            << "the paste did not arrive";
        EXPECT_TRUE(ReadsBack(memo, doc));
        EXPECT_LE(LongestLine(memo), CLongLineBreaks::kLongLine + 1);

        // Dragged with the mouse from the selected document into the other box.
        keys.Tap('a', kKeySymControl);
        QProcess drag;
        drag.start(QStringLiteral("xdotool"),
                   QStringLiteral("mousemove --window %1 40 8 mousedown 1 mousemove --window %1 80 40 "
                                  "mousemove --window %1 500 150 mousemove --window %1 600 200 mouseup 1")
                       .arg(windowId)
                       .split(QLatin1Char(' ')));
        ASSERT_TRUE(QTest::qWaitFor([&] { return length(other) >= docBytes; }, 60000))
            << "the drag put nothing in";
        EXPECT_TRUE(ReadsBack(other, doc));
        ASSERT_TRUE(QTest::qWaitFor([&] { return drag.state() == QProcess::NotRunning; }, 30000));
    }
}

TEST(XMLMemoOnAnXServer, ADocumentTakenOutIsTheDocumentAndGoesBackTheSame) {
    RunOnAnXServer("TakeAOneLineDocumentOutAndPutItBack");
}

// Run by the test below in a copy of this program on its own X server: in
// the colouring editor and in the plain box, Tab and Shift+Tab go through
// the box as through any control of a dialog, typing nothing; Ctrl+Tab and
// Ctrl+Shift+Tab leave it too. Shift+F10 opens the box's menu, as the menu
// key does.
TEST(XMLMemoOnAnXServer, TabLeavesTheBox) {
    P9K_ONLY_RUN_BY_ITS_WRAPPER("on an X server of its own");
    constexpr unsigned long kTab = 0xff09, kShift = 0xffe1, kF10 = 0xffc7, kEscape = 0xff1b;
    CXTestKeyboard keys(qEnvironmentVariable("DISPLAY").toStdString());
    ASSERT_TRUE(keys.Ok()) << "no XTest on the display";
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    for (const char* library : {static_cast<const char*>(nullptr), "NoSuchSciLexerForTests.DLL"}) {
        SCOPED_TRACE(library ? library : "SciLexer.DLL");
        // A new name unbinds the loaded editor: put back once the box is gone.
        struct SNameGuard {
            QString saved = TXMLMemo::LibraryName();
            ~SNameGuard() {
                if (TXMLMemo::LibraryName() != saved)
                    TXMLMemo::SetLibraryName(saved);
            }
        } guard;
        if (library)
            TXMLMemo::SetLibraryName(QString::fromLatin1(library));
        QWidget window;
        auto* before = new QLineEdit(&window);
        auto* memo = new TXMLMemo(&window);
        auto* after = new QPushButton(QStringLiteral("OK"), &window);
        ASSERT_EQ(memo->UsesEditor(), library == nullptr);
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(before);
        layout->addWidget(memo);
        layout->addWidget(after);
        window.resize(400, 300);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        before->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return before->hasFocus(); }, 5000));
        QWidget* box = memo->EditorWidget();

        struct Step {
            const char* name;
            std::initializer_list<unsigned long> modifiers;
            QWidget* focus;
            int tabs; // tab characters in the text after the key
        };
        const Step steps[] = {
            {"Tab into the box", {}, box, 0},
            {"Tab out of the box", {}, after, 0},
            {"Shift+Tab back into the box", {kShift}, box, 0},
            {"Shift+Tab out of the box", {kShift}, before, 0},
            {"Tab into the box again", {}, box, 0},
            {"Ctrl+Tab", {kKeySymControl}, after, 0},
            {"Shift+Tab", {kShift}, box, 0},
            {"Ctrl+Shift+Tab", {kKeySymControl, kShift}, before, 0},
            {"Tab back into the box", {}, box, 0},
        };
        for (const Step& s : steps) {
            SCOPED_TRACE(s.name);
            keys.Chord(kTab, s.modifiers);
            ASSERT_TRUE(QTest::qWaitFor(
                [&] {
                    return QApplication::focusWidget() == s.focus && memo->GetText().count(u'\t') == s.tabs;
                },
                5000))
                << "tabs " << memo->GetText().count(u'\t') << ", focus on "
                << (QApplication::focusWidget() == box ? "the box" : "another control");
        }

        // The menu runs its own loop: it is read and closed from a timer.
        QStringList entries;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu || !entries.isEmpty())
                return;
            for (QAction* a : menu->actions())
                entries << a->text().remove(QLatin1Char('&')).section(QLatin1Char('\t'), 0, 0);
            keys.Tap(kEscape);
        });
        watch.start(20);
        keys.Chord(kF10, {kShift});
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return !entries.isEmpty() && !QApplication::activePopupWidget() && box->hasFocus(); },
            10000));
        EXPECT_TRUE(entries.contains(QStringLiteral("Выделить все"))) << entries.join(u',').toStdString();
        EXPECT_EQ(memo->GetText().count(u'\t'), 0);
    }
}

TEST(XMLMemoOnAnXServer, TabAndShiftTabGoThroughTheBoxAsThroughADialogsControlAndShiftF10OpensItsMenu) {
    RunOnAnXServer("TabLeavesTheBox");
}

} // namespace
