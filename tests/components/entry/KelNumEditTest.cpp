// The numeric editor control: which user action raises OnChange and
// OnValidate, focus handling, clipboard and the class keypad's lifetime.
#include "entry/KelEditKeyBoard.h"
#include "entry/KelEditPopup.h"
#include "entry/KelNumEdit.h"
#include "buttons/KelButton.h"
#include "theme/KelShader.h"
#include "theme/KelStyleManager.h"
#include "theme/KelStylers.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QPointer>
#include <QProxyStyle>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include "MouseInput.h"
#include "text/NumberText.h"
#include <memory>
#include <ostream>

namespace {

// Holds one editor in a shown window and counts what it raises: OnChange, OnValidate and the
// model's Beep. The helpers send Qt events straight to the editor or its inner box, so a test
// needs no real keyboard or mouse. Tests that loop over cases build a new fixture for each one, so
// no value, mark or count carries over from the case before.
struct EditorFixture {
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    // The window owns the editor as its Qt parent, so nothing deletes this pointer. The
    // initialiser uses window, which therefore has to stay declared above it.
    TKelNumEdit* e = new TKelNumEdit(window.get());
    int changes = 0, validates = 0, beeps = 0;
    // The value read at each validation, in order. Comparing the whole vector checks the number of
    // validations and their values in one step.
    std::vector<double> validated;
    EditorFixture() {
        // The number format is shared by all editors, not kept per control. Setting it here gives
        // each fixture a point as decimal mark and a comma between digit groups, whatever the
        // machine's locale or an earlier test used.
        Torvel::SetNumberFormat({QLatin1Char('.'), QLatin1Char(',')});
        window->resize(400, 200);
        e->setGeometry(10, 10, 200, 50);
        window->show();
        // The handlers are attached after the window is shown, so anything the first show raises
        // is not counted.
        e->Model().Beep = [this] { ++beeps; };
        e->OnChange = [this](QObject*) { ++changes; };
        e->OnValidate = [this](QObject*) {
            ++validates;
            validated.push_back(e->GetValue());
        };
    }
    // The keypad belongs to the editor class and outlives this fixture, so one left open would
    // still be visible in the next case. It is null until some editor has opened it. The window
    // and editor still exist here, because members are destroyed after this body.
    ~EditorFixture() {
        if (TEditKeyBoard* kb = TKelNumEdit::ClassKeyBoard())
            kb->hide();
    }
    // Called between preparation and the action under test. It clears the counts but leaves the
    // editor's value, text and marks as they are.
    void Reset() {
        changes = validates = beeps = 0;
        validated.clear();
    }
    // A power editor as the main window has it: dBm over -130 … 20.
    void Power(double value) {
        // The accuracy is a power of ten: -2 means hundredths, just as -3 gives three decimals in
        // the copy test. The value comes last, when range and unit are already in place.
        e->SetAccuracy(-2);
        e->SetMinValue(-130);
        e->SetMaxValue(20);
        e->SetUnits("дБм");
        e->SetValue(value);
    }
    // Delivers the event without moving the real focus, so the editor's reaction to leaving can be
    // tested even when no other widget could take the focus.
    void FocusOut() {
        QFocusEvent ev(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(e->Edit(), &ev);
    }
    // Sends one half of a keystroke. Qt reports a held key as repeated release and press pairs
    // flagged autoRepeat, and the release by the user's finger comes without the flag. Passing the
    // flags separately lets a test play such a hold event by event.
    void Key(int key, const QString& text = QString(), bool autoRepeat = false, bool release = false) {
        QKeyEvent ev(release ? QEvent::KeyRelease : QEvent::KeyPress, key, Qt::NoModifier, text, autoRepeat);
        QApplication::sendEvent(e->Edit(), &ev);
    }
    // The release matters as well as the press: the arrow keys step on the press and validate on
    // the release.
    void Press(int key, const QString& text = QString()) {
        Key(key, text);
        Key(key, text, false, true);
    }
    // The delta is in eighths of a degree, Qt's unit, so 120 is one notch of an ordinary wheel and
    // 60 is half a notch. The event goes to the editor itself, not to its inner box.
    void Wheel(int delta) {
        const QPointF pos(20, 20);
        QWheelEvent ev(pos, e->mapToGlobal(pos), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                       Qt::NoScrollPhase, false);
        QApplication::sendEvent(e, &ev);
    }
    // Without a target the event goes to the inner edit box, and pos is then in that box's
    // coordinates.
    void Mouse(QEvent::Type type, QPoint pos, Qt::MouseButton button = Qt::LeftButton,
               QWidget* target = nullptr) {
        testinput::SendMouse(target ? target : e->Edit(), type, pos, button);
    }
    void Click(QWidget* w) { testinput::Click(w); }
};

// One row of the table below. Events raised by setup are discarded by a Reset before the action
// runs; an action that needs preparation of its own calls Reset again before the step it measures.
// The two numbers are the exact counts expected afterwards.
struct ActionCase {
    const char* name;
    std::function<void(EditorFixture&)> setup;
    std::function<void(EditorFixture&)> action;
    int changes;
    int validates;
};

TEST(KelNumEdit, ActionsRaiseChangeAndValidateAsTheTableSays) {
    // Gives the editor a unit that takes prefixes. The value 1000 is then shown as "1" with кГц,
    // and this is the state the prefix key rows start from.
    const auto hz = [](EditorFixture& f) {
        f.e->SetAccuracy(-2);
        f.e->SetMaxValue(6e9);
        f.e->SetUnits("Гц");
        f.e->SetValue(1000);
    };
    const auto none = [](EditorFixture&) {};
    const ActionCase cases[] = {
        {"typing", none,
         [](EditorFixture& f) {
             // Selecting everything makes the first digit replace the shown text. Each of the two
             // digits then raises a change, and nothing validates because the entry has not been
             // accepted.
             f.e->Edit()->selectAll();
             f.Press(Qt::Key_1, "1");
             f.Press(Qt::Key_2, "2");
         },
         2, 0},
        {"refused character", none, [](EditorFixture& f) { f.Press(Qt::Key_A, "a"); }, 0, 0},
        {"Enter, same text", none, [](EditorFixture& f) { f.Press(Qt::Key_Return, "\r"); }, 0, 1},
        {"Enter, re-shown text", none,
         [](EditorFixture& f) {
             // Enter rewrites "07" in its normal form, and that rewriting is the one change
             // expected. The Reset that follows leaves out whatever setText itself raised.
             f.e->Edit()->setText("07");
             f.Reset();
             f.Press(Qt::Key_Return, "\r");
         },
         1, 1},
        {"Enter on unreadable text", none,
         [](EditorFixture& f) {
             // A lone minus is a legal start of an entry but not yet a number, so Enter has no
             // value to hand on and raises nothing.
             f.e->Edit()->setText("-");
             f.Reset();
             f.Press(Qt::Key_Return, "\r");
         },
         0, 0},
        {"prefix key", hz,
         [](EditorFixture& f) {
             // The prefix key supplies the unit and accepts the entry in one stroke: 1500 with k
             // is 1500 × 1000 = 1.5e6, with no Enter needed.
             f.e->Edit()->setText("1500");
             f.Reset();
             f.Press(Qt::Key_K, "k");
             EXPECT_EQ(f.e->GetValue(), 1.5e6);
         },
         1, 1},
        {"prefix key that changes nothing", hz, [](EditorFixture& f) { f.Press(Qt::Key_K, "k"); }, 0, 1},
        {"prefix key that changes the unit only", hz,
         [](EditorFixture& f) {
             f.Press(Qt::Key_M, "M"); // "1" кГц becomes "1" МГц
             // The text is the same before and after while the value goes from 1000 to 1e6. The
             // one change expected in this row therefore cannot be found by comparing texts alone.
             EXPECT_EQ(f.e->GetText(), "1");
             EXPECT_EQ(f.e->GetValue(), 1e6);
         },
         1, 1},
        {"held Up key", none,
         [](EditorFixture& f) {
             // Three presses, the first real and two repeated, make three steps and three changes.
             // The flagged releases between them must not count as the end of the hold; the last,
             // unflagged release brings the single validation.
             f.Key(Qt::Key_Up);
             f.Key(Qt::Key_Up, {}, true, true);
             f.Key(Qt::Key_Up, {}, true);
             f.Key(Qt::Key_Up, {}, true, true);
             f.Key(Qt::Key_Up, {}, true);
             EXPECT_EQ(f.validates, 0);
             f.Key(Qt::Key_Up, {}, false, true);
         },
         3, 1},
        {"step button", none, [](EditorFixture& f) { f.Click(f.e->StepButtons()->UpButton()); }, 1, 1},
        {"SetValue by code", none, [](EditorFixture& f) { f.e->SetValue(5); }, 1, 0},
        {"property setters", hz,
         [](EditorFixture& f) {
             // Setting properties from code is silent, even when the new minimum of 2000 lies
             // above the current value of 1000.
             f.e->SetAccuracy(0);
             f.e->SetMinValue(2000);
             f.e->SetUseFSM(true);
             f.e->SetFSM(3);
         },
         0, 0},
        {"keypad value", none,
         [](EditorFixture& f) {
             // The two digits and the accepting unit key together make three changes. Validation
             // waits for the unit key, which also closes the keypad.
             f.e->ShowKeyBoard(f.e, false);
             auto* kb = TKelNumEdit::ClassKeyBoard();
             kb->ButtonClickByName("Key4Button");
             kb->ButtonClickByName("Key2Button");
             EXPECT_EQ(f.validates, 0);
             kb->ButtonClickByName("KeyUnit0Button");
             EXPECT_FALSE(kb->isVisible());
         },
         3, 1},
        {"keypad closed without acceptance", none,
         [](EditorFixture& f) {
             f.e->SetValue(7);
             f.e->ShowKeyBoard(f.e, false);
             auto* kb = TKelNumEdit::ClassKeyBoard();
             // The handler is taken off while the digit is typed and put back before Reset, so the
             // counts cover the cancel alone. Cancelling brings back "7" without raising OnChange.
             f.e->OnChange = nullptr;
             kb->ButtonClickByName("Key4Button");
             f.e->OnChange = [&f](QObject*) { ++f.changes; };
             f.Reset();
             kb->ButtonClickByName("CancelButton");
             EXPECT_EQ(f.e->GetText(), "7");
         },
         0, 0},
        {"keypad accept of a lone minus", none,
         [](EditorFixture& f) {
             // The minus is put in after the keypad has opened, so the accept key meets text that
             // is no number. As with Enter, neither event may follow.
             f.e->ShowKeyBoard(f.e, false);
             f.e->SetText("-");
             f.Reset();
             TKelNumEdit::ClassKeyBoard()->ButtonClickByName("KeyUnit0Button");
         },
         0, 0},
        {"recent value from the menu", none,
         [](EditorFixture& f) {
             // Two accepted values fill the recent list. Entry 1 has to be the older one, 3:
             // choosing 4, which is already shown, would not raise the one change the row expects.
             f.e->SetValueByKeyBoard(3);
             f.e->SetValueByKeyBoard(4);
             f.Reset();
             f.e->MenuItemSelect(1);
         },
         1, 1},
        {"paste", none,
         [](EditorFixture& f) {
             QGuiApplication::clipboard()->setText("12,5");
             f.e->WndProc(EEditMessage::Paste);
         },
         1, 1},
        {"paste of a refused text", none,
         [](EditorFixture& f) {
             QGuiApplication::clipboard()->setText("12a");
             f.e->WndProc(EEditMessage::Paste);
         },
         0, 0},
        {"paste of a lone sign", none,
         [](EditorFixture& f) {
             QGuiApplication::clipboard()->setText("-");
             f.e->WndProc(EEditMessage::Paste);
         },
         0, 0},
        {"focus loss with unreadable text", none,
         [](EditorFixture& f) {
             // Leaving the box clears text that cannot be read. The clearing is the one change,
             // and there is no validation because no number was entered.
             f.e->Edit()->setText("abc");
             f.Reset();
             f.e->CMExit();
             EXPECT_EQ(f.e->GetText(), "");
         },
         1, 0},
        {"left click opens the keypad", none,
         [](EditorFixture& f) {
             // Press and release at the same point are taken as a click. The vertical drag row
             // differs by the move between them, which steps the value and leaves the keypad
             // closed.
             f.Mouse(QEvent::MouseButtonPress, {20, 10});
             f.Mouse(QEvent::MouseButtonRelease, {20, 10});
             // A failed ASSERT returns from this lambda only, which is enough to keep the two
             // lines below from using a null keypad. The count checks in the loop still run.
             ASSERT_NE(TKelNumEdit::ClassKeyBoard(), nullptr);
             EXPECT_TRUE(TKelNumEdit::ClassKeyBoard()->isVisible());
             EXPECT_TRUE(TKelNumEdit::ClassKeyBoard()->IsAttachedTo(f.e));
         },
         0, 0},
        {"vertical drag", none,
         [](EditorFixture& f) {
             // The pointer goes up 40 pixels, from y 50 to y 10, which makes one step. The release
             // validates it once, as it does for a held arrow key.
             f.Mouse(QEvent::MouseButtonPress, {20, 50});
             f.Mouse(QEvent::MouseMove, {20, 10});
             f.Mouse(QEvent::MouseButtonRelease, {20, 10});
             EXPECT_EQ(f.e->GetValue(), 1);
             auto* kb = TKelNumEdit::ClassKeyBoard();
             // The keypad is null if no earlier case has opened it and hidden if one has, so both
             // states pass. This keeps the row independent of the order of the table.
             EXPECT_TRUE(!kb || !kb->isVisible());
         },
         1, 1},
    };
    for (const auto& c : cases) {
        EditorFixture f;
        c.setup(f);
        f.Reset();
        c.action(f);
        EXPECT_EQ(f.changes, c.changes) << c.name;
        EXPECT_EQ(f.validates, c.validates) << c.name;
        // An unreadable entry gives NaN as its value, so this checks that no row ever validates
        // with one.
        for (double v : f.validated)
            EXPECT_TRUE(std::isfinite(v)) << c.name;
    }
}

TEST(KelNumEdit, WheelBurstValidatesOnceAfterTheLastNotch) {
    EditorFixture f;
    f.Wheel(120);
    f.Wheel(60); // half notches add up
    f.Wheel(60);
    f.Wheel(120);
    // The deltas add up to 120 + 60 + 60 + 120 = 360, three notches and so three steps of the
    // default increment 1.
    EXPECT_EQ(f.e->GetValue(), 3);
    EXPECT_EQ(f.validates, 0);
    // Each notch restarts the one 70 ms timer whose end validates.
    auto* timer = f.e->findChild<QTimer*>("WheelTimer");
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->interval(), 70);
    EXPECT_TRUE(timer->isActive());
    EXPECT_TRUE(timer->isSingleShot());
    // The long limit only matters on a slow machine, since the wait ends as soon as the validation
    // arrives. The pause after it is more than twice the 70 ms interval, long enough for a wrongly
    // restarted timer to validate a second time.
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.validates == 1; }, 20000)) << f.validates;
    QTest::qWait(150);
    EXPECT_EQ(f.validates, 1);
    EXPECT_EQ(f.e->GetRecentCount(), 0); // a step's validation records no recent value
}

