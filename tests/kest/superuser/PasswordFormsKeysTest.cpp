// The two password windows driven with real keys and mouse clicks: Return
// or the keypad's Enter on a focused button presses that button, Return in
// a field applies, Escape cancels; the fields are drawn as the theme draws
// the settings dialog's edit box, focus mark included; they open the
// package's editing menu with cut and copy off, and no key cuts their text.
// No typed text is ever printed: comparisons report only whether they held.
#include "settings/Settingsform.h"
#include "superuser/Changepassunit.h"
#include "superuser/Passqueryform.h"
#include "theme/KelStyleManager.h"
#include "theme/KelStylers.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Puts both password dialogs through the same checks by way of kWindows, whose rows make a dialog
// and pick its first field and its buttons. A test makes a fresh dialog for each case, shows and
// activates it, brings the focus where it is wanted with Tab, sends the keys and then looks at the
// result, the pixels, the menu or the text. Activation has to come before the focus moves. The
// theme, the style manager and the clipboard belong to the whole process, so the tests that depend
// on them set them first.
struct SPasswordWindow {
    const char* name;
    std::function<std::unique_ptr<QDialog>()> make;
    std::function<QLineEdit*(QDialog*)> field;
    std::function<QPushButton*(QDialog*)> ok, cancel;
};

// The accessors cast without checking, so the casts in a row must name the class its make creates.
// A further window added as a row is taken up by the tests that loop over this table.
const SPasswordWindow kWindows[] = {
    {"password query", [] { return std::make_unique<TPassForm>(nullptr); },
     [](QDialog* d) { return static_cast<TPassForm*>(d)->PassEdit; },
     [](QDialog* d) { return static_cast<TPassForm*>(d)->OkButton; },
     [](QDialog* d) { return static_cast<TPassForm*>(d)->CancelButton; }},
    {"password change", [] { return std::make_unique<TChangePassForm>(nullptr); },
     [](QDialog* d) { return static_cast<TChangePassForm*>(d)->OldPassEdit; },
     [](QDialog* d) { return static_cast<TChangePassForm*>(d)->OkButton; },
     [](QDialog* d) { return static_cast<TChangePassForm*>(d)->CancelButton; }},
};

