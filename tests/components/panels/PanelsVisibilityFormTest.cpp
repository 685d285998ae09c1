/*
 * Drives the form that shows and hides the containers of a control panel, and compares the
 * containers' visibility after each user action. PanelWithBoxes supplies a shown window with a
 * panel and its containers, and a PromptScript answers the modal dialogs in the order they open.
 * Work turns a piece of test code into such an answer: it runs on the dialog while the opening
 * call is still waiting, then hands back a chosen result. The script must therefore be filled
 * before the form is opened, and many checks sit inside the answers, where script.Count() shows
 * that they were reached.
 */
#include "buttons/KelButton.h"
#include "buttons/KelCheckBox.h"
#include "panels/KelControlPanel.h"
#include "controls/KelListView.h"
#include "buttons/KelSmoothSlider.h"
#include "panels/PanelsVisibilityForm.h"
#include "PromptScript.h"
#include "ScopedSeam.h"

#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>
#include <gtest/gtest.h>
#include "MouseInput.h"

using Torvel::PromptReply;
using Torvel::PromptRequest;
using Torvel::PromptScript;

// The using-declaration stays inside this file when test sources are compiled in batches.
namespace panels_visibility_form_test {
namespace {

// A left-button press and release, each at its own point of the widget.
using testinput::Click;

// A shown window with a control panel and count containers. The form owns the panel; boxes only
// borrows the containers, in the order they were added, which is also the order of the form's
// rows. The zero step delay keeps scrolling from slowing the tests.
struct PanelWithBoxes {
    p9ktest::ScopedValue<int> noPause{TScrollButton::StepDelayMs, 0};
    QWidget form;
    TKelControlPanel* panel;
    std::vector<TKelControlContainer*> boxes;

    explicit PanelWithBoxes(int count) {
        form.resize(600, 500);
        panel = new TKelControlPanel(&form);
        panel->resize(panel->width(), 500);
        for (int i = 0; i < count; ++i) {
            boxes.push_back(panel->AddNewContainer());
            boxes.back()->SetCaption(QString("Панель %1").arg(i));
        }
        // Qt reports a child as visible only when its ancestors are shown, so Visible() needs the
        // form on screen.
        form.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&form));
    }
    std::vector<bool> Visible() const {
        std::vector<bool> out;
        for (auto* b : boxes)
            out.push_back(b->isVisible());
        return out;
    }
};

// Answers the modal form with `work` run on it, then the given result.
PromptScript::Answer Work(std::function<void(TPanelsVisibilityForm*)> work, int result) {
    // Both arguments are captured by value, because the answer runs later, from inside the opening
    // call. With a dialog of another type the work is skipped, but the result is still returned,
    // so the caller doesn't stay stuck in the modal call.
    return [work, result](const PromptRequest& r) {
        auto* f = dynamic_cast<TPanelsVisibilityForm*>(r.dialog);
        EXPECT_NE(f, nullptr);
        if (f)
            work(f);
        PromptReply reply;
        reply.result = result;
        return reply;
    };
}

} // namespace

TEST(PanelsVisibilityForm, LiveListAppliesAtOnceAndCancelRestores) {
    // The same edits run under both results, so only the way the form closes can explain the
    // different outcome.
    for (int result : {int(QDialog::Rejected), int(QDialog::Accepted)}) {
        PanelWithBoxes s(3);
        // Opens container 0, so that hiding it later has an open panel to collapse.
        s.panel->SetItemIndex(0);
        PromptScript script;
        script.ReplyWith(Work(
            [&](TPanelsVisibilityForm* f) {
                TKelListView* list = f->ListView();
                ASSERT_EQ(list->ItemCount(), 3);
                EXPECT_EQ(list->Item(1)->text(0), "Панель 1");
                EXPECT_TRUE(f->CheckBoxAll()->Checked());
                // One row off is enough to turn the all switch off, and the container follows
                // while the form is still open.
                list->SetChecked(1, false);
                EXPECT_EQ(s.Visible(), (std::vector<bool>{true, false, true}));
                EXPECT_FALSE(f->CheckBoxAll()->Checked());
                // Hiding the shown container collapses the panel.
                list->SetChecked(0, false);
                EXPECT_FALSE(s.panel->Expanded());
            },
            result));
        TPanelsVisibilityForm form(&s.form);
        form.SetPanel(s.panel);
        form.SetViewType(vtList);
        // With (true, false) each tick reaches the containers at once; the deferred test below
        // passes (false, true).
        form.ShowList(true, false);
        EXPECT_EQ(script.Count(), 1);
        // Cancel brings back the three visible containers; acceptance keeps rows 0 and 1 hidden.
        if (result == QDialog::Rejected)
            EXPECT_EQ(s.Visible(), (std::vector<bool>{true, true, true}));
        else
            EXPECT_EQ(s.Visible(), (std::vector<bool>{false, false, true}));
        EXPECT_FALSE(s.panel->Expanded()); // the collapse is not undone
    }
}