TEST(KelNumEdit, WheelDoesNothingWithoutStepChange) {
    EditorFixture f;
    f.e->SetAllowStepChange(false);
    f.Wheel(120);
    EXPECT_EQ(f.e->GetValue(), 0);
    // The arrow keys and the step buttons still step.
    f.Press(Qt::Key_Up);
    f.Click(f.e->StepButtons()->UpButton());
    EXPECT_EQ(f.e->GetValue(), 2);
    f.Click(f.e->StepButtons()->DownButton());
    EXPECT_EQ(f.e->GetValue(), 1);
}

TEST(KelNumEdit, FocusAddsAndRemovesDigitGroups) {
    EditorFixture f;
    // Set after the fixture is built, because its constructor sets a format of its own. Here the
    // comma is the decimal mark and a no-break space separates the groups.
    Torvel::SetNumberFormat({QLatin1Char(','), QChar(0xA0)});
    f.e->Edit()->setText("12345678");
    // Leaving groups the digits by threes from the right, and entering removes the separators
    // again so that the operator edits plain digits. The value is checked after both steps, since
    // the grouped text must read back as the same number.
    f.e->CMExit();
    EXPECT_EQ(f.e->GetText(), QString("12") + QChar(0xA0) + "345" + QChar(0xA0) + "678");
    EXPECT_EQ(f.e->GetValue(), 12345678);
    f.e->CMEnter();
    EXPECT_EQ(f.e->GetText(), "12345678");
    EXPECT_EQ(f.e->GetValue(), 12345678);
    // The format would otherwise stay in force for later tests. A test that builds its editors
    // without the fixture does not set one itself.
    Torvel::SetNumberFormat({QLatin1Char('.'), QLatin1Char(',')});
}

