// The sequence view of the catalogue page, driven by real clicks, keys and
// drags (offscreen, prompts answered from a script): new sequences, adding
// by button, Insert and drag, moving, ticking, replay counts, deleting,
// saving ".seq" files, and the info tips of both views.
#include "FifoRescue.h"
#include "FileSizeLimit.h"
#include "MainFixture.h"
#include "ShownToolTip.h"

#include "buttons/KelButton.h"
#include "controls/KelGroupBox.h"
#include "controls/KelListView.h"
#include "entry/KelNumEdit.h"
#include "text/NumberText.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHelpEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QTest>
#include <QToolTip>

namespace {

class SequenceEditTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        ASSERT_TRUE(seqFiles.isValid());
        Torvel::SetNumberFormat({QLatin1Char('.'), QLatin1Char(' ')});
    }
    void TearDown() override {
        Torvel::UseSystemNumberFormat();
        MainWindowTest::TearDown();
    }
    QString SeqWave(const QString& name, int n = 8) {
        const QString path = seqFiles.filePath(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("{TYPE: SMU-WV}{CLOCK: 100 MHz}{WAVEFORM-" + QByteArray::number(n + 1) + ":#" +
                QByteArray(n, 'w') + "}");
        return path;
    }
    // The window as a connected operator sees it, catalogue page in front.
    TestMain& Ready() {
        TestMain& m = Shown();
        m.FControlsDisabled = false;
        m.FRestricted = false;
        m.UpdateCataloguePanel();
        m.PageControl->setTabVisible(m.PageControl->indexOf(m.FileListSheet), true);
        m.PageControl->setCurrentWidget(m.FileListSheet);
        m.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&m));
        return m;
    }
    // A new sequence made through its button and the save dialog.
    void NewSequence(TestMain& m, const QString& path) {
        prompts.ReplyFile(path);
        QTest::mouseClick(m.AddNewSeqB, Qt::LeftButton);
    }
    // A saved sequence holding the catalogue file `member` n times, added by its button.
    void SavedSequence(TestMain& m, const QString& member, const QString& seq, int n) {
        ASSERT_TRUE(m.AddFileToCatalogue(member, false));
        NewSequence(m, seq);
        ClickRow(m.CatLV, CatRowOf(m, QFileInfo(member).fileName()));
        for (int i = 0; i < n; ++i)
            QTest::mouseClick(m.AddFileToSeqB, Qt::LeftButton);
        ASSERT_EQ(m.SeqLV->ItemCount(), n);
        QTest::mouseClick(m.SeveSeqB, Qt::LeftButton);
    }
    static int CatRowOf(TestMain& m, const QString& name) {
        for (int r = 0; r < m.CatLV->ItemCount(); ++r)
            if (m.CatLV->Item(r)->text(1) == name)
                return r;
        return -1;
    }
    static void ClickRow(TKelListView* lv, int row) {
        QTest::mouseClick(lv->viewport(), Qt::LeftButton, {}, lv->visualItemRect(lv->Item(row)).center());
    }
    static QStringList SeqNames(TestMain& m) {
        QStringList names;
        for (int r = 0; r < m.SeqLV->ItemCount(); ++r)
            names << m.SeqLV->Item(r)->text(1);
        return names;
    }
    // The platform's part of a drag onto the sequence view at a point of its viewport.
    static void DropOnSequence(TestMain& m, TKelListView* from, const QPoint& at) {
        std::unique_ptr<QMimeData> mime(from->CreateDragMimeData());
        QWidget* vp = m.SeqLV->viewport();
        QDragEnterEvent enter(at, Qt::MoveAction, mime.get(), Qt::LeftButton, {});
        QApplication::sendEvent(vp, &enter);
        QDragMoveEvent move(at, Qt::MoveAction, mime.get(), Qt::LeftButton, {});
        QApplication::sendEvent(vp, &move);
        QDropEvent drop(QPointF(at), Qt::MoveAction, mime.get(), Qt::LeftButton, {});
        QApplication::sendEvent(vp, &drop);
    }
    static QPoint SeqRowCentre(TestMain& m, int row) {
        return m.SeqLV->visualItemRect(m.SeqLV->Item(row)).center();
    }
    static QByteArray FileBytes(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    QTemporaryDir seqFiles;
};

