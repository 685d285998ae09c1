// The list page connected to the simulated generator: the upload in list
// mode, the rows, the table's actions, the list files, the point-count label
// and its warning blink.
#include "AddressSpaceLimit.h"
#include "Contrast.h"
#include "FifoRescue.h"
#include "SaveDialogDriver.h"
#include "SimMainFixture.h"
#include "TestFiles.h"

#include "buttons/KelButton.h"
#include "controls/KelComboBox.h"
#include "controls/KelListView.h"
#include "entry/KelNumEdit.h"
#include "gui/KelColor.h"
#include "list/ListFile.h"
#include "main/ListEditorForm.h"
#include "core/AtomicFile.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QTest>
#include <QTextLayout>
#include <QMessageBox>
#include <QTimer>
#include <QTreeWidgetItem>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class ListTest : public SimMainTest {
protected:
    static SListPoint Segment(int points, double f0, double f1, int used = 1) {
        SListPoint s;
        s.Points = points;
        s.StartFreq = f0;
        s.StopFreq = f1;
        s.Used = used;
        return s;
    }
    static QColor LabelColor(const QLabel* l) { return l->palette().color(QPalette::WindowText); }
    // The warning colour: pure red, or on a dark face a lighter red that reads
    // there (the window's text walk holds it to 3:1).
    static QColor WarningRed(const TestMain& m) {
        const QColor red = m.FListWarnColour;
        EXPECT_EQ(red.red(), 255);
        EXPECT_EQ(red.green(), red.blue());
        EXPECT_LT(red.green(), 160);
        return red;
    }
    // Everything the window wrote has reached the simulator once a query on
    // the same connection is answered.
    void Synced() {
        if (main && main->FDevice)
            main->FDevice->GetRFOutputState();
    }
    void ClearSimLog() {
        Synced();
        sim->ClearLog();
    }
    // The values of the last log line that starts with the prefix.
    std::vector<std::string> LastValues(const std::string& prefix) {
        Synced();
        const auto lines = Lines(prefix);
        std::vector<std::string> out;
        if (lines.empty())
            return out;
        const std::string rest = lines.back().substr(prefix.size());
        for (size_t pos = 0;;) {
            const size_t comma = rest.find(", ", pos);
            out.push_back(rest.substr(pos, comma - pos));
            if (comma == std::string::npos)
                break;
            pos = comma + 2;
        }
        return out;
    }
    // The connected window on its list page with the table shown.
    TestMain& OnListPage(const std::vector<SListPoint>& table) {
        TestMain& m = Connected();
        m.PageControl->setCurrentWidget(m.PointListSheet);
        m.FListSegments = table;
        m.RefillListView();
        m.UpdateListPointsLabel();
        return m;
    }
    static QStringList Rows(TestMain& m) {
        QStringList rows;
        for (int i = 0; i < m.ListLV->ItemCount(); ++i) {
            QTreeWidgetItem* item = m.ListLV->Item(i);
            rows << (m.ListLV->Checked(i) ? QStringLiteral("[x] ") : QStringLiteral("[ ] ")) + item->text(0) +
                        QStringLiteral(" | ") + item->text(1) + QStringLiteral(" | ") + item->text(2) +
                        QStringLiteral(" | ") + item->text(3);
        }
        return rows;
    }
    // A click on a row's frequency cell, clear of its check box.
    static void ClickRow(TestMain& m, int row, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        const QRect r = m.ListLV->visualItemRect(m.ListLV->Item(row));
        const int x = m.ListLV->header()->sectionPosition(1) + 20;
        QTest::mouseClick(m.ListLV->viewport(), Qt::LeftButton, mods, QPoint(x, r.center().y()));
    }
    static void Click(QWidget* w) {
        QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, w->rect().center());
    }
    // Answers the next segment dialog: edit runs on the shown dialog, then OK
    // (or Cancel) is clicked.
    void AnswerDialog(TestMain& m, std::function<void(TListEditorForm*)> edit, bool ok = true) {
        prompts.ReplyWith([&m, edit, ok](const Torvel::PromptRequest& r) {
            EXPECT_EQ(r.dialog, m.ListEditorForm);
            r.dialog->show();
            if (edit)
                edit(m.ListEditorForm);
            Click(ok ? static_cast<QWidget*>(m.ListEditorForm->OkButton) : m.ListEditorForm->CancelButton);
            Torvel::PromptReply reply;
            reply.result = r.dialog->result();
            return reply;
        });
    }
    // Answers the next file dialog with a file and a filter (1 SRF, 2 CSV).
    void AnswerFile(const QString& path, int filter) {
        prompts.ReplyWith([path, filter](const Torvel::PromptRequest&) {
            Torvel::PromptReply reply;
            reply.files << path;
            reply.result = 1;
            reply.filterIndex = filter;
            return reply;
        });
    }
    // Writes the file and opens it with the page's button (adding to the
    // table or replacing it), the table marked unchanged and the log and
    // boxes cleared first. Returns the file's path.
    QString OpenFile(TestMain& m, const char* name, const std::string& text, int filter, bool add) {
        const QString path = settingsDir.path() + QLatin1Char('/') + QLatin1String(name);
        EXPECT_EQ(Torvel::WriteFileAtomic(path, text), 0);
        m.FListModified = false;
        ClearSimLog();
        prompts.Clear();
        AnswerFile(path, filter);
        Click(add ? m.OpenAddListB : m.OpenListB);
        return path;
    }
    // A list file that is no list, and why the box says so.
    struct SRefusedFile {
        const char* file;
        std::string text;
        std::string why;
    };
    // Opens each file with the filter (1 SRF, 2 CSV) in place of the table
    // and after it: each is refused with the kind's message, the file and
    // why, and the list stays as it was.
    void ExpectEachRefused(TestMain& m, const std::vector<SRefusedFile>& files, int filter) {
        const QStringList rows = Rows(m);
        const QString label = m.SelListPointsLabel->text();
        const QString message = filter == 1 ? QStringLiteral("Не удалось открыть файл списка.\n")
                                            : QStringLiteral("Ошибка чтения CSV файла.\n");
        for (const SRefusedFile& c : files) {
            for (const bool add : {false, true}) {
                SCOPED_TRACE(std::string(c.file) + (add ? " added" : " in place"));
                const QString path = OpenFile(m, c.file, c.text, filter, add);
                EXPECT_EQ(prompts.Last().text,
                          message + path + QLatin1Char('\n') + QString::fromStdString(c.why));
                ExpectRefusedAndListAsItWas(m, rows, label);
            }
        }
    }
    int FrequencyLists() {
        Synced();
        return int(Lines("SOURce:LIST:FREQuency ").size());
    }
    // After a refused file: the box has no owner, and the table, its view,
    // its label and the instrument are as they were.
    void ExpectRefusedAndListAsItWas(TestMain& m, const QStringList& rows, const QString& label) {
        EXPECT_EQ(prompts.Last().caption, QStringLiteral("Ошибка"));
        EXPECT_EQ(prompts.Last().parent, nullptr);
        EXPECT_EQ(m.FListSegments.size(), size_t(rows.size()));
        EXPECT_EQ(Rows(m), rows);
        EXPECT_EQ(m.SelListPointsLabel->text(), label);
        EXPECT_FALSE(m.FListModified);
        EXPECT_EQ(FrequencyLists(), 0);
    }
};

// Types into a dialog editor; Enter validates.
void ListFormType(TKelNumEdit* e, const QString& text) {
    e->Edit()->setFocus();
    e->Edit()->selectAll();
    QTest::keyClicks(e->Edit(), text);
    QTest::keyClick(e->Edit(), Qt::Key_Return);
}

TEST_F(ListTest, DefaultSegmentInListModeReachesTheInstrument) {
    TestMain& m = Connected();
    ASSERT_TRUE(m.FConnected);
    m.FListSegments = {SListPoint{}};
    ClearSimLog();
    m.ModeCB->MenuItemSelect(4);
    const auto f = LastValues("SOURce:LIST:FREQuency ");
    ASSERT_EQ(f.size(), 501u);
    EXPECT_EQ(f[0], "10000000");
    EXPECT_EQ(f[1], "49980000");
    EXPECT_EQ(f[2], "89960000");
    EXPECT_EQ(f[500], "20000000000");
    const auto p = LastValues("SOURce:LIST:POWer ");
    ASSERT_EQ(p.size(), 501u);
    EXPECT_TRUE(std::all_of(p.begin(), p.end(), [](const std::string& v) { return v == "0"; }));
    const auto log = Log();
    const auto first = [&](const std::string& prefix) {
        return std::find_if(log.begin(), log.end(),
                            [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }) -
               log.begin();
    };
    EXPECT_LT(first("SOURce:FREQuency:MODE LIST"), first("SOURce:LIST:FREQuency "));
    EXPECT_LT(first("SOURce:POWer:MODE LIST"), first("SOURce:LIST:FREQuency "));
}

