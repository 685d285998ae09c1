/*
 * Drives a list of trace tiles through mouse events and direct calls, then checks the resulting
 * geometry, visibility, selection, colours and callback reports. ListFixture builds a form holding
 * the list, fills it, hooks the selection callback and shows the form; a test then presses tiles
 * through it and reads the state back by tile index. Filling the list also shrinks its height to
 * one row, so the later checks start from a list 42 pixels high, whatever height was asked for.
 * Tests that need another height set it after the fixture is built.
 */
#include "traces/KelTraceList.h"

#include "TraceInput.h"
#include "buttons/KelButton.h"
#include "PromptScript.h"

#include <QLabel>
#include <algorithm>
#include <gtest/gtest.h>

// The using-directive stays inside this file when test sources are compiled in batches.
namespace kel_trace_list_test {
using namespace tracetest;

namespace {

struct ListFixture {
    QWidget form;
    TKelTraceList* list = new TKelTraceList(&form);
    std::vector<std::pair<int, bool>> selectReports;
    explicit ListFixture(int tiles, int width = 400, int height = 300) {
        // The form is 20 pixels larger each way, so the list's right and bottom edges lie inside
        // it.
        form.resize(width + 20, height + 20);
        list->setGeometry(0, 0, width, height);
        for (int i = 0; i < tiles; ++i)
            list->Add(QStringLiteral("Trc%1").arg(i + 1), QStringLiteral("S"));
        // Hooked after the tiles are added, so filling the list records nothing. The tile pointer
        // is turned into its index so that a test can compare plain pairs. The closure holds this
        // fixture's address, so a copied fixture would still report into the original.
        list->OnSelectItem = [this](QObject*, TKelTraceItem* t, bool s) {
            selectReports.emplace_back(list->Items()->IndexOf(t), s);
        };
        form.show();
    }
    // The cast picks the lookup by index; GetItem also has a lookup by name.
    TKelTraceItem* Tile(int i) const { return list->GetItem(unsigned(i)); }
    // A press on the tile's name, as the operator makes it.
    void PressTile(int i, Qt::KeyboardModifiers mods = {}) {
        // The label's centre is given in the tile's coordinates, and Click passes the press to the
        // deepest child there, so the label receives it and not the tile directly.
        QLabel* name = Tile(i)->ValueLabel(0);
        Click(Tile(i), name->geometry().center(), mods);
    }
    // Indices come out in ascending order whatever the order of the presses, so expected lists
    // must be ascending too.
    std::vector<int> SelectedTiles() const {
        std::vector<int> out;
        for (int i = 0; i < list->Items()->Count(); ++i)
            if (Tile(i)->Selected())
                out.push_back(i);
        return out;
    }
};

// Both ends are included: Range(110, 119) gives ten indices. It is empty when from exceeds to.
std::vector<int> Range(int from, int to) {
    std::vector<int> out;
    for (int i = from; i <= to; ++i)
        out.push_back(i);
    return out;
}

} // namespace

TEST(KelTraceList, GridLayout) {
    struct Case {
        const char* name;
        int width, tiles;
        std::vector<QRect> geometry;
    };
    // Rectangles are x, y, width, height. Columns always fill the list's width: with two tiles the
    // last column takes the remainder, 190 + 210 = 400.
    const Case cases[] = {
        {"three tiles: columns of 200", 400, 3, {{0, 0, 200, 42}, {200, 0, 200, 42}, {0, 42, 200, 42}}},
        {"two tiles: 190, the last column 210", 400, 2, {{0, 0, 190, 42}, {190, 0, 210, 42}}},
        {"narrower than a tile: one column", 150, 2, {{0, 0, 150, 42}, {0, 42, 150, 42}}},
        {"no width at all", 0, 2, {{0, 0, 0, 42}, {0, 42, 0, 42}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ListFixture f(c.tiles, c.width);
        for (int i = 0; i < c.tiles; ++i)
            EXPECT_EQ(f.Tile(i)->geometry(), c.geometry[size_t(i)]) << i;
        // QRect::bottom() is the last row of pixels inside, hence the + 1: three tiles make two
        // rows, 42 + 42 = 84.
        EXPECT_EQ(f.list->GetLastItemBottom(), c.geometry.back().bottom() + 1);
        // The list shrank to its first tile and never grows again.
        EXPECT_EQ(f.list->height(), 42);
    }
}

// Tiles the list cuts off wholly are hidden (a repaint then walks none of
// their parts); those it shows even in part are shown, and come back as the
// list grows.
TEST(KelTraceList, TilesOutsideTheListAreHidden) {
    struct Case {
        const char* name;
        int width, height;
        std::vector<int> shown; // the others hidden
    };
    // The cases run in order on one list, and the first relies on the height left by filling, so
    // it must stay first. Rows are 42 high, so the third starts at y 84: a height of 84 ends just
    // before it, and 85 shows one pixel of it.
    const Case cases[] = {
        {"shrunk to the first row as it filled", 400, 42, {0, 1}},
        {"the second row in part", 400, 80, {0, 1, 2, 3}},
        {"the third row starting at the edge", 400, 84, {0, 1, 2, 3}},
        {"the third row by a pixel", 400, 85, {0, 1, 2, 3, 4, 5}},
        {"three columns: two rows fit", 600, 84, {0, 1, 2, 3, 4, 5}},
        {"back to two columns", 400, 84, {0, 1, 2, 3}},
        {"no height", 400, 0, {}},
    };
    ListFixture f(6);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.width != f.list->width() || c.height != f.list->height())
            f.list->resize(c.width, c.height);
        EXPECT_EQ(f.list->height(), c.height);
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(f.Tile(i)->isVisible(), std::count(c.shown.begin(), c.shown.end(), i) == 1) << i;
    }
}

TEST(KelTraceList, ExpandAndBack) {
    ListFixture f(3);
    DoubleClick(f.Tile(1), f.Tile(1)->ValueLabel(0)->geometry().center());
    // The expanded tile moves to the top row and shares it with the back button, 370 + 30 = 400,
    // while the others close up in the grid below.
    EXPECT_EQ(f.Tile(1)->geometry(), QRect(0, 0, 370, 42));
    EXPECT_TRUE(f.list->BackButton()->isVisible());
    EXPECT_EQ(f.list->BackButton()->geometry(), QRect(370, 0, 30, 42));
    EXPECT_EQ(f.Tile(0)->geometry(), QRect(0, 42, 200, 42));
    EXPECT_EQ(f.Tile(2)->geometry(), QRect(200, 42, 200, 42));
    EXPECT_EQ(f.list->GetEditRect(1, 2), f.Tile(1)->GetValueRect(2));
    // Only the expanded tile offers an edit rectangle; a compact one yields an empty rectangle.
    EXPECT_EQ(f.list->GetEditRect(0, 2), QRect(0, 0, 0, 0));

    QTest::mouseClick(f.list->BackButton(), Qt::LeftButton, {}, QPoint(15, 20));
    EXPECT_FALSE(f.list->BackButton()->isVisible());
    EXPECT_TRUE(f.Tile(1)->CompactMode());
    EXPECT_EQ(f.Tile(0)->geometry(), QRect(0, 0, 200, 42));
    EXPECT_EQ(f.Tile(1)->geometry(), QRect(200, 0, 200, 42));
    EXPECT_EQ(f.Tile(2)->geometry(), QRect(0, 42, 200, 42));
}

TEST(KelTraceList, CtrlAndShiftSelection) {
    struct Press {
        int tile;
        Qt::KeyboardModifiers mods;
    };
    struct Case {
        const char* name;
        int tiles;
        std::vector<Press> presses;
        std::vector<int> selected;
    };
    // In "ctrl then shift" tiles 1 and 3 are already selected when 5 is pressed: the fill starts
    // at 1 and stops at 3, so 4 stays out and 5 is added as the pressed tile.
    const Case cases[] = {
        {"plain press", 5, {{0, {}}, {2, {}}}, {2}},
        {"ctrl keeps the first", 5, {{0, {}}, {1, Qt::ControlModifier}}, {0, 1}},
        {"shift fills from the first", 5, {{0, {}}, {3, Qt::ShiftModifier}}, {0, 1, 2, 3}},
        {"shift up to the first", 5, {{3, {}}, {1, Qt::ShiftModifier}}, {1, 2, 3}},
        {"shift alone runs to the end", 5, {{2, Qt::ShiftModifier}}, {2, 3, 4}},
        {"plain after a range", 5, {{0, {}}, {3, Qt::ShiftModifier}, {4, {}}}, {4}},
        // The range ends at the second selected tile met.
        {"ctrl then shift", 6, {{1, {}}, {3, Qt::ControlModifier}, {5, Qt::ShiftModifier}}, {1, 2, 3, 5}},
        {"shift in a long list starts at the tile", 120, {{110, Qt::ShiftModifier}}, Range(110, 119)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ListFixture f(c.tiles, 400, 6000);
        for (const Press& p : c.presses)
            f.PressTile(p.tile, p.mods);
        EXPECT_EQ(f.SelectedTiles(), c.selected);
        EXPECT_EQ(f.list->GetSelCount(), int(c.selected.size()));
        // The item index is the lowest selected tile, not the last one pressed. Taking front()
        // requires every case to leave something selected.
        EXPECT_EQ(f.list->GetItemIndex(), c.selected.front());
    }
}

TEST(KelTraceList, ClearSelectionReports) {
    ListFixture f(3);
    f.PressTile(1);
    f.selectReports.clear();
    f.list->ClearSelection();
    // The selected tile reports its change and then the list's report;
    // the others only the list's report.
    EXPECT_EQ(f.selectReports,
              (std::vector<std::pair<int, bool>>{{0, false}, {1, false}, {1, false}, {2, false}}));
    f.selectReports.clear();
    f.list->SelectAll();
    EXPECT_EQ(f.SelectedTiles(), (std::vector<int>{0, 1, 2}));
    // All three tiles change from unselected, and each change is reported twice.
    EXPECT_EQ(f.selectReports.size(), 6u);
}

TEST(KelTraceList, BackgroundClickClearsAndActivates) {
    ListFixture f(1, 400, 300);
    f.list->setFixedHeight(100); // room below the tile
    f.PressTile(0);
    EXPECT_EQ(f.Tile(0)->Color(), clBtnFace); // the list is not active yet
    // The point lies below the 42 pixel tile, so the list itself receives the press.
    Click(f.list, QPoint(300, 80));
    EXPECT_TRUE(f.list->IsActiveList());
    EXPECT_TRUE(f.SelectedTiles().empty());
    f.PressTile(0);
    EXPECT_EQ(f.Tile(0)->Color(), f.list->SelectionColor());
}

TEST(KelTraceList, DeleteOutOfRangeAsksAndChangesNothing) {
    ListFixture f(5);
    Torvel::PromptScript prompts;
    // The reply must be scripted before the call that prompts. Index 5 equals the count, the first
    // value out of range.
    prompts.Reply(Torvel::pbNo);
    f.list->Delete(5);
    ASSERT_EQ(prompts.Count(), 1);
    const QString text = prompts.Last().text;
    for (const char* part : {"KelTraceList", "TKelTraceList::Delete", "963", "index < m_pItems->Count"})
        EXPECT_TRUE(text.contains(QString::fromLatin1(part))) << part << "\n" << text.toStdString();
    EXPECT_EQ(f.list->Items()->Count(), 5);
    f.list->Delete(2);
    EXPECT_EQ(prompts.Count(), 1);
    ASSERT_EQ(f.list->Items()->Count(), 4);
    // Removing index 2 takes out Trc3; Trc4 moves into its place and its own index follows.
    EXPECT_EQ(f.Tile(2)->GetTraceName(), QStringLiteral("Trc4"));
    EXPECT_EQ(f.Tile(2)->Index(), 2);
}

TEST(KelTraceList, SetItemsWithItsOwnCollection) {
    ListFixture f(3);
    // Passing the list its own collection must not empty it before the items are read.
    f.list->SetItems(f.list->Items());
    ASSERT_EQ(f.list->Items()->Count(), 3);
    EXPECT_EQ(f.Tile(2)->GetTraceName(), QStringLiteral("Trc3"));
    auto* other = new TTraceItems(f.list);
    other->Add();
    f.list->SetItems(other);
    // The list adopts the collection object itself instead of copying its items.
    EXPECT_EQ(f.list->Items(), other);
    EXPECT_EQ(f.list->Items()->Count(), 1);
}

TEST(KelTraceList, SearchAndLookup) {
    ListFixture f(5);
    f.PressTile(1);
    f.PressTile(3, Qt::ControlModifier);
    // The search follows index order, not position on screen: tile 1 stands to the right of tile
    // 0, yet sdBelow finds it. The starting tile is left out, so sdAll from tile 1 gives tile 3.
    EXPECT_EQ(f.list->GetNextItem(f.Tile(0), sdBelow, isSelected), f.Tile(1));
    EXPECT_EQ(f.list->GetNextItem(f.Tile(1), sdAll, isSelected), f.Tile(3));
    EXPECT_EQ(f.list->GetNextItem(f.Tile(4), sdAbove, isSelected), f.Tile(3));
    EXPECT_EQ(f.list->GetNextItem(f.Tile(1), sdRight, isSelected), nullptr);
    EXPECT_EQ(f.list->GetNextItem(f.Tile(1), sdBelow, isFocused), nullptr);
    EXPECT_EQ(f.list->GetItem(QStringLiteral("Trc3")), f.Tile(2));
    EXPECT_EQ(f.list->GetItem(QStringLiteral("trc3")), nullptr);
    // x 210 falls in the second column and y 50 in the second row, hence index 3. The tile is
    // found by geometry although the list is only 42 high.
    EXPECT_EQ(f.list->GetItemAt(210, 50), f.Tile(3));
    EXPECT_EQ(f.list->GetItem(9u), nullptr);
}

TEST(KelTraceList, ThemeColourSet) {
    ListFixture f(2);
    SThemeColorSet set;
    set.PanelColor = 0x303030;
    set.SelectionBorder = 0x0000FF;
    set.SelectionColor = 0x00FF00;
    set.InactiveSelectionColor = 0x404040;
    f.list->SetColorSet(set);
    EXPECT_EQ(f.list->Color(), 0x303030);
    EXPECT_EQ(f.Tile(1)->Color(), 0x303030);
    f.PressTile(1);
    EXPECT_EQ(f.Tile(1)->Color(), 0x404040);
    // Focus alone recolours the tile already selected, with no new press.
    f.list->SetFocus();
    EXPECT_EQ(f.Tile(1)->Color(), 0x00FF00);
    EXPECT_EQ(f.Tile(1)->SelectionBorder(), 0x0000FF);
}
} // namespace kel_trace_list_test
