// The in-cell numeric editor: texts kept when untouched, typing and
// stepping, its place over the cell, Tab and Enter inside the grid.
#include "MatrixFrameFixture.h"

#include "QtPrinters.h"

#include "Contrast.h"
#include "FocusMark.h"
#include "buttons/KelButton.h"
#include "theme/KelStyleManager.h"
#include "theme/KelStylers.h"

#include <QToolButton>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

TEST(TAdvStringGridKelEditor, LeavingACellKeepsOrTakesItsText) {
    struct {
        const char* loaded;
        const char* typed; // nullptr: left untouched
        int stepsDown;
        const char* result;
    } cases[] = {
        {"", nullptr, 0, ""},
        {"", "0", 0, "0"},
        {"5", nullptr, 5, "0"},
        {"6000000000", nullptr, 0, "6000000000"},
        {"0,123456789012", nullptr, 0, "0,123456789012"},
        {"0.5", nullptr, 0, "0.5"},
        {"7", "12,5", 0, "12,5"},
        {"1", "-5000000000", 0, "-1000000000"}, // a typed value is held to the editor's limits
    };
    for (const auto& c : cases) {
        MatrixFrameFixture f(2, 2);
        f.SetCell(1, 1, QString::fromUtf8(c.loaded));
        f.OpenEditor(1, 1);
        ASSERT_TRUE(f.EditorOpen()) << c.loaded;
        for (int i = 0; i < c.stepsDown; ++i)
            QTest::mouseClick(f.Editor()->SpinButton()->DownButton(), Qt::LeftButton);
        if (c.typed)
            f.Type(QString::fromUtf8(c.typed));
        f.Key(Qt::Key_Return);
        EXPECT_FALSE(f.EditorOpen()) << c.loaded;
        EXPECT_EQ(f.Cell(1, 1), QString::fromUtf8(c.result)) << c.loaded;
    }
}

TEST(TAdvStringGridKelEditor, EditorCoversTheCellWithItsButtons) {
    struct {
        int colWidth;
        int width;
    } cases[] = {{120, 110}, {60, 92}};
    for (const auto& c : cases) {
        MatrixFrameFixture f(2, 2);
        f.Grid()->setColumnWidth(0, c.colWidth);
        f.OpenEditor(1, 1);
        ASSERT_TRUE(f.EditorOpen());
        const QRect cell = f.Grid()->GridCellRect(1, 1);
        const QRect ed = f.Editor()->geometry().translated(f.Grid()->viewport()->geometry().topLeft());
        EXPECT_EQ(ed.width(), c.width);
        EXPECT_EQ(ed.left(), cell.left());
        EXPECT_EQ(ed.top(), cell.top());
        EXPECT_EQ(ed.height(), cell.height());
        f.Key(Qt::Key_Escape);
    }
}

TEST(TAdvStringGridKelEditor, EditorNearTheRightEdgeMovesLeft) {
    MatrixFrameFixture f(2, 2);
    f.Grid()->setColumnWidth(0, f.Grid()->width() - 135);
    f.Grid()->setColumnWidth(1, 60);
    f.OpenEditor(2, 1);
    ASSERT_TRUE(f.EditorOpen());
    const QRect ed = f.Editor()->geometry().translated(f.Grid()->viewport()->geometry().topLeft());
    const int cellLeft = f.Grid()->GridCellRect(2, 1).left();
    const int gridWidth = f.Grid()->width();
    ASSERT_GT(cellLeft + 92 + 22, gridWidth) << "the cell must lie near the edge";
    EXPECT_EQ(ed.width(), 92);
    EXPECT_EQ(ed.left() + ed.width(), gridWidth - 22);
}

TEST(TAdvStringGridKelEditor, TabCommitsAndMovesOnInsideTheGrid) {
    MatrixFrameFixture f(2, 2);
    f.OpenEditor(1, 1);
    f.Type(QStringLiteral("42"));
    f.Key(Qt::Key_Tab);
    EXPECT_EQ(f.Cell(1, 1), QStringLiteral("42"));
    EXPECT_EQ(f.Grid()->Col(), 2);
    EXPECT_EQ(f.Grid()->Row(), 1);
    EXPECT_TRUE(f.Grid()->hasFocus());
    f.Key(Qt::Key_F2);
    ASSERT_TRUE(f.EditorOpen());
    f.Type(QStringLiteral("7"));
    f.Key(Qt::Key_Tab);
    EXPECT_EQ(f.Cell(2, 1), QStringLiteral("7"));
    EXPECT_EQ(f.Grid()->Col(), 1);
    EXPECT_EQ(f.Grid()->Row(), 2);
}

