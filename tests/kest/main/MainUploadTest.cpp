// Uploading the catalogue from the main window into the simulated
// generator's waveform memory: the stored blocks, the sequence text, the
// erase, the size check, Cancel from the progress window, selection.
#include "MainFixture.h"
#include "SimFixture.h"

#include "buttons/KelButton.h"
#include "controls/KelComboBox.h"
#include "controls/KelListView.h"
#include "core/EAbort.h"
#include "device/DeviceHost.h"
#include "device/SCPIDevice.h"
#include "entry/KelNumEdit.h"
#include "main/CatLoadPrgsForm.h"
#include "waveforms/WaveFormReader.h"

#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProgressBar>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <iterator>
#include <memory>
#include <stdexcept>

namespace {

QByteArray UploadPattern(int n, int seed) {
    QByteArray data(n, Qt::Uninitialized);
    for (int i = 0; i < n; ++i)
        data[i] = char((i * 131 + seed * 17) ^ (i >> 7));
    return data;
}

class CatalogueUploadTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        ASSERT_TRUE(files.isValid());
    }
    // The window connected to the simulator (the upload needs no more of the
    // connection than an open instrument object).
    TestMain& Connected(p9ksim::SimFixture& sim,
                        std::unique_ptr<CSCPIDevice> device = std::make_unique<CSCPIDevice>()) {
        TestMain& m = Shown();
        EXPECT_EQ(device->Connect(QStringLiteral("127.0.0.1"), sim.Port(), false), QString());
        m.FDevice = std::move(device);
        m.FConnected = true;
        m.FRestricted = false;
        m.FHost = QStringLiteral("127.0.0.1");
        m.FPort = sim.Port();
        m.UpdateAllPanels(true);
        long long free = 0;
        EXPECT_TRUE(m.ReadDeviceCatalogue(m.FDeviceMemory, free));
        m.Timer1->start();
        return m;
    }
    QString Write(const QString& name, const QByteArray& bytes) {
        const QString path = files.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    QString Wave(const QString& name, const QByteArray& samples, const QByteArray& type = "SMU-WV") {
        return Write(name, "{TYPE: " + type + "}{CLOCK: 10 MHz}{WAVEFORM-" +
                               QByteArray::number(samples.size() + 1) + ":#" + samples + "}");
    }
    // The next prompt is answered with the button; heard keeps what the
    // generator had received by then.
    void AnswerNoting(p9ksim::SimFixture& sim, int button, std::vector<std::string>& heard) {
        prompts.ReplyWith([&sim, button, &heard](const Torvel::PromptRequest&) {
            heard = sim->CommandLog();
            Torvel::PromptReply reply;
            reply.result = button;
            return reply;
        });
    }
    static int Count(const std::vector<std::string>& log, const std::string& prefix) {
        return int(std::count_if(log.begin(), log.end(),
                                 [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
    }
    QTemporaryDir files;
};

TEST_F(CatalogueUploadTest, StoredBlocksEqualTheSamplesAndTheSequenceText) {
    p9ksim::SimFixture sim;
    TestMain& m = Connected(sim);
    const QByteArray wv = UploadPattern(150000, 1), twv = UploadPattern(70001, 2),
                     bin = UploadPattern(99999, 3);
    const QStringList members = {Wave("a.wv", wv), Wave("c.twv", twv, "TWV"), Write("b.bin", bin)};
    // The sequence first; its members are added after it, not from its question.
    prompts.Reply(Torvel::pbNo);
    ASSERT_TRUE(m.AddFileToCatalogue(Write("set.seq", "a.wv;2;1\r\nc.twv;5;0\r\nb.bin;1;1\r\n"), false));
    ASSERT_EQ(prompts.Count(), 1);
    for (const QString& p : members)
        ASSERT_TRUE(m.AddFileToCatalogue(p, false));
    ASSERT_EQ(m.FCatalogue.size(), 4u);
    // Something the first upload erases.
    SWaveFormFile old;
    ASSERT_EQ(ReadWaveFormFileInto(Write("old.bin", "1234"), old), 0);
    bool cancel = false;
    ASSERT_EQ(m.FDevice->UploadWaveform(old, &cancel), 0);
    ASSERT_TRUE(sim->FindWaveform("old.bin").has_value());
    sim->ClearLog();
    EXPECT_TRUE(m.LoadCatalogueToDevice());
    EXPECT_EQ(prompts.Count(), 1);
    for (size_t i = 0; i < m.FCatalogue.size(); ++i)
        EXPECT_TRUE(m.FCatalogue[i].Loaded) << i;
    const auto log = sim->CommandLog();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(Count(log, "MEMory:DELete:WFM"), 1);
    EXPECT_EQ(Count(log, "MEMory:DATA"), 3);
    // The sequence stands first in the catalogue but goes after the
    // waveforms it names: the instrument refuses a sequence of missing files.
    const auto seq = std::find_if(log.begin(), log.end(), [](const std::string& l) {
        return l.find("SEQuence:MWAVeform") != std::string::npos;
    });
    ASSERT_NE(seq, log.end());
    EXPECT_EQ(*seq, "SOURce:RADio:ARB:SEQuence:MWAVeform \"SEQ:set.seq\",\"WFM1:a.wv\",2,\"WFM1:b.bin\",1");
    const auto lastData = std::find_if(log.rbegin(), log.rend(),
                                       [](const std::string& l) { return l.rfind("MEMory:DATA", 0) == 0; });
    ASSERT_NE(lastData, log.rend());
    EXPECT_LT(std::prev(lastData.base()), seq);
    EXPECT_TRUE(sim->FindSequence("set.seq").has_value());
    const struct {
        const char* name;
        const QByteArray& data;
    } stored[] = {{"a.wv", wv}, {"c.twv", twv}, {"b.bin", bin}};
    for (const auto& s : stored) {
        const auto w = sim->FindWaveform(s.name);
        ASSERT_TRUE(w.has_value()) << s.name;
        EXPECT_TRUE(w->data == s.data.toStdString()) << s.name;
    }
    EXPECT_FALSE(sim->FindWaveform("old.bin").has_value());
    EXPECT_EQ(m.FCatLoadForm->Position(), 100);
    EXPECT_FALSE(m.FCatLoadForm->isVisible());
    EXPECT_TRUE(m.Timer1->isActive());
    EXPECT_FALSE(m.FCatalogueDirty);

    // Everything is in the instrument: nothing is sent, no progress window.
    sim->ClearLog();
    EXPECT_TRUE(m.LoadCatalogueToDevice());
    EXPECT_EQ(Count(sim->CommandLog(), "MEMory:DATA"), 0);
    EXPECT_EQ(Count(sim->CommandLog(), "MEMory:DELete"), 0);
}

TEST_F(CatalogueUploadTest, ACatalogueAsLargeAsTheMemoryIsRefused) {
    p9ksim::SimOptions options;
    options.memoryBytes = 300000;
    p9ksim::SimFixture sim(options);
    TestMain& m = Connected(sim);
    ASSERT_EQ(m.FDeviceMemory, 300000);
    const QString path = Write("x.bin", UploadPattern(300000, 4));
    ASSERT_TRUE(m.AddFileToCatalogue(path, false));
    prompts.Reply(Torvel::pbOK);
    sim->ClearLog();
    EXPECT_FALSE(m.LoadCatalogueToDevice());
    ASSERT_EQ(prompts.Count(), 1);
    EXPECT_EQ(prompts.Last().text,
              QStringLiteral("Размер каталога превышает размер доступной памяти прибора."));
    EXPECT_EQ(Count(sim->CommandLog(), "MEMory:DATA"), 0);
    // One byte less fits.
    Write("x.bin", UploadPattern(299999, 4));
    ASSERT_TRUE(m.AddFileToCatalogue(path, false));
    EXPECT_TRUE(m.LoadCatalogueToDevice());
    EXPECT_EQ(prompts.Count(), 1);
    ASSERT_TRUE(sim->FindWaveform("x.bin").has_value());
    EXPECT_EQ(sim->FindWaveform("x.bin")->data.size(), 299999u);
    // Only in fixed frequency and power.
    m.CurrentSettings.Mode = 1;
    prompts.Reply(Torvel::pbOK);
    EXPECT_FALSE(m.LoadCatalogueToDevice());
    EXPECT_EQ(prompts.Last().text,
              QStringLiteral("Загрузка каталога возможна только в режиме фиксированной частоты и мощности."));
}

// A memory the generator does not tell (its catalogue query unanswered, or
// answered with a blank line) is no memory too small for the catalogue: the
// box says the memory could not be read, and nothing is sent.
TEST_F(CatalogueUploadTest, AMemoryThatCannotBeReadIsToldAsSuchAndNothingIsSent) {
    for (const bool unanswered : {true, false}) {
        SCOPED_TRACE(unanswered ? "unanswered" : "blank");
        p9ksim::SimFixture sim;
        TestMain& m = Connected(sim);
        ASSERT_GT(m.FDeviceMemory, 0);
        ASSERT_TRUE(m.AddFileToCatalogue(Write("a.bin", UploadPattern(1000, 3)), false));
        if (unanswered) {
            sim->SetLogCallback([&](const std::string& line) {
                if (line == "MEMory:CATalog:WFM?")
                    sim->StallNextReplies(1);
            });
        } else {
            sim->AnswerQuery("MEMory:CATalog:WFM?", " ");
        }
        prompts.Clear();
        prompts.Reply(Torvel::pbOK);
        sim->ClearLog();
        EXPECT_FALSE(m.LoadCatalogueToDevice());
        sim->SetLogCallback(nullptr);
        ASSERT_EQ(prompts.Count(), 1);
        EXPECT_EQ(prompts.Last().caption, QStringLiteral("Ошибка"));
        EXPECT_EQ(prompts.Last().icon, Torvel::PromptIcon::Error);
        EXPECT_EQ(
            prompts.Last().text,
            QStringLiteral("Не удалось прочитать каталог памяти прибора. Каталог не загружен в прибор."));
        EXPECT_EQ(Count(sim->CommandLog(), "MEMory:DATA"), 0);
        EXPECT_FALSE(m.FCatalogue[0].Loaded);
        // This window's generator goes with the case: its poll ends here.
        m.Timer1->stop();
    }
}

// A generator that leaves the player state query of a waveform unanswered
// has not stored it: the upload's failure question says so, and the entry
// stays unmarked for the next upload.
TEST_F(CatalogueUploadTest, AnUnansweredPlayerQueryIsAFailedUploadAndSaysSo) {
    p9ksim::SimFixture sim;
    TestMain& m = Connected(sim);
    ASSERT_TRUE(m.AddFileToCatalogue(Write("a.bin", UploadPattern(1000, 5)), false));
    sim->SetLogCallback([&](const std::string& line) {
        if (line == "RADio:ARB:STATe?")
            sim->StallNextReplies(1);
    });
    prompts.Reply(Torvel::pbYes);
    EXPECT_TRUE(m.LoadCatalogueToDevice());
    sim->SetLogCallback(nullptr);
    ASSERT_EQ(prompts.Count(), 1);
    EXPECT_EQ(prompts.Last().caption, QStringLiteral("Внимание"));
    EXPECT_EQ(prompts.Last().text,
              QStringLiteral("Ошибка загрузки файла\n") + files.filePath("a.bin") +
                  QStringLiteral("\nПрибор не отвечает.\n\nПродолжить выполнение программы?"));
    EXPECT_FALSE(m.FCatalogue[0].Loaded);
    EXPECT_FALSE(sim->FindWaveform("a.bin").has_value());
    EXPECT_EQ(Count(sim->CommandLog(), "MEMory:DATA"), 0);
}

// A generator that falls silent once the upload's data are in (at the
// completion query, or right after answering it, at the error count asked
// whether it refused what it stored) has not told whether it stored them:
// the upload has failed, and its own question says so as soon as that one
// reply is missed. Nothing else is asked before the box, and the entry
// stays unmarked for the next upload.
TEST_F(CatalogueUploadTest, AGeneratorFallingSilentAfterTheDataIsAFailedUploadToldAtOnce) {
    const struct {
        const char* name;
        bool sequence;
        int repliesLeft; // replies still sent from the completion query on
        const char* unanswered;
        const char* message;
    } cases[] = {
        {"waveform, at the completion query", false, 0, "*OPC?", "Ошибка загрузки файла"},
        {"waveform, at the error count", false, 1, "SYSTem:ERRor:COUNt? ", "Ошибка загрузки файла"},
        {"sequence, at the error count", true, 1, "SYSTem:ERRor:COUNt? ",
         "Ошибка загрузки последовательности файлов"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        prompts.Clear();
        p9ksim::SimFixture sim;
        TestMain& m = Connected(sim);
        ASSERT_TRUE(m.AddFileToCatalogue(Write("a.bin", UploadPattern(1000, 6)), false));
        if (c.sequence) {
            ASSERT_TRUE(m.LoadCatalogueToDevice());
            prompts.Reply(Torvel::pbNo);
            ASSERT_TRUE(m.AddFileToCatalogue(Write("set.seq", "a.bin;2;1\r\n"), false));
            prompts.Clear();
        }
        const size_t entry = m.FCatalogue.size() - 1;
        ASSERT_FALSE(m.FCatalogue[entry].Loaded);
        sim->SetLogCallback([&](const std::string& line) {
            if (line == "*OPC?")
                sim->SilentAfterReplies(c.repliesLeft);
        });
        sim->ClearLog();
        std::vector<std::string> heard;
        AnswerNoting(sim, Torvel::pbNo, heard);
        EXPECT_THROW(m.LoadCatalogueToDevice(), EAbort);
        sim->SetLogCallback(nullptr);
        ASSERT_EQ(prompts.Count(), 1);
        EXPECT_EQ(prompts.Last().caption, QStringLiteral("Внимание"));
        // Under the message, the file or sequence, and that the generator did not answer.
        EXPECT_EQ(prompts.Last().text,
                  QString::fromUtf8(c.message) + QLatin1Char('\n') +
                      (c.sequence ? QStringLiteral("set.seq") : files.filePath("a.bin")) +
                      QStringLiteral("\nПрибор не отвечает.\n\nПродолжить выполнение программы?"));
        // The box came right after the reply that was missed.
        ASSERT_FALSE(heard.empty());
        EXPECT_EQ(heard.back(), c.unanswered);
        const auto poll = std::find(heard.begin(), heard.end(), "*OPC?");
        ASSERT_NE(poll, heard.end());
        EXPECT_EQ(heard.end() - poll, c.repliesLeft + 1);
        EXPECT_FALSE(m.FCatalogue[entry].Loaded);
        EXPECT_FALSE(m.FCatLoadForm->isVisible());
        // This window's generator goes with the case: its poll ends here.
        m.Timer1->stop();
    }
}

// A generator that falls silent at the completion query, and «Да» in the
// upload's question: the reconnect asks for the signature, which goes
// unanswered too, and that is the last line sent: the sweep is not started
// over a link known lost. The action ends with the connection's message,
// the link left lost to the watchdog, the entry unmarked.
TEST_F(CatalogueUploadTest, YesAfterASilentCompletionSendsNothingOverTheLinkLost) {
    p9ksim::SimFixture sim;
    TestMain& m = Connected(sim);
    ASSERT_TRUE(m.AddFileToCatalogue(Write("a.bin", UploadPattern(1000, 8)), false));
    // No status poll of the window's runs between the lines looked at.
    m.Timer1->stop();
    // When the reconnect asked for the signature, in ms of the clock below.
    QElapsedTimer clock;
    clock.start();
    std::atomic<qint64> signatureAsked{-1};
    sim->SetLogCallback([&](const std::string& line) {
        if (line == "*OPC?")
            sim->SilentAfterReplies(0);
        if (line == "SYSTem:SIGNature?")
            signatureAsked = clock.elapsed();
    });
    sim->ClearLog();
    prompts.Reply(Torvel::pbYes);
    try {
        (void)m.LoadCatalogueToDevice();
        ADD_FAILURE() << "the upload went on over a link known lost";
    } catch (const EAbort& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), CSCPIDevice::NotAnsweringText());
    }
    const qint64 ended = clock.elapsed();
    sim->SetLogCallback(nullptr);
    // The signature is waited for one read time (2 s), not a whole reply's
    // time: the action ends soon after it was asked.
    ASSERT_GE(signatureAsked.load(), 0);
    EXPECT_LT(ended - signatureAsked.load(), 3000);
    ASSERT_EQ(prompts.Count(), 1);
    EXPECT_EQ(prompts.Last().text,
              QStringLiteral("Ошибка загрузки файла\n") + files.filePath("a.bin") +
                  QStringLiteral("\nПрибор не отвечает.\n\nПродолжить выполнение программы?"));
    const std::vector<std::string> log = sim->CommandLog();
    const auto poll = std::find(log.begin(), log.end(), "*OPC?");
    ASSERT_NE(poll, log.end());
    EXPECT_EQ(std::vector<std::string>(poll, log.end()),
              (std::vector<std::string>{"*OPC?", "SYSTem:SIGNature?"}));
    ASSERT_NE(m.FDevice, nullptr);
    EXPECT_TRUE(m.FDevice->IsConnectionLost());
    EXPECT_FALSE(m.FCatalogue[0].Loaded);
}

// A generator that has fallen silent before the upload leaves its memory
// query unanswered: that is told at once, without waiting for an error
// query as well.
TEST_F(CatalogueUploadTest, AnUnansweredMemoryQueryIsToldWithoutAskingMore) {
    p9ksim::SimFixture sim;
    TestMain& m = Connected(sim);
    ASSERT_TRUE(m.AddFileToCatalogue(Write("a.bin", UploadPattern(1000, 7)), false));
    m.Timer1->stop();
    sim->SilentAfterReplies(0);
    sim->ClearLog();
    std::vector<std::string> heard;
    AnswerNoting(sim, Torvel::pbOK, heard);
    EXPECT_FALSE(m.LoadCatalogueToDevice());
    ASSERT_EQ(prompts.Count(), 1);
    EXPECT_EQ(prompts.Last().text,
              QStringLiteral("Не удалось прочитать каталог памяти прибора. Каталог не загружен в прибор."));
    EXPECT_EQ(heard, std::vector<std::string>{"MEMory:CATalog:WFM?"});
    EXPECT_FALSE(m.FCatalogue[0].Loaded);
}

// "Отмена" pressed while the second of three waveforms is on its way.
TEST_F(CatalogueUploadTest, CancelInTheSecondEntryKeepsTheFirstAndReconnects) {
    p9ksim::SimFixture sim;
    TestMain& m = Connected(sim);
    for (const char* n : {"a.bin", "b.bin", "c.bin"})
        ASSERT_TRUE(m.AddFileToCatalogue(Write(n, UploadPattern(300000, n[0])), false));
    struct Clicker : QObject {
        TestMain* main = nullptr;
        int clicks = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            if (int(e->type()) == WM_UPLOAD_PROGRESS && main->FUploadIndex == 1 && clicks == 0 &&
                main->FCatLoadForm->isVisible()) {
                ++clicks;
                QTest::mouseClick(main->FCatLoadForm->FormCloseButton, Qt::LeftButton);
            }
            return false;
        }
    } clicker;
    clicker.main = &m;
    m.installEventFilter(&clicker);
    sim->ClearLog();
    EXPECT_FALSE(m.LoadCatalogueToDevice());
    m.removeEventFilter(&clicker);
    EXPECT_EQ(clicker.clicks, 1);
    EXPECT_TRUE(m.FCatalogue[0].Loaded);
    EXPECT_FALSE(m.FCatalogue[1].Loaded);
    EXPECT_FALSE(m.FCatalogue[2].Loaded);
    EXPECT_TRUE(m.FCatalogueDirty);
    EXPECT_FALSE(m.FCatLoadForm->isVisible());
    EXPECT_TRUE(m.Timer1->isActive());
    EXPECT_TRUE(sim->FindWaveform("a.bin").has_value());
    EXPECT_FALSE(sim->FindWaveform("b.bin").has_value());
    EXPECT_FALSE(sim->FindWaveform("c.bin").has_value());
    ASSERT_TRUE(m.FDevice && m.FDevice->IsConnected());
    // The new session works and the next upload sends the other two only.
    sim->ClearLog();
    EXPECT_TRUE(m.LoadCatalogueToDevice());
    const auto log = sim->CommandLog();
    EXPECT_EQ(Count(log, "MEMory:DATA \"WFM1:a.bin\""), 0);
    EXPECT_EQ(Count(log, "MEMory:DATA \"WFM1:b.bin\""), 1);
    EXPECT_EQ(Count(log, "MEMory:DATA \"WFM1:c.bin\""), 1);
    for (const char* n : {"a.bin", "b.bin", "c.bin"})
        EXPECT_TRUE(sim->FindWaveform(n).has_value()) << n;
}

// An entry the instrument did not take stays unmarked, so the next upload
// sends it again. A name with a quote cannot go into the instrument's
// quoted memory name: nothing of that file is sent, and the error box names
// the file and why.
TEST_F(CatalogueUploadTest, AFailedUploadLeavesItsEntryUnmarked) {
    p9ksim::SimFixture sim;
    TestMain& m = Connected(sim);
    ASSERT_TRUE(m.AddFileToCatalogue(Write("a.bin", UploadPattern(1000, 8)), false));
    const QString quoted = Write("b\";*RST;\"x.bin", UploadPattern(1000, 9));
    ASSERT_TRUE(m.AddFileToCatalogue(quoted, false));
    ASSERT_TRUE(m.AddFileToCatalogue(Write("c.bin", UploadPattern(1000, 10)), false));
    sim->ClearLog();
    prompts.Reply(Torvel::pbOK);
    EXPECT_TRUE(m.LoadCatalogueToDevice());
    ASSERT_EQ(prompts.Count(), 1);
    EXPECT_EQ(prompts.Last().caption, QStringLiteral("Ошибка"));
    EXPECT_EQ(prompts.Last().icon, Torvel::PromptIcon::Error);
    EXPECT_EQ(
        prompts.Last().text,
        QStringLiteral("Ошибка загрузки файла\n") + quoted +
            QStringLiteral("\nДвойная кавычка в имени файла не может быть передана прибору: имя файла в "
                           "памяти прибора передается в кавычках."));
    for (const std::string& line : sim->CommandLog())
        EXPECT_EQ(line.find("b\""), std::string::npos) << line;
    EXPECT_EQ(Count(sim->CommandLog(), "MEMory:DATA \"WFM1:"), 2);
    EXPECT_TRUE(m.FCatalogue[0].Loaded);
    EXPECT_FALSE(m.FCatalogue[1].Loaded);
    EXPECT_TRUE(m.FCatalogue[2].Loaded);
    EXPECT_TRUE(sim->FindWaveform("c.bin").has_value());
}

// A sequence naming a member whose name cannot be sent is refused before
// anything of it goes out, by a box that names the sequence and the member
// below the upload's message, and stays unmarked; its sound member is
// stored. The member's own upload was refused by a box of its own before.
TEST_F(CatalogueUploadTest, ARefusedSequenceNamesTheMemberThatCannotBeSent) {
    p9ksim::SimFixture sim;
    TestMain& m = Connected(sim);
    const QString quoted = Write("b\"x.bin", UploadPattern(1000, 15));
    const QString sound = Write("a.bin", UploadPattern(1000, 16));
    prompts.Reply(Torvel::pbNo);
    ASSERT_TRUE(m.AddFileToCatalogue(Write("set.seq", "a.bin;2;1\r\nb\"x.bin;1;1\r\n"), false));
    ASSERT_EQ(prompts.Count(), 1);
    ASSERT_EQ(m.FCatalogue[0].Files.size(), 2u);
    ASSERT_TRUE(m.AddFileToCatalogue(sound, false));
    ASSERT_TRUE(m.AddFileToCatalogue(quoted, false));
    prompts.Clear();
    sim->ClearLog();
    prompts.Reply(Torvel::pbOK).Reply(Torvel::pbOK);
    m.LoadCatalogueToDevice();
    const std::vector<Torvel::PromptRequest> boxes = prompts.Requests();
    const QString quote =
        QStringLiteral("\nДвойная кавычка в имени файла не может быть передана прибору: имя "
                       "файла в памяти прибора передается в кавычках.");
    ASSERT_EQ(prompts.Count(), 2);
    EXPECT_EQ(boxes[0].text, QStringLiteral("Ошибка загрузки файла\n") + quoted + quote);
    EXPECT_EQ(boxes[1].caption, QStringLiteral("Ошибка"));
    EXPECT_EQ(boxes[1].icon, Torvel::PromptIcon::Error);
    EXPECT_EQ(boxes[1].text,
              QStringLiteral("Ошибка загрузки последовательности файлов\nset.seq\nb\"x.bin") + quote);
    for (const std::string& line : sim->CommandLog()) {
        EXPECT_EQ(line.find("b\""), std::string::npos) << line;
        EXPECT_EQ(line.find("SEQuence"), std::string::npos) << line;
    }
    EXPECT_FALSE(m.FCatalogue[0].Loaded);
    EXPECT_TRUE(m.FCatalogue[1].Loaded);
    EXPECT_FALSE(m.FCatalogue[2].Loaded);
    EXPECT_TRUE(sim->FindWaveform("a.bin").has_value());
    EXPECT_FALSE(sim->FindSequence("set.seq").has_value());
}

// Message 1625 sends the entries after the last one uploaded that the
// instrument does not hold yet, without erasing or reading the memory.
TEST_F(CatalogueUploadTest, UploadNextSendsTheEntriesNotYetStored) {
    p9ksim::SimFixture sim;
    TestMain& m = Connected(sim);
    ASSERT_TRUE(m.AddFileToCatalogue(Write("a.bin", UploadPattern(1000, 14)), false));
    ASSERT_TRUE(m.LoadCatalogueToDevice());
    ASSERT_EQ(m.FUploadIndex, 0);
    for (const char* n : {"b.bin", "c.bin"})
        ASSERT_TRUE(m.AddFileToCatalogue(Write(n, UploadPattern(1000, n[0])), false));
    sim->ClearLog();
    QCoreApplication::postEvent(&m, new QEvent(QEvent::Type(WM_UPLOAD_NEXT)));
    QCoreApplication::processEvents();
    for (size_t i = 0; i < 3; ++i)
        EXPECT_TRUE(m.FCatalogue[i].Loaded) << i;
    const auto log = sim->CommandLog();
    EXPECT_EQ(Count(log, "MEMory:DATA"), 2);
    EXPECT_EQ(Count(log, "MEMory:DELete"), 0);
    EXPECT_EQ(Count(log, "MEMory:CATalog"), 0);
    EXPECT_FALSE(m.FCatalogueDirty);
    // Only in fixed frequency and power.
    m.CurrentSettings.Mode = 2;
    prompts.Reply(Torvel::pbOK);
    QCoreApplication::postEvent(&m, new QEvent(QEvent::Type(WM_UPLOAD_NEXT)));
    QCoreApplication::processEvents();
    ASSERT_EQ(prompts.Count(), 1);
    EXPECT_EQ(prompts.Last().text,
              QStringLiteral("Загрузка файла возможна только в режиме фиксированной частоты и мощности."));
}

// The connection ends while a block is on its way: the catalogue is emptied,
// the transfer stops and nothing refers to the entries that are gone.
TEST_F(CatalogueUploadTest, EmptyingTheCatalogueDuringAnUploadStopsIt) {
    p9ksim::SimFixture sim;
    TestMain& m = Connected(sim);
    for (const char* n : {"a.bin", "b.bin"})
        ASSERT_TRUE(m.AddFileToCatalogue(Write(n, UploadPattern(300000, n[0])), false));
    struct Clearer : QObject {
        TestMain* main = nullptr;
        int chunks = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            if (int(e->type()) == WM_UPLOAD_PROGRESS && ++chunks == 2)
                main->ClearCatalogue();
            return false;
        }
    } clearer;
    clearer.main = &m;
    m.installEventFilter(&clearer);
    EXPECT_FALSE(m.LoadCatalogueToDevice());
    m.removeEventFilter(&clearer);
    EXPECT_EQ(clearer.chunks, 2);
    EXPECT_TRUE(m.FCatalogue.empty());
    EXPECT_EQ(m.CatLV->ItemCount(), 0);
    EXPECT_EQ(prompts.Count(), 0);
    EXPECT_FALSE(m.FUploading);
    EXPECT_FALSE(sim->FindWaveform("a.bin").has_value());
    ASSERT_TRUE(m.FDevice && m.FDevice->IsConnected());
}