TEST_F(ListTest, TablesSendTheirPoints) {
    const struct {
        const char* name;
        std::vector<SListPoint> table;
        std::size_t count;
        const char *first, *last, *power;
    } cases[] = {
        {"2501 points arrive whole", {Segment(2501, 1e9, 2e9)}, 2501, "1000000000", "2000000000", "0"},
        {"more than the maximum is cut", {Segment(3000, 1e9, 2e9)}, 2501, "1000000000", "2000000000", "0"},
        {"no ticked segment", {Segment(10, 1e9, 2e9, 0)}, 1, "0", "0", "-130"},
    };
    TestMain& m = Connected();
    ASSERT_TRUE(m.FConnected);
    m.ModeCB->MenuItemSelect(4);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m.FListSegments = c.table;
        ClearSimLog();
        m.SendListToDevice(true);
        const auto f = LastValues("SOURce:LIST:FREQuency ");
        ASSERT_EQ(f.size(), c.count);
        EXPECT_EQ(f.front(), c.first);
        EXPECT_EQ(f.back(), c.last);
        const auto p = LastValues("SOURce:LIST:POWer ");
        ASSERT_EQ(p.size(), c.count);
        EXPECT_EQ(p.back(), c.power);
        EXPECT_EQ(prompts.Count(), 0);
    }
}

TEST_F(ListTest, PointLabelCountsTickedSegmentsAndBlinksRedAboveTheMaximum) {
    TestMain& m = Connected();
    ASSERT_TRUE(m.FConnected);
    const QColor red = WarningRed(m);
    m.FListSegments = {SListPoint{}, SListPoint{}, Segment(7, 1, 2, 0)};
    m.UpdateListPointsLabel();
    EXPECT_EQ(m.SelListPointsLabel->text(), QStringLiteral("1002 (макс. 2501)"));
    EXPECT_NE(LabelColor(m.SelListPointsLabel), red);
    EXPECT_FALSE(m.ListWarnTimer->isActive());

    m.FListSegments.push_back(Segment(2000, 1, 2, 2)); // any non-zero Used counts
    m.UpdateListPointsLabel();
    EXPECT_EQ(m.SelListPointsLabel->text(), QStringLiteral("3002 (макс. 2501)"));
    EXPECT_EQ(LabelColor(m.SelListPointsLabel), red);
    ASSERT_TRUE(m.ListWarnTimer->isActive());
    int changes = 0;
    QColor last = LabelColor(m.SelListPointsLabel);
    for (int tick = 0; tick < 7; ++tick) {
        m.ListWarnTimerTimer(m.ListWarnTimer);
        if (LabelColor(m.SelListPointsLabel) != last)
            ++changes;
        last = LabelColor(m.SelListPointsLabel);
    }
    EXPECT_EQ(changes, 6);
    EXPECT_EQ(last, red);
    EXPECT_FALSE(m.ListWarnTimer->isActive());
    EXPECT_EQ(m.FListWarnCount, 0);
}

// After a change of theme the point count reads on the list page as after a
// start in the new theme: within the maximum in the theme's text colour at
// 4.5:1, above it in the new theme's warning red (held to 3:1).
TEST_F(ListTest, PointCountReadsAfterAThemeChange) {
    const struct {
        const char* name;
        int startTheme; // 5 dark, 6 light
        int points;
        double contrast;
    } cases[] = {
        {"dark to light", 5, 0, 4.5},
        {"light to dark", 6, 0, 4.5},
        {"dark to light, above the maximum", 5, 3000, 3.0},
        {"light to dark, above the maximum", 6, 3000, 3.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        main.reset();
        ResetStyleManager();
        QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Torvel"),
                  QStringLiteral("Kest"))
            .setValue(QStringLiteral("Settings/KestTheme"), c.startTheme);
        std::vector<SListPoint> table;
        if (c.points)
            table.push_back(Segment(c.points, 1e9, 2e9));
        TestMain& m = OnListPage(table);
        ASSERT_EQ(m.LightThemeMI->isChecked(), c.startTheme == 6);
        const bool warning = c.points > 0;
        ASSERT_EQ(m.ListWarnTimer->isActive(), warning);
        m.ListWarnTimer->stop(); // the blink's red phase held
        ChooseThemeInMenu(m, c.startTheme == 6 ? m.DarkThemeMI : m.LightThemeMI);
        if (warning) {
            EXPECT_EQ(LabelColor(m.SelListPointsLabel), m.FListWarnColour);
        }
        QApplication::processEvents();
        const QImage shot = m.grab().toImage();
        const qreal scale = shot.devicePixelRatio();
        const QRect label(m.SelListPointsLabel->mapTo(&m, QPoint()), m.SelListPointsLabel->size());
        const QRect pixels(QPoint(qRound(label.x() * scale), qRound(label.y() * scale)),
                           QSize(qRound(label.width() * scale), qRound(label.height() * scale)));
        EXPECT_GE(p9ktest::TextContrast(shot, pixels & shot.rect()), c.contrast)
            << m.SelListPointsLabel->text().toStdString();
    }
}

} // namespace

