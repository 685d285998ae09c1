// The matrix editor's commands, keys and files, driven through the toolbar,
// the shortcuts and typed keys.
#include "MatrixFrameFixture.h"

#include "QtPrinters.h"
#include "TestFiles.h"
#include "buttons/KelButton.h"
#include "core/KelMessageBox.h"
#include "entry/KelNumEdit.h"
#include "matrixeditor/FormAdditionSegment.h"
#include "matrix/MatrixFile.h"
#include "matrix/SimpleMatrix.h"

#include <QClipboard>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QToolBar>
#include <QScrollBar>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

using CellColumn = std::vector<QString>;

// Clicks the action's own button, as a user would, so the button has to be on the toolbar and
// enabled. The cast gives null when the action has no tool button there; the ASSERT then leaves
// only this function, and the calling test runs on with nothing pressed.
void Press(MatrixFrameFixture& f, QAction* a) {
    auto* button = qobject_cast<QToolButton*>(f.frame->AdvToolBar1->widgetForAction(a));
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
}

// Each case clicks a row, may extend the selection with a shifted click, runs one shortcut and
// compares the column, the cursor and the row numbers. Grid row 0 is the header, so table rows
// count from 1 and the empty trailing row is start.size() + 1, which is row 3 for a table of "a"
// and "b".
TEST(TFrameEditMatrixCommands, RowCommandsEdgeCases) {
    struct Case {
        const char* name;
        int limit;
        CellColumn start;
        int cursorRow; // grid row clicked first
        int selectTo;  // with shift: last grid row of the selection, 0 none
        std::function<void(MatrixFrameFixture&)> act;
        CellColumn result;
        int cursorAfter;
    };
    // The key is captured by value because the returned function runs after this call's argument
    // is gone.
    auto shortcut = [](Qt::Key k) {
        return [k](MatrixFrameFixture& f) { QTest::keyClick(f.Grid(), k, Qt::ControlModifier); };
    };
    // A block moves as one, with its neighbour going to its other side: rows 2 and 3 of a, b, c, d
    // moved up give b, c, a, d with the cursor on row 1. The trailing row is neither moved nor
    // deleted, so a selection of rows 2 to 4 in a three-row table acts on rows 2 and 3 alone. The
    // insert refused at limit 3 still takes the cursor from row 1 to row 3. A limit of 0 sets no
    // bound.
    const Case cases[] = {
        {"up in the first row", 0, {"a", "b", "c"}, 1, 0, shortcut(Qt::Key_Up), {"a", "b", "c"}, 1},
        {"up in the middle", 0, {"a", "b", "c"}, 2, 0, shortcut(Qt::Key_Up), {"b", "a", "c"}, 1},
        {"up on the trailing row", 0, {"a", "b"}, 3, 0, shortcut(Qt::Key_Up), {"a", "b"}, 3},
        {"down in the last row", 0, {"a", "b", "c"}, 3, 0, shortcut(Qt::Key_Down), {"a", "b", "c"}, 3},
        {"down in the first row", 0, {"a", "b", "c"}, 1, 0, shortcut(Qt::Key_Down), {"b", "a", "c"}, 2},
        {"block up", 0, {"a", "b", "c", "d"}, 2, 3, shortcut(Qt::Key_Up), {"b", "c", "a", "d"}, 1},
        {"block up with the trailing row",
         0,
         {"a", "b", "c"},
         2,
         4,
         shortcut(Qt::Key_Up),
         {"b", "c", "a"},
         1},
        {"block down", 0, {"a", "b", "c", "d"}, 2, 3, shortcut(Qt::Key_Down), {"a", "d", "b", "c"}, 3},
        {"insert", 0, {"a", "b"}, 2, 0, shortcut(Qt::Key_Insert), {"a", "", "b"}, 2},
        {"insert on the trailing row", 0, {"a"}, 2, 0, shortcut(Qt::Key_Insert), {"a", ""}, 2},
        {"insert at limit 3", 3, {"a", "b", "c"}, 1, 0, shortcut(Qt::Key_Insert), {"a", "b", "c"}, 3},
        {"delete one", 0, {"a", "b", "c"}, 2, 0, shortcut(Qt::Key_Delete), {"a", "c"}, 2},
        {"delete the trailing row", 0, {"a", "b"}, 3, 0, shortcut(Qt::Key_Delete), {"a", "b"}, 3},
        {"delete down to the trailing row", 0, {"a", "b", "c"}, 2, 4, shortcut(Qt::Key_Delete), {"a"}, 2},
        {"delete all", 0, {"a", "b"}, 1, 2, shortcut(Qt::Key_Delete), {}, 1},
    };
    for (const Case& c : cases) {
        MatrixFrameFixture f(1, unsigned(c.start.size()));
        f.frame->SetMaxLength(c.limit);
        f.Fill(1, c.start);
        // Set after the fill, so a name found empty at the end was cleared after this point.
        // Commands that find nothing to move, such as up in the first row, are expected to clear
        // it as well.
        f.frame->SetFileName(QStringLiteral("/tmp/x.txt"));
        f.ClickCell(1, c.cursorRow);
        if (c.selectTo)
            QTest::mouseClick(f.Grid()->viewport(), Qt::LeftButton, Qt::ShiftModifier,
                              f.CellPoint(1, c.selectTo));
        c.act(f);
        EXPECT_EQ(f.Column(), c.result) << c.name;
        EXPECT_EQ(f.Grid()->Row(), c.cursorAfter) << c.name;
        // The last grid row must still be the empty trailing row, whatever the command did to the
        // rows above it.
        EXPECT_EQ(f.Cell(1, f.Grid()->Model()->GridRows() - 1), QString()) << c.name;
        // Column 0 holds the row numbers, which must run from 1 without gaps after rows have
        // moved, come or gone.
        for (unsigned r = 0; r < f.frame->Rows(); ++r)
            EXPECT_EQ(f.Cell(0, int(r) + 1), QString::number(r + 1)) << c.name;
        // Every change clears the file name; a refused insert at the limit keeps it.
        EXPECT_EQ(f.frame->GetFileName().isEmpty(), c.limit == 0) << c.name;
    }
}

