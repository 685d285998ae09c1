// The catalogue page of the main window: adding, replacing, removing, a new
// catalogue, the free-memory label, the missing-member question and files
// dropped on the view (offscreen, prompts answered from a script).
#include "MainFixture.h"

#include "controls/KelListView.h"
#include "theme/KelStylers.h"
#include "core/KelMessageBox.h"
#include "text/NumberText.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMimeData>
#include <QTest>
#include <QUrl>
#include <cerrno>
#include <cstring>

namespace {

// Fixture for the tests of the catalogue page. A test writes its files into a temporary folder,
// hands their paths to the window through AddFileToCatalogue or a drop, and then compares three
// things that have to agree: the entries in FCatalogue, the rows of CatLV and the prompts asked.
// Replies are queued before the call that asks for them, and the prompt count runs on through a
// test unless it is cleared.
class CatalogueTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        ASSERT_TRUE(files.isValid());
        // Expected texts such as "12.5 МГц" and "308 640 972" need a point for decimals and a
        // space between thousands, whatever the system's own settings are.
        Torvel::SetNumberFormat({QLatin1Char('.'), QLatin1Char(' ')});
    }
    void TearDown() override {
        // The number format is not held by the fixture, so it has to be put back here or it would
        // carry over into later tests.
        Torvel::UseSystemNumberFormat();
        MainWindowTest::TearDown();
    }
    // Creates the folders in the name too, so "one/a.wv" works, and replaces a file that is
    // already there. The QFile closes on return, so the bytes are on disk before the caller uses
    // the path. A failed open is recorded as a test failure, but the path is still returned.
    QString Write(const QString& name, const QByteArray& bytes) {
        const QString path = files.filePath(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    // A ".wv" file with n sample bytes at the given clock.
    QString Wave(const QString& name, int n, const char* clock = "100 MHz") {
        // The length in the tag counts the "#" as well, hence n + 1: 4000 sample bytes give
        // WAVEFORM-4001.
        return Write(name, QByteArray("{TYPE: SMU-WV}{CLOCK: ") + clock + "}{WAVEFORM-" +
                               QByteArray::number(n + 1) + ":#" + QByteArray(n, 'w') + "}");
    }
    // Takes the text of every column, so an expected list must name all of them, beginning with
    // the row number, which counts from 1.
    static QStringList Row(TKelListView* lv, int row) {
        QStringList texts;
        for (int c = 0; c < lv->ColumnCount(); ++c)
            texts << lv->Item(row)->text(c);
        return texts;
    }
    // The folder is deleted with the fixture object, after TearDown, so paths stay valid for the
    // whole test.
    QTemporaryDir files;
};

TEST_F(CatalogueTest, AddingShowsRowsAndReAddingReplacesInPlace) {
    TestMain& m = Shown();
    // The sample column counts four bytes to a sample: 4000 bytes show as 1000, the 1000 bytes of
    // b.bin as 250, and the 8 bytes in c.twv as 2.
    const QString a = Wave("a.wv", 4000);
    const QString b = Write("b.bin", QByteArray(1000, 'b'));
    const QString t =
        Write("c.twv", "{TYPE: TWV}{CLOCK: 12.5 MHz}{MARKER LIST 2: 1:1}{WAVEFORM-9:#abcdefgh}");
    for (const QString& p : {a, b, t})
        ASSERT_TRUE(m.AddFileToCatalogue(p, false));
    EXPECT_EQ(prompts.Count(), 0);
    ASSERT_EQ(m.CatLV->ItemCount(), 3);
    EXPECT_EQ(Row(m.CatLV, 0), (QStringList{"1", "a.wv", "WFM", "1000", "100 МГц", "-"}));
    EXPECT_EQ(Row(m.CatLV, 1), (QStringList{"2", "b.bin", "BIN", "250", "-", "-"}));
    EXPECT_EQ(Row(m.CatLV, 2), (QStringList{"3", "c.twv", "TWFM", "2", "12.5 МГц", "M2"}));
    // Copied by value, because adding the file again gives the entry in this place a new Id.
    const int oldId = m.FCatalogue[0].Id;
    EXPECT_EQ(m.CatLV->GroupId(0), oldId);

    // The file changed on disk; adding it again rereads it in its place.
    Wave("a.wv", 8000, "50 MHz");
    ASSERT_TRUE(m.AddFileToCatalogue(a, false));
    EXPECT_EQ(prompts.Count(), 0);
    ASSERT_EQ(m.FCatalogue.size(), 3u);
    ASSERT_EQ(m.CatLV->ItemCount(), 3);
    EXPECT_EQ(Row(m.CatLV, 0), (QStringList{"1", "a.wv", "WFM", "2000", "50 МГц", "-"}));
    EXPECT_NE(m.FCatalogue[0].Id, oldId);
    // The row's group id links it to its entry, so it has to follow the new Id even though the row
    // itself stays where it was.
    EXPECT_EQ(m.CatLV->GroupId(0), m.FCatalogue[0].Id);
    EXPECT_EQ(m.FindCatalogueEntry(2), 2);
    EXPECT_TRUE(m.FCatalogueDirty);
}

TEST_F(CatalogueTest, ReadFailuresShowOneBoxEach) {
    TestMain& m = Shown();
    // none.wv is never written, which gives the system's ENOENT text. In y.wv the tag's 9 less the
    // "#" promises 8 bytes, but only "ab}" follows, which is 3 with the closing brace counted.
    struct Case {
        QString path;
        QString text;
        QString reason; // the system's or the fault's, on a line after the path
    } cases[] = {
        {files.filePath("none.wv"), "Ошибка при чтении файла",
         QLatin1Char('\n') + QString::fromLocal8Bit(std::strerror(ENOENT))},
        {Write("x.wv", "{TYPE: ABC}#}"), "Формат файла не поддерживается прибором", QString()},
        {Write("y.wv", "{WAVEFORM-9:#ab}"), "Ошибка при чтении файла",
         QStringLiteral("\nБлок отсчетов длиннее файла. Длина блока по заголовку, байт: 8; в файле после "
                        "знака \"#\", байт: 3.")}};
    for (const Case& c : cases) {
        // Starts the count afresh, so the counts of 1 below hold for each case alone.
        prompts.Clear();
        prompts.Reply(Torvel::pbOK);
        EXPECT_FALSE(m.AddFileToCatalogue(c.path, false));
        ASSERT_EQ(prompts.Count(), 1);
        // What failed, then the file on a line of its own, then the
        // system's reason or the fault where there is one.
        EXPECT_EQ(prompts.Last().text, c.text + u'\n' + c.path + c.reason);
        EXPECT_EQ(prompts.Last().caption, QStringLiteral("Ошибка"));
        EXPECT_EQ(prompts.Last().icon, Torvel::PromptIcon::Error);
        // With true as the second argument the same failure is still returned, but no box is
        // shown, so the count stays at 1.
        EXPECT_FALSE(m.AddFileToCatalogue(c.path, true));
        EXPECT_EQ(prompts.Count(), 1);
    }
    EXPECT_EQ(m.CatLV->ItemCount(), 0);
}

// The instrument keeps waveforms by file name: a second file of that name
// from another folder would overwrite the first.
TEST_F(CatalogueTest, SameFileNameFromAnotherFolderIsRefused) {
    TestMain& m = Shown();
    const QString first = Wave("one/a.wv", 8);
    const QString second = Wave("two/a.wv", 16);
    ASSERT_TRUE(m.AddFileToCatalogue(first, false));
    prompts.Reply(Torvel::pbOK);
    EXPECT_FALSE(m.AddFileToCatalogue(second, false));
    ASSERT_EQ(prompts.Count(), 1);
    EXPECT_TRUE(prompts.Last().text.contains(first)) << prompts.Last().text.toStdString();
    EXPECT_TRUE(prompts.Last().text.contains(second));
    // The refusal leaves the first entry in place with its own path; the second file does not
    // replace it.
    ASSERT_EQ(m.FCatalogue.size(), 1u);
    EXPECT_EQ(m.FCatalogue[0].Path, first);
    // Another type of the same name is another memory name.
    EXPECT_TRUE(m.AddFileToCatalogue(Write("two/a.seq", ""), false));
}

TEST_F(CatalogueTest, FreeMemoryLabelCountsNoSequences) {
    TestMain& m = Shown();
    const QString label = QStringLiteral("Доступный объем памяти (выборок): ");
    m.FDeviceMemory = 0;
    // Setting the field alone does not redraw the label, so it is refreshed by hand here. Further
    // down, adding the files does it.
    m.UpdateMemoryLabel();
    EXPECT_EQ(m.MemoryLabel->text(), label + "0");
    EXPECT_FALSE(m.LoadCatAction->isEnabled());
    m.FDeviceMemory = 1234567891;
    ASSERT_TRUE(m.AddFileToCatalogue(Wave("a.wv", 4002), false));
    // If the 400 bytes of the sequence were counted, the label would read 308 640 872.
    ASSERT_TRUE(m.AddFileToCatalogue(Write("s.seq", QByteArray(400, ';')), false));
    // floor((1234567891 - 4002) x 0.25) = 308640972
    EXPECT_EQ(m.MemoryLabel->text(), label + "308 640 972");
    EXPECT_TRUE(m.LoadCatAction->isEnabled());
    // Before the first connection the number can be negative.
    m.FDeviceMemory = 0;
    m.UpdateMemoryLabel();
    // -4002 / 4 is -1000.5 and shows as -1 000, where rounding down would give -1 001.
    EXPECT_EQ(m.MemoryLabel->text(), label + "-1 000");
}

TEST_F(CatalogueTest, DeletingKeepsTheSelectionRule) {
    TestMain& m = Shown();
    for (const char* n : {"a.bin", "b.bin", "c.bin", "d.bin"})
        ASSERT_TRUE(m.AddFileToCatalogue(Write(n, "1234"), false));
    // Clears the selection first, so that exactly rows 1 and 2 are deleted.
    m.CatLV->SetItemIndex(-1);
    m.CatLV->SetSelected(1, true);
    m.CatLV->SetSelected(2, true);
    m.DeleteFileActionExecute();
    ASSERT_EQ(m.CatLV->ItemCount(), 2);
    // The rows left are numbered anew: d.bin moves from 4 to 2.
    EXPECT_EQ(Row(m.CatLV, 1), (QStringList{"2", "d.bin", "BIN", "1", "-", "-"}));
    // The selection goes to the row before the first one deleted: 1 - 1 = 0.
    EXPECT_EQ(m.CatLV->ItemIndex(), 0); // first selected row was 1
    m.CatLV->SetItemIndex(-1);
    m.CatLV->SetSelected(0, true);
    m.DeleteFileActionExecute();
    ASSERT_EQ(m.CatLV->ItemCount(), 1);
    // Row 0 was deleted and has no row before it, so the selection stays at 0 instead of going to
    // -1.
    EXPECT_EQ(m.CatLV->ItemIndex(), 0);
    EXPECT_EQ(m.CatLV->Item(0)->text(1), QStringLiteral("d.bin"));
    // Nothing is selected by hand here; the deletion acts on the row that the previous one left
    // selected.
    m.DeleteFileActionExecute();
    EXPECT_EQ(m.CatLV->ItemCount(), 0);
    EXPECT_TRUE(m.FCatalogue.empty());
    EXPECT_FALSE(m.DeleteFileAction->isEnabled());
}

TEST_F(CatalogueTest, NewCatalogueAsksOnlyAboutUnsavedEntries) {
    TestMain& m = Shown();
    ASSERT_TRUE(m.AddFileToCatalogue(Write("a.bin", "1234"), false));
    // Set to false so that the checks below show that Cancel leaves the flag alone and only the
    // confirmed reset raises it.
    m.FClearDeviceMemory = false;
    prompts.Reply(Torvel::pbCancel);
    m.NewCatalogueActionExecute();
    ASSERT_EQ(prompts.Count(), 1);
    EXPECT_EQ(prompts.Last().text, QStringLiteral("Все несохраненные данные будут стерты!\nПродолжить?"));
    EXPECT_EQ(prompts.Last().caption, QStringLiteral("Внимание"));
    EXPECT_EQ(m.CatLV->ItemCount(), 1);
    EXPECT_FALSE(m.FClearDeviceMemory);
    prompts.Reply(Torvel::pbOK);
    m.NewCatalogueActionExecute();
    EXPECT_EQ(m.CatLV->ItemCount(), 0);
    EXPECT_TRUE(m.FCatalogue.empty());
    EXPECT_TRUE(m.FClearDeviceMemory);
    EXPECT_FALSE(m.NewCatAction->isEnabled());
    // Unmodified: no question.
    ASSERT_TRUE(m.AddFileToCatalogue(Write("b.bin", "1234"), false));
    // Clears the mark that adding the file has just set, so the entry counts as saved without a
    // save being run.
    m.FCatalogueDirty = false;
    m.NewCatalogueActionExecute();
    // Still the two questions from above, so this reset asked nothing.
    EXPECT_EQ(prompts.Count(), 2);
    EXPECT_TRUE(m.FCatalogue.empty());
}

TEST_F(CatalogueTest, MissingSequenceMembersAreOffered) {
    TestMain& m = Shown();
    QByteArray seq;
    QString list;
    // Twelve members, one more than the question lists: m00.bin to m10.bin are named and m11.bin
    // falls under the "..." line. All twelve are written to disk, so answering Yes can add them.
    for (int i = 0; i < 12; ++i) {
        const QString name = QStringLiteral("m%1.bin").arg(i, 2, 10, QLatin1Char('0'));
        Write(name, "1234");
        seq += name.toLatin1() + ";1;1\r\n";
        if (i < 11)
            list += name + "\n";
    }
    list += "...\n";
    prompts.Reply(Torvel::pbYes);
    ASSERT_TRUE(m.AddFileToCatalogue(Write("set.seq", seq), false));
    ASSERT_EQ(prompts.Count(), 1);
    EXPECT_EQ(
        prompts.Last().text,
        QStringLiteral("Некоторые файлы, содержащиеся в последовательностях, отсутствуют в каталоге:\n\n") +
            list + QStringLiteral("\nДобавить файлы в каталог?"));
    EXPECT_EQ(prompts.Last().caption, QStringLiteral("Подтверждение загрузки файлов"));
    // The sequence itself and its twelve members.
    EXPECT_EQ(m.CatLV->ItemCount(), 13);
    EXPECT_EQ(m.CatLV->Item(0)->text(3), QStringLiteral("-"));
    // All members present: nothing asked.
    ASSERT_TRUE(m.AddFileToCatalogue(files.filePath("set.seq"), false));
    EXPECT_EQ(prompts.Count(), 1);
}

TEST_F(CatalogueTest, PopupMenuItemsInOrder) {
    TestMain& m = Shown();
    QStringList items;
    // Separators are turned into "-", so the comparison also fixes where the groups are divided.
    for (QAction* a : m.CatPopup->actions())
        items << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(items, (QStringList{"Новый каталог", "Открыть каталог", "Сохранить каталог",
                                  "Загрузить каталог в прибор", "-", "Новая последовательность", "-",
                                  "Добавить файл", "Редактировать", "Удалить файл"}));
    EXPECT_EQ(m.AddFileAction->shortcut(), QKeySequence(Qt::Key_Insert));
    EXPECT_EQ(m.DeleteFileAction->shortcut(), QKeySequence(Qt::Key_Delete));
    EXPECT_EQ(m.AddFileAction->toolTip(), QStringLiteral("Добавить файл в каталог"));
}

// Two files dragged from outside the program and dropped on the view.
TEST_F(CatalogueTest, DroppedFilesBecomeRows) {
    TestMain& m = Shown();
    m.CatLV->setEnabled(true);
    const QString a = Wave("a.wv", 40);
    const QString b = Write("b.bin", "12345678");
    const QString skipped = Write("c.txt", "x");
    QMimeData mime;
    // The unsupported c.txt stands between the two good files, to show that it is passed over
    // without ending the drop.
    mime.setUrls({QUrl::fromLocalFile(a), QUrl::fromLocalFile(skipped), QUrl::fromLocalFile(b)});
    // The events go to the viewport, since that is the widget on which a Qt scroll area receives
    // its drags and drops.
    QWidget* viewport = m.CatLV->viewport();
    const QPointF at(20, 20);
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &drop);
    EXPECT_TRUE(drop.isAccepted());
    ASSERT_EQ(m.CatLV->ItemCount(), 2);
    EXPECT_EQ(m.CatLV->Item(0)->text(1), QStringLiteral("a.wv"));
    EXPECT_EQ(m.CatLV->Item(1)->text(1), QStringLiteral("b.bin"));
    // A missing file first ends the drop.
    QMimeData second;
    second.setUrls(
        {QUrl::fromLocalFile(files.filePath("gone.bin")), QUrl::fromLocalFile(Write("d.bin", "1"))});
    QDropEvent drop2(at, Qt::CopyAction, &second, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &drop2);
    // d.bin exists and has an accepted extension, so an unchanged count shows that the files after
    // the missing one were not tried.
    EXPECT_EQ(m.CatLV->ItemCount(), 2);
    // Covers both drops: neither the skipped type nor the missing file brings up a box.
    EXPECT_EQ(prompts.Count(), 0);
}

} // namespace
