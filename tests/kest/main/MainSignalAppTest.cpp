// Starting the outside signal-analysis application against the simulated
// generator: a fake program records its arguments and configuration,
// writes, renames and deletes files in the data folder, and the catalogue,
// its view and the instrument follow.
#include "SimMainFixture.h"

#include "FileRightsHonoured.h"

#include "controls/KelListView.h"
#include "entry/KelNumEdit.h"
#include "text/NumberText.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace {

// The fake application: a script that waits for the test's marker files,
// and ends once its folder is gone (a test that failed and went before the
// fake saw its last mark).
const char kFakeSignalApp[] = R"SH(#!/bin/sh
out="$(dirname "$0")/out"
printf '%s\n' "$@" > "$out/args.tmp" && mv "$out/args.tmp" "$out/args"
cp "$2" "$out/config"
data=$(sed -n 's/^Directory="\(.*\)"$/\1/p' "$2")
while [ ! -e "$out/go" ] && [ -d "$out" ]; do sleep 0.01; done
printf '{TYPE: SMU-WV}{CLOCK: 50 MHz}{WAVEFORM-16385:#' > "$data/a.wv"
for i in 1 2 3 4; do head -c 4096 /dev/zero >> "$data/a.wv"; done
printf '}' >> "$data/a.wv"
mv "$data/b.wv" "$data/c.wv"
rm "$data/d.wv"
touch "$out/done"
while [ ! -e "$out/exit" ] && [ -d "$out" ]; do sleep 0.01; done
)SH";

