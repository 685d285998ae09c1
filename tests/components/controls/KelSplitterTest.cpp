/*
 * Exercises a splitter bar that resizes the aligned pane beside it, and an animation that draws a
 * row of squares. The splitter tests place a pane and a bar edge to edge, then collapse, reopen or
 * drag the pane and compare exact geometry, so pane size and bar position are checked as one
 * state. Drags are simulated on a shown window, while plain toggles work on a hidden one. The
 * animation tests call its timer handler by hand and read pixels after each step, so they do not
 * depend on elapsed time.
 */
#include "controls/KelSplitter.h"
#include "controls/WaitAnimation.h"

#include <QTest>
#include <gtest/gtest.h>

namespace {

// A 300 x 400 parent with a bottom-aligned pane of height 200 and the
// splitter right above it.
struct BottomPane {
    // The widgets created with this parent belong to it and are deleted with it, so the raw
    // pointers below need no cleanup.
    QWidget parent;
    QWidget* top;
    QWidget* pane;
    TKelSplitter* splitter;
    BottomPane() {
        parent.resize(300, 400);
        top = new QWidget(&parent);
        top->setGeometry(0, 0, 300, 195);
        SetControlAlign(top, alClient);
        pane = new QWidget(&parent);
        pane->setGeometry(0, 200, 300, 200);
        SetControlAlign(pane, alBottom);
        splitter = new TKelSplitter(&parent);
        splitter->SetAlign(alBottom);
        // The bar covers y 195 to 199 and so touches both the top widget, which ends at 195, and
        // the pane, which starts at 200. The tests rely on this contact, because the splitter
        // finds its pane by the shared edge.
        splitter->setGeometry(0, 195, 300, 5);
        splitter->SetMinSize(30);
    }
};

} // namespace

TEST(KelSplitter, ToggleCollapsesAndRestoresBottomPane) {
    BottomPane f;
    int toggles = 0;
    f.splitter->OnToggle = [&](QObject* sender) {
        // The callback receives a null sender here, so a handler cannot use it to tell which
        // splitter fired.
        EXPECT_EQ(sender, nullptr);
        ++toggles;
    };
    EXPECT_EQ(f.splitter->ValidateSplitControl(), f.pane);
    EXPECT_FALSE(f.splitter->IsMinimized());
    f.splitter->Toggle();
    // The pane collapses onto its outer edge: its top moves from 200 to 400, and the 5-pixel bar
    // follows to 400 - 5 = 395.
    EXPECT_EQ(f.pane->geometry(), QRect(0, 400, 300, 0));
    EXPECT_EQ(f.splitter->y(), 395);
    EXPECT_TRUE(f.splitter->IsMinimized());
    EXPECT_EQ(f.splitter->ValidateSplitControl(), f.pane); // found by its edge
    f.splitter->Toggle();
    EXPECT_EQ(f.pane->geometry(), QRect(0, 200, 300, 200));
    EXPECT_EQ(f.splitter->y(), 195);
    EXPECT_EQ(toggles, 2);
}

TEST(KelSplitter, SetControlHeightChoosesReopenSize) {
    BottomPane f;
    f.splitter->Minimize();
    // A height given while the pane is collapsed replaces the earlier 200 as the size to reopen
    // with: the pane's top becomes 400 - 150 = 250 and the bar's 245.
    f.splitter->SetControlHeight(150);
    f.splitter->Toggle();
    EXPECT_EQ(f.pane->geometry(), QRect(0, 250, 300, 150));
    EXPECT_EQ(f.splitter->y(), 245);
}

TEST(KelSplitter, DragCollapsesBelowMinSizeAndRestores) {
    BottomPane f;
    f.parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.parent));
    int minimized = 0, restored = 0;
    f.splitter->OnMinimize = [&](QObject*) { ++minimized; };
    f.splitter->OnRestore = [&](QObject*) { ++restored; };
    QTest::mousePress(f.splitter, Qt::LeftButton, {}, QPoint(150, 2));
    // Moving down shrinks a bottom pane: from 2 to 52 is 50 pixels, so 200 becomes 150.
    QTest::mouseMove(f.splitter, QPoint(150, 52)); // 150 high
    EXPECT_EQ(f.pane->height(), 150);
    // The splitter followed the pane: move on by 125 more to reach 25.
    QTest::mouseMove(f.splitter, QPoint(150, 2 + 125));
    // The drag asks for 150 - 125 = 25, which is below the minimum of 30, so the pane snaps to
    // zero instead of stopping at 25.
    EXPECT_EQ(f.pane->height(), 0);
    EXPECT_EQ(minimized, 1);
    // One more pixel down while already collapsed must not report a second minimize.
    QTest::mouseMove(f.splitter, QPoint(150, 3));
    EXPECT_EQ(minimized, 1);
    QTest::mouseMove(f.splitter, QPoint(150, 2 - 40)); // 40 > MinSize
    EXPECT_EQ(restored, 1);
    EXPECT_EQ(f.pane->height(), 40);
    QTest::mouseRelease(f.splitter, Qt::LeftButton, {}, QPoint(150, 2));
}

