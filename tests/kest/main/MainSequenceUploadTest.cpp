// An edited sequence reaches the simulated generator with the next upload;
// a sequence added before its members is stored and played; a sequence or a
// selection the generator refuses is reported and marked neither stored nor
// playing, and a refused sequence is not sent again for the playback of
// another entry; declining to go on after a refusal ends the connection and
// the status bar says why; a catalogue restored at connection whose sequence
// stands before its members asks nothing about the members it holds; a
// deletion goes out only for what the generator was given, and its refusal
// is reported; files the generator cannot take are refused when added; a
// waveform the generator refuses is told, not taken for stored, and goes
// again with the next upload.
#include "ShownToolTip.h"
#include "SimMainFixture.h"

#include "buttons/KelButton.h"
#include "controls/KelListView.h"
#include "paths/Paths.h"
#include "main/StatusMessageLabel.h"
#include "profiles/ProfileListFile.h"

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QStatusBar>
#include <QTabWidget>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <mutex>

namespace {

class SequenceUploadTest : public SimMainTest {
protected:
    QString UpFile(const QString& name, const QByteArray& bytes) {
        const QString path = upFiles.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    QString UpWave(const QString& name) {
        return UpFile(name, "{TYPE: SMU-WV}{CLOCK: 10 MHz}{WAVEFORM-9:#abcdefgh}");
    }
    // The catalogue page in front, its list holding the keyboard focus.
    void CataloguePage(TestMain& m) {
        m.PageControl->setTabVisible(m.PageControl->indexOf(m.FileListSheet), true);
        m.PageControl->setCurrentWidget(m.FileListSheet);
        m.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&m));
        m.CatLV->setFocus();
    }
    // The three members of the operator's set.seq on disk, and the sequence
    // itself added with Insert and the file dialog; the question about its
    // missing members gets `answer`.
    void InsertSequence(TestMain& m, int answer) {
        UpFile("a.wv", "{TYPE: SMU-WV}{CLOCK: 10 MHz}{WAVEFORM-9:#aaaaaaaa}");
        UpFile("b.bin", "bbbbbbbb");
        UpFile("c.twv", "{TYPE: TWV}{CLOCK: 10 MHz}{WAVEFORM-9:#cccccccc}");
        const QString seq = UpFile("set.seq", "a.wv;2;1\r\nb.bin;1;0\r\nc.twv;3;1\r\n");
        prompts.ReplyFile(seq).Reply(answer);
        QTest::keyClick(m.CatLV, Qt::Key_Insert);
        ASSERT_EQ(prompts.Count(), 2);
        EXPECT_TRUE(prompts.Last().text.contains(QStringLiteral("отсутствуют в каталоге")));
        prompts.Clear();
    }
    static int RowOf(TestMain& m, const QString& name) {
        for (int r = 0; r < m.CatLV->ItemCount(); ++r)
            if (m.CatLV->Item(r)->text(1) == name)
                return r;
        return -1;
    }
    static void DoubleClickRow(TestMain& m, int row) {
        const QPoint at = m.CatLV->visualItemRect(m.CatLV->Item(row)).center();
        QTest::mouseClick(m.CatLV->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(m.CatLV->viewport(), Qt::LeftButton, {}, at);
    }
    static std::string Joined(const std::vector<std::string>& lines) {
        std::string out;
        for (const std::string& l : lines)
            out += "\n  " + l;
        return out;
    }
    // Every index of a line that starts with the prefix.
    std::vector<size_t> At(const std::string& prefix) {
        std::vector<size_t> out;
        const auto log = Log();
        for (size_t i = 0; i < log.size(); ++i)
            if (log[i].rfind(prefix, 0) == 0)
                out.push_back(i);
        return out;
    }
    QTemporaryDir upFiles;
};

// The program's warnings while the test runs.
class CWarningLog {
public:
    CWarningLog() {
        s_lines.clear();
        m_previous = qInstallMessageHandler(&CWarningLog::Take);
    }
    ~CWarningLog() { qInstallMessageHandler(m_previous); }
    static QStringList Lines() {
        std::lock_guard<std::mutex> lock(s_lock);
        return s_lines;
    }

private:
    static void Take(QtMsgType, const QMessageLogContext&, const QString& text) {
        std::lock_guard<std::mutex> lock(s_lock);
        s_lines << text;
    }
    QtMessageHandler m_previous = nullptr;
    static inline std::mutex s_lock;
    static inline QStringList s_lines;
};

TEST_F(SequenceUploadTest, TheNextUploadSendsTheEditedSequence) {
    ASSERT_TRUE(upFiles.isValid());
    TestMain& m = Connected();
    ASSERT_TRUE(m.FDevice && m.FDevice->IsConnected());
    const QString a = UpWave("a.wv"), b = UpWave("b.wv");
    for (const QString& p : {a, b})
        ASSERT_TRUE(m.AddFileToCatalogue(p, false));
    prompts.ReplyFile(upFiles.filePath("s.seq"));
    m.AddSeqToCatAction->trigger();
    ASSERT_NE(m.ShownSequence(), nullptr);
    EXPECT_EQ(prompts.Last().defaultSuffixes, QStringList{QStringLiteral("seq")});
    m.AddFileToSequence(a, -1);
    m.AddFileToSequence(b, -1);
    ASSERT_TRUE(m.LoadCatalogueToDevice());
    const std::string first =
        "SOURce:RADio:ARB:SEQuence:MWAVeform \"SEQ:s.seq\",\"WFM1:a.wv\",1,\"WFM1:b.wv\",1";
    EXPECT_EQ(Lines("SOURce:RADio:ARB:SEQuence:MWAVeform"), std::vector<std::string>{first});

    // The operator unticks b.wv on the catalogue page.
    m.PageControl->setTabVisible(m.PageControl->indexOf(m.FileListSheet), true);
    m.PageControl->setCurrentWidget(m.FileListSheet);
    ASSERT_TRUE(m.SeqLV->isVisible() && m.SeqLV->isEnabled());
    const QRect cell = m.SeqLV->visualRect(m.SeqLV->model()->index(1, 0));
    QTest::mouseClick(m.SeqLV->viewport(), Qt::LeftButton, {}, QPoint(cell.left() + 8, cell.center().y()));
    ASSERT_FALSE(m.ShownSequence()->Files[1].Use);
    ASSERT_TRUE(m.LoadCatalogueToDevice());
    EXPECT_EQ(Lines("SOURce:RADio:ARB:SEQuence:MWAVeform"),
              (std::vector<std::string>{
                  first, "SOURce:RADio:ARB:SEQuence:MWAVeform \"SEQ:s.seq\",\"WFM1:a.wv\",1"}));
}

// The operator adds set.seq before its members and lets the question add
// them after it: the upload stores the waveforms first, so the generator
// takes the sequence, and a double click plays it.
TEST_F(SequenceUploadTest, ASequenceAddedBeforeItsMembersIsStoredAndPlayed) {
    ASSERT_TRUE(upFiles.isValid());
    TestMain& m = Connected();
    ASSERT_TRUE(m.FDevice && m.FDevice->IsConnected());
    CataloguePage(m);
    InsertSequence(m, Torvel::pbYes);
    ASSERT_EQ(m.FCatalogue.size(), 4u);
    ASSERT_EQ(m.FCatalogue[0].Name, QStringLiteral("set.seq"));
    sim->ClearLog();
    QTest::mouseClick(m.LoadCatButton, Qt::LeftButton);
    EXPECT_EQ(prompts.Count(), 0);
    const auto data = At("MEMory:DATA"), sequence = At("SOURce:RADio:ARB:SEQuence:MWAVeform");
    ASSERT_EQ(data.size(), 3u);
    ASSERT_EQ(sequence.size(), 1u);
    EXPECT_LT(data.back(), sequence[0]);
    const auto stored = sim->FindSequence("set.seq");
    ASSERT_TRUE(stored.has_value());
    ASSERT_EQ(stored->size(), 2u);
    EXPECT_EQ((*stored)[0].waveform, "a.wv");
    EXPECT_EQ((*stored)[0].count, 2);
    EXPECT_EQ((*stored)[1].waveform, "c.twv");
    EXPECT_EQ((*stored)[1].count, 3);
    EXPECT_TRUE(sim->ErrorQueue().empty());
    for (const SWaveFormFile& e : m.FCatalogue.Entries)
        EXPECT_TRUE(e.Loaded) << e.Name.toStdString();

    const int row = RowOf(m, QStringLiteral("set.seq"));
    ASSERT_GE(row, 0);
    DoubleClickRow(m, row);
    EXPECT_EQ(prompts.Count(), 0);
    EXPECT_EQ(sim->SelectedWaveform(), "SEQ:set.seq");
    EXPECT_EQ(m.CatLV->ImageIndex(row), 14);
}

// The members are left out of the catalogue: the generator refuses the
// sequence and then its selection. Each refusal reaches the operator with its
// message, the instrument's own text reaches the log, the sequence is not
// marked stored and its row gets no play mark.
TEST_F(SequenceUploadTest, ARefusedSequenceAndSelectionAreReported) {
    ASSERT_TRUE(upFiles.isValid());
    CWarningLog warnings;
    TestMain& m = Connected();
    ASSERT_TRUE(m.FDevice && m.FDevice->IsConnected());
    CataloguePage(m);
    InsertSequence(m, Torvel::pbNo);
    // A waveform of its own, so that there is something to load.
    prompts.ReplyFile(UpFile("x.bin", "xxxxxxxx"));
    QTest::keyClick(m.CatLV, Qt::Key_Insert);
    ASSERT_EQ(m.FCatalogue.size(), 2u);
    ASSERT_TRUE(m.LoadCatButton->isEnabled());
    prompts.Clear();
    const QString goOn = QStringLiteral("\n\nПродолжить выполнение программы?");
    prompts.Reply(Torvel::pbYes);
    QTest::mouseClick(m.LoadCatButton, Qt::LeftButton);
    ASSERT_EQ(prompts.Count(), 1) << Joined(Log());
    // The question names the sequence and the generator's refusal.
    EXPECT_EQ(prompts.Last().text, QStringLiteral("Ошибка загрузки последовательности файлов\nset.seq\n"
                                                  "Прибор сообщил об ошибке: -256, \"File name not found\"") +
                                       goOn);
    EXPECT_FALSE(m.FCatalogue[0].Loaded);
    EXPECT_TRUE(m.FCatalogue[1].Loaded);
    EXPECT_TRUE(sim->FindWaveform("x.bin").has_value());
    EXPECT_FALSE(sim->FindSequence("set.seq").has_value());
    EXPECT_TRUE(warnings.Lines().join('\n').contains(QStringLiteral("-256, \"File name not found\"")))
        << warnings.Lines().join('\n').toStdString();

    // The catalogue has not changed since the refusal: the double click
    // does not send the sequence again, and its selection is refused.
    prompts.Clear();
    prompts.Reply(Torvel::pbYes);
    const int row = RowOf(m, QStringLiteral("set.seq"));
    ASSERT_GE(row, 0);
    DoubleClickRow(m, row);
    ASSERT_EQ(prompts.Count(), 1);
    EXPECT_EQ(prompts.Requests()[0].text, QStringLiteral("Ошибка выбора файла генерации") + goOn);
    EXPECT_EQ(At("SOURce:RADio:ARB:SEQuence:MWAVeform").size(), 1u);
    EXPECT_EQ(At("SOURce:RADio:ARB:WAVeform \"SEQ:set.seq\"").size(), 1u);
    EXPECT_EQ(sim->SelectedWaveform(), "");
    EXPECT_EQ(m.CatLV->ImageIndex(row), -1);
    ASSERT_TRUE(m.FDevice && m.FDevice->IsConnected());

    // The operator adds the members: the upload button stores them, and
    // with them the sequence.
    for (const char* member : {"a.wv", "b.bin", "c.twv"}) {
        prompts.ReplyFile(upFiles.filePath(QString::fromLatin1(member)));
        QTest::mouseClick(m.AddFileB, Qt::LeftButton);
    }
    ASSERT_EQ(m.FCatalogue.size(), 5u);
    prompts.Clear();
    QTest::mouseClick(m.LoadCatButton, Qt::LeftButton);
    EXPECT_EQ(prompts.Count(), 0) << prompts.Last().text.toStdString();
    EXPECT_EQ(At("SOURce:RADio:ARB:SEQuence:MWAVeform").size(), 2u);
    EXPECT_TRUE(sim->FindSequence("set.seq").has_value());
    EXPECT_TRUE(m.FCatalogue[0].Loaded);
    EXPECT_TRUE(sim->ErrorQueue().empty());
}

// The generator refuses a sequence without a member in use, and the
// operator goes on ("Да"). Playing the waveforms, and uploads with the
// button (with nothing new, then with a file added), neither send the
// sequence again nor repeat its box, and the sequence is not taken for
// stored. Once the operator has put a member in use, the next playback's
// upload stores it.
TEST_F(SequenceUploadTest, ARefusedSequenceIsNotSentAgainWhenAnotherEntryIsPlayed) {
    ASSERT_TRUE(upFiles.isValid());
    TestMain& m = Connected();
    ASSERT_TRUE(m.FDevice && m.FDevice->IsConnected());
    CataloguePage(m);
    for (const QString& path : {UpWave("a.wv"), UpWave("b.wv"), UpFile("off.seq", "a.wv;1;0\r\n")}) {
        prompts.ReplyFile(path);
        QTest::keyClick(m.CatLV, Qt::Key_Insert);
    }
    ASSERT_EQ(m.FCatalogue.size(), 3u);
    ASSERT_EQ(prompts.Count(), 3); // the file dialogs: a.wv is in the catalogue
    const QString refused = QStringLiteral("Ошибка загрузки последовательности файлов\noff.seq\n"
                                           "Прибор сообщил об ошибке: -109, \"Missing parameter\""
                                           "\n\nПродолжить выполнение программы?");
    const std::string define = "SOURce:RADio:ARB:SEQuence:MWAVeform \"SEQ:off.seq\"";
    const auto sent = [&](const std::string& line) {
        const auto log = Log();
        return std::count(log.begin(), log.end(), line);
    };
    const auto stored = [&] {
        return m.FCatalogue[size_t(m.FCatalogue.IndexOfPath(upFiles.filePath("off.seq")))].Loaded;
    };
    prompts.Clear();
    prompts.Reply(Torvel::pbYes);
    QTest::mouseClick(m.LoadCatButton, Qt::LeftButton);
    ASSERT_EQ(prompts.Count(), 1) << Joined(Log());
    EXPECT_EQ(prompts.Last().text, refused);
    EXPECT_EQ(sent(define), 1);
    EXPECT_FALSE(stored());

    for (const char* name : {"b.wv", "a.wv", "b.wv"}) {
        SCOPED_TRACE(name);
        prompts.Clear();
        DoubleClickRow(m, RowOf(m, QString::fromLatin1(name)));
        EXPECT_EQ(prompts.Count(), 0) << prompts.Last().text.toStdString();
        EXPECT_EQ(sim->SelectedWaveform(), std::string("WFM1:") + name);
        EXPECT_EQ(m.CatLV->ImageIndex(RowOf(m, QString::fromLatin1(name))), 14);
        EXPECT_EQ(sent(define), 1);
        EXPECT_FALSE(stored());
    }

    prompts.Clear();
    QTest::mouseClick(m.LoadCatButton, Qt::LeftButton);
    EXPECT_EQ(prompts.Count(), 0) << prompts.Last().text.toStdString();
    EXPECT_EQ(sent(define), 1);
    prompts.ReplyFile(UpWave("d.wv"));
    QTest::mouseClick(m.AddFileB, Qt::LeftButton);
    ASSERT_EQ(m.FCatalogue.size(), 4u);
    prompts.Clear();
    QTest::mouseClick(m.LoadCatButton, Qt::LeftButton);
    EXPECT_EQ(prompts.Count(), 0) << prompts.Last().text.toStdString();
    EXPECT_TRUE(sim->FindWaveform("d.wv").has_value());
    EXPECT_EQ(sent(define), 1);
    EXPECT_FALSE(stored());

    // The sequence shown, its member ticked.
    QTest::mouseClick(m.CatLV->viewport(), Qt::LeftButton, {},
                      m.CatLV->visualItemRect(m.CatLV->Item(RowOf(m, QStringLiteral("off.seq")))).center());
    ASSERT_NE(m.ShownSequence(), nullptr);
    const QRect cell = m.SeqLV->visualRect(m.SeqLV->model()->index(0, 0));
    QTest::mouseClick(m.SeqLV->viewport(), Qt::LeftButton, {}, QPoint(cell.left() + 8, cell.center().y()));
    ASSERT_TRUE(m.ShownSequence()->Files[0].Use);
    prompts.Clear();
    DoubleClickRow(m, RowOf(m, QStringLiteral("b.wv")));
    EXPECT_EQ(prompts.Count(), 0);
    EXPECT_EQ(sent(define + ",\"WFM1:a.wv\",1"), 1);
    EXPECT_TRUE(sim->FindSequence("off.seq").has_value());
    EXPECT_TRUE(stored());
    EXPECT_EQ(sim->SelectedWaveform(), "WFM1:b.wv");
    EXPECT_TRUE(sim->ErrorQueue().empty());
}

// "Нет" to the refusal of the sequence's upload, or of its selection after
// the upload was let go on: the connection ends as the box's question
// means, the catalogue goes with it, and the status bar tells why.
TEST_F(SequenceUploadTest, DecliningAfterARefusalSaysWhyTheConnectionEnded) {
    ASSERT_TRUE(upFiles.isValid());
    const struct {
        const char* name;
        std::vector<int> answers; // to the boxes of the double click
        std::vector<QString> boxes;
    } cases[] = {
        {"upload refused", {Torvel::pbNo}, {QStringLiteral("Ошибка загрузки последовательности файлов")}},
        {"selection refused",
         {Torvel::pbYes, Torvel::pbNo},
         {QStringLiteral("Ошибка загрузки последовательности файлов"),
          QStringLiteral("Ошибка выбора файла генерации")}},
    };
    const QString why = QStringLiteral("Соединение с прибором прервано после возникновения ошибки. "
                                       "Проверьте состояние прибора и повторите подключение.");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestMain& m = Connected();
        ASSERT_TRUE(m.FDevice && m.FDevice->IsConnected());
        CataloguePage(m);
        InsertSequence(m, Torvel::pbNo); // its members stay out: the generator refuses it
        const int row = RowOf(m, QStringLiteral("set.seq"));
        ASSERT_GE(row, 0);
        for (int answer : c.answers)
            prompts.Reply(answer);
        DoubleClickRow(m, row);
        ASSERT_EQ(prompts.Count(), int(c.boxes.size()));
        for (size_t i = 0; i < c.boxes.size(); ++i)
            EXPECT_TRUE(prompts.Requests()[i].text.startsWith(c.boxes[i]))
                << prompts.Requests()[i].text.toStdString();
        ASSERT_TRUE(WaitFor([&] { return !m.FConnected; }));
        EXPECT_FALSE(m.FDevice && m.FDevice->IsConnected());
        EXPECT_TRUE(m.FCatalogue.empty());
        EXPECT_EQ(m.StatusPanels[3]->text(), QStringLiteral("Не подключен"));
        auto* panel = m.StatusBar->findChild<TStatusMessageLabel*>(QStringLiteral("StatusErrorPanel"));
        ASSERT_NE(panel, nullptr);
        EXPECT_TRUE(panel->isVisible());
        // The time, then the reason.
        EXPECT_TRUE(panel->Message().endsWith(why)) << panel->Message().toStdString();
        EXPECT_EQ(panel->Message().size(), why.size() + 9) << panel->Message().toStdString();
        EXPECT_EQ(p9ktest::ShownTipText(panel->toolTip()), panel->Message());
        prompts.Clear();
        main.reset();
    }
}

