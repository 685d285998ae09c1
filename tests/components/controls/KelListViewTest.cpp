/*
 * Tests a list view built on Qt's tree widget, from sorting and row moves to painting and drag and
 * drop. Most tests build a small view, act through its methods or simulated input, and read a
 * column back as a string list in row order. Callbacks append to local logs, which makes the
 * number and order of events checkable as well as the final state. Tests that click, type or drag
 * first show the view and wait for its window, because hit positions and focus depend on that.
 */
#include "gui/KelColor.h"
#include "controls/KelListView.h"

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// A view with the given columns and one row per caption; sub-items are
// taken from `cells` (row-major, columnCount-1 per row) when given.
std::unique_ptr<TKelListView> MakeView(int columns, const QStringList& captions,
                                       const QList<QStringList>& subItems = {}) {
    // The view has no parent, so the unique_ptr is its sole owner.
    auto v = std::make_unique<TKelListView>();
    for (int c = 0; c < columns; ++c)
        v->AddColumn(QString("c%1").arg(c), 80);
    // Rows beyond the end of subItems get no sub-items at all, which the sorting test for missing
    // cells needs.
    for (int i = 0; i < captions.size(); ++i)
        v->AddItem(captions[i], i < subItems.size() ? subItems[i] : QStringList{});
    return v;
}

// Reads from the top row down, so it shows the current order. A cell that was never set comes back
// as an empty string, so short rows still give one entry.
QStringList ListColumn(const TKelListView& v, int column) {
    QStringList out;
    for (int i = 0; i < v.ItemCount(); ++i)
        out << v.Item(i)->text(column);
    return out;
}

} // namespace

TEST(KelListView, DigitModeSortsCaptionsAsNumbers) {
    auto v = MakeView(1, {"10", "9", "100", "2,5", "-", "x", "", "1.5"});
    // The mode is set before the click because the click is what sorts. Both "2,5" and "1.5" are
    // read as numbers, whichever decimal sign they use.
    v->SetSortMode(smFirstColumnDigit);
    v->ColClick(0);
    // No-number captions ("-", "") come first and keep their order; a text
    // that is no number reads as 0.
    EXPECT_EQ(ListColumn(*v, 0), (QStringList{"-", "", "x", "1.5", "2,5", "9", "10", "100"}));
    v->ColClick(0);
    // Not a plain reversal: "-" and "" compare as equal and keep their order in both directions,
    // so "-" comes first here too.
    EXPECT_EQ(ListColumn(*v, 0), (QStringList{"100", "10", "9", "2,5", "1.5", "x", "-", ""}));
}