namespace {

TEST_F(ListTest, RowsShowRangesOrSingleValuesAndTheTick) {
    SListPoint fixed = Segment(4, 1.5e9, 1.5e9);
    fixed.StartPow = fixed.StopPow = -10;
    SListPoint onePoint = Segment(1, 1e9, 2e9);
    onePoint.StartPow = -20;
    onePoint.StopPow = 5;
    SListPoint kept = Segment(7, 25e6, 30e6, 2);
    kept.StartPow = 3;
    kept.StopPow = 4;
    TestMain& m = OnListPage({SListPoint{}, fixed, onePoint, kept});
    EXPECT_EQ(Rows(m), QStringList({QStringLiteral("[x] 1 | 10 … 20000 МГц | 0 дБм | 501"),
                                    QStringLiteral("[x] 2 | 1500 МГц | -10 дБм | 4"),
                                    QStringLiteral("[x] 3 | 1000 МГц | -20 дБм | 1"),
                                    QStringLiteral("[ ] 4 | 25 … 30 МГц | 3 … 4 дБм | 7")}));
    // Used 2 shows unticked yet counts.
    EXPECT_EQ(m.SelListPointsLabel->text(), QStringLiteral("513 (макс. 2501)"));
}

TEST_F(ListTest, AddEditAndCancelThroughTheSegmentDialog) {
    TestMain& m = OnListPage({});
    m.ModeCB->MenuItemSelect(4);
    ClearSimLog();
    AnswerDialog(m, nullptr);
    Click(m.AddLineB);
    EXPECT_EQ(Rows(m), QStringList({QStringLiteral("[x] 1 | 10 … 20000 МГц | 0 дБм | 501")}));
    EXPECT_TRUE(m.FListModified);
    EXPECT_TRUE(m.SaveListAction->isEnabled());
    EXPECT_EQ(m.SelListPointsLabel->text(), QStringLiteral("501 (макс. 2501)"));
    EXPECT_EQ(LastValues("SOURce:LIST:FREQuency ").size(), 501u);

    // A double click on the row edits it: 11 points from 1 to 2 GHz.
    m.FListModified = false;
    ClickRow(m, 0);
    AnswerDialog(m, [](TListEditorForm* f) {
        ListFormType(f->edtStart, QStringLiteral("1000"));
        ListFormType(f->edtStop, QStringLiteral("2000"));
        ListFormType(f->edtPoints, QStringLiteral("11"));
    });
    const QRect r = m.ListLV->visualItemRect(m.ListLV->Item(0));
    QTest::mouseDClick(m.ListLV->viewport(), Qt::LeftButton, {},
                       QPoint(m.ListLV->header()->sectionPosition(1) + 20, r.center().y()));
    EXPECT_EQ(Rows(m), QStringList({QStringLiteral("[x] 1 | 1000 … 2000 МГц | 0 дБм | 11")}));
    EXPECT_TRUE(m.FListModified);
    const auto f = LastValues("SOURce:LIST:FREQuency ");
    ASSERT_EQ(f.size(), 11u);
    EXPECT_EQ(f[1], "1100000000");

    // Cancel changes nothing and sends nothing.
    m.FListModified = false;
    ClearSimLog();
    AnswerDialog(
        m, [](TListEditorForm* f) { ListFormType(f->edtPoints, QStringLiteral("3")); }, false);
    Click(m.EditLineB);
    EXPECT_EQ(Rows(m), QStringList({QStringLiteral("[x] 1 | 1000 … 2000 МГц | 0 дБм | 11")}));
    EXPECT_FALSE(m.FListModified);
    EXPECT_EQ(FrequencyLists(), 0);
    EXPECT_EQ(prompts.Unanswered(), 0);
}

// A segment of thousands of points typed in the segment dialog: the table's
// count and the label's total and maximum are written as plain numbers, as
// the points editors show a count, the ranges beside them alike.
TEST_F(ListTest, ACountOfThousandsReadsPlainlyInTheTableAndTheLabel) {
    TestMain& m = OnListPage({});
    m.ModeCB->MenuItemSelect(4);
    AnswerDialog(m, [](TListEditorForm* f) { ListFormType(f->edtPoints, QStringLiteral("2001")); });
    Click(m.AddLineB);
    EXPECT_EQ(Rows(m), QStringList({QStringLiteral("[x] 1 | 10 … 20000 МГц | 0 дБм | 2001")}));
    EXPECT_EQ(m.SelListPointsLabel->text(), QStringLiteral("2001 (макс. 2501)"));
    EXPECT_EQ(LastValues("SOURce:LIST:FREQuency ").size(), 2001u);
}

TEST_F(ListTest, DeleteMoveAndTickKeepTheTableAndTheViewInStep) {
    std::vector<SListPoint> table;
    for (int i = 1; i <= 5; ++i)
        table.push_back(Segment(i, i * 1e9, i * 1e9, i == 4 ? 2 : 1));
    TestMain& m = OnListPage(table);
    m.ModeCB->MenuItemSelect(4);
    const auto points = [&m] {
        QString text;
        for (const SListPoint& s : m.FListSegments)
            text += QString::number(s.Points) + QString::number(s.Used) + QLatin1Char(' ');
        return text.trimmed();
    };

    // Up and down move the selected row and keep it selected.
    ClickRow(m, 3);
    ClearSimLog();
    Click(m.UpLineB);
    EXPECT_EQ(points(), QStringLiteral("11 21 42 31 51"));
    EXPECT_EQ(m.ListLV->ItemIndex(), 2);
    EXPECT_EQ(FrequencyLists(), 1);
    Click(m.DownLineB);
    Click(m.DownLineB);
    EXPECT_EQ(points(), QStringLiteral("11 21 31 51 42"));
    EXPECT_EQ(m.ListLV->ItemIndex(), 4);

    // Deleting rows 2 and 3 (of 1..5) selects the row above the first.
    ClickRow(m, 1);
    ClickRow(m, 2, Qt::ControlModifier);
    m.FListModified = false;
    Click(m.DeleteLineB);
    EXPECT_EQ(points(), QStringLiteral("11 51 40")); // the unticked Used 2 is written as 0
    EXPECT_EQ(Rows(m).size(), 3);
    EXPECT_EQ(m.ListLV->Item(2)->text(0), QStringLiteral("3"));
    EXPECT_EQ(m.ListLV->ItemIndex(), 0);
    EXPECT_TRUE(m.FListModified);

    // A box clicked by the operator: Used follows, the list goes out, the
    // table counts as unchanged.
    m.FListModified = false;
    ClearSimLog();
    const QRect box = m.ListLV->visualItemRect(m.ListLV->Item(2));
    QTest::mouseClick(m.ListLV->viewport(), Qt::LeftButton, {}, QPoint(box.left() + 10, box.center().y()));
    ASSERT_TRUE(m.ListLV->Checked(2));
    EXPECT_EQ(points(), QStringLiteral("11 51 41"));
    EXPECT_FALSE(m.FListModified);
    EXPECT_EQ(FrequencyLists(), 1);
    EXPECT_EQ(LastValues("SOURce:LIST:FREQuency ").size(), 10u);
}

TEST_F(ListTest, TickAllSendsTheListOnceAndUntickAllLeavesTheZeroPoint) {
    std::vector<SListPoint> table;
    for (int i = 0; i < 5; ++i)
        table.push_back(Segment(1, 1e9 + i * 1e6, 1e9 + i * 1e6, 0));
    TestMain& m = OnListPage(table);
    m.ModeCB->MenuItemSelect(4);
    ClickRow(m, 0);
    ClearSimLog();
    m.SelAllAction->trigger();
    EXPECT_EQ(FrequencyLists(), 1);
    EXPECT_EQ(LastValues("SOURce:LIST:FREQuency ").size(), 5u);
    EXPECT_EQ(Rows(m).filter(QStringLiteral("[x]")).size(), 5);
    EXPECT_TRUE(m.FListModified);
    ClearSimLog();
    m.DeselAllAction->trigger();
    EXPECT_EQ(FrequencyLists(), 1);
    EXPECT_EQ(LastValues("SOURce:LIST:FREQuency "), std::vector<std::string>{"0"});
    EXPECT_EQ(m.SelListPointsLabel->text(), QStringLiteral("0 (макс. 2501)"));
}

TEST_F(ListTest, NewListAsksBeforeDroppingUnsavedSegments) {
    TestMain& m = OnListPage({SListPoint{}, SListPoint{}});
    ClickRow(m, 1);
    m.FListModified = true;
    prompts.Reply(Torvel::pbCancel);
    Click(m.NewListB);
    EXPECT_EQ(prompts.Last().text, QStringLiteral("Все несохраненные данные будут стерты!\nПродолжить?"));
    EXPECT_EQ(prompts.Last().caption, QStringLiteral("Внимание"));
    EXPECT_EQ(m.FListSegments.size(), 2u);
    prompts.Reply(Torvel::pbOK);
    Click(m.NewListB);
    EXPECT_TRUE(m.FListSegments.empty());
    EXPECT_EQ(m.ListLV->ItemCount(), 0);
    EXPECT_TRUE(m.FListModified); // kept
    EXPECT_EQ(m.SelListPointsLabel->text(), QStringLiteral("0 (макс. 2501)"));
}

std::string ListFileText(const QString& path) {
    std::string text;
    EXPECT_EQ(Torvel::ReadWholeFile(path, text, KestList::kMaxListFileBytes), 0) << path.toStdString();
    return text;
}

TEST_F(ListTest, SaveWritesTheChosenFormatAndKeepsTheMarkOnFailure) {
    SListPoint range;
    range.StopPow = -10;
    SListPoint single = Segment(1, 1e7, 1e7);
    single.StartPow = single.StopPow = -10;
    TestMain& m = OnListPage({range, single});
    ClickRow(m, 0);
    const QString dir = settingsDir.path();
    const struct {
        const char* name;
        QString chosen, written;
        int filter;
        std::string text;
    } cases[] = {
        {"SRF, suffix added", dir + "/table", dir + "/table.srf", 1,
         "10000000\t20000000000\t0\t-10\t501\t1\t1\r\n10000000\t-10\t1\t\r\n"},
        {"CSV", dir + "/points.csv", dir + "/points.csv", 2, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m.FListModified = true;
        AnswerFile(c.chosen, c.filter);
        Click(m.SaveListB);
        const std::string text = ListFileText(c.written);
        if (!c.text.empty())
            EXPECT_EQ(text, c.text);
        else // 501 points of the range, then the single point
            EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 502);
        EXPECT_FALSE(m.FListModified);
    }
    // A target that cannot be written: the message names the file or the
    // folder and why (the system's text), the old file stays whole and the
    // mark is kept.
    const QString readOnly = dir + "/read-only.srf";
    const QString closed = dir + "/closed";
    ASSERT_TRUE(p9ktest::WriteFile(readOnly.toStdString(), "keep"));
    ASSERT_EQ(::chmod(readOnly.toLocal8Bit().constData(), 0444), 0);
    ASSERT_TRUE(QDir().mkpath(closed));
    ASSERT_EQ(::chmod(closed.toLocal8Bit().constData(), 0555), 0);
    const auto system = [](int err) { return QString::fromLocal8Bit(std::strerror(err)); };
    const struct {
        const char* name;
        QString chosen, reason, named;
    } failures[] = {
        {"a folder that does not exist", dir + "/missing/table.srf", system(ENOENT), dir + "/missing"},
        {"a read-only file", readOnly, system(EACCES), readOnly},
        {"a file in a read-only folder", closed + "/table.csv", system(EACCES), closed},
    };
    for (const auto& c : failures) {
        SCOPED_TRACE(c.name);
        m.FListModified = true;
        AnswerFile(c.chosen, 1);
        Click(m.SaveListB);
        EXPECT_EQ(prompts.Last().text, QStringLiteral("Не удалось сохранить файл списка.\n") + c.reason +
                                           QStringLiteral(": ") + c.named);
        EXPECT_EQ(prompts.Last().caption, QStringLiteral("Ошибка"));
        EXPECT_TRUE(m.FListModified);
    }
    EXPECT_EQ(ListFileText(readOnly), "keep");
    EXPECT_FALSE(QFileInfo::exists(closed + "/table.csv"));
    ::chmod(closed.toLocal8Bit().constData(), 0755);
}

// In the real save dialog, a name typed without ".srf" is asked about as the
// file it replaces; No leaves that file as it was.
TEST_F(ListTest, SavingOverANameTypedWithoutSuffixAsksFirst) {
    TestMain& m = OnListPage({Segment(1, 1e7, 1e7)});
    ClickRow(m, 0);
    const QString dir = settingsDir.path();
    const std::string keep = (dir + "/keep.srf").toStdString();
    ASSERT_TRUE(p9ktest::WriteFile(keep, "ORIG\r\n"));
    QStringList questions;
    prompts.ReplyWith([&](const Torvel::PromptRequest& r) {
        const p9ktest::SSaveDialogRun run =
            p9ktest::RunSaveDialog(r, dir, QStringLiteral("keep"), QMessageBox::No);
        questions = run.questions;
        return run.reply;
    });
    m.FListModified = true;
    Click(m.SaveListB);
    EXPECT_EQ(prompts.Unanswered(), 0);
    ASSERT_EQ(questions.size(), 1);
    EXPECT_TRUE(questions[0].contains(QStringLiteral("keep.srf"))) << questions[0].toStdString();
    EXPECT_EQ(p9ktest::ReadFile(keep), "ORIG\r\n");
    EXPECT_TRUE(m.FListModified);
}

TEST_F(ListTest, OpenReplacesOrAppendsAndSendsTheList) {
    const QString srf = settingsDir.path() + "/three.srf";
    ASSERT_EQ(Torvel::WriteFileAtomic(srf, "1000000000\t-10\t1\t\r\n2000000000\t-20\t1\t\r\n"
                                           "1,5e9\t-10,5\t1\t\r\n"),
              0);
    std::vector<SListPoint> table(5, Segment(2, 1e8, 2e8));
    TestMain& m = OnListPage(table);
    m.ModeCB->MenuItemSelect(4);

    // Appending keeps row 3 selected and marks the table changed.
    ClickRow(m, 3);
    m.FListModified = false;
    ClearSimLog();
    AnswerFile(srf, 1);
    Click(m.OpenAddListB);
    EXPECT_EQ(m.FListSegments.size(), 8u);
    EXPECT_EQ(m.ListLV->ItemCount(), 8);
    EXPECT_EQ(m.ListLV->ItemIndex(), 3);
    EXPECT_TRUE(m.FListModified);
    EXPECT_EQ(m.FListSegments[7].StartFreq, 1.5e9);
    EXPECT_EQ(m.FListSegments[7].StartPow, -10.5);
    EXPECT_EQ(LastValues("SOURce:LIST:FREQuency ").size(), 13u);

    // Replacing asks first (the table changed), then selects row 0.
    AnswerFile(srf, 1);
    prompts.Reply(Torvel::pbOK);
    Click(m.OpenListB);
    EXPECT_EQ(prompts.Last().text, QStringLiteral("Все несохраненные данные будут стерты!\nПродолжить?"));
    EXPECT_EQ(m.FListSegments.size(), 3u);
    EXPECT_EQ(Rows(m).first(), QStringLiteral("[x] 1 | 1000 МГц | -10 дБм | 1"));
    EXPECT_EQ(m.ListLV->ItemIndex(), 0);
    EXPECT_FALSE(m.FListModified);
    EXPECT_EQ(LastValues("SOURce:LIST:FREQuency "),
              (std::vector<std::string>{"1000000000", "2000000000", "1500000000"}));
}

TEST_F(ListTest, CsvFileThatFailsLeavesTableViewLabelAndInstrumentAlone) {
    const QString bad = settingsDir.path() + "/mixed.csv";
    ASSERT_EQ(Torvel::WriteFileAtomic(bad, "1000000000;5\r\n2000000000,5\r\n"), 0);
    TestMain& m = OnListPage({Segment(3, 1e9, 2e9), Segment(4, 3e9, 4e9)});
    m.ModeCB->MenuItemSelect(4);
    const QStringList rows = Rows(m);
    const QString label = m.SelListPointsLabel->text();
    m.FListModified = false;
    ClearSimLog();
    AnswerFile(bad, 2);
    Click(m.OpenListB);
    EXPECT_EQ(prompts.Last().text,
              QStringLiteral("Ошибка чтения CSV файла.\n") + bad +
                  QStringLiteral("\nСтрока 2: разделитель \";\" есть не во всех строках."));
    ExpectRefusedAndListAsItWas(m, rows, label);
}

// A CSV file holding what is no list is refused whole, opened in place of
// the table or after it: the box names the file and why, with the line. A
// file of separators only, one of a line of thousands of fields, numbers
// no double holds, text, frequencies and powers outside what the connected
// instrument takes (100 kHz to 20 GHz, -130 to 20 dBm, or the power limit
// when it is on), and point counts below 0 or above 100,001; a value just
// past an edge is shown as the file has it. Table, view, label and
// instrument stay as they were.
TEST_F(ListTest, CsvJunkIsRefusedNamingTheFileAndWhy) {
    const std::vector<SRefusedFile> cases = {
        {"semis.csv", std::string(100000, ';'), "Строка 1 длиннее 4096 байт."},
        {"semis_short.csv", ";;;;;;;;\r\n", "Строка 1: в строке нет чисел."},
        {"oneline.csv", p9ktest::Repeated("1000000000;", 2000), "Строка 1 длиннее 4096 байт."},
        {"fields.csv", p9ktest::Repeated("1000000000;", 20) + "\r\n", "Строка 1: в строке больше 14 чисел."},
        {"inf.csv", p9ktest::Repeated("1e999;-10\r\n", 10) + "nan;nan\r\n\"1e9\";\"-5\"\r\n1e9;-5;junk;;\r\n",
         "Строка 1: число \"1e999\" слишком велико или слишком мало."},
        {"nan.csv", "1e9;-5\r\nnan;nan\r\n", "Строка 2: \"nan\" не число."},
        {"junk.csv", "1e9;-5\r\n\"1e9\";\"-5\"\r\n1e9;-5;junk;;\r\n", "Строка 3: \"junk\" не число."},
        {"percent.csv", "1e9;%1%2\r\n", "Строка 1: \"%1%2\" не число."},
        {"long_field.csv", "1e9;" + std::string(60, 'x') + "\r\n",
         "Строка 1: \"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx…\" не число."},
        {"header.csv", "Frequency;Power\r\n1e9;-5\r\n", "Строка 1: \"Frequency\" не число."},
        {"dbm.csv", "1000000000;1000000000\r\n",
         "Строка 1: мощность 1000000000 дБм вне пределов от -130 до 20 дБм."},
        {"hot.csv", "1e9;-5\r\n1e9;20.5\r\n", "Строка 2: мощность 20.5 дБм вне пределов от -130 до 20 дБм."},
        {"negative.csv", "-1e9;-5\r\n",
         "Строка 1: частота -1000000000 Гц вне пределов от 100000 до 20000000000 Гц."},
        {"family_edges.csv", "0;-130\r\n110000000000;35\r\n",
         "Строка 1: частота 0 Гц вне пределов от 100000 до 20000000000 Гц."},
        {"family_top.csv", "1e9;-5\r\n110000000000;-5\r\n",
         "Строка 2: частота 110000000000 Гц вне пределов от 100000 до 20000000000 Гц."},
        {"family_power.csv", "1e9;35\r\n", "Строка 1: мощность 35 дБм вне пределов от -130 до 20 дБм."},
        // One step past an edge reads as written, never as the edge itself.
        {"freq_past_top.csv", "1e9;-5\r\n20000000000.001;-5\r\n",
         "Строка 2: частота 20000000000.001 Гц вне пределов от 100000 до 20000000000 Гц."},
        {"freq_past_bottom.csv", "99999.99999999999;-5\r\n",
         "Строка 1: частота 99999.99999999999 Гц вне пределов от 100000 до 20000000000 Гц."},
        {"power_past_top.csv", "1e9;20.0000000000001\r\n",
         "Строка 1: мощность 20.0000000000001 дБм вне пределов от -130 до 20 дБм."},
        {"power_past_bottom.csv", "1e9;-130.0000000000001\r\n",
         "Строка 1: мощность -130.0000000000001 дБм вне пределов от -130 до 20 дБм."},
        {"points_past_top.csv", "1000000000;-5;100002.0000000001\r\n",
         "Строка 1: число точек 100002.0000000001 вне пределов от 0 до 100001."},
        {"points_past_bottom.csv", "1000000000;-5;-1.0000000000001\r\n",
         "Строка 1: число точек -1.0000000000001 вне пределов от 0 до 100001."},
        {"points_negative.csv", "1000000000;-5;-2147483648\r\n2000000000;-5;-2147483648\r\n",
         "Строка 1: число точек -2147483648 вне пределов от 0 до 100001."},
        {"points_cancel.csv", "1000000000;-5;1\r\n2000000000;-6;-1\r\n",
         "Строка 2: число точек -1 вне пределов от 0 до 100001."},
        {"points_huge.csv", "1000000000;-5;-1e300\r\n",
         "Строка 1: число точек -1e+300 вне пределов от 0 до 100001."},
        {"points_over.csv", "1000000000;-5;100002\r\n",
         "Строка 1: число точек 100002 вне пределов от 0 до 100001."},
        {"cr_only.csv", std::string(100000, '\r'), "Строка 1 длиннее 4096 байт."},
        {"glued.csv", "1e9 -5\r\n2e9-6\r\n3e9+7\r\n", "Строка 2: \"2e9-6\" не число."},
        {"thousands.csv", "1.000.000.000;-5\r\n", "Строка 1: \"1.000.000.000\" не число."},
        {"maccr_junk.csv", "1e9;-5\r2e9;-6\r3e9;-6dB\r", "Строка 3: \"-6dB\" не число."},
        {"counts.csv", "1e9;-5\r\n\r\n2e9;-5;3\r\n", "Строка 3: в строке чисел 3, а в строках выше 2."},
        {"empty_first.csv", "\r\n1e9;-5\r\n", "Строка 2: файл начинается с пустой строки."},
    };
    TestMain& m = OnListPage({Segment(3, 1e9, 2e9), Segment(4, 3e9, 4e9)});
    m.ModeCB->MenuItemSelect(4);
    const QStringList rows = Rows(m);
    const QString label = m.SelListPointsLabel->text();
    ExpectEachRefused(m, cases, 2);

    // With the power limit on, the dialog's top power is the limit, and so
    // is the file's.
    m.CurrentSettings.PowLimitOn = true;
    m.CurrentSettings.PowLimit = 10;
    const QString path = OpenFile(m, "limit.csv", "1e9;10\r\n1e9;11\r\n", 2, false);
    EXPECT_EQ(prompts.Last().text,
              QStringLiteral("Ошибка чтения CSV файла.\n") + path +
                  QStringLiteral("\nСтрока 2: мощность 11 дБм вне пределов от -130 до 10 дБм."));
    ExpectRefusedAndListAsItWas(m, rows, label);
}

// An SRF file opened while connected is held to what the instrument takes
// (100 kHz to 20 GHz, -130 to 20 dBm), as a CSV file is, its point counts
// to 0..100,001 and its fields to numbers: the family's edges, a stop power
// over the top, two counts of -2^31, +1 and -1, a junk line, a typographic
// minus, nan, numbers no double holds, hexadecimal, a ";" file, a "," file,
// glued numbers ("-5-6", "1.000.000.000") and, on lines a lone CR ends, a
// third line too hot are refused naming the file, the line and why (the
// field as written, cut between characters, invisible and direction
// characters, noncharacters and characters with no look of their own
// shown as escapes, a backslash doubled, a "…" or U+FFFD the file holds
// told from the box's own marks), opened in place of
// the table or after it; table, view, label and instrument stay as they
// were. Files at the instrument's edges load and reach it, whatever their
// line ends.
TEST_F(ListTest, SrfValuesTheInstrumentCannotTakeAreRefusedNamingTheFileAndWhy) {
    const std::vector<SRefusedFile> cases = {
        {"range.srf", "0\t35\t1\t\r\n110000000000\t-140\t1\t\r\n",
         "Строка 1: частота 0 Гц вне пределов от 100000 до 20000000000 Гц."},
        {"top.srf", "1000000000\t-5\t1\t\r\n110000000000\t-5\t1\t\r\n",
         "Строка 2: частота 110000000000 Гц вне пределов от 100000 до 20000000000 Гц."},
        {"hot.srf", "1000000000\t2000000000\t-10\t20.5\t3\t1\t1\r\n",
         "Строка 1: мощность 20.5 дБм вне пределов от -130 до 20 дБм."},
        {"neg.srf", "1000000000\t-5\t-2147483648\t\r\n2000000000\t-5\t-2147483648\t\r\n",
         "Строка 1: число точек -2147483648 вне пределов от 0 до 100001."},
        {"cancel.srf", "1000000000\t-5\t1\t\r\n2000000000\t-6\t-1\t\r\n",
         "Строка 2: число точек -1 вне пределов от 0 до 100001."},
        {"junk.srf", "1000000000\t-5\t1\t\r\njunk\r\n", "Строка 2: \"junk\" не число."},
        {"uminus.srf", "1000000000\t\u221250\t1\r\n2000000000\t\u221260\t2\r\n",
         "Строка 1: \"\u221250\" не число."},
        {"nan.srf", "1000000000\tnan\t1\n", "Строка 1: \"nan\" не число."},
        {"tiny.srf", "1000000000\t1e-400\t1\n",
         "Строка 1: число \"1e-400\" слишком велико или слишком мало."},
        {"big.srf", "1e400\t-5\t1\n", "Строка 1: число \"1e400\" слишком велико или слишком мало."},
        {"hex.srf", "0x10 -5 1\n", "Строка 1: \"0x10\" не число."},
        {"semicolons.srf", "1000000000;-50;1\n2000000000;-60;2\n",
         "Строка 1: \"1000000000;-50;1\" не число."},
        {"commas.srf", "1000000000,-5,1\r\n2000000000,-60,2\r\n", "Строка 1: \"1000000000,-5,1\" не число."},
        {"glued.srf", "1000000000\t-5-6\t1\r\n", "Строка 1: \"-5-6\" не число."},
        {"dots.srf", "1.000.000.000\t-5\t1\r\n", "Строка 1: \"1.000.000.000\" не число."},
        // A long field is cut between characters; a byte-order mark after
        // the first is shown, not hidden.
        {"uminus_cut.srf", "1000000000\t" + p9ktest::Repeated("\u2212", 14) + "50\t1\r\n",
         "Строка 1: \"" + p9ktest::Repeated("\u2212", 13) + "…\" не число."},
        {"bom2.srf",
         "\xEF\xBB\xBF\xEF\xBB\xBF"
         "1000000000\t-5\t1\r\n",
         "Строка 1: \"\\uFEFF1000000000\" не число."},
        // A direction override stays inside the quotes, a zero-width space
        // is shown, and a "\uFEFF" written out is told from a real mark.
        {"rlo.srf", "1000000000\t\u202E-5x\t1\r\n", "Строка 1: \"\\u202E-5x\" не число."},
        {"zwsp.srf", "\u200B1000000000\t-5\t1\r\n", "Строка 1: \"\\u200B1000000000\" не число."},
        {"written_bom.srf", "\\uFEFF1000000000\t-5\t1\r\n", "Строка 1: \"\\\\uFEFF1000000000\" не число."},
        // Noncharacters, at which the box would break the line, and
        // characters with no look of their own are shown as escapes.
        {"nonchar.srf", "1000000000\t-5\uFDD0x\uFDD1\t1\r\n", "Строка 1: \"-5\\uFDD0x\\uFDD1\" не число."},
        {"blank.srf", "1000000000\t\u2800-5\uFFFC\t1\r\n", "Строка 1: \"\\u2800-5\\uFFFC\" не число."},
        // A "…" and a U+FFFD the file holds are told from the box's own
        // cut and invalid-byte marks.
        {"marks.srf", "1000000000\t\u2026-5\uFFFD\xFF\t1\r\n",
         "Строка 1: \"\\u2026-5\\uFFFD\uFFFD\" не число."},
        {"cr_lines.srf", "1000000000\t-5\t1\r2000000000\t-130\t2\r3000000000\t50\t3\r",
         "Строка 3: мощность 50 дБм вне пределов от -130 до 20 дБм."},
    };
    TestMain& m = OnListPage({Segment(3, 1e9, 2e9), Segment(4, 3e9, 4e9)});
    m.ModeCB->MenuItemSelect(4);
    ExpectEachRefused(m, cases, 1);
    for (const char* text :
         {"100000\t-130\t1\t\r\n20000000000\t20\t1\t\r\n", "100000\t-130\t1\t\r20000000000\t20\t1\t\r",
          "100000\t-130\t1\t\r\r\n20000000000\t20\t1\t\r\r\n", "1e5\t-130,0\t1\n2e10\t+20\t1\n"}) {
        SCOPED_TRACE(text);
        OpenFile(m, "edges.srf", text, 1, false);
        EXPECT_EQ(prompts.Last().kind, Torvel::PromptKind::OpenFile); // no box after the dialog
        EXPECT_EQ(m.FListSegments.size(), 2u);
        EXPECT_EQ(LastValues("SOURce:LIST:FREQuency "), (std::vector<std::string>{"100000", "20000000000"}));
        EXPECT_EQ(LastValues("SOURce:LIST:POWer "), (std::vector<std::string>{"-130", "20"}));
    }
}

// A refused field with right-to-left letters or Arabic digits is laid out
// in the box in the order the file holds it, and the message's text after
// it stays after it: each character of the field, as Qt lays the box's
// line out, left of the next.
TEST_F(ListTest, ARefusedRightToLeftFieldIsShownInItsOwnOrder) {
    const struct {
        const char* file;
        std::string text;
        int filter;
        QString field;
    } cases[] = {
        {"srf_rtl.srf", "1e9\t-5\t1\r\n2e9\t\xD7\x90-6\t1\r\n", 1, QString::fromUtf8("\xD7\x90-6")},
        {"hebrew.csv", "1e9;-5\u05E9\u05DC\r\n", 2, QString::fromUtf8("-5\u05E9\u05DC")},
        {"arabic.csv", "1e9;\u0663-5\r\n", 2, QString::fromUtf8("\u0663-5")},
        {"arabic_digits.srf", "1e9\t-5\t1\u0661\u0662\u0627\r\n", 1,
         QString::fromUtf8("1\u0661\u0662\u0627")},
    };
    TestMain& m = OnListPage({Segment(3, 1e9, 2e9)});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        OpenFile(m, c.file, c.text, c.filter, false);
        const QString text = prompts.Last().text;
        const QString line = text.mid(text.lastIndexOf(QLatin1Char('\n')) + 1);
        const qsizetype first = line.indexOf(c.field);
        ASSERT_GE(first, 0) << line.toStdString();
        const qsizetype after = line.indexOf(QLatin1Char('"'), first);
        ASSERT_GT(after, first) << line.toStdString();
        QTextLayout layout(line, QApplication::font());
        layout.beginLayout();
        const QTextLine row = layout.createLine();
        layout.endLayout();
        // Each character shown, quotes included, laid out left to right
        // (its trailing edge right of its leading one) and where the one
        // before it ends. Controls that take no room are left out.
        const auto edge = [&](qsizetype i, QTextLine::Edge side) {
            int at = int(i);
            return row.cursorToX(&at, side);
        };
        std::optional<qreal> end;
        for (qsizetype i = line.lastIndexOf(QLatin1Char('"'), first); i <= after; ++i) {
            if (line[i].category() == QChar::Other_Format)
                continue;
            const qreal leading = edge(i, QTextLine::Leading), trailing = edge(i, QTextLine::Trailing);
            EXPECT_GT(trailing, leading) << "character " << i << " of " << line.toStdString();
            if (end) {
                EXPECT_NEAR(leading, *end, 0.01) << "character " << i << " of " << line.toStdString();
            }
            end = trailing;
        }
    }
}