// Vector modulation playing from the catalogue is off during the upload and
// back on afterwards.
TEST_F(CatalogueUploadTest, VectorModulationIsSwitchedOffAndBack) {
    p9ksim::SimFixture sim;
    TestMain& m = Connected(sim);
    ASSERT_TRUE(m.AddFileToCatalogue(Write("a.bin", UploadPattern(1000, 11)), false));
    ASSERT_TRUE(m.LoadCatalogueToDevice());
    m.SelectCatalogueFile(0);
    m.SGSourceCB->SetItemIndex(1);
    m.SGSourceCBClick();
    ASSERT_EQ(m.CurrentSettings.SGSource, 1);
    ASSERT_TRUE(m.AddFileToCatalogue(Write("b.bin", UploadPattern(1000, 12)), false));
    sim->ClearLog();
    ASSERT_TRUE(m.LoadCatalogueToDevice());
    const auto log = sim->CommandLog();
    const auto at = [&](const std::string& line) {
        return std::find(log.begin(), log.end(), line) - log.begin();
    };
    const auto off = at("SOURce:DM:STATe OFF"), data = at("MEMory:DATA \"WFM1:b.bin\", <block 1000>"),
               on = at("SOURce:DM:STATe ON");
    EXPECT_LT(off, data);
    EXPECT_LT(data, on);
    EXPECT_LT(on, std::ptrdiff_t(log.size()));
    EXPECT_EQ(m.CurrentSettings.SGSource, 1);
    EXPECT_EQ(m.SGSourceCB->GetItemIndex(), 1);
}

