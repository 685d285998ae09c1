// The comment dialog's edit line and hint, on a real X server, open the
// package's editing menu from the keys as the package's text controls do:
// the menu key and Shift+F10, pressed through xdotool's XTest keys, open it
// under the caret with the entries a right click shows, in Russian and in
// the dark theme's menu look.
#include "KeyboardMenuCheck.h"
#include "XvfbServer.h"
#include "profiles/ProfCommentForm.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <gtest/gtest.h>

namespace {

using p9ktest::SMenuControl;
using p9ktest::TTapKey;

QWidget* MakeCommentForm(QWidget* parent) {
    auto* form = new TProfCommentForm(parent);
    form->CommentEdit->setText(QStringLiteral("Профиль стенда"));
    form->HintText->setPlainText(QStringLiteral("Первая строка подсказки\nВторая\nТретья"));
    return form;
}

TProfCommentForm* CommentForm(QWidget* c) {
    return static_cast<TProfCommentForm*>(c);
}

const SMenuControl kCommentControls[] = {
    {"the comment field", MakeCommentForm,
     [](QWidget* c, const TTapKey&) { CommentForm(c)->CommentEdit->end(false); },
     [](QWidget* c) -> QWidget* { return CommentForm(c)->CommentEdit; },
     [](QWidget* c) -> QWidget* { return CommentForm(c)->CommentEdit; }},
    {"the comment's hint", MakeCommentForm,
     [](QWidget* c, const TTapKey&) {
         // The second line's start, far left of the box's middle.
         QPlainTextEdit* hint = CommentForm(c)->HintText;
         QTextCursor at = hint->textCursor();
         at.movePosition(QTextCursor::Start);
         at.movePosition(QTextCursor::Down);
         hint->setTextCursor(at);
     },
     [](QWidget* c) -> QWidget* { return CommentForm(c)->HintText; },
     [](QWidget* c) { return p9ktest::ViewportOf(CommentForm(c)->HintText); }},
};

// xdotool's names of the keys the check presses.
QString KeyName(unsigned long keysym) {
    switch (keysym) {
    case p9ktest::kXkMenu:
        return QStringLiteral("Menu");
    case p9ktest::kXkF10:
        return QStringLiteral("F10");
    case p9ktest::kXkShift:
        return QStringLiteral("shift");
    case p9ktest::kXkEscape:
        return QStringLiteral("Escape");
    default:
        return QStringLiteral("Tab");
    }
}

// Run by the test below in a copy of this program on its own X server.
TEST(CommentMenuOnAnXServer, MenusFromTheKeys) {
    P9K_ONLY_RUN_BY_ITS_WRAPPER("on an X server of its own");
    const QStringList editing = p9ktest::EditingEntries();
    p9ktest::CheckKeyboardMenus(
        {std::begin(kCommentControls), std::end(kCommentControls)},
        [](unsigned long key, unsigned long modifier) {
            const QString chord =
                (modifier ? KeyName(modifier) + QLatin1Char('+') : QString()) + KeyName(key);
            EXPECT_TRUE(p9ktest::Xdotool(QStringLiteral("key ") + chord)) << chord.toStdString();
        },
        {{"the comment field", editing}, {"the comment's hint", editing}});
}

TEST(CommentMenuOnAnXServer,
     TheMenuKeyAndShiftF10OpenTheCommentsFieldsMenusAtTheCaretInRussianAndInTheTheme) {
    p9ktest::RunTestOnScreens(QStringLiteral("CommentMenuOnAnXServer.MenusFromTheKeys"),
                              {{"1280x1024x24", "1"}});
}

} // namespace
