/*
 * Tests a trace tile alone and inside a trace list: its captions, its first state, its mouse
 * gestures and its two layouts. The gesture tests use a fixture that routes the callbacks of tile
 * and list into counters and vectors, send mouse input at points taken from the tile's own labels,
 * and wait wherever a timer decides the outcome. The layout tests use a bare tile and a font of
 * known character width, so the expected rectangles can be worked out by hand. The drag runner and
 * the text domain are shared by the whole process, and scoped objects put them back.
 */
#include "traces/KelTraceItem.h"
#include "traces/KelTraceList.h"

#include "MessageLanguageGuard.h"
#include "TestFiles.h"
#include "TraceInput.h"
#include "buttons/KelButton.h"
#include "core/Translate.h"

#include <QCheckBox>
#include <QLabel>
#include <QTimer>
#include <QTest>
#include <gtest/gtest.h>
#include <libintl.h>
#include <string>

// The using-directive stays inside this file when test sources are compiled in batches.
namespace kel_trace_item_test {
using namespace tracetest;

namespace {

// One tile in a trace list on a shown form; the drag runner only counts.
struct TileFixture {
    QWidget form;
    TKelTraceList* list = new TKelTraceList(&form);
    TKelTraceItem* tile;
    int visibleEvents = 0, drags = 0;
    std::vector<TItemChange> changes;
    std::vector<QPoint> menus;
    // The runner is set through a static function and so applies to every list. The previous one
    // is kept here for the destructor.
    TKelTraceList::TDragRunner savedRunner;
    TileFixture() {
        form.resize(400, 200);
        list->setGeometry(0, 0, 400, 200);
        tile = list->Add(QStringLiteral("Trc1"), QStringLiteral("S"));
        tile->OnVisible = [this](QObject*) { ++visibleEvents; };
        list->OnChange = [this](QObject*, TKelTraceItem*, TItemChange c) { changes.push_back(c); };
        list->OnDropMenu = [this](QObject*, TKelTraceItem*, int x, int y) { menus.emplace_back(x, y); };
        list->OnStartDrag = [this](TKelTraceList*, TKelTraceItem*) { ++drags; };
        // The empty runner returns at once, so a drag that starts does not wait for a drop and the
        // test can send its release.
        savedRunner = TKelTraceList::SetDragRunner([](QDrag*) {});
        form.show();
    }
    ~TileFixture() { TKelTraceList::SetDragRunner(savedRunner); }
    // The centre of the indicator, in the coordinates the mouse helpers expect for the tile.
    QPoint IndicatorPoint() const { return tile->Indicator()->geometry().center(); }
};

// These strings are both the keys looked up in the catalogue and the captions shown when no
// translation is found.
const char* const kHeaders[] = {"Имя", "Кнл/Изм.", "Опорн.", "Ед./дел.", "Поз.", "Формат", "Функции"};

// The package's domain read from a catalogue of the test's own under the
// Russian message language; the domain goes back to the catalogues beside
// the program, and the language to what it was, at the end.
class PackageCatalogueScope {
public:
    explicit PackageCatalogueScope(const std::string& folder) {
        Torvel::UseLanguage("ru");
        // The first binding has to happen here. If it came later, on the tile's first caption, it
        // would replace the test's folder with the normal one.
        Torvel::BindTextDomain("KelComp"); // bound once; rebound below
        bindtextdomain("KelComp", folder.c_str());
    }
    ~PackageCatalogueScope() {
        bindtextdomain("KelComp",
                       (Torvel::ExecutableDir() + QStringLiteral("/locale")).toLocal8Bit().constData());
    }

private:
    // As a member it is constructed before the constructor's body changes the language, and
    // destroyed after the destructor's body has rebound the domain.
    p9ktest::MessageLanguageGuard m_language;
};

} // namespace

TEST(KelTraceItem, CaptionsComeFromThePackageCatalogue) {
    p9ktest::TempFolder dir;
    // The entry with the empty msgid is the catalogue's header. Its charset tells gettext that the
    // Cyrillic keys are UTF-8.
    std::string po = "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n";
    for (int i = 0; i < 7; ++i)
        po += std::string("\nmsgid \"") + kHeaders[i] + "\"\nmsgstr \"Caption " + std::to_string(i) + "\"\n";
    ASSERT_TRUE(p9ktest::WriteFile(dir.File("KelComp.po"), po));
    std::string out;
    // Compiles the catalogue into the folder layout gettext searches: language, LC_MESSAGES, then
    // the domain's name. The test needs msgfmt on the path; its error output goes into the failure
    // message.
    ASSERT_EQ(p9ktest::RunCommand("mkdir -p " + p9ktest::ShellQuote(dir.File("ru/LC_MESSAGES")) +
                                      " && msgfmt --check -o " +
                                      p9ktest::ShellQuote(dir.File("ru/LC_MESSAGES/KelComp.mo")) + " " +
                                      p9ktest::ShellQuote(dir.File("KelComp.po")) + " 2>&1",
                                  &out),
              0)
        << out;
    // Must exist before the tile, which fetches its captions while it is being constructed.
    PackageCatalogueScope scope(dir.Path());
    TKelTraceItem tile;
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(tile.HeaderLabel(i)->text(), QStringLiteral("Caption %1").arg(i)) << kHeaders[i];
}

TEST(KelTraceItem, ConstructedState) {
    TKelTraceItem tile;
    EXPECT_EQ(tile.GetTraceType(), QStringLiteral("И"));
    EXPECT_EQ(tile.TraceColor(), clYellow);
    EXPECT_TRUE(tile.Checked());
    EXPECT_TRUE(tile.CompactMode());
    EXPECT_FALSE(tile.Selected());
    // A tile that belongs to no list reports index -1.
    EXPECT_EQ(tile.Index(), -1);
    EXPECT_EQ(tile.height(), 42);
    EXPECT_EQ(tile.SelectionColor(), 0x00EFD3C6);
    EXPECT_EQ(tile.SelectionInactiveColor(), 0x00F4F4F4);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(tile.HeaderLabel(i)->text(), QString::fromUtf8(kHeaders[i]));
    // Deselecting before any style was applied paints the tile black.
    tile.SetSelected(true);
    tile.SetSelected(false);
    EXPECT_EQ(tile.Color(), clBlack);
}

TEST(KelTraceItem, IndicatorClickTogglesAfterThePause) {
    TileFixture f;
    Click(f.tile, f.IndicatorPoint());
    // A single click only starts the timer. The tile is still checked at this point, which leaves
    // time for a second click to turn the gesture into a double click.
    EXPECT_TRUE(f.tile->ClickTimer()->isActive());
    EXPECT_TRUE(f.tile->Checked());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.tile->Checked(); }, 20000));
    EXPECT_FALSE(f.tile->VisibleCheckBox()->isChecked());
    EXPECT_EQ(f.visibleEvents, 1);
    // The delayed toggle reports exactly one change, so the checkbox following the tile does not
    // report a second one.
    EXPECT_EQ(f.changes, std::vector<TItemChange>{ctState});
}