TEST(KelListView, StringModeMatchesByteOrderSort) {
    // The emoji and U+FFFD tell byte order from a comparison of UTF-16 units: the emoji begins
    // with a surrogate below U+FFFD in UTF-16, but its UTF-8 bytes begin with F0, after EF. "beta"
    // is there twice to cover equal keys. No entry may hold a line break, as the file has one per
    // line.
    const QStringList data = {"beta", "Alpha",  "alpha", "10",   "9",   "100", "Частота", "частота",
                              "Ёж",   "ёж",     "",      "beta", "a b", "a-b", "z",       "Ω",
                              "😀 x",  "\uFFFD", "B",     "b",    "ab",  "abc", "a",       "Мощность"};
    auto v = MakeView(1, data);
    v->ColClick(0);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile f(dir.filePath("in.txt"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data.join('\n').toUtf8() + '\n');
    f.close();
    QProcess sort;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // LC_ALL overrides the other locale variables, so the program compares raw bytes on any
    // machine. With -s it also skips its last-resort comparison and keeps equal lines in input
    // order.
    env.insert("LC_ALL", "C");
    sort.setProcessEnvironment(env);
    sort.start("sort", {"-s", f.fileName()});
    // Also fails when no sort program could be started, so the test needs one on the path.
    ASSERT_TRUE(sort.waitForFinished(10000));
    QStringList expected = QString::fromUtf8(sort.readAllStandardOutput()).split('\n');
    // The output ends with a line break, so split leaves one empty string too many. The empty
    // entry from the data sorts first and stays.
    expected.removeLast();
    EXPECT_EQ(ListColumn(*v, 0), expected);
}

TEST(KelListView, HeaderClicksChooseColumnAndDirectionStably) {
    auto v = MakeView(3, {"r0", "r1", "r2", "r3"}, {{"b", "y"}, {"a", "x"}, {"b", "x"}, {"a", "y"}});
    // The first added column is the caption column, not one after it.
    ASSERT_EQ(v->ColumnCount(), 3);
    EXPECT_EQ(v->headerItem()->text(0), "c0");
    EXPECT_EQ(v->headerItem()->text(2), "c2");
    v->Sort(); // nothing chosen yet
    EXPECT_EQ(ListColumn(*v, 0), (QStringList{"r0", "r1", "r2", "r3"}));
    // Column 2 holds y, x, x, y. Ascending puts r1 and r2 before r0 and r3, and both pairs keep
    // the order they had.
    v->ColClick(2);
    EXPECT_EQ(ListColumn(*v, 0), (QStringList{"r1", "r2", "r0", "r3"}));
    EXPECT_EQ(v->header()->sortIndicatorSection(), 2);
    EXPECT_EQ(v->header()->sortIndicatorOrder(), Qt::AscendingOrder);
    v->ColClick(2);
    EXPECT_EQ(ListColumn(*v, 0), (QStringList{"r0", "r3", "r1", "r2"}));
    EXPECT_EQ(v->header()->sortIndicatorOrder(), Qt::DescendingOrder);
    // A new column starts ascending again and works on the order now on screen, r0, r3, r1, r2.
    // The two "a" rows therefore come out as r3, r1 and not in the order they were added.
    v->ColClick(1);
    EXPECT_EQ(ListColumn(*v, 0), (QStringList{"r3", "r1", "r0", "r2"}));
    EXPECT_EQ(v->SortDirection(), 1);
    // The arrow stays after a column divider is dragged.
    v->header()->resizeSection(1, 120);
    EXPECT_TRUE(v->header()->isSortIndicatorShown());
    EXPECT_EQ(v->header()->sortIndicatorSection(), 1);
}

namespace {

// The pixels of `after` that differ from `before` in r, as rows of counts
// from the top: the widths of the arrow drawn between the two pictures.
std::vector<int> ChangedRows(const QImage& before, const QImage& after, const QRect& r) {
    std::vector<int> rows;
    // QRect's bottom() and right() are the last pixels inside, hence <= in both loops.
    for (int y = r.top(); y <= r.bottom(); ++y) {
        int n = 0;
        for (int x = r.left(); x <= r.right(); ++x)
            n += before.pixel(x, y) != after.pixel(x, y);
        // Rows without a difference are left out, so the first and last entries are the arrow's
        // top and bottom rows.
        if (n > 0)
            rows.push_back(n);
    }
    return rows;
}

} // namespace

// Clicking a column header sorts ascending and shows an arrow pointing up;
// the next click sorts descending and the arrow points down.
TEST(KelListView, AscendingSortShowsAnUpArrow) {
    auto v = MakeView(2, {"r0", "r1", "r2"}, {{"b"}, {"c"}, {"a"}});
    v->resize(300, 150);
    v->setColumnWidth(1, 150);
    v->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(v.get()));
    QHeaderView* header = v->header();
    // The clicked section in header coordinates, which limits the comparison to that column.
    const QRect section(header->sectionViewportPosition(1), 0, header->sectionSize(1), header->height());
    // Taken before a column is chosen, so it has no arrow; both later pictures are compared with
    // it.
    const QImage plain = header->grab().toImage();
    // The order of the two passes matters: they are two clicks on the same view, and the second
    // one reverses the first.
    for (const bool ascending : {true, false}) {
        SCOPED_TRACE(ascending ? "ascending" : "descending");
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, section.center());
        ASSERT_EQ(ListColumn(*v, 1), ascending ? (QStringList{"a", "b", "c"}) : (QStringList{"c", "b", "a"}));
        const std::vector<int> rows = ChangedRows(plain, header->grab().toImage(), section);
        // Makes sure front() and back() exist and that the shape is tall enough to have a narrow
        // and a wide end.
        ASSERT_GE(rows.size(), 3u);
        // An arrow pointing up is narrow at its top and wide at its bottom.
        if (ascending)
            EXPECT_LT(rows.front(), rows.back());
        else
            EXPECT_GT(rows.front(), rows.back());
    }
}