class SignalAppTest : public SimMainTest {
protected:
    void SetUp() override {
        SimMainTest::SetUp();
        ASSERT_TRUE(appRoot.isValid());
        appFolder = appRoot.filePath("Ondrel App");
        dataFolder = appRoot.filePath("data");
        ASSERT_TRUE(QDir().mkpath(appFolder + "/out"));
        ASSERT_TRUE(QDir().mkpath(dataFolder));
    }
    void TearDown() override {
        // The fake never outlives the test, also one that failed before
        // letting it go on.
        Mark("go");
        Mark("exit");
        SimMainTest::TearDown();
    }
    void InstallFake() {
        const QString program = appFolder + "/OndrelApp.exe";
        QFile f(program);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(kFakeSignalApp);
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        Register(appFolder);
    }
    static void Register(const QString& folder) {
        QSettings s(QSettings::IniFormat, QSettings::UserScope, "Torvel", "Kest");
        s.setValue("Installed/Torvel Ondrel_is1/InstallLocation", folder);
    }
    void Mark(const char* name) {
        QFile f(appFolder + "/out/" + name);
        f.open(QIODevice::WriteOnly);
    }
    QString Out(const char* name) { return appFolder + "/out/" + name; }
    // The fake starts afresh: its marks and records of a run before go.
    void Rerun() {
        for (const char* name : {"args", "config", "done", "go", "exit"})
            QFile::remove(Out(name));
    }
    // The warning that the catalogue stops following the data folder, and why.
    QString NotFollowed(int error) const {
        return QStringLiteral("Каталог сигналов не будет следить за папкой \"") + dataFolder +
               QStringLiteral("\".\n") + QString::fromLocal8Bit(std::strerror(error)) + QStringLiteral(": ") +
               dataFolder +
               QStringLiteral("\nКогда папка появится снова, каталог снова будет следить за ней.");
    }
    // The application started on the data folder, its watch running.
    void StartApp(TestMain& m) {
        m.OpenOndrixAction->trigger();
        ASSERT_TRUE(WaitFor([&] { return QFileInfo::exists(Out("args")); }));
        ASSERT_NE(m.FFolderMonitor, nullptr);
    }
    // The configuration file the application was started with.
    QString AppConfig() { return QString::fromUtf8(Bytes(Out("args")).split('\n').value(1)); }
    // The application saves its file, which joins the catalogue, and ends.
    void SaveAndEnd(TestMain& m) {
        Mark("go");
        ASSERT_TRUE(WaitFor([&] { return Holds(m, dataFolder + "/a.wv", 4096); }));
        Mark("exit");
        ASSERT_TRUE(WaitFor([&] { return m.OpenOndrixAction->isEnabled(); }));
    }
    static bool Holds(TestMain& m, const QString& path, int samples) {
        const int i = m.FCatalogue.IndexOfPath(path);
        return i >= 0 && m.FCatalogue[size_t(i)].Samples == samples;
    }
    QString Data(const QString& name, int n) {
        const QString path = dataFolder + "/" + name;
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("{TYPE: SMU-WV}{CLOCK: 10 MHz}{WAVEFORM-" + QByteArray::number(n + 1) + ":#" +
                QByteArray(n, 's') + "}");
        return path;
    }
    static QByteArray Bytes(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QTemporaryDir appRoot;
    QString appFolder, dataFolder;
};

TEST_F(SignalAppTest, TheApplicationsFilesFollowIntoTheCatalogueAndOutOfTheInstrument) {
    TestMain& m = Connected();
    ASSERT_TRUE(m.FDevice && m.FDevice->IsConnected());
    m.FSettings.DataDirectory = dataFolder;
    InstallFake();
    const QString b = Data("b.wv", 4000);
    // Files written before the watch starts report nothing.
    const QString d = Data("d.wv", 4), e = Data("e.wv", 4);
    ASSERT_TRUE(m.AddFileToCatalogue(b, false));
    m.OpenOndrixAction->trigger();
    ASSERT_TRUE(WaitFor([&] { return QFileInfo::exists(Out("args")); }));
    EXPECT_FALSE(m.OpenOndrixAction->isEnabled());
    const QList<QByteArray> args = Bytes(Out("args")).split('\n');
    ASSERT_EQ(args.size(), 3);
    EXPECT_EQ(args[0], "-c");
    const QString config = QString::fromUtf8(args[1]);
    EXPECT_TRUE(QFileInfo(config).isFile());
    EXPECT_EQ(QFileInfo(config).permissions(),
              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    ASSERT_TRUE(WaitFor([&] { return !Bytes(Out("config")).isEmpty(); }));
    EXPECT_EQ(
        QString::fromUtf8(Bytes(Out("config"))),
        QString::fromUtf8("[Directory for saving files]\nDirectory=\"" + dataFolder.toUtf8() +
                          "\"\n\n[BBG]\nNumberOfSamples=16776216\nSampleRateMin=100\nSampleRateMax=200000000"
                          "\nSampleRateStep=" +
                          Torvel::FloatToStr(m.SGDiscFreqE->GetIncrement()).toUtf8() + "\n"));

    // While the application runs the catalogue grows and goes to the instrument.
    for (const QString& p : {d, e})
        ASSERT_TRUE(m.AddFileToCatalogue(p, false));
    ASSERT_TRUE(m.LoadCatalogueToDevice());
    for (const SWaveFormFile& entry : m.FCatalogue.Entries)
        ASSERT_TRUE(entry.Loaded) << entry.Name.toStdString();
    for (int r = 0; r < m.CatLV->ItemCount(); ++r)
        if (m.CatLV->Item(r)->text(1) == "e.wv")
            m.CatLV->SetItemIndex(r);

    const size_t before = Log().size();
    const auto deletedSinceGo = [&](const std::string& line) {
        const std::vector<std::string> log = Log();
        return std::count(log.begin() + std::ptrdiff_t(before), log.end(), line);
    };
    Mark("go");
    ASSERT_TRUE(WaitFor([&] {
        const int a = m.FCatalogue.IndexOfPath(dataFolder + "/a.wv");
        return a >= 0 && m.FCatalogue[size_t(a)].Samples == 4096 &&
               m.FCatalogue.IndexOfPath(dataFolder + "/c.wv") >= 0 && m.FCatalogue.IndexOfPath(d) < 0;
    }));
    // The renamed file kept its entry; the instrument lost it under its old name.
    const int c = m.FCatalogue.IndexOfPath(dataFolder + "/c.wv");
    EXPECT_EQ(m.FCatalogue[size_t(c)].Name, QStringLiteral("c.wv"));
    EXPECT_FALSE(m.FCatalogue[size_t(c)].Loaded);
    // The deletes get no reply: wait until the simulator has logged them.
    const std::string deleteB = "MEMory:DELete:NAME \"WFM1:b.wv\"",
                      deleteD = "MEMory:DELete:NAME \"WFM1:d.wv\"";
    EXPECT_TRUE(WaitFor([&] { return deletedSinceGo(deleteB) >= 1 && deletedSinceGo(deleteD) >= 1; }));
    EXPECT_EQ(deletedSinceGo(deleteB), 1);
    EXPECT_EQ(deletedSinceGo(deleteD), 1);
    // One row per entry, the new file with its real figures.
    QStringList names;
    for (int r = 0; r < m.CatLV->ItemCount(); ++r)
        names << m.CatLV->Item(r)->text(1);
    names.sort();
    EXPECT_EQ(names, (QStringList{"a.wv", "c.wv", "e.wv"}));
    for (int r = 0; r < m.CatLV->ItemCount(); ++r) {
        if (m.CatLV->Item(r)->text(1) == "a.wv") {
            EXPECT_EQ(m.CatLV->Item(r)->text(3), QStringLiteral("4096"));
        }
    }
    ASSERT_GE(m.CatLV->ItemIndex(), 0);
    EXPECT_EQ(m.CatLV->Item(m.CatLV->ItemIndex())->text(1), QStringLiteral("e.wv"));

    Mark("exit");
    ASSERT_TRUE(WaitFor([&] { return m.OpenOndrixAction->isEnabled(); }));
    EXPECT_EQ(m.FFolderMonitor, nullptr);
    ASSERT_TRUE(WaitFor([&] { return !QFileInfo::exists(config); }));
}

TEST_F(SignalAppTest, ADisconnectEndsTheWatchWhileTheApplicationRunsOn) {
    TestMain& m = Connected();
    m.FSettings.DataDirectory = dataFolder;
    InstallFake();
    ASSERT_NO_FATAL_FAILURE(StartApp(m));
    const QString config = AppConfig();
    m.DisconnectDevice();
    EXPECT_EQ(m.FAppWatch, nullptr);
    EXPECT_EQ(m.FFolderMonitor, nullptr);
    EXPECT_TRUE(QFileInfo::exists(config)); // the application still reads it
    Data("late.wv", 4);
    Mark("go");
    ASSERT_TRUE(WaitFor([&] { return QFileInfo::exists(Out("done")); }));
    QCoreApplication::processEvents();
    EXPECT_LT(m.FCatalogue.IndexOfPath(dataFolder + "/a.wv"), 0);
    Mark("exit");
    ASSERT_TRUE(WaitFor([&] { return !QFileInfo::exists(config); }));
}

// A file the application saves under a temporary name and then renames to
// its own, as many programs save, gets its row under that name.
TEST_F(SignalAppTest, AFileSavedUnderATemporaryNameAndRenamedGetsItsRow) {
    TestMain& m = Connected();
    m.FSettings.DataDirectory = dataFolder;
    InstallFake();
    ASSERT_NO_FATAL_FAILURE(StartApp(m));
    const QString config = AppConfig();
    const QString temporary = Data("f.wv.tmp", 12);
    ASSERT_TRUE(WaitFor([&] { return m.FCatalogue.IndexOfPath(temporary) >= 0; }));
    ASSERT_TRUE(QFile::rename(temporary, dataFolder + "/f.wv"));
    const auto shown = [&] {
        for (int r = 0; r < m.CatLV->ItemCount(); ++r)
            if (m.CatLV->Item(r)->text(1) == QStringLiteral("f.wv"))
                return true;
        return false;
    };
    EXPECT_TRUE(WaitFor(shown));
    const int index = m.FCatalogue.IndexOfPath(dataFolder + "/f.wv");
    ASSERT_GE(index, 0);
    EXPECT_EQ(m.FCatalogue[size_t(index)].Samples, 3);
    EXPECT_LT(m.FCatalogue.IndexOfPath(temporary), 0);
    Mark("go");
    ASSERT_TRUE(WaitFor([&] { return QFileInfo::exists(Out("done")); }));
    Mark("exit");
    ASSERT_TRUE(WaitFor([&] { return !QFileInfo::exists(config); }));
}

// A file of the folder that cannot be read yet (written half) has an entry
// of its own identifier, no row, and nothing of it is uploaded.
TEST_F(SignalAppTest, AnEntryNeverReadStaysOutOfUploads) {
    TestMain& m = Connected();
    const QString whole = Data("whole.wv", 8);
    ASSERT_TRUE(m.AddFileToCatalogue(whole, false));
    QFile half(dataFolder + "/half.wv");
    ASSERT_TRUE(half.open(QIODevice::WriteOnly));
    half.write("{TYPE: SMU-WV}{WAVEFORM-4001:#abcd");
    half.close();
    m.OnWaveFormFolderChange(dataFolder + "/", {{1, QStringLiteral("half.wv")}});
    const int index = m.FCatalogue.IndexOfPath(half.fileName());
    ASSERT_GE(index, 0);
    EXPECT_NE(m.FCatalogue[size_t(index)].Id, m.FCatalogue[0].Id);
    EXPECT_EQ(m.FCatalogue.IndexOfId(m.FCatalogue[size_t(index)].Id), index);
    EXPECT_EQ(m.CatLV->ItemCount(), 1);
    ASSERT_TRUE(m.LoadCatalogueToDevice());
    for (const std::string& line : Log())
        EXPECT_EQ(line.find("half.wv"), std::string::npos) << line;
    EXPECT_TRUE(m.FCatalogue[0].Loaded);
    // Once written whole, its change brings its row.
    Data("half.wv", 4);
    m.OnWaveFormFolderChange(dataFolder + "/",
                             {{3, QStringLiteral("half.wv")}, {3, QStringLiteral("half.wv")}});
    EXPECT_EQ(m.CatLV->ItemCount(), 2);
}

// The application is not started, a box says why: no install key, a program
// that cannot run, a relative install folder (never looked for in the
// current folder), a save folder whose name would break out of its quoted
// line in the application's settings (a quote, a line break, any other
// control character, a line or paragraph separator).
TEST_F(SignalAppTest, MissingApplicationBoxes) {
    TestMain& m = Connected();
    m.FSettings.DataDirectory = dataFolder;
    const QString here = QDir::currentPath();
    const char* const unquotable = "Имя папки для сохранения файлов содержит кавычки или перевод строки. "
                                   "Выберите другую папку в настройках.";
    const auto saveInto = [&](const QString& folder) {
        return [this, &m, here, folder] {
            ASSERT_TRUE(QDir::setCurrent(here));
            Register(appFolder);
            m.FSettings.DataDirectory = folder;
        };
    };
    const struct {
        const char* what;
        std::function<void()> arrange;
        const char* caption;
        const char* text;
    } cases[] = {
        {"no install key", [] {}, "Ошибка",
         "Не найдена программа Ondrel. Выполните установку и перезапустите программу Kest"},
        {"a program that cannot run",
         [this] {
             QFile f(appFolder + "/OndrelApp.exe");
             f.open(QIODevice::WriteOnly);
             f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
             Register(appFolder);
         },
         "Редактор форм сигналов", "Не удалось открыть Ondrel"},
        {"relative install folder",
         [this, &m] {
             InstallFake();
             Register(QStringLiteral("Ondrel App"));
             // From here the relative name would find the program.
             ASSERT_TRUE(QDir::setCurrent(appRoot.path()));
             m.FSettings.DataDirectory = dataFolder + "/unmade";
         },
         "Ошибка", "Не найдена программа Ondrel. Выполните установку и перезапустите программу Kest"},
        {"quote in the save folder", saveInto(dataFolder + "\"\nDirectory=\"/tmp"), "Редактор форм сигналов",
         unquotable},
        {"line feed in the save folder", saveInto(dataFolder + "\n[BBG]"), "Редактор форм сигналов",
         unquotable},
        {"carriage return in the save folder", saveInto(dataFolder + "\r"), "Редактор форм сигналов",
         unquotable},
        {"tab in the save folder", saveInto(dataFolder + "\tx"), "Редактор форм сигналов", unquotable},
        {"vertical tab in the save folder", saveInto(dataFolder + "\vx"), "Редактор форм сигналов",
         unquotable},
        {"U+0001 in the save folder", saveInto(dataFolder + QChar(0x01)), "Редактор форм сигналов",
         unquotable},
        {"DEL in the save folder", saveInto(dataFolder + QChar(0x7f)), "Редактор форм сигналов", unquotable},
        {"U+0085 in the save folder", saveInto(dataFolder + QChar(0x85) + "[BBG]"), "Редактор форм сигналов",
         unquotable},
        {"U+2028 in the save folder", saveInto(dataFolder + QChar(0x2028) + "[BBG]"),
         "Редактор форм сигналов", unquotable},
        {"U+2029 in the save folder", saveInto(dataFolder + QChar(0x2029)), "Редактор форм сигналов",
         unquotable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.arrange();
        prompts.Clear();
        prompts.Reply(Torvel::pbOK);
        m.OpenOndrixAction->trigger();
        ASSERT_EQ(prompts.Count(), 1);
        EXPECT_EQ(prompts.Last().caption, QString::fromUtf8(c.caption));
        EXPECT_EQ(prompts.Last().text, QString::fromUtf8(c.text));
        EXPECT_TRUE(m.OpenOndrixAction->isEnabled());
        EXPECT_EQ(m.FFolderMonitor, nullptr);
    }
    ASSERT_TRUE(QDir::setCurrent(here));
    EXPECT_FALSE(QFileInfo::exists(dataFolder + "/unmade"));
    EXPECT_FALSE(QFileInfo::exists(Out("args")));
    // A registered folder without the program: nothing happens.
    Register(appRoot.filePath("empty"));
    prompts.Clear();
    m.OpenOndrixAction->trigger();
    EXPECT_EQ(prompts.Count(), 0);
    EXPECT_TRUE(m.OpenOndrixAction->isEnabled());
    // The fake itself starts: the refusals above were the program's.
    Register(appFolder);
    m.FSettings.DataDirectory = dataFolder;
    m.OpenOndrixAction->trigger();
    ASSERT_TRUE(WaitFor([&] { return QFileInfo::exists(Out("args")); }));
    ASSERT_TRUE(WaitFor([&] { return !Bytes(Out("config")).isEmpty(); }));
    EXPECT_EQ(Bytes(Out("config")).count("Directory="), 1);
    Mark("go");
    Mark("exit");
    ASSERT_TRUE(WaitFor([&] { return m.OpenOndrixAction->isEnabled(); }));
}

// A save folder that does not exist yet is made when the application starts
// and followed from then on: the file the application saves into it reaches
// the catalogue.
TEST_F(SignalAppTest, AMissingSaveFolderIsMadeAndFollowed) {
    TestMain& m = Connected();
    const QString later = dataFolder + "/not yet/made";
    m.FSettings.DataDirectory = later;
    InstallFake();
    m.OpenOndrixAction->trigger();
    ASSERT_TRUE(WaitFor([&] { return QFileInfo::exists(Out("args")); }));
    EXPECT_TRUE(QFileInfo(later).isDir());
    ASSERT_NE(m.FFolderMonitor, nullptr);
    EXPECT_TRUE(m.FFolderMonitor->Watching());
    Mark("go");
    EXPECT_TRUE(WaitFor([&] {
        const int i = m.FCatalogue.IndexOfPath(later + "/a.wv");
        return i >= 0 && m.FCatalogue[size_t(i)].Samples == 4096;
    }));
    Mark("exit");
    ASSERT_TRUE(WaitFor([&] { return m.OpenOndrixAction->isEnabled(); }));
}

// The watch of the save folder cannot start: the application runs, and the
// operator is told once which folder the catalogue will not follow and why.
TEST_F(SignalAppTest, ASaveFolderThatCannotBeWatchedIsToldWithItsReason) {
    TestMain& m = Connected();
    InstallFake();
    const QString plain = appRoot.filePath("plain");
    QFile f(plain);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    const struct {
        const char* what;
        QString folder;
        int error;
    } cases[] = {
        {"a file", plain, ENOTDIR},
        {"a folder under a file", plain + "/under", ENOTDIR},
        {"a folder that cannot be made", QStringLiteral("/proc/self/no such folder/data"), ENOENT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* name : {"args", "config", "done"})
            QFile::remove(Out(name));
        // The fake runs through and ends at once.
        Mark("go");
        Mark("exit");
        m.FSettings.DataDirectory = c.folder;
        prompts.Clear();
        m.OpenOndrixAction->trigger();
        ASSERT_EQ(prompts.Count(), 1);
        EXPECT_EQ(prompts.Last().caption, QStringLiteral("Ошибка"));
        EXPECT_EQ(prompts.Last().text,
                  QStringLiteral("Каталог сигналов не будет следить за папкой \"") + c.folder +
                      QStringLiteral("\".\n") + QString::fromLocal8Bit(std::strerror(c.error)) +
                      QStringLiteral(": ") + c.folder +
                      QStringLiteral("\nКогда папка появится снова, каталог снова будет следить за ней."));
        EXPECT_EQ(m.FFolderMonitor, nullptr);
        EXPECT_TRUE(WaitFor([&] { return QFileInfo::exists(Out("args")); }));
        ASSERT_TRUE(WaitFor([&] { return m.OpenOndrixAction->isEnabled(); }));
        EXPECT_EQ(prompts.Count(), 1);
    }
}

// The save folder goes while the application runs: the operator is told
// once, and once a folder of its name is back, the files saved there reach
// the catalogue again. Changes the system dropped are told once too.
TEST_F(SignalAppTest, ASaveFolderThatGoesIsToldAndFollowedOnceBack) {
    TestMain& m = Connected();
    m.FSettings.DataDirectory = dataFolder;
    InstallFake();
    m.OpenOndrixAction->trigger();
    ASSERT_TRUE(WaitFor([&] { return QFileInfo::exists(Out("args")); }));
    ASSERT_NE(m.FFolderMonitor, nullptr);
    prompts.Clear();

    // Dropped changes, as the monitor hands them over; a failure of an
    // ended watch is not this one's.
    m.OnWaveFormFolderError(m.FFolderWatchNumber, 0, EOVERFLOW);
    m.OnWaveFormFolderError(m.FFolderWatchNumber, 0, EOVERFLOW);
    m.OnWaveFormFolderError(m.FFolderWatchNumber - 1, 1, ENOENT);
    ASSERT_EQ(prompts.Count(), 1);
    EXPECT_EQ(prompts.Last().caption, QStringLiteral("Ошибка"));
    EXPECT_EQ(prompts.Last().text,
              QStringLiteral("Каталог сигналов мог пропустить изменения в папке \"") + dataFolder +
                  QStringLiteral("\".\nИзменений было больше, чем система успела передать"));
    ASSERT_NE(m.FFolderMonitor, nullptr);

    prompts.Clear();
    ASSERT_TRUE(QDir(dataFolder).removeRecursively());
    ASSERT_TRUE(WaitFor([&] { return prompts.Count() == 1; }));
    EXPECT_EQ(prompts.Last().caption, QStringLiteral("Ошибка"));
    EXPECT_EQ(prompts.Last().text,
              QStringLiteral("Каталог сигналов не будет следить за папкой \"") + dataFolder +
                  QStringLiteral("\".\n") + QString::fromLocal8Bit(std::strerror(ENOENT)) +
                  QStringLiteral(": ") + dataFolder +
                  QStringLiteral("\nКогда папка появится снова, каталог снова будет следить за ней."));
    EXPECT_FALSE(m.OpenOndrixAction->isEnabled());

    // Back: a file saved at once and the application's later files follow.
    ASSERT_TRUE(QDir().mkdir(dataFolder));
    Data("early.wv", 16);
    ASSERT_TRUE(WaitFor([&] {
        const int i = m.FCatalogue.IndexOfPath(dataFolder + "/early.wv");
        return i >= 0 && m.FCatalogue[size_t(i)].Samples == 4;
    }));
    Mark("go");
    ASSERT_TRUE(WaitFor([&] {
        const int i = m.FCatalogue.IndexOfPath(dataFolder + "/a.wv");
        return i >= 0 && m.FCatalogue[size_t(i)].Samples == 4096;
    }));
    QStringList names;
    for (int r = 0; r < m.CatLV->ItemCount(); ++r)
        names << m.CatLV->Item(r)->text(1);
    names.sort();
    EXPECT_EQ(names, (QStringList{"a.wv", "early.wv"}));
    EXPECT_EQ(prompts.Count(), 1);

    // Once the application has ended, a folder that goes is nobody's.
    Mark("exit");
    ASSERT_TRUE(WaitFor([&] { return m.OpenOndrixAction->isEnabled(); }));
    EXPECT_EQ(m.FFolderMonitor, nullptr);
    EXPECT_EQ(prompts.Count(), 1);
}

// The save folder may not be read when the application starts, or stops
// being readable while it runs: the operator is told once each time, with
// the reason, and once the folder can be read again the files saved there
// meanwhile join the catalogue and later ones follow.
TEST_F(SignalAppTest, ASaveFolderThatCannotBeReadIsToldAndFollowedOnceItCanBe) {
    // Root's overrides would read through any mode.
    const p9ktest::FileRightsHonoured rights;
    ASSERT_TRUE(rights.Held());
    TestMain& m = Connected();
    m.FSettings.DataDirectory = dataFolder;
    InstallFake();
    const QByteArray folder = QFile::encodeName(dataFolder);
    ASSERT_EQ(::chmod(folder.constData(), 0), 0);
    prompts.Clear();
    m.OpenOndrixAction->trigger();
    ASSERT_EQ(prompts.Count(), 1);
    EXPECT_EQ(prompts.Last().caption, QStringLiteral("Ошибка"));
    EXPECT_EQ(prompts.Last().text, NotFollowed(EACCES));
    ASSERT_TRUE(WaitFor([&] { return QFileInfo::exists(Out("args")); }));

    ASSERT_EQ(::chmod(folder.constData(), 0755), 0);
    Data("new.wv", 16);
    ASSERT_TRUE(WaitFor([&] { return Holds(m, dataFolder + "/new.wv", 4); }));
    ASSERT_NE(m.FFolderMonitor, nullptr);
    EXPECT_EQ(prompts.Count(), 1);

    // Written into but no longer listed nor read while watched.
    ASSERT_EQ(::chmod(folder.constData(), 0300), 0);
    ASSERT_TRUE(WaitFor([&] { return prompts.Count() == 2; }));
    EXPECT_EQ(prompts.Last().text, NotFollowed(EACCES));
    Data("hidden.wv", 32);
    ASSERT_EQ(::chmod(folder.constData(), 0755), 0);
    ASSERT_TRUE(WaitFor([&] { return Holds(m, dataFolder + "/hidden.wv", 8); }));
    ASSERT_NO_FATAL_FAILURE(SaveAndEnd(m));
    EXPECT_TRUE(Holds(m, dataFolder + "/new.wv", 4));
    EXPECT_EQ(prompts.Count(), 2);
}

// The save folder is moved away, or a file takes its place, while the
// application runs: the operator is told once with the reason the name has
// now, nothing saved in the moved folder is taken as saved under the old
// name, and a folder of that name is followed once it is back.
TEST_F(SignalAppTest, ASaveFolderMovedAwayOrReplacedByAFileIsToldWithWhyAndFollowedOnceBack) {
    TestMain& m = Connected();
    m.FSettings.DataDirectory = dataFolder;
    InstallFake();
    const QString moved = appRoot.filePath("moved");
    const struct {
        const char* what;
        bool file;
        int error;
        const char* back; // a name of its own: an earlier case's entry is no proof
    } cases[] = {{"moved away", false, ENOENT, "back1.wv"},
                 {"replaced by a file", true, ENOTDIR, "back2.wv"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Rerun();
        ASSERT_NO_FATAL_FAILURE(StartApp(m));
        Data("before.wv", 16);
        ASSERT_TRUE(WaitFor([&] { return Holds(m, dataFolder + "/before.wv", 4); }));
        prompts.Clear();
        QDir(moved).removeRecursively();
        ASSERT_TRUE(QDir().rename(dataFolder, moved));
        if (c.file) {
            QFile plain(dataFolder);
            ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
        }
        ASSERT_TRUE(WaitFor([&] { return prompts.Count() == 1; }));
        EXPECT_EQ(prompts.Last().caption, QStringLiteral("Ошибка"));
        EXPECT_EQ(prompts.Last().text, NotFollowed(c.error));
        {
            QFile away(moved + "/away.wv");
            ASSERT_TRUE(away.open(QIODevice::WriteOnly));
            away.write("{TYPE: SMU-WV}{CLOCK: 10 MHz}{WAVEFORM-17:#" + QByteArray(16, 's') + "}");
        }

        // Back: what is saved there follows, the moved folder's file does not.
        if (c.file) {
            ASSERT_TRUE(QFile::remove(dataFolder));
        }
        ASSERT_TRUE(QDir().mkdir(dataFolder));
        Data(c.back, 16);
        ASSERT_TRUE(WaitFor([&] { return Holds(m, dataFolder + "/" + c.back, 4); }));
        EXPECT_LT(m.FCatalogue.IndexOfPath(dataFolder + "/away.wv"), 0);
        EXPECT_LT(m.FCatalogue.IndexOfPath(dataFolder + "/before.wv"), 0);
        ASSERT_NO_FATAL_FAILURE(SaveAndEnd(m));
        EXPECT_EQ(prompts.Count(), 1);
    }
}

// After the system dropped changes the catalogue looks at the folder once:
// a file that came meanwhile joins it, an entry whose file went leaves it,
// one it holds already is left alone.
TEST_F(SignalAppTest, AfterLostChangesTheCatalogueTakesTheFolderAsItIs) {
    TestMain& m = Connected();
    m.FSettings.DataDirectory = dataFolder;
    InstallFake();
    ASSERT_NO_FATAL_FAILURE(StartApp(m));
    Data("kept.wv", 16);
    Data("gone.wv", 16);
    ASSERT_TRUE(WaitFor(
        [&] { return Holds(m, dataFolder + "/kept.wv", 4) && Holds(m, dataFolder + "/gone.wv", 4); }));
    const int keptId = m.FCatalogue[size_t(m.FCatalogue.IndexOfPath(dataFolder + "/kept.wv"))].Id;

    // The changes the system dropped: made while nothing watched.
    m.FFolderMonitor->Stop();
    ASSERT_TRUE(QFile::remove(dataFolder + "/gone.wv"));
    Data("missed.wv", 32);
    ASSERT_EQ(m.FFolderMonitor->Start(dataFolder, fnFileName | fnSize, false), 0);
    prompts.Clear();
    m.OnWaveFormFolderError(m.FFolderWatchNumber, 0, EOVERFLOW);
    ASSERT_TRUE(WaitFor([&] { return Holds(m, dataFolder + "/missed.wv", 8); }));
    EXPECT_LT(m.FCatalogue.IndexOfPath(dataFolder + "/gone.wv"), 0);
    const int kept = m.FCatalogue.IndexOfPath(dataFolder + "/kept.wv");
    ASSERT_GE(kept, 0);
    EXPECT_EQ(m.FCatalogue[size_t(kept)].Id, keptId);
    QStringList names;
    for (int r = 0; r < m.CatLV->ItemCount(); ++r)
        names << m.CatLV->Item(r)->text(1);
    names.sort();
    EXPECT_EQ(names, (QStringList{"kept.wv", "missed.wv"}));
    EXPECT_EQ(prompts.Count(), 1);
    ASSERT_NO_FATAL_FAILURE(SaveAndEnd(m));
}

} // namespace