TEST(KelTraceItem, IndicatorDoubleClickExpandsWithoutToggling) {
    TileFixture f;
    DoubleClick(f.tile, f.IndicatorPoint());
    EXPECT_FALSE(f.tile->ClickTimer()->isActive()); // the pending toggle is dropped
    EXPECT_FALSE(f.tile->CompactMode());
    EXPECT_TRUE(f.tile->Selected());
    EXPECT_TRUE(f.tile->Checked());
    EXPECT_EQ(f.visibleEvents, 0);
    EXPECT_TRUE(f.list->BackButton()->isVisible());
}

TEST(KelTraceItem, LongPressOpensTheMenuAtTheRelease) {
    TileFixture f;
    QLabel* name = f.tile->ValueLabel(0);
    const QPoint at = name->geometry().center();
    Press(f.tile, at);
    Release(f.tile, at + QPoint(3, 0)); // quick: no menu
    EXPECT_TRUE(f.menus.empty());
    Press(f.tile, at);
    // The flag rises while the button is held, so the wait has to come between press and release.
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.tile->LongPress(); }, 20000));
    // The small movement stays below the distance that would start a drag, and the menu opens at
    // this point and not where the press was.
    Release(f.tile, at + QPoint(5, 2));
    ASSERT_EQ(f.menus.size(), 1u);
    EXPECT_EQ(f.menus[0], at + QPoint(5, 2)); // in the tile's coordinates
    // A right release reports its point the same way.
    Click(f.tile, at + QPoint(-4, 1), {}, Qt::RightButton);
    ASSERT_EQ(f.menus.size(), 2u);
    EXPECT_EQ(f.menus[1], at + QPoint(-4, 1));
}