// Runs the same clear twice, answered No and then Yes. No must leave the cells, the info text and
// the file name as they were; Yes resets all three.
TEST(TFrameEditMatrixCommands, ClearAsksFirst) {
    for (int answer : {Torvel::pbNo, Torvel::pbYes}) {
        MatrixFrameFixture f(2, 3, emfAllowEdit | emfShowInfo);
        const double prec[] = {0, -2};
        f.frame->SetPrecisions(prec, 2);
        f.Fill(1, {"1", "2", "3"});
        f.frame->SetInfo(QStringLiteral("info"));
        f.frame->SetFileName(QStringLiteral("/tmp/x.txt"));
        // The answer is queued before the button is pressed, because the question is asked and
        // answered inside that click.
        f.prompts.Reply(answer);
        Press(f, f.frame->ActionClear);
        ASSERT_EQ(f.prompts.Count(), 1);
        EXPECT_EQ(f.prompts.Last().text, QStringLiteral("Очистить весь список?"));
        EXPECT_EQ(f.prompts.Last().caption, QStringLiteral("Подтвердите операцию"));
        if (answer == Torvel::pbNo) {
            EXPECT_EQ(f.Column(), (CellColumn{"1", "2", "3"}));
            EXPECT_EQ(f.frame->GetInfo(), QStringLiteral("info"));
            EXPECT_FALSE(f.frame->GetFileName().isEmpty());
        } else {
            // A cleared table is not left without rows: one row stays, with "0" in both columns.
            EXPECT_EQ(f.Column(1), (CellColumn{"0"}));
            EXPECT_EQ(f.Column(2), (CellColumn{"0"}));
            EXPECT_EQ(f.frame->GetInfo(), QString());
            EXPECT_TRUE(f.frame->GetFileName().isEmpty());
        }
    }
}

// The table's size follows the typing: a value put into the trailing row makes it a table row with
// a new trailing row below, and a last row emptied again stops counting as one.
TEST(TFrameEditMatrixCommands, TypingGrowsAndShrinksTheTable) {
    MatrixFrameFixture f(2, 1);
    f.Fill(1, {"1"});
    f.ClickCell(1, 2); // the trailing row
    f.Type(QStringLiteral("5"));
    f.Key(Qt::Key_Return);
    EXPECT_EQ(f.frame->Rows(), 2u);
    EXPECT_EQ(f.Column(), (CellColumn{"1", "5"}));
    // Row 3 is the new trailing row and carries no number.
    EXPECT_EQ(f.Cell(0, 3), QString());
    // Emptying every cell of the last row gives it back to the trailing row.
    f.OpenEditor(1, 2);
    // Only column 1 of this row was typed into, so deleting its 5 leaves the whole row empty.
    f.Key(Qt::Key_Backspace);
    f.Key(Qt::Key_Return);
    EXPECT_EQ(f.frame->Rows(), 1u);
}

// The trailing row is still there when the table is full, so an editor can be opened on it. The
// limit takes effect when the value is committed: the 9 is dropped and the row count stays at 2.
TEST(TFrameEditMatrixCommands, TypingBeyondTheLimitIsUndone) {
    MatrixFrameFixture f(1, 2);
    f.frame->SetMaxLength(2);
    f.Fill(1, {"1", "2"});
    f.ClickCell(1, 3);
    f.Type(QStringLiteral("9"));
    f.Key(Qt::Key_Return);
    EXPECT_EQ(f.frame->Rows(), 2u);
    EXPECT_EQ(f.Cell(1, 3), QString());
}

TEST(TFrameEditMatrixCommands, EnterKeyMovesOnOrRefusesAText) {
    MatrixFrameFixture f(2, 2);
    f.Fill(1, {"1", "2"});
    f.Fill(2, {"-", "4"});
    f.ClickCell(1, 1);
    f.Key(Qt::Key_Return); // to the next column
    EXPECT_EQ(f.Grid()->Col(), 2);
    EXPECT_FALSE(f.EditorOpen());
    // The "-" was put there by Fill and no editor is open, so Enter checks the text stored in the
    // cell and not just fresh input. The refused text is removed from the cell.
    f.Key(Qt::Key_Return); // "-" in the last column
    ASSERT_EQ(f.prompts.Count(), 1);
    EXPECT_EQ(f.prompts.Last().text, QStringLiteral("В ячейке некорректное значение!"));
    EXPECT_EQ(f.prompts.Last().icon, Torvel::PromptIcon::Error);
    EXPECT_EQ(f.Cell(2, 1), QString());
    f.ClickCell(2, 2);
    f.Key(Qt::Key_Return); // a number in the last column: the next row's first column
    // Row 3 is the trailing row of this two-row table, so Enter on the last number leads straight
    // to where the next row can be typed.
    EXPECT_EQ(f.Grid()->Col(), 1);
    EXPECT_EQ(f.Grid()->Row(), 3);
}

TEST(TFrameEditMatrixCommands, KeyFilterSwallowsOtherCharacters) {
    MatrixFrameFixture f(1, 1);
    f.frame->SetFileName(QStringLiteral("/tmp/x.txt"));
    f.ClickCell(1, 1);
    // The event carries the letter as its text under Key_unknown, so the filter cannot tell it by
    // its key code.
    QKeyEvent cyr(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QStringLiteral("ж"));
    QApplication::sendEvent(f.Grid(), &cyr);
    QTest::keyClick(f.Grid(), Qt::Key_Q);
    EXPECT_FALSE(f.EditorOpen());
    // A swallowed key counts as no edit, so the name stays. The minus below passes the filter, and
    // the name is gone as soon as the editor opens, before anything is committed.
    EXPECT_FALSE(f.frame->GetFileName().isEmpty());
    QTest::keyClick(f.Grid(), Qt::Key_Minus);
    EXPECT_TRUE(f.EditorOpen());
    EXPECT_TRUE(f.frame->GetFileName().isEmpty());
}