// The working state saved at the end of the last connection holds a
// catalogue whose sequence comes first. Connecting restores it: the question
// about missing members names only what the restored catalogue lacks, every
// file of the profile is in the catalogue in the profile's order, and the
// upload stores the sequence with its members.
TEST_F(SequenceUploadTest, ARestoredCatalogueAsksOnlyAboutMembersItLacks) {
    ASSERT_TRUE(upFiles.isValid());
    const QString seq = UpFile("set.seq", "a.wv;2;1\r\nb.bin;1;0\r\nc.twv;3;1\r\n");
    const QString a = UpFile("a.wv", "{TYPE: SMU-WV}{CLOCK: 10 MHz}{WAVEFORM-9:#aaaaaaaa}");
    const QString b = UpFile("b.bin", "bbbbbbbb");
    const QString c = UpFile("c.twv", "{TYPE: TWV}{CLOCK: 10 MHz}{WAVEFORM-9:#cccccccc}");
    const struct {
        const char* name;
        std::vector<sCatFile> files;
        QStringList asked; // the names the question lists; none: no question
        QStringList catalogue;
    } cases[] = {
        {"all members after the sequence",
         {{seq, 4, {}}, {a, 2, {}}, {b, 1, {}}, {c, 3, {}}},
         {},
         {"set.seq", "a.wv", "b.bin", "c.twv"}},
        {"one member not in the profile",
         {{seq, 4, {}}, {c, 3, {}}, {a, 2, {}}},
         {"b.bin"},
         {"set.seq", "c.twv", "a.wv", "b.bin"}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        SProfile working;
        working.FreqFix = 1e9;
        working.PowFix = -10;
        working.CatFiles = k.files;
        QDir().mkpath(GetVQDir(edDefProfiles));
        ASSERT_EQ(CProfileListFile::Write(GetVQDir(edDefProfiles) + QStringLiteral("/profile.p9p"), {working},
                                          false),
                  0);
        sim->ClearLog();
        prompts.Reply(Torvel::pbYes);
        TestMain& m = Connected();
        ASSERT_TRUE(m.FDevice && m.FDevice->IsConnected());
        QStringList questions;
        for (const auto& r : prompts.Requests())
            if (r.caption == QStringLiteral("Подтверждение загрузки файлов"))
                questions << r.text;
        if (k.asked.isEmpty()) {
            EXPECT_EQ(questions, QStringList{});
        } else {
            EXPECT_EQ(questions,
                      QStringList{QStringLiteral("Некоторые файлы, содержащиеся в последовательностях, "
                                                 "отсутствуют в каталоге:\n\n") +
                                  k.asked.join('\n') + QStringLiteral("\n\nДобавить файлы в каталог?")});
        }
        QStringList names;
        for (const SWaveFormFile& e : m.FCatalogue.Entries)
            names << e.Name;
        EXPECT_EQ(names, k.catalogue);
        // The generator takes the restored catalogue whole.
        CataloguePage(m);
        prompts.Clear();
        QTest::mouseClick(m.LoadCatButton, Qt::LeftButton);
        EXPECT_EQ(prompts.Count(), 0);
        const auto stored = sim->FindSequence("set.seq");
        ASSERT_TRUE(stored.has_value());
        EXPECT_EQ(stored->size(), 2u);
        for (const char* w : {"a.wv", "b.bin", "c.twv"})
            EXPECT_TRUE(sim->FindWaveform(w).has_value()) << w;
        EXPECT_TRUE(sim->ErrorQueue().empty());
        main.reset();
        prompts.Clear();
    }
}

// Deleting catalogue entries with the delete button. An entry added and
// deleted before any upload, and one added after the upload and never sent,
// are not in the generator: no delete goes out and nothing is asked. The
// generator erases a waveform it holds without a word; one that another
// client erased behind the program's back is refused, and that refusal
// reaches the operator with the deletion's message and its question, the
// generator's own text reaches the log, and "Да" goes on: the entry leaves
// the catalogue and the link stays.
TEST_F(SequenceUploadTest, ACatalogueDeletionTheGeneratorRefusesIsReported) {
    ASSERT_TRUE(upFiles.isValid());
    CWarningLog warnings;
    TestMain& m = Connected();
    ASSERT_TRUE(m.FDevice && m.FDevice->IsConnected());
    CataloguePage(m);
    const auto selectAndDelete = [&](const QString& name) {
        const int row = RowOf(m, name);
        ASSERT_GE(row, 0);
        QTest::mouseClick(m.CatLV->viewport(), Qt::LeftButton, {},
                          m.CatLV->visualItemRect(m.CatLV->Item(row)).center());
        ASSERT_TRUE(m.DeleteFileB->isEnabled());
        QTest::mouseClick(m.DeleteFileB, Qt::LeftButton);
    };
    prompts.ReplyFile(UpFile("w.bin", "wwwwwwww"));
    QTest::keyClick(m.CatLV, Qt::Key_Insert);
    ASSERT_EQ(m.FCatalogue.size(), 1u);
    prompts.Clear();
    selectAndDelete(QStringLiteral("w.bin"));
    EXPECT_EQ(prompts.Count(), 0);
    EXPECT_TRUE(m.FCatalogue.empty());
    EXPECT_TRUE(At("MEMory:DELete").empty());
    prompts.Clear();

    for (const char* name : {"x.bin", "z.bin"}) {
        prompts.ReplyFile(UpFile(QString::fromLatin1(name), "xxxxxxxx"));
        QTest::keyClick(m.CatLV, Qt::Key_Insert);
    }
    QTest::mouseClick(m.LoadCatButton, Qt::LeftButton);
    ASSERT_TRUE(sim->FindWaveform("x.bin").has_value());
    ASSERT_TRUE(sim->FindWaveform("z.bin").has_value());
    // The progress window has taken the focus with it: the mouse adds.
    prompts.ReplyFile(UpFile("y.bin", "yyyyyyyy")); // never sent
    QTest::mouseClick(m.AddFileB, Qt::LeftButton);
    ASSERT_EQ(m.FCatalogue.size(), 3u);
    ASSERT_EQ(prompts.Count(), 3); // the three file dialogs, no box
    sim->Execute("MEMory:DELete:NAME \"WFM1:z.bin\"");
    ASSERT_FALSE(sim->FindWaveform("z.bin").has_value());
    const struct {
        const char* name;
        size_t sent; // delete commands the program sends
        QStringList boxes;
    } cases[] = {
        {"x.bin", 1, {}},
        {"y.bin", 0, {}},
        {"z.bin", 1, {QStringLiteral("Ошибка удаления файла генерации\n\nПродолжить выполнение программы?")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        prompts.Clear();
        for (int i = 0; i < c.boxes.size(); ++i)
            prompts.Reply(Torvel::pbYes);
        selectAndDelete(QString::fromLatin1(c.name));
        QStringList boxes;
        for (const auto& r : prompts.Requests())
            boxes << r.text;
        EXPECT_EQ(boxes, c.boxes);
        EXPECT_EQ(At(std::string("MEMory:DELete:NAME \"WFM1:") + c.name + "\"").size(), c.sent)
            << Joined(Log());
        EXPECT_EQ(RowOf(m, QString::fromLatin1(c.name)), -1);
        EXPECT_FALSE(sim->FindWaveform(c.name).has_value());
        ASSERT_TRUE(m.FDevice && m.FDevice->IsConnected());
    }
    EXPECT_TRUE(m.FCatalogue.empty());
    const QString log = warnings.Lines().join('\n');
    EXPECT_TRUE(log.contains(QStringLiteral(
        "the instrument refused \"MEMory:DELete:NAME \"WFM1:z.bin\"\": -256, \"File name not found\"")))
        << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("WFM1:x.bin"))) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("WFM1:y.bin"))) << log.toStdString();
}