TEST(KelTraceItem, DragStartsBeyondTwentyPixels) {
    struct Case {
        QPoint move;
        int drags;
    };
    // The limit is tested for each axis alone: 20 pixels are not enough and 21 are. The move (-20,
    // 20) covers about 28 pixels diagonally but still starts no drag.
    const Case cases[] = {{{20, 0}, 0}, {{21, 0}, 1}, {{0, 20}, 0}, {{0, -21}, 1}, {{-20, 20}, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.move.x() << "," << c.move.y());
        TileFixture f;
        const QPoint at = f.tile->ValueLabel(0)->geometry().center();
        Press(f.tile, at);
        Move(f.tile, at + c.move);
        Release(f.tile, at + c.move);
        EXPECT_EQ(f.drags, c.drags);
    }
}

TEST(KelTraceItem, ExpandedLayoutRatios) {
    struct Case {
        const char* name;
        int width;              // tile width (30 px indicator)
        std::vector<int> chars; // characters of each value text (10 px each)
        // Each width is the text's width times avail / text, kept between 1.1 and 1.5. With 700 px
        // of text in 500 the quotient 0.71 is raised to 1.1, so 100 px become 110. With 100 px in
        // 500 the quotient 5 is lowered to 1.5, so 40 px become 60. Empty columns get avail / 7: a
        // width of 630 leaves 600, and 600 / 7 is 85.
        std::vector<int> widths;
    };
    const Case cases[] = {
        {"all empty: avail / 7", 530, {0, 0, 0, 0, 0, 0, 0}, {71, 71, 71, 71, 71, 71, 71}},
        {"700 px of text in 500: ratio 1.1",
         530,
         {10, 10, 10, 10, 10, 10, 10},
         {110, 110, 110, 110, 110, 110, 110}},
        {"100 px of text in 500: ratio 1.5", 530, {4, 1, 1, 1, 1, 1, 1}, {60, 15, 15, 15, 15, 15, 15}},
        {"between: avail / text", 630, {10, 10, 0, 10, 0, 0, 10}, {150, 150, 85, 150, 85, 85, 150}},
    };
    // All widths below assume 10 px per character, so the test stops here if the font does not
    // deliver that.
    ASSERT_EQ(QFontMetrics(TensFont()).horizontalAdvance(QString(10, QLatin1Char('x'))), 100);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TKelTraceItem tile;
        tile.resize(c.width, 42);
        tile.SetCompactMode(false);
        for (int i = 0; i < 7; ++i) {
            tile.HeaderLabel(i)->setFont(TensFont());
            tile.ValueLabel(i)->setFont(TensFont());
            // The headers are emptied so that only the value texts decide the widths.
            tile.HeaderLabel(i)->setText(QString());
            tile.ValueLabel(i)->setText(QString(c.chars[size_t(i)], QLatin1Char('x')));
        }
        // The labels were changed directly, behind the tile's back, so the layout has to be asked
        // for.
        tile.ArrangeControls();
        int x = 30;
        for (int i = 0; i < 7; ++i) {
            EXPECT_EQ(tile.ValueLabel(i)->geometry(), QRect(x, 21, c.widths[size_t(i)], 21)) << i;
            EXPECT_EQ(tile.HeaderLabel(i)->geometry(), QRect(x, 0, c.widths[size_t(i)], 21)) << i;
            x += c.widths[size_t(i)];
        }
    }
}