TEST(KelNumEdit, CommaTypedAsDecimalMarkIsNotTakenForDigitGroups) {
    EditorFixture f;
    // The fixture's format uses the comma between digit groups, so a reader that simply dropped
    // the separators would get 125. The group after this comma has one digit instead of three, and
    // the text is read as 12.5.
    f.e->Edit()->setText("12,5");
    f.Press(Qt::Key_Return, "\r");
    EXPECT_EQ(f.e->GetValue(), 12.5);
    // Leaving the box formats the text anew, so the value is checked again to show that the comma
    // is not taken differently the second time.
    f.e->CMExit();
    EXPECT_EQ(f.e->GetValue(), 12.5);
}

TEST(KelNumEdit, CopyPutsTheBaseUnitValueWithAccuracyDecimals) {
    EditorFixture f;
    f.e->SetAccuracy(-3);
    f.e->SetUnits("Гц");
    // Three decimals round 1234.5678 to 1234.568. The copied text is in Гц whatever prefix the box
    // shows, and has no digit groups.
    f.e->SetValue(1234.5678);
    f.e->WndProc(EEditMessage::Copy);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "1234.568");
}

TEST(KelNumEdit, ReadOnlyRefusesStepsKeypadAndPaste) {
    EditorFixture f;
    f.e->SetValue(5);
    f.e->SetReadOnly(true);
    f.Reset();
    f.Press(Qt::Key_Up);
    f.Wheel(120);
    f.e->ShowKeyBoard(f.e, false);
    QGuiApplication::clipboard()->setText("7");
    f.e->WndProc(EEditMessage::Paste);
    EXPECT_EQ(f.e->GetValue(), 5);
    // Both counters only ever go up after Reset, so a sum of zero proves that neither event was
    // raised by any of the refused actions.
    EXPECT_EQ(f.changes + f.validates, 0);
    auto* kb = TKelNumEdit::ClassKeyBoard();
    EXPECT_TRUE(!kb || !kb->isVisible());
}