TEST(KelListView, MissingSubItemsSortAsEmptyTexts) {
    auto v = MakeView(3, {"r0", "r1", "r2", "r3"}, {{"b", "z"}, {"a"}, {}, {"a", "y"}});
    // r1 and r2 have no cell in column 2 and count as empty, so they come before "y" and "z" in
    // their existing order.
    v->ColClick(2);
    EXPECT_EQ(ListColumn(*v, 0), (QStringList{"r1", "r2", "r3", "r0"}));
    // r2 lacks this cell as well and moves to the top; r1 and r3 both hold "a" and stay as the
    // last sort left them.
    v->ColClick(1);
    EXPECT_EQ(ListColumn(*v, 0), (QStringList{"r2", "r1", "r3", "r0"}));
}

TEST(KelListView, NumerateModeRenumbersAndIgnoresFirstColumnClicks) {
    auto v = MakeView(2, {"7", "3", "5"}, {{"c"}, {"a"}, {"b"}});
    v->SetSortMode(smFirstColumnNumerate);
    // In this mode the first column holds row numbers, so a click on it neither sorts nor shows an
    // arrow, and the sort column remains -1.
    v->ColClick(0);
    EXPECT_EQ(v->SortColumn(), -1);
    EXPECT_FALSE(v->header()->isSortIndicatorShown());
    EXPECT_EQ(ListColumn(*v, 0), (QStringList{"7", "3", "5"}));
    v->ColClick(1);
    EXPECT_EQ(ListColumn(*v, 1), (QStringList{"a", "b", "c"}));
    // The captions are overwritten with positions after the sort, so the original "7", "3" and "5"
    // are gone.
    EXPECT_EQ(ListColumn(*v, 0), (QStringList{"1", "2", "3"}));
    v->SetSortMode(smString);
    v->Item(0)->setText(0, "x");
    v->Enumerate(); // only in numerate mode
    EXPECT_EQ(v->Item(0)->text(0), "x");
}

TEST(KelListView, SortByHeaderClickOffIgnoresClicks) {
    auto v = MakeView(1, {"b", "a"});
    v->SetSortByHeaderClick(false);
    v->ColClick(0);
    EXPECT_EQ(ListColumn(*v, 0), (QStringList{"b", "a"}));
}

TEST(KelListView, MoveRowAndSwapRows) {
    // For a move, the second number is the row's final index: 0 to 2 gives b, c, a, d, and 3 to 1
    // gives a, d, b, c. If either index is outside 0 to 3, the order stays as it was; the largest
    // valid target is 3, so 4 doesn't mean append.
    const std::vector<std::tuple<bool, int, int, QStringList>> table = {
        {true, 0, 2, {"b", "c", "a", "d"}},  {true, 3, 1, {"a", "d", "b", "c"}},
        {true, 1, 1, {"a", "b", "c", "d"}},  {true, -1, 2, {"a", "b", "c", "d"}},
        {true, 0, -1, {"a", "b", "c", "d"}}, {true, 0, 4, {"a", "b", "c", "d"}},
        {true, 3, 0, {"d", "a", "b", "c"}},  {false, 0, 3, {"d", "b", "c", "a"}},
        {false, 1, 1, {"a", "b", "c", "d"}}, {false, -1, 0, {"a", "b", "c", "d"}},
        {false, 0, 9, {"a", "b", "c", "d"}}, {false, 2, 1, {"a", "c", "b", "d"}},
    };
    for (const auto& [move, a, b, expected] : table) {
        // The sub-items are the captions in upper case, so the expected second column can be
        // derived from the first.
        auto v = MakeView(2, {"a", "b", "c", "d"}, {{"A"}, {"B"}, {"C"}, {"D"}});
        if (move)
            v->MoveRow(a, b);
        else
            v->SwapRows(a, b);
        EXPECT_EQ(ListColumn(*v, 0), expected) << (move ? "MoveRow " : "SwapRows ") << a << "," << b;
        QStringList upper;
        for (const QString& s : expected)
            upper << s.toUpper();
        EXPECT_EQ(ListColumn(*v, 1), upper) << "sub-items travel with their row";
    }
}