TEST(PanelsVisibilityForm, ShowHideAllSwitch) {
    // The switch answers a click on the control as well as a click on its
    // knob, which moves the switch without a click event.
    enum Way { OnControl, OnKnob };
    for (Way way : {OnControl, OnKnob}) {
        SCOPED_TRACE(way);
        PanelWithBoxes s(3);
        PromptScript script;
        script.ReplyWith(Work(
            [&](TPanelsVisibilityForm* f) {
                // The answer shows the form itself before sending mouse events and hides it again
                // when done.
                f->show();
                TKelCheckBox* all = f->CheckBoxAll();
                ASSERT_TRUE(all->Checked());
                TKelSmoothSlider* knob = all->Slider();
                // The knob's centre is half its size from the right end: for a slider 60 wide with
                // a knob of 20 that would be x = 50.
                const int size = knob->ButtonAppearance.Size;
                if (way == OnControl)
                    Click(all, {5, all->height() - 5}, {5, all->height() - 5});
                else // on: the knob stands at the right end
                    Click(knob, {knob->width() - size / 2, 5}, {knob->width() - size / 2, 5});
                EXPECT_FALSE(all->Checked());
                EXPECT_EQ(s.Visible(), (std::vector<bool>{false, false, false}));
                // The switch must carry the rows along with the containers, or the list would show
                // stale ticks.
                for (int i = 0; i < 3; ++i)
                    EXPECT_FALSE(f->ListView()->Checked(i));
                // The link also runs the other way: one ticked row of three leaves the switch off,
                // and it turns on only with the third.
                f->ListView()->SetChecked(0, true);
                EXPECT_FALSE(all->Checked());
                f->ListView()->SetChecked(1, true);
                f->ListView()->SetChecked(2, true);
                EXPECT_TRUE(all->Checked());
                EXPECT_EQ(s.Visible(), (std::vector<bool>{true, true, true}));
                f->hide();
            },
            QDialog::Accepted));
        TPanelsVisibilityForm form(&s.form);
        form.SetPanel(s.panel);
        form.ShowList(true, false);
        EXPECT_EQ(script.Count(), 1);
    }
}

TEST(PanelsVisibilityForm, OkAndCancelCloseTheFormByMouseAndKeys) {
    enum Way { ClickOk, ClickCancel, EnterKey, EscapeKey, EnterOnOk, EscapeOnOk };
    struct Case {
        Way way;
        bool ok;
    };
    // Each way of closing is paired with whether it accepts. The keys are tried both on the list
    // and on the OK button, since either may hold the focus.
    for (const Case& c : {Case{ClickOk, true}, Case{ClickCancel, false}, Case{EnterKey, true},
                          Case{EscapeKey, false}, Case{EnterOnOk, true}, Case{EscapeOnOk, false}}) {
        SCOPED_TRACE(c.way);
        PanelWithBoxes s(2);
        PromptScript script;
        // The buttons end the dialog with their modal results.
        script.ReplyWith([&](const PromptRequest& r) {
            auto* f = dynamic_cast<TPanelsVisibilityForm*>(r.dialog);
            PromptReply reply;
            if (!f)
                return reply;
            f->show();
            EXPECT_EQ(f->ButtonOK()->GetCaption(), "OK");
            EXPECT_EQ(f->ButtonCancel()->GetCaption(), "Отмена");
            // Hides container 1 first, so that closing has something to keep or to undo.
            f->ListView()->SetChecked(1, false);
            switch (c.way) {
            case ClickOk:
                Click(f->ButtonOK());
                break;
            case ClickCancel:
                Click(f->ButtonCancel());
                break;
            case EnterKey: // the list leaves Enter to the default button
                QTest::keyClick(f->ListView(), Qt::Key_Return);
                break;
            case EscapeKey:
                QTest::keyClick(f->ListView(), Qt::Key_Escape);
                break;
            case EnterOnOk: // keys to the form's focused OK button
            case EscapeOnOk:
                // The next two cases need the OK button to be the form's focus widget, so the
                // window is activated and exposed before the focus is set.
                f->activateWindow();
                EXPECT_TRUE(QTest::qWaitForWindowExposed(f));
                f->ButtonOK()->setFocus();
                EXPECT_EQ(f->focusWidget(), f->ButtonOK());
                QTest::keyClick(f->focusWidget(), c.way == EnterOnOk ? Qt::Key_Return : Qt::Key_Escape);
                break;
            }
            // The click or key must have closed the form already; nothing in this answer hides it.
            EXPECT_FALSE(f->isVisible());
            reply.result = f->result();
            return reply;
        });
        TPanelsVisibilityForm form(&s.form);
        form.SetPanel(s.panel);
        form.ShowList(true, false);
        EXPECT_EQ(form.result() == QDialog::Accepted, c.ok);
        // Container 0 stays visible either way; container 1 stays hidden after OK and comes back
        // after Cancel.
        EXPECT_EQ(s.Visible(), (std::vector<bool>{true, !c.ok}));
    }
}

