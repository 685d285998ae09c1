// The matrix editor frame: its matrix interface, configuration, width, sort
// and limit check at OK.
#include "MatrixFrameFixture.h"
#include "ExtensionButton.h"
#include "ModalLoop.h"

#include "QtPrinters.h"
#include "ShownToolTip.h"
#include "TextFit.h"
#include "buttons/KelButton.h"
#include "core/KelMessageBox.h"
#include "gui/GuiLibrary.h"
#include "matrix/SimpleMatrix.h"

#include <QBoxLayout>
#include <QDialog>
#include <QHeaderView>
#include <QScrollBar>
#include <QStyle>
#include <QLabel>
#include <QTimer>
#include <QToolBar>
#include <cmath>
#include <gtest/gtest.h>

namespace {

TEST(TFrameEditMatrix, NewFrameIsOneColumnWithoutRows) {
    MatrixFrameFixture f;
    TFrameEditMatrix fresh;
    EXPECT_EQ(fresh.Cols(), 1u);
    EXPECT_EQ(fresh.Rows(), 0u);
    fresh.SetSize(0, 0);
    EXPECT_EQ(fresh.Cols(), 1u);
    EXPECT_EQ(fresh.Rows(), 0u);
    EXPECT_EQ(fresh.StringGrid->Model()->Cell(0, 0), QStringLiteral("№"));
}

TEST(TFrameEditMatrix, SetSizeKeepsToTheRowLimit) {
    struct {
        int limit;
        bool box;
        unsigned rows;
    } cases[] = {{4, true, 4}, {0, false, 5}, {-1, false, 5}, {5, false, 5}};
    for (const auto& c : cases) {
        MatrixFrameFixture f;
        f.frame->SetMaxLength(c.limit);
        f.frame->SetSize(3, 5);
        EXPECT_EQ(f.frame->Rows(), c.rows) << c.limit;
        EXPECT_EQ(f.frame->Cols(), 3u);
        ASSERT_EQ(f.prompts.Count(), c.box ? 1 : 0) << c.limit;
        if (c.box) {
            const auto r = f.prompts.Last();
            EXPECT_EQ(r.caption, QStringLiteral("Открытие файла"));
            EXPECT_EQ(r.text,
                      QStringLiteral("Максимальный размер таблицы составляет 4 строк.\nРазмер загруженных "
                                     "данных будет ограничен."));
            EXPECT_EQ(r.icon, Torvel::PromptIcon::Warning);
        }
    }
}

TEST(TFrameEditMatrix, ValuesPassTheColumnsMultiplierAndPrecision) {
    MatrixFrameFixture f(2, 2);
    const double mult[] = {1e-6}, prec[] = {-3.7};
    f.frame->SetMultipliers(mult, 1);
    f.frame->SetPrecisions(prec, 1);
    f.frame->SetValue(0, 0, 1234567.0);
    f.frame->SetValue(1, 0, 0.5);
    f.frame->SetValue(1, 1, 123456789012345.0);
    EXPECT_EQ(f.Cell(1, 1), QStringLiteral("1,235"));
    EXPECT_DOUBLE_EQ(f.frame->GetValue(0, 0), 1.235 / 1e-6);
    EXPECT_EQ(f.Cell(2, 1), QStringLiteral("0,5"));
    EXPECT_EQ(f.Cell(2, 2), QStringLiteral("1,23456789012E14"));
    EXPECT_TRUE(std::isnan(f.frame->GetValue(0, 1))); // empty cell
    f.SetCell(1, 2, QStringLiteral("abc"));
    EXPECT_EQ(f.frame->GetValue(0, 1), 0.0);
}

TEST(TFrameEditMatrix, GetValueOutsideTheTableIsReportedAndNaN) {
    MatrixFrameFixture f(1, 1);
    f.prompts.Reply(Torvel::pbNo);
    EXPECT_TRUE(std::isnan(f.frame->GetValue(0, 1)));
    ASSERT_EQ(f.prompts.Count(), 1);
    EXPECT_TRUE(f.prompts.Last().text.contains(QStringLiteral("col<Cols() && row<Rows()")));
}

TEST(TFrameEditMatrix, TitlesNumbersAndTrailingRow) {
    MatrixFrameFixture f;
    f.frame->SetHeaders(QStringLiteral(" A\t\rB\n"));
    f.frame->SetSize(3, 2);
    const QAbstractItemModel* m = f.Grid()->model();
    EXPECT_EQ(m->headerData(0, Qt::Horizontal).toString(), QStringLiteral("A"));
    EXPECT_EQ(m->headerData(1, Qt::Horizontal).toString(), QStringLiteral("B"));
    EXPECT_EQ(m->headerData(2, Qt::Horizontal).toString(), QStringLiteral("3"));
    EXPECT_EQ(m->headerData(0, Qt::Vertical).toString(), QStringLiteral("1"));
    EXPECT_EQ(m->headerData(1, Qt::Vertical).toString(), QStringLiteral("2"));
    EXPECT_EQ(m->headerData(2, Qt::Vertical).toString(), QString());
    EXPECT_EQ(f.Grid()->verticalHeader()->width(), 35);
}

TEST(TFrameEditMatrix, RemoveExclamations) {
    struct {
        const char* in;
        const char* out;
    } cases[] = {{"! one\r\n! [two]!\n", "one\r\ntwo"},
                 {"# Калибровка\r! Диапазон\n", "Калибровка\r\nДиапазон"},
                 {"  plain  ", "plain"},
                 {"", ""}};
    for (const auto& c : cases)
        EXPECT_EQ(RemoveExclamationsW(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

TEST(TFrameEditMatrix, FlagsShowCommandsAndInfo) {
    MatrixFrameFixture f;
    f.frame->SetFlags(7);
    EXPECT_EQ(f.frame->GetFlags(), 1);
    EXPECT_TRUE(f.frame->AllowEdit());
    EXPECT_TRUE(f.frame->ActionFrequency->isVisible());
    EXPECT_TRUE(f.frame->LabelInfo->isVisible());
    EXPECT_TRUE(f.frame->ActionClear->isEnabled());
    f.frame->SetFlags(6);
    EXPECT_EQ(f.frame->GetFlags(), 0);
    EXPECT_FALSE(f.frame->ActionClear->isEnabled());
    EXPECT_FALSE(f.frame->ActionInsert->isEnabled());
    EXPECT_TRUE(f.frame->ActionOpen->isEnabled());
    f.frame->SetFlags(0);
    EXPECT_FALSE(f.frame->ActionFrequency->isVisible());
    EXPECT_FALSE(f.frame->LabelInfo->isVisible());
}

TEST(TFrameEditMatrix, OptimumWidth) {
    struct {
        unsigned cols;
        std::uint8_t flags;
        int width;
    } cases[] = {{1, 1, 298}, {3, 1, 327}, {3, 5, 507}};
    for (const auto& c : cases) {
        MatrixFrameFixture f(1, 0, c.flags);
        f.frame->SetSize(c.cols, 2);
        EXPECT_EQ(f.frame->GetOptimumWidth(), c.width) << c.cols << " " << int(c.flags);
        EXPECT_EQ(f.frame->width(), c.width);
    }
}

TEST(TFrameEditMatrix, InfoAndFileNameTexts) {
    MatrixFrameFixture f;
    f.frame->SetInfo(QStringLiteral("! Калибровка\n! Диапазон"));
    EXPECT_EQ(f.frame->GetInfo(), QStringLiteral("Калибровка\r\nДиапазон"));
    EXPECT_FALSE(f.frame->PanelFilename->isVisible());
    f.frame->SetFileName(QStringLiteral("/tmp/a.txt"));
    EXPECT_TRUE(f.frame->PanelFilename->isVisible());
    EXPECT_EQ(f.frame->LabelFilename->text(), QStringLiteral("Имя файла: /tmp/a.txt"));
    f.frame->SetFileName(QString());
    EXPECT_FALSE(f.frame->PanelFilename->isVisible());
}

// Rows never pass an empty cell of the sort column (an empty cell is never
// greater nor less), so the rows between empty ones sort among themselves; a
// text that is no number counts 0.
TEST(TFrameEditMatrix, OkSortsStablyAndRowsKeepTheirPlaceAroundEmptyCells) {
    struct {
        std::vector<QString> in, out;
    } cases[] = {
        {{"3", "2", "1"}, {"1", "2", "3"}},
        {{"3", "11", "", "1"}, {"3", "11", "", "1"}},
        {{"11", "3", "", "9", "1"}, {"3", "11", "", "1", "9"}},
        {{"x", "2,5", "", "-1e1", "2.5"}, {"x", "2,5", "", "-1e1", "2.5"}},
        {{"2,5", "x", "-1e1", "2.5"}, {"-1e1", "x", "2,5", "2.5"}},
    };
    for (const auto& c : cases) {
        MatrixFrameFixture f(2, unsigned(c.in.size()));
        f.frame->SortColumn = 0;
        f.Fill(1, c.in);
        for (size_t i = 0; i < c.in.size(); ++i)
            f.SetCell(2, int(i) + 1, QString::number(i)); // rows move whole
        QTest::mouseClick(f.frame->ButtonOK, Qt::LeftButton);
        EXPECT_EQ(f.Column(1), c.out);
        for (size_t i = 0; i < c.out.size(); ++i) {
            const auto at = std::find(c.in.begin(), c.in.end(), c.out[i]) - c.in.begin();
            if (std::count(c.in.begin(), c.in.end(), c.out[i]) == 1) {
                EXPECT_EQ(f.Cell(2, int(i) + 1), QString::number(at));
            }
        }
        EXPECT_EQ(f.Cell(0, 1), QStringLiteral("1"));
    }
}

TEST(TFrameEditMatrix, OkHoldsEveryCellOfALimitedColumn) {
    MatrixFrameFixture f(2, 3);
    const double mins[] = {-5, 0}, maxs[] = {10, 0};
    f.frame->SetMin(mins, 2);
    f.frame->SetMax(maxs, 2);
    f.Fill(1, {"1", "500", "-7,5"});
    f.Fill(2, {"500", "-3", "x"});
    std::vector<EMatrixEvent> events;
    f.frame->SetEvent([&](QObject* sender, EMatrixEvent e) {
        EXPECT_EQ(sender, f.frame);
        events.push_back(e);
    });
    f.ClickCell(1, 1); // the cursor is not on the cells out of range
    QTest::mouseClick(f.frame->ButtonOK, Qt::LeftButton);
    EXPECT_EQ(f.Column(1), (std::vector<QString>{"1", "10", "-5"}));
    EXPECT_EQ(f.Column(2), (std::vector<QString>{"500", "-3", "x"})); // 0 and 0: no limits
    EXPECT_EQ(events, std::vector<EMatrixEvent>{meOK});
    QTest::mouseClick(f.frame->ButtonCancel, Qt::LeftButton);
    EXPECT_EQ(events.back(), meCancel);
}

TEST(TFrameEditMatrix, OkWithoutClosureOnlySorts) {
    MatrixFrameFixture f(1, 2);
    const double maxs[] = {10};
    f.frame->SetMax(maxs, 1);
    f.frame->SortColumn = 0;
    f.Fill(1, {"500", "3"});
    QTest::mouseClick(f.frame->ButtonOK, Qt::LeftButton);
    EXPECT_EQ(f.Column(1), (std::vector<QString>{"3", "500"}));
}

TEST(TFrameEditMatrix, CopyIntoALimitedFrameWritesTheRowsItKeeps) {
    MatrixFrameFixture f;
    f.frame->SetMaxLength(4);
    CSimpleMatrix m;
    m.SetSize(2, 10);
    for (unsigned r = 0; r < 10; ++r)
        for (unsigned c = 0; c < 2; ++c)
            m.SetValue(c, r, r * 10 + c);
    ASSERT_EQ(CopyCustomMatrix(&m, f.frame), 0);
    ASSERT_EQ(f.frame->Rows(), 4u);
    EXPECT_EQ(f.frame->Cols(), 2u);
    EXPECT_EQ(f.Column(2), (std::vector<QString>{"1", "11", "21", "31"}));
    EXPECT_EQ(f.prompts.Count(), 1);
}

} // namespace

namespace {

TEST(TFrameEditMatrix, ButtonsEndTheOwnersModalDialog) {
    for (int which : {1, 2}) {
        QDialog dialog;
        auto* frame = new TFrameEditMatrix(&dialog);
        frame->SetSize(1, 1);
        std::vector<EMatrixEvent> events;
        frame->SetEvent([&](QObject*, EMatrixEvent e) { events.push_back(e); });
        QTimer::singleShot(0, &dialog, [&] {
            QTest::mouseClick(which == 1 ? static_cast<QWidget*>(frame->ButtonOK) : frame->ButtonCancel,
                              Qt::LeftButton);
        });
        EXPECT_EQ(p9ktest::ExecBounded(&dialog), which);
        EXPECT_EQ(events, std::vector<EMatrixEvent>{which == 1 ? meOK : meCancel});
    }
}

} // namespace

namespace {

// The texts of the grid's two headers, each in its section less the
// header's text margins, for the text-fit walk (the walk knows labels and
// buttons, not header sections).
void HeaderSectionTexts(const QWidget* w, std::vector<p9ktest::PlacedText>& texts) {
    auto* h = qobject_cast<const QHeaderView*>(w);
    if (!h || !h->model())
        return;
    const int margin = h->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, h);
    const bool across = h->orientation() == Qt::Horizontal;
    const int extent = across ? h->width() : h->height();
    for (int i = h->logicalIndexAt(0); i >= 0 && i < h->count(); ++i) {
        const int at = h->sectionViewportPosition(i);
        if (at >= extent)
            break;
        const QString text = h->model()->headerData(i, h->orientation()).toString();
        if (text.isEmpty())
            continue;
        p9ktest::PlacedText t;
        t.text = text;
        t.font = h->font();
        const QRect section = across ? QRect(at, 0, h->sectionSize(i), h->height())
                                     : QRect(0, at, h->width(), h->sectionSize(i));
        t.room = section.adjusted(margin, 0, -margin, 0);
        texts.push_back(t);
    }
}

// The last column reaches the grid's right edge (no blank strip beside the
// table) and the horizontal scroll bar shows only while the columns do not
// fit; the filled room counts in no optimum width.
TEST(TFrameEditMatrix, TheLastColumnFillsTheGridAndScrollsOnlyWhenNeeded) {
    struct Case {
        const char* name;
        unsigned cols;
        int extra; // pixels added to the optimum width; below 0 narrower
        bool scrolls;
    };
    const Case cases[] = {{"one column", 1, 0, false},
                          {"three columns", 3, 0, false},
                          {"three columns, wider", 3, 300, false},
                          {"five columns, wider", 5, 200, false},
                          {"five columns, narrow", 5, -150, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MatrixFrameFixture f;
        f.frame->SetHeaders(QStringLiteral("Частота, МГц\rОслабление, дБ"));
        f.frame->SetSize(c.cols, 50);
        f.frame->setMinimumWidth(100);
        const int optimum = f.frame->GetOptimumWidth();
        f.window->resize(optimum + c.extra + 50, 500);
        f.frame->resize(optimum + c.extra, 480);
        ASSERT_TRUE(QTest::qWaitFor([&] {
            QApplication::processEvents();
            return f.Grid()->viewport()->width() > 0 && !f.Grid()->testAttribute(Qt::WA_PendingResizeEvent);
        }));
        QApplication::processEvents();
        TMatrixGrid* g = f.Grid();
        const int last = int(c.cols) - 1;
        const int right = g->columnViewportPosition(last) + g->columnWidth(last);
        EXPECT_EQ(g->horizontalScrollBar()->isVisible(), c.scrolls);
        if (c.scrolls) {
            EXPECT_GT(right, g->viewport()->width());
        } else {
            EXPECT_EQ(right, g->viewport()->width());
        }
        if (c.extra >= 0) {
            EXPECT_EQ(f.frame->GetOptimumWidth(), optimum);
        }
    }
}

// Column titles wider than the default column and the numbers of a table of
// 100,000 rows shown at its end: every title and number has its room.
TEST(TFrameEditMatrix, TitlesAndRowNumbersHaveTheirRoom) {
    struct {
        const char* name;
        unsigned cols, rows;
    } cases[] = {{"three titled columns", 3, 100000}, {"two titled columns", 2, 9999}};
    for (const auto& c : cases) {
        MatrixFrameFixture f;
        f.frame->SetHeaders(QStringLiteral("Частота, МГц\rОслабление, дБ\rФаза, °"));
        f.frame->SetSize(c.cols, c.rows);
        f.frame->resize(f.frame->GetOptimumWidth(), 480);
        f.Grid()->scrollToBottom();
        QApplication::processEvents();
        const int last = f.Grid()->verticalHeader()->logicalIndexAt(f.Grid()->viewport()->height() - 30);
        EXPECT_EQ(f.Grid()->model()->headerData(last, Qt::Vertical).toString().size(),
                  QString::number(c.rows).size())
            << c.name; // the widest numbers are in sight
        p9ktest::TextFitOptions options;
        options.checkContrast = false;
        options.adjust = HeaderSectionTexts;
        const auto faults = p9ktest::CheckTextFit(f.Grid(), options);
        EXPECT_TRUE(faults.empty()) << c.name << "\n" << p9ktest::Describe(faults);
        // The frame's optimum width counts the widened columns; the last
        // one, which fills the grid, by the width its title needs.
        int grid = 0;
        for (int col = 0; col < int(c.cols); ++col)
            grid += f.Grid()->GridColWidth(col);
        grid += std::max(TMatrixGrid::kDefaultColWidth,
                         f.Grid()->horizontalHeader()->sectionSizeHint(int(c.cols) - 1));
        EXPECT_EQ(f.frame->GetOptimumWidth(), grid + TFrameEditMatrix::kDockWidth + 37) << c.name;
    }
}

// The editor with its info pane in a window of its own, as a program shows
// it, at its optimum width, narrower, and as narrow as the window goes: the
// grid keeps the row numbers, the first table column and the next one wholly
// in sight with their titles whole; the info pane gives way first, its words
// whole or out of sight; the least width is the form's 298 pixels unless the
// two columns need more, and then no more than they need.
TEST(TFrameEditMatrix, AtTheLeastSizeItAllowsTheGridShowsTheFirstTwoColumns) {
    struct {
        const char* name;
        const char* titles;
        unsigned rows;
    } cases[] = {{"long titles, 100,000 rows", "Частота, МГц\rОслабление, дБ\rФаза, °", 100000},
                 {"short titles, 50 rows", "F\rA\rP", 50}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* frame = new TFrameEditMatrix(&window);
        layout->addWidget(frame);
        frame->SetFlags(emfAllowEdit | emfFrequency | emfShowInfo);
        frame->SetHeaders(QString::fromUtf8(c.titles));
        frame->SetSize(3, c.rows);
        frame->SetInfo(QStringLiteral("! Калибровка КП\n! Диапазон: 10-20000 МГц\n! Мощность: 3 дБ"));
        window.resize(frame->GetOptimumWidth(), 450);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        TMatrixGrid* grid = frame->StringGrid;
        grid->scrollToBottom(); // the widest row numbers in sight
        const int optimum = window.width();
        for (const int width : {optimum, optimum - 120, 0}) {
            SCOPED_TRACE(width);
            window.resize(std::max(width, 1), 450);
            ASSERT_TRUE(QTest::qWaitFor([&] {
                QApplication::processEvents();
                return frame->width() == window.width() && grid->viewport()->width() > 0 &&
                       !grid->testAttribute(Qt::WA_PendingResizeEvent);
            }));
            QApplication::processEvents();
            const int view = grid->viewport()->width();
            for (int col : {0, 1}) {
                const int left = grid->columnViewportPosition(col);
                EXPECT_GE(left, 0) << "column " << col;
                EXPECT_LE(left + grid->columnWidth(col), view) << "column " << col << " at " << left;
            }
            p9ktest::TextFitOptions options;
            options.checkContrast = false;
            options.adjust = HeaderSectionTexts;
            const auto faults = p9ktest::CheckTextFit(&window, options);
            EXPECT_TRUE(faults.empty()) << p9ktest::Describe(faults);
            if (width == optimum) {
                // Nothing gives way: the pane as designed, the table whole.
                EXPECT_TRUE(frame->LabelInfo->isVisible());
                EXPECT_EQ(frame->LabelInfo->width(), 180);
                EXPECT_FALSE(grid->horizontalScrollBar()->isVisible());
            } else if (width > 0) {
                EXPECT_TRUE(frame->LabelInfo->isVisible()) << "the pane went before the table's columns";
                EXPECT_LT(frame->LabelInfo->width(), 180);
            } else if (window.width() > 298) {
                EXPECT_EQ(grid->columnViewportPosition(1) + grid->columnWidth(1), view)
                    << "the window is wider than the two columns need";
            } else {
                EXPECT_EQ(window.width(), 298);
            }
        }
    }
}

// The editor in a window of its own made as low as the window goes, with
// and without the file name's strip, the centre-value command and the large
// pictures: every command of the toolbar shows whole on it, none behind the
// toolbar's extension button, and the least height leaves the toolbar no
// more than a command's room to spare.
TEST(TFrameEditMatrix, AtTheLeastSizeItAllowsEveryToolbarCommandShows) {
    struct {
        const char* name;
        bool fileName, frequency, largeIcons;
    } cases[] = {{"file name, centre value", true, true, false},
                 {"no file name, centre value", false, true, false},
                 {"file name, no centre value", true, false, false},
                 {"file name, centre value, large pictures", true, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetLargeIconsEnabled(c.largeIcons);
        QWidget window;
        TFrameEditMatrix* frame =
            EditorFillingWindow(window, emfAllowEdit | emfShowInfo | (c.frequency ? emfFrequency : 0));
        SetLargeIconsEnabled(false);
        frame->SetSize(3, 20);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.resize(window.width(), 1);
        // A file opened in the lowest window: its name's strip comes on top.
        if (c.fileName)
            frame->SetFileName(QStringLiteral("/home/operator/calibration.txt"));
        QToolBar* bar = frame->AdvToolBar1;
        ASSERT_TRUE(QTest::qWaitFor([&] {
            QApplication::processEvents();
            return frame->height() == window.height() && !bar->testAttribute(Qt::WA_PendingResizeEvent);
        }));
        QApplication::processEvents();
        EXPECT_GE(window.height(), 370);
        int lowest = 0, tallest = 0;
        for (QAction* a : bar->actions()) {
            if (a->isSeparator() || !a->isVisible())
                continue;
            QWidget* button = bar->widgetForAction(a);
            ASSERT_NE(button, nullptr);
            EXPECT_TRUE(button->isVisible()) << a->text().toStdString();
            EXPECT_TRUE(bar->rect().contains(button->geometry()))
                << a->text().toStdString() << " from " << button->geometry().top() << " to "
                << button->geometry().bottom() << " on a toolbar " << bar->height() << " high";
            lowest = std::max(lowest, button->geometry().bottom());
            tallest = std::max(tallest, button->height());
        }
        EXPECT_EQ(p9ktest::ShownExtensionButton(bar), nullptr) << "the extension button shows";
        if (window.height() > 370) {
            EXPECT_LT(bar->height() - lowest, tallest) << "room to spare below the last command";
        }
    }
}

// The editor as narrow as its window goes, showing paths too long for its
// file name's strip: the strip keeps "Имя файла: " and the path's end, with
// "…" where the rest gave way, inside its own width and the window's, and
// shows the whole path as its tooltip; widened, the whole path comes back.
TEST(TFrameEditMatrix, AtTheLeastSizeItAllowsTheFileNameStripShowsThePathsEnd) {
    const QString prefix = QStringLiteral("Имя файла: ");
    struct {
        const char* name;
        QString path;
        QString shownEnd; // what the shortened strip ends with
    } cases[] = {
        {"long folders", QStringLiteral("/home/operator/measurements/2026/december/calibration/cal.txt"),
         QStringLiteral("/cal.txt")},
        {"long file name", QStringLiteral("/work/probes/mxfile_with_a_rather_long_name_for_the_strip.txt"),
         QStringLiteral("strip.txt")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        TFrameEditMatrix* frame = EditorFillingWindow(window, emfAllowEdit | emfFrequency | emfShowInfo);
        frame->SetSize(3, 5);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        QLabel* label = frame->LabelFilename;
        const auto settled = [&] {
            QApplication::processEvents();
            return frame->width() == window.width() && !label->testAttribute(Qt::WA_PendingResizeEvent);
        };
        window.resize(1, 1);
        frame->SetFileName(c.path);
        ASSERT_TRUE(QTest::qWaitFor(settled));
        for (const bool narrow : {true, false, true}) {
            SCOPED_TRACE(narrow ? "least width" : "wide");
            window.resize(narrow ? 1 : 1400, window.height());
            ASSERT_TRUE(QTest::qWaitFor(settled));
            const QString shown = label->text();
            if (!narrow) {
                EXPECT_EQ(shown, prefix + c.path);
                EXPECT_TRUE(label->toolTip().isEmpty());
                continue;
            }
            EXPECT_LE(window.width(), 320);
            EXPECT_TRUE(shown.startsWith(prefix)) << shown.toStdString();
            EXPECT_TRUE(shown.endsWith(c.shownEnd)) << shown.toStdString();
            EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
            EXPECT_LE(label->fontMetrics().horizontalAdvance(shown), label->contentsRect().width())
                << shown.toStdString();
            EXPECT_LE(label->mapTo(&window, QPoint(label->width(), 0)).x(), window.width());
            EXPECT_EQ(p9ktest::ShownTipText(label->toolTip()), c.path);
        }
    }
}

} // namespace