// Opens the segment dialog, lets `work` fill it and answers OK.
void RunSegment(MatrixFrameFixture& f, std::function<void(TFormAdditionSegment*)> work = {}) {
    // The handler keeps its own copy of `work`, but whatever `work` captured by reference must
    // live until the press below returns. A request that brings no segment dialog gives a null
    // cast, and `work` is then skipped. Result 1 is QDialog::Accepted.
    f.prompts.ReplyWith([work](const Torvel::PromptRequest& r) {
        auto* d = qobject_cast<TFormAdditionSegment*>(r.dialog);
        if (d && work)
            work(d);
        Torvel::PromptReply reply;
        reply.result = 1;
        return reply;
    });
    Press(f, f.frame->ActionAddSegment);
}

// The dialog opens with values taken from the gap between the cursor's cell and the next one. Here
// the gap from 10 to 20 is 10, the step a tenth of it, and the ends lie one step inside: 11 to 19
// by 1, which is 9 points.
TEST(TFrameEditMatrixCommands, SegmentBetweenTwoCells) {
    MatrixFrameFixture f(1, 3);
    f.frame->SetHeaders(QStringLiteral("Частота"));
    f.frame->SetSize(1, 3);
    f.Fill(1, {"10", "20", "30"});
    f.ClickCell(1, 1);
    double start = 0, stop = 0, step = 0, points = 0;
    // The fields are copied out while the dialog is being answered and compared after RunSegment
    // has returned.
    RunSegment(f, [&](TFormAdditionSegment* d) {
        start = d->KelNumEditStart->GetValue();
        stop = d->KelNumEditStop->GetValue();
        step = d->KelNumEditPitch->GetValue();
        points = d->KelNumEditPoints->GetValue();
    });
    EXPECT_DOUBLE_EQ(start, 11);
    EXPECT_DOUBLE_EQ(stop, 19);
    EXPECT_DOUBLE_EQ(step, 1);
    EXPECT_DOUBLE_EQ(points, 9);
    EXPECT_EQ(f.prompts.Last().caption, QStringLiteral("Вставка сегмента (Частота)"));
    // The points go between the two cells and repeat neither 10 nor 20, so the rows stay in
    // ascending order. The cursor remains on the row it started from.
    EXPECT_EQ(f.Column(),
              (CellColumn{"10", "11", "12", "13", "14", "15", "16", "17", "18", "19", "20", "30"}));
    EXPECT_EQ(f.Grid()->Row(), 1);
}

// Tab to the step, type it, Enter: the step is taken and the points are
// counted anew while the dialog stays open; OK then inserts what it shows.
TEST(TFrameEditMatrixCommands, EnterInTheSegmentDialogTakesTheTypedStepAndKeepsItOpen) {
    MatrixFrameFixture f(1, 3);
    f.Fill(1, {"10", "20", "30"});
    f.ClickCell(1, 1);
    bool openAfterEnter = false;
    double points = 0;
    f.prompts.ReplyWith([&](const Torvel::PromptRequest& r) {
        auto* d = qobject_cast<TFormAdditionSegment*>(r.dialog);
        Torvel::PromptReply reply;
        // A request without the segment dialog gets the default reply, so nothing below runs on a
        // null pointer.
        if (!d)
            return reply;
        d->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(d));
        // Keys go to the dialog's focus widget (the offscreen platform does
        // not activate windows).
        d->KelNumEditStart->Edit()->setFocus();
        // Two Tabs lead from the start field past the stop field to the step field. The check
        // after the loop catches a changed tab order before the digits go into the wrong field.
        for (int i = 0; i < 2; ++i)
            QTest::keyClick(d->focusWidget(), Qt::Key_Tab);
        EXPECT_TRUE(d->KelNumEditPitch->isAncestorOf(d->focusWidget()));
        QTest::keyClicks(d->focusWidget(), QStringLiteral("0,5"));
        QTest::keyClick(d->focusWidget(), Qt::Key_Return);
        // Read before OK is clicked, since that click closes the dialog and would hide whether
        // Enter had already done so.
        openAfterEnter = d->isVisible();
        points = d->KelNumEditPoints->GetValue();
        QTest::mouseClick(d->KelButtonOK, Qt::LeftButton, Qt::NoModifier, d->KelButtonOK->rect().center());
        // The reply passes on the dialog's own result, so the insertion depends on the OK button
        // having accepted it.
        reply.result = d->result();
        return reply;
    });
    Press(f, f.frame->ActionAddSegment);
    EXPECT_TRUE(openAfterEnter);
    // From 11 to 19 by 0.5 there are 16 steps and so 17 points; the prefilled step of 1 would have
    // left 9.
    EXPECT_DOUBLE_EQ(points, 17);
    EXPECT_EQ(f.Column(), (CellColumn{"10",   "11", "11,5", "12", "12,5", "13", "13,5", "14", "14,5", "15",
                                      "15,5", "16", "16,5", "17", "17,5", "18", "18,5", "19", "20",   "30"}));
}

// The gap from 1 to 1.7 gives a step of 0.07 and ends at 1.07 and 1.63. These have no exact binary
// form, yet 0.56 / 0.07 has to count as 8 whole steps, or the point 1.63 would be lost.
TEST(TFrameEditMatrixCommands, SegmentPrefillCountsTheLastPoint) {
    MatrixFrameFixture f(1, 2);
    f.Fill(1, {"1", "1,7"});
    f.ClickCell(1, 1);
    double points = 0;
    RunSegment(f, [&](TFormAdditionSegment* d) { points = d->KelNumEditPoints->GetValue(); });
    EXPECT_DOUBLE_EQ(points, 9);
    // The two rows from the start and 9 points make 11. Grid row 1 holds the 1, so the ninth point
    // stands in row 10, just above the 1,7.
    EXPECT_EQ(f.frame->Rows(), 11u);
    EXPECT_EQ(f.Cell(1, 10), QStringLiteral("1,63"));
}