// The operator declines to go on after an instrument failure in the middle
// of the upload: the window is left usable.
TEST_F(CatalogueUploadTest, AFailureThatEndsTheActionLeavesTheWindowUsable) {
    p9ksim::SimFixture sim;
    TestMain& m = Connected(sim);
    ASSERT_TRUE(m.AddFileToCatalogue(Write("a.bin", UploadPattern(100000, 13)), false));
    sim->SetLogCallback([&](const std::string& line) {
        if (line.rfind("MEMory:DATA", 0) == 0)
            sim->StallNextReplies(1);
    });
    prompts.Reply(Torvel::pbNo);
    EXPECT_THROW(m.LoadCatalogueToDevice(), EAbort);
    sim->SetLogCallback(nullptr);
    EXPECT_EQ(prompts.Count(), 1);
    EXPECT_FALSE(m.FUploading);
    EXPECT_EQ(m.FBusyDepth, 0);
    EXPECT_FALSE(m.FCatLoadForm->isVisible());
    EXPECT_FALSE(m.FCatalogue[0].Loaded);
    // A new catalogue command is taken again.
    EXPECT_TRUE(m.AddFileToCatalogue(Write("b.bin", "1234"), false));
}

namespace {
// An instrument object whose waveform upload fails unexpectedly.
class FailingUploadDevice : public CSCPIDevice {
public:
    int UploadWaveform(SWaveFormFile, bool*) override { throw std::runtime_error("upload failed"); }
};
} // namespace