// Tab and Shift+Tab in the editor move as they do in the grid: to the next
// or previous cell, and out of the grid at its ends (the form's OK button
// follows the grid, its Cancel button comes round before it).
TEST(TAdvStringGridKelEditor, TabAndShiftTabCommitAndMoveAsInTheGridLeavingItAtItsEnds) {
    enum EEnd { Middle, Last, First };
    struct {
        const char* name;
        EEnd from;
        Qt::KeyboardModifiers modifiers;
        const char* typed; // a value typed into the table's trailing row adds a row after it
        int col, row;      // the cursor after the key; 0: the cell it started on
        bool toOk, toCancel;
    } cases[] = {
        {"Shift+Tab inside", Middle, Qt::ShiftModifier, "42", 1, 1, false, false},
        {"Tab on the last cell", Last, Qt::NoModifier, "", 0, 0, true, false},
        {"Shift+Tab on the first cell", First, Qt::ShiftModifier, "42", 0, 0, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MatrixFrameFixture f(2, 2);
        const int lastCol = f.Grid()->Model()->GridCols() - 1, lastRow = f.Grid()->Model()->GridRows() - 1;
        const int col = c.from == Last ? lastCol : c.from == Middle ? 2 : 1;
        const int row = c.from == Last ? lastRow : 1;
        f.OpenEditor(col, row);
        ASSERT_TRUE(f.EditorOpen());
        f.Type(QString::fromUtf8(c.typed));
        f.Key(Qt::Key_Tab, c.modifiers);
        EXPECT_FALSE(f.EditorOpen());
        EXPECT_EQ(f.Cell(col, row), QString::fromUtf8(c.typed));
        EXPECT_EQ(f.Grid()->Col(), c.col ? c.col : col);
        EXPECT_EQ(f.Grid()->Row(), c.row ? c.row : row);
        QWidget* expected = c.toOk       ? static_cast<QWidget*>(f.frame->ButtonOK)
                            : c.toCancel ? static_cast<QWidget*>(f.frame->ButtonCancel)
                                         : static_cast<QWidget*>(f.Grid());
        EXPECT_EQ(QApplication::focusWidget(), expected)
            << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className()
                                            : "nothing");
    }
}

TEST(TAdvStringGridKelEditor, FilteredKeysNeverReachTheEditor) {
    MatrixFrameFixture f(1, 1);
    f.OpenEditor(1, 1);
    f.Type(QStringLiteral("1"));
    QKeyEvent cyr(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QStringLiteral("ж"));
    QApplication::sendEvent(f.Editor(), &cyr);
    QTest::keyClick(f.Editor(), Qt::Key_K); // a prefix letter elsewhere
    f.Type(QStringLiteral("5"));
    f.Key(Qt::Key_Return);
    EXPECT_EQ(f.Cell(1, 1), QStringLiteral("15"));
}

// The cell being edited shows where the keys go as plainly as the cursor
// cell does: the open editor's edge, where it lies on the grid, stands out
// by 3:1 from the cells round it and from the editor's own ground, in both
// themes.
TEST(TAdvStringGridKelEditor, TheCellBeingEditedStandsOutByThreeToOneInBothThemes) {
    for (const EKelTheme theme : {ktDark, ktLight}) {
        SCOPED_TRACE(theme == ktDark ? "dark" : "light");
        MatrixFrameFixture f(3, 4);
        auto* app = new TKelAppStyler(f.window.get(), KelThemeStyle(theme));
        auto* styler = new TKelFormStyler(f.window.get());
        styler->SetAppStyle(app);
        styler->ApplyStyle();
        TMatrixGrid* g = f.Grid();
        if (theme == ktDark) {
            ASSERT_LT(qGray(g->palette().color(QPalette::Base).rgb()), 100);
        }
        // A click on the cell, then a digit opens its editor.
        QTest::mouseClick(g->viewport(), Qt::LeftButton, Qt::NoModifier, f.CellPoint(2, 2));
        ASSERT_TRUE(QTest::qWaitFor([&] { return g->hasFocus() && g->Col() == 2 && g->Row() == 2; }));
        QTest::keyClick(g, Qt::Key_7);
        ASSERT_TRUE(QTest::qWaitFor([&] { return f.EditorOpen() && f.Editor()->hasFocus(); }));
        QApplication::processEvents();
        const QImage shot = g->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QRect editor = f.Editor()->geometry();
        // The ground of the cells round it (the cell below is an ordinary
        // one) and of the editor's field, left of its text.
        const QRgb cells =
            p9ktest::FaceColour(shot, g->visualRect(g->model()->index(2, 1)).adjusted(2, 2, -2, -2));
        const QRgb ground =
            p9ktest::FaceColour(shot, QRect(editor.left() + 3, editor.top() + 3, 6, editor.height() - 6));
        // The editor's two outer pixels along its left, top and bottom (its
        // spin buttons fill the right).
        int strong = 0;
        for (int y = editor.top(); y <= editor.bottom(); ++y)
            for (int x = editor.left(); x <= editor.right(); ++x) {
                const bool edge = x - editor.left() < 2 || y - editor.top() < 2 || editor.bottom() - y < 2;
                const QRgb px = shot.pixel(x, y);
                if (edge && std::min(p9ktest::Contrast(px, cells), p9ktest::Contrast(px, ground)) >= 3.0)
                    ++strong;
            }
        EXPECT_TRUE(p9ktest::PlainFocusMark(strong, editor.size()))
            << strong << " edge pixels of a " << editor.width() << "x" << editor.height()
            << " editor stand out by 3:1 from the cells #" << std::hex << (cells & 0xFFFFFF)
            << " and its ground #" << (ground & 0xFFFFFF);
        f.Key(Qt::Key_Escape);
    }
}

} // namespace
