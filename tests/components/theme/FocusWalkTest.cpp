// Keyboard focus is plain on every control of the package's dialogs that
// takes it, the platform's own buttons and edit boxes among them, in both
// themes: when the focus comes to a control, enough of its pixels change by
// at least 3:1 to be seen (a darker one-pixel frame, or a platform focus
// frame in a pale highlight, is not enough).
#include "ThemeWalk.h"

#include "FocusMark.h"
#include "connect/ConnectDialogFixture.h"
#include "connect/FormEditItem.h"
#include "controls/KelComponentBase.h"
#include "core/KelMessageBox.h"
#include "core/MessageBoxLook.h"
#include "PromptScript.h"
#include "matrixeditor/FormAdditionSegment.h"
#include "wizard/CustomWizard.h"
#include "wizard/FormSimpleInstruction.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <map>

namespace {

// A control Tab can reach on the shown page.
bool Tabbable(const QWidget* w) {
    return (w->focusPolicy() & Qt::TabFocus) && w->isVisible() && w->isEnabled() && !w->focusProxy();
}

QString Name(const QWidget* w) {
    QString name = QString::fromLatin1(w->metaObject()->className());
    if (auto* b = qobject_cast<const QAbstractButton*>(w))
        return name + u' ' + b->text();
    if (auto* c = qobject_cast<const TKelComponentBase*>(w))
        return name + u' ' + c->GetCaption();
    return name;
}

// Shows the window and looks at the focus of each of its controls; returns
// the names of those whose mark is too faint, and counts the kinds seen.
QStringList FaintMarks(QWidget* window, std::map<QString, int>& kinds) {
    window->show();
    QApplication::setActiveWindow(window);
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
    QStringList faint;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!Tabbable(w))
            continue;
        const int strong = p9ktest::FocusMarkOf(w, window);
        if (strong < 0)
            continue;
        ++kinds[QString::fromLatin1(w->metaObject()->className())];
        if (p9ktest::PlainFocusMark(strong, w->size()))
            continue;
        faint << QStringLiteral("%1: %2 of %3x%4").arg(Name(w)).arg(strong).arg(w->width()).arg(w->height());
    }
    window->hide();
    return faint;
}

// Tabs round the shown box's buttons with real key presses, from the one
// holding the focus, and returns, per button, its picture with the focus
// and with the focus on another button (a box of one button, which Tab
// cannot leave, has its focus taken away for that picture).
struct ButtonPictures {
    QImage focused, unfocused;
};
std::map<QPushButton*, ButtonPictures> TabRound(QMessageBox* box, QStringList& order) {
    std::map<QPushButton*, ButtonPictures> pictures;
    const QList<QAbstractButton*> buttons = box->buttons();
    auto* first = qobject_cast<QPushButton*>(QApplication::focusWidget());
    EXPECT_TRUE(first && buttons.contains(first)) << "no button has the focus as the box comes up";
    if (!first)
        return pictures;
    if (buttons.size() == 1) {
        first->clearFocus();
        pictures[first].unfocused = first->grab().toImage();
        QTest::keyClick(box, Qt::Key_Tab);
        EXPECT_TRUE(first->hasFocus()) << "Tab does not bring the focus back to the only button";
    }
    for (qsizetype press = 0; press < buttons.size(); ++press) {
        auto* on = qobject_cast<QPushButton*>(QApplication::focusWidget());
        if (!on || !buttons.contains(on))
            break;
        order << on->text();
        pictures[on].focused = on->grab().toImage();
        for (QAbstractButton* b : buttons)
            if (b != on && pictures[static_cast<QPushButton*>(b)].unfocused.isNull())
                pictures[static_cast<QPushButton*>(b)].unfocused = b->grab().toImage();
        QTest::keyClick(on, Qt::Key_Tab);
    }
    auto* last = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
    EXPECT_EQ(last, first) << "Tab does not come round to " << first->text().toStdString() << " but goes to "
                           << (last ? last->text().toStdString() : "no button");
    return pictures;
}

} // namespace

