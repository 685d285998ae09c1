// The segment dialog driven with real mouse and key events: loading a
// segment, the coupled start, stop, centre and span, the fixed values, the
// points, OK and Cancel, and its limits.
#include "main/ListEditorForm.h"

#include "buttons/KelButton.h"
#include "controls/KelComboBox.h"
#include "core/HelpEvent.h"
#include "PromptScript.h"
#include "entry/KelEditKeyBoard.h"
#include "entry/KelNumEdit.h"
#include "list/ListTestSegments.h"
#include "theme/KelStyleManager.h"
#include "theme/KelStylers.h"
#include "XvfbServer.h"
#include "gui/ScreenFit.h"

#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <vector>

namespace {

// Selecting everything first makes the typed text replace the old value, and Return commits it.
// The focus is set directly, as a click on the editor would open the keypad. Frequencies are typed
// in millions: 1200 gives 1.2e9.
void ListDialogType(TKelNumEdit* e, const QString& text) {
    e->Edit()->setFocus();
    e->Edit()->selectAll();
    QTest::keyClicks(e->Edit(), text);
    QTest::keyClick(e->Edit(), Qt::Key_Return);
}

void ListDialogClick(QWidget* w) {
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, w->rect().center());
}

// The keypad, opened by a click on the editor in the active dialog.
TEditKeyBoard* ListDialogKeypad(TListEditorForm* f, TKelNumEdit* editor) {
    // The click must come in an active window, and activation arrives asynchronously, so it is
    // waited for.
    QApplication::setActiveWindow(f);
    EXPECT_TRUE(QTest::qWaitForWindowActive(f));
    ListDialogClick(editor->Edit());
    TEditKeyBoard* keypad = TKelNumEdit::ClassKeyBoard();
    // ASSERT macros need a function returning void, so a keypad that does not appear is recorded
    // here as a failure and reported to the caller as null. Callers must check for null before
    // sending keys.
    EXPECT_TRUE(keypad && QTest::qWaitFor([&] { return keypad->isVisible(); }));
    return keypad && keypad->isVisible() ? keypad : nullptr;
}

// Compares exactly, without a tolerance, so a value that was recomputed and came back slightly
// different fails. LinFreq and Used are not looked at.
void ExpectSegment(const SListPoint& s, double f0, double f1, double p0, double p1, int points) {
    EXPECT_EQ(s.StartFreq, f0);
    EXPECT_EQ(s.StopFreq, f1);
    EXPECT_EQ(s.StartPow, p0);
    EXPECT_EQ(s.StopPow, p1);
    EXPECT_EQ(s.Points, points);
}

// Drives the dialog through its prompt request: the reply is set up first, then Execute raises the
// request and the reply works on the dialog while Execute is still waiting. The form lives for a
// whole test, so limits and leftovers of one segment carry over to the next Run unless the test
// replaces the form.
class ListEditorFormTest : public ::testing::Test {
protected:
    // Runs the dialog on the segment: work runs on the shown dialog, then OK
    // or Cancel is clicked. The dialog's result.
    int Run(SListPoint& segment, const std::function<void(TListEditorForm*)>& work, bool ok = true) {
        // The form is read through this when the request arrives, not when the reply is set up, so
        // a test may replace it between runs. work and ok are copied into the reply.
        prompts.ReplyWith([this, work, ok](const Torvel::PromptRequest& r) {
            EXPECT_EQ(r.dialog, form.get());
            r.dialog->show();
            if (work)
                work(form.get());
            ListDialogClick(ok ? static_cast<QWidget*>(form->OkButton) : form->CancelButton);
            Torvel::PromptReply reply;
            // Read after the click, which is what sets it: the tests expect 1 for OK and 2 for
            // Cancel or Escape.
            reply.result = r.dialog->result();
            return reply;
        });
        return form->Execute(segment);
    }
    Torvel::PromptScript prompts;
    std::unique_ptr<TListEditorForm> form = std::make_unique<TListEditorForm>(nullptr);
};