TEST(KelNumEdit, StepEntryParksOnChangeAndRestores) {
    EditorFixture f;
    f.e->SetUnits("дБм");
    f.e->SetCaption("Уровень");
    f.e->SetValue(-10);
    f.Reset();
    // From here the same box edits the increment instead of the value: caption, unit and text are
    // swapped and OnChange is set aside until the step is accepted.
    f.e->StepClick(f.e);
    // The difference between two levels in дБм is a plain ratio, so the step is entered in дБ.
    EXPECT_EQ(f.e->UnitLabel()->text(), "дБ");
    EXPECT_EQ(f.e->GetCaptionLabel()->text(), "Уровень [задание шага]");
    // This is the current increment, not the value -10, which has to come back once the step entry
    // ends.
    EXPECT_EQ(f.e->GetText(), "1");
    int stepEvents = 0;
    f.e->OnSetIncrement = [&](QObject*) { ++stepEvents; };
    auto* kb = TKelNumEdit::ClassKeyBoard();
    ASSERT_TRUE(kb && kb->StepMode());
    kb->ButtonClickByName("Key5Button");
    kb->ButtonClickByName("KeyUnit0Button");
    EXPECT_EQ(f.e->GetIncrement(), 5);
    EXPECT_EQ(stepEvents, 1);
    EXPECT_EQ(f.e->GetText(), "-10");
    EXPECT_EQ(f.e->UnitLabel()->text(), "дБм");
    EXPECT_EQ(f.e->GetCaptionLabel()->text(), "Уровень");
    // Neither the typed digit nor the accept may look like a new value to the owner, who would
    // otherwise act on 5 as a level. OnSetIncrement is the one event that reports the step.
    EXPECT_EQ(f.changes + f.validates, 0);
    EXPECT_FALSE(kb->isVisible());
    // OnChange is back.
    f.e->SetValue(3);
    EXPECT_EQ(f.changes, 1);
}

TEST(KelNumEdit, ValidatingAnyEditorClosesTheSharedKeypad) {
    EditorFixture f;
    auto* other = new TKelNumEdit(f.window.get());
    other->setGeometry(10, 100, 200, 50);
    f.e->ShowKeyBoard(f.e, false);
    auto* kb = TKelNumEdit::ClassKeyBoard();
    ASSERT_TRUE(kb->isVisible());
    // The keypad is attached to the first editor while the value is accepted in the second. Since
    // all editors share one keypad, a validation in either of them has to close it.
    other->SetValueByKeyBoard(3);
    EXPECT_FALSE(kb->isVisible());
}

TEST(KelNumEdit, DestroyedEditorLeavesTheKeypadDetached) {
    EditorFixture f;
    auto* doomed = new TKelNumEdit(f.window.get());
    doomed->SetAllowStepChange(false);
    doomed->ShowKeyBoard(doomed, false);
    // QPointer turns null when its object is deleted, so the later check can tell whether the
    // keypad died together with the editor. A plain pointer would not show that.
    QPointer<TEditKeyBoard> kb = TKelNumEdit::ClassKeyBoard();
    ASSERT_TRUE(kb && kb->IsAttachedTo(doomed));
    delete doomed;
    ASSERT_TRUE(kb); // the class keeps its keypad
    EXPECT_EQ(kb->Editor(), nullptr);
    EXPECT_FALSE(kb->isVisible());
    kb->ButtonClickByName("Key1Button"); // nothing to call: no crash
    f.e->ShowKeyBoard(f.e, false);
    // The same keypad object serves the next editor, so deleting one editor must leave it detached
    // but fully usable.
    EXPECT_EQ(TKelNumEdit::ClassKeyBoard(), kb.data());
    EXPECT_TRUE(kb->IsAttachedTo(f.e));
}

TEST(KelNumEdit, UnitLabelWidthAndLayout) {
    EditorFixture f;
    // With no unit set the label takes no room. Once there is a unit its width is a multiple of
    // 10, and it sits 5 pixels to the right of the edit box.
    EXPECT_EQ(f.e->UnitLabel()->width(), 0);
    f.e->SetMaxValue(6e9);
    f.e->SetUnits("Гц");
    const int w = f.e->UnitLabel()->width();
    EXPECT_GT(w, 0);
    EXPECT_EQ(w % 10, 0);
    EXPECT_EQ(f.e->UnitLabel()->x(), f.e->Edit()->x() + f.e->Edit()->width() + 5);
    EXPECT_EQ(f.e->Edit()->x(), f.e->BorderWidth());
}