// The forms of CSV other writers use still read, each line one ticked point:
// trailing separators, quotes, decimal commas, CR CR LF, a point count, a
// leading UTF-8 byte-order mark, the connected instrument's edges and a
// power its own wider range takes.
TEST_F(ListTest, CsvFormsOfOtherWritersStillOpen) {
    const auto point = [](double f, double p, int points = 1) {
        SListPoint s = Segment(points, f, f);
        s.StartPow = s.StopPow = p;
        return s;
    };
    struct Case {
        const char* file;
        const char* text;
        std::vector<SListPoint> table;
    };
    const Case cases[] = {
        {"trailing.csv", "1000000000;-5;;\r\n1500000000;-6,5;\r\n", {point(1e9, -5), point(1.5e9, -6.5)}},
        {"quoted.csv",
         "\"1000000000\",\"-5,5\"\r\r\n\"2000000000\",\"3\"\r\r\n",
         {point(1e9, -5.5), point(2e9, 3)}},
        {"points.csv", "1000000000;-5;7\r\n", {point(1e9, -5, 7)}},
        {"edges.csv",
         "100000;-130;0\r\n20000000000;20;100001\r\n",
         {point(1e5, -130, 0), point(2e10, 20, 100001)}},
        {"bom.csv",
         "\xEF\xBB\xBF"
         "1000000000;-5\r\n2000000000;-6\r\n",
         {point(1e9, -5), point(2e9, -6)}},
        {"maccr.csv", "1e9;-5\r2e9;-6\r3e9;-7\r", {point(1e9, -5), point(2e9, -6), point(3e9, -7)}},
    };
    TestMain& m = OnListPage({Segment(3, 1e9, 2e9)});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        OpenFile(m, c.file, c.text, 2, false);
        EXPECT_EQ(m.FListSegments, c.table);
        EXPECT_EQ(m.ListLV->ItemCount(), int(c.table.size()));
        EXPECT_EQ(prompts.Last().kind, Torvel::PromptKind::OpenFile); // no box after the dialog
    }
    m.FMaxPower = 40;
    OpenFile(m, "wide.csv", "1000000000;38\r\n", 2, false);
    EXPECT_EQ(m.FListSegments, std::vector<SListPoint>{point(1e9, 38)});
    EXPECT_EQ(Rows(m), QStringList{"[x] 1 | 1000 МГц | 38 дБм | 1"});
}