TEST(KelListView, RowStateTravelsWithMovesAndSwaps) {
    auto v = MakeView(1, {"a", "b", "c"});
    v->SetCheckboxes(true);
    // Group, image, data and tick are all set on one row, so a swap that forgot one of them would
    // show in the checks.
    v->SetGroupId(0, 11);
    v->SetImageIndex(0, 3);
    v->SetItemData(0, 77);
    v->SetChecked(0, true);
    v->SwapRows(0, 2);
    EXPECT_EQ(v->GroupId(2), 11);
    EXPECT_EQ(v->ImageIndex(2), 3);
    EXPECT_EQ(v->ItemData(2), 77);
    EXPECT_TRUE(v->Checked(2));
    // A swap exchanges the states of both rows: the unticked state of "c" has to arrive at row 0.
    EXPECT_FALSE(v->Checked(0));
    v->MoveRow(2, 0);
    EXPECT_EQ(v->GroupId(0), 11);
    EXPECT_TRUE(v->Checked(0));
}

TEST(KelListView, CheckEventsForEveryChangeAlsoFromCode) {
    auto v = MakeView(1, {"a", "b", "c"});
    v->SetCheckboxes(true);
    std::vector<std::pair<QString, bool>> events;
    v->OnItemChecked = [&](TKelListView* s, QTreeWidgetItem* item) {
        // The text is copied when the event comes, so the same row is logged as "b" before its
        // renaming and as "B" after it.
        events.emplace_back(item->text(0), item->checkState(0) == Qt::Checked);
    };
    v->SetChecked(1, true);
    v->SetChecked(1, true);      // no change, no event
    v->Item(1)->setText(0, "B"); // a text change is no check change
    v->AddItem("d");
    v->SetChecked(3, true);
    v->SetChecked(1, false);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0], std::make_pair(QString("b"), true));
    EXPECT_EQ(events[1], std::make_pair(QString("d"), true));
    EXPECT_EQ(events[2], std::make_pair(QString("B"), false));
    events.clear();
    // A swap of a ticked and an unticked row changes both boxes.
    v->SwapRows(0, 3);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0], std::make_pair(QString("d"), true));
    EXPECT_EQ(events[1], std::make_pair(QString("a"), false));
    events.clear();
    v->SwapRows(1, 2); // both unticked
    EXPECT_TRUE(events.empty());
}

TEST(KelListView, ClickOnBoxTogglesIt) {
    auto v = MakeView(1, {"a", "b"});
    v->SetCheckboxes(true);
    v->resize(200, 120);
    v->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(v.get()));
    int events = 0;
    v->OnItemChecked = [&](TKelListView*, QTreeWidgetItem*) { ++events; };
    // visualItemRect covers the whole row, so the width is cut down to the first column before the
    // box is looked up in it.
    QRect cell = v->visualItemRect(v->Item(1));
    cell.setWidth(v->columnWidth(0));
    // A temporary delegate supplies the box position, so the test clicks where the delegate's own
    // layout puts it instead of at a fixed offset.
    QPoint box = TKelListViewDelegate(v.get()).CheckRect(cell).center();
    QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, box);
    EXPECT_TRUE(v->Checked(1));
    EXPECT_EQ(events, 1);
    // A click on the text selects without ticking.
    QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, cell.center() + QPoint(20, 0));
    EXPECT_TRUE(v->Checked(1));
    EXPECT_EQ(events, 1);
}

