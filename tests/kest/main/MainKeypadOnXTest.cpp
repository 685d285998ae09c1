// The numeric editors of the side panel worked as the operator does on an X
// server of the test's own: a click on the editor opens its keypad, and a
// number, a prefix letter (a capital with Shift held, as a keyboard gives
// it) and Enter are typed with real key events (xdotool). The letter accepts
// the entry through the keypad, which closes and hands the keyboard back to
// the editor; the Enter that then reaches the editor is part of the same
// entry, and the generator gets the value once. A second Enter is an entry
// of its own. Keys typed while the program is busy all reach the keypad's
// window, the Enter after the letter too: the closed keypad hands them to
// the editor, with the same result. Run in a network namespace of its own,
// against the simulated generator.
#include "NamespacedXServer.h"
#include "SimMainFixture.h"
#include "XdotoolInput.h"
#include "XvfbServer.h"

#include "buttons/KelBarButton.h"
#include "buttons/KelCheckBox.h"
#include "entry/KelEditKeyBoard.h"
#include "entry/KelNumEdit.h"
#include "panels/KelControlPanel.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

class KeypadOnXTest : public SimMainTest {
protected:
    // Runs xdotool once for each argument list, in order, on a thread of its
    // own while this one goes on processing the window's events, as a
    // keyboard types into a running program; true when xdotool did its part.
    static bool Xdotool(const std::vector<std::string>& runs) { return p9ktest::XdotoolAlongside(runs); }
    static bool Xdotool(const std::string& arguments) { return Xdotool(std::vector<std::string>{arguments}); }
    // The same with this thread busy until xdotool is done: every key is
    // delivered to the window that has the keyboard before the program has
    // read the first, as to a program that was busy while the operator typed.
    static bool XdotoolWhileBusy(const std::vector<std::string>& runs) {
        bool ran = true;
        for (const std::string& arguments : runs)
            ran = ran && std::system(("xdotool " + arguments).c_str()) == 0;
        return ran;
    }
    // The side panel's page whose bar button xdotool clicked shows.
    // (A click on the button of the page shown does not keep it.)
    static void ShowPage(TestMain& m, TKelControlContainer* page) {
        const auto shown = [&] { return m.ControlPS->GetContainer(m.ControlPS->SelectedIndex()) == page; };
        if (shown())
            return;
        ASSERT_TRUE(Xdotool(p9ktest::XdotoolClickOn(page->PanelButton())))
            << "xdotool (package xdotool) is needed";
        ASSERT_TRUE(QTest::qWaitFor(shown, 30000));
    }
    // The editor clicked: its keypad opens and has the keyboard.
    static void OpenKeypad(TKelNumEdit* editor) {
        ASSERT_TRUE(editor->isVisible() && editor->isEnabled()) << editor->GetCaption().toStdString();
        ASSERT_TRUE(Xdotool(p9ktest::XdotoolClickOn(editor->Edit())));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                const TEditKeyBoard* kb = TKelNumEdit::ClassKeyBoard();
                return kb && kb->isVisible() && kb->isActiveWindow();
            },
            30000))
            << "no keypad opened on " << editor->GetCaption().toStdString() << " shown "
            << (TKelNumEdit::ClassKeyBoard() && TKelNumEdit::ClassKeyBoard()->isVisible())
            << " active window "
            << (QApplication::activeWindow() ? QApplication::activeWindow()->objectName().toStdString()
                                             : "none")
            << " focus "
            << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString()
                                            : "none");
    }
};

} // namespace