TEST(KelNumEdit, StepButtonsAreAFocuslessButtonPairWithArrowPictures) {
    EditorFixture f;
    TUpDownBtn* pair = f.e->StepButtons();
    EXPECT_EQ(pair->Editor(), f.e);
    // The pair is a square with the edit box's height as its side, and the two buttons share that
    // height in halves, the down button starting at the middle.
    EXPECT_EQ(pair->width(), pair->height());
    EXPECT_EQ(pair->height(), f.e->Edit()->height());
    TKelButton* up = pair->UpButton();
    TKelButton* down = pair->DownButton();
    for (TKelButton* b : {up, down}) {
        EXPECT_TRUE(b->BlockFocus());
        EXPECT_EQ(b->focusPolicy(), Qt::NoFocus);
        EXPECT_EQ(b->width(), pair->width());
        EXPECT_EQ(b->height(), pair->height() / 2);
        EXPECT_FALSE(b->Picture().isNull());
        EXPECT_FALSE(b->PictureDisabled().isNull());
    }
    EXPECT_EQ(down->y(), pair->height() / 2);
    // The arrow is twice as wide as it is high and 6 pixels lower than its button. A button 20
    // pixels high gives a = 14 and a picture of 28 × 14.
    const int a = up->height() - 6;
    EXPECT_EQ(up->Picture().size(), QSize(2 * a, a));
    EXPECT_EQ(down->Picture().toImage(), up->Picture().toImage().mirrored(false, true));
    // The tip of the up arrow is at the top, its base at the bottom; every
    // pixel is either arrow or clear.
    const QImage img = up->Picture().toImage();
    // Column a is the first one right of the middle of the 2a columns. It is opaque in the bottom
    // row and in the top row, where the tip is, while the corner beside the tip is clear.
    EXPECT_EQ(qAlpha(img.pixel(a, a - 1)), 255);
    EXPECT_EQ(qAlpha(img.pixel(a, 0)), 255);
    EXPECT_EQ(qAlpha(img.pixel(0, 0)), 0);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            EXPECT_TRUE(qAlpha(img.pixel(x, y)) == 0 || qAlpha(img.pixel(x, y)) == 255);
    // A disabled editor disables its step buttons; they show the grey arrows.
    f.e->SetEnabled(false);
    EXPECT_FALSE(up->GetEnabled());
    EXPECT_EQ(up->ShownIcon().toImage(), up->PictureDisabled().toImage());
    f.e->SetEnabled(true);
    EXPECT_EQ(up->ShownIcon().toImage(), up->Picture().toImage());
}

TEST(KelNumEdit, ThemeStylesPaintTheEditBoxAndTheStepButtonsFollowTheStyle) {
    EditorFixture f;
    // The themed styles take face and text from the palette the editor inherits, so the window
    // gets colours that no default would give. They are greys with equal channels, so the order of
    // red and blue plays no part in the comparison.
    QPalette pal = f.window->palette();
    pal.setColor(QPalette::Base, QColor(0x2E, 0x2E, 0x2E));
    pal.setColor(QPalette::Text, QColor(0xF0, 0xF0, 0xF0));
    f.window->setPalette(pal);
    struct StyleCase {
        int style;
        bool themed;
        TColor downColor;
    };
    const StyleCase cases[] = {
        {tsOffice2010Blue, false, 0x71D6FB},     {tsOffice2013White, true, 0xF7E0C9},
        {tsOffice2013Gray, true, 0xF7E0C9},      {tsOffice2003Blue, false, 0x68CFFE},
        {tsOffice2013LightGray, true, 0xF7E0C9}, {tsWindows8, false, 0xF7E0C9},
    };
    // One editor runs through all the styles, with themed and unthemed ones mixed. Each switch
    // must therefore replace everything the style before it left behind.
    for (const auto& c : cases) {
        f.e->SetComponentStyle(c.style);
        EXPECT_EQ(f.e->ThemePaintsEdit(), c.themed) << c.style;
        EXPECT_EQ(f.e->StepButtons()->UpButton()->DownColor(), c.downColor) << c.style;
        EXPECT_EQ(f.e->StepButtons()->DownButton()->DownColor(), c.downColor) << c.style;
        const TColor face = c.themed ? 0x2E2E2E : f.e->Color();
        EXPECT_EQ(f.e->Edit()->Background(), face) << c.style;
        const QColor text = f.e->Edit()->palette().color(QPalette::Text);
        EXPECT_EQ(text, c.themed ? QColor(0xF0, 0xF0, 0xF0) : TColorToQColor(clWindowText)) << c.style;
        // The marks of an edited and of an out-of-range entry show in every style.
        f.e->SetChanged(true);
        EXPECT_EQ(f.e->Edit()->Background(), 0x0099FFFFu) << c.style;
        f.e->SetChanged(false);
        EXPECT_EQ(f.e->Edit()->Background(), face) << c.style;
    }
}