TEST_F(SequenceEditTest, BuildingASequenceByButtonInsertAndDrag) {
    TestMain& m = Ready();
    const QString a = SeqWave("a.wv"), b = SeqWave("b.wv"), c = SeqWave("c.wv");
    for (const QString& p : {a, b, c})
        ASSERT_TRUE(m.AddFileToCatalogue(p, false));
    const QString seq = seqFiles.filePath("s.seq");
    NewSequence(m, seq);
    ASSERT_EQ(prompts.Count(), 1);
    EXPECT_EQ(prompts.Last().caption, QStringLiteral("Сохранить файл последовательности"));
    EXPECT_EQ(prompts.Last().filter, QStringLiteral("Файл последовательности (*.seq)")); // the pattern once
    EXPECT_TRUE(QFileInfo(seq).isFile());
    ASSERT_EQ(m.FCatalogue.size(), 4u);
    EXPECT_EQ(m.CatLV->Item(m.CatLV->ItemIndex())->text(2), QStringLiteral("SEQ"));
    EXPECT_EQ(m.SeqSG->GetCaption(), QStringLiteral("Последовательность сигналов (s.seq)"));
    EXPECT_TRUE(m.SaveSeqAction->isEnabled());

    // Button: the selected catalogue file joins at the end, once, ticked.
    ClickRow(m.CatLV, CatRowOf(m, "a.wv"));
    ASSERT_TRUE(m.AddFileToSeqAction->isEnabled());
    QTest::mouseClick(m.AddFileToSeqB, Qt::LeftButton);
    ASSERT_EQ(m.SeqLV->ItemCount(), 1);
    EXPECT_EQ(m.SeqLV->Item(0)->text(0), QStringLiteral("1"));
    EXPECT_EQ(m.SeqLV->Item(0)->text(1), QStringLiteral("a.wv"));
    EXPECT_EQ(m.SeqLV->Item(0)->text(2), QStringLiteral("1"));
    EXPECT_TRUE(m.SeqLV->Checked(0));
    EXPECT_EQ(m.SeqSG->GetCaption(), QStringLiteral("Последовательность сигналов (s.seq*)"));
    EXPECT_TRUE(m.FCatalogueDirty);

    // Insert key in the sequence view.
    ClickRow(m.CatLV, CatRowOf(m, "b.wv"));
    m.SeqLV->setFocus();
    QTest::keyClick(m.SeqLV, Qt::Key_Insert);
    EXPECT_EQ(SeqNames(m), (QStringList{"a.wv", "b.wv"}));

    // A catalogue file dropped on row 0 goes first and is selected.
    ClickRow(m.CatLV, CatRowOf(m, "c.wv"));
    DropOnSequence(m, m.CatLV, SeqRowCentre(m, 0));
    EXPECT_EQ(SeqNames(m), (QStringList{"c.wv", "a.wv", "b.wv"}));
    EXPECT_EQ(m.SeqLV->ItemIndex(), 0);
    EXPECT_EQ(m.SeqLV->Item(2)->text(0), QStringLiteral("3"));

    // A row dropped below the last row goes to the end.
    ClickRow(m.SeqLV, 0);
    const QRect last = m.SeqLV->visualItemRect(m.SeqLV->Item(2));
    DropOnSequence(m, m.SeqLV, QPoint(last.center().x(), last.bottom() + 3 * last.height()));
    EXPECT_EQ(SeqNames(m), (QStringList{"a.wv", "b.wv", "c.wv"}));
    EXPECT_EQ(m.SeqLV->ItemIndex(), 2);

    // Saved: one line a member, the mark gone.
    QTest::mouseClick(m.SeveSeqB, Qt::LeftButton);
    EXPECT_EQ(FileBytes(seq), (a + ";1;1\r\n" + b + ";1;1\r\n" + c + ";1;1\r\n").toUtf8());
    EXPECT_EQ(m.SeqSG->GetCaption(), QStringLiteral("Последовательность сигналов (s.seq)"));

    // The first entry moved up stays first but marks the sequence changed.
    ClickRow(m.SeqLV, 0);
    QTest::mouseClick(m.UpFileInSeqB, Qt::LeftButton);
    EXPECT_EQ(SeqNames(m), (QStringList{"a.wv", "b.wv", "c.wv"}));
    EXPECT_EQ(m.SeqSG->GetCaption(), QStringLiteral("Последовательность сигналов (s.seq*)"));
    QTest::mouseClick(m.DownFileInSeqB, Qt::LeftButton);
    EXPECT_EQ(SeqNames(m), (QStringList{"b.wv", "a.wv", "c.wv"}));
    EXPECT_EQ(m.SeqLV->ItemIndex(), 1);

    // Delete key: the row goes, the one above takes the selection.
    m.SeqLV->setFocus();
    QTest::keyClick(m.SeqLV, Qt::Key_Delete);
    EXPECT_EQ(SeqNames(m), (QStringList{"b.wv", "c.wv"}));
    EXPECT_EQ(m.SeqLV->ItemIndex(), 0);
    m.SeqLV->SetItemIndex(0);
    QTest::keyClick(m.SeqLV, Qt::Key_Delete);
    QTest::keyClick(m.SeqLV, Qt::Key_Delete);
    EXPECT_EQ(m.SeqLV->ItemCount(), 0);
    EXPECT_FALSE(m.DelFileFromSeqAction->isEnabled());
    EXPECT_FALSE(m.UpFileInSeqAction->isEnabled());
    EXPECT_FALSE(m.DownFileInSeqAction->isEnabled());
    EXPECT_EQ(prompts.Count(), 1);
}