// A failed assertion leaves only this helper, not the test that called it; the test is marked
// failed but runs on.
void ShowActive(QWidget* window) {
    window->show();
    QApplication::setActiveWindow(window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
}

// Moves the focus with Tab, as the operator does, until `target` has it.
void TabTo(QWidget* window, QWidget* target) {
    // Looks up the focused widget anew for each key, as each Tab moves it, and falls back on the
    // window when nothing has the focus. The limit of 12 ends the loop when the target is not in
    // the Tab order. If the target already has the focus, no key is sent.
    for (int i = 0; i < 12 && window->focusWidget() != target; ++i)
        QTest::keyClick(window->focusWidget() ? window->focusWidget() : window, Qt::Key_Tab);
    ASSERT_EQ(window->focusWidget(), target);
}

// Runs the eight cases on each window. Key_Return is the main key and Key_Enter the keypad's, so
// both are listed for each place.
TEST(PasswordWindowKeys, ReturnOrEnterPressesTheFocusedButtonAndAppliesInAField) {
    enum class EOn { Field, Ok, Cancel };
    struct SCase {
        EOn on;
        Qt::Key key;
        bool applies; // else cancels
    };
    const SCase cases[] = {
        {EOn::Ok, Qt::Key_Return, true},      {EOn::Ok, Qt::Key_Enter, true},
        {EOn::Cancel, Qt::Key_Return, false}, {EOn::Cancel, Qt::Key_Enter, false},
        {EOn::Field, Qt::Key_Return, true},   {EOn::Field, Qt::Key_Enter, true},
        {EOn::Field, Qt::Key_Escape, false},  {EOn::Ok, Qt::Key_Escape, false},
    };
    for (const SPasswordWindow& w : kWindows)
        for (const SCase& c : cases) {
            // The case number is the row's distance from the start of the array, 0 for the first
            // row; it works because c is a reference to the row itself.
            SCOPED_TRACE(testing::Message() << w.name << ", case " << (&c - cases));
            std::unique_ptr<QDialog> dialog = w.make();
            int applied = 0;
            // Counts the presses of OK, so that a cancelled dialog can be shown not to have
            // pressed it on the way.
            QObject::connect(w.ok(dialog.get()), &QPushButton::clicked, [&applied] { ++applied; });
            ShowActive(dialog.get());
            // Gives Tab a known starting point. For the field cases TabTo then finds the focus
            // already there.
            w.field(dialog.get())->setFocus();
            QWidget* target = w.field(dialog.get());
            if (c.on != EOn::Field)
                target = c.on == EOn::Ok ? w.ok(dialog.get()) : w.cancel(dialog.get());
            TabTo(dialog.get(), target);
            QTest::keyClick(target, c.key);
            // Applying and cancelling both close the window; what tells them apart is the result
            // below.
            EXPECT_FALSE(dialog->isVisible());
            if (c.applies) {
                // Applied once: the typed passwords were compared (a wrong one
                // shows the window again, which Retry asks for).
                EXPECT_NE(dialog->result(), QDialog::Rejected);
                // The click count is checked only when OK itself had the focus. A field may apply
                // without the button's clicked signal, so nothing is claimed about it there.
                if (c.on == EOn::Ok) {
                    EXPECT_EQ(applied, 1);
                }
            } else {
                EXPECT_EQ(dialog->result(), QDialog::Rejected);
                // Matters most for Escape on a focused OK, which must cancel without pressing it.
                EXPECT_EQ(applied, 0);
            }
        }
}

// The colour of a widget's pixel at `at` (its own coordinates) in a picture
// of its window.
QRgb PixelOf(const QImage& shot, QWidget* window, QWidget* w, QPoint at) {
    // Maps the point from the widget to the window before reading. The picture is indexed in its
    // own pixels, so this fits a device pixel ratio of 1.
    return shot.pixel(w->mapTo(window, at));
}

struct SFieldLook {
    QRgb face, mark;
};

// The face in the field's middle once Tab took the focus away, and its edge
// while Tab brought the focus to it.
SFieldLook LookOf(QWidget* window, QLineEdit* field) {
    // Emptied first, because a character drawn at the middle would be sampled in place of the
    // face.
    field->clear();
    TabTo(window, field);
    const QImage focused = window->grab().toImage();
    // The same key that moves the operator on takes the focus away; the second picture is worth
    // taking only once it has left.
    QTest::keyClick(field, Qt::Key_Tab);
    EXPECT_NE(window->focusWidget(), field);
    const QImage plain = window->grab().toImage();
    // A field 100 wide and 20 high gives its face at (50, 10) and its mark at (0, 10), on the left
    // edge.
    const QPoint middle(field->width() / 2, field->height() / 2);
    return {PixelOf(plain, window, field, middle),
            PixelOf(focused, window, field, QPoint(0, field->height() / 2))};
}

// The settings dialog's edit box is sampled in each theme and serves as the measure, so no colour
// is written down here and a changed theme needs no change in the test.
TEST(PasswordWindowLook, FieldsLookLikeTheSettingsEditBoxInBothThemes) {
    // Must outlive its use as the style manager, hence the reset at the end of the test while it
    // still exists.
    TKelAppStyler styler;
    ASSERT_EQ(SetStyleManager(&styler), 0);
    for (const EKelTheme theme : {ktDark, ktLight}) {
        SCOPED_TRACE(theme == ktDark ? "dark" : "light");
        // Set before the windows are made, so that they are built under this theme.
        ASSERT_EQ(SetKelTheme(theme), 0);
        TSettingForm settings(nullptr);
        ShowActive(&settings);
        const SFieldLook expected = LookOf(&settings, settings.DirEdit);
        // Hidden once sampled, leaving the password windows to become active in turn.
        settings.hide();
        for (const SPasswordWindow& w : kWindows) {
            SCOPED_TRACE(w.name);
            std::unique_ptr<QDialog> dialog = w.make();
            ShowActive(dialog.get());
            // Takes every line edit in the dialog, not just the one the table's accessor returns.
            for (QLineEdit* field : dialog->findChildren<QLineEdit*>()) {
                const SFieldLook look = LookOf(dialog.get(), field);
                // Compared as "#rrggbb" names, which read well in a failure message and leave out
                // the alpha part.
                EXPECT_EQ(QColor(look.face).name().toStdString(), QColor(expected.face).name().toStdString());
                EXPECT_EQ(QColor(look.mark).name().toStdString(), QColor(expected.mark).name().toStdString());
            }
            // Every character echoes "*".
            QLineEdit* field = w.field(dialog.get());
            QTest::keyClicks(field, QStringLiteral("xyz"));
            // displayText() is what the field draws, as opposed to text(), which still holds what
            // was typed.
            EXPECT_TRUE(field->displayText() == QStringLiteral("***"));
            field->clear();
        }
    }
    ResetStyleManager();
}

// Shows the window with "xyz" typed in its first field, all of it selected,
// and the focus there.
QLineEdit* ShowWithSelectedText(const SPasswordWindow& w, QDialog* dialog) {
    ShowActive(dialog);
    QLineEdit* field = w.field(dialog);
    TabTo(dialog, field);
    QTest::keyClicks(field, QStringLiteral("xyz"));
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    // Cut and copy have nothing to act on without a selection, and the tests below would then pass
    // for the wrong reason.
    EXPECT_TRUE(field->hasSelectedText());
    return field;
}

// Polls for up to 5 seconds and returns null if no menu came, which the caller must check. A popup
// of another kind casts to null, so the wait goes on.
QMenu* WaitForMenu() {
    QMenu* menu = nullptr;
    if (!QTest::qWaitFor([&menu] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())); },
                         5000))
        return nullptr;
    return menu;
}