TEST(KelListView, KeyHandlerCanTakeAKey) {
    // Space ticks the current row's box unless the owner's handler takes it.
    for (bool take : {false, true}) {
        auto v = MakeView(1, {"a", "b"});
        v->SetCheckboxes(true);
        v->resize(200, 120);
        v->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(v.get()));
        // Space acts on the current row, so one has to be chosen before the key is sent.
        v->SetItemIndex(0);
        v->setFocus();
        std::vector<int> keys;
        // The key comes by reference, and a handler takes it by writing 0. The handler runs before
        // the view acts, otherwise the tick couldn't be prevented.
        v->OnKeyDown = [&](TKelListView*, int& key, Qt::KeyboardModifiers) {
            keys.push_back(key);
            if (take)
                key = 0;
        };
        QTest::keyClick(v.get(), Qt::Key_Space);
        EXPECT_EQ(keys, std::vector<int>{Qt::Key_Space});
        EXPECT_EQ(v->Checked(0), !take) << take;
    }
}

// Space ticks the box of the row the operator clicked, whichever column
// the click was in.
TEST(KelListView, SpaceTicksTheClickedRowFromAnyColumn) {
    for (int column : {0, 1, 2}) {
        SCOPED_TRACE(column);
        auto v = MakeView(3, {"a", "b", "c"}, {{"1", "x"}, {"2", "y"}, {"3", "z"}});
        v->SetCheckboxes(true);
        v->resize(300, 120);
        v->show();
        v->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(v.get()));
        // This is the rectangle of one cell, unlike visualItemRect, so the click lands in the
        // column under test.
        QRect cell = v->visualRect(v->model()->index(1, column));
        // Away from the box in the first column: the click selects only.
        QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, cell.center() + QPoint(column == 0 ? 20 : 0, 0));
        ASSERT_FALSE(v->Checked(1));
        // The key below goes to whichever widget has the focus, as with a real keyboard; if the
        // click hadn't focused the view, the result would say nothing.
        ASSERT_EQ(QApplication::focusWidget(), v.get());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        EXPECT_EQ(std::vector<bool>({v->Checked(0), v->Checked(1), v->Checked(2)}),
                  std::vector<bool>({false, true, false}));
    }
}

TEST(KelListView, ColumnsKeepTheirLeastWidthAndReportResizes) {
    auto v = MakeView(3, {"a"});
    v->resize(400, 120);
    v->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(v.get()));
    int resized = 0;
    v->OnResize = [&](TKelListView* sender) {
        EXPECT_EQ(sender, v.get());
        ++resized;
    };
    v->SetColumnMinWidth(1, 100); // wider than it is: widened at once
    EXPECT_EQ(v->columnWidth(1), 100);
    // A width below the least width is raised to it, so 40 ends at 100, while 150 is accepted.
    v->header()->resizeSection(1, 40);
    EXPECT_EQ(v->columnWidth(1), 100);
    v->header()->resizeSection(1, 150);
    EXPECT_EQ(v->columnWidth(1), 150);
    v->SetColumnAutoSize(2, true);
    EXPECT_EQ(v->header()->sectionResizeMode(2), QHeaderView::Stretch);
    v->resize(500, 120);
    // The handler reports changes of the view's own size. The column resizes above don't count;
    // going from 400 to 500 does.
    EXPECT_EQ(resized, 1);
}