TEST_F(SequenceEditTest, TicksAndReplayCounts) {
    TestMain& m = Ready();
    const QString a = SeqWave("w/a.wv");
    const QString seq = seqFiles.filePath("t.seq");
    SavedSequence(m, a, seq, 2);

    // The check box of row 1, clicked.
    const QRect cell = m.SeqLV->visualRect(m.SeqLV->model()->index(1, 0));
    QTest::mouseClick(m.SeqLV->viewport(), Qt::LeftButton, {}, QPoint(cell.left() + 8, cell.center().y()));
    ASSERT_FALSE(m.SeqLV->Checked(1));
    EXPECT_EQ(m.SeqSG->GetCaption(), QStringLiteral("Последовательность сигналов (t.seq*)"));

    // Double click opens the count editor over the third column; typed values.
    const struct {
        const char* typed;
        const char* shown;
    } cases[] = {{"2", "2"}, {"0", "1"}, {"65535", "65535"}};
    for (const auto& c : cases) {
        QTest::mouseDClick(m.SeqLV->viewport(), Qt::LeftButton, {}, SeqRowCentre(m, 0));
        ASSERT_TRUE(m.ReplaysCountEdit->isVisible()) << c.typed;
        auto* edit = m.ReplaysCountEdit->findChild<QLineEdit*>();
        ASSERT_TRUE(edit);
        // Over the row, and high enough for its digits.
        const QRect row = m.SeqLV->visualItemRect(m.SeqLV->Item(0));
        const QPoint middle = m.ReplaysCountEdit->geometry().center();
        EXPECT_NEAR(m.SeqLV->viewport()->mapFrom(m.ReplaysCountEdit->parentWidget(), middle).y(),
                    row.center().y(), 2);
        EXPECT_GE(edit->contentsRect().height(), edit->fontMetrics().height());
        edit->selectAll();
        QTest::keyClicks(edit, QLatin1String(c.typed));
        QTest::keyClick(edit, Qt::Key_Return);
        EXPECT_FALSE(m.ReplaysCountEdit->isVisible()) << c.typed;
        EXPECT_EQ(m.SeqLV->Item(0)->text(2), QLatin1String(c.shown)) << c.typed;
    }
    QTest::mouseDClick(m.SeqLV->viewport(), Qt::LeftButton, {}, SeqRowCentre(m, 0));
    auto* edit = m.ReplaysCountEdit->findChild<QLineEdit*>();
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("2"));
    QTest::keyClick(edit, Qt::Key_Return);
    QTest::mouseClick(m.SeveSeqB, Qt::LeftButton);
    EXPECT_EQ(FileBytes(seq), (a + ";2;1\r\n" + a + ";1;0\r\n").toUtf8());
}

TEST_F(SequenceEditTest, LimitsAndRefusals) {
    TestMain& m = Ready();
    const QString a = SeqWave("a.wv");
    ASSERT_TRUE(m.AddFileToCatalogue(a, false));
    // A new sequence on a path of the catalogue is refused.
    NewSequence(m, a);
    ASSERT_EQ(prompts.Count(), 2);
    EXPECT_EQ(prompts.Last().text,
              QStringLiteral("Загружаемый файл не может быть прочитан или уже находится в каталоге"));
    EXPECT_EQ(prompts.Last().caption, QStringLiteral("Ошибка"));
    EXPECT_EQ(m.FCatalogue.size(), 1u);

    NewSequence(m, seqFiles.filePath("big.seq"));
    SWaveFormFile* sequence = m.ShownSequence();
    ASSERT_TRUE(sequence);
    sequence->Files.assign(1023, SFileInSeq{a, 1, true});
    m.AddFileToSequence(a, -1);
    EXPECT_EQ(sequence->Files.size(), 1024u);
    prompts.Clear();
    prompts.Reply(Torvel::pbOK);
    m.AddFileToSequence(a, -1);
    EXPECT_EQ(sequence->Files.size(), 1024u);
    ASSERT_EQ(prompts.Count(), 1);
    EXPECT_EQ(prompts.Last().text,
              QStringLiteral("Последовательность не может содержать более 1024 файлов."));
    EXPECT_EQ(prompts.Last().caption, QStringLiteral("Внимание"));
    EXPECT_EQ(prompts.Last().icon, Torvel::PromptIcon::Warning);

    // A member a ".seq" line cannot carry is refused, named.
    sequence->Files.clear();
    const QString semicolon = SeqWave("x;y.wv");
    prompts.Clear();
    m.AddFileToSequence(semicolon, -1);
    ASSERT_EQ(prompts.Count(), 1);
    EXPECT_TRUE(prompts.Last().text.contains(semicolon)) << prompts.Last().text.toStdString();
    EXPECT_TRUE(sequence->Files.empty());
    // A file that does not exist is not added, silently.
    m.AddFileToSequence(seqFiles.filePath("none.wv"), -1);
    EXPECT_EQ(prompts.Count(), 1);
    EXPECT_TRUE(sequence->Files.empty());
}