// The upload fails unexpectedly, and putting the vector source back fails
// too, the operator declining to go on: the first failure is shown in the
// exception box, and the decline ends the action silently. Neither is lost.
TEST_F(CatalogueUploadTest, AFailureWhileTheVectorSourceGoesBackLosesNeitherFailure) {
    p9ksim::SimFixture sim;
    TestMain& m = Connected(sim, std::make_unique<FailingUploadDevice>());
    m.SGSourceCB->SetItemIndex(1);
    m.SGSourceCBClick();
    ASSERT_EQ(m.CurrentSettings.SGSource, 1);
    ASSERT_TRUE(m.AddFileToCatalogue(Write("a.bin", UploadPattern(1000, 13)), false));
    sim->SetLogCallback([&](const std::string& line) {
        if (line == "SOURce:DM:STATe ON")
            sim->StallNextReplies(1);
    });
    prompts.Reply(Torvel::pbNo);
    EXPECT_THROW(m.LoadCatalogueToDevice(), EAbort);
    sim->SetLogCallback(nullptr);
    ASSERT_EQ(prompts.Count(), 2);
    EXPECT_EQ(prompts.Last().caption, QStringLiteral("Ошибка"));
    EXPECT_EQ(prompts.Last().text, QStringLiteral("upload failed"));
    EXPECT_EQ(prompts.Last().icon, Torvel::PromptIcon::Error);
    EXPECT_FALSE(m.FUploading);
    EXPECT_EQ(m.FBusyDepth, 0);
}