TEST(KelListView, SelectionByIndexAndEvents) {
    auto v = MakeView(2, {"c", "a", "b"}, {{"3"}, {"1"}, {"2"}});
    // This mode allows several selected rows, so a count of 1 after the second SetItemIndex shows
    // that it clears the old selection itself.
    v->setSelectionMode(QAbstractItemView::ExtendedSelection);
    std::vector<std::pair<QString, bool>> events;
    v->OnSelectItem = [&](TKelListView*, QTreeWidgetItem* item, bool on) {
        events.emplace_back(item->text(0), on);
    };
    v->SetItemIndex(2);
    EXPECT_EQ(v->ItemIndex(), 2);
    EXPECT_EQ(v->SelCount(), 1);
    v->SetItemIndex(0);
    EXPECT_EQ(v->SelCount(), 1);
    EXPECT_TRUE(v->Selected(0));
    ASSERT_EQ(events.size(), 3u);
    // The old row is reported as deselected before the new one is reported as selected; events[0]
    // is the first selection of "b".
    EXPECT_EQ(events[1], std::make_pair(QString("b"), false));
    EXPECT_EQ(events[2], std::make_pair(QString("c"), true));
    events.clear();
    // The selected row stays selected when a sort moves it; no events.
    v->ColClick(0);
    EXPECT_EQ(v->ItemIndex(), 2);
    // Sorting gives a, b, c, so the selected "c" goes from row 0 to row 2 and its index follows.
    EXPECT_EQ(v->Item(2)->text(0), "c");
    EXPECT_TRUE(events.empty());
    v->SetItemIndex(-1);
    EXPECT_EQ(v->SelCount(), 0);
    EXPECT_EQ(v->ItemIndex(), -1);
}

TEST(KelListView, ThemeWindowBrightnessPicksFont) {
    TKelListView v;
    auto apply = [&](QColor window) {
        v.SetThemeColors(window, Qt::gray, Qt::red, Qt::green, Qt::blue, Qt::white, Qt::cyan, Qt::magenta,
                         Qt::yellow);
        return v.FontColor();
    };
    // The mean of the three channels decides: up to 128 the font is light, from 129 it is black.
    // For (127, 128, 130) the sum is 385, and integer division by 3 gives 128.
    EXPECT_EQ(apply(QColor(128, 128, 128)), QColor(0xF5, 0xF5, 0xF5));
    EXPECT_EQ(apply(QColor(127, 128, 130)), QColor(0xF5, 0xF5, 0xF5)); // mean 128 (integer)
    EXPECT_EQ(apply(QColor(129, 129, 129)), QColor(Qt::black));
    EXPECT_EQ(v.GridColor, QColor(Qt::gray));
    EXPECT_EQ(v.SelectionBorder, QColor(Qt::red));
    EXPECT_EQ(v.SelectionInactiveColorTo, QColor(Qt::yellow));
}

TEST(KelListView, PaintsWithGridImagesAndSelection) {
    auto v = MakeView(3, {"1", "2"}, {{"a", "b"}, {"c"}});
    v->SetCheckboxes(true);
    QPixmap pm(16, 16);
    pm.fill(Qt::red);
    v->SetSmallImages({pm});
    v->SetImageIndex(0, 0);
    v->SetImageIndex(1, 5); // out of range: no image
    v->SetItemIndex(0);
    v->SetHideSelection(false);
    bool hooked = false;
    // The hook gets the live painter and may change its font; this covers painting after a handler
    // has altered the state.
    v->OnCustomDrawItem = [&](TKelListView*, QTreeWidgetItem*, QPainter* p, bool) {
        hooked = true;
        QFont f = p->font();
        f.setBold(true);
        p->setFont(f);
    };
    v->resize(300, 200);
    // grab() paints before it returns, even for a view that was never shown, so the flag can be
    // tested right away.
    QImage img = v->grab().toImage();
    EXPECT_TRUE(hooked);
    EXPECT_FALSE(img.isNull());
}