// The members of all the catalogue's sequences are held to what the profile
// list keeps (262144): at the cap the button adds none and says so; a place
// freed takes one again.
TEST_F(SequenceEditTest, TheCataloguesMembersStopAtTheCap) {
    TestMain& m = Ready();
    const QString a = SeqWave("a.wv");
    ASSERT_TRUE(m.AddFileToCatalogue(a, false));
    for (int i = 0; i < 256; ++i) {
        SWaveFormFile e;
        e.Name = QStringLiteral("s%1.seq").arg(i);
        e.Path = QStringLiteral("/kept/") + e.Name;
        e.Type = wftSeq;
        e.Files.assign(1024, SFileInSeq{a, 1, true});
        e.Id = m.FCatalogue.NextEntryId++;
        m.FCatalogue.Entries.push_back(e);
    }
    NewSequence(m, seqFiles.filePath("new.seq"));
    SWaveFormFile* sequence = m.ShownSequence();
    ASSERT_TRUE(sequence);
    ClickRow(m.CatLV, CatRowOf(m, "a.wv"));
    ASSERT_TRUE(m.AddFileToSeqAction->isEnabled());
    prompts.Clear();
    prompts.Reply(Torvel::pbOK);
    QTest::mouseClick(m.AddFileToSeqB, Qt::LeftButton);
    ASSERT_EQ(prompts.Count(), 1);
    EXPECT_EQ(
        prompts.Last().text,
        QStringLiteral("В последовательностях каталога уже 262144 файлов: больше в них добавить нельзя."));
    EXPECT_EQ(prompts.Last().caption, QStringLiteral("Внимание"));
    EXPECT_TRUE(m.ShownSequence()->Files.empty());
    EXPECT_EQ(m.SeqLV->ItemCount(), 0);
    m.FCatalogue.Entries[1].Files.pop_back();
    QTest::mouseClick(m.AddFileToSeqB, Qt::LeftButton);
    EXPECT_EQ(prompts.Count(), 1);
    EXPECT_EQ(m.ShownSequence()->Files.size(), 1u);
    EXPECT_EQ(m.SeqLV->ItemCount(), 1);
}

// The write fails half way (the file-size limit stands in for a full disk):
// the file keeps its old text, the box appears and the mark stays.
TEST_F(SequenceEditTest, AFailedSaveKeepsTheMarkAndTheOldFile) {
    TestMain& m = Ready();
    const QString seq = seqFiles.filePath("f.seq");
    SavedSequence(m, SeqWave("a.wv"), seq, 1);
    const QByteArray saved = FileBytes(seq);
    for (int i = 0; i < 20; ++i)
        QTest::mouseClick(m.AddFileToSeqB, Qt::LeftButton);
    prompts.Clear();
    prompts.Reply(Torvel::pbOK);
    {
        const p9ktest::FileSizeLimit limit(rlim_t(saved.size() + 10));
        ASSERT_TRUE(limit.Set());
        QTest::mouseClick(m.SeveSeqB, Qt::LeftButton);
    }
    ASSERT_EQ(prompts.Count(), 1);
    EXPECT_EQ(prompts.Last().text, QStringLiteral("Не удалось сохранить файл последовательности."));
    EXPECT_EQ(m.SeqSG->GetCaption(), QStringLiteral("Последовательность сигналов (f.seq*)"));
    EXPECT_EQ(FileBytes(seq), saved);

    // The sequence file's folder has gone: saving does nothing, the mark stays.
    QDir(seqFiles.path()).removeRecursively();
    prompts.Clear();
    QTest::mouseClick(m.SeveSeqB, Qt::LeftButton);
    EXPECT_EQ(prompts.Count(), 0);
    EXPECT_EQ(m.SeqSG->GetCaption(), QStringLiteral("Последовательность сигналов (f.seq*)"));
}

