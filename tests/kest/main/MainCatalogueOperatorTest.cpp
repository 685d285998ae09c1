// The operator's own files on the catalogue page against the simulated
// generator: added with the add button, uploaded with the load button, and
// what the generator then holds.
#include "FocusMark.h"
#include "ModalLoop.h"
#include "SimMainFixture.h"

#include "buttons/KelButton.h"
#include "controls/KelListView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

namespace {

class CatalogueOperatorTest : public SimMainTest {
protected:
    void SetUp() override {
        SimMainTest::SetUp();
        ASSERT_TRUE(opFiles.isValid());
    }
    void TearDown() override {
        QDir::setCurrent(savedFolder);
        SimMainTest::TearDown();
    }
    QString OpWrite(const QString& name, const QByteArray& bytes) {
        const QString path = opFiles.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    static QByteArray OpSamples(int n) {
        QByteArray data(n, Qt::Uninitialized);
        for (int i = 0; i < n; ++i)
            data[i] = char(i * 37 + 11);
        return data;
    }
    // Connected, the catalogue page in front.
    TestMain& OnCataloguePage() {
        TestMain& m = Connected();
        EXPECT_TRUE(m.FConnected);
        m.PageControl->setTabVisible(m.PageControl->indexOf(m.FileListSheet), true);
        m.PageControl->setCurrentWidget(m.FileListSheet);
        return m;
    }
    // The add button with the file the dialog gives back.
    void AddWithButton(TestMain& m, const QString& path) {
        prompts.ReplyFile(path);
        ASSERT_TRUE(m.AddFileB->isVisible() && m.AddFileB->isEnabled());
        QTest::mouseClick(m.AddFileB, Qt::LeftButton);
    }
    void LoadWithButton(TestMain& m) {
        ASSERT_TRUE(m.LoadCatButton->isVisible() && m.LoadCatButton->isEnabled());
        QTest::mouseClick(m.LoadCatButton, Qt::LeftButton);
    }
    static int RowOf(TestMain& m, const QString& name) {
        for (int r = 0; r < m.CatLV->ItemCount(); ++r)
            if (m.CatLV->Item(r)->text(1) == name)
                return r;
        return -1;
    }
    static void ClickRow(TestMain& m, const QString& name, Qt::KeyboardModifiers keys = {}) {
        const int row = RowOf(m, name);
        ASSERT_GE(row, 0) << name.toStdString();
        QTest::mouseClick(m.CatLV->viewport(), Qt::LeftButton, keys,
                          m.CatLV->visualItemRect(m.CatLV->Item(row)).center());
    }
    // The names of the rows that bear the play mark.
    static QStringList Marked(TestMain& m) {
        QStringList marked;
        for (int r = 0; r < m.CatLV->ItemCount(); ++r)
            if (m.CatLV->ImageIndex(r) == 14)
                marked.push_back(m.CatLV->Item(r)->text(1));
        return marked;
    }
    // A new catalogue of the files (the view sorted by a click on the
    // file-name header when asked), uploaded with the load button.
    void NewCatalogueInTheGenerator(TestMain& m, const QStringList& paths, bool sorted = false) {
        if (m.CatLV->ItemCount() > 0)
            prompts.Reply(Torvel::pbOK); // the unsaved entries go
        QTest::mouseClick(m.NewCatB, Qt::LeftButton);
        ASSERT_EQ(m.CatLV->ItemCount(), 0);
        for (const QString& path : paths)
            AddWithButton(m, path);
        ASSERT_EQ(m.CatLV->ItemCount(), paths.size());
        if (sorted)
            QTest::mouseClick(
                m.CatLV->header()->viewport(), Qt::LeftButton, {},
                QPoint(m.CatLV->header()->sectionViewportPosition(1) + 20, m.CatLV->header()->height() / 2));
        LoadWithButton(m);
        prompts.Clear();
    }
    // A double click on the entry's row: the generator plays it and the row
    // bears the play mark.
    void PlayRow(TestMain& m, const QString& name) {
        ASSERT_NO_FATAL_FAILURE(ClickRow(m, name));
        QTest::mouseDClick(m.CatLV->viewport(), Qt::LeftButton, {},
                           m.CatLV->visualItemRect(m.CatLV->Item(RowOf(m, name))).center());
        const std::string memoryName = (name.endsWith(".seq") ? "SEQ:" : "WFM1:") + name.toStdString();
        ASSERT_TRUE(WaitFor([&] { return sim->SelectedWaveform() == memoryName; }))
            << sim->SelectedWaveform();
        ASSERT_EQ(m.CatLV->ImageIndex(RowOf(m, name)), 14);
    }
    enum class Way { Key, Button };
    // The rows clicked (Ctrl held after the first) and deleted with the
    // Delete key or the delete button.
    void DeleteRows(TestMain& m, const QStringList& names, Way way) {
        // The rows are clicked in the active window, so the view has the
        // keyboard and its Delete key.
        QApplication::setActiveWindow(&m);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&m));
        for (int i = 0; i < names.size(); ++i)
            ASSERT_NO_FATAL_FAILURE(ClickRow(m, names[i], i == 0 ? Qt::NoModifier : Qt::ControlModifier));
        ASSERT_EQ(m.CatLV->SelCount(), names.size());
        if (way == Way::Key) {
            ASSERT_TRUE(m.CatLV->hasFocus());
            QTest::keyClick(m.CatLV, Qt::Key_Delete);
        } else {
            ASSERT_TRUE(m.DeleteFileB->isVisible() && m.DeleteFileB->isEnabled());
            QTest::mouseClick(m.DeleteFileB, Qt::LeftButton);
        }
    }
    QTemporaryDir opFiles;
    const QString savedFolder = QDir::currentPath();
};

} // namespace