TEST(KelListView, ColourSetFieldsReachTheView) {
    TKelListView v;
    SThemeColorSet set;
    // Every field gets a colour of its own, so two fields exchanged on the way into the view would
    // be noticed.
    set.WindowColor = RGBColor(40, 40, 40);
    set.LineColor = RGBColor(1, 2, 3);
    set.SelectionBorder = RGBColor(4, 5, 6);
    set.SelectionColor = RGBColor(7, 8, 9);
    set.SelectionColorTo = RGBColor(10, 11, 12);
    set.SelectionTextColor = RGBColor(13, 14, 15);
    set.InactiveSelectionBorder = RGBColor(16, 17, 18);
    set.InactiveSelectionColor = RGBColor(19, 20, 21);
    set.InactiveSelectionColorTo = RGBColor(22, 23, 24);
    v.SetColorSet(set);
    EXPECT_EQ(v.palette().color(QPalette::Base), QColor(40, 40, 40));
    EXPECT_EQ(v.FontColor(), QColor(0xF5, 0xF5, 0xF5));
    EXPECT_EQ(v.GridColor, QColor(1, 2, 3));
    EXPECT_EQ(v.SelectionBorder, QColor(4, 5, 6));
    EXPECT_EQ(v.SelectionColor, QColor(7, 8, 9));
    EXPECT_EQ(v.SelectionColorTo, QColor(10, 11, 12));
    EXPECT_EQ(v.SelectionTextColor, QColor(13, 14, 15));
    EXPECT_EQ(v.SelectionInactiveBorder, QColor(16, 17, 18));
    EXPECT_EQ(v.SelectionInactiveColor, QColor(19, 20, 21));
    EXPECT_EQ(v.SelectionInactiveColorTo, QColor(22, 23, 24));
    EXPECT_EQ(v.SelectionInactiveText, QColor(Qt::black)); // not themed
    // Applying a second set replaces the font choice: the mean is 220, so the light font gives way
    // to black.
    set.WindowColor = RGBColor(200, 220, 240);
    v.SetColorSet(set);
    EXPECT_EQ(v.FontColor(), QColor(Qt::black));
}

namespace {

// A shown view with rows a..d whose drop handlers move a row within the
// view, as the address book does; `log` records the drag events.
struct DragFixture {
    QWidget form;
    TKelListView* view = new TKelListView(&form);
    std::vector<std::string> log;
    DragFixture() {
        view->AddColumn("№", 60);
        view->AddColumn("Имя", 120);
        for (const char* row : {"a", "b", "c", "d"})
            view->AddItem(row, {QString(row) + "1"});
        view->SetDragEnabledAuto(true);
        view->setGeometry(0, 0, 300, 200);
        view->OnStartDrag = [this](TKelListView*) { log.push_back("start"); };
        // The view asks here whether a drag may land. source is the view the drag came from, so
        // comparing it with target accepts moves within this view alone.
        view->OnDragOver = [this](TKelListView* target, QObject* source, const QPoint&, bool& accept) {
            accept = source == target;
            log.push_back(accept ? "over" : "refused");
        };
        view->OnDragDrop = [this](TKelListView* target, QObject* source, const QPoint& pos) {
            log.push_back("drop");
            // qobject_cast gives null for a null source or another class, and a negative RowAt
            // means no row under the pointer; either way nothing moves.
            auto* from = qobject_cast<TKelListView*>(source);
            const int to = target->RowAt(pos);
            if (from && to >= 0)
                target->MoveRow(from->ItemIndex(), to);
        };
        form.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&form));
    }
    // In viewport coordinates, which is why the events built from it are sent to the viewport and
    // not to the view.
    QPoint RowCentre(int row) const { return view->visualItemRect(view->Item(row)).center(); }
    // The platform's part of the drag: it enters, moves over and drops on
    // the row with the given mime data.
    void Deliver(QMimeData* mime, int row) {
        // Worked out once before the events, so all three carry the same point.
        const QPoint at = RowCentre(row);
        QDragEnterEvent enter(at, Qt::MoveAction, mime, Qt::LeftButton, {});
        QApplication::sendEvent(view->viewport(), &enter);
        QDragMoveEvent move(at, Qt::MoveAction, mime, Qt::LeftButton, {});
        QApplication::sendEvent(view->viewport(), &move);
        QDropEvent drop(QPointF(at), Qt::MoveAction, mime, Qt::LeftButton, {});
        QApplication::sendEvent(view->viewport(), &drop);
    }
};

} // namespace