// The hover timers, driven with short intervals: the intervals themselves
// are checked, then shortened so that each case runs in a few milliseconds.
TEST(KelNumEdit, HoverTimersShowAndHideTheStepButtons) {
    enum class Leave { None, Outside, OntoStepButton, BeforeEnterTimer };
    struct HoverCase {
        const char* name;
        bool readOnly;
        Leave leave;
        bool shown; // step buttons visible at the end
    };
    const HoverCase cases[] = {
        {"enter", false, Leave::None, true},
        {"enter, read-only", true, Leave::None, false},
        {"enter, leave", false, Leave::Outside, false},
        {"enter, move onto the step buttons", false, Leave::OntoStepButton, true},
        {"enter, leave before the buttons show", false, Leave::BeforeEnterTimer, false},
    };
    for (const auto& c : cases) {
        EditorFixture f;
        f.e->SetReadOnly(c.readOnly);
        // The timers are found by object name, so renaming one in the control makes this lookup
        // return null and the ASSERT below fail.
        auto* enterTimer = f.e->findChild<QTimer*>("EnterTimer");
        auto* leaveTimer = f.e->findChild<QTimer*>("LeaveTimer");
        ASSERT_TRUE(enterTimer && leaveTimer);
        EXPECT_EQ(enterTimer->interval(), 200);
        EXPECT_EQ(leaveTimer->interval(), 500);
        TUpDownBtn* buttons = f.e->StepButtons();
        const QPoint inside = f.e->mapToGlobal(QPoint(f.e->width() - 5, f.e->height() - 5));
        // The real cursor is moved along with the event. A Leave event carries no position, so
        // where the pointer went can only be learnt from the cursor itself.
        QCursor::setPos(inside);
        QEnterEvent enter(QPointF(f.e->width() - 5, f.e->height() - 5), QPointF(inside), QPointF(inside));
        QApplication::sendEvent(f.e, &enter);
        EXPECT_TRUE(f.e->IsInControl()) << c.name;
        EXPECT_TRUE(enterTimer->isActive()) << c.name;
        EXPECT_FALSE(leaveTimer->isActive()) << c.name;
        EXPECT_TRUE(buttons->isHidden()) << c.name; // not before the timer
        const auto leave = [&](QPoint at) {
            QCursor::setPos(at);
            QEvent ev(QEvent::Leave);
            QApplication::sendEvent(f.e, &ev);
        };
        if (c.leave == Leave::BeforeEnterTimer) {
            // The point (390, 190) lies in the 400 × 200 window but outside the editor, which
            // covers x 10 to 210 and y 10 to 60.
            leave(f.window->mapToGlobal(QPoint(390, 190)));
            EXPECT_FALSE(enterTimer->isActive()) << c.name;
            EXPECT_TRUE(leaveTimer->isActive()) << c.name;
        } else {
            enterTimer->setInterval(1);
            enterTimer->start();
            EXPECT_TRUE(QTest::qWaitFor([&] { return !enterTimer->isActive(); }, 20000)) << c.name;
            // The timer runs for a read-only editor too, but its end must not show buttons that
            // could not step anything.
            EXPECT_EQ(buttons->isHidden(), c.readOnly) << c.name;
        }
        if (c.leave == Leave::Outside) {
            leave(f.window->mapToGlobal(QPoint(390, 190)));
            EXPECT_FALSE(f.e->IsInControl()) << c.name;
            EXPECT_TRUE(leaveTimer->isActive()) << c.name;
            EXPECT_FALSE(buttons->isHidden()) << c.name; // not before the timer
        } else if (c.leave == Leave::OntoStepButton) {
            // The step buttons are part of the control. The editor gets a Leave event when the
            // pointer moves onto one, yet must go on counting the pointer as inside and not start
            // the timer that hides them.
            leave(buttons->UpButton()->mapToGlobal(buttons->UpButton()->rect().center()));
            EXPECT_TRUE(f.e->IsInControl()) << c.name;
            EXPECT_FALSE(leaveTimer->isActive()) << c.name;
        }
        // Cases that started the leave timer let it run out, so the final check sees the settled
        // state. In the others nothing is pending and the state is already final.
        if (leaveTimer->isActive()) {
            leaveTimer->setInterval(1);
            leaveTimer->start();
            EXPECT_TRUE(QTest::qWaitFor([&] { return !leaveTimer->isActive(); }, 20000)) << c.name;
        }
        EXPECT_EQ(!buttons->isHidden(), c.shown) << c.name;
    }
}

TEST(KelNumEdit, OpeningTheKeypadHidesTheStepButtonsAndValidationShowsThemAgain) {
    EditorFixture f;
    QEnterEvent enter(QPointF(5, 5), QPointF(f.e->mapToGlobal(QPoint(5, 5))),
                      QPointF(f.e->mapToGlobal(QPoint(5, 5))));
    QApplication::sendEvent(f.e, &enter);
    // Calls the timer's handler directly instead of waiting out its 200 ms.
    f.e->MouseEnterTimerEvent();
    ASSERT_FALSE(f.e->StepButtons()->isHidden());
    f.e->ShowKeyBoard(f.e, false);
    EXPECT_TRUE(f.e->StepButtons()->isHidden());
    // An enter timer still running would bring the step buttons back while the keypad is open.
    EXPECT_FALSE(f.e->findChild<QTimer*>("EnterTimer")->isActive());
    TKelNumEdit::ClassKeyBoard()->ButtonClickByName("Key4Button");
    TKelNumEdit::ClassKeyBoard()->ButtonClickByName("KeyUnit0Button");
    EXPECT_EQ(f.validates, 1);
    EXPECT_FALSE(f.e->StepButtons()->isHidden());
}

TEST(KelNumEdit, MinimumEditHeightTakesTheStyleFrameWidth) {
    // Changes a single metric and passes all others to Fusion, so a difference in height between
    // two instances can come from the frame width alone.
    class FrameStyle : public QProxyStyle {
    public:
        explicit FrameStyle(int frame) : QProxyStyle(QStringLiteral("Fusion")), FFrame(frame) {}
        int pixelMetric(PixelMetric m, const QStyleOption* o, const QWidget* w) const override {
            return m == PM_DefaultFrameWidth ? FFrame : QProxyStyle::pixelMetric(m, o, w);
        }

    private:
        int FFrame;
    };
    EditorFixture f;
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(20);
    f.e->setFont(font);
    FrameStyle thin(1), thick(3);
    f.e->Edit()->setStyle(&thin);
    const int h1 = f.e->GetMinEditHeight();
    f.e->Edit()->setStyle(&thick);
    const int h3 = f.e->GetMinEditHeight();
    // A widget does not own the style set on it. The two styles are local and are destroyed before
    // the fixture, so the edit box has to let go of them first.
    f.e->Edit()->setStyle(nullptr);
    EXPECT_EQ(h3 - h1, 8); // four frame lines of 2 more pixels each
    EXPECT_GT(h1, QFontMetrics(font).height() + 4);
}

TEST(KelNumEdit, EnterGoesToTheWindowsDefaultButtonFirst) {
    for (bool withDefault : {false, true}) {
        EditorFixture f;
        auto* ok = new TKelButton(f.window.get());
        ok->setGeometry(250, 10, 80, 30);
        ok->show();
        ok->SetDefault(withDefault);
        int clicks = 0;
        ok->OnClick = [&](QObject*) { ++clicks; };
        f.e->Edit()->setText("7");
        f.Reset();
        f.Press(Qt::Key_Return, "\r");
        // Exactly one of the two takes the Enter key: the default button with a click, or the
        // editor with a validation when there is no such button.
        EXPECT_EQ(clicks, withDefault ? 1 : 0);
        EXPECT_EQ(f.validates, withDefault ? 0 : 1);
        EXPECT_EQ(f.e->GetValue(), 7); // the typed value reads the same either way
    }
}