// Files the generator cannot take are refused when they are added, the box
// naming the file and, for a sequence, the member at fault with the reason:
// a waveform without a sample, a sequence naming a sequence (itself or
// another), a replay count beyond the generator's 65535. Nothing of them
// reaches the catalogue or the generator; a count of 65535 is taken and
// stored as it stands.
TEST_F(SequenceUploadTest, FilesTheGeneratorCannotTakeAreRefusedWhenAdded) {
    ASSERT_TRUE(upFiles.isValid());
    TestMain& m = Connected();
    ASSERT_TRUE(m.FDevice && m.FDevice->IsConnected());
    CataloguePage(m);
    const QString good = UpWave("good.wv");
    prompts.ReplyFile(good);
    QTest::keyClick(m.CatLV, Qt::Key_Insert);
    ASSERT_EQ(m.FCatalogue.size(), 1u);
    const QString self = upFiles.filePath("self.seq");
    UpFile("b.seq", "a.seq;1;1\r\n");
    const QString noSample = QStringLiteral("\nВ файле нет ни одного отсчета сигнала.");
    const QString sequence = QStringLiteral("\nПоследовательность не может входить в последовательность.");
    const QString count =
        QStringLiteral("\nКоличество повторений вне пределов, которые принимает прибор: от 1 до 65535.");
    const struct {
        const char* name;
        QByteArray bytes;
        QString member; // the member at fault, or none
        QString why;
    } cases[] = {
        {"empty.wv", "{TYPE: SMU-WV, 0}{CLOCK: 100 MHz}{WAVEFORM-1:#}", {}, noSample},
        {"empty.bin", "", {}, noSample},
        {"self.seq", self.toUtf8() + ";1;1\r\ngood.wv;2;1\r\n", self, sequence},
        {"a.seq", "good.wv;1;1\r\nb.seq;1;1\r\n", upFiles.filePath("b.seq"), sequence},
        {"many.seq", "good.wv;65536;1\r\n", good, count},
        {"huge.seq", "good.wv;99999999999999999999;1\r\n", good, count},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = UpFile(QString::fromLatin1(c.name), c.bytes);
        prompts.Clear();
        prompts.ReplyFile(path).Reply(Torvel::pbOK);
        QTest::keyClick(m.CatLV, Qt::Key_Insert);
        ASSERT_EQ(prompts.Count(), 2);
        EXPECT_EQ(prompts.Last().caption, QStringLiteral("Ошибка"));
        EXPECT_EQ(prompts.Last().icon, Torvel::PromptIcon::Error);
        EXPECT_EQ(prompts.Last().text, QStringLiteral("Формат файла не поддерживается прибором\n") + path +
                                           (c.member.isEmpty() ? QString() : QLatin1Char('\n') + c.member) +
                                           c.why);
        EXPECT_EQ(m.FCatalogue.size(), 1u);
        EXPECT_EQ(m.CatLV->ItemCount(), 1);
    }
    prompts.Clear();
    prompts.ReplyFile(UpFile("most.seq", "good.wv;65535;1\r\n"));
    QTest::keyClick(m.CatLV, Qt::Key_Insert);
    ASSERT_EQ(m.FCatalogue.size(), 2u);
    sim->ClearLog();
    QTest::mouseClick(m.LoadCatButton, Qt::LeftButton);
    EXPECT_EQ(prompts.Count(), 1); // the file dialog alone
    EXPECT_EQ(At("MEMory:DATA").size(), 1u);
    EXPECT_EQ(At("SOURce:RADio:ARB:SEQuence:MWAVeform").size(), 1u);
    const auto stored = sim->FindSequence("most.seq");
    ASSERT_TRUE(stored.has_value());
    ASSERT_EQ(stored->size(), 1u);
    EXPECT_EQ((*stored)[0].count, 65535);
    EXPECT_TRUE(sim->ErrorQueue().empty());
}