// The memory name follows the entry's type, whatever its name holds.
TEST_F(CatalogueUploadTest, SelectionAndDeletionNameEntriesByTheirType) {
    p9ksim::SimFixture sim;
    TestMain& m = Connected(sim);
    ASSERT_TRUE(m.AddFileToCatalogue(Wave("x.seq.wv", UploadPattern(400, 5)), false));
    ASSERT_TRUE(m.AddFileToCatalogue(Write("SET.SEQ", "x.seq.wv;1;1\r\n"), false));
    ASSERT_TRUE(m.LoadCatalogueToDevice());
    sim->ClearLog();
    m.SelectCatalogueFile(0);
    m.SelectCatalogueFile(1);
    // The simulator logs what it has read; the writes may still be on their way.
    const auto logged = [&](const std::string& line) {
        return QTest::qWaitFor([&] { return Count(sim->CommandLog(), line) == 1; }, 5000);
    };
    EXPECT_TRUE(logged("SOURce:RADio:ARB:WAVeform \"WFM1:x.seq.wv\""));
    EXPECT_TRUE(logged("SOURce:RADio:ARB:WAVeform \"SEQ:SET.SEQ\""));
    EXPECT_EQ(prompts.Count(), 0);
    EXPECT_EQ(m.CatLV->ImageIndex(1), 14);
    EXPECT_EQ(m.CatLV->ImageIndex(0), -1);
    sim->ClearLog();
    m.CatLV->SetItemIndex(0);
    m.DeleteFileActionExecute();
    EXPECT_TRUE(logged("MEMory:DELete:NAME \"WFM1:x.seq.wv\""));
}