// Editors leave a line end after a tagged file's closing brace: the file is
// read and the generator stores exactly the block's samples.
TEST_F(CatalogueOperatorTest, ATaggedFileWithALineEndAfterItsBlockUploadsItsSamples) {
    TestMain& m = OnCataloguePage();
    const QByteArray samples = OpSamples(4000);
    const QString path = OpWrite(QStringLiteral("edited.wv"),
                                 "{TYPE: SMU-WV}{CLOCK: 20 MHz}{WAVEFORM-4001:#" + samples + "}\r\n");
    AddWithButton(m, path);
    ASSERT_EQ(prompts.Count(), 1) << prompts.Last().text.toStdString(); // the file dialog alone
    ASSERT_EQ(m.CatLV->ItemCount(), 1);
    EXPECT_EQ(m.CatLV->Item(0)->text(3), QStringLiteral("1000"));
    LoadWithButton(m);
    const auto stored = sim->FindWaveform("edited.wv");
    ASSERT_TRUE(stored.has_value());
    EXPECT_TRUE(stored->data == samples.toStdString()) << stored->data.size();
}

// Started from the waveform folder, a sequence names its members by bare
// names; the files added with full paths before it are its members, not
// missing ones, and the generator gets the sequence over them.
TEST_F(CatalogueOperatorTest, MembersNamedFromTheCurrentFolderAreTheFilesInTheCatalogue) {
    TestMain& m = OnCataloguePage();
    const QString a = OpWrite(QStringLiteral("a.wv"), "{TYPE: SMU-WV}{WAVEFORM-9:#abcdefgh}");
    const QString b = OpWrite(QStringLiteral("b.bin"), "12345678");
    const QString seq = OpWrite(QStringLiteral("set.seq"), "a.wv;2;1\r\nb.bin;1;1\r\n");
    ASSERT_TRUE(QDir::setCurrent(opFiles.path()));
    AddWithButton(m, a);
    AddWithButton(m, b);
    AddWithButton(m, seq);
    // Three file dialogs and no question about members.
    ASSERT_EQ(prompts.Count(), 3) << prompts.Last().text.toStdString();
    EXPECT_EQ(m.CatLV->ItemCount(), 3);
    LoadWithButton(m);
    const auto stored = sim->FindSequence("set.seq");
    ASSERT_TRUE(stored.has_value());
    ASSERT_EQ(stored->size(), 2u);
    EXPECT_EQ((*stored)[0].waveform, "a.wv");
    EXPECT_EQ((*stored)[0].count, 2);
    EXPECT_EQ((*stored)[1].waveform, "b.bin");
    EXPECT_TRUE(sim->FindWaveform("a.wv").has_value());
    EXPECT_EQ(prompts.Count(), 3) << prompts.Last().text.toStdString();
}