TEST(KelSplitter, DragToZeroThenToggleRestoresStartSize) {
    BottomPane f;
    f.parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.parent));
    QTest::mousePress(f.splitter, Qt::LeftButton, {}, QPoint(10, 2));
    QTest::mouseMove(f.splitter, QPoint(10, 2 + 200));
    // The bar has moved down by 200, so the same screen point is now 2 in its own coordinates.
    QTest::mouseRelease(f.splitter, Qt::LeftButton, {}, QPoint(10, 2 + 200 - 200));
    EXPECT_EQ(f.pane->height(), 0);
    // The size kept for reopening is the one from the start of the drag, not the zero it ended at.
    EXPECT_EQ(f.splitter->RestoreSize(), 200);
    f.splitter->Toggle();
    EXPECT_EQ(f.pane->height(), 200);
}

TEST(KelSplitter, MovingHandlerCanRefuse) {
    BottomPane f;
    f.parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.parent));
    f.splitter->OnMoving = [](QObject*, int&, bool& result) { result = false; };
    QTest::mousePress(f.splitter, Qt::LeftButton, {}, QPoint(10, 2));
    QTest::mouseMove(f.splitter, QPoint(10, 60));
    QTest::mouseRelease(f.splitter, Qt::LeftButton, {}, QPoint(10, 60));
    EXPECT_EQ(f.pane->height(), 200);
    // The refusing handler is still installed, and the pane is expected to stay at 200 through the
    // toggle as well.
    f.splitter->Toggle();
    EXPECT_EQ(f.pane->height(), 200);
}

TEST(KelSplitter, LeftPaneFollowsAndSplitterStaysBeside) {
    QWidget parent;
    parent.resize(400, 100);
    auto* pane = new QWidget(&parent);
    pane->setGeometry(0, 0, 120, 100);
    SetControlAlign(pane, alLeft);
    auto* splitter = new TKelSplitter(&parent);
    // No alignment is set, so the vertical bar and the horizontal cursor below rely on the
    // splitter's default of left.
    splitter->setGeometry(120, 0, 5, 100);
    EXPECT_EQ(splitter->cursor().shape(), Qt::SplitHCursor);
    splitter->Toggle();
    EXPECT_EQ(pane->width(), 0);
    EXPECT_EQ(splitter->x(), 0);
    splitter->Toggle();
    EXPECT_EQ(pane->width(), 120);
    EXPECT_EQ(splitter->x(), 120);
}

// However far the bar is dragged, it stays inside its 400-pixel window: the
// neighbour grows at most to the window less the bar.
TEST(KelSplitter, DragStopsAtTheWindowEdge) {
    struct Case {
        TAlign align;
        int drag; // vertical mouse travel
    };
    for (const Case& c : {Case{alBottom, -1000}, Case{alTop, 1000}}) {
        SCOPED_TRACE(c.align);
        QWidget window;
        window.resize(300, 400);
        auto* pane = new QWidget(&window);
        pane->setGeometry(0, c.align == alBottom ? 200 : 0, 300, 200);
        SetControlAlign(pane, c.align);
        auto* splitter = new TKelSplitter(&window);
        splitter->SetAlign(c.align);
        splitter->setGeometry(0, c.align == alBottom ? 195 : 200, 300, 5);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        QTest::mousePress(splitter, Qt::LeftButton, {}, QPoint(150, 2));
        // Each step is 250 pixels, so the first already asks for 200 + 250 = 450, beyond the limit
        // of 395. The later steps check that pushing on does not move the bar out.
        for (int step = 1; step <= 4; ++step)
            QTest::mouseMove(splitter, QPoint(150, 2 + c.drag * step / 4));
        QTest::mouseRelease(splitter, Qt::LeftButton, {}, QPoint(150, 2 + c.drag));
        EXPECT_EQ(pane->height(), 400 - 5);
        EXPECT_GE(splitter->y(), 0);
        EXPECT_LE(splitter->geometry().bottom(), 399);
        // With heights of 395 and 5, a bounding box of exactly 400 leaves neither a gap nor an
        // overlap.
        EXPECT_EQ(pane->geometry().united(splitter->geometry()), window.rect());
    }
}