TEST(KelTraceItem, CompactLayoutSharesTheLowerRow) {
    struct Case {
        const char* format;
        const char* channel;
        // With "xxxx" and "xxxxxx" the widths are 40 and 60, which gives 160 * 40 / 110 = 58. With
        // "xxxxxx" and "xx" it is 160 * 60 / 88 = 109. The channel gets the rest of the row.
        int formatWidth;
    };
    // avail 160; fw / ((fw + cw) * 1.1) of it.
    const Case cases[] = {{"xxxx", "xxxxxx", 58}, {"xxxxxx", "xx", 109}, {"xxxx", "", 160}, {"", "xx", 160}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.format << "|" << c.channel);
        TKelTraceItem tile;
        tile.resize(190, 42);
        // The fonts are set before the texts, because SetFormat and SetChannel arrange the tile
        // themselves and no later call does it here.
        tile.ValueLabel(5)->setFont(TensFont());
        tile.ValueLabel(1)->setFont(TensFont());
        tile.SetFormat(QString::fromLatin1(c.format));
        tile.SetChannel(QString::fromLatin1(c.channel));
        EXPECT_EQ(tile.ValueLabel(0)->geometry(), QRect(30, 0, 160, 21));
        EXPECT_EQ(tile.ValueLabel(5)->geometry(), QRect(30, 21, c.formatWidth, 21));
        EXPECT_EQ(tile.ValueLabel(1)->geometry(), QRect(30 + c.formatWidth, 21, 160 - c.formatWidth, 21));
    }
}

TEST(KelTraceItem, DoubleClickOnAnExpandedTile) {
    TileFixture f;
    std::vector<std::pair<int, int>> edits;
    f.list->OnListItemEdit = [&](int item, int sub) { edits.emplace_back(item, sub); };
    f.tile->SetChannel(QStringLiteral("K1"));
    DoubleClick(f.tile, f.tile->ValueLabel(0)->geometry().center()); // expands
    ASSERT_FALSE(f.tile->CompactMode());
    // The double click that expands the tile must not also ask for an edit.
    EXPECT_TRUE(edits.empty());
    DoubleClick(f.tile, f.tile->ValueLabel(1)->geometry().center());
    DoubleClick(f.tile, f.tile->HeaderLabel(3)->geometry().center());
    // Each pair is the tile's index in the list and the label's number; a header counts the same
    // as the value below it.
    EXPECT_EQ(edits, (std::vector<std::pair<int, int>>{{0, 1}, {0, 3}}));

    // The background names no label: index -1 with the empty rectangle.
    std::vector<std::pair<int, QRect>> seen;
    f.tile->OnItemDblClick = [&](QWidget*, int i, QRect r) { seen.emplace_back(i, r); };
    DoubleClick(f.tile, f.IndicatorPoint());
    DoubleClick(f.tile, f.tile->ValueLabel(1)->geometry().center());
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].first, -1);
    EXPECT_TRUE(seen[0].second.isNull());
    EXPECT_EQ(seen[1].first, 1);
    EXPECT_EQ(seen[1].second, f.tile->GetValueRect(1));
}

TEST(KelTraceItem, TileOutsideAListCountsAsInactive) {
    // The collection is given no list, so the tile has nothing to ask whether it is active.
    TTraceItems items(nullptr);
    TKelTraceItem* tile = items.Add();
    tile->resize(190, 42);
    tile->show();
    Press(tile, QPoint(100, 10));
    Release(tile, QPoint(100, 10));
    EXPECT_TRUE(tile->Selected());
    // The click still selects the tile, but it takes the colour of a selection without focus.
    EXPECT_EQ(tile->Color(), TKelTraceItem::kSelectionInactiveColor);
}
} // namespace kel_trace_item_test