// A list longer than a table holds (the 100,001 segments a profile keeps),
// or a file larger than such a list can be, is refused with the kind's
// message, the file's name and why (more segments than a table holds, alone
// or with the table appended to, or the size cap: 100,001 segments of 256
// bytes); a FIFO or a device is refused as no regular file without blocking. Table, view, label and
// instrument stay as they were, and the refused list costs no memory to speak of.
TEST_F(ListTest, AListLongerThanATableHoldsIsRefusedWhole) {
    const auto lines = p9ktest::Repeated;
    struct Case {
        const char* name;
        const char* file;
        std::string text;
        long long sparse; // the file is stretched to this many bytes (0: as written)
        int filter;       // 1 SRF, 2 CSV
        bool append;
        const char* why;           // after the message: "larger", "fifo", or the file and the count
        const char* kind = "file"; // "fifo": a FIFO; "zero": a link to /dev/zero
    };
    const Case cases[] = {
        {"CSV of 100,002 points", "long.csv", lines("1000000000;5\r\n", 100002), 0, 2, false, ""},
        {"SRF of 100,002 segments", "long.srf", lines("1000000000\t-10\t1\t\r\n", 100002), 0, 1, false, ""},
        {"CSV of 100,000 points after two rows", "add.csv", lines("1000000000;5\r\n", 100000), 0, 2, true,
         ""},
        {"sparse CSV of a terabyte", "huge.csv", "1000000000;5\r\n", 1LL << 40, 2, false, "larger"},
        {"sparse SRF of a terabyte", "huge.srf", "", 1LL << 40, 1, true, "larger"},
        {"a FIFO as SRF", "fifo.srf", "", 0, 1, false, "fifo", "fifo"},
        {"a device as SRF", "zero.srf", "", 0, 1, true, "fifo", "zero"},
        {"a FIFO as CSV", "fifo.csv", "", 0, 2, false, "fifo", "fifo"},
    };
    TestMain& m = OnListPage({Segment(3, 1e9, 2e9), Segment(4, 3e9, 4e9)});
    m.ModeCB->MenuItemSelect(4);
    const QStringList rows = Rows(m);
    const QString label = m.SelListPointsLabel->text();
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = settingsDir.path() + QLatin1Char('/') + QLatin1String(c.file);
        std::optional<p9ktest::FifoRescue> fifo;
        if (std::string(c.kind) == "fifo") {
            fifo.emplace(path.toStdString());
            ASSERT_TRUE(fifo->Made());
        } else if (std::string(c.kind) == "zero") {
            ASSERT_EQ(::symlink("/dev/zero", QFile::encodeName(path).constData()), 0);
        } else {
            ASSERT_EQ(Torvel::WriteFileAtomic(path, c.text), 0);
        }
        if (c.sparse) {
            ASSERT_EQ(::truncate(QFile::encodeName(path).constData(), c.sparse), 0);
        }
        m.FListModified = false;
        ClearSimLog();
        prompts.Clear();
        AnswerFile(path, c.filter);
        Click(c.append ? m.OpenAddListB : m.OpenListB);
        // A file refused as it stands is one of the list page's files
        // whatever its kind; a CSV file that reads as too long is said as one.
        const QString message = c.filter == 1 || std::string(c.why) == "fifo"
                                    ? QStringLiteral("Не удалось открыть файл списка.")
                                    : QStringLiteral("Ошибка чтения CSV файла.");
        const std::string why = c.why;
        const QString line =
            why == "larger"
                ? QStringLiteral("Файл \"%1\" больше 25600256 байт и не будет прочитан.").arg(path)
            : why == "fifo" ? QStringLiteral("Это не обычный файл: ") + path
            : c.append      ? path + QStringLiteral("\nВ таблице с файлом будет больше 100001 сегментов списка.")
                       : path + QStringLiteral("\nВ файле больше 100001 сегментов списка.");
        EXPECT_EQ(prompts.Last().text, message + QLatin1Char('\n') + line);
        EXPECT_EQ(prompts.Last().caption, QStringLiteral("Ошибка"));
        EXPECT_EQ(m.FListSegments.size(), 2u);
        EXPECT_EQ(Rows(m), rows);
        EXPECT_EQ(m.SelListPointsLabel->text(), label);
        EXPECT_FALSE(m.FListModified);
        EXPECT_EQ(FrequencyLists(), 0);
        if (fifo) {
            EXPECT_FALSE(fifo->Done()) << "the open blocked";
        }
        fifo.reset();
        QFile::remove(path);
    }
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64L * 1024) << "KiB";
}