TEST_F(SequenceEditTest, InfoTipsShowTheEntryHints) {
    TestMain& m = Ready();
    const QString a = SeqWave("a.wv");
    const QString gone = SeqWave("gone.wv");
    ASSERT_TRUE(m.AddFileToCatalogue(a, false));
    NewSequence(m, seqFiles.filePath("h.seq"));
    SWaveFormFile* sequence = m.ShownSequence();
    ASSERT_TRUE(sequence);
    sequence->Files = {{a, 1, true}, {gone, 1, true}};
    m.ShowSelectedSequence();
    const auto tipAt = [](TKelListView* lv, int row) {
        QToolTip::hideText();
        EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }));
        const QPoint at = lv->visualItemRect(lv->Item(row)).center();
        QHelpEvent help(QEvent::ToolTip, at, lv->viewport()->mapToGlobal(at));
        QApplication::sendEvent(lv->viewport(), &help);
        return p9ktest::ShownToolTipText();
    };
    const QString hint = QStringLiteral("Имя файла: a.wv;\nПуть к файлу: ") + a +
                         QStringLiteral(";\nРазмер: 2;\nЧастота дискретизации: 100000000 Гц;\nМаркеры: -;");
    EXPECT_EQ(tipAt(m.CatLV, CatRowOf(m, "a.wv")), hint);
    EXPECT_EQ(tipAt(m.CatLV, CatRowOf(m, "h.seq")),
              QStringLiteral("Имя файла: h.seq;\nПуть к файлу: ") + seqFiles.filePath("h.seq") + ";");
    EXPECT_EQ(tipAt(m.SeqLV, 0), hint);
    EXPECT_EQ(tipAt(m.SeqLV, 1), QString());
    m.FRestricted = true;
    EXPECT_EQ(tipAt(m.CatLV, CatRowOf(m, "a.wv")), QString());
    EXPECT_EQ(tipAt(m.SeqLV, 0), QString());
}

// Names and comments of files are shown as written: markup in them is not
// obeyed, and an image they name is never read (a FIFO would block the
// window for good).
TEST_F(SequenceEditTest, InfoTipShowsMarkupAsWritten) {
    TestMain& m = Ready();
    p9ktest::FifoRescue fifo(seqFiles.filePath("tipfifo").toStdString());
    ASSERT_TRUE(fifo.Made());
    const QString comment =
        QStringLiteral("<b>x</b> <img src=\"") + QString::fromStdString(fifo.Path()) + QStringLiteral("\">");
    ASSERT_LE(comment.size(), 80) << "the comment must stay one line of the tip";
    const struct {
        const char* name;
        QString comment;
    } cases[] = {
        {"<b>x.wv", comment},
        {"<img src=\"tipfifo\">.wv", QString()},
        {"plain.wv", comment},
    };
    for (const auto& c : cases) {
        const QString name = QString::fromUtf8(c.name);
        SCOPED_TRACE(c.name);
        QFile f(seqFiles.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        QByteArray header = "{TYPE: SMU-WV}";
        if (!c.comment.isEmpty())
            header += "{COMMENT:" + c.comment.toUtf8() + "}";
        f.write(header + "{CLOCK: 100 MHz}{WAVEFORM-9:#wwwwwwww}");
        f.close();
        ASSERT_TRUE(m.AddFileToCatalogue(f.fileName(), false));
        QToolTip::hideText();
        ASSERT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }));
        const QPoint at = m.CatLV->visualItemRect(m.CatLV->Item(CatRowOf(m, name))).center();
        QHelpEvent help(QEvent::ToolTip, at, m.CatLV->viewport()->mapToGlobal(at));
        QApplication::sendEvent(m.CatLV->viewport(), &help);
        QString shown = QStringLiteral("Имя файла: ") + name + QStringLiteral(";\nПуть к файлу: ") +
                        f.fileName() + QLatin1Char(';');
        if (!c.comment.isEmpty())
            shown += QStringLiteral("\nКомментарий: ") + c.comment + QLatin1Char(';');
        shown += QStringLiteral("\nРазмер: 2;\nЧастота дискретизации: 100000000 Гц;\nМаркеры: -;");
        EXPECT_EQ(p9ktest::ShownToolTipText(), shown);
    }
    EXPECT_FALSE(fifo.Done()) << "the tip read the FIFO its text names";
}

} // namespace