// A paste is taken only when the whole clipboard text reads as one finite
// number; anything else beeps, raises nothing and keeps the value.
TEST(KelNumEdit, PasteTakesOnlyAWholeNumber) {
    // An empty taken means the text must be refused; otherwise it is the value expected after any
    // limiting. With the range set by Power, 100 becomes 20.
    struct PasteCase {
        const char* text;
        std::optional<double> taken;
    };
    const PasteCase cases[] = {
        {"1-2", {}}, {"1,2,3", {}},  {"+-", {}},       {"12.5.3", {}}, {"--5", {}}, {"5-", {}},
        {".", {}},   {"12,5", 12.5}, {"-7.25", -7.25}, {"+3", 3},      {"100", 20}, // limited to the maximum
                                                                                    // like any entry
    };
    for (const auto& c : cases)
        for (bool byMenu : {false, true}) {
            EditorFixture f;
            f.Power(-10);
            QGuiApplication::clipboard()->setText(c.text);
            f.Reset();
            // Both ways of pasting must behave alike, so each text goes through the menu entry and
            // through the shortcut, with a new editor each time.
            if (byMenu) {
                f.e->Popup()->UpdateItems(); // as the menu opens
                f.e->Popup()->Item(1)->trigger();
            } else {
                QTest::keyClick(f.e->Edit(), Qt::Key_V, Qt::ControlModifier);
            }
            const std::string name = std::string(c.text) + (byMenu ? " (menu)" : " (Ctrl+V)");
            if (c.taken) {
                EXPECT_EQ(f.validated, std::vector<double>{*c.taken}) << name;
                EXPECT_EQ(f.beeps, 0) << name;
            } else {
                EXPECT_EQ(f.changes, 0) << name;
                EXPECT_EQ(f.validates, 0) << name;
                EXPECT_EQ(f.beeps, 1) << name;
                EXPECT_EQ(f.e->GetValue(), -10) << name;
                EXPECT_EQ(f.e->GetText(), "-10") << name;
            }
        }
}

TEST(KelNumEdit, EditedMarkStaysUntilTheValueIsAcceptedOrSetAgain) {
    constexpr TColor kEdited = 0x0099FFFF, kOutOfRange = 0x008080FF;
    EditorFixture f;
    f.Power(-10);
    // Read before any mark is set, as the colour the box has to return to once the marks are gone.
    const TColor face = f.e->Edit()->Background();
    f.e->SetChanged(true); // the owner marks the entry the operator is typing
    f.e->Edit()->selectAll();
    f.Press(Qt::Key_5, "5");
    // Leaving the box does not accept the entry, so the mark stays and nothing validates. Enter
    // accepts it and clears the mark.
    f.FocusOut();
    EXPECT_TRUE(f.e->Changed());
    EXPECT_EQ(f.e->Edit()->Background(), kEdited); // the box still says: not sent
    EXPECT_EQ(f.validates, 0);
    f.Press(Qt::Key_Return, "\r");
    EXPECT_EQ(f.validated, std::vector<double>{5});
    EXPECT_FALSE(f.e->Changed());
    EXPECT_EQ(f.e->Edit()->Background(), face);

    // Out of range shows over the edited mark; accepting clamps and clears both.
    f.e->SetChanged(true);
    // The digits make 25, above the maximum of 20. Leaving the box keeps the entry and shows it as
    // out of range, and Enter then limits it to 20.
    f.e->Edit()->selectAll();
    f.Press(Qt::Key_2, "2");
    f.Press(Qt::Key_5, "5");
    f.FocusOut();
    EXPECT_EQ(f.e->Edit()->Background(), kOutOfRange);
    f.Press(Qt::Key_Return, "\r");
    EXPECT_EQ(f.e->GetValue(), 20);
    EXPECT_EQ(f.e->Edit()->Background(), face);

    // A value set by the owner replaces the entry, and the mark with it.
    f.e->SetChanged(true);
    f.e->SetValue(3);
    EXPECT_FALSE(f.e->Changed());
    EXPECT_EQ(f.e->Edit()->Background(), face);
}

TEST(KelNumEdit, BoxLeftWithoutANumberShowsNoUnit) {
    struct EmptyCase {
        const char* name;
        int key;
        const char* text;
    };
    const EmptyCase cases[] = {{"emptied", Qt::Key_Delete, ""},
                               {"minus", Qt::Key_Minus, "-"},
                               {"point", Qt::Key_Period, "."},
                               {"plus", Qt::Key_Plus, "+"}};
    for (const auto& c : cases) {
        EditorFixture f;
        f.e->SetAccuracy(-2);
        f.e->SetMinValue(100e3);
        f.e->SetMaxValue(20e9);
        f.e->SetUnits("Гц");
        f.e->SetValue(2.4e9);
        ASSERT_EQ(f.e->UnitLabel()->text(), "ГГц");
        f.e->Edit()->selectAll();
        // The whole text is selected, so the key replaces it. Delete has no text of its own and
        // simply empties the box, while the other three leave a sign or point that is not a
        // number.
        f.Press(c.key, c.text);
        f.FocusOut();
        EXPECT_EQ(f.e->GetText(), "") << c.name;
        EXPECT_EQ(f.e->UnitLabel()->text(), "") << c.name;
        // An empty box has no value, and 0 would pass for a real entry. NaN compares unequal even
        // to itself, hence isnan instead of EXPECT_EQ.
        EXPECT_TRUE(std::isnan(f.e->GetValue())) << c.name;
        EXPECT_EQ(f.validates, 0) << c.name;
    }
}