// The boxes every window asks its questions and reports its warnings,
// errors and notices in: as Tab moves the focus from button to button, the
// focused one stands out from its unfocused look, in both themes.
TEST(FocusWalk, MessageBoxButtonsShowWhichHasTheFocus) {
    struct Case {
        unsigned flags;
        const char* caption;
        std::vector<const char*> buttons; // the default one first
    };
    const Case cases[] = {
        {MB_YESNO | MB_ICONQUESTION, "Подтвердите удаление", {"Да", "Нет"}},
        {MB_YESNO | MB_ICONWARNING, "Внимание", {"Да", "Нет"}},
        {MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, "Вопрос", {"Нет", "Да"}},
        {MB_OKCANCEL | MB_ICONWARNING, "Внимание", {"OK", "Отмена"}},
        {MB_YESNOCANCEL | MB_ICONQUESTION, "Вопрос", {"Да", "Нет", "Отмена"}},
        {MB_ABORTRETRYIGNORE | MB_ICONERROR, "Ошибка", {"Прервать", "Повторить", "Пропустить"}},
        {MB_RETRYCANCEL | MB_ICONWARNING, "Внимание", {"Повторить", "Отмена"}},
        {MB_OK | MB_ICONERROR, "Ошибка", {"OK"}},
        {MB_OK | MB_ICONINFORMATION, "Информация", {"OK"}},
    };
    themewalk::InEachTheme([&](const themewalk::Theme& theme) {
        SCOPED_TRACE(theme.name);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.caption);
            SCOPED_TRACE(c.flags);
            Torvel::PromptScript prompts;
            prompts.ReplyWith([&](const Torvel::PromptRequest& r) {
                // The box as the program shows it.
                const std::unique_ptr<QMessageBox> box = Torvel::MakeMessageBox(r);
                box->show();
                QApplication::setActiveWindow(box.get());
                EXPECT_TRUE(QTest::qWaitForWindowActive(box.get()));
                QStringList order;
                const auto pictures = TabRound(box.get(), order);
                // Tab goes along the row from the default button, left to
                // right and round, reaching every button once.
                QList<QAbstractButton*> row = box->buttons();
                std::sort(row.begin(), row.end(),
                          [](QAbstractButton* a, QAbstractButton* b) { return a->x() < b->x(); });
                QStringList expected;
                for (QAbstractButton* b : row)
                    expected << b->text();
                const qsizetype start = expected.indexOf(QString::fromUtf8(c.buttons.front()));
                EXPECT_GE(start, 0) << "the default button is not in the row";
                std::rotate(expected.begin(), expected.begin() + std::max<qsizetype>(start, 0),
                            expected.end());
                EXPECT_EQ(order, expected);
                QStringList asked;
                for (const char* b : c.buttons)
                    asked << QString::fromUtf8(b);
                asked.sort();
                expected.sort();
                EXPECT_EQ(expected, asked);
                for (const auto& [button, shots] : pictures) {
                    const int strong = p9ktest::StrongFocusPixels(shots.unfocused, shots.focused);
                    EXPECT_TRUE(p9ktest::PlainFocusMark(strong, button->size()))
                        << button->text().toStdString() << ": " << strong << " pixels of " << button->width()
                        << "x" << button->height() << " change by 3:1";
                }
                box->hide();
                return Torvel::PromptReply{r.defaultButton, {}, {}};
            });
            KelMessageBox(nullptr, QStringLiteral("Удалить запись \"P9K 100777\"?"),
                          QString::fromUtf8(c.caption), c.flags);
            EXPECT_EQ(prompts.Count(), 1);
        }
    });
}

TEST(FocusWalk, EveryDialogOfThePackageShowsTheFocusPlainly) {
    themewalk::InEachTheme([](const themewalk::Theme& theme) {
        SCOPED_TRACE(theme.name);
        std::map<QString, int> kinds;
        auto walk = [&](QWidget* window, const char* name) {
            SCOPED_TRACE(name);
            const QStringList faint = FaintMarks(window, kinds);
            EXPECT_TRUE(faint.isEmpty()) << faint.join(u'\n').toStdString();
        };
        {
            connecttest::ConnectDialog connect(connecttest::kBook, false);
            connect.dialog->resize(900, 640);
            walk(connect.dialog.get(), "connection dialog");
        }
        {
            TFormEditItem entry(nullptr);
            walk(&entry, "entry dialog");
        }
        {
            TFormAdditionSegment segment(nullptr);
            walk(&segment, "segment dialog");
        }
        {
            TFormInstruction instruction;
            walk(&instruction, "instruction dialog");
        }
        {
            TCustomWizard wizard;
            walk(&wizard, "wizard");
        }
        themewalk::WithPanelVisibilityForm([&](QWidget* form) { walk(form, "panel visibility form"); });
        // The kinds of control the operator meets in them were looked at.
        QStringList seen;
        for (const auto& [kind, n] : kinds)
            seen << QStringLiteral("%1 %2").arg(kind).arg(n);
        for (const char* kind :
             {"TKelButton", "TKelCheckBox", "TKelListView", "QPushButton", "QLineEdit", "TValueEdit"})
            EXPECT_TRUE(kinds.count(QString::fromLatin1(kind)))
                << kind << " not among " << seen.join(u',').toStdString();
    });
}