TEST(PasswordWindowMenu, RightClickAndShiftF10OpenTheMenuWithCutAndCopyOff) {
    const std::function<void(QDialog*, QLineEdit*)> opens[] = {
        [](QDialog* d, QLineEdit* f) {
            // Sent to the window's handle at the field's mapped position, so the click passes
            // through the window's own delivery, where the request for a context menu arises.
            QTest::mouseClick(d->windowHandle(), Qt::RightButton, {},
                              f->mapTo(d, QPoint(10, f->height() / 2)));
        },
        [](QDialog*, QLineEdit* f) { QTest::keyClick(f, Qt::Key_F10, Qt::ShiftModifier); },
    };
    // Paste is expected to be on, which needs text in the clipboard.
    QGuiApplication::clipboard()->setText(QStringLiteral("CLIPSENTINEL"));
    for (const SPasswordWindow& w : kWindows)
        for (const auto& open : opens) {
            SCOPED_TRACE(testing::Message() << w.name << (&open == opens ? ", right click" : ", Shift+F10"));
            std::unique_ptr<QDialog> dialog = w.make();
            QLineEdit* field = ShowWithSelectedText(w, dialog.get());
            open(dialog.get(), field);
            QMenu* menu = WaitForMenu();
            ASSERT_NE(menu, nullptr) << "no menu opened";
            // Keyed by the caption without its mnemonic mark. Comparing whole maps catches a
            // missing or an extra entry, while the order of the entries is not checked.
            std::map<QString, bool> enabled;
            for (QAction* a : menu->actions())
                if (!a->isSeparator())
                    enabled[a->text().remove(u'&')] = a->isEnabled();
            // Undo is expected off even though text was just typed; Delete is on because that text
            // is selected.
            const std::map<QString, bool> expected = {
                {QStringLiteral("Отменить"), false},   {QStringLiteral("Повторить"), false},
                {QStringLiteral("Вырезать"), false},   {QStringLiteral("Копировать"), false},
                {QStringLiteral("Вставить"), true},    {QStringLiteral("Удалить"), true},
                {QStringLiteral("Выделить все"), true}};
            EXPECT_EQ(enabled, expected);
            QTest::keyClick(menu, Qt::Key_Escape);
            // Waits until the menu is gone, or the next round could pick up this popup as its own.
            EXPECT_TRUE(QTest::qWaitFor([] { return !QApplication::activePopupWidget(); }, 5000));
            field->clear();
        }
}

TEST(PasswordWindowMenu, NoKeyCutsOrCopiesAPassword) {
    // Two bindings each: Ctrl+X and Shift+Delete cut, Ctrl+C and Ctrl+Insert copy.
    const QKeyCombination keys[] = {Qt::ControlModifier | Qt::Key_X, Qt::ShiftModifier | Qt::Key_Delete,
                                    Qt::ControlModifier | Qt::Key_C, Qt::ControlModifier | Qt::Key_Insert};
    for (const SPasswordWindow& w : kWindows)
        for (const QKeyCombination key : keys) {
            SCOPED_TRACE(testing::Message() << w.name << ", " << QKeySequence(key).toString().toStdString());
            std::unique_ptr<QDialog> dialog = w.make();
            QLineEdit* field = ShowWithSelectedText(w, dialog.get());
            // Set anew for each key, so that a copy made by one does not carry over into the check
            // of the next.
            QGuiApplication::clipboard()->setText(QStringLiteral("CLIPSENTINEL"));
            QTest::keyClick(field, key.key(), key.keyboardModifiers());
            // A cut would empty the field, as the whole text is selected; a copy would show only
            // in the clipboard below.
            EXPECT_TRUE(field->text() == QStringLiteral("xyz")) << "the text changed";
            EXPECT_TRUE(QGuiApplication::clipboard()->text() == QStringLiteral("CLIPSENTINEL"));
            field->clear();
        }
}

} // namespace