TEST_F(ListEditorFormTest, EditsCoupleTheRangesAsTheOperatorTypes) {
    struct Case {
        const char* name;
        SListPoint segment;
        // Edits made on the loaded dialog before OK; null means OK is clicked straight away, which
        // shows what loading and saving alone do to a segment.
        std::function<void(TListEditorForm*)> work;
        double f0, f1, p0, p1;
        // Expected LinFreq: 1 for a range with linear spacing, 0 for logarithmic spacing and also
        // for a fixed frequency.
        int linFreq, points;
    };
    const Case cases[] = {
        {"fixed frequency: centre only, start = stop, logarithmic flag 0", ListSeg(11, 1e9, 1e9, -5, 5),
         [](TListEditorForm* f) {
             // Item 0 is the fixed value, chosen because the segment's start equals its stop. Only
             // the centre can then be edited, and OK writes it to both ends.
             EXPECT_EQ(f->FreqValRG->GetItemIndex(), 0);
             for (TKelComponentBase* c :
                  std::initializer_list<TKelComponentBase*>{f->edtStart, f->edtStop, f->edtSpan, f->LinLogRG})
                 EXPECT_FALSE(c->GetEnabled());
             EXPECT_TRUE(f->edtCenter->GetEnabled());
             EXPECT_TRUE(f->edtPoints->GetEnabled());
             ListDialogType(f->edtCenter, QStringLiteral("1200"));
         },
         1.2e9, 1.2e9, -5, 5, 0, 11},
        {"a range loads start and stop; centre and span follow", ListSeg(11, 1e9, 3e9, 0, 0),
         [](TListEditorForm* f) {
             // From 1e9 and 3e9 the centre is their mean and the span their distance, 2e9 each.
             // Moving the stop to 5e9 leaves the start alone and gives a centre of 3e9 and a span
             // of 4e9.
             EXPECT_EQ(f->edtCenter->GetValue(), 2e9);
             EXPECT_EQ(f->edtSpan->GetValue(), 2e9);
             ListDialogType(f->edtStop, QStringLiteral("5000"));
             EXPECT_EQ(f->edtCenter->GetValue(), 3e9);
             EXPECT_EQ(f->edtSpan->GetValue(), 4e9);
         },
         1e9, 5e9, 0, 0, 1, 11},
        {"a descending range keeps its direction", ListSeg(11, 3e9, 1e9, 0, 0),
         [](TListEditorForm* f) { ListDialogType(f->edtCenter, QStringLiteral("2500")); }, 3.5e9, 1.5e9, 0, 0,
         1, 11},
        {"a centre near the lowest frequency shrinks the span", ListSeg(11, 1e9, 3e9, 0, 0),
         [](TListEditorForm* f) {
             // The centre wins over the span: 0.6e9 lies 0.6e9 above the minimum of 0, so the span
             // shrinks from 2e9 to twice that, 1.2e9, and the start lands on 0.
             ListDialogType(f->edtCenter, QStringLiteral("600"));
             EXPECT_EQ(f->edtSpan->GetValue(), 1.2e9);
         },
         0, 1.2e9, 0, 0, 1, 11},
        {"a span crossing a limit moves the centre inward", ListSeg(11, 1e9, 3e9, 0, 0),
         [](TListEditorForm* f) {
             // Here the span wins over the centre: 5e9 around 2e9 would begin at -0.5e9, so the
             // centre moves up to 2.5e9 and the range runs from 0 to 5e9.
             ListDialogType(f->edtSpan, QStringLiteral("5000"));
             EXPECT_EQ(f->edtCenter->GetValue(), 2.5e9);
         },
         0, 5e9, 0, 0, 1, 11},
        {"power switched to fixed takes the middle", ListSeg(11, 1e9, 3e9, -10, 6),
         [](TListEditorForm* f) {
             // Item 0 makes the power fixed at the middle of the old range: (-10 + 6) / 2 = -2,
             // which OK writes as both start and stop.
             f->PowValRG->MenuItemSelect(0);
             EXPECT_EQ(f->PowCenter->GetValue(), -2);
         },
         1e9, 3e9, -2, -2, 1, 11},
        {"a one-point segment comes back with 2 points", ListSeg(1, 1e9, 3e9, 0, 0), nullptr, 1e9, 3e9, 0, 0,
         1, 2},
        {"logarithmic spacing", ListSeg(11, 1e9, 3e9, 0, 0),
         [](TListEditorForm* f) { f->LinLogRG->MenuItemSelect(1); }, 1e9, 3e9, 0, 0, 0, 11},
    };
    // Several expected values rest on these limits, such as the ranges that begin at 0. They are
    // set once and hold for all cases.
    form->SetLimits(0, 6e9, 2501, -100, 20);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SListPoint s = c.segment;
        s.Used = 2;
        ASSERT_EQ(Run(s, c.work), 1);
        EXPECT_EQ(s.StartFreq, c.f0);
        EXPECT_EQ(s.StopFreq, c.f1);
        EXPECT_EQ(s.StartPow, c.p0);
        EXPECT_EQ(s.StopPow, c.p1);
        EXPECT_EQ(s.LinFreq, c.linFreq);
        EXPECT_EQ(s.Points, c.points);
        EXPECT_EQ(s.Used, 2); // passes through untouched
    }
    EXPECT_EQ(prompts.Unanswered(), 0);
}