// Shows where the points land and how many of them fit. On a filled cell they follow its row, on
// the trailing row they start there, and on an empty cell inside the table the first point takes
// that cell. With limit 5 and 3 rows only 2 places are free, so 10 points shrink to 7 and 8 and a
// warning tells how many were used. A full table takes none, although the dialog still opens.
TEST(TFrameEditMatrixCommands, SegmentPlacesAndLimits) {
    struct {
        const char* name;
        int limit;
        CellColumn start;
        int row;
        double from, step, points;
        CellColumn result;
        const char* warning; // nullptr: none
    } cases[] = {
        {"limit 5, 3 rows, 10 points",
         5,
         {"1", "2", "3"},
         1,
         7,
         1,
         10,
         {"1", "7", "8", "2", "3"},
         "Максимальный размер таблицы составляет 5 строк.\nРазмер данных будет ограничен. Будет использовано "
         "только 2 значений."},
        {"limit 5, 3 rows, 2 points", 5, {"1", "2", "3"}, 1, 7, 1, 2, {"1", "7", "8", "2", "3"}, nullptr},
        {"full table",
         3,
         {"1", "2", "3"},
         1,
         7,
         1,
         2,
         {"1", "2", "3"},
         "Максимальный размер таблицы составляет 3 строк.\nРазмер данных будет ограничен. Будет использовано "
         "только 0 значений."},
        {"on the trailing row", 0, {"1"}, 2, 5, 1, 3, {"1", "5", "6", "7"}, nullptr},
        {"on an empty cell inside", 0, {"1", "", "9"}, 2, 5, 1, 3, {"1", "5", "6", "7", "9"}, nullptr},
    };
    for (const auto& c : cases) {
        MatrixFrameFixture f(1, unsigned(c.start.size()));
        f.frame->SetMaxLength(c.limit);
        f.Fill(1, c.start);
        f.ClickCell(1, c.row);
        RunSegment(f, [&](TFormAdditionSegment* d) {
            d->KelNumEditStart->BlockedSetValue(c.from, true);
            d->KelNumEditPitch->BlockedSetValue(c.step, true);
            // The stop is worked out from the wanted count: 10 points from 7 by 1 end at 7 + 9 * 1
            // = 16.
            d->KelNumEditStop->BlockedSetValue(c.from + (c.points - 1) * c.step, true);
            d->RecalcPoints(nullptr);
        });
        EXPECT_EQ(f.Column(), c.result) << c.name;
        const auto requests = f.prompts.Requests();
        // The dialog itself is the first request, so a second one can only be the warning.
        const bool warned = requests.size() == 2;
        EXPECT_EQ(warned, c.warning != nullptr) << c.name;
        if (warned && c.warning) {
            EXPECT_EQ(requests[1].text, QString::fromUtf8(c.warning)) << c.name;
            EXPECT_EQ(requests[1].caption, QStringLiteral("Вставка сегмента"));
        }
    }
}

// With no limit set on the frame, kSegmentRowCap bounds the table as a whole: the row that was
// there before counts towards it. The second prompt besides the dialog shows that the cut is not
// silent.
TEST(TFrameEditMatrixCommands, SegmentWithoutALimitStopsAtAMillionRows) {
    MatrixFrameFixture f(1, 1);
    f.Fill(1, {"1"});
    f.ClickCell(1, 1);
    RunSegment(f, [](TFormAdditionSegment* d) {
        d->KelNumEditStart->BlockedSetValue(0, true);
        d->KelNumEditPitch->BlockedSetValue(1e-9, true);
        d->KelNumEditStop->BlockedSetValue(2, true); // 2e9 points: beyond int
        d->RecalcPoints(nullptr);
        // Written after RecalcPoints, which would otherwise put its own count over this one.
        d->KelNumEditPoints->BlockedSetValue(2e9, true);
    });
    EXPECT_EQ(f.frame->Rows(), unsigned(TFrameEditMatrix::kSegmentRowCap));
    EXPECT_EQ(f.prompts.Count(), 2);
}

// A failed save shows an error and then asks for a file name again, so the loop ends only with a
// save that works or an empty name.
TEST(TFrameEditMatrixCommands, SaveRetriesUntilSavedOrCancelled) {
    MatrixFrameFixture f(1, 1);
    f.Fill(1, {"1"});
    int calls = 0;
    f.frame->OnSave = [&](const QString&, bool& ok) {
        ++calls;
        ok = false;
    };
    // Queued in the order of the prompts: a file name, OK to the error message, then an empty
    // name, which stands for a cancelled file dialog.
    f.prompts.ReplyFile(QStringLiteral("/tmp/a.txt")).Reply(Torvel::pbOK).ReplyFile(QString());
    Press(f, f.frame->ActionSave);
    const auto r = f.prompts.Requests();
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0].kind, Torvel::PromptKind::SaveFile);
    EXPECT_EQ(r[1].text, QStringLiteral("Ошибка при создании файла"));
    EXPECT_EQ(r[2].kind, Torvel::PromptKind::SaveFile);
    // The cancelled second dialog never reaches OnSave, and the failed first try must not leave
    // its name behind.
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(f.frame->GetFileName().isEmpty());
}

