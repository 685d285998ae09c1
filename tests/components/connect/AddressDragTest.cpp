// Dragging rows of the address book: moves within the favourites, copies
// from the search list, the duplicate question, and the search list
// refusing drops.
#include "ConnectDialogFixture.h"

#include <QTest>
#include <gtest/gtest.h>

using connecttest::ConnectDialog;

namespace {

// Gives the centre of a row in viewport coordinates, taken at the time of the call. Fetch it again
// after rows have moved.
QPoint RowPoint(TKelListView* list, int row) {
    return list->visualItemRect(list->Item(row)).center();
}

// Steps 60 pixels down from the centre of the last row. The list needs at least one row, and
// enough free height below it for the point to stay inside.
QPoint BelowRows(TKelListView* list) {
    return RowPoint(list, list->ItemCount() - 1) + QPoint(0, 60);
}

} // namespace

TEST(AddressDrag, MovesWithinTheFavourites) {
    struct Case {
        const char* name;
        int dragged;
        int onto; // -1: the empty part below the rows
        QStringList hosts;
        int selected; // -1: not checked
    };
    const Case cases[] = {
        {"down onto a row: lands after it", 0, 2, {"10.0.0.2", "gen.lab", "10.0.0.1"}, 2},
        {"up onto a row: lands before it", 2, 0, {"gen.lab", "10.0.0.1", "10.0.0.2"}, 0},
        {"onto its own row: stays", 1, 1, {"10.0.0.1", "10.0.0.2", "gen.lab"}, 1},
        // Appended; the index remembered before the original row went away
        // points past the end and selects nothing of its own.
        {"below the rows: goes last", 0, -1, {"10.0.0.2", "gen.lab", "10.0.0.1"}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConnectDialog d;
        TKelListView* fav = d.favorites();
        ConnectDialog::ClickRow(fav, c.dragged);
        const QPoint at = c.onto >= 0 ? RowPoint(fav, c.onto) : BelowRows(fav);
        ASSERT_TRUE(ConnectDialog::DragRow(fav, c.dragged, fav, at));
        EXPECT_EQ(d.Column(fav, 2), c.hosts);
        // Column 0 holds the position, not part of the address, so it must read 1, 2, 3 again
        // whatever moved.
        EXPECT_EQ(d.Column(fav, 0), (QStringList{"1", "2", "3"}));
        if (c.selected >= 0) {
            EXPECT_EQ(fav->ItemIndex(), c.selected);
        }
        // The dragged host is already in the list, but a move within it must not count as a
        // duplicate.
        EXPECT_TRUE(d.prompts.Requests().empty());
    }
}

TEST(AddressDrag, TheMovedOrderIsWrittenWhenTheDialogCloses) {
    ConnectDialog d;
    const std::string before = d.File();
    ConnectDialog::ClickRow(d.favorites(), 0);
    ASSERT_TRUE(ConnectDialog::DragRow(d.favorites(), 0, d.favorites(), RowPoint(d.favorites(), 2)));
    EXPECT_EQ(d.File(), before); // nothing saved at the drop itself
    // Even closing by the Cancel button writes the new order.
    QTest::mouseClick(d.dialog->ButtonCancel, Qt::LeftButton);
    const std::string file = d.File();
    EXPECT_LT(file.find("gen.lab"), file.find("10.0.0.1")) << file;
    EXPECT_LT(file.find("10.0.0.2"), file.find("gen.lab")) << file;
}

TEST(AddressDrag, ASearchRowIsCopiedIntoTheFavourites) {
    ConnectDialog d;
    TKelListView* found = d.frame()->FindList;
    // The fields are given as name, host, type, serial and state. In the list they sit one column
    // further right, after the position, which is why the host is read from column 2 and the
    // serial from column 4.
    TFrameAddress::AddDeviceRow(found, {"P9K-40 (077)", "10.0.0.9", "P9K-40", "077", U("свободен")});
    ConnectDialog::ClickRow(found, 0);
    ASSERT_TRUE(ConnectDialog::DragRow(found, 0, d.favorites(), RowPoint(d.favorites(), 1)));
    EXPECT_EQ(d.Column(d.favorites(), 2), (QStringList{"10.0.0.1", "10.0.0.9", "10.0.0.2", "gen.lab"}));
    EXPECT_EQ(d.Column(d.favorites(), 0), (QStringList{"1", "2", "3", "4"}));
    EXPECT_EQ(d.favorites()->Item(1)->text(4), "077");
    EXPECT_EQ(d.favorites()->ItemIndex(), 1);
    EXPECT_EQ(found->ItemCount(), 1); // a copy: the search row stays
}

TEST(AddressDrag, AFoundDuplicateAsksBeforeReplacingTheFavourite) {
    for (int answer : {IDYES, IDNO}) {
        SCOPED_TRACE(answer == IDYES ? "yes" : "no");
        ConnectDialog d;
        TKelListView* found = d.frame()->FindList;
        // Hosts compare without regard to letter case.
        TFrameAddress::AddDeviceRow(found, {"P9K-20 (555)", "GEN.LAB", "P9K-20", "555", U("занят")});
        ConnectDialog::ClickRow(found, 0);
        // The answer has to be queued before the drag, because the question comes up while the
        // drop is being handled.
        d.prompts.Reply(answer);
        ASSERT_TRUE(ConnectDialog::DragRow(found, 0, d.favorites(), RowPoint(d.favorites(), 0)));
        ASSERT_EQ(d.prompts.Requests().size(), 1u);
        EXPECT_EQ(d.prompts.Last().text, U("Прибор с таким адресом уже существует в списке. Заменить?"));
        EXPECT_EQ(d.favorites()->ItemCount(), 3);
        // The drop was on row 0, yet a confirmed replacement happens in row 2, where the matching
        // host stands. The drop point does not matter for a duplicate, and the count stays at
        // three with either answer.
        EXPECT_EQ(d.Column(d.favorites(), 2),
                  (QStringList{"10.0.0.1", "10.0.0.2", answer == IDYES ? "GEN.LAB" : "gen.lab"}));
        EXPECT_EQ(d.favorites()->Item(2)->text(4), answer == IDYES ? "555" : "");
    }
}

TEST(AddressDrag, TheSearchListTakesNoDrop) {
    ConnectDialog d;
    TKelListView* found = d.frame()->FindList;
    TFrameAddress::AddDeviceRow(found, {"P9K-40 (077)", "10.0.0.9", "P9K-40", "077", ""});
    ConnectDialog::ClickRow(d.favorites(), 0);
    // DragRow returning false means the drop was not accepted. Both sources are tried, the
    // favourites and the search list itself, and neither list may change.
    EXPECT_FALSE(ConnectDialog::DragRow(d.favorites(), 0, found, RowPoint(found, 0)));
    ConnectDialog::ClickRow(found, 0);
    EXPECT_FALSE(ConnectDialog::DragRow(found, 0, found, RowPoint(found, 0)));
    EXPECT_EQ(found->ItemCount(), 1);
    EXPECT_EQ(d.favorites()->ItemCount(), 3);
}