TEST_F(ListEditorFormTest, CancelAndEscapeLeaveTheSegmentAlone) {
    for (bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "Escape" : "Cancel");
        SListPoint s = ListSeg(11, 1e9, 3e9, -10, 6);
        // Run can only end with a click on a button, so this test sets up a reply of its own that
        // can also press Escape.
        prompts.ReplyWith([this, escape](const Torvel::PromptRequest& r) {
            r.dialog->show();
            // An edit there is to discard: if it were written back, the stop would be 4e9 instead
            // of 3e9.
            ListDialogType(form->edtStop, QStringLiteral("4000"));
            if (escape)
                QTest::keyClick(form.get(), Qt::Key_Escape);
            else
                ListDialogClick(form->CancelButton);
            Torvel::PromptReply reply;
            reply.result = r.dialog->result();
            return reply;
        });
        EXPECT_EQ(form->Execute(s), 2);
        EXPECT_EQ(s.StopFreq, 3e9);
        EXPECT_EQ(s.StopPow, 6);
    }
}

// Enter in an editor takes the typed value there, brought within the
// editor's limits, and leaves the dialog open; OK then writes that value.
TEST_F(ListEditorFormTest, EnterInAnEditorTakesTheTypedValueWithinItsLimitsAndKeepsTheDialogOpen) {
    struct Case {
        const char* name;
        SListPoint segment;
        // A pointer to member, so the table can name an editor without a form at hand; it is
        // applied to the running dialog below.
        TKelNumEdit* TListEditorForm::*editor;
        const char* typed;
        double f0, f1, p0, p1;
        int points;
    };
    // A clamped value does not pull the other end along: a start of 9000 becomes 6e9 above a stop
    // of 3e9, leaving a descending range. For a fixed value the clamped centre goes to both ends.
    // Points are held between 2 and 2501.
    const Case cases[] = {
        {"frequency start above the highest", ListSeg(11, 1e9, 3e9, -10, 6), &TListEditorForm::edtStart,
         "9000", 6e9, 3e9, -10, 6, 11},
        {"frequency stop above the highest", ListSeg(11, 1e9, 3e9, -10, 6), &TListEditorForm::edtStop, "9000",
         1e9, 6e9, -10, 6, 11},
        {"fixed frequency above the highest", ListSeg(11, 1e9, 1e9, -10, 6), &TListEditorForm::edtCenter,
         "9000", 6e9, 6e9, -10, 6, 11},
        {"points above the most", ListSeg(11, 1e9, 3e9, -10, 6), &TListEditorForm::edtPoints, "9999", 1e9,
         3e9, -10, 6, 2501},
        {"points below two", ListSeg(11, 1e9, 3e9, -10, 6), &TListEditorForm::edtPoints, "0", 1e9, 3e9, -10,
         6, 2},
        {"power start above the highest", ListSeg(11, 1e9, 3e9, -10, 6), &TListEditorForm::PowStart, "50",
         1e9, 3e9, 20, 6, 11},
        {"power stop below the lowest", ListSeg(11, 1e9, 3e9, -10, 6), &TListEditorForm::PowStop, "-150", 1e9,
         3e9, -10, -100, 11},
        {"fixed power above the highest", ListSeg(11, 1e9, 3e9, 5, 5), &TListEditorForm::PowCenter, "50", 1e9,
         3e9, 20, 20, 11},
        {"a value within the limits", ListSeg(11, 1e9, 3e9, -10, 6), &TListEditorForm::PowStop, "12.5", 1e9,
         3e9, -10, 12.5, 11},
    };
    form->SetLimits(0, 6e9, 2501, -100, 20);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SListPoint s = c.segment;
        ASSERT_EQ(Run(s,
                      [&c](TListEditorForm* f) {
                          ListDialogType(f->*c.editor, QString::fromLatin1(c.typed));
                          EXPECT_TRUE(f->isVisible());
                      }),
                  1);
        ExpectSegment(s, c.f0, c.f1, c.p0, c.p1, c.points);
    }
}