// A slight drag on the show/hide-all switch that leaves it on its side
// changes no row and no container.
TEST(PanelsVisibilityForm, SlightDragOnShowAllKeepsTheRows) {
    PanelWithBoxes s(3);
    // One hidden container gives mixed rows. A switch that wrongly applied its state would then
    // show up, because it would make all the rows equal.
    s.boxes[1]->setVisible(false);
    PromptScript script;
    script.ReplyWith(Work(
        [&](TPanelsVisibilityForm* f) {
            f->show();
            TKelCheckBox* all = f->CheckBoxAll();
            ASSERT_FALSE(all->Checked()); // mixed rows: off, the knob at the left
            TKelSmoothSlider* slider = all->Slider();
            // The press lands 20 pixels right of where the knob ends at the left. The drag then
            // goes 6 pixels left, towards the side the switch is already on, so its state has no
            // reason to change.
            const QPoint press(slider->ButtonAppearance.Size + 20, slider->height() / 2);
            QTest::mousePress(slider, Qt::LeftButton, {}, press);
            for (int dx : {-2, -4, -6})
                QTest::mouseMove(slider, press + QPoint(dx, 0));
            QTest::mouseRelease(slider, Qt::LeftButton, {}, press + QPoint(-6, 0));
            EXPECT_FALSE(all->Checked());
            // Rows 0 and 2 are still ticked although the switch is off: off means "not all", and
            // it must not be written back to the rows.
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ(f->ListView()->Checked(i), i != 1) << i;
            EXPECT_EQ(s.Visible(), (std::vector<bool>{true, false, true}));
            f->hide();
        },
        QDialog::Accepted));
    TPanelsVisibilityForm form(&s.form);
    form.SetPanel(s.panel);
    form.ShowList(true, false);
    EXPECT_EQ(script.Count(), 1);
    EXPECT_EQ(s.Visible(), (std::vector<bool>{true, false, true}));
}

TEST(PanelsVisibilityForm, DeferredListAsksBeforeApplying) {
    // 6 goes through with the change and 7 drops it.
    for (int answer : {6, 7}) {
        PanelWithBoxes s(2);
        PromptScript script;
        script.ReplyWith(
            Work([](TPanelsVisibilityForm* f) { f->ListView()->SetChecked(1, false); }, QDialog::Accepted));
        // The second answer is for the question that follows the accepted form, which is why two
        // prompts are counted and the question is Requests()[1].
        script.Reply(answer);
        TPanelsVisibilityForm form(&s.form);
        form.SetPanel(s.panel);
        form.ShowList(false, true);
        ASSERT_EQ(script.Count(), 2);
        const PromptRequest q = script.Requests()[1];
        EXPECT_EQ(q.text, "Все текущие настройки видимости панелей будут утеряны. \nПродолжить?");
        EXPECT_EQ(q.caption, "Внимание");
        EXPECT_EQ(q.icon, Torvel::PromptIcon::Warning);
        EXPECT_EQ(s.Visible(), (std::vector<bool>{true, answer != 6}));
        // Declining the question turns the accepted form into a rejected one, so a caller can rely
        // on result() alone.
        EXPECT_EQ(form.result(), answer == 6 ? QDialog::Accepted : QDialog::Rejected);
    }
}