// A double click plays a file that names its carrier: the generator takes
// the carrier, and the notice that says so shows the information icon
// beside its text; its OK and check box show the keyboard focus plainly.
TEST_F(CatalogueOperatorTest, TheCarrierNoticeShowsTheInformationIcon) {
    TestMain& m = OnCataloguePage();
    AddWithButton(
        m, OpWrite(QStringLiteral("f.wv"), "{TYPE: SMU-WV}{FREQUENCY: 1.5 GHz}{WAVEFORM-9:#abcdefgh}"));
    ASSERT_EQ(m.CatLV->ItemCount(), 1);
    LoadWithButton(m);
    ASSERT_TRUE(sim->FindWaveform("f.wv").has_value());
    bool seen = false;
    prompts.ReplyWith([&](const Torvel::PromptRequest& r) {
        Torvel::PromptReply reply;
        if (!r.dialog)
            return reply;
        QTimer::singleShot(0, r.dialog, [&, d = r.dialog] {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(d));
            auto* icon = d->findChild<QLabel*>(QStringLiteral("CarrierNoticeIcon"));
            auto* text = d->findChild<QLabel*>(QStringLiteral("CarrierNoticeText"));
            EXPECT_TRUE(icon && text);
            if (icon && text) {
                EXPECT_TRUE(icon->isVisible());
                EXPECT_FALSE(icon->pixmap().isNull());
                EXPECT_GE(icon->width(), 16);
                EXPECT_LE(icon->geometry().right(), text->geometry().left());
                EXPECT_EQ(text->text(), QStringLiteral("Значение частоты несущего сигнала было изменено."));
            }
            // Its OK and check box show the keyboard focus plainly.
            QApplication::setActiveWindow(d);
            EXPECT_TRUE(QTest::qWaitForWindowActive(d));
            int marked = 0;
            for (QAbstractButton* b : d->findChildren<QAbstractButton*>()) {
                const int strong = p9ktest::FocusMarkOf(b, d);
                EXPECT_TRUE(p9ktest::PlainFocusMark(strong, b->size()))
                    << b->text().toStdString() << ": " << strong << " of " << b->width() << "x"
                    << b->height();
                marked += strong >= 0;
            }
            EXPECT_EQ(marked, 2);
            seen = true;
            QTest::keyClick(d, Qt::Key_Return);
        });
        reply.result = p9ktest::ExecBounded(r.dialog);
        return reply;
    });
    const QRect row = m.CatLV->visualItemRect(m.CatLV->Item(0));
    QTest::mouseClick(m.CatLV->viewport(), Qt::LeftButton, {}, row.center());
    QTest::mouseDClick(m.CatLV->viewport(), Qt::LeftButton, {}, row.center());
    EXPECT_TRUE(seen);
    EXPECT_TRUE(WaitFor([&] { return sim->Get("SOURce:FREQuency:CW") == "1500000000"; }))
        << sim->Get("SOURce:FREQuency:CW");
}