TEST(KelSplitter, MinimisedStateAndSettings) {
    QWidget parent;
    parent.resize(100, 300);
    auto* pane = new QWidget(&parent);
    pane->setGeometry(0, 0, 100, 40);
    pane->setMinimumHeight(40);
    SetControlAlign(pane, alTop);
    auto* splitter = new TKelSplitter(&parent);
    splitter->SetAlign(alTop);
    splitter->setGeometry(0, 40, 100, 5);
    EXPECT_EQ(splitter->cursor().shape(), Qt::SplitVCursor);
    // The pane's height equals its own minimum of 40, and that counts as minimized although it is
    // not zero.
    EXPECT_TRUE(splitter->IsMinimized());
    splitter->SetMinSize(-5);
    EXPECT_EQ(splitter->MinSize(), 0);
    // Without a neighbour nothing happens, but OnToggle still fires.
    TKelSplitter lone(&parent);
    // Being a local declared after its parent, this splitter is destroyed first and leaves the
    // child list, so the parent does not delete it again.
    lone.setGeometry(50, 200, 5, 50);
    int toggles = 0;
    lone.OnToggle = [&](QObject*) { ++toggles; };
    lone.Toggle();
    EXPECT_EQ(toggles, 1);
    EXPECT_FALSE(lone.IsMinimized());
}

TEST(KelSplitter, ThemePanelColourAndPainting) {
    TKelSplitter s;
    s.resize(5, 100);
    SThemeColorSet set;
    set.PanelColor = RGBColor(10, 20, 30);
    s.SetColorSet(set);
    EXPECT_EQ(s.Color(), RGBColor(10, 20, 30));
    QImage img = s.grab().toImage();
    EXPECT_EQ(img.pixelColor(2, 10), QColor(10, 20, 30));
}

TEST(WaitAnimation, SquaresAppearOneByOneThenRestart) {
    TWaitAnimation a;
    a.resize(50, 10);
    a.SetTransparent(false);
    a.SetBasicColor(RGBColor(255, 0, 0));
    a.Start();
    EXPECT_TRUE(a.Running());
    const QColor red(255, 0, 0), white(Qt::white);
    const int xs[] = {1, 21, 41, 61, 81, 101};
    for (int step = 0; step < 6; ++step) {
        a.OnTimer();
        // Six squares 20 apart, the last starting at 101 and 10 wide, need 111 pixels, so the
        // width of 50 set above does not last.
        EXPECT_EQ(a.width(), 111);
        const QImage& img = a.Picture();
        for (int k = 0; k < 6; ++k) {
            EXPECT_EQ(img.pixelColor(xs[k] + 5, 5), k <= step ? red : white) << step << " " << k;
            // The last square has no gap to sample: 101 + 10 = 111 lies just past the last column,
            // 110.
            if (k < 5) {
                EXPECT_EQ(img.pixelColor(xs[k] + 10, 5), white) << "gap after square " << k;
            }
        }
        EXPECT_EQ(img.pixelColor(0, 5), white);
    }
    a.OnTimer(); // seventh step: cleared, first square again
    EXPECT_EQ(a.Picture().pixelColor(6, 5), red);
    EXPECT_EQ(a.Picture().pixelColor(26, 5), white);
    // This tick adds the second square, so the white pixels after the restart show that Start
    // wiped the picture.
    a.OnTimer();
    a.Stop();
    EXPECT_FALSE(a.Running());
    EXPECT_FALSE(a.isVisible());
    a.Start();
    EXPECT_EQ(a.Frame(), 0);
    EXPECT_EQ(a.Picture().pixelColor(6, 5), white);
    a.OnTimer();
    EXPECT_EQ(a.Picture().pixelColor(6, 5), red);
    EXPECT_EQ(a.Picture().pixelColor(26, 5), white);
}

TEST(WaitAnimation, ThemeAndInterval) {
    TWaitAnimation a;
    SThemeColorSet set;
    set.SelectionBorder = RGBColor(1, 2, 3);
    a.SetColorSet(set);
    EXPECT_EQ(a.BasicColor(), RGBColor(1, 2, 3));
    // With theme support off, a new colour set must leave the current colour alone.
    a.SetThemeSupport(false);
    set.SelectionBorder = RGBColor(9, 9, 9);
    a.SetColorSet(set);
    EXPECT_EQ(a.BasicColor(), RGBColor(1, 2, 3));
    // A black colour does not keep old squares on the picture.
    a.resize(50, 10);
    a.SetTransparent(false);
    a.SetBasicColor(clBlack);
    a.Start();
    a.OnTimer();
    a.OnTimer();
    // Together with the two ticks above this makes seven, the step that clears the row and draws
    // only the first square.
    for (int i = 0; i < 5; ++i)
        a.OnTimer();
    EXPECT_EQ(a.Picture().pixelColor(26, 5), QColor(Qt::white));
    a.SetInterval(150);
    a.OnTimer();
    a.Stop();
}
