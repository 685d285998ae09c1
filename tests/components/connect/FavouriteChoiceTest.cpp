// Which list the address book's buttons and keys work on: a favourite the
// dialog adds and chooses itself, after the search list was the last list
// used, can be changed and deleted at once, and OK connects to it; choosing
// in the search list again hands the buttons and OK back to it.
#include "ConnectDialogFixture.h"

#include <QTest>
#include <functional>
#include <gtest/gtest.h>

// The using-directive stays inside this file when test sources are compiled in batches.
namespace favourite_choice_test {
using namespace connecttest;

namespace {

bool EditsEnabled(const ConnectDialog& d) {
    const TFrameAddress* f = d.frame();
    return f->ButtonChange->isEnabled() && f->ButtonDel->isEnabled() && f->ActionUp->isEnabled() &&
           f->ActionDown->isEnabled();
}

QPoint RowCentre(TKelListView* list, int row) {
    return list->visualItemRect(list->Item(row)).center();
}

// A key pressed where the keyboard is. A modal window that closed gave the
// keyboard back to the dialog first, as the window system does, and the
// key goes to the control that had the focus there.
void PressKey(ConnectDialog& d, Qt::Key key) {
    if (!d.dialog->isActiveWindow()) {
        d.dialog->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(d.dialog.get()));
    }
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    QTest::keyClick(static_cast<QWidget*>(nullptr), key);
}

// Two search results; a favourite, then the first result clicked.
void ChooseInTheSearchList(ConnectDialog& d) {
    TKelListView* found = d.frame()->FindList;
    TFrameAddress::AddDeviceRow(found, {"P9K-40 (077)", "10.0.0.9", "P9K-40", "077", ""});
    TFrameAddress::AddDeviceRow(found, {"P9K-20 (078)", "10.0.0.8", "P9K-20", "078", ""});
    // Clicks through the window system: a press takes the focus.
    QTest::mouseClick(d.favorites()->viewport(), Qt::LeftButton, {}, RowCentre(d.favorites(), 1));
    ASSERT_TRUE(EditsEnabled(d));
    QTest::mouseClick(found->viewport(), Qt::LeftButton, {}, RowCentre(found, 0));
    ASSERT_FALSE(EditsEnabled(d));
    ASSERT_EQ(d.frame()->GetSelectedHost(), "10.0.0.9");
    // Space there edits no favourite: the search row is the one worked on.
    ASSERT_TRUE(found->hasFocus());
    const int asked = d.prompts.Count();
    ASSERT_NO_FATAL_FAILURE(PressKey(d, Qt::Key_Space));
    EXPECT_EQ(d.prompts.Count(), asked);
    EXPECT_EQ(found->ItemIndex(), 0);
    EXPECT_EQ(d.favorites()->ItemIndex(), 1);
}

} // namespace