// Both segments end at 3e9 and 10, so centre and span must not depend on the stop editors
// reporting a change. Values left from the first segment would show a frequency centre and span of
// 2e9 each, and a power centre of 5 with a span of 10.
TEST_F(ListEditorFormTest, AReusedDialogDerivesCentreAndSpanOfTheNewSegment) {
    form->SetLimits(0, 6e9, 2501, -100, 20);
    SListPoint first = ListSeg(11, 1e9, 3e9, 0, 10);
    ASSERT_EQ(Run(first, nullptr), 1);
    // Same stops, other starts: the stop shown does not change on loading.
    SListPoint second = ListSeg(11, 2e9, 3e9, 4, 10);
    ASSERT_EQ(Run(second,
                  [](TListEditorForm* f) {
                      EXPECT_EQ(f->edtCenter->GetValue(), 2.5e9);
                      EXPECT_EQ(f->edtSpan->GetValue(), 1e9);
                      EXPECT_EQ(f->PowCenter->GetValue(), 7);
                      EXPECT_EQ(f->PowSpan->GetValue(), 6);
                      // Uses the derived centre as well: 2e9 around 2.5e9 gives 1.5e9 to 3.5e9,
                      // while the first segment's centre of 2e9 would give 1e9 to 3e9.
                      ListDialogType(f->edtSpan, QStringLiteral("2000"));
                  }),
              1);
    EXPECT_EQ(second.StartFreq, 1.5e9);
    EXPECT_EQ(second.StopFreq, 3.5e9);
}

// Before SetLimits the editors' limits and the form's own limit fields differ: the start editor
// begins at 5e6 while FFreqMin is 0, and the stop editor ends at 6e9 while FFreqMax is 110e9.
// SetLimits then gives the editors new bounds.
TEST_F(ListEditorFormTest, FormLimitsHoldUntilSetLimits) {
    EXPECT_EQ(form->size(), QSize(571, 379));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Редактор списка"));
    EXPECT_EQ(form->edtStart->MinValue(), 5e6);
    EXPECT_EQ(form->edtStop->MaxValue(), 6e9);
    EXPECT_EQ(form->PowCenter->MinValue(), -90);
    EXPECT_EQ(form->edtPoints->MaxValue(), 50001);
    EXPECT_EQ(form->FFreqMin, 0);
    EXPECT_EQ(form->FFreqMax, 110e9);
    EXPECT_EQ(form->FPowMin, -100);
    EXPECT_EQ(form->FPowMax, 20);
    form->SetLimits(1e6, 20e9, 2501, -130, 13);
    EXPECT_EQ(form->edtCenter->MinValue(), 1e6);
    EXPECT_EQ(form->edtCenter->MaxValue(), 20e9);
    // The widest span is the whole range between the limits; for the power below it is 13 - (-130)
    // = 143.
    EXPECT_EQ(form->edtSpan->MaxValue(), 20e9 - 1e6);
    EXPECT_EQ(form->edtSpan->MinValue(), 0);
    EXPECT_EQ(form->PowStart->MinValue(), -130);
    EXPECT_EQ(form->PowSpan->MaxValue(), 143);
    EXPECT_EQ(form->edtPoints->MaxValue(), 2501);
    EXPECT_EQ(form->edtPoints->MinValue(), 2);
}

