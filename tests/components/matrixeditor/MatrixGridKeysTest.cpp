// The matrix grid by keys in a window taller than its scroll area, as the
// control gallery shows it: Tab and Shift+Tab walk the cells and leave the
// grid at its ends for the controls beside it, each cell they reach comes
// into sight, and the cursor cell shows plainly while the grid has the focus,
// in both themes.
#include "Contrast.h"
#include "FocusMark.h"
#include "matrixeditor/MatrixGrid.h"
#include "matrixeditor/MatrixGridBox.h"
#include "theme/KelStyleManager.h"
#include "theme/KelStylers.h"

#include <QApplication>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <utility>
#include <vector>

namespace {

// A button, a grid of 3 columns by 7 rows and a button, one above the
// other in a scroll area that shows only the top of the grid.
struct GridWindow {
    std::unique_ptr<QScrollArea> area = std::make_unique<QScrollArea>();
    QPushButton* before = nullptr;
    QPushButton* after = nullptr;
    TMatrixGridBox* box = nullptr;

    explicit GridWindow(EKelTheme theme = ktLight) {
        auto* page = new QWidget;
        auto* layout = new QVBoxLayout(page);
        before = new QPushButton(QStringLiteral("До"), page);
        box = new TMatrixGridBox(page);
        after = new QPushButton(QStringLiteral("После"), page);
        layout->addWidget(before);
        layout->addWidget(box);
        layout->addWidget(after);
        Grid()->Model()->SetGridSize(4, 8);
        for (int r = 1; r < 8; ++r)
            for (int c = 1; c < 4; ++c)
                Grid()->Model()->SetCell(c, r, QString::number(r * 10 + c));
        // Every row in the grid itself: only the scroll area can bring the
        // lower rows into sight.
        box->setFixedSize(320, 2 * TMatrixGridBox::kRoom + 9 * TMatrixGrid::kDefaultRowHeight);
        // The page in a theme of its own, as each column of the control gallery.
        auto* app = new TKelAppStyler(page, KelThemeStyle(theme));
        auto* styler = new TKelFormStyler(page);
        styler->SetAppStyle(app);
        styler->ApplyStyle();
        area->setWidget(page);
        area->resize(400, 150);
        area->show();
        QApplication::setActiveWindow(area.get());
        EXPECT_TRUE(QTest::qWaitForWindowActive(area.get()));
    }
    TMatrixGrid* Grid() const { return box->Grid(); }
    std::pair<int, int> Cursor() const { return {Grid()->Col(), Grid()->Row()}; }
    // The cursor cell lies wholly inside the scroll area's view.
    bool CursorInSight() const {
        TMatrixGrid* g = Grid();
        const QRect cell = g->visualRect(g->currentIndex());
        const QRect shown(g->viewport()->mapTo(area->viewport(), cell.topLeft()), cell.size());
        return area->viewport()->rect().contains(shown) && g->viewport()->rect().contains(cell);
    }
};

std::vector<std::pair<int, int>> CellsInTabOrder() {
    std::vector<std::pair<int, int>> cells;
    for (int r = 1; r < 8; ++r)
        for (int c = 1; c < 4; ++c)
            cells.emplace_back(c, r);
    return cells;
}

TEST(MatrixGridKeys, TabAndShiftTabWalkTheCellsInSightAndLeaveTheGridAtItsEnds) {
    // Tab forward from the button above, Shift+Tab back from the button below.
    for (const bool forward : {true, false}) {
        SCOPED_TRACE(forward ? "Tab" : "Shift+Tab");
        const Qt::KeyboardModifiers modifiers = forward ? Qt::NoModifier : Qt::ShiftModifier;
        GridWindow w;
        std::vector<std::pair<int, int>> expected = CellsInTabOrder();
        if (!forward)
            std::reverse(expected.begin(), expected.end());
        QWidget* from = forward ? w.before : w.after;
        QWidget* to = forward ? w.after : w.before;
        from->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(QTest::qWaitFor([&] { return from->hasFocus(); }));
        // The key that brings the focus in starts the walk at the grid's end.
        w.Grid()->SetCursor(expected.front().first, expected.front().second);
        QTest::keyClick(from, Qt::Key_Tab, modifiers);
        ASSERT_TRUE(QTest::qWaitFor([&] { return w.Grid()->hasFocus(); }));
        std::vector<std::pair<int, int>> walked{w.Cursor()};
        EXPECT_TRUE(w.CursorInSight()) << "cell " << walked.back().first << "," << walked.back().second;
        // 30 keys: enough to come round the 21 cells once more if the grid
        // kept the focus.
        for (int press = 1; press < 30 && w.Grid()->hasFocus(); ++press) {
            QTest::keyClick(w.Grid(), Qt::Key_Tab, modifiers);
            QApplication::processEvents();
            if (!w.Grid()->hasFocus())
                break;
            walked.push_back(w.Cursor());
            EXPECT_TRUE(w.CursorInSight()) << "cell " << walked.back().first << "," << walked.back().second;
        }
        EXPECT_EQ(walked, expected);
        EXPECT_TRUE(to->hasFocus()) << "the focus is on "
                                    << (QApplication::focusWidget()
                                            ? QApplication::focusWidget()->metaObject()->className()
                                            : "nothing");
        // The button the focus went to is in sight too.
        const QRect button(to->mapTo(w.area->viewport(), QPoint()), to->size());
        EXPECT_TRUE(w.area->viewport()->rect().contains(button));
    }
}

// The cursor cell's pixels with the grid's focus against the same cell as
// an ordinary cell (the cursor elsewhere) and as the cursor cell once the
// focus has left the grid.
TEST(MatrixGridKeys, TheCursorCellStandsOutByThreeToOneWhileTheGridHasTheFocus) {
    for (const EKelTheme theme : {ktDark, ktLight}) {
        SCOPED_TRACE(theme == ktDark ? "dark" : "light");
        GridWindow w(theme);
        TMatrixGrid* g = w.Grid();
        g->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(QTest::qWaitFor([&] { return g->hasFocus(); }));
        // The theme's own ground for the cells, not the platform's white.
        if (theme == ktDark) {
            ASSERT_LT(qGray(g->palette().color(QPalette::Base).rgb()), 100);
        }
        auto cellPicture = [&](int col, int row) {
            QApplication::processEvents();
            const QRect cell = g->visualRect(g->model()->index(row - 1, col - 1));
            return g->viewport()->grab(cell).toImage();
        };
        g->SetCursor(1, 1);
        // The cursor moves onto cell (2, 1) by key, as the operator moves it.
        const QImage plain = cellPicture(2, 1);
        QTest::keyClick(g, Qt::Key_Right);
        ASSERT_EQ(w.Cursor(), std::make_pair(2, 1));
        const QImage focused = cellPicture(2, 1);
        w.after->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(QTest::qWaitFor([&] { return w.after->hasFocus(); }));
        const QImage unfocused = cellPicture(2, 1);
        const QSize size = focused.size();
        const int againstPlain = p9ktest::StrongFocusPixels(plain, focused);
        const int againstUnfocused = p9ktest::StrongFocusPixels(unfocused, focused);
        EXPECT_TRUE(p9ktest::PlainFocusMark(againstPlain, size))
            << againstPlain << " pixels of " << size.width() << "x" << size.height()
            << " change by 3:1 from an ordinary cell";
        EXPECT_TRUE(p9ktest::PlainFocusMark(againstUnfocused, size))
            << againstUnfocused << " pixels of " << size.width() << "x" << size.height()
            << " change by 3:1 from the cursor cell without the focus";
    }
}

} // namespace