// A waveform block or header value the generator refuses through its error
// queue (a memory it has no room in, a clock it does not take) is told with
// the step's message and its question; "Да" goes on with the rest of the
// catalogue, the entry is not taken for stored, the catalogue keeps its
// modified mark and the refusal is logged. A quote inside the name is no
// reason: the name goes in double quotes.
TEST_F(SequenceUploadTest, AWaveformTheGeneratorRefusesIsToldAndNotTakenForStored) {
    ASSERT_TRUE(upFiles.isValid());
    TestMain& m = Connected();
    ASSERT_TRUE(m.FDevice && m.FDevice->IsConnected());
    CataloguePage(m);
    ASSERT_TRUE(m.AddFileB->isVisible());
    const QString goOn = QStringLiteral("\n\nПродолжить выполнение программы?");
    const struct {
        const char* name;
        const char* refused; // the command the generator refuses
        int code;
        const char* message;
        // The generator's text of the refusal the question names under the
        // file; null: the question names neither.
        const char* entry = nullptr;
    } cases[] = {
        {"it's.wv", "MEMory:DATA", -224, "Ошибка загрузки файла", "Illegal parameter value"},
        {"full.wv", "MEMory:DATA", -225, "Ошибка загрузки файла", "Out of memory"},
        {"clock.wv", "SOURce:RADio:ARB:HEADer:SCLock:RATE", -222,
         "Ошибка установки частоты дискретизации файла"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromUtf8(c.name);
        prompts.Clear();
        prompts.ReplyFile(UpWave(name));
        QTest::mouseClick(m.AddFileB, Qt::LeftButton);
        ASSERT_EQ(prompts.Count(), 1) << prompts.Last().text.toStdString();
        prompts.ReplyFile(UpWave(QStringLiteral("next-") + name));
        QTest::mouseClick(m.AddFileB, Qt::LeftButton);
        const int entry = m.FCatalogue.IndexOfPath(upFiles.filePath(name));
        const int next = m.FCatalogue.IndexOfPath(upFiles.filePath(QStringLiteral("next-") + name));
        ASSERT_TRUE(entry >= 0 && next >= 0);
        ASSERT_TRUE(sim->RefuseCommand(c.refused, c.code, 1));
        CWarningLog warnings;
        prompts.Clear();
        prompts.Reply(Torvel::pbYes);
        QTest::mouseClick(m.LoadCatButton, Qt::LeftButton);
        ASSERT_EQ(prompts.Count(), 1) << Joined(Log());
        const QString detail = c.entry ? QLatin1Char('\n') + upFiles.filePath(name) +
                                             QStringLiteral("\nПрибор сообщил об ошибке: %1, \"%2\"")
                                                 .arg(c.code)
                                                 .arg(QString::fromUtf8(c.entry))
                                       : QString();
        EXPECT_EQ(prompts.Last().text, QString::fromUtf8(c.message) + detail + goOn);
        ASSERT_TRUE(m.FDevice && m.FDevice->IsConnected());
        EXPECT_FALSE(m.FCatalogue[size_t(entry)].Loaded);
        EXPECT_TRUE(m.FCatalogue[size_t(next)].Loaded);
        EXPECT_TRUE(sim->FindWaveform("next-" + std::string(c.name)).has_value());
        EXPECT_TRUE(m.FCatalogueDirty);
        EXPECT_TRUE(warnings.Lines().join('\n').contains(QStringLiteral("%1, \"").arg(c.code)))
            << warnings.Lines().join('\n').toStdString();
        if (std::string(c.refused) == "MEMory:DATA") {
            EXPECT_FALSE(sim->FindWaveform(c.name).has_value());
        }
        // The refusal over, the next upload sends the entry again and stores it.
        prompts.Clear();
        QTest::mouseClick(m.LoadCatButton, Qt::LeftButton);
        EXPECT_EQ(prompts.Count(), 0) << prompts.Last().text.toStdString();
        EXPECT_TRUE(sim->FindWaveform(c.name).has_value());
        EXPECT_TRUE(m.FCatalogue[size_t(entry)].Loaded);
        EXPECT_FALSE(m.FCatalogueDirty);
    }
    sim->ClearLog();
    prompts.Clear();
    const int row = RowOf(m, QStringLiteral("it's.wv"));
    ASSERT_GE(row, 0);
    // The memory erased, everything goes again; the quote is taken.
    m.FClearDeviceMemory = true;
    QTest::mouseClick(m.LoadCatButton, Qt::LeftButton);
    EXPECT_EQ(prompts.Count(), 0) << prompts.Last().text.toStdString();
    EXPECT_TRUE(sim->FindWaveform("it's.wv").has_value());
    EXPECT_TRUE(
        m.FCatalogue[size_t(m.FCatalogue.IndexOfPath(upFiles.filePath(QStringLiteral("it's.wv"))))].Loaded);
    EXPECT_FALSE(m.FCatalogueDirty);
    EXPECT_TRUE(sim->ErrorQueue().empty());
}

// Two raw files the generator refuses in turn, each answered "Да": neither is
// taken for stored, and once the generator takes data again the next upload
// sends both, so the generator holds them and the first plays on a double
// click.
TEST_F(SequenceUploadTest, WaveformsRefusedOnceGoAgainWithTheNextUpload) {
    ASSERT_TRUE(upFiles.isValid());
    TestMain& m = Connected();
    ASSERT_TRUE(m.FDevice && m.FDevice->IsConnected());
    CataloguePage(m);
    const QByteArray tone(4096, 't'), two(4096, 'w');
    for (const QString& path : {UpFile("tone.bin", tone), UpFile("two.bin", two)}) {
        prompts.Clear();
        prompts.ReplyFile(path);
        QTest::mouseClick(m.AddFileB, Qt::LeftButton);
        ASSERT_EQ(prompts.Count(), 1) << prompts.Last().text.toStdString();
    }
    ASSERT_EQ(m.FCatalogue.size(), 2u);
    // The first upload erases the memory; both blocks are refused.
    ASSERT_TRUE(sim->RefuseCommand("MEMory:DATA", -257, 2));
    prompts.Clear();
    prompts.Reply(Torvel::pbYes).Reply(Torvel::pbYes);
    QTest::mouseClick(m.LoadCatButton, Qt::LeftButton);
    ASSERT_EQ(prompts.Count(), 2) << Joined(Log());
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(prompts.Requests()[size_t(i)].text,
                  QStringLiteral("Ошибка загрузки файла\n") +
                      upFiles.filePath(i == 0 ? "tone.bin" : "two.bin") +
                      QStringLiteral("\nПрибор сообщил об ошибке: -257, \"Device-specific error\""
                                     "\n\nПродолжить выполнение программы?"));
    ASSERT_TRUE(m.FDevice && m.FDevice->IsConnected());
    EXPECT_FALSE(sim->FindWaveform("tone.bin").has_value());
    EXPECT_FALSE(sim->FindWaveform("two.bin").has_value());
    EXPECT_FALSE(m.FCatalogue[0].Loaded);
    EXPECT_FALSE(m.FCatalogue[1].Loaded);
    EXPECT_TRUE(m.FCatalogueDirty);

    sim->ClearLog();
    prompts.Clear();
    QTest::mouseClick(m.LoadCatButton, Qt::LeftButton);
    EXPECT_EQ(prompts.Count(), 0) << prompts.Last().text.toStdString();
    EXPECT_EQ(At("MEMory:DATA").size(), 2u) << Joined(Log());
    const auto held = [&](const char* name) {
        const auto w = sim->FindWaveform(name);
        return w ? QByteArray::fromStdString(w->data) : QByteArray();
    };
    EXPECT_EQ(held("tone.bin"), tone);
    EXPECT_EQ(held("two.bin"), two);
    EXPECT_TRUE(m.FCatalogue[0].Loaded);
    EXPECT_TRUE(m.FCatalogue[1].Loaded);
    EXPECT_FALSE(m.FCatalogueDirty);

    prompts.Clear();
    const int row = RowOf(m, QStringLiteral("tone.bin"));
    ASSERT_GE(row, 0);
    DoubleClickRow(m, row);
    EXPECT_EQ(prompts.Count(), 0) << prompts.Last().text.toStdString();
    EXPECT_EQ(sim->SelectedWaveform(), "WFM1:tone.bin");
    EXPECT_TRUE(sim->ErrorQueue().empty());
}

} // namespace