TEST_F(ListEditorFormTest, LabelsEditorsChoicesAndButtonsCarryHelpContext69) {
    std::vector<QWidget*> carriers{form->FreqLabel, form->PowLabel, form->FreqValRG,   form->PowValRG,
                                   form->LinLogRG,  form->OkButton, form->CancelButton};
    carriers.insert(carriers.end(), form->FEditors.begin(), form->FEditors.end());
    for (QWidget* w : carriers)
        EXPECT_EQ(Torvel::HelpContextOf(w), 69) << w->metaObject()->className();
    std::vector<intptr_t> asked;
    // The handler is set for the whole application and holds a reference to asked, so it has to be
    // removed before this test ends.
    Torvel::SetApplicationHelpEvent([&](uint16_t, intptr_t data, bool&) {
        asked.push_back(data);
        return true;
    });
    SListPoint segment = ListSeg(501, 10e6, 20e9, 0, 0);
    Run(
        segment,
        [](TListEditorForm* f) {
            // F1 goes to the line edit inside the editor, while the loop above read the context
            // from the editor around it. Exactly one request, with 69, must result.
            f->edtSpan->Edit()->setFocus();
            QTest::keyClick(f->edtSpan->Edit(), Qt::Key_F1);
        },
        false);
    Torvel::SetApplicationHelpEvent({});
    EXPECT_EQ(asked, (std::vector<intptr_t>{69}));
}

// A value typed on the keypad into one editor of a range recomputes the
// others digit by digit; an entry the operator cancels (Escape, the keypad's
// X, Tab, a click elsewhere in the dialog) puts the whole range back as it
// was, and OK then writes the segment as it was loaded. The power range's
// centre cannot be shown exactly (-7.515 shows as -7.52): computed back from
// the centre and span given back, its start came out 0.01 dB off.
TEST_F(ListEditorFormTest, ACancelledKeypadEntryPutsTheWholeRangeBack) {
    // The values index the closers texts below, so both lists must keep the same order.
    enum EClose { Escape, KeypadX, Tab, ClickAway };
    const struct {
        TKelNumEdit* TListEditorForm::*editor;
        // A digit that changes the range when typed as the whole entry; one that left the other
        // editors as they were would fail the recomputed check.
        Qt::Key digit;
        EClose close;
    } cases[] = {
        {&TListEditorForm::PowCenter, Qt::Key_1, Escape},
        {&TListEditorForm::PowSpan, Qt::Key_1, ClickAway},
        {&TListEditorForm::PowCenter, Qt::Key_3, KeypadX},
        {&TListEditorForm::PowSpan, Qt::Key_2, Tab},
        {&TListEditorForm::PowStart, Qt::Key_1, Escape},
        {&TListEditorForm::PowStop, Qt::Key_7, ClickAway},
        {&TListEditorForm::edtCenter, Qt::Key_1, Escape},
        {&TListEditorForm::edtSpan, Qt::Key_1, ClickAway},
        {&TListEditorForm::edtStart, Qt::Key_7, KeypadX},
        {&TListEditorForm::edtStop, Qt::Key_1, Tab},
        {&TListEditorForm::edtPoints, Qt::Key_1, Escape},
        {&TListEditorForm::edtPoints, Qt::Key_1, ClickAway},
    };
    form->SetLimits(0, 6e9, 2501, -100, 20);
    // Values that do not survive a detour through centre and span: the frequencies are 3 apart, so
    // their centre falls on a half, 1000000003.5, and the power centre is -7.515.
    const SListPoint loaded = ListSeg(11, 1000000002, 1000000005, -10.01, -5.02);
    for (const auto& c : cases) {
        TKelNumEdit* editor = form.get()->*c.editor;
        static const char* const closers[] = {"Escape", "X", "Tab", "a click"};
        SCOPED_TRACE(testing::Message()
                     << editor->objectName().toStdString() << ", closed by " << closers[c.close]);
        SListPoint s = loaded;
        ASSERT_EQ(Run(s,
                      [&](TListEditorForm* f) {
                          // Values and change marks before the keypad opens. Both are compared
                          // after the cancel, so a restore that puts the numbers back but leaves
                          // an editor marked as changed, or clears an earlier mark, fails too.
                          double shown[9];
                          bool marked[9];
                          for (int i = 0; i < 9; ++i) {
                              shown[i] = f->FEditors[i]->GetValue();
                              marked[i] = f->FEditors[i]->Changed();
                          }
                          TEditKeyBoard* keypad = ListDialogKeypad(f, editor);
                          ASSERT_NE(keypad, nullptr);
                          // Sent to the keypad's window rather than to one of its widgets, so the
                          // key takes the way a real one does, through the window to whatever has
                          // the focus there.
                          QTest::keyClick(keypad->windowHandle(), c.digit);
                          // The typed entry recomputes the range while it is typed.
                          int recomputed = 0;
                          for (int i = 0; i < 9; ++i)
                              recomputed +=
                                  f->FEditors[i] != editor && f->FEditors[i]->GetValue() != shown[i];
                          // Proves that there is something to put back; otherwise the comparison
                          // below would pass without any restoring. A failed ASSERT leaves only
                          // this lambda: Run still goes on to click OK.
                          ASSERT_GT(recomputed, 0);
                          switch (c.close) {
                          case Escape:
                              QTest::keyClick(keypad->windowHandle(), Qt::Key_Escape);
                              break;
                          case Tab:
                              QTest::keyClick(keypad->windowHandle(), Qt::Key_Tab);
                              break;
                          case KeypadX: {
                              QWidget* x = keypad->Key(QStringLiteral("CancelButton"));
                              QTest::mouseClick(x, Qt::LeftButton, Qt::NoModifier, x->rect().center());
                              break;
                          }
                          case ClickAway:
                              QTest::mouseClick(f->FreqLabel, Qt::LeftButton, Qt::NoModifier,
                                                f->FreqLabel->rect().center());
                              // The simulated click activates no window by itself, so the change
                              // of active window that a real click brings is made here.
                              QApplication::setActiveWindow(f);
                              break;
                          }
                          // The range is compared only once the keypad is gone, since closing it
                          // is what ends the entry.
                          ASSERT_TRUE(QTest::qWaitFor([&] { return !keypad->isVisible(); }));
                          for (int i = 0; i < 9; ++i) {
                              SCOPED_TRACE(f->FEditors[i]->objectName().toStdString());
                              EXPECT_EQ(f->FEditors[i]->GetValue(), shown[i]);
                              EXPECT_EQ(f->FEditors[i]->Changed(), marked[i]);
                          }
                      }),
                  1);
        // The cancelled entry must leave no trace in what OK writes, and the comparison is exact:
        // -10.01 must come back as -10.01.
        ExpectSegment(s, loaded.StartFreq, loaded.StopFreq, loaded.StartPow, loaded.StopPow, loaded.Points);
    }
}