// A valid two-line file added to a table already holding the 100,001
// segments a table keeps is refused as too long for it, not as a broken
// file, and the full table stays as it was.
TEST_F(ListTest, AFileAddedToAFullTableIsRefusedAsTooLong) {
    struct Case {
        const char* name;
        const char* file;
        std::string text;
        int filter; // 1 SRF, 2 CSV
        const char* message;
    };
    const Case cases[] = {
        {"two CSV points", "two.csv", "1000000000;5\r\n2000000000;6\r\n", 2, "Ошибка чтения CSV файла."},
        {"two SRF segments", "two.srf", "1000000000\t-10\t1\t\r\n2000000000\t-11\t1\t\r\n", 1,
         "Не удалось открыть файл списка."},
    };
    TestMain& m = OnListPage(std::vector<SListPoint>(100001, Segment(1, 5e9, 5e9)));
    ASSERT_EQ(m.ListLV->ItemCount(), 100001);
    const QString label = m.SelListPointsLabel->text();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = OpenFile(m, c.file, c.text, c.filter, true);
        EXPECT_EQ(prompts.Last().text,
                  QString::fromUtf8(c.message) + QLatin1Char('\n') + path +
                      QStringLiteral("\nВ таблице с файлом будет больше 100001 сегментов списка."));
        EXPECT_EQ(prompts.Last().caption, QStringLiteral("Ошибка"));
        EXPECT_EQ(m.FListSegments.size(), 100001u);
        EXPECT_EQ(m.ListLV->ItemCount(), 100001);
        EXPECT_EQ(m.FListSegments.back().StartFreq, 5e9);
        EXPECT_EQ(m.SelListPointsLabel->text(), label);
        EXPECT_FALSE(m.FListModified);
        EXPECT_EQ(FrequencyLists(), 0);
    }
}