TEST(PanelsVisibilityForm, EmptyPanelAndButtonFormIgnoreShowList) {
    PanelWithBoxes s(0);
    PromptScript script;
    script.Reply(QDialog::Accepted);
    TPanelsVisibilityForm form(&s.form);
    form.SetPanel(s.panel);
    form.ShowList(true, false);
    EXPECT_EQ(form.ListView()->ItemCount(), 0);
    form.SetViewType(vtButton);
    form.ShowList(true, false); // only for the list form
    // The one prompt belongs to the first call: a panel without containers still opens the list
    // form, with no rows. The call on the button form adds none.
    EXPECT_EQ(script.Count(), 1);
    TPanelsVisibilityForm orphan;
    orphan.ShowList(true, false); // no panel: nothing
    EXPECT_EQ(script.Count(), 1);
}

TEST(PanelsVisibilityForm, ButtonFormTogglesEachContainer) {
    PanelWithBoxes s(3);
    TPanelsVisibilityForm form(&s.form);
    form.SetPanel(s.panel);
    form.SetViewType(vtButton);
    PromptScript script;
    // The form fills its buttons when it is shown.
    script.ReplyWith([&](const PromptRequest& r) {
        r.dialog->show();
        // Work builds an answer that is called at once with r. Its reply is dropped and an empty
        // one is returned below; Work serves here only for its checked cast.
        Work(
            [&](TPanelsVisibilityForm* f) {
                ASSERT_EQ(f->PanelButtons().size(), 3u);
                // Each button is 51 high with a gap of 6: 6, 6 + 57 = 63, 63 + 57 = 120.
                const int tops[] = {6, 63, 120};
                for (int i = 0; i < 3; ++i) {
                    TKelButton* b = f->PanelButtons()[size_t(i)];
                    EXPECT_EQ(b->geometry(), QRect(6, tops[i], 288, 51));
                    EXPECT_EQ(b->GetCaption(), QString("Панель %1").arg(i));
                    EXPECT_EQ(b->GetImageList(), f->ImageList());
                    // Image 1 marks a visible container, image 0 a hidden one.
                    EXPECT_EQ(b->ImageIndex(), 1);
                }
                EXPECT_FALSE(f->ListView()->isVisibleTo(f));
                EXPECT_EQ(f->ButtonOK()->geometry(), QRect(6, 187, 288, 41));
                // The OK button ends at 187 + 41 = 228, and the margin of 6 makes 234.
                EXPECT_EQ(f->height(), 234);
                Click(f->PanelButtons()[1]);
                EXPECT_EQ(f->PanelButtons()[1]->ImageIndex(), 0);
                EXPECT_EQ(s.Visible(), (std::vector<bool>{true, false, true}));
                Click(f->PanelButtons()[1]);
                EXPECT_EQ(f->PanelButtons()[1]->ImageIndex(), 1);
                // An odd number of clicks leaves container 1 hidden, so the check after closing
                // can tell a kept change from an undone one.
                Click(f->PanelButtons()[1]);
            },
            0)(r);
        r.dialog->hide();
        return PromptReply{};
    });
    form.ShowModal();
    // No undo: the change stays whatever closes the form.
    EXPECT_EQ(s.Visible(), (std::vector<bool>{true, false, true}));
}

TEST(PanelsVisibilityForm, PanelMenuOpensTheFormOfItsType) {
    for (EViewType type : {vtList, vtButton}) {
        PanelWithBoxes s(2);
        // The panel creates the form itself, so its type has to be chosen on the panel before the
        // menu is used.
        s.panel->SetVisFormType(type);
        PromptScript script;
        script.ReplyWith(Work(
            [&](TPanelsVisibilityForm* f) {
                EXPECT_EQ(f->ViewType(), type);
                EXPECT_EQ(f->windowTitle(), "Настрока панелей управления");
                if (type == vtList) {
                    EXPECT_EQ(f->ListView()->ItemCount(), 2);
                }
            },
            QDialog::Rejected));
        // The right click brings up the menu, whose last entry opens the form. Triggering it
        // returns after the scripted answer, and the menu is then closed by hand.
        s.panel->ButtonRightClick(s.panel->ButtonPanel());
        s.panel->PopupMenu()->actions().last()->trigger();
        s.panel->PopupMenu()->close();
        EXPECT_EQ(script.Count(), 1);
    }
}

} // namespace panels_visibility_form_test
