// Catalogue files (".ctlg") from the catalogue page: saving, opening in
// place and adding, dropped catalogue files, and their failures (offscreen,
// prompts answered from a script).
#include "FifoRescue.h"
#include "MainFixture.h"
#include "TextFit.h"

#include "buttons/KelButton.h"
#include "controls/KelGroupBox.h"
#include "controls/KelListView.h"
#include "core/Translate.h"
#include "text/NumberText.h"
#include "waveforms/CatalogueFile.h"

#include <QAction>
#include <QComboBox>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QPushButton>
#include <QTranslator>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>
#include <cerrno>
#include <cstring>
#include <functional>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class CatalogueFileUiTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        ASSERT_TRUE(ctlgFiles.isValid());
        savedCurrent = QDir::currentPath();
    }
    void TearDown() override {
        QDir::setCurrent(savedCurrent);
        MainWindowTest::TearDown();
    }
    QString Put(const QString& name, const QByteArray& bytes) {
        const QString path = ctlgFiles.filePath(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    QString Wv(const QString& name) { return Put(name, "{TYPE: SMU-WV}{WAVEFORM-5:#abcd}"); }
    // The add-file dialog as the default prompt handler makes it for the
    // request the add button sends, shown.
    void OpenAddFileDialog(TestMain& m, std::unique_ptr<QFileDialog>& dialog) {
        prompts.ReplyFile(QString());
        QTest::mouseClick(m.AddFileB, Qt::LeftButton);
        ASSERT_EQ(prompts.Count(), 1);
        Torvel::PromptRequest request = prompts.Last();
        request.parent = &m;
        dialog = Torvel::MakeFileDialog(request);
        dialog->setOption(QFileDialog::DontUseNativeDialog);
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    }
    TestMain& Ready() {
        TestMain& m = Shown();
        m.FControlsDisabled = false;
        m.FRestricted = false;
        m.UpdateCataloguePanel();
        return m;
    }
    static QStringList Paths(TestMain& m) {
        QStringList paths;
        for (const SWaveFormFile& e : m.FCatalogue.Entries)
            paths << e.Path;
        return paths;
    }
    static QByteArray Bytes(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    void Open(TestMain& m, const QString& path, bool replace) {
        prompts.ReplyFile(path);
        (replace ? m.OpenCatAction : m.OpenCatAndAddAction)->trigger();
    }
    // Entries standing for a catalogue filled without reading a file: count
    // of the type, a sequence holding `members` times the file member.
    // The entries' names are made once for the whole suite and shared: the
    // full catalogues of the cap tests would otherwise make 200000 strings
    // a row.
    static void Kept(TestMain& m, int count, int type, int members = 0, const QString& member = QString()) {
        static std::vector<SWaveFormFile> named;
        m.FCatalogue.Entries.reserve(m.FCatalogue.size() + size_t(count));
        for (int i = 0; i < count; ++i) {
            const int id = m.FCatalogue.NextEntryId++;
            while (named.size() <= size_t(id)) {
                SWaveFormFile e;
                e.Name = QStringLiteral("k%1").arg(named.size());
                e.Path = QStringLiteral("/kept/") + e.Name;
                named.push_back(std::move(e));
            }
            SWaveFormFile e = named[size_t(id)];
            e.Id = id;
            e.Type = type;
            e.Files.assign(size_t(members), SFileInSeq{member, 1, true});
            m.FCatalogue.Entries.push_back(std::move(e));
        }
    }
    // The dialogs and boxes a way of adding showed: how many, each answered
    // from the script, and the last box's text (empty: no box).
    void ExpectPrompts(int count, const QString& box) {
        EXPECT_EQ(prompts.Count(), count);
        EXPECT_EQ(prompts.Unanswered(), 0);
        if (!box.isEmpty()) {
            EXPECT_EQ(prompts.Last().text, box);
        }
    }
    // Files dropped on the catalogue from outside the program.
    static void Drop(TestMain& m, const QStringList& paths) {
        QMimeData mime;
        QList<QUrl> urls;
        for (const QString& path : paths)
            urls << QUrl::fromLocalFile(path);
        mime.setUrls(urls);
        m.CatLV->setEnabled(true);
        QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(m.CatLV->viewport(), &enter);
        QDropEvent event(QPointF(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(m.CatLV->viewport(), &event);
    }
    QTemporaryDir ctlgFiles;
    QString savedCurrent;
};

TEST_F(CatalogueFileUiTest, LineEndsDoNotMatterAndTheNameShowsInTheCaption) {
    const QString a = Wv("w/a.wv"), b = Wv("w/b.wv");
    const QByteArray texts[] = {"w/a.wv\nw/b.wv\n", "w/a.wv\r\nw/b.wv\r\n", "\n\nw/a.wv\n\r\n\nw/b.wv",
                                "w/a.wv\r\nw/b.wv"};
    for (const QByteArray& text : texts) {
        TestMain& m = Ready();
        const QString ctlg = Put("x.ctlg", text);
        Open(m, ctlg, true);
        EXPECT_EQ(Paths(m), (QStringList{a, b})) << text.toStdString();
        EXPECT_EQ(m.CatLV->ItemCount(), 2);
        EXPECT_EQ(m.CatListSG->GetCaption(), QStringLiteral("Каталог сигналов (x.ctlg)"));
        EXPECT_TRUE(m.FCatalogueDirty);
        EXPECT_EQ(prompts.Unanswered(), 0);
        EXPECT_EQ(prompts.Count(), 1) << prompts.Last().text.toStdString();
        prompts.Clear();
    }
}

TEST_F(CatalogueFileUiTest, SavingWritesInsertionOrderAndBareNamesStayBare) {
    TestMain& m = Ready();
    ASSERT_TRUE(QDir(ctlgFiles.path()).mkpath("cur"));
    QDir::setCurrent(ctlgFiles.filePath("cur"));
    Wv("cur/a.wv");
    Wv("a.wv"); // beside the catalogue file too: the current folder wins
    const QString z = Wv("z.wv");
    Open(m, Put("in.ctlg", "a.wv\r\n"), true);
    ASSERT_EQ(Paths(m), QStringList{"a.wv"});
    ASSERT_TRUE(m.AddFileToCatalogue(z, false));
    const QString c = Wv("w/c.wv");
    ASSERT_TRUE(m.AddFileToCatalogue(c, false));
    m.CatLV->ColClick(1); // sorted by name, descending or ascending
    m.CatLV->ColClick(1);
    EXPECT_EQ(m.CatListSG->GetCaption(), QStringLiteral("Каталог сигналов (in.ctlg*)"));
    const QString out = ctlgFiles.filePath("out.ctlg");
    prompts.ReplyFile(out);
    m.SaveCatAction->trigger();
    // The dialog names the file a name typed without suffix replaces.
    EXPECT_EQ(prompts.Last().defaultSuffixes, QStringList{QStringLiteral("ctlg")});
    EXPECT_EQ(Bytes(out), ("a.wv\r\n" + z + "\r\n" + c + "\r\n").toUtf8());
    EXPECT_FALSE(m.FCatalogueDirty);
    EXPECT_EQ(m.CatListSG->GetCaption(), QStringLiteral("Каталог сигналов (in.ctlg)"));
}

TEST_F(CatalogueFileUiTest, AddingReportsKnownFilesOnceAndNamesTwiceGiveOneEntry) {
    TestMain& m = Ready();
    const QString a = Wv("a.wv"), b = Wv("b.wv"), c = Wv("c.wv");
    ASSERT_TRUE(m.AddFileToCatalogue(a, false));
    prompts.ReplyFile(Put("add.ctlg", (a + "\n" + b + "\n" + c + "\n" + b + "\n").toUtf8()))
        .Reply(Torvel::pbOK);
    m.OpenCatAndAddAction->trigger();
    EXPECT_EQ(Paths(m), (QStringList{a, b, c}));
    EXPECT_EQ(m.CatLV->ItemCount(), 3);
    ASSERT_EQ(prompts.Count(), 2); // the dialog, one box, naming the last file refused
    EXPECT_EQ(prompts.Last().text, QStringLiteral("Файл уже находится в каталоге\n") + b);
    EXPECT_EQ(prompts.Last().caption, QStringLiteral("Ошибка"));
    EXPECT_EQ(prompts.Last().icon, Torvel::PromptIcon::Error);
    // Adding keeps the catalogue's name: none yet.
    EXPECT_EQ(m.CatListSG->GetCaption(), QStringLiteral("Каталог сигналов"));
}

TEST_F(CatalogueFileUiTest, ReplacingWithMissingFilesAndUnreadableCatalogues) {
    TestMain& m = Ready();
    const QString a = Wv("a.wv");
    ASSERT_TRUE(m.AddFileToCatalogue(a, false));
    m.FCatalogueDirty = false;
    prompts.ReplyFile(Put("x.ctlg", "gone1.wv\r\n/nowhere/gone2.wv\r\n")).Reply(Torvel::pbOK);
    m.OpenCatAction->trigger();
    EXPECT_TRUE(m.FCatalogue.empty());
    EXPECT_EQ(m.CatLV->ItemCount(), 0);
    ASSERT_EQ(prompts.Count(), 2);
    // The box names the file it could not read (the last one) and why.
    EXPECT_EQ(prompts.Last().text, QStringLiteral("Ошибка при чтении файла\n/nowhere/gone2.wv\n") +
                                       QString::fromLocal8Bit(std::strerror(ENOENT)));
    EXPECT_EQ(m.CatListSG->GetCaption(), QStringLiteral("Каталог сигналов (x.ctlg)"));

    // A catalogue file that cannot be opened changes nothing.
    ASSERT_TRUE(m.AddFileToCatalogue(a, false));
    m.FCatalogueDirty = false;
    prompts.Clear();
    prompts.ReplyFile(ctlgFiles.filePath("none.ctlg")).Reply(Torvel::pbOK);
    m.OpenCatAction->trigger();
    ASSERT_EQ(prompts.Count(), 2);
    EXPECT_EQ(prompts.Last().text, QStringLiteral("Не удалось открыть файл каталога.\n") +
                                       QString::fromLocal8Bit(std::strerror(ENOENT)) + QStringLiteral(": ") +
                                       ctlgFiles.filePath("none.ctlg"));
    EXPECT_EQ(Paths(m), QStringList{a});
    EXPECT_FALSE(m.FCatalogueDirty);
    EXPECT_EQ(m.CatListSG->GetCaption(), QStringLiteral("Каталог сигналов (x.ctlg*)"));
}

// A line naming no file can be any text up to the catalogue file's cap: the
// box shows 40 characters of it, cut with "…", so that it stays within the
// screen.
TEST_F(CatalogueFileUiTest, ALongLineNamingNoFileIsShownCut) {
    const QString why = QString::fromLocal8Bit(std::strerror(ENOENT));
    const QString forty(40, QLatin1Char('b'));
    const struct {
        QByteArray line;
        QString shown;
    } cases[] = {
        {QByteArray(40, 'b'), forty},
        {QByteArray(41, 'b'), forty + QStringLiteral("…")},
        {QByteArray(100000, 'b'), forty + QStringLiteral("…")},
        {QByteArray(4190000, 'b'), forty + QStringLiteral("…")},
        // Code page 1251: one byte a letter.
        {QByteArray(30, 'x') + QByteArray(20, '\xe6'),
         QString(30, QLatin1Char('x')) + QString(10, QChar(0x436)) + QStringLiteral("…")},
    };
    TestMain& m = Ready();
    for (const auto& c : cases) {
        prompts.Clear();
        prompts.ReplyFile(Put(QStringLiteral("long.ctlg"), c.line + "\r\n"));
        m.OpenCatAction->trigger();
        ASSERT_EQ(prompts.Count(), 2);
        EXPECT_EQ(prompts.Last().text,
                  QStringLiteral("Ошибка при чтении файла\n") + c.shown + QLatin1Char('\n') + why)
            << c.line.size();
        EXPECT_TRUE(m.FCatalogue.empty());
    }
}

// A FIFO named as a catalogue or as an entry (of a catalogue, a profile or a
// sequence, all added the same way) is refused at once: opening it would wait
// for a writer for ever and freeze the window. The box says it is no regular
// file.
TEST_F(CatalogueFileUiTest, AFifoIsRefusedWithoutFreezingTheWindow) {
    TestMain& m = Ready();
    const QString a = Wv("a.wv");
    ASSERT_TRUE(m.AddFileToCatalogue(a, false));
    m.FCatalogueDirty = false;
    {
        p9ktest::FifoRescue fifo(ctlgFiles.filePath(QStringLiteral("fifo.ctlg")).toStdString());
        ASSERT_TRUE(fifo.Made());
        prompts.Clear();
        prompts.ReplyFile(QString::fromStdString(fifo.Path())).Reply(Torvel::pbOK);
        m.OpenCatAction->trigger();
        EXPECT_FALSE(fifo.Done()) << "the catalogue's open blocked";
        EXPECT_EQ(prompts.Last().text,
                  QStringLiteral("Не удалось открыть файл каталога.\nЭто не обычный файл: ") +
                      QString::fromStdString(fifo.Path()));
        EXPECT_EQ(Paths(m), QStringList{a});
    }
    for (const char* name : {"fifo.wv", "fifo.seq", "fifo.bin"}) {
        SCOPED_TRACE(name);
        p9ktest::FifoRescue fifo(ctlgFiles.filePath(QLatin1String(name)).toStdString());
        ASSERT_TRUE(fifo.Made());
        prompts.Clear();
        EXPECT_FALSE(m.AddFileToCatalogue(QString::fromStdString(fifo.Path()), false));
        EXPECT_FALSE(fifo.Done()) << "the entry's open blocked";
        EXPECT_EQ(prompts.Last().text, QStringLiteral("Ошибка при чтении файла\n") +
                                           QString::fromStdString(fifo.Path()) +
                                           QStringLiteral("\nЭто не обычный файл"));
        EXPECT_EQ(Paths(m), QStringList{a});
    }
}

// A FIFO or a device chosen with "+", or named by a catalogue file, is
// refused with a box that names it and says it is no regular file; "+" had
// passed over it without a word.
TEST_F(CatalogueFileUiTest, AFifoOrADeviceIsRefusedAsNoRegularFile) {
    TestMain& m = Ready();
    const QString a = Wv("a.wv");
    ASSERT_TRUE(m.AddFileToCatalogue(a, false));
    m.FCatalogueDirty = false;
    p9ktest::FifoRescue fifo(ctlgFiles.filePath(QStringLiteral("fifo.wv")).toStdString());
    ASSERT_TRUE(fifo.Made());
    const QString zero = ctlgFiles.filePath(QStringLiteral("zero.wv"));
    ASSERT_EQ(::symlink("/dev/zero", QFile::encodeName(zero).constData()), 0);
    const auto expected = [](const QString& entry) {
        return QStringLiteral("Ошибка при чтении файла\n") + entry + QStringLiteral("\nЭто не обычный файл");
    };
    for (const QString& entry : {QString::fromStdString(fifo.Path()), zero}) {
        SCOPED_TRACE(entry.toStdString());
        prompts.Clear();
        prompts.ReplyFile(entry).Reply(Torvel::pbOK);
        m.AddFileAction->trigger();
        ASSERT_EQ(prompts.Count(), 2);
        EXPECT_EQ(prompts.Last().text, expected(entry));
        EXPECT_EQ(prompts.Last().caption, QStringLiteral("Ошибка"));
        prompts.Clear();
        prompts.ReplyFile(Put(QStringLiteral("add.ctlg"), QFile::encodeName(entry) + "\r\n"))
            .Reply(Torvel::pbOK);
        m.OpenCatAndAddAction->trigger();
        ASSERT_EQ(prompts.Count(), 2);
        EXPECT_EQ(prompts.Last().text, expected(entry));
        EXPECT_EQ(Paths(m), QStringList{a});
    }
    EXPECT_FALSE(fifo.Done()) << "an open blocked";
}

// A catalogue file larger than a catalogue can be (1024 entries of the
// longest path) is refused by its size with its message and its name, and
// an entry whose header or sequence is over its cap as unreadable: nothing
// of either is taken, and a sparse terabyte is never read.
TEST_F(CatalogueFileUiTest, FilesOverTheirCapsAreRefusedUnread) {
    TestMain& m = Ready();
    const QString a = Wv("a.wv");
    ASSERT_TRUE(m.AddFileToCatalogue(a, false));
    m.FCatalogueDirty = false;
    const auto sparse = [&](const QString& name, const QByteArray& opening) {
        const QString path = Put(name, opening);
        EXPECT_EQ(::truncate(QFile::encodeName(path).constData(), 1LL << 40), 0);
        return path;
    };
    const QString huge = sparse(QStringLiteral("huge.ctlg"), a.toUtf8() + "\r\n");
    prompts.ReplyFile(huge).Reply(Torvel::pbOK);
    m.OpenCatAction->trigger();
    // The caps: 1024 entries of the longest path; 1024 members of it with
    // their counts; a header of 1 MiB, its '#' and the most samples an
    // entry holds.
    const auto larger = [](const QString& file, long long cap) {
        return QStringLiteral("Файл \"%1\" больше %2 байт и не будет прочитан.").arg(file).arg(cap);
    };
    EXPECT_EQ(prompts.Last().text,
              QStringLiteral("Не удалось открыть файл каталога.\n") + larger(huge, 4194304));
    EXPECT_EQ(Paths(m), QStringList{a});
    EXPECT_FALSE(m.FCatalogueDirty);
    QByteArray members;
    for (int i = 0; i < 1025; ++i)
        members += QFile::encodeName(a) + ";1;1\r\n";
    const QString entries[] = {
        sparse(QStringLiteral("huge.seq"), "a.wv;1;1\r\n"),
        Put(QStringLiteral("long.seq"), members),
        sparse(QStringLiteral("huge.wv"), "{TYPE: SMU-WV, 0}"),
        Put(QStringLiteral("long.wv"), "{TYPE: SMU-WV, 0}" + QByteArray(1 << 20, 'x')),
    };
    // A file larger than any of its kind says so with the cap of its kind;
    // one whose contents are over a cap says which.
    const QString reasons[] = {
        QLatin1Char('\n') + larger(entries[0], 4227072),
        QStringLiteral("\nВ последовательности больше 1024 файлов."),
        QLatin1Char('\n') + larger(entries[2], 2148532224LL),
        QStringLiteral("\nЗаголовок файла (все, что до знака \"#\") длиннее 1048576 байт."),
    };
    for (size_t i = 0; i < std::size(entries); ++i) {
        const QString& entry = entries[i];
        SCOPED_TRACE(entry.toStdString());
        prompts.Clear();
        EXPECT_FALSE(m.AddFileToCatalogue(entry, false));
        EXPECT_EQ(prompts.Last().text, QStringLiteral("Ошибка при чтении файла\n") + entry + reasons[i]);
        EXPECT_EQ(Paths(m), QStringList{a});
    }
}

TEST_F(CatalogueFileUiTest, ReplacingAChangedCatalogueAsksFirstAlsoWhenDropped) {
    TestMain& m = Ready();
    const QString a = Wv("a.wv"), b = Wv("b.wv");
    ASSERT_TRUE(m.AddFileToCatalogue(a, false));
    const QString ctlg = Put("d.ctlg", b.toUtf8());
    // Open: Cancel keeps the catalogue.
    prompts.ReplyFile(ctlg).Reply(Torvel::pbCancel);
    m.OpenCatAction->trigger();
    ASSERT_EQ(prompts.Count(), 2);
    EXPECT_EQ(prompts.Last().text, QStringLiteral("Все несохраненные данные будут стерты!\nПродолжить?"));
    EXPECT_EQ(prompts.Last().caption, QStringLiteral("Внимание"));
    EXPECT_EQ(Paths(m), QStringList{a});
    // Dropped from outside: the same question.
    m.CatLV->setEnabled(true);
    prompts.Clear();
    prompts.Reply(Torvel::pbCancel);
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(ctlg)});
    const auto dropIt = [&] {
        QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(m.CatLV->viewport(), &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(m.CatLV->viewport(), &drop);
    };
    dropIt();
    ASSERT_EQ(prompts.Count(), 1);
    EXPECT_EQ(prompts.Last().text, QStringLiteral("Все несохраненные данные будут стерты!\nПродолжить?"));
    EXPECT_EQ(Paths(m), QStringList{a});
    prompts.Clear();
    prompts.Reply(Torvel::pbOK);
    dropIt();
    EXPECT_EQ(prompts.Count(), 1);
    EXPECT_EQ(Paths(m), QStringList{b});
    EXPECT_EQ(m.CatListSG->GetCaption(), QStringLiteral("Каталог сигналов (d.ctlg)"));
}

TEST_F(CatalogueFileUiTest, AFailedSaveKeepsTheMark) {
    TestMain& m = Ready();
    const QString a = Wv("a.wv");
    ASSERT_TRUE(m.AddFileToCatalogue(a, false));
    prompts.ReplyFile(ctlgFiles.filePath("gone/out.ctlg")).Reply(Torvel::pbOK);
    m.SaveCatAction->trigger();
    ASSERT_EQ(prompts.Count(), 2);
    // The message names the folder that is missing and why.
    EXPECT_EQ(prompts.Last().text, QStringLiteral("Не удалось сохранить файл каталога.\n") +
                                       QString::fromLocal8Bit(std::strerror(ENOENT)) + QStringLiteral(": ") +
                                       ctlgFiles.filePath("gone"));
    EXPECT_TRUE(m.FCatalogueDirty);
    // A path code page 1251 cannot hold: the box names it, nothing is written.
    const QString foreign = Wv(QString::fromUtf8("日本.wv"));
    ASSERT_TRUE(m.AddFileToCatalogue(foreign, false));
    prompts.Clear();
    prompts.ReplyFile(ctlgFiles.filePath("out.ctlg")).Reply(Torvel::pbOK);
    m.SaveCatAction->trigger();
    ASSERT_EQ(prompts.Count(), 2);
    EXPECT_TRUE(prompts.Last().text.startsWith(QStringLiteral("Не удалось сохранить файл каталога.")));
    EXPECT_TRUE(prompts.Last().text.contains(foreign)) << prompts.Last().text.toStdString();
    EXPECT_FALSE(QFileInfo::exists(ctlgFiles.filePath("out.ctlg")));
    EXPECT_TRUE(m.FCatalogueDirty);
}

} // namespace

// Many files go in at a cost each that does not grow with the catalogue:
// the memory names made for the look-ups (by path and by the name the
// instrument stores under) grow with the files, not with their square. So
// for a catalogue file, a profile's files and a drop of many; a file named
// twice gives one entry.
TEST_F(CatalogueFileUiTest, ManyFilesCostEachTheSame) {
    constexpr int n = 1000;
    QStringList files;
    for (int i = 0; i < n; ++i)
        files << Wv(QStringLiteral("w/f%1.wv").arg(i));
    const QString twice = files.join(QLatin1Char('\n')) + QLatin1Char('\n') + files.join(QLatin1Char('\n'));
    const auto profile = [&](const QStringList& paths) {
        SProfile p;
        for (const QString& path : paths)
            p.CatFiles.push_back(sCatFile{path, 2, {}});
        return p;
    };
    const auto open = [&](TestMain& m, const QString& name, const QString& text) {
        prompts.ReplyFile(Put(name, text.toUtf8())).Reply(Torvel::pbOK);
        m.OpenCatAction->trigger();
    };
    const auto drop = [](TestMain& m, const QStringList& paths) { Drop(m, paths); };
    const struct {
        const char* name;
        std::function<void(TestMain&)> add;
        int prompts; // the file dialog and the boxes
        QString box; // the last box's text
    } rows[] = {
        {"a catalogue file of distinct names",
         [&](TestMain& m) { open(m, "d.ctlg", files.join(QLatin1Char('\n'))); }, 1, QString()},
        {"a catalogue file naming each twice", [&](TestMain& m) { open(m, "t.ctlg", twice); }, 2,
         QStringLiteral("Файл уже находится в каталоге\n") + files.last()},
        {"a profile's files", [&](TestMain& m) { m.ApplyProfileSettings(profile(files)); }, 0, QString()},
        {"a profile naming each twice", [&](TestMain& m) { m.ApplyProfileSettings(profile(files + files)); },
         0, QString()},
        {"a drop of the files", [&](TestMain& m) { drop(m, files); }, 0, QString()},
        {"a drop of each twice", [&](TestMain& m) { drop(m, files + files); }, 0, QString()},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TestMain& m = Ready();
        prompts.Clear();
        const long long before = WaveMemoryNamesMade();
        row.add(m);
        const long long made = WaveMemoryNamesMade() - before;
        EXPECT_LT(made, 10LL * n);
        EXPECT_EQ(Paths(m), files);
        EXPECT_EQ(m.CatLV->ItemCount(), n);
        ASSERT_EQ(prompts.Count(), row.prompts);
        if (!row.box.isEmpty()) {
            EXPECT_EQ(prompts.Last().text, row.box);
        }
    }
}

// A catalogue file naming more files than the program keeps in its profile
// list (100000) is refused before any is read, the file named and the
// catalogue as it was; adding counts the entries already in it.
TEST_F(CatalogueFileUiTest, ACatalogueFileOverTheEntryCapIsRefused) {
    constexpr int cap = 100000;
    const QString a = Wv("a.wv");
    // Lines naming one missing file, or each a file of its own.
    const auto lines = [&](const QString& name, int count, bool distinct = false) {
        QByteArray text;
        for (int i = 0; i < count; ++i)
            text += (distinct ? "gone" + QByteArray::number(i) : QByteArray("gone")) + ".wv\r\n";
        return Put(name, text);
    };
    const QString over = lines("over.ctlg", cap + 1), full = lines("full.ctlg", cap);
    const QString fullDistinct = lines("distinct.ctlg", cap, true);
    const struct {
        const char* name;
        QString file;
        bool replace;
        QString box;
    } rows[] = {
        {"one more than the cap", over, true,
         QStringLiteral("Не удалось открыть файл каталога.\nВ файле \"%1\" больше 100000 файлов.").arg(over)},
        {"the cap added to one entry", fullDistinct, false,
         QStringLiteral(
             "Не удалось открыть файл каталога.\nВ файле \"%1\" больше 99999 файлов: столько можно "
             "добавить к каталогу.")
             .arg(fullDistinct)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TestMain& m = Ready();
        ASSERT_TRUE(m.AddFileToCatalogue(a, false));
        m.FCatalogueDirty = false;
        const QString caption = m.CatListSG->GetCaption();
        prompts.Clear();
        prompts.ReplyFile(row.file).Reply(Torvel::pbOK);
        (row.replace ? m.OpenCatAction : m.OpenCatAndAddAction)->trigger();
        ASSERT_EQ(prompts.Count(), 2);
        EXPECT_EQ(prompts.Last().text, row.box);
        EXPECT_EQ(prompts.Last().caption, QStringLiteral("Ошибка"));
        EXPECT_EQ(Paths(m), QStringList{a});
        EXPECT_EQ(m.CatLV->ItemCount(), 1);
        EXPECT_FALSE(m.FCatalogueDirty);
        EXPECT_EQ(m.CatListSG->GetCaption(), caption);
    }
    // The cap itself is read: each line is tried (here none is there).
    TestMain& m = Ready();
    prompts.Clear();
    prompts.ReplyFile(full).Reply(Torvel::pbOK);
    m.OpenCatAction->trigger();
    ASSERT_EQ(prompts.Count(), 2);
    EXPECT_TRUE(prompts.Last().text.startsWith(QStringLiteral("Ошибка при чтении файла\ngone.wv\n")))
        << prompts.Last().text.toStdString();
    EXPECT_TRUE(m.FCatalogue.empty());
    EXPECT_EQ(m.CatListSG->GetCaption(), QStringLiteral("Каталог сигналов (full.ctlg)"));
}

// The catalogue holds no more files than the profile list keeps with the
// settings (100000): at the cap, or one short of it, every way of adding
// refuses what would pass it before any file is read, with a box saying so,
// and the catalogue stays as it was. The cap itself is reached.
TEST_F(CatalogueFileUiTest, EveryWayOfAddingStopsAtTheEntryCap) {
    constexpr int cap = 100000;
    const QString a = Wv("a.wv"), b = Wv("b.wv"), m1 = Wv("m1.wv"), m2 = Wv("m2.wv");
    const QString seq = Put("s.seq", QFile::encodeName(m1) + ";1;1\r\n" + QFile::encodeName(m2) + ";1;1\r\n");
    const QString ctlg = Put("one.ctlg", QFile::encodeName(a) + "\r\n");
    // The files chosen in the add-file dialog, then the boxes answered.
    const auto choose = [&](TestMain& m, const QStringList& files,
                            std::initializer_list<int> answers = {Torvel::pbOK}) {
        prompts.ReplyWith([files](const Torvel::PromptRequest&) {
            Torvel::PromptReply r;
            r.result = 1;
            r.files = files;
            return r;
        });
        for (int answer : answers)
            prompts.Reply(answer);
        QTest::mouseClick(m.AddFileB, Qt::LeftButton);
    };
    const auto drop = [&](TestMain& m, const QStringList& files) {
        prompts.Reply(Torvel::pbOK);
        Drop(m, files);
    };
    const QString full = QStringLiteral("В каталоге уже 100000 файлов: больше в него добавить нельзя.");
    const QString files = QStringLiteral("Файлы не добавлены в каталог.\n");
    const struct {
        const char* name;
        int room;
        std::function<void(TestMain&)> add;
        QString box; // empty: no box
        int added;   // entries taken
        int prompts; // dialogs and boxes
    } rows[] = {
        {"\"+\" and one file", 0, [&](TestMain& m) { choose(m, {a}); },
         QStringLiteral("Файл \"%1\" не добавлен в каталог.\n").arg(a) + full, 0, 2},
        {"\"+\" and two files", 0,
         [&](TestMain& m) {
             choose(m, {a, b});
         },
         files + full, 0, 2},
        {"\"+\" and two files, room for one", 1,
         [&](TestMain& m) {
             choose(m, {a, b});
         },
         files + QStringLiteral("Файлов больше 1: столько можно добавить к каталогу."), 0, 2},
        {"a drop of one file", 0, [&](TestMain& m) { drop(m, {a}); },
         QStringLiteral("Файл \"%1\" не добавлен в каталог.\n").arg(a) + full, 0, 1},
        {"a drop of two files, room for one", 1,
         [&](TestMain& m) {
             drop(m, {a, b});
         },
         files + QStringLiteral("Файлов больше 1: столько можно добавить к каталогу."), 0, 1},
        {"a catalogue file of one added", 0,
         [&](TestMain& m) {
             prompts.ReplyFile(ctlg).Reply(Torvel::pbOK);
             m.OpenCatAndAddAction->trigger();
         },
         QStringLiteral("Не удалось открыть файл каталога.\n") + full, 0, 2},
        {"a new sequence", 0,
         [&](TestMain& m) {
             prompts.Reply(Torvel::pbOK).ReplyFile(ctlgFiles.filePath("new.seq"));
             m.AddSeqToCatAction->trigger();
         },
         QStringLiteral("Последовательность не добавлена в каталог.\n") + full, 0, 1},
        {"a sequence's missing members, room for the sequence", 1,
         [&](TestMain& m) {
             choose(m, {seq}, {Torvel::pbYes, Torvel::pbOK});
         },
         files + full, 1, 3},
        {"\"+\" and one file, room for one", 1,
         [&](TestMain& m) {
             prompts.ReplyFile(a);
             QTest::mouseClick(m.AddFileB, Qt::LeftButton);
         },
         QString(), 1, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TestMain& m = Ready();
        Kept(m, cap - row.room, wftWv);
        const QStringList before = Paths(m);
        prompts.Clear();
        row.add(m);
        ExpectPrompts(row.prompts, row.box);
        if (!row.box.isEmpty()) {
            EXPECT_EQ(prompts.Last().caption, QStringLiteral("Ошибка"));
        }
        const QStringList after = Paths(m);
        EXPECT_EQ(after.size(), before.size() + row.added);
        EXPECT_TRUE(after.size() >= before.size() && std::equal(before.begin(), before.end(), after.begin()));
        EXPECT_FALSE(QFileInfo::exists(ctlgFiles.filePath("new.seq")));
    }
}

// Adding a catalogue file counts only the files it would add: those already
// held, and a file named twice, take no place, so a full catalogue takes a
// file naming only its own entries, and one short of full takes one new file
// among them.
TEST_F(CatalogueFileUiTest, AddingACatalogueFileCountsOnlyItsNewFiles) {
    constexpr int cap = 100000;
    const QString a = Wv("a.wv"), b = Wv("b.wv"), c = Wv("c.wv");
    const auto ctlg = [&](const QString& name, const QStringList& files) {
        return Put(name, (files.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8());
    };
    const QString known = QStringLiteral("Файл уже находится в каталоге\n");
    const struct {
        const char* name;
        int room;
        QString file;
        QString box;
        QStringList added;
    } rows[] = {
        {"full, only held files", 0, ctlg("held.ctlg", {a, b, a}), known + a, {}},
        {"full, held files and the same one twice", 0, ctlg("held2.ctlg", {b, a, b, a, b}), known + b, {}},
        {"room for one, held files and one new twice", 1, ctlg("onenew.ctlg", {a, c, b, c}), known + c, {c}},
        {"full, held files and one new",
         0,
         ctlg("new.ctlg", {a, b, c}),
         QStringLiteral("Не удалось открыть файл каталога.\n") +
             QStringLiteral("В каталоге уже 100000 файлов: больше в него добавить нельзя."),
         {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TestMain& m = Ready();
        // Added while the catalogue is empty: each addition looks up the
        // whole catalogue.
        ASSERT_TRUE(m.AddFileToCatalogue(a, false));
        ASSERT_TRUE(m.AddFileToCatalogue(b, false));
        Kept(m, cap - row.room - 2, wftWv);
        const QStringList before = Paths(m);
        prompts.Clear();
        prompts.ReplyFile(row.file).Reply(Torvel::pbOK);
        m.OpenCatAndAddAction->trigger();
        ExpectPrompts(2, row.box);
        EXPECT_EQ(prompts.Last().caption, QStringLiteral("Ошибка"));
        EXPECT_EQ(Paths(m), before + row.added);
    }
}

// A catalogue file of junk lines under the byte cap is refused at once when
// its new files cannot fit: a full catalogue and 2000000 lines of one
// missing name, or room for 999 and 500000 different missing names. Its
// lines are looked up only until the new files pass the room, not each one
// (seconds for such a file).
TEST_F(CatalogueFileUiTest, AJunkCatalogueFileIsRefusedAtOnce) {
    constexpr int cap = 100000;
    const QString a = Wv("a.wv");
    QByteArray same, distinct;
    for (int i = 0; i < 2000000; ++i)
        same += "x\n";
    for (int i = 0; i < 500000; ++i)
        distinct += QByteArray::number(i) + '\n';
    const QString sameFile = Put("same.ctlg", same), distinctFile = Put("distinct.ctlg", distinct);
    const struct {
        const char* name;
        int room;
        QString file;
        QString box;
    } rows[] = {
        {"full, one junk name 2000000 times", 0, sameFile,
         QStringLiteral("В каталоге уже 100000 файлов: больше в него добавить нельзя.")},
        {"room for 999, 500000 junk names", 999, distinctFile,
         QStringLiteral("В файле \"%1\" больше 999 файлов: столько можно добавить к каталогу.")
             .arg(distinctFile)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TestMain& m = Ready();
        ASSERT_TRUE(m.AddFileToCatalogue(a, false));
        Kept(m, cap - row.room - 1, wftWv);
        const QStringList before = Paths(m);
        prompts.Clear();
        prompts.ReplyFile(row.file).Reply(Torvel::pbOK);
        const long long resolvedBefore = CatalogueLinesResolved();
        m.OpenCatAndAddAction->trigger();
        EXPECT_LE(CatalogueLinesResolved() - resolvedBefore, row.room + 1);
        ExpectPrompts(2, QStringLiteral("Не удалось открыть файл каталога.\n") + row.box);
        EXPECT_EQ(prompts.Last().caption, QStringLiteral("Ошибка"));
        EXPECT_EQ(Paths(m), before);
    }
}

// A catalogue file repeating one missing name 2000000 times makes one new
// entry at most, so a catalogue with room takes it: the name is looked up
// once, not on each line, and said missing, the catalogue as it was.
TEST_F(CatalogueFileUiTest, ALineRepeatedNamingNoFileIsLookedUpOnce) {
    const QString a = Wv("a.wv");
    QByteArray same;
    for (int i = 0; i < 2000000; ++i)
        same += "x\n";
    const QString file = Put("same.ctlg", same);
    TestMain& m = Ready();
    ASSERT_TRUE(m.AddFileToCatalogue(a, false));
    prompts.Clear();
    prompts.ReplyFile(file).Reply(Torvel::pbOK);
    const long long resolvedBefore = CatalogueLinesResolved();
    m.OpenCatAndAddAction->trigger();
    // Once to count the new files, once to add them.
    EXPECT_LE(CatalogueLinesResolved() - resolvedBefore, 2);
    ASSERT_EQ(prompts.Count(), 2);
    EXPECT_TRUE(prompts.Last().text.startsWith(QStringLiteral("Ошибка при чтении файла\nx\n")))
        << prompts.Last().text.toStdString();
    EXPECT_EQ(Paths(m), QStringList{a});
}

// The members of the catalogue's sequences are held to what the profile list
// keeps (262144): a sequence file that would pass it is refused by "+", a
// drop or a catalogue file, named, and the catalogue stays as it was; one
// that fills the last place goes in.
TEST_F(CatalogueFileUiTest, SequencesStopAtTheMemberCap) {
    constexpr int cap = 262144;
    const QString a = Wv("a.wv");
    const QString seq = Put("s.seq", QFile::encodeName(a) + ";1;1\r\n");
    const QString ctlg = Put("s.ctlg", QFile::encodeName(seq) + "\r\n");
    const QString over =
        QStringLiteral("Файл \"%1\" не добавлен в каталог: в последовательностях каталога было "
                       "бы больше 262144 файлов.")
            .arg(seq);
    const struct {
        const char* name;
        int room;
        std::function<void(TestMain&)> add;
        QString box; // empty: no box
        int prompts; // dialogs and boxes
    } rows[] = {
        {"\"+\"", 0,
         [&](TestMain& m) {
             prompts.ReplyFile(seq).Reply(Torvel::pbOK);
             QTest::mouseClick(m.AddFileB, Qt::LeftButton);
         },
         over, 2},
        {"a drop", 0,
         [&](TestMain& m) {
             prompts.Reply(Torvel::pbOK);
             Drop(m, {seq});
         },
         over, 1},
        {"a catalogue file", 0,
         [&](TestMain& m) {
             prompts.ReplyFile(ctlg).Reply(Torvel::pbOK);
             m.OpenCatAndAddAction->trigger();
         },
         over, 2},
        {"\"+\", room for one member", 1,
         [&](TestMain& m) {
             prompts.ReplyFile(seq);
             QTest::mouseClick(m.AddFileB, Qt::LeftButton);
         },
         QString(), 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TestMain& m = Ready();
        ASSERT_TRUE(m.AddFileToCatalogue(a, false));
        Kept(m, 1, wftSeq, 1024 - row.room, a);
        Kept(m, cap / 1024 - 1, wftSeq, 1024, a);
        const QStringList before = Paths(m);
        prompts.Clear();
        row.add(m);
        ExpectPrompts(row.prompts, row.box);
        EXPECT_EQ(Paths(m), row.box.isEmpty() ? before + QStringList{seq} : before);
    }
}

// The settings' catalogue at the start, its sequences filling the members
// the profile list keeps (262144) but for one: a sequence file there that
// cannot be read (grown past them, past the members of one sequence, or no
// regular file) is not read, a box names it and why, and its entry keeps its
// place unread (no row) and is saved again with the settings, to be read
// once it can be. A file no longer there is dropped without a word. The rows
// stay those of the entries read when a catalogue file adds to it or a row
// is deleted.
TEST_F(CatalogueFileUiTest, ASettingsSequenceGrownPastTheMemberCapStaysUnreadAndSaid) {
    const QString a = Wv("a.wv"), b = Wv("b.wv"), c = Wv("c.wv");
    const QByteArray line = QFile::encodeName(a) + ";1;1\r\n";
    const auto seq = [&](const QString& name, int members) { return Put(name, line.repeated(members)); };
    SProfile settings;
    settings.CatFiles.push_back(sCatFile{a, wftWv, {}});
    for (int i = 0; i < 255; ++i)
        settings.CatFiles.push_back(sCatFile{seq(QStringLiteral("s%1.seq").arg(i), 1024), wftSeq, {}});
    settings.CatFiles.push_back(sCatFile{seq(QStringLiteral("tail.seq"), 1023), wftSeq, {}});
    const QString two = seq(QStringLiteral("two.seq"), 1);
    settings.CatFiles.push_back(sCatFile{two, wftSeq, {}});
    settings.CatFiles.push_back(sCatFile{b, wftWv, {}});
    QStringList all;
    for (const sCatFile& f : settings.CatFiles)
        all << f.FilePath;
    // A file that cannot be read for its own sake is told as well without the
    // full sequences, which cost the sanitizer build a minute a row.
    SProfile few;
    few.CatFiles = {sCatFile{a, wftWv, {}}, sCatFile{two, wftSeq, {}}, sCatFile{b, wftWv, {}}};
    const QStringList allFew{a, two, b};
    // The names of the rows and of the entries read, sorted.
    const auto rows = [](TestMain& m) {
        QStringList names;
        for (int r = 0; r < m.CatLV->ItemCount(); ++r)
            names << m.CatLV->Item(r)->text(1);
        names.sort();
        return names;
    };
    const auto read = [](TestMain& m) {
        QStringList names;
        for (const SWaveFormFile& e : m.FCatalogue.Entries)
            if (e.Type != 0)
                names << e.Name;
        names.sort();
        return names;
    };
    const QString stays = QStringLiteral("\nФайл остается в каталоге, но не показывается в нем и не "
                                         "загружается в прибор, пока его не удастся прочитать.");
    const QString box =
        QStringLiteral(
            "Файл \"%1\" не прочитан: в последовательностях каталога было бы больше 262144 файлов.")
            .arg(two) +
        stays;
    const QString unreadable = QStringLiteral("Ошибка при чтении файла\n") + two + QLatin1Char('\n');
    // Kept unread, the entry makes no row when a catalogue file adds to the
    // catalogue or a row is deleted, and is read once it fits again.
    const auto goOn = [&](TestMain& m) {
        prompts.Clear();
        Open(m, Put("c.ctlg", QFile::encodeName(c) + "\r\n"), false);
        ExpectPrompts(1, QString());
        EXPECT_EQ(Paths(m), all + QStringList{c});
        EXPECT_EQ(rows(m), read(m));
        int bRow = -1;
        for (int r = 0; r < m.CatLV->ItemCount(); ++r)
            if (m.CatLV->Item(r)->text(1) == QStringLiteral("b.wv"))
                bRow = r;
        ASSERT_GE(bRow, 0);
        m.PageControl->setTabVisible(m.PageControl->indexOf(m.FileListSheet), true);
        m.PageControl->setCurrentWidget(m.FileListSheet);
        m.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&m));
        m.CatLV->scrollToItem(m.CatLV->Item(bRow));
        QTest::mouseClick(m.CatLV->viewport(), Qt::LeftButton, Qt::NoModifier,
                          m.CatLV->visualItemRect(m.CatLV->Item(bRow)).center());
        const int before = m.CatLV->ItemCount();
        QTest::keyClick(m.CatLV, Qt::Key_Delete);
        EXPECT_EQ(m.CatLV->ItemCount(), before - 1);
        EXPECT_FALSE(Paths(m).contains(b));
        EXPECT_EQ(rows(m), read(m));
        EXPECT_TRUE(Paths(m).contains(two));
        seq(QStringLiteral("two.seq"), 1);
        prompts.Clear();
        prompts.ReplyFile(two);
        QTest::mouseClick(m.AddFileB, Qt::LeftButton);
        ExpectPrompts(1, QString());
        EXPECT_EQ(m.FCatalogue[size_t(m.FCatalogue.IndexOfPath(two))].Type, int(wftSeq));
        EXPECT_EQ(rows(m), read(m));
    };
    enum class Disk { Members, Fifo, Gone };
    const struct {
        const char* name;
        Disk disk;   // what stands at two.seq's path
        int members; // of two.seq on disk
        QString box; // empty: none
        bool full;   // the settings' sequences fill the members but for one
        bool goesOn; // the window, once saved, is used on (goOn)
    } cases[] = {
        {"as the settings hold it", Disk::Members, 1, QString(), true, false},
        {"grown by one member", Disk::Members, 2, box, true, true},
        {"grown past the members of a sequence", Disk::Members, 1025,
         unreadable + QStringLiteral("В последовательности больше 1024 файлов.") + stays, false, false},
        {"become a FIFO", Disk::Fifo, 0, unreadable + QStringLiteral("Это не обычный файл") + stays, false,
         false},
        {"deleted", Disk::Gone, 0, QString(), false, false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(!QFileInfo::exists(two) || QFile::remove(two));
        if (row.disk == Disk::Members) {
            seq(QStringLiteral("two.seq"), row.members);
        } else if (row.disk == Disk::Fifo) {
            ASSERT_EQ(::mkfifo(QFile::encodeName(two).constData(), 0600), 0) << std::strerror(errno);
        }
        const SProfile& given = row.full ? settings : few;
        const QStringList& listed = row.full ? all : allFew;
        // A file no longer there leaves the catalogue; one there stays.
        QStringList expected = listed;
        if (row.disk == Disk::Gone)
            expected.removeAll(two);
        {
            TestMain& m = Ready();
            prompts.Clear();
            if (!row.box.isEmpty())
                prompts.Reply(Torvel::pbOK);
            m.ApplyProfileSettings(given);
            ExpectPrompts(row.box.isEmpty() ? 0 : 1, row.box);
            if (!row.box.isEmpty()) {
                EXPECT_EQ(prompts.Last().caption, QStringLiteral("Внимание"));
                EXPECT_EQ(prompts.Last().icon, Torvel::PromptIcon::Warning);
            }
            EXPECT_EQ(Paths(m), expected);
            const int twoAt = m.FCatalogue.IndexOfPath(two);
            EXPECT_EQ(twoAt >= 0, row.disk != Disk::Gone);
            if (twoAt >= 0) {
                EXPECT_EQ(m.FCatalogue[size_t(twoAt)].Type, row.box.isEmpty() ? int(wftSeq) : 0);
            }
            EXPECT_EQ(m.CatLV->ItemCount(), listed.size() - (row.members == 1 ? 0 : 1));
            EXPECT_EQ(rows(m), read(m));
            // Saved at the disconnect, then taken at the next start.
            prompts.Clear();
            m.TMain::SaveUserProfileList();
            ExpectPrompts(0, QString());
            // Taken again at the next connection, by the window that saved
            // it (nothing of the list is left in its settings before).
            m.CurrentSettings.CatFiles.clear();
            m.LoadUserProfileList(nullptr, false);
            QStringList saved;
            for (const sCatFile& f : m.CurrentSettings.CatFiles)
                saved << f.FilePath;
            EXPECT_EQ(saved, expected);
            // The full catalogue is read once for both checks: each reading
            // takes the sanitizer build a quarter of a minute.
            if (row.goesOn) {
                goOn(m);
            }
        }
        main.reset();
    }
}

namespace {

// A dialog that opens for real instead of through the prompt hook would wait
// for a person: it fails the test and is closed, so the test ends.
class CRealDialogGuard {
public:
    CRealDialogGuard() {
        m_timer.setInterval(50);
        QObject::connect(&m_timer, &QTimer::timeout, [] {
            if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                ADD_FAILURE() << "a real dialog opened: " << d->windowTitle().toStdString();
                d->reject();
            }
        });
        m_timer.start();
    }

private:
    QTimer m_timer;
};

} // namespace

// The add-file dialog starts in a folder that exists (a data folder not yet
// made is not offered as a file name to type behind), and the catalogue
// dialog gives its pattern once.
TEST_F(CatalogueFileUiTest, FileDialogsStartInAFolderAndNameEachPatternOnce) {
    const CRealDialogGuard guard;
    TestMain& m = Ready();
    m.FSettings.DataDirectory = ctlgFiles.filePath(QStringLiteral("Data"));
    const QString wv = Wv(QStringLiteral("a.wv"));
    prompts.ReplyFile(wv);
    ASSERT_TRUE(m.AddFileB->isEnabled());
    QTest::mouseClick(m.AddFileB, Qt::LeftButton);
    ASSERT_EQ(prompts.Count(), 1);
    EXPECT_EQ(prompts.Last().kind, Torvel::PromptKind::OpenFiles);
    EXPECT_EQ(QDir(prompts.Last().directory), QDir(ctlgFiles.path()));
    EXPECT_EQ(Paths(m), QStringList{wv});
    prompts.ReplyFile(QString());
    m.OpenCatAction->trigger();
    EXPECT_EQ(prompts.Last().filter, QStringLiteral("Файл каталога (*.ctlg)"));
}

// The add-file dialog, as the default prompt handler makes it for the
// request the button sends, shows the long filter of the waveform files
// whole in its filter box, at the size it opens with.
TEST_F(CatalogueFileUiTest, TheAddFileDialogShowsItsFilterWhole) {
    TestMain& m = Ready();
    std::unique_ptr<QFileDialog> dialog;
    ASSERT_NO_FATAL_FAILURE(OpenAddFileDialog(m, dialog));
    auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    ASSERT_NE(types, nullptr);
    ASSERT_TRUE(types->isVisible());
    EXPECT_EQ(types->itemText(0), QStringLiteral("Поддерживаемые типы файлов(*.bin, *.twv, *.wv, *.seq)"));
    p9ktest::TextFitOptions options;
    options.checkContrast = false;
    options.adjust = [types](const QWidget* w, std::vector<p9ktest::PlacedText>& texts) {
        if (w != types)
            texts.clear();
    };
    const auto faults = p9ktest::CheckTextFit(dialog.get(), options);
    EXPECT_TRUE(faults.empty()) << p9ktest::Describe(faults);
    dialog->reject();
}

// The add-file dialog names each filter once, as the program names it; a
// filter chosen with the keys lists its files; the files' dates are written
// in the program's language and shown whole.
TEST_F(CatalogueFileUiTest, TheAddFileDialogNamesFiltersOnceAndDatesWhole) {
    TestMain& m = Ready();
    m.FSettings.DataDirectory = ctlgFiles.path();
    const QString wv = Wv(QStringLiteral("a.wv"));
    Put(QStringLiteral("b.bin"), "12345678");
    std::unique_ptr<QFileDialog> dialog;
    ASSERT_NO_FATAL_FAILURE(OpenAddFileDialog(m, dialog));
    auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    ASSERT_NE(types, nullptr);
    QStringList shown;
    for (int i = 0; i < types->count(); ++i)
        shown << types->itemText(i);
    EXPECT_EQ(shown, (QStringList{"Поддерживаемые типы файлов(*.bin, *.twv, *.wv, *.seq)", "BIN (*.bin)",
                                  "Torvel Waveform file (*.twv)", "Waveform file (*.wv)", "SEQ file (*.seq)",
                                  "Все файлы(*.*)"}));
    // The details view: the date of a.wv, whole, in Russian digits order.
    auto* details = dialog->findChild<QToolButton*>(QStringLiteral("detailModeButton"));
    ASSERT_NE(details, nullptr);
    QTest::mouseClick(details, Qt::LeftButton);
    auto* view = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
    ASSERT_TRUE(view && view->isVisible());
    QModelIndex cell;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (int r = 0; r < view->model()->rowCount(view->rootIndex()); ++r) {
            const QModelIndex name = view->model()->index(r, 0, view->rootIndex());
            if (name.data().toString() == QStringLiteral("a.wv"))
                cell = name.siblingAtColumn(3);
        }
        return cell.isValid();
    }));
    const QDateTime changed = QFileInfo(wv).lastModified();
    const QString date = changed.toString(QStringLiteral("dd.MM.yyyy HH:mm"));
    EXPECT_EQ(cell.data().toString(), date);
    EXPECT_GE(view->columnWidth(3), view->fontMetrics().horizontalAdvance(date) + 8);
    // "BIN (*.bin)" chosen with the keys: only b.bin is listed, and the
    // dialog answers with the filter as the program gave it.
    types->setFocus();
    QTest::keyClick(types, Qt::Key_Down);
    ASSERT_EQ(types->currentIndex(), 1);
    EXPECT_EQ(dialog->selectedNameFilter(), QStringLiteral("BIN (*.bin)"));
    EXPECT_TRUE(QTest::qWaitFor([&] {
        QStringList names;
        for (int r = 0; r < view->model()->rowCount(view->rootIndex()); ++r)
            if (!view->isRowHidden(r, view->rootIndex()))
                names << view->model()->index(r, 0, view->rootIndex()).data().toString();
        return names == QStringList{QStringLiteral("b.bin")};
    }));
    dialog->reject();
}

// Qt's own texts in the file dialogs speak the program's language.
TEST(KestQtTranslation, TheFileDialogsButtonsAreRussian) {
    ASSERT_TRUE(Torvel::InstallQtTranslation());
    QFileDialog dialog(nullptr, QStringLiteral("x"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    const auto* box = dialog.findChild<QDialogButtonBox*>();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->button(QDialogButtonBox::Cancel)->text().remove(QLatin1Char('&')),
              QStringLiteral("Отмена"));
    EXPECT_EQ(box->button(QDialogButtonBox::Save)->text().remove(QLatin1Char('&')),
              QStringLiteral("Сохранить"));
    // The type column names a folder in Russian too.
    QTemporaryDir folder;
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("sub")));
    dialog.setDirectory(folder.path());
    auto* model = dialog.findChild<QFileSystemModel*>();
    ASSERT_NE(model, nullptr);
    const QModelIndex root = model->index(folder.path());
    // The listing comes from the model's own thread: on a loaded machine it
    // took more than the default 5 s.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->rowCount(root) == 1; }, 30000));
    EXPECT_EQ(model->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Тип"));
    EXPECT_EQ(model->index(0, 2, root).data().toString(), QStringLiteral("Папка"));
    // Other tests read Qt's English texts.
    for (QTranslator* t : qApp->findChildren<QTranslator*>(Qt::FindDirectChildrenOnly)) {
        QCoreApplication::removeTranslator(t);
        delete t;
    }
}