TEST(KelListView, MouseDragOfARowStartsADragThatMovesIt) {
    DragFixture f;
    QWidget* vp = f.view->viewport();
    const QPoint from = f.RowCentre(0), to = f.RowCentre(2);
    QTest::mousePress(vp, Qt::LeftButton, {}, from);
    // A move of 1 px is too short to count as a drag; the jump to the third row then goes past the
    // start distance.
    QTest::mouseMove(vp, from + QPoint(0, 1));
    QTest::mouseMove(vp, to);
    QTest::mouseRelease(vp, Qt::LeftButton, {}, to);
    EXPECT_EQ(f.log, (std::vector<std::string>{"start"}));
    // The press selected the row, and the drop handler later reads this index to know which row to
    // move.
    EXPECT_EQ(f.view->ItemIndex(), 0);

    // The caller owns the returned data, and it must outlive the three events sent with it.
    std::unique_ptr<QMimeData> mime(f.view->CreateDragMimeData());
    EXPECT_TRUE(mime->hasFormat(TKelListView::DragMimeType()));
    f.Deliver(mime.get(), 2);
    // The accept question is answered once for each of the three delivered events, the last time
    // just before the drop itself.
    EXPECT_EQ(f.log, (std::vector<std::string>{"start", "over", "over", "over", "drop"}));
    EXPECT_EQ(ListColumn(*f.view, 0), (QStringList{"b", "c", "a", "d"}));
    EXPECT_EQ(ListColumn(*f.view, 1), (QStringList{"b1", "c1", "a1", "d1"}));
}

TEST(KelListView, DropsFromElsewhereHaveNoSourceView) {
    struct Case {
        const char* name;
        QByteArray format, data;
    };
    const QByteArray self = QByteArray::number(QCoreApplication::applicationPid());
    const QByteArray kind = TKelListView::DragMimeType().toLatin1();
    // The payload is a process id, a view address and a number. The second case has the right
    // process but an address no view has, the third has a view field under a foreign process id,
    // and the last can't be parsed at all.
    const Case cases[] = {
        {"plain text", "text/plain", "a"},
        {"unknown view address", kind, self + " 12345 0"},
        {"other process", kind, QByteArray::number(QCoreApplication::applicationPid() + 1) + " 1 0"},
        {"malformed", kind, "x y"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DragFixture f;
        // With row 0 selected, a drop let through by mistake would move "a" to row 2, so the
        // unchanged order proves something.
        f.view->SetItemIndex(0);
        QMimeData mime;
        mime.setData(c.format, c.data);
        f.Deliver(&mime, 2);
        // Refused on entering: the move and the drop never reach the view.
        EXPECT_EQ(f.log, (std::vector<std::string>{"refused"}));
        EXPECT_EQ(ListColumn(*f.view, 0), (QStringList{"a", "b", "c", "d"}));
    }
}

// Tab brings the keyboard focus to a list without a chosen row, and the
// list shows it in both themes' colour sets.
TEST(KelListView, FocusedListShowsTheFocusWithoutAChosenRow) {
    for (TColor window : {TColor(0xFFFFFF), TColor(0x464646)}) {
        // Shows the window colour of the failing pass; the means are 255 and 70, so the loop
        // covers the black font and the light one.
        SCOPED_TRACE(window);
        QWidget form;
        auto* edit = new QLineEdit(&form);
        auto* list = new TKelListView(&form);
        list->setGeometry(0, 30, 300, 150);
        list->AddColumn(QStringLiteral("Имя"), 120);
        list->AddItem(QStringLiteral("Профиль 1"));
        list->AddItem(QStringLiteral("Профиль 2"));
        SThemeColorSet set;
        set.WindowColor = window;
        list->SetColorSet(set);
        list->clearSelection();
        form.show();
        QApplication::setActiveWindow(&form);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
        // The edit line was created before the list, so Tab goes from it to the list. Starting
        // there also makes sure the first picture shows the list without focus.
        edit->setFocus();
        // Handles pending events, such as repaints caused by the focus change, before the picture
        // is taken.
        QApplication::processEvents();
        const QImage unfocused = list->grab().toImage();
        QTest::keyClick(edit, Qt::Key_Tab);
        ASSERT_TRUE(list->hasFocus());
        QApplication::processEvents();
        // It is enough that the pictures differ; the test doesn't fix how the focus is drawn.
        EXPECT_NE(list->grab().toImage(), unfocused);
    }
}
