// The matrix grid's cells: every text set comes back as it was, short
// Latin-1 numbers kept inside the cell and any other text on the heap,
// through copies and through rows inserted, removed, moved and reordered.
#include "matrixeditor/MatrixCell.h"
#include "matrixeditor/MatrixGrid.h"

#include <QList>
#include <QStringList>
#include <gtest/gtest.h>
#include <utility>

namespace {

// Empty, a number, the longest text kept inline and one character more,
// Latin-1 letters above 127, Cyrillic and a long Cyrillic title.
const QStringList& CellTexts() {
    static const QStringList texts = {
        QString(),
        QStringLiteral("-123456.789012"),
        QStringLiteral("12345678901234567890123"),
        QStringLiteral("123456789012345678901234"),
        QStringLiteral("Fréquence ±1"),
        QStringLiteral("МГц"),
        QStringLiteral("Частота, МГц; мощность, дБм"),
    };
    return texts;
}

} // namespace

TEST(MatrixCell, EveryTextComesBackThroughCopiesMovesAndOverwrites) {
    for (const QString& first : CellTexts()) {
        for (const QString& second : CellTexts()) {
            CMatrixCell cell;
            cell.SetText(first);
            EXPECT_EQ(cell.Text(), first);
            EXPECT_TRUE(cell.Equals(first));
            CMatrixCell copy(cell);
            cell.SetText(second);
            EXPECT_EQ(cell.Text(), second) << first.toStdString() << " then " << second.toStdString();
            EXPECT_EQ(copy.Text(), first);
            EXPECT_EQ(cell.Equals(first), first == second);
            copy = cell;
            EXPECT_EQ(copy.Text(), second);
            CMatrixCell moved(std::move(copy));
            EXPECT_EQ(moved.Text(), second);
            cell = std::move(moved);
            EXPECT_EQ(cell.Text(), second);
        }
    }
}

TEST(MatrixCell, TheGridKeepsEveryTextThroughRowEdits) {
    TMatrixGridModel model;
    const QStringList& texts = CellTexts();
    const int n = int(texts.size());
    model.SetGridSize(3, n + 2); // two table columns, n rows and the trailing row
    for (int r = 1; r <= n; ++r) {
        model.SetCell(1, r, texts[r - 1]);
        model.SetCell(2, r, texts[n - r]);
    }
    model.SetCell(0, 0, QStringLiteral("№"));
    // Rows as they stand, each a pair of texts; edits are made to both.
    QList<std::pair<QString, QString>> rows;
    for (int r = 1; r <= n; ++r)
        rows.append({texts[r - 1], texts[n - r]});
    auto expectRows = [&](const char* step) {
        ASSERT_EQ(model.GridRows(), int(rows.size()) + 2) << step;
        for (int r = 1; r <= int(rows.size()); ++r) {
            EXPECT_EQ(model.Cell(1, r), rows[r - 1].first) << step << " row " << r;
            EXPECT_EQ(model.Cell(2, r), rows[r - 1].second) << step << " row " << r;
        }
        EXPECT_EQ(model.Cell(0, 0), QStringLiteral("№")) << step;
    };
    expectRows("set");
    model.InsertGridRows(2, 3);
    rows.insert(1, 3, {});
    expectRows("insert");
    model.RemoveGridRows(2, 2);
    rows.remove(1, 2);
    expectRows("remove");
    model.MoveGridRow(1, 5);
    rows.move(0, 4);
    expectRows("move down");
    model.MoveGridRow(6, 2);
    rows.move(5, 1);
    expectRows("move up");
    model.PermuteGridRows(2, {3, 0, 2, 1});
    const QList<std::pair<QString, QString>> before = rows;
    for (int i = 0; i < 4; ++i)
        rows[1 + i] = before[1 + QList<int>{3, 0, 2, 1}[i]];
    expectRows("permute");
    // A third column: the cells kept stay where they were, the new ones are empty.
    model.SetGridSize(4, model.GridRows());
    for (int r = 1; r <= int(rows.size()); ++r)
        EXPECT_EQ(model.Cell(3, r), QString()) << r;
    expectRows("wider");
}