// With no OnSave handler the frame writes the file itself. The test reads that file back twice,
// first into a plain matrix to compare the numbers and then through the Open button to compare the
// info text.
TEST(TFrameEditMatrixCommands, SaveWithoutOwnerWritesAMatrixFile) {
    QTemporaryDir dir;
    MatrixFrameFixture f(2, 0, emfAllowEdit | emfShowInfo);
    f.frame->SetSize(2, 3);
    for (unsigned r = 0; r < 3; ++r) {
        f.frame->SetValue(0, r, 1.5 * r);
        // Gives 0, -2e-7 and -4e-7, values that fixed notation with few decimals would turn into
        // zero.
        f.frame->SetValue(1, r, -2e-7 * r);
    }
    f.frame->SetInfo(QStringLiteral("Калибровка\nДиапазон: 10-20000 МГц"));
    f.frame->SetDefaultExt(QStringLiteral("txt"));
    f.frame->SetFilters(QStringLiteral("Все|*.*"), QStringLiteral("Текст|*.txt;*.dat"));
    // The name has no extension; the saved file is expected under the default one, as "table.txt".
    const QString name = dir.filePath("table");
    f.prompts.ReplyFile(name);
    Press(f, f.frame->ActionSave);
    // The save dialog gets the second of the two filters, rewritten from the "name|masks" form
    // with semicolons into the form Qt's file dialogs take.
    EXPECT_EQ(f.prompts.Requests().at(0).filter, QStringLiteral("Текст (*.txt *.dat)"));
    EXPECT_EQ(f.prompts.Requests().at(0).defaultSuffixes, QStringList{QStringLiteral("txt")});
    EXPECT_EQ(f.frame->GetFileName(), name + ".txt");
    CSimpleMatrix back;
    QString header;
    // A result of 0 means the file was loaded. An ASSERT is used because the comparisons below
    // make no sense on a matrix that was not filled.
    ASSERT_EQ(LoadCustomMatrixFromFile(&back, name + ".txt", &header, 0, false), 0);
    ASSERT_EQ(back.Rows(), 3u);
    ASSERT_EQ(back.Cols(), 2u);
    for (unsigned r = 0; r < 3; ++r) {
        EXPECT_DOUBLE_EQ(back.GetValue(0, r), f.frame->GetValue(0, r));
        EXPECT_DOUBLE_EQ(back.GetValue(1, r), f.frame->GetValue(1, r));
    }
    EXPECT_TRUE(header.contains(QStringLiteral("! Калибровка\n! Диапазон: 10-20000 МГц")))
        << header.toStdString();
    // Opened again: the "! " lines come back as the info text.
    f.frame->SetInfo(QString());
    f.frame->OnOpen = [&](const QString& file, QString& info, bool& ok) {
        // Loads straight into the frame, which is itself a matrix the loader can fill, and hands
        // the header text back as the info.
        ok = LoadCustomMatrixFromFile(f.frame, file, &info, 0, false) == 0;
    };
    f.prompts.ReplyFile(name + ".txt");
    Press(f, f.frame->ActionOpen);
    // The text was set with a bare line feed and comes back with a carriage return before it, so a
    // round trip does not return the identical string.
    EXPECT_EQ(f.frame->GetInfo(), QStringLiteral("Калибровка\r\nДиапазон: 10-20000 МГц"));
    EXPECT_EQ(f.frame->GetFileName(), name + ".txt");
    EXPECT_EQ(f.frame->Rows(), 3u);
}

// Reading is left to OnOpen. Without a handler the file dialog still appears, but the chosen name
// is dropped and neither the cells nor the file name change.
TEST(TFrameEditMatrixCommands, OpenWithoutOwnerChangesNothing) {
    MatrixFrameFixture f(1, 2);
    f.Fill(1, {"1", "2"});
    f.prompts.ReplyFile(QStringLiteral("/tmp/whatever.txt"));
    Press(f, f.frame->ActionOpen);
    EXPECT_EQ(f.prompts.Count(), 1);
    EXPECT_EQ(f.Column(), (CellColumn{"1", "2"}));
    EXPECT_TRUE(f.frame->GetFileName().isEmpty());
}

TEST(TFrameEditMatrixCommands, FailedOpenKeepsTextsAndName) {
    MatrixFrameFixture f(1, 1);
    f.frame->SetFileName(QStringLiteral("/tmp/old.txt"));
    f.frame->SetInfo(QStringLiteral("old"));
    // The handler fills in the info before it reports failure, so the frame has to wait for `ok`
    // before it takes over the text or the name.
    f.frame->OnOpen = [](const QString&, QString& info, bool& ok) {
        info = QStringLiteral("new");
        ok = false;
    };
    f.prompts.ReplyFile(QStringLiteral("/tmp/new.txt"));
    Press(f, f.frame->ActionOpen);
    EXPECT_EQ(f.frame->GetFileName(), QStringLiteral("/tmp/old.txt"));
    EXPECT_EQ(f.frame->GetInfo(), QStringLiteral("old"));
}