// The first centre typed on the keypad after the dialog opens, or after
// the value is switched from fixed to a range, keeps the span shown, also
// in a new dialog whose power range was never shown before (it had taken
// the 104 dB span the dialog is made with: 0 ... 14 dBm and a centre of 3
// gave -14 ... 20).
TEST_F(ListEditorFormTest, ACentreTypedRightAwayKeepsTheShownSpan) {
    const struct {
        const char* name;
        SListPoint segment;
        bool fresh;                            // in a dialog made for it
        TKelComboBox* TListEditorForm::*range; // switched from fixed to a range first
        TKelNumEdit *TListEditorForm::*centre, *TListEditorForm::*span;
        const char* keys; // typed on the keypad, then Enter
        double typed;     // the centre they give
    } cases[] = {
        {"frequency range", ListSeg(11, 1e9, 2e9, -10, 0), false, nullptr, &TListEditorForm::edtCenter,
         &TListEditorForm::edtSpan, "3000", 3e9},
        {"power range", ListSeg(11, 1e9, 2e9, -10, 0), false, nullptr, &TListEditorForm::PowCenter,
         &TListEditorForm::PowSpan, "3", 3},
        {"a fixed frequency switched to a range", ListSeg(11, 1e9, 1e9, -10, 0), false,
         &TListEditorForm::FreqValRG, &TListEditorForm::edtCenter, &TListEditorForm::edtSpan, "3000", 3e9},
        {"a fixed power switched to a range in a new dialog", ListSeg(11, 1e9, 2e9, 5, 5), true,
         &TListEditorForm::PowValRG, &TListEditorForm::PowCenter, &TListEditorForm::PowSpan, "3", 3},
    };
    form->SetLimits(0, 6e9, 2501, -100, 20);
    // A range loaded before leaves a span for the fixed value's range.
    SListPoint before = ListSeg(11, 1e9, 1.5e9, 0, 0);
    ASSERT_EQ(Run(before, nullptr), 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.fresh) {
            // Limits belong to the form, so a new one needs them set again. Run picks the new form
            // up, because its reply asks for the current one.
            form = std::make_unique<TListEditorForm>(nullptr);
            form->SetLimits(0, 6e9, 2501, -100, 20);
        }
        SListPoint s = c.segment;
        // Lives outside the lambda because the saved segment is checked against it after the
        // dialog has closed.
        double span = 0;
        ASSERT_EQ(Run(s,
                      [&](TListEditorForm* f) {
                          if (c.range) {
                              // As the operator does: the choice's list closed, the next item.
                              TKelComboBox* choice = f->*c.range;
                              ListDialogClick(choice);
                              QWidget* list = QApplication::activePopupWidget();
                              ASSERT_NE(list, nullptr);
                              // Opening the list and closing it again leaves the item unchanged
                              // but the choice ready for keys, so that Down moves from fixed (0)
                              // to range (1).
                              QTest::keyClick(list, Qt::Key_Escape);
                              ASSERT_TRUE(QTest::qWaitFor([] { return !QApplication::activePopupWidget(); }));
                              // The focus may sit on a widget inside the choice; the choice itself
                              // is used only when nothing has the focus.
                              QWidget* focus = QApplication::focusWidget();
                              QTest::keyClick(focus ? focus : choice, Qt::Key_Down);
                              ASSERT_EQ(choice->GetItemIndex(), 1);
                          }
                          span = (f->*c.span)->GetValue();
                          // With a span of 0 the checks on both ends would show nothing about the
                          // span being kept.
                          ASSERT_GT(span, 0);
                          TKelNumEdit* centre = f->*c.centre;
                          TEditKeyBoard* keypad = ListDialogKeypad(f, centre);
                          ASSERT_NE(keypad, nullptr);
                          // Each key recomputes the range. On the way to 3000 the centre passes 3,
                          // 30 and 300 million, where a minimum of 0 has no room for the first
                          // row's span of 1e9. The full span must be back once the last digit is
                          // in.
                          for (const char* k = c.keys; *k; ++k)
                              QTest::keyClick(keypad->windowHandle(), *k);
                          QTest::keyClick(keypad->windowHandle(), Qt::Key_Return);
                          ASSERT_TRUE(QTest::qWaitFor([&] { return !keypad->isVisible(); }));
                          EXPECT_EQ(centre->GetValue(), c.typed);
                          EXPECT_EQ((f->*c.span)->GetValue(), span);
                      }),
                  1);
        // Tells which pair of the segment's fields the case edited. For the first row a centre of
        // 3e9 and a span of 1e9 give 2.5e9 to 3.5e9; for the second, 3 and 10 give -2 to 8.
        const bool frequency = c.centre == &TListEditorForm::edtCenter;
        EXPECT_EQ(frequency ? s.StartFreq : s.StartPow, c.typed - span / 2);
        EXPECT_EQ(frequency ? s.StopFreq : s.StopPow, c.typed + span / 2);
    }
}