// Run by the test below on its X server, in its namespace.
TEST_F(KeypadOnXTest, APrefixLetterAndEnterTypedWithTheKeypadOpenSendTheValueOnce) {
    P9K_ONLY_RUN_BY_ITS_WRAPPER("on an X server of its own");
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    TestMain& m = Connected();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m));
    ASSERT_TRUE(WaitFor([&] { return m.FConnected; }));
    // Amplitude modulation on, by its switch, so its frequency editor is usable.
    ASSERT_NO_FATAL_FAILURE(ShowPage(m, m.AnalogModPan));
    ASSERT_TRUE(Xdotool(p9ktest::XdotoolClickOn(m.AnalogModEnaCB)));
    ASSERT_TRUE(WaitFor([&] { return m.AnalogModFreqE->isEnabled(); }, 30000));

    const struct {
        TKelControlContainer* page;
        TKelNumEdit* editor;
        std::vector<std::string> keys; // xdotool's arguments, a run each
        const char* line;
        size_t sent;
        bool busy = false; // typed while the program reads no event
    } cases[] = {
        {m.FreqPan, m.edtCenter, {"key 3 shift+g Return"}, "SOURce:FREQuency:CW 3000000000", 1},
        {m.FreqPan, m.edtCenter, {"type 2G"}, "SOURce:FREQuency:CW 2000000000", 1},
        {m.FreqPan, m.edtCenter, {"type 5G", "key Return"}, "SOURce:FREQuency:CW 5000000000", 1},
        {m.FreqPan, m.edtCenter, {"key 4 shift+g Return Return"}, "SOURce:FREQuency:CW 4000000000", 2},
        {m.AnalogModPan,
         m.AnalogModFreqE,
         {"key 3 k Return"},
         "SOURce:MODulation:AM:INTernal:FUNCtion:FREQuency 3000",
         1},
        {m.AnalogModPan,
         m.AnalogModFreqE,
         {"key 2 shift+m Return"},
         "SOURce:MODulation:AM:INTernal:FUNCtion:FREQuency 2000000",
         1},
        // The Enter reaches the keypad's window after the letter closed it.
        {m.FreqPan, m.edtCenter, {"key 6 shift+g Return"}, "SOURce:FREQuency:CW 6000000000", 1, true},
        {m.FreqPan, m.edtCenter, {"key 1 shift+g Return Return"}, "SOURce:FREQuency:CW 1000000000", 2, true},
        {m.AnalogModPan,
         m.AnalogModFreqE,
         {"key 7 k Return"},
         "SOURce:MODulation:AM:INTernal:FUNCtion:FREQuency 7000",
         1,
         true},
    };
    p9ktest::CCtrlReleaseCount typed;
    for (const auto& c : cases) {
        std::string keys;
        for (const std::string& k : c.keys)
            keys += " / " + k;
        SCOPED_TRACE(c.editor->GetCaption().toStdString() + ": xdotool" + keys + (c.busy ? " (busy)" : ""));
        ASSERT_NO_FATAL_FAILURE(ShowPage(m, c.page));
        ASSERT_NO_FATAL_FAILURE(OpenKeypad(c.editor));
        sim->ClearLog();
        const int ends = typed.Count();
        std::vector<std::string> runs = c.keys;
        runs.push_back("key ctrl");
        ASSERT_TRUE(c.busy ? XdotoolWhileBusy(runs) : Xdotool(runs));
        ASSERT_TRUE(WaitFor([&] { return typed.Count() > ends; }, 30000))
            << "the keys typed did not all arrive";
        // The entry closed the keypad and gave the editor the keyboard back.
        const TEditKeyBoard* kb = TKelNumEdit::ClassKeyBoard();
        EXPECT_TRUE(!kb || !kb->isVisible());
        EXPECT_TRUE(WaitFor([&] { return c.editor->Edit()->hasFocus(); }, 30000));
        // Every command the keys sent is in the log once a query sent after
        // them is answered.
        const auto log = SettledLog(m);
        std::string sent;
        for (const std::string& l : log)
            if (l.rfind(std::string(c.line).substr(0, std::string(c.line).find(' ') + 1), 0) == 0)
                sent += "\n  " + l;
        EXPECT_EQ(size_t(std::count(log.begin(), log.end(), std::string(c.line))), c.sent) << sent;
    }
}

TEST(KeypadOnAnXServer, APrefixLetterAndEnterTypedWithTheKeypadOpenSendTheValueOnce) {
    p9ktest::RunInANamespaceOnAnXServer(
        "KeypadOnXTest.APrefixLetterAndEnterTypedWithTheKeypadOpenSendTheValueOnce");
}