// Deleting entries on the catalogue page, with the Delete key or the delete
// button: the play mark then stands on the row of the entry the generator
// still plays, and on no row once the entry it played is gone.
TEST_F(CatalogueOperatorTest, AfterADeletionThePlayMarkShowsWhatTheGeneratorPlays) {
    TestMain& m = OnCataloguePage();
    const QString a = OpWrite(QStringLiteral("a.wv"), "{TYPE: SMU-WV}{WAVEFORM-9:#abcdefgh}");
    const QString b = OpWrite(QStringLiteral("b.wv"), "{TYPE: SMU-WV}{WAVEFORM-9:#ijklmnop}");
    const QString c = OpWrite(QStringLiteral("c.wv"), "{TYPE: SMU-WV}{WAVEFORM-9:#qrstuvwx}");
    const QString s = OpWrite(QStringLiteral("s.seq"),
                              QFile::encodeName(a) + ";2;1\r\n" + QFile::encodeName(b) + ";1;1\r\n");
    const struct {
        const char* name;
        bool sorted;      // the view sorted by a click on the file-name header
        QString played;   // double-clicked
        QStringList gone; // selected and deleted
        Way way;
        QString playing;  // the row that plays after the deletion, "" for none
        std::string held; // what the generator plays then
    } cases[] = {
        {"another entry, by key", false, "c.wv", {"a.wv"}, Way::Key, "c.wv", "WFM1:c.wv"},
        {"another entry, by button", false, "a.wv", {"b.wv"}, Way::Button, "a.wv", "WFM1:a.wv"},
        {"two others, the view sorted", true, "b.wv", {"c.wv", "a.wv"}, Way::Key, "b.wv", "WFM1:b.wv"},
        {"a member of the sequence played", false, "s.seq", {"b.wv"}, Way::Key, "s.seq", "SEQ:s.seq"},
        {"the entry played", false, "b.wv", {"b.wv"}, Way::Key, "", ""},
        {"the entry played among others", false, "a.wv", {"a.wv", "c.wv"}, Way::Button, "", ""},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        ASSERT_NO_FATAL_FAILURE(NewCatalogueInTheGenerator(m, {a, b, c, s}, k.sorted));
        ASSERT_NO_FATAL_FAILURE(PlayRow(m, k.played));
        ASSERT_NO_FATAL_FAILURE(DeleteRows(m, k.gone, k.way));
        ASSERT_EQ(m.CatLV->ItemCount(), 4 - k.gone.size());
        EXPECT_EQ(prompts.Count(), 0) << prompts.Last().text.toStdString();
        // Every deletion reached the generator.
        for (const QString& name : k.gone)
            EXPECT_TRUE(WaitFor([&] { return !sim->FindWaveform(name.toStdString()).has_value(); }))
                << name.toStdString();
        EXPECT_EQ(sim->SelectedWaveform(), k.held);
        EXPECT_EQ(Marked(m), k.playing.isEmpty() ? QStringList() : QStringList{k.playing});
    }
}