TEST(TFrameEditMatrixCommands, MultiSelectDisablesSingleRowCommands) {
    MatrixFrameFixture f(1, 3, emfAllowEdit | emfFrequency);
    f.Fill(1, {"1", "x", "3"});
    f.ClickCell(1, 1);
    EXPECT_TRUE(f.frame->ActionFrequency->isEnabled());
    // Extends the selection to all three rows. Insert and add segment work from one row, so they
    // are switched off until a plain click reduces the selection to a single cell.
    QTest::mouseClick(f.Grid()->viewport(), Qt::LeftButton, Qt::ShiftModifier, f.CellPoint(1, 3));
    EXPECT_FALSE(f.frame->ActionInsert->isEnabled());
    EXPECT_FALSE(f.frame->ActionAddSegment->isEnabled());
    f.ClickCell(1, 3);
    EXPECT_TRUE(f.frame->ActionInsert->isEnabled());
    std::vector<EMatrixEvent> events;
    // Installed after the clicks, so the list holds only what Ctrl+F brings about, which must be
    // exactly one event.
    f.frame->SetEvent([&](QObject*, EMatrixEvent e) { events.push_back(e); });
    QTest::keyClick(f.Grid(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(events, std::vector<EMatrixEvent>{meCenterFrequency});
}

} // namespace

namespace {

// A lone minus typed into the in-cell editor of the last column and left
// with Enter: the invalid-value message, and the cell is emptied.
TEST(TFrameEditMatrixCommands, EnterInTheCellEditorRefusesALoneMinusInTheLastColumn) {
    MatrixFrameFixture f(2, 2);
    f.Fill(1, {"1", "2"});
    f.Fill(2, {"5", "6"});
    f.OpenEditor(2, 1);
    ASSERT_TRUE(f.EditorOpen());
    // Selects the loaded 5 so that the minus replaces it; otherwise the two could end up together
    // in the text.
    f.Editor()->selectAll();
    QTest::keyClick(f.Editor(), Qt::Key_Minus);
    QTest::keyClick(f.Editor(), Qt::Key_Return);
    EXPECT_FALSE(f.EditorOpen());
    ASSERT_GE(f.prompts.Count(), 1);
    EXPECT_EQ(f.prompts.Last().text, QStringLiteral("В ячейке некорректное значение!"));
    EXPECT_EQ(f.Cell(2, 1), QString());
}

} // namespace

namespace {

// Python's csv module with a tab delimiter, the peer for the clipboard text:
// reads a text into rows, or writes rows with the given line end.
std::vector<CellColumn> PeerReadsTabText(const QString& text) {
    // Returns the rows as an independent parser sees them, so quoting and line ends are not judged
    // by the code under test. Opening with newline='' keeps Python from translating line ends
    // before the csv module sees them. The checks are EXPECTs because an ASSERT cannot be used in
    // a function that returns a value.
    p9ktest::TempFolder dir;
    const std::string file = dir.File("block.txt");
    EXPECT_TRUE(p9ktest::WriteFile(file, text.toStdString()));
    const std::string script = "import csv,json,sys\n"
                               "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
                               "    print(json.dumps(list(csv.reader(f, delimiter='\\t'))))\n";
    std::string out;
    EXPECT_EQ(p9ktest::RunCommand("/usr/bin/python3 -c " + p9ktest::ShellQuote(script) + " " +
                                      p9ktest::ShellQuote(file),
                                  &out),
              0);
    std::vector<CellColumn> rows;
    // The script prints a list of rows, each a list of strings, so empty fields and texts such as
    // "2,5" arrive unconverted.
    for (const QJsonValue& row : QJsonDocument::fromJson(QByteArray::fromStdString(out)).array()) {
        CellColumn cells;
        for (const QJsonValue& cell : row.toArray())
            cells.push_back(cell.toString());
        rows.push_back(cells);
    }
    return rows;
}

// The counterpart for pasting: the rows travel as JSON in one argument and the line end in
// another, both shell-quoted because they hold quotes, spaces and control characters. With
// newline='' Python writes the given line end as it is.
QString PeerWritesTabText(const std::vector<CellColumn>& rows, const char* lineEnd) {
    QJsonArray json;
    for (const CellColumn& row : rows) {
        QJsonArray cells;
        for (const QString& cell : row)
            cells.append(cell);
        json.append(cells);
    }
    p9ktest::TempFolder dir;
    const std::string file = dir.File("block.txt");
    const std::string script = "import csv,json,sys\n"
                               "with open(sys.argv[1], 'w', newline='', encoding='utf-8') as f:\n"
                               "    csv.writer(f, delimiter='\\t', lineterminator=sys.argv[3])"
                               ".writerows(json.loads(sys.argv[2]))\n";
    EXPECT_EQ(p9ktest::RunCommand("/usr/bin/python3 -c " + p9ktest::ShellQuote(script) + " " +
                                  p9ktest::ShellQuote(file) + " " +
                                  p9ktest::ShellQuote(QJsonDocument(json).toJson().toStdString()) + " " +
                                  p9ktest::ShellQuote(lineEnd)),
              0);
    return QString::fromStdString(p9ktest::ReadFile(file));
}

// A table of 3 columns and 4 rows, so grid row 5 is the trailing row. Its cells include a decimal
// comma, an exponent, a negative number and an empty text, which copying and pasting must carry
// over as texts. The file name is set last, so that a test can tell whether its own command
// cleared it.
struct ClipboardFixture : MatrixFrameFixture {
    ClipboardFixture() : MatrixFrameFixture(3, 4) {
        Fill(1, {"1", "4", "7", "10"});
        Fill(2, {"2,5", "", "8", "11"});
        Fill(3, {"-3", "6e3", "9", "12"});
        frame->SetFileName(QStringLiteral("/tmp/x.txt"));
    }
    // Clicks the first cell, shift-clicks the last.
    void Select(int col1, int row1, int col2, int row2) {
        ClickCell(col1, row1);
        QTest::mouseClick(Grid()->viewport(), Qt::LeftButton, Qt::ShiftModifier, CellPoint(col2, row2));
    }
    // Gives the cell texts row by row without the header and the trailing row, in the shape the
    // csv helpers use.
    std::vector<CellColumn> Table() const {
        std::vector<CellColumn> rows;
        for (unsigned r = 0; r < frame->Rows(); ++r)
            rows.push_back({Cell(1, int(r) + 1), Cell(2, int(r) + 1), Cell(3, int(r) + 1)});
        return rows;
    }
};

// Ctrl+C puts the selected block on the clipboard as tab-separated rows;
// the trailing row goes along only when it is selected alone.
TEST(TFrameEditMatrixCommands, CtrlCCopiesTheSelectedBlockAsTabSeparatedRows) {
    // The second case selects rows 3 to 5 but expects two rows, because row 5 is the trailing one.
    // Selected alone, that row is copied as a row of empty fields, one for each selected column.
    struct {
        const char* name;
        int col1, row1, col2, row2;
        std::vector<CellColumn> block;
    } cases[] = {
        {"two columns, three rows", 2, 2, 3, 4, {{"", "6e3"}, {"8", "9"}, {"11", "12"}}},
        {"rows and the trailing row", 1, 3, 3, 5, {{"7", "8", "9"}, {"10", "11", "12"}}},
        {"one cell", 2, 1, 2, 1, {{"2,5"}}},
        {"the trailing row alone", 1, 5, 2, 5, {{"", ""}}},
    };
    for (const auto& c : cases) {
        ClipboardFixture f;
        // Leaves a known text behind, so a copy that did nothing would show up as "old".
        QGuiApplication::clipboard()->setText(QStringLiteral("old"));
        f.Select(c.col1, c.row1, c.col2, c.row2);
        QTest::keyClick(f.Grid(), Qt::Key_C, Qt::ControlModifier);
        const QString text = QGuiApplication::clipboard()->text();
        EXPECT_EQ(PeerReadsTabText(text), c.block) << c.name << ": " << text.toStdString();
        EXPECT_TRUE(text.endsWith(QLatin1Char('\n'))) << c.name;
        EXPECT_EQ(f.frame->GetFileName(), QStringLiteral("/tmp/x.txt")) << c.name; // copying changes nothing
    }
}

// Ctrl+V writes a block that Python's csv module wrote over the table from
// the selection's top-left cell, adding the rows it needs past the last.
TEST(TFrameEditMatrixCommands, CtrlVPastesABlockAndAddsRows) {
    // Both common line ends must paste alike, with no carriage return left in the last field of a
    // row.
    for (const char* lineEnd : {"\r\n", "\n"}) {
        ClipboardFixture f;
        QGuiApplication::clipboard()->setText(
            PeerWritesTabText({{"100", "200"}, {"300,5", ""}, {"-1e3", "7"}}, lineEnd));
        f.Select(2, 3, 3, 4); // pasted from the top-left cell on, past the selection
        QTest::keyClick(f.Grid(), Qt::Key_V, Qt::ControlModifier);
        ASSERT_EQ(f.frame->Rows(), 5u);
        // The block starts at column 2, row 3, and its third row turns the trailing row 5 into a
        // table row, whose untouched first column stays empty. An empty field overwrites as well:
        // the 12 in row 4 is gone.
        EXPECT_EQ(f.Table(), (std::vector<CellColumn>{{"1", "2,5", "-3"},
                                                      {"4", "", "6e3"},
                                                      {"7", "100", "200"},
                                                      {"10", "300,5", ""},
                                                      {"", "-1e3", "7"}}));
        EXPECT_EQ(f.Cell(0, 5), QStringLiteral("5"));
        EXPECT_EQ(f.Cell(2, 6), QString()); // a new trailing row
        EXPECT_EQ(f.Cell(0, 6), QString());
        EXPECT_TRUE(f.frame->GetFileName().isEmpty());
        EXPECT_EQ(f.prompts.Count(), 0);
        int top = 0, bottom = 0, left = 0, right = 0;
        f.Grid()->SelectionRows(top, bottom);
        f.Grid()->SelectionCols(left, right);
        // The selection now covers exactly what was pasted, columns 2 to 3 and rows 3 to 5, and no
        // longer the smaller block picked before.
        EXPECT_EQ((std::vector<int>{left, top, right, bottom}), (std::vector<int>{2, 3, 3, 5}));
        // GetValue counts from 0 without the header, so (1, 4) is grid column 2, row 5, where the
        // text "-1e3" reads as a number.
        EXPECT_DOUBLE_EQ(f.frame->GetValue(1, 4), -1000.0);
    }
    // Copied and pasted on the trailing row: the table's rows once more.
    ClipboardFixture f;
    f.Select(1, 1, 3, 4);
    QTest::keyClick(f.Grid(), Qt::Key_C, Qt::ControlModifier);
    f.ClickCell(1, 5);
    QTest::keyClick(f.Grid(), Qt::Key_V, Qt::ControlModifier);
    // A new fixture supplies the starting table, since `f` has already been pasted into.
    const std::vector<CellColumn> once = ClipboardFixture().Table();
    std::vector<CellColumn> twice = once;
    twice.insert(twice.end(), once.begin(), once.end());
    EXPECT_EQ(f.Table(), twice);
}

// A block that does not fit or holds a field that is no finite number is
// refused whole with a message; the table keeps every cell.
TEST(TFrameEditMatrixCommands, CtrlVRefusesABadBlockWhole) {
    // In the first case three of the four fields are good numbers, yet none may be written, so the
    // whole block has to be checked before the first cell changes. The message counts rows and
    // columns within the pasted data, from 1. The value 1e999 is well formed but overflows a
    // double. In the last case row 4 would fit and row 5 would not, with the limit at 4.
    struct {
        const char* name;
        const char* text;
        int col, row, limit;
        const char* message;
    } cases[] = {
        {"a word", "1\t2\n3\tabc\n", 1, 1, 0,
         "Данные не вставлены: значение «abc» (строка 2, столбец 2 вставляемых данных) не является числом."},
        {"a lone minus", "-\n", 1, 1, 0,
         "Данные не вставлены: значение «-» (строка 1, столбец 1 вставляемых данных) не является числом."},
        {"beyond double", "1e999\n", 1, 5, 0,
         "Данные не вставлены: значение «1e999» (строка 1, столбец 1 вставляемых данных) не является "
         "числом."},
        {"too wide", "1\t2\t3\n", 2, 1, 0,
         "Данные не вставлены: в них 3 столбцов, а в таблице от текущего "
         "столбца только 2."},
        {"past the row limit", "1\n2\n", 1, 4, 4,
         "Максимальный размер таблицы составляет 4 строк.\nДанные не вставлены: они не помещаются в "
         "таблицу."},
    };
    for (const auto& c : cases) {
        ClipboardFixture f;
        f.frame->SetMaxLength(c.limit);
        const auto before = f.Table();
        QGuiApplication::clipboard()->setText(QString::fromUtf8(c.text));
        f.ClickCell(c.col, c.row);
        QTest::keyClick(f.Grid(), Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(f.Table(), before) << c.name;
        EXPECT_EQ(f.frame->Rows(), 4u) << c.name;
        // A refused paste is no change, so the file name stays too.
        EXPECT_FALSE(f.frame->GetFileName().isEmpty()) << c.name;
        ASSERT_EQ(f.prompts.Count(), 1) << c.name;
        EXPECT_EQ(f.prompts.Last().text, QString::fromUtf8(c.message)) << c.name;
        EXPECT_EQ(f.prompts.Last().caption, QStringLiteral("Вставка данных")) << c.name;
    }
    // Within the limit the same rows are taken.
    ClipboardFixture f;
    f.frame->SetMaxLength(5);
    QGuiApplication::clipboard()->setText(QStringLiteral("1\n2\n"));
    f.ClickCell(1, 4);
    QTest::keyClick(f.Grid(), Qt::Key_V, Qt::ControlModifier);
    // The first pasted row replaces the 10 in row 4, and the second becomes row 5, the last that
    // the limit allows.
    EXPECT_EQ(f.Column(), (CellColumn{"1", "4", "7", "1", "2"}));
    // A frame that does not allow editing takes no paste.
    ClipboardFixture ro;
    // Clears the flags, emfAllowEdit among them. The clipboard still holds the two rows from
    // above, so only the missing permission can stop the paste, and it does so without a message.
    ro.frame->SetFlags(0);
    ro.ClickCell(1, 1);
    QTest::keyClick(ro.Grid(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(ro.Column(), (CellColumn{"1", "4", "7", "10"}));
    EXPECT_EQ(ro.prompts.Count(), 0);
}

} // namespace

// A block of 10,000 rows of a table of 100,000 selected by a click and a
// shifted click and deleted by the toolbar button leaves exactly the rows
// around it, numbered by their places; Ctrl+Insert far down puts one empty
// row at the cursor. Each goes to the grid as one change: the block in one
// removal (row by row, a million rows had kept the window frozen for a
// minute), the new row with no number of the rows below it rewritten.
TEST(TFrameEditMatrixCommands, ABlockOfALargeTableGoesAndARowComesWhole) {
    constexpr unsigned kRows = 100000;
    MatrixFrameFixture f(2, kRows);
    // Each row holds its original number, positive in column 1 and negative in column 2, so a cell
    // read later tells which row it came from.
    for (unsigned r = 0; r < kRows; ++r) {
        f.frame->SetValue(0, r, r + 1);
        f.frame->SetValue(1, r, -double(r + 1));
    }
    f.ClickCell(1, 5);
    f.Grid()->verticalScrollBar()->setValue(10000 - 5); // dragged down to the block's end
    QApplication::processEvents();
    // Row 5 is the anchor, so the block runs from 5 to 10004, exactly 10000 rows. The view was
    // scrolled first because the click needs a visible cell.
    QTest::mouseClick(f.Grid()->viewport(), Qt::LeftButton, Qt::ShiftModifier, f.CellPoint(2, 10004));
    const QAbstractItemModel* m = f.Grid()->model();
    // `removals` counts the signals, while `changes` adds up the rows they cover, from header and
    // cell changes alike. One signal that spans the whole table would therefore weigh as much as a
    // signal for each row.
    int removals = 0, changes = 0;
    QObject::connect(m, &QAbstractItemModel::rowsRemoved, [&] { ++removals; });
    QObject::connect(m, &QAbstractItemModel::headerDataChanged, [&](Qt::Orientation o, int first, int last) {
        if (o == Qt::Vertical)
            changes += last - first + 1;
    });
    QObject::connect(m, &QAbstractItemModel::dataChanged,
                     [&](const QModelIndex& a, const QModelIndex& b) { changes += b.row() - a.row() + 1; });
    Press(f, f.frame->ActionDelete);
    ASSERT_EQ(f.frame->Rows(), kRows - 10000);
    EXPECT_EQ(removals, 1);
    // Looks at both sides of the cut and at the table's end: rows 1 to 4 keep their places, and
    // row 5 now holds what was row 10005. The header is asked with r - 1 because the model's rows
    // start at 0 below the header row.
    for (int r : {1, 4, 5, 6, int(kRows) - 10000}) {
        const int was = r <= 4 ? r : r + 10000;
        EXPECT_EQ(f.Cell(1, r), QString::number(was)) << r;
        EXPECT_EQ(f.Cell(2, r), QString::number(-was)) << r;
        EXPECT_EQ(m->headerData(r - 1, Qt::Vertical).toString(), QString::number(r)) << r;
    }
    EXPECT_EQ(m->headerData(int(kRows) - 10000, Qt::Vertical).toString(), QString()); // the trailing row
    EXPECT_EQ(f.Grid()->Row(), 5);

    f.Grid()->verticalScrollBar()->setValue(50000 - 3);
    QApplication::processEvents();
    f.ClickCell(1, 50000);
    // Forgets what the deletion reported, so the bound below applies to the insertion alone.
    changes = 0;
    QTest::keyClick(f.Grid(), Qt::Key_Insert, Qt::ControlModifier);
    ASSERT_EQ(f.frame->Rows(), kRows - 10000 + 1);
    EXPECT_LE(changes, 2) << "rows rewritten by the insertion";
    // After the deletion row 49999 held the original 59999. The empty row goes in at 50000 and
    // pushes the original 60000 down to 50001, while the numbering simply runs on.
    EXPECT_EQ(f.Cell(1, 49999), QString::number(49999 + 10000));
    EXPECT_EQ(f.Cell(1, 50000), QString());
    EXPECT_EQ(f.Cell(1, 50001), QString::number(50000 + 10000));
    EXPECT_EQ(m->headerData(50000, Qt::Vertical).toString(), QStringLiteral("50001"));
    EXPECT_EQ(f.Cell(1, int(kRows) - 10000 + 1), QString::number(kRows));
    EXPECT_EQ(f.Grid()->Row(), 50000);
}

// Ctrl+Shift+Home and Ctrl+Shift+End extend the block from the cursor to the
// first or the last row, as Shift does with the other movement keys, so the
// delete command that follows removes those rows (the cursor had jumped
// with nothing selected and the delete took one row or none).
TEST(TFrameEditMatrixCommands, CtrlShiftHomeAndEndSelectToTheTableEnds) {
    // Both cases start from row 400 of 1000. Towards the end, rows 400 to 1000 go and 399 are
    // left, beginning with 1; towards the top, rows 1 to 400 go and 600 are left, beginning with
    // 401.
    constexpr unsigned kRows = 1000;
    const struct {
        Qt::Key key;
        int top, bottom; // the block's first and last table row
        int firstLeft;   // the first value left after the delete
        unsigned left;
    } cases[] = {
        {Qt::Key_End, 400, int(kRows), 1, 399},
        {Qt::Key_Home, 1, 400, 401, kRows - 400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key == Qt::Key_End ? "Ctrl+Shift+End" : "Ctrl+Shift+Home");
        MatrixFrameFixture f(2, kRows);
        for (unsigned r = 0; r < kRows; ++r) {
            f.frame->SetValue(0, r, r + 1);
            f.frame->SetValue(1, r, -double(r + 1));
        }
        // Brings row 400 into view, since ClickCell clicks at a place inside the viewport.
        f.Grid()->verticalScrollBar()->setValue(400 - 3);
        QApplication::processEvents();
        f.ClickCell(1, 400);
        QTest::keyClick(f.Grid(), c.key, Qt::ControlModifier | Qt::ShiftModifier);
        int top = 0, bottom = 0;
        f.Grid()->SelectionRows(top, bottom);
        EXPECT_EQ(top, c.top);
        EXPECT_GE(bottom, c.bottom); // the trailing row may join the block
        // The cursor must travel with the moving end of the block. For End it is compared with the
        // bottom actually reported, which may be the last table row or the trailing row.
        EXPECT_EQ(f.Grid()->Row(), c.key == Qt::Key_Home ? 1 : bottom);
        Press(f, f.frame->ActionDelete);
        ASSERT_EQ(f.frame->Rows(), c.left);
        EXPECT_EQ(f.Cell(1, 1), QString::number(c.firstLeft));
        // The last value left is 399 when the lower part was deleted and 1000 when the upper part
        // was.
        EXPECT_EQ(f.Cell(1, int(c.left)), QString::number(c.key == Qt::Key_End ? 399 : int(kRows)));
    }
}
