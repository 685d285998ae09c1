// A click on a disabled number editor of the side panel, then Enter, as the
// operator types it on an X server of the test's own (xdotool's real pointer
// and keys): the editor takes no entry, and the Enter meant for it acts on no
// other control, wherever the keyboard was before the click. Run in a
// network namespace of its own, against the simulated generator.
#include "NamespacedXServer.h"
#include "SimMainFixture.h"
#include "XdotoolInput.h"
#include "XvfbServer.h"

#include "buttons/KelBarButton.h"
#include "entry/KelEditKeyBoard.h"
#include "entry/KelNumEdit.h"
#include "panels/KelControlPanel.h"

#include <QApplication>
#include <QTest>
#include <string>
#include <vector>

namespace {

class DisabledEditorOnXTest : public SimMainTest {
protected:
    static bool Xdo(const std::vector<std::string>& runs) { return p9ktest::XdotoolAlongside(runs); }
    // Keys typed, then Ctrl to know they all arrived.
    bool Typed(const std::string& keys) {
        const int ends = FTyped.Count();
        return Xdo({"key " + keys, "key ctrl"}) && WaitFor([&] { return FTyped.Count() > ends; }, 30000);
    }
    static TKelControlContainer* Shown(TestMain& m) {
        return m.ControlPS->GetContainer(m.ControlPS->SelectedIndex());
    }
    static void ShowPage(TestMain& m, TKelControlContainer* page) {
        if (Shown(m) == page)
            return;
        ASSERT_TRUE(Xdo({p9ktest::XdotoolClickOn(page->PanelButton())}))
            << "xdotool (package xdotool) is needed";
        ASSERT_TRUE(QTest::qWaitFor([&] { return Shown(m) == page; }, 30000));
    }
    // The editor clicked, its keypad closed with Escape: the editor has the
    // keyboard.
    void KeyboardInto(TKelNumEdit* editor) {
        ASSERT_TRUE(editor->isVisible() && editor->isEnabled()) << editor->GetCaption().toStdString();
        ASSERT_TRUE(Xdo({p9ktest::XdotoolClickOn(editor->Edit())}));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                const TEditKeyBoard* kb = TKelNumEdit::ClassKeyBoard();
                return kb && kb->isVisible() && kb->isActiveWindow();
            },
            30000));
        ASSERT_TRUE(Typed("Escape"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return editor->Edit()->hasFocus(); }, 30000));
    }
    static std::string FocusName() {
        const QWidget* f = QApplication::focusWidget();
        if (!f)
            return "none";
        std::string name = f->metaObject()->className();
        for (const QWidget* w = f; w; w = w->parentWidget())
            if (auto* e = qobject_cast<const TKelNumEdit*>(w))
                return name + " of " + e->GetCaption().toStdString();
        if (!f->objectName().isEmpty())
            name += " " + f->objectName().toStdString();
        if (auto* b = qobject_cast<const TKelBarButton*>(f))
            name += " (bar button " + b->toolTip().toStdString() + ")";
        return name;
    }
    p9ktest::CCtrlReleaseCount FTyped;
};

} // namespace

// Run by the test below on its X server, in its namespace.
TEST_F(DisabledEditorOnXTest, EnterAfterAClickOnADisabledEditorActsOnNoOtherControl) {
    P9K_ONLY_RUN_BY_ITS_WRAPPER("on an X server of its own");
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    TestMain& m = Connected();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m));
    ASSERT_TRUE(WaitFor([&] { return m.FConnected; }));
    ASSERT_EQ(m.CurrentSettings.Mode, 0); // fixed frequency: the sweep editors are disabled

    const struct {
        const char* name;
        TKelControlContainer* before; // the page whose editor has the keyboard first
        TKelNumEdit* had;             // that editor
        TKelControlContainer* page;   // the page then shown
        TKelNumEdit* disabled;        // the editor clicked there
    } cases[] = {
        // The page that had the keyboard goes out of sight: its bar button
        // holds the keyboard.
        {"after another page", m.FreqPan, m.edtCenter, m.AnalogModPan, m.AnalogModFreqE},
        // An editor of the same page had the keyboard.
        {"beside an editor", m.FreqPan, m.edtCenter, m.FreqPan, m.edtStart},
        {"beside an editor of the power page", m.PowPan, m.PowCenter, m.PowPan, m.PowStart},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(ShowPage(m, c.before));
        ASSERT_NO_FATAL_FAILURE(KeyboardInto(c.had));
        ASSERT_NO_FATAL_FAILURE(ShowPage(m, c.page));
        ASSERT_TRUE(c.disabled->isVisible());
        ASSERT_FALSE(c.disabled->isEnabled());
        const std::string before = FocusName();
        sim->ClearLog();
        ASSERT_TRUE(Xdo({p9ktest::XdotoolClickOn(c.disabled->Edit())}));
        ASSERT_TRUE(Typed("Return"));
        // The keypad stays shut, the page stays, and nothing is sent.
        const TEditKeyBoard* kb = TKelNumEdit::ClassKeyBoard();
        EXPECT_TRUE(!kb || !kb->isVisible());
        EXPECT_EQ(Shown(m), c.page) << "the keyboard was on " << before << ", then on " << FocusName();
        std::string sent;
        for (const std::string& l : SettledLog(m))
            if (l.find('?') == std::string::npos)
                sent += "\n  " + l;
        EXPECT_EQ(sent, "") << "the keyboard was on " << before << ", then on " << FocusName();
    }
}

TEST(DisabledEditorOnAnXServer, EnterAfterAClickOnADisabledEditorActsOnNoOtherControl) {
    p9ktest::RunInANamespaceOnAnXServer(
        "DisabledEditorOnXTest.EnterAfterAClickOnADisabledEditorActsOnNoOtherControl");
}