// A selection the instrument refuses changes neither the play mark nor the
// sample-rate editor.
TEST_F(CatalogueUploadTest, AFailedSelectionChangesNothingOnThePage) {
    p9ksim::SimFixture sim;
    TestMain& m = Connected(sim);
    ASSERT_TRUE(m.AddFileToCatalogue(Wave("a.wv", UploadPattern(400, 6)), false));
    ASSERT_TRUE(m.AddFileToCatalogue(Wave("b\"x.wv", UploadPattern(400, 7)), false));
    bool cancel = false;
    ASSERT_EQ(m.FDevice->UploadWaveform(m.FCatalogue[0], &cancel), 0);
    m.FCatalogue[0].Loaded = m.FCatalogue[1].Loaded = true;
    m.SelectCatalogueFile(0);
    ASSERT_EQ(m.CatLV->ImageIndex(0), 14);
    m.SGDiscFreqE->BlockedSetValue(2e6, true);
    prompts.Reply(Torvel::pbOK);
    m.SelectCatalogueFile(1); // a quote in the name is refused before sending
    EXPECT_EQ(prompts.Count(), 1);
    EXPECT_EQ(m.CatLV->ImageIndex(0), 14);
    EXPECT_EQ(m.CatLV->ImageIndex(1), -1);
    EXPECT_EQ(m.SGDiscFreqE->GetValue(), 2e6);
}

