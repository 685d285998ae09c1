// Every dialog that holds number editors, of the component package and of
// the program: Enter in an editor takes the typed value there and never
// closes the dialog (no default button takes it first).
#include "main/ListEditorForm.h"
#include "matrixeditor/FormAdditionSegment.h"
#include "packet/Packetparams.h"
#include "ModalLoop.h"

#include "PromptScript.h"
#include "entry/KelEditKeyBoard.h"
#include "entry/KelNumEdit.h"
#include "list/ListTestSegments.h"

#include <QTest>
#include <QTimer>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

TEST(NumberEditorDialogs, EnterInAnyEditorKeepsTheDialogOpen) {
    struct Case {
        const char* name;
        std::function<std::unique_ptr<QDialog>()> make;
    };
    const Case cases[] = {
        {"segment dialog of the matrix editor",
         [] { return std::make_unique<TFormAdditionSegment>(nullptr); }},
        {"list segment dialog", [] { return std::make_unique<TListEditorForm>(nullptr); }},
        {"packet editor", [] { return std::make_unique<TPacketParamsForm>(nullptr); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<QDialog> dialog = c.make();
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
        int tried = 0;
        for (TKelNumEdit* e : dialog->findChildren<TKelNumEdit*>()) {
            if (!e->isVisible() || !e->isEnabled() || e->ReadOnly())
                continue;
            SCOPED_TRACE(e->GetCaption().toStdString());
            ++tried;
            int validates = 0;
            const auto saved = e->OnValidate;
            e->OnValidate = [&](QObject* sender) {
                ++validates;
                if (saved)
                    saved(sender);
            };
            e->Edit()->setFocus();
            e->Edit()->selectAll();
            QTest::keyClick(e->Edit(), Qt::Key_1);
            QTest::keyClick(e->Edit(), Qt::Key_Return);
            EXPECT_TRUE(dialog->isVisible());
            EXPECT_EQ(validates, 1);
            e->OnValidate = saved;
            if (!dialog->isVisible())
                dialog->show();
        }
        EXPECT_GT(tried, 0);
    }
}

// A click on a widget through the window system, as the operator's mouse:
// a window that a modal dialog blocks does not get it.
void ClickThroughWindow(QWidget* w) {
    QWidget* top = w->window();
    QTest::mouseClick(top->windowHandle(), Qt::LeftButton, Qt::NoModifier, w->mapTo(top, w->rect().center()));
}

// The keypad opened from an editor of a modal dialog types into that
// editor, and closing the dialog (Escape) takes the keypad with it.
TEST(NumberEditorDialogs, TheKeypadWorksOverAModalDialogAndGoesWithIt) {
    struct Case {
        const char* name;
        // Runs the dialog modally; work drives it from inside its loop and
        // picks the editor.
        std::function<void(const std::function<void(QDialog*)>&)> run;
        std::function<TKelNumEdit*(QDialog*)> editor;
    };
    const Case cases[] = {
        {"packet editor",
         [](const std::function<void(QDialog*)>& work) {
             TPacketParamsForm form(nullptr);
             std::vector<SPulse> pulses;
             double period = 1e-3;
             bool accepted = false;
             QTimer::singleShot(0, &form, [&] { work(&form); });
             form.Execute(pulses, period, 2e-8, accepted);
         },
         [](QDialog* d) { return static_cast<TPacketParamsForm*>(d)->TauEdit; }},
        {"list editor",
         [](const std::function<void(QDialog*)>& work) {
             TListEditorForm form(nullptr);
             form.SetLimits(0, 6e9, 2501, -100, 20);
             SListPoint segment = ListSeg(11, 1e9, 3e9, -10, 6);
             QTimer::singleShot(0, &form, [&] { work(&form); });
             form.Execute(segment);
         },
         [](QDialog* d) { return static_cast<TListEditorForm*>(d)->PowStop; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool ran = false;
        Torvel::PromptScript prompts; // the dialog runs its own modal loop
        prompts.ReplyWith([](const Torvel::PromptRequest& r) {
            Torvel::PromptReply reply;
            reply.result = r.dialog ? p9ktest::ExecBounded(r.dialog) : 0;
            return reply;
        });
        c.run([&](QDialog* d) {
            ran = true;
            EXPECT_TRUE(d->isModal());
            EXPECT_TRUE(QTest::qWaitForWindowExposed(d));
            TKelNumEdit* e = c.editor(d);
            int validates = 0;
            const auto saved = e->OnValidate;
            e->OnValidate = [&](QObject* sender) {
                ++validates;
                if (saved)
                    saved(sender);
            };
            ClickThroughWindow(e->Edit());
            TEditKeyBoard* keypad = TKelNumEdit::ClassKeyBoard();
            ASSERT_NE(keypad, nullptr);
            ASSERT_TRUE(QTest::qWaitForWindowExposed(keypad));
            ClickThroughWindow(keypad->Key(QStringLiteral("Key1Button")));
            ClickThroughWindow(keypad->Key(QStringLiteral("Key2Button")));
            EXPECT_EQ(e->GetText(), QStringLiteral("12"));
            const int tag = keypad->DefaultButton()->Tag;
            const double expected = 12 * std::pow(10.0, tag == 20 ? 0 : tag - 40); // accept or unit key
            ClickThroughWindow(keypad->DefaultButton());
            EXPECT_DOUBLE_EQ(e->GetValue(), expected);
            EXPECT_EQ(validates, 1);
            EXPECT_FALSE(keypad->isVisible());

            // Open again, then Escape on the dialog: both go.
            ClickThroughWindow(e->Edit());
            ASSERT_TRUE(QTest::qWaitFor([&] { return keypad->isVisible(); }));
            ClickThroughWindow(keypad->Key(QStringLiteral("Key7Button")));
            QTest::keyClick(d->windowHandle(), Qt::Key_Escape);
            EXPECT_FALSE(d->isVisible());
            EXPECT_FALSE(keypad->isVisible());
            EXPECT_DOUBLE_EQ(e->GetValue(), expected); // the 7 was never accepted
            e->OnValidate = saved;
            if (d->isVisible())
                d->reject();
        });
        EXPECT_TRUE(ran);
    }
}

} // namespace