TEST_F(ListTest, ABlinkStoppedAfterThreeTicksResumesFromItsCount) {
    TestMain& m = Connected();
    const QColor red = WarningRed(m);
    m.FListSegments = {Segment(3000, 1, 2)};
    m.UpdateListPointsLabel();
    for (int tick = 0; tick < 3; ++tick)
        m.ListWarnTimerTimer(m.ListWarnTimer);
    m.FListSegments = {Segment(10, 1, 2)}; // back within the maximum
    m.UpdateListPointsLabel();
    EXPECT_FALSE(m.ListWarnTimer->isActive());
    EXPECT_EQ(m.FListWarnCount, 3);
    m.FListSegments = {Segment(3000, 1, 2)};
    m.UpdateListPointsLabel();
    ASSERT_TRUE(m.ListWarnTimer->isActive());
    int changes = 0;
    QColor last = LabelColor(m.SelListPointsLabel);
    while (m.ListWarnTimer->isActive()) {
        m.ListWarnTimerTimer(m.ListWarnTimer);
        changes += LabelColor(m.SelListPointsLabel) != last;
        last = LabelColor(m.SelListPointsLabel);
    }
    EXPECT_EQ(changes, 3);
    EXPECT_NE(last, red);
    EXPECT_EQ(last, LabelColor(m.SelListPointsCapLabel));
}

TEST_F(ListTest, ARunningSweepIsStoppedAroundEachUpload) {
    TestMain& m = OnListPage({Segment(3, 1e9, 2e9), Segment(2, 3e9, 4e9, 0)});
    m.ModeCB->MenuItemSelect(4);
    m.EnableRFActionExecute();
    ASSERT_TRUE(m.FRFOn);
    ClearSimLog();
    const QRect box = m.ListLV->visualItemRect(m.ListLV->Item(1));
    QTest::mouseClick(m.ListLV->viewport(), Qt::LeftButton, {}, QPoint(box.left() + 10, box.center().y()));
    Synced();
    std::vector<std::string> order;
    for (const std::string& l : Log())
        for (const char* prefix : {"ABORt", "SOURce:LIST:FREQuency ", "SOURce:LIST:POWer ",
                                   "INITiate:CONTinuous:ALL ON", "INITiate:IMMediate:ALL"})
            if (l.rfind(prefix, 0) == 0)
                order.push_back(prefix);
    EXPECT_EQ(order, (std::vector<std::string>{"ABORt", "SOURce:LIST:FREQuency ", "SOURce:LIST:POWer ",
                                               "INITiate:CONTinuous:ALL ON", "INITiate:IMMediate:ALL"}));
    EXPECT_EQ(LastValues("SOURce:LIST:FREQuency ").size(), 5u);
}

TEST_F(ListTest, MoreThanTheMaximumIsToldOnlyWhenSwitchingToListMode) {
    TestMain& m = OnListPage({Segment(3000, 1e9, 2e9)});
    prompts.Reply(Torvel::pbOK);
    m.ModeCB->MenuItemSelect(4);
    ASSERT_EQ(prompts.Count(), 1);
    EXPECT_EQ(prompts.Last().text,
              QStringLiteral(
                  "Прибор не поддерживает списки с количеством точек больше 2501\nСписок будет ограничен."));
    EXPECT_EQ(LastValues("SOURce:LIST:FREQuency ").size(), 2501u);
    ClickRow(m, 0);
    m.SelAllAction->trigger();
    m.DeselAllAction->trigger();
    EXPECT_EQ(prompts.Count(), 1);
}