TEST_F(CatalogueUploadTest, CarrierFrequencyOfTheFileAndItsNotice) {
    p9ksim::SimFixture sim;
    TestMain& m = Connected(sim);
    const QString path = Write("f.wv", "{TYPE: SMU-WV}{FREQUENCY: 1.5 GHz}{WAVEFORM-5:#abcd}");
    ASSERT_TRUE(m.AddFileToCatalogue(path, false));
    ASSERT_TRUE(m.LoadCatalogueToDevice());
    m.CurrentSettings.FreqFix = 1e9;
    prompts.ReplyWith([](const Torvel::PromptRequest& r) {
        Torvel::PromptReply reply;
        if (r.dialog) {
            r.dialog->findChild<QCheckBox*>()->setChecked(true);
            reply.result = 1;
        }
        return reply;
    });
    m.SelectCatalogueFile(0);
    ASSERT_EQ(prompts.Count(), 1);
    EXPECT_EQ(prompts.Last().text, QStringLiteral("Значение частоты несущего сигнала было изменено."));
    EXPECT_EQ(prompts.Last().caption, QStringLiteral("Внимание"));
    EXPECT_EQ(m.CurrentSettings.FreqFix, 1.5e9);
    EXPECT_FALSE(m.FSettings.CarrierFreqNotification);
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Torvel"),
                       QStringLiteral("Kest"));
    EXPECT_FALSE(settings.value(QStringLiteral("Settings/CarrierFreqNotification"), true).toBool());
    // Switched off: the frequency still follows, nothing is shown.
    m.CurrentSettings.FreqFix = 1e9;
    m.SelectCatalogueFile(0);
    EXPECT_EQ(prompts.Count(), 1);
    EXPECT_EQ(m.CurrentSettings.FreqFix, 1.5e9);
}

} // namespace

