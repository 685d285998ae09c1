// The package's dialogs on an X server of the test's own, opened and closed
// by keys pressed through XTest: once a dialog is gone, the control that
// opened it has the keyboard again, so the operator's next key is not lost.
#include "XvfbServer.h"
#include "connect/ConnectDialogFixture.h"
#include "PromptScript.h"
#include "matrixeditor/FormAdditionSegment.h"
#include "matrixeditor/MatrixFrameFixture.h"
#include "x11/XTestKeyboard.h"

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>
#include <string>

namespace dialogfocus {

// X key symbols.
constexpr unsigned long kEscape = 0xff1b, kReturn = 0xff0d, kSpace = 0x20, kTab = 0xff09;

std::string FocusName() {
    const QWidget* w = QApplication::focusWidget();
    if (!w)
        return QApplication::activeWindow() ? "no control of the active window" : "no window";
    std::string s = w->metaObject()->className();
    if (w->window())
        s += std::string(" in ") + w->window()->metaObject()->className();
    return s;
}

// Opens a modal dialog of the prompt hook by `open`, lets the real dialog
// come up, closes it by `close` (real keys or clicks) and waits for `control` to have the
// keyboard focus again.
template <typename Open, typename Close>
void ExpectFocusBackFromModal(Torvel::PromptScript& prompts, QWidget* control, Open open, Close close,
                              const char* name) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(control->hasFocus()) << FocusName();
    bool shown = false, closed = false;
    prompts.ReplyWith([&](const Torvel::PromptRequest& r) {
        QDialog* dialog = r.dialog;
        QTimer::singleShot(0, [&, dialog] {
            shown = QTest::qWaitFor([&] { return QApplication::activeWindow() == dialog; }, 5000);
            close(dialog);
        });
        Torvel::PromptReply reply = Torvel::DefaultPromptHandler(r);
        closed = true;
        return reply;
    });
    open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return closed; }, 10000));
    EXPECT_TRUE(shown) << "the dialog never became the active window";
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return control->hasFocus() && control->window()->isActiveWindow(); }, 5000))
        << "the focus is on " << FocusName();
}

// Run by the test below in a copy of this program on its own X server.
TEST(DialogFocusOnAnXServer, EntryDialogOfTheAddressBook) {
    P9K_ONLY_RUN_BY_ITS_WRAPPER("on an X server of its own");
    CXTestKeyboard keys(qEnvironmentVariable("DISPLAY").toStdString());
    ASSERT_TRUE(keys.Ok()) << "no XTest on the display";
    connecttest::ConnectDialog d;
    d.dialog->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(d.dialog.get()));
    TKelListView* list = d.favorites();
    for (int i = 0; i < 40 && !list->hasFocus(); ++i) {
        QWidget* before = QApplication::focusWidget();
        keys.Tap(kTab);
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() != before; }, 5000));
    }
    ASSERT_TRUE(list->hasFocus());
    for (unsigned long close : {kEscape, kReturn})
        ExpectFocusBackFromModal(
            d.prompts, list, [&] { keys.Tap(kSpace); }, [&](QDialog*) { keys.Tap(close); },
            close == kEscape ? "Escape" : "Return");
}

TEST(DialogFocusOnAnXServer, SegmentDialog) {
    P9K_ONLY_RUN_BY_ITS_WRAPPER("on an X server of its own");
    CXTestKeyboard keys(qEnvironmentVariable("DISPLAY").toStdString());
    ASSERT_TRUE(keys.Ok()) << "no XTest on the display";
    MatrixFrameFixture f(1, 3);
    ASSERT_TRUE(QTest::qWaitForWindowActive(f.window.get()));
    f.Grid()->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.Grid()->hasFocus(); }));
    const auto open = [&] { f.frame->ActionAddSegment->trigger(); };
    ExpectFocusBackFromModal(
        f.prompts, f.Grid(), open, [&](QDialog*) { keys.Tap(kEscape); }, "Escape");
    for (const char* button : {"OK", "Cancel"})
        ExpectFocusBackFromModal(
            f.prompts, f.Grid(), open,
            [&](QDialog* dialog) {
                auto* segment = static_cast<TFormAdditionSegment*>(dialog);
                QWidget* b = button == std::string("OK") ? static_cast<QWidget*>(segment->KelButtonOK)
                                                         : segment->KelButtonCancel;
                const QPoint at = b->mapToGlobal(b->rect().center());
                keys.Click(at.x(), at.y());
            },
            button);
}

TEST(DialogFocusOnAnXServer, EveryDialogGivesTheFocusBackToTheControlThatOpenedIt) {
    for (const char* test : {"EntryDialogOfTheAddressBook", "SegmentDialog"}) {
        SCOPED_TRACE(test);
        p9ktest::RunTestOnScreens(QStringLiteral("DialogFocusOnAnXServer.") + QLatin1String(test),
                                  {{"1280x1024x24", "1"}});
    }
}

} // namespace dialogfocus