// An instrument that says it takes lists of 10^12 points gets no more than
// the 100,001 points the program keeps for a list (as many as a table keeps
// segments). A 26-byte file asking for 10^9 points in one segment is refused
// with the list's message, the table, label and instrument as they were; a
// table holding such a segment (as a profile may) is cut to 100,001 points
// and said so. Nothing reserves more than that on the way.
TEST_F(ListTest, AListIsHeldToTheProgramsCapWhateverTheInstrumentReports) {
    sim->AnswerQuery("SOURce:LIST:FREQuency:POINts? max", "1e12");
    struct Case {
        const char* file;
        const char* text;
        int filter; // 1 SRF, 2 CSV
        const char* message;
        const char* why;
    };
    const Case cases[] = {
        {"one.csv", "1000000000;-10;1000000000", 2, "Ошибка чтения CSV файла.",
         "Строка 1: число точек 1000000000 вне пределов от 0 до 100001."},
        {"one.srf", "1000000000\t-10\t1000000000\t\r\n", 1, "Не удалось открыть файл списка.",
         "Строка 1: число точек 1000000000 вне пределов от 0 до 100001."},
        {"two.srf", "1e9\t2e9\t-10\t-5\t100002\t1\t0\r\n", 1, "Не удалось открыть файл списка.",
         "Строка 1: число точек 100002 вне пределов от 0 до 100001."},
    };
    TestMain& m = OnListPage({Segment(3, 1e9, 2e9)});
    p9ktest::AddressSpaceLimit bounded;
    ASSERT_TRUE(bounded.Set());
    m.ModeCB->MenuItemSelect(4);
    const QString label = m.SelListPointsLabel->text();
    EXPECT_EQ(label, QStringLiteral("3 (макс. 100001)"));
    const QStringList rows = Rows(m);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const QString path = OpenFile(m, c.file, c.text, c.filter, false);
        EXPECT_EQ(prompts.Last().text, QString::fromUtf8(c.message) + QLatin1Char('\n') + path +
                                           QLatin1Char('\n') + QString::fromUtf8(c.why));
        EXPECT_EQ(Rows(m), rows);
        EXPECT_EQ(m.SelListPointsLabel->text(), label);
        EXPECT_FALSE(m.FListModified);
        EXPECT_EQ(FrequencyLists(), 0);
    }

    m.FListSegments = {Segment(1000000000, 1e9, 2e9)};
    m.RefillListView();
    prompts.Clear();
    prompts.Reply(Torvel::pbOK);
    prompts.Reply(Torvel::pbYes);
    ClearSimLog();
    m.ModeCB->MenuItemSelect(0);
    m.ModeCB->MenuItemSelect(4);
    ASSERT_GE(prompts.Count(), 1);
    EXPECT_EQ(
        prompts.Requests().front().text,
        QStringLiteral(
            "Прибор не поддерживает списки с количеством точек больше 100001\nСписок будет ограничен."));
    const auto sent = Lines("SOURce:LIST:FREQuency ");
    ASSERT_FALSE(sent.empty());
    const std::string& cut = sent.front();
    EXPECT_EQ(std::count(cut.begin(), cut.end(), ','), 100000);
    EXPECT_EQ(cut.substr(cut.rfind(' ') + 1), "2000000000");
    EXPECT_LE(m.FListFrequencies.capacity(), 100001u);
    EXPECT_LE(m.FListPowers.capacity(), 100001u);
    // The simulated generator takes fewer points than it said: the list it
    // refused is told, and the table shows the list it holds.
    ASSERT_EQ(prompts.Count(), 2);
    EXPECT_TRUE(prompts.Last().text.startsWith(QStringLiteral("Ошибка установки списка частот")))
        << prompts.Last().text.toStdString();
    EXPECT_EQ(Rows(m), rows);
}

// An instrument that takes no list points at all.
class ListNoPointsTest : public MainWindowTest {
protected:
    static p9ksim::SimOptions ListNoPointsOptions() {
        p9ksim::SimOptions options;
        options.listPoints = 0;
        return options;
    }
    p9ksim::SimFixture sim{ListNoPointsOptions()};
};

TEST_F(ListNoPointsTest, EmptyListSwitchesTheOutputOff) {
    TestMain& m =
        Make({QStringLiteral("Kest.dat"), QStringLiteral("-a"), QString::fromStdString(sim.Address())});
    m.show();
    m.FirstActivateTimerTimer();
    ASSERT_TRUE(m.FConnected);
    EXPECT_EQ(m.FMaxListPoints, 0);
    m.FListSegments = {SListPoint{}};
    // Switching the mode turns the output off first: the list goes out empty
    // and the cut is told; the generator, which takes no list, refuses even
    // the empty one, and that is told too.
    prompts.Reply(Torvel::pbOK);
    prompts.Reply(Torvel::pbYes);
    m.ModeCB->MenuItemSelect(4);
    ASSERT_EQ(prompts.Count(), 2);
    EXPECT_EQ(prompts.Requests()[0].text,
              QStringLiteral(
                  "Прибор не поддерживает списки с количеством точек больше 0\nСписок будет ограничен."));
    EXPECT_TRUE(prompts.Last().text.startsWith(QStringLiteral("Ошибка установки списка частот")))
        << prompts.Last().text.toStdString();
    const auto lastRF = [this, &m] {
        m.FDevice->GetRFOutputState();
        std::string last;
        for (const std::string& l : sim->CommandLog())
            if (l.rfind("OUTPut:STATe", 0) == 0 && l.find('?') == std::string::npos)
                last = l;
        return last;
    };
    for (bool quiet : {false, true}) {
        SCOPED_TRACE(quiet ? "quiet" : "not quiet");
        m.EnableRFActionExecute();
        ASSERT_TRUE(m.FRFOn);
        ASSERT_EQ(lastRF(), "OUTPut:STATe ON");
        const int asked = prompts.Count();
        if (!quiet)
            prompts.Reply(Torvel::pbOK);
        m.SendListToDevice(quiet);
        EXPECT_EQ(prompts.Count(), asked + (quiet ? 0 : 1));
        if (!quiet) {
            EXPECT_EQ(prompts.Last().text, QStringLiteral("Список пуст"));
        }
        EXPECT_EQ(lastRF(), "OUTPut:STATe OFF");
        EXPECT_FALSE(m.FRFOn);
    }
}

} // namespace

// A range with many digits ("100 … 300.0000005 МГц") is shown whole in its
// cell, and the generator gets the list in list mode.
TEST_F(ListTest, RangesAreShownWholeInTheirCells) {
    SListPoint wide = Segment(3, 1e8, 300.0000005e6);
    wide.StartPow = -10.25;
    wide.StopPow = 12.75;
    TestMain& m = OnListPage({Segment(2, 1e8, 2e8), wide});
    m.ModeCB->MenuItemSelect(4);
    const QStringList texts = {m.ListLV->Item(1)->text(1), m.ListLV->Item(1)->text(2)};
    EXPECT_TRUE(texts[0].startsWith(QStringLiteral("100 ")) &&
                texts[0].endsWith(QStringLiteral("0000005 МГц")))
        << texts[0].toStdString();
    for (int column : {1, 2}) {
        const QRect cell = m.ListLV->visualRect(m.ListLV->model()->index(1, column));
        EXPECT_LE(m.ListLV->fontMetrics().horizontalAdvance(m.ListLV->Item(1)->text(column)) + 6,
                  cell.width())
            << m.ListLV->Item(1)->text(column).toStdString();
    }
    const auto sent = LastValues("SOURce:LIST:FREQuency ");
    ASSERT_EQ(sent.size(), 5u);
    EXPECT_EQ(std::stod(sent.back()), 300.0000005e6);
}

// A list the generator refuses (it keeps the list it held and queues an
// error) after the operator unticks a row with a click in list mode: the
// command's box tells the refusal with its question, the table shows again
// the list the generator holds, and the generator holds it whole.
TEST_F(ListTest, AListTheGeneratorRefusesIsToldAndTheTableShowsTheListItHolds) {
    const struct {
        const char* refused;
        const char* message;
    } rows[] = {
        {"SOURce:LIST:FREQuency", "Ошибка установки списка частот"},
        {"SOURce:LIST:POWer", "Ошибка установки списка мощности"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.refused);
        SListPoint second = Segment(2, 3e9, 4e9);
        second.StartPow = -5;
        second.StopPow = -7;
        TestMain& m = OnListPage({Segment(3, 1e9, 2e9), second});
        m.ModeCB->MenuItemSelect(4);
        ASSERT_EQ(LastValues("SOURce:LIST:FREQuency ").size(), 5u);
        m.Timer1Timer();
        ASSERT_EQ(Told(m), QString());
        const QStringList shown = Rows(m);
        const QString label = m.SelListPointsLabel->text();
        const std::string frequencies = sim->Get("SOURce:LIST:FREQuency");
        const std::string powers = sim->Get("SOURce:LIST:POWer");
        ASSERT_TRUE(sim->RefuseCommand(r.refused, -222, 1));
        ClearSimLog();
        prompts.Clear();
        prompts.Reply(Torvel::pbYes);
        const QRect box = m.ListLV->visualItemRect(m.ListLV->Item(1));
        QTest::mouseClick(m.ListLV->viewport(), Qt::LeftButton, {},
                          QPoint(box.left() + 10, box.center().y()));
        ASSERT_EQ(prompts.Count(), 1);
        EXPECT_EQ(prompts.Last().text,
                  QString::fromUtf8(r.message) + QStringLiteral("\n\nПродолжить выполнение программы?"));
        EXPECT_TRUE(m.FConnected);
        EXPECT_EQ(Rows(m), shown);
        EXPECT_EQ(m.FListSegments[1].Used, 1);
        EXPECT_EQ(m.SelListPointsLabel->text(), label);
        Synced();
        EXPECT_EQ(sim->Get("SOURce:LIST:FREQuency"), frequencies);
        EXPECT_EQ(sim->Get("SOURce:LIST:POWer"), powers);
        m.Timer1Timer();
        EXPECT_TRUE(Told(m).contains(QStringLiteral("-222"))) << Told(m).toStdString();
        main.reset();
        sim->Execute("SIMulator:REFuse:COMMand:CLEar");
    }
}