// A header may list marker changes far past its samples (a small header
// holds tens of thousands) and a clock no instrument runs (1e300, a number
// of 300 digits). Such a file is refused when it is added, the box naming
// it, so the upload never sends commands the instrument would refuse one by
// one; a file whose markers change up to its end and whose clock is the
// instrument's fastest goes in whole.
TEST_F(CatalogueUploadTest, MarkersOutsideTheSamplesAndAClockBeyondTheInstrumentsAreNeverSent) {
    p9ksim::SimFixture sim;
    TestMain& m = Connected(sim);
    const QByteArray block = "{WAVEFORM-4097:#" + UploadPattern(4096, 4) + "}"; // 1024 samples
    QByteArray list = "0:1";
    for (int p = 1; p < 3000; ++p)
        list += ';' + QByteArray::number(p) + (p % 2 ? ":0" : ":1");
    // Every position within the samples, but running back over them: more
    // changes than the samples have.
    QByteArray back = "0:0";
    for (int p = 1; p < 1100; ++p)
        back += ';' + QByteArray::number(p % 1024) + (p % 2 ? ":1" : ":0");
    // Each refused with the file and what of its header the instrument
    // would refuse.
    const auto outside = [](int marker, int point) {
        return QStringLiteral("Маркер %1, точка %2 списка: позиция вне отсчетов файла (от 0 до 1024).")
            .arg(marker)
            .arg(point);
    };
    const QString tooMany = QStringLiteral("У маркера 1 точек больше, чем отсчетов в файле (1024).");
    const auto clock = [](const char* written) {
        return QStringLiteral(
                   "Частота дискретизации \"%1\" вне пределов, которые принимает прибор: от 100 до "
                   "200000000 Гц.")
            .arg(QLatin1String(written));
    };
    const struct {
        QString path, why;
    } refused[] = {
        {Write("marks.wv", "{TYPE: SMU-WV, 0}{CLOCK: 100 MHz}{MARKER LIST 1: " + list + "}" + block),
         tooMany},
        {Write("huge.wv", "{TYPE: SMU-WV, 0}{MARKER LIST 2: 0:1;99999999999999999999:0}" + block),
         outside(2, 2)},
        {Write("back.wv", "{TYPE: SMU-WV, 0}{MARKER LIST 1: " + back + "}" + block), tooMany},
        {Write("late.wv", "{TYPE: SMU-WV, 0}{MARKER LIST 2: 1020:1;1025:0}" + block), outside(2, 2)},
        {Write("before.wv", "{TYPE: SMU-WV, 0}{MARKER LIST 1: -5:1;10:0}" + block), outside(1, 1)},
        {Write("clock.wv", "{TYPE: SMU-WV, 0}{CLOCK: 1e300}" + block), clock("1e300")},
        {Write("fast.twv", "{TYPE: TWV}{CLOCK: 200.000001 MHz}" + block), clock("200.000001 MHz")},
        {Write("mk_nan.wv", "{TYPE: SMU-WV,0}{CLOCK: 1e8}{MARKER LIST 1: nan:1;inf:0}" + block),
         outside(1, 1)},
        {Write("mk_inf.wv", "{TYPE: SMU-WV,0}{CLOCK: 1e8}{MARKER LIST 1: 0:1;inf:0}" + block), outside(1, 2)},
        {Write("clk_zero.wv", "{TYPE: SMU-WV,0}{CLOCK: 0}" + block), clock("0")},
        {Write("clk_neg.wv", "{TYPE: SMU-WV,0}{CLOCK: -1e8}" + block), clock("-1e8")},
        {Write("clk_nan.wv", "{TYPE: SMU-WV,0}{CLOCK: nan}" + block), clock("nan")},
        // Below the slowest clock of the instrument: 0.001 Hz had gone out as 0.
        {Write("clock_tiny.wv", "{TYPE: SMU-WV, 0}{CLOCK: 1e-3}" + block), clock("1e-3")},
        {Write("clock_50.wv", "{TYPE: SMU-WV, 0}{CLOCK: 50}" + block), clock("50")},
        // A switch-off before the switch-on it closes would go out as a
        // range ending before its start.
        {Write("mk_rev.wv", "{TYPE: SMU-WV,0}{MARKER LIST 2: 0:1;100:0;600:1;500:0}" + block),
         QStringLiteral("Маркер 2, точка 4 списка: выключение в отсчете 500 раньше включения.")},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.path.toStdString());
        prompts.Clear();
        prompts.Reply(Torvel::pbOK);
        EXPECT_FALSE(m.AddFileToCatalogue(r.path, false));
        ASSERT_EQ(prompts.Count(), 1);
        EXPECT_EQ(prompts.Last().text, QStringLiteral("Формат файла не поддерживается прибором\n") + r.path +
                                           QLatin1Char('\n') + r.why);
    }
    EXPECT_TRUE(m.FCatalogue.empty());
    prompts.Clear();
    ASSERT_TRUE(m.AddFileToCatalogue(
        Write("good.wv", "{TYPE: SMU-WV, 0}{CLOCK: 200 MHz}{MARKER LIST 1: 0:1;100:0;1023:1;1024:0}" + block),
        false));
    // A switch-on and a switch-off at one sample mark nothing: no range goes
    // out for them, and the ranges around them do.
    ASSERT_TRUE(m.AddFileToCatalogue(
        Write("pair.wv", "{TYPE: SMU-WV,0}{MARKER LIST 2: 0:1;0:0;10:1;20:0;500:1;500:0}" + block), false));
    sim->ClearLog();
    EXPECT_TRUE(m.LoadCatalogueToDevice());
    EXPECT_EQ(prompts.Count(), 0);
    // Everything written has reached the simulator once a query is answered.
    m.FDevice->GetRFOutputState();
    const auto log = sim->CommandLog();
    EXPECT_EQ(Count(log, "SOURce:RADio:ARB:MARKer:SET"), 3);
    EXPECT_EQ(Count(log, "SOURce:RADio:ARB:MARKer:SET \"WFM1:good.wv\",1,0,99,0"), 1);
    EXPECT_EQ(Count(log, "SOURce:RADio:ARB:MARKer:SET \"WFM1:good.wv\",1,1023,1023,0"), 1);
    EXPECT_EQ(Count(log, "SOURce:RADio:ARB:MARKer:SET \"WFM1:pair.wv\",2,10,19,0"), 1);
    EXPECT_EQ(Count(log, "SOURce:RADio:ARB:HEADer:SCLock:RATE"), 2);
    EXPECT_EQ(Count(log, "SOURce:RADio:ARB:HEADer:SCLock:RATE \"WFM1:good.wv\", 200000000"), 1);
    EXPECT_TRUE(sim->ErrorQueue().empty());
    ASSERT_TRUE(sim->FindWaveform("good.wv").has_value());
    ASSERT_TRUE(sim->FindWaveform("pair.wv").has_value());
}