// A deletion the generator refuses, with an entry playing: the operator is
// told with the deletion's failure message and goes on; the refused entry,
// still in the generator's memory, stays in the catalogue with its row, the
// play mark stays on what the generator plays, and the free-memory label
// gives what the generator says is free.
TEST_F(CatalogueOperatorTest, AnEntryWhoseDeletionIsRefusedStaysAsTheGeneratorHoldsIt) {
    TestMain& m = OnCataloguePage();
    const QString a = OpWrite(QStringLiteral("a.wv"), "{TYPE: SMU-WV}{WAVEFORM-9:#abcdefgh}");
    const QString b = OpWrite(QStringLiteral("b.wv"), "{TYPE: SMU-WV}{WAVEFORM-17:#ijklmnopijklmnop}");
    const QString c =
        OpWrite(QStringLiteral("c.wv"), "{TYPE: SMU-WV}{WAVEFORM-25:#qrstuvwxqrstuvwxqrstuvwx}");
    const QString s = OpWrite(QStringLiteral("s.seq"),
                              QFile::encodeName(a) + ";2;1\r\n" + QFile::encodeName(b) + ";1;1\r\n");
    // The free samples the label gives, and those the generator's memory
    // catalogue ("used,free,...") gives.
    const auto labelFree = [&] {
        const QString text = m.MemoryLabel->text();
        QString digits;
        for (const QChar ch : text.mid(text.indexOf(QLatin1Char(':'))))
            if (ch.isDigit() || ch == QLatin1Char('-'))
                digits += ch;
        return digits.toLongLong();
    };
    const auto generatorFree = [&] {
        const std::string cat = sim->Catalogue();
        const size_t comma = cat.find(',');
        return std::stoll(cat.substr(comma + 1, cat.find(',', comma + 1) - comma - 1)) / 4;
    };
    const struct {
        const char* name;
        QString played;   // double-clicked
        QStringList gone; // selected and deleted
        Way way;
        int refused;      // deletions refused, the first sent first (the last row selected)
        QStringList left; // the rows after the deletion, in order
        std::string held; // what the generator plays then
    } cases[] = {
        {"the entry played, by key",
         "b.wv",
         {"b.wv"},
         Way::Key,
         1,
         {"a.wv", "b.wv", "c.wv", "s.seq"},
         "WFM1:b.wv"},
        {"the entry played, by button",
         "c.wv",
         {"c.wv"},
         Way::Button,
         1,
         {"a.wv", "b.wv", "c.wv", "s.seq"},
         "WFM1:c.wv"},
        {"the entry played and one taken",
         "c.wv",
         {"a.wv", "c.wv"},
         Way::Key,
         1,
         {"b.wv", "c.wv", "s.seq"},
         "WFM1:c.wv"},
        {"both refused",
         "a.wv",
         {"a.wv", "b.wv"},
         Way::Button,
         2,
         {"a.wv", "b.wv", "c.wv", "s.seq"},
         "WFM1:a.wv"},
        {"the sequence played",
         "s.seq",
         {"s.seq"},
         Way::Key,
         1,
         {"a.wv", "b.wv", "c.wv", "s.seq"},
         "SEQ:s.seq"},
        {"a member of the sequence played",
         "s.seq",
         {"b.wv"},
         Way::Button,
         1,
         {"a.wv", "b.wv", "c.wv", "s.seq"},
         "SEQ:s.seq"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        ASSERT_NO_FATAL_FAILURE(NewCatalogueInTheGenerator(m, {a, b, c, s}));
        ASSERT_NO_FATAL_FAILURE(PlayRow(m, k.played));
        ASSERT_EQ(labelFree(), generatorFree()) << m.MemoryLabel->text().toStdString();
        ASSERT_TRUE(sim->RefuseCommand("MEMory:DELete:NAME", -221, k.refused));
        for (int i = 0; i < k.refused; ++i)
            prompts.Reply(Torvel::pbYes); // go on
        ASSERT_NO_FATAL_FAILURE(DeleteRows(m, k.gone, k.way));
        // Each refusal told, with the deletion's own message.
        ASSERT_EQ(prompts.Count(), k.refused);
        for (const Torvel::PromptRequest& r : prompts.Requests())
            EXPECT_TRUE(r.text.startsWith(QStringLiteral("Ошибка удаления файла генерации")))
                << r.text.toStdString();
        ASSERT_TRUE(m.FConnected);
        QStringList rows;
        for (int r = 0; r < m.CatLV->ItemCount(); ++r)
            rows.push_back(m.CatLV->Item(r)->text(1));
        EXPECT_EQ(rows, k.left);
        // The generator holds what the catalogue lists, and plays what the
        // play mark stands on.
        for (const QString& name : {QStringLiteral("a.wv"), QStringLiteral("b.wv"), QStringLiteral("c.wv")})
            EXPECT_EQ(sim->FindWaveform(name.toStdString()).has_value(), k.left.contains(name))
                << name.toStdString();
        EXPECT_EQ(sim->FindSequence("s.seq").has_value(), k.left.contains(QStringLiteral("s.seq")));
        EXPECT_EQ(sim->SelectedWaveform(), k.held);
        EXPECT_EQ(Marked(m), QStringList{k.played});
        EXPECT_EQ(labelFree(), generatorFree()) << m.MemoryLabel->text().toStdString();
        sim->ClearFaults();
    }
}