// WCAG 2 relative luminance and contrast ratio.
double MarkLuminance(const QColor& c) {
    // Turns an 8-bit sRGB channel into linear light, with a straight segment near black and a
    // power curve above it. The weights below add up to 1, so white gives 1 and black 0.
    const auto linear = [](int v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(c.red()) + 0.7152 * linear(c.green()) + 0.0722 * linear(c.blue());
}

// The order of the colours does not matter. Equal colours give 1, and black on white gives 1.05 /
// 0.05 = 21, the largest possible ratio.
double MarkContrast(const QColor& a, const QColor& b) {
    const double la = MarkLuminance(a), lb = MarkLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The marks of an edited and of an out-of-range value in both themes, as the
// themes are applied to a window: the text on them must be readable (WCAG's
// 4.5:1 for normal text), read from the palette and from the painted box.
TEST(KelNumEdit, MarkedValueIsReadableInBothThemes) {
    for (EKelTheme theme : {ktDark, ktLight})
        for (bool outOfRange : {false, true}) {
            const std::string name = std::string(theme == ktDark ? "dark" : "light") +
                                     (outOfRange ? ", out of range" : ", edited");
            QWidget window;
            window.resize(260, 80);
            auto* panel = new TKelShader(&window);
            panel->setGeometry(0, 0, 260, 80);
            auto* e = new TKelNumEdit(panel);
            e->setGeometry(10, 10, 200, 50);
            e->SetAccuracy(-2);
            e->SetMinValue(-130);
            e->SetMaxValue(20);
            e->SetUnits("дБм");
            e->SetValue(-10);
            auto* app = new TKelAppStyler(panel, KelThemeStyle(theme));
            auto* styler = new TKelFormStyler(panel);
            styler->SetAppStyle(app);
            styler->ApplyStyle();
            panel->SetComponentStyle(app->Style());
            window.show();
            // Read before a mark is set, so it is the theme's own text colour. In the dark theme
            // it has to be light, or the test would not cover light text meeting a light mark.
            const QColor plainText = e->Edit()->palette().color(QPalette::Text);
            if (theme == ktDark) { // the theme's own text is light: the case the marks must handle
                EXPECT_GT(MarkLuminance(plainText), 0.5) << name;
            }
            if (outOfRange) {
                // Permission has to come first so that 25 can stand above the maximum of 20 and
                // the box shows the out-of-range mark.
                e->SetAllowOutrangeValue(true);
                e->SetValue(25);
                EXPECT_EQ(e->Edit()->Background(), 0x008080FFu) << name;
            } else {
                e->SetChanged(true);
                EXPECT_EQ(e->Edit()->Background(), 0x0099FFFFu) << name;
            }
            const QPalette p = e->Edit()->palette();
            EXPECT_GE(MarkContrast(p.color(QPalette::Text), p.color(QPalette::Base)), 4.5) << name;

            // The painted box: its commonest colour is the face; the pixel
            // farthest from it in luminance belongs to the text.
            const QImage img = e->Edit()->grab().toImage();
            std::map<QRgb, int> counts;
            for (int y = 0; y < img.height(); ++y)
                for (int x = 0; x < img.width(); ++x)
                    ++counts[img.pixel(x, y)];
            // Compares the pixel counts, not the colours, so the result is the colour that covers
            // the largest area. The text covers far less of the box than its background.
            const QColor face(std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) {
                                  return a.second < b.second;
                              })->first);
            EXPECT_EQ(face, p.color(QPalette::Base)) << name;
            // Starts at 1, the contrast of the face with itself. The best pixel is what counts,
            // because smoothed edges of the letters blend into the face and have less contrast.
            double best = 1;
            for (const auto& [rgb, n] : counts)
                best = std::max(best, MarkContrast(QColor(rgb), face));
            EXPECT_GE(best, 4.5) << name;
        }
}

// "1,5 ГГц" typed with a blank: the blank opens the keypad, which takes the
// first "Г" as its ГГц key and accepts; the second "Г" reaches the editor
// again. One entry raises one OnValidate.
TEST(KelNumEdit, PrefixTypedThroughTheKeypadValidatesOnce) {
    EditorFixture f;
    f.e->SetAccuracy(-2);
    f.e->SetMinValue(100e3);
    f.e->SetMaxValue(20e9);
    f.e->SetUnits("Гц");
    f.e->SetValue(1e6);
    f.Reset();
    f.e->Edit()->selectAll();
    f.Press(Qt::Key_1, "1");
    f.Press(Qt::Key_Comma, ",");
    f.Press(Qt::Key_5, "5");
    // The blank is not part of the number. It opens the keypad, which carries on with the "1,5"
    // already typed.
    f.Press(Qt::Key_Space, " ");
    TEditKeyBoard* kb = TKelNumEdit::ClassKeyBoard();
    ASSERT_TRUE(kb && kb->isVisible());
    // The keypad is the active window now: the next key goes to it.
    QKeyEvent g(QEvent::KeyPress, Qt::Key_U, Qt::ShiftModifier, "Г");
    // The event is sent to the keypad itself, so the test does not depend on a window manager
    // really activating it. "Г" stands for the ГГц key and accepts 1.5 × 1e9.
    QApplication::sendEvent(kb, &g);
    EXPECT_FALSE(kb->isVisible());
    // It closed; the keys that follow reach the editor.
    QKeyEvent g2(QEvent::KeyPress, Qt::Key_U, Qt::ShiftModifier, "Г");
    // In the table above, a prefix key that changes nothing still validates. This one must not,
    // because it is the rest of a unit whose first letter has already accepted the entry. The "ц"
    // after it has to pass without effect as well.
    QApplication::sendEvent(f.e->Edit(), &g2);
    f.Press(Qt::Key_W, "ц");
    // The vector holds a single element, so a second validation would fail here even if it carried
    // the same value.
    EXPECT_EQ(f.validated, std::vector<double>{1.5e9});
    EXPECT_EQ(f.e->GetValue(), 1.5e9);
    EXPECT_EQ(f.e->UnitLabel()->text(), "ГГц");
}

} // namespace