// A dialog made while a theme is on looks as it does after the theme is
// switched away and back: made under the dark theme it is dark at once.
TEST(ListEditorFormLook, TheDialogTakesTheThemeItIsMadeUnder) {
    TKelAppStyler app;
    ASSERT_EQ(SetStyleManager(&app), 0);
    for (EKelTheme theme : {ktDark, ktLight}) {
        // The theme is set before the dialog is made, so the colours read next come from its
        // construction and not from a later theme change.
        ASSERT_EQ(SetKelTheme(theme), 0);
        TListEditorForm made(nullptr);
        const QColor face = made.palette().color(QPalette::Window);
        const QColor text = made.palette().color(QPalette::WindowText);
        ASSERT_EQ(SetKelTheme(theme == ktDark ? ktLight : ktDark), 0);
        // Shows that the dialog follows a change of theme at all; if it did not, the colours would
        // trivially be equal after switching back.
        EXPECT_NE(made.palette().color(QPalette::Window), face) << theme;
        ASSERT_EQ(SetKelTheme(theme), 0);
        EXPECT_EQ(made.palette().color(QPalette::Window), face) << theme;
        EXPECT_EQ(made.palette().color(QPalette::WindowText), text) << theme;
    }
    // The manager was given the address of the local styler, so it is removed before app goes out
    // of scope.
    RemoveStyleManager();
}