TEST(FavouriteChoice, AFavouriteAddedAfterTheSearchListIsTheOneTheButtonsKeysAndOkTake) {
    struct Way {
        const char* name;
        std::function<void(ConnectDialog&)> add;
        const char* host;
        const char* description;
        int row;
    };
    const Way ways[] = {
        {"\"Добавить\" clicked",
         [](ConnectDialog& d) {
             d.prompts.ReplyWith(FillEntry("10.7.7.7", "Новый"));
             QTest::mouseClick(d.frame()->ButtonAdd, Qt::LeftButton);
         },
         "10.7.7.7", "Новый", 0},
        {"Insert in the search list",
         [](ConnectDialog& d) {
             d.prompts.ReplyWith(FillEntry(nullptr, nullptr));
             QTest::keyClick(d.frame()->FindList, Qt::Key_Insert);
         },
         "10.0.0.9", "P9K-40 (077)", 0},
        {"\"В избранное\" clicked",
         [](ConnectDialog& d) { QTest::mouseClick(d.frame()->ButtonAddFav, Qt::LeftButton); }, "10.0.0.9",
         "P9K-40 (077)", 0},
        {"dragged onto the favourites",
         [](ConnectDialog& d) {
             ASSERT_TRUE(
                 ConnectDialog::DragRow(d.frame()->FindList, 0, d.favorites(), RowCentre(d.favorites(), 1)));
         },
         "10.0.0.9", "P9K-40 (077)", 1},
    };
    for (const Way& w : ways) {
        SCOPED_TRACE(w.name);
        ConnectDialog d;
        TKelListView* fav = d.favorites();
        ASSERT_NO_FATAL_FAILURE(ChooseInTheSearchList(d));
        ASSERT_NO_FATAL_FAILURE(w.add(d));
        ASSERT_EQ(fav->ItemCount(), 4);
        // The window takes its focus back from the entry dialog.
        QApplication::processEvents();
        EXPECT_EQ(fav->ItemIndex(), w.row);
        EXPECT_EQ(fav->Item(w.row)->text(2), w.host);
        EXPECT_TRUE(EditsEnabled(d));
        EXPECT_EQ(d.frame()->GetSelectedHost(), w.host);

        d.prompts.Reply(IDNO);
        QTest::keyClick(fav, Qt::Key_Delete);
        ASSERT_EQ(d.prompts.Requests().empty(), false);
        EXPECT_EQ(d.prompts.Last().text, U("Удалить запись\"") + U(w.description) + U("\"?"));
        EXPECT_EQ(fav->ItemCount(), 4);
        // Space, where the keyboard is, edits the new entry as the button does.
        d.prompts.ReplyWith(FillEntry(nullptr, "По пробелу"));
        const int asked = d.prompts.Count();
        ASSERT_NO_FATAL_FAILURE(PressKey(d, Qt::Key_Space));
        if (d.prompts.Count() != asked + 1) {
            ADD_FAILURE() << "Space asked " << d.prompts.Count() - asked << " questions, first "
                          << (d.prompts.Count() > asked ? d.prompts.Requests()[asked].caption.toStdString()
                                                        : "");
            continue;
        }
        EXPECT_EQ(d.prompts.Last().caption, U("Изменить запись"));
        EXPECT_EQ(fav->Item(w.row)->text(1), U("По пробелу"));
        EXPECT_EQ(fav->Item(w.row)->text(2), w.host);
        EXPECT_EQ(fav->ItemCount(), 4);
        d.prompts.ReplyWith(FillEntry(nullptr, "Переименован"));
        QTest::mouseClick(d.frame()->ButtonChange, Qt::LeftButton);
        EXPECT_EQ(d.prompts.Last().caption, U("Изменить запись"));
        EXPECT_EQ(fav->Item(w.row)->text(1), U("Переименован"));
        EXPECT_EQ(fav->ItemIndex(), w.row);
        EXPECT_TRUE(EditsEnabled(d));

        d.ClickOK();
        EXPECT_EQ(d.addresses, std::vector<QString>{w.host});
    }
}

// Down in the search list after an entry was taken from it: the buttons
// leave the favourites, OK and Insert take the search row now chosen.
TEST(FavouriteChoice, ChoosingInTheSearchListByKeysTakesTheChoiceBack) {
    ConnectDialog d;
    ASSERT_NO_FATAL_FAILURE(ChooseInTheSearchList(d));
    TKelListView* found = d.frame()->FindList;
    d.prompts.ReplyWith(FillEntry(nullptr, nullptr));
    QTest::keyClick(found, Qt::Key_Insert);
    ASSERT_EQ(d.favorites()->Item(0)->text(2), "10.0.0.9");
    QApplication::processEvents();
    ASSERT_TRUE(EditsEnabled(d));

    QTest::keyClick(found, Qt::Key_Down);
    ASSERT_EQ(found->ItemIndex(), 1);
    EXPECT_FALSE(EditsEnabled(d));
    EXPECT_EQ(d.frame()->GetSelectedHost(), "10.0.0.8");
    QString prefilled;
    d.prompts.ReplyWith([&](const Torvel::PromptRequest& r) {
        if (auto* form = qobject_cast<TFormEditItem*>(r.dialog))
            prefilled = form->EditAddr->text();
        return Torvel::PromptReply{};
    });
    QTest::keyClick(found, Qt::Key_Insert);
    EXPECT_EQ(prefilled, "10.0.0.8");

    // And a click on a favourite gives the buttons back to the favourites.
    ConnectDialog::ClickRow(d.favorites(), 2);
    EXPECT_TRUE(EditsEnabled(d));
    EXPECT_EQ(d.frame()->GetSelectedHost(), "10.0.0.2");
}

} // namespace favourite_choice_test