// Run by the test below at a scale factor: the dialog opens inside the
// screen, and Tab brings each of its enabled controls into sight whole,
// within the dialog and on the screen, OK and Отмена included; with room
// the dialog shows no scroll bar.
TEST_F(ListEditorFormTest, EveryControlWholeOnTheScreen) {
    P9K_ONLY_RUN_BY_ITS_WRAPPER("on an X server of its own");
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    // Has to be on before the dialog is shown, because the position checked below is the one it
    // opens at.
    Torvel::KeepWindowsOnScreen();
    SListPoint segment;
    segment.StartFreq = 1e9;
    segment.StopFreq = 2e9;
    segment.StartPow = segment.StopPow = 0;
    segment.Points = 11;
    const auto global = [](const QWidget* w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); };
    Run(segment, [&](TListEditorForm* f) {
        ASSERT_TRUE(QTest::qWaitForWindowExposed(f));
        f->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(f));
        const QRect area = f->screen()->availableGeometry();
        EXPECT_TRUE(area.contains(f->frameGeometry()));
        // The form is 571 by 379, so an area of this size has room for it and no scroll bar may
        // show. On a smaller one bars are allowed, and only the checks on each control apply.
        if (area.width() >= 600 && area.height() >= 400) {
            for (const QScrollBar* bar : f->findChildren<QScrollBar*>())
                EXPECT_FALSE(bar->isVisible());
        }
        // The part of a widget that can be seen: its rectangle cut by the screen area and by every
        // ancestor. A control half scrolled out of its container comes out smaller than its full
        // rectangle.
        const auto seen = [&](const QWidget* w) {
            QRect r = global(w) & area;
            for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget())
                r &= global(p);
            return r;
        };
        const std::vector<QWidget*> controls{f->FreqValRG, f->edtStart,    f->edtStop,  f->edtCenter,
                                             f->edtSpan,   f->LinLogRG,    f->PowValRG, f->PowStart,
                                             f->PowStop,   f->PowCenter,   f->PowSpan,  f->edtPoints,
                                             f->OkButton,  f->CancelButton};
        std::set<const QWidget*> reached;
        // Far more presses than the 14 controls, which leaves room for extra stops on the way. The
        // focus is examined before each press, so the control focused on opening counts too.
        for (int tab = 0; tab < 40; ++tab) {
            QWidget* focus = QApplication::focusWidget();
            ASSERT_NE(focus, nullptr);
            // The focus often sits on a widget inside a control, such as the line edit of an
            // editor, so a control counts as reached when it contains the focus. It is measured at
            // that moment, as moving the focus may scroll the dialog.
            for (QWidget* c : controls)
                if (c == focus || c->isAncestorOf(focus)) {
                    reached.insert(c);
                    EXPECT_EQ(seen(c), global(c))
                        << c->objectName().toStdString() << ' ' << c->metaObject()->className() << ": "
                        << seen(c).width() << 'x' << seen(c).height() << " of " << c->width() << 'x'
                        << c->height() << " in sight";
                }
            QTest::keyClick(focus, Qt::Key_Tab);
        }
        // Disabled controls are skipped by Tab, so only enabled ones must have been reached.
        for (QWidget* c : controls)
            if (c->isEnabled()) {
                EXPECT_TRUE(reached.count(c)) << c->objectName().toStdString() << " never reached by Tab";
            }
    });
}

// Starts the test above once per screen, found by its full name, so a renamed test must be renamed
// here too. At scale 2 the first screen has at most 512 by 384 units, less than the dialog's
// width, so scrolling is needed; the second has room and must show no scroll bar.
TEST(ListEditorFormOnAnXServer, EveryControlWholeOnASmallScreen) {
    p9ktest::RunTestOnScreens(QStringLiteral("ListEditorFormTest.EveryControlWholeOnTheScreen"),
                              {{"1024x768x24", "2"}, {"1600x1000x24", "1"}});
}

} // namespace
