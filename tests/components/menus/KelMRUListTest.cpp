#include "menus/KelMRUList.h"

#include "FileSizeLimit.h"
#include "SettingsFileCases.h"
#include "TestFiles.h"
#include "PromptScript.h"

#include <QDir>
#include <QMenu>
#include <QSettings>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kMruRoot = QStringLiteral("Software\\Torvel\\Kest\\Recent");

// Settings in a folder of the test's own, with existing files to list.
struct MruFixture {
    QTemporaryDir settingsDir;
    QTemporaryDir filesDir;
    MruFixture() { QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path()); }
    // An existing file "<name>" in the files folder.
    QString File(const QString& name) const {
        const QString path = filesDir.filePath(name);
        p9ktest::WriteFile(path.toStdString(), "x");
        return path;
    }
    QString IniPath() const { return settingsDir.filePath(QStringLiteral("Torvel/Kest.ini")); }
    QSettings Settings() const {
        return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Torvel"),
                         QStringLiteral("Kest"));
    }
    void Store(const QString& group, const std::vector<std::pair<QString, QString>>& values) const {
        QSettings s = Settings();
        s.beginGroup(group);
        for (const auto& [k, v] : values)
            s.setValue(k, v);
    }
    QStringList Stored(const QString& group) const {
        QSettings s = Settings();
        s.beginGroup(group);
        QStringList out;
        out << s.value(QStringLiteral("Size")).toString();
        for (int i = 1; i <= 12; ++i)
            if (s.contains(QString::number(i)))
                out << QStringLiteral("%1=%2").arg(i).arg(s.value(QString::number(i)).toString());
        return out;
    }
};

// The message of a list that could not be written: its first line, then
// why, and the file.
QString MruNotSaved(int err, const QString& file) {
    return QStringLiteral("Не удалось сохранить список последних файлов.\n") +
           QString::fromLocal8Bit(std::strerror(err)) + QStringLiteral(": ") + file;
}

QStringList Names(const TKelMRUList& list) {
    QStringList out;
    for (int i = 0; i < list.Count(); ++i)
        out << list.GetItem(i);
    return out;
}

} // namespace

TEST(KelMRUList, TenFilesKeepTheNineNewest) {
    MruFixture f;
    QStringList files;
    {
        TKelMRUList list(nullptr, kMruRoot);
        list.SetKey(QStringLiteral("Files"));
        for (int i = 0; i < 10; ++i) {
            files << f.File(QStringLiteral("f%1.xml").arg(i));
            list.Add(files.last());
        }
        EXPECT_EQ(list.Count(), 9);
        EXPECT_EQ(list.GetItem(0), files[9]);
        EXPECT_EQ(list.GetItem(8), files[1]);
    }
    QStringList expected{QStringLiteral("9")};
    for (int j = 1; j <= 9; ++j)
        expected << QStringLiteral("%1=%2").arg(j).arg(files[10 - j]);
    EXPECT_EQ(f.Stored(QStringLiteral("Recent/Files")), expected);

    // Peer: Python's INI reader sees the same values.
    std::string out;
    const std::string script =
        "import configparser,sys\nc=configparser.RawConfigParser()\nc.optionxform=str\nc.read(sys.argv[1])\n"
        "s=c['Recent']\nprint(s['Files\\\\Size'])\nprint('|'.join(s['Files\\\\%d'%i] for i in "
        "range(1,10)))\n";
    ASSERT_EQ(p9ktest::RunCommand("/usr/bin/python3 -c " + p9ktest::ShellQuote(script) + " " +
                                      p9ktest::ShellQuote(f.IniPath().toStdString()),
                                  &out),
              0);
    QStringList newestFirst;
    for (int j = 9; j >= 1; --j)
        newestFirst << files[j];
    EXPECT_EQ(QString::fromStdString(out), QStringLiteral("9\n") + newestFirst.join(QLatin1Char('|')) + "\n");
}

TEST(KelMRUList, AddMovesAnExistingNameToTheTop) {
    MruFixture f;
    TKelMRUList list(nullptr, kMruRoot);
    list.SetKey(QStringLiteral("Files"));
    const QString a = f.File("a.xml"), b = f.File("b.xml"), upper = f.File("A.xml");
    list.Add(a);
    list.Add(b);
    list.Add(a);
    EXPECT_EQ(Names(list), (QStringList{a, b}));
    list.Add(upper); // differs only in letter case: a new entry
    EXPECT_EQ(Names(list), (QStringList{upper, a, b}));
}

TEST(KelMRUList, ReadSkipsMissingFilesAndBadSizes) {
    struct Case {
        const char* name;
        QString size;
        int stored; // values "1".."stored" written, "2" names a deleted file
        int expected;
    };
    const Case cases[] = {
        {"size 4, entry 2 deleted", QStringLiteral("4"), 4, 3},
        {"twelve existing paths read whole", QStringLiteral("12"), 12, 11},
        {"size not a number counts as missing", QStringLiteral("x"), 4, 0},
        {"huge size reads what is there", QStringLiteral("2147483647"), 5, 4},
        {"size smaller than the values", QStringLiteral("2"), 5, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MruFixture f;
        std::vector<std::pair<QString, QString>> values{{QStringLiteral("Size"), c.size}};
        QStringList files;
        for (int i = 1; i <= c.stored; ++i) {
            files << (i == 2 ? f.filesDir.filePath(QStringLiteral("gone.xml"))
                             : f.File(QStringLiteral("%1.xml").arg(i)));
            values.emplace_back(QString::number(i), files.last());
        }
        f.Store(QStringLiteral("Recent/Files"), values);
        TKelMRUList list(nullptr, kMruRoot);
        // A huge size must not be walked value by value: reading stops at the
        // values that are there (a walk of 2^31 lookups would run into the
        // test's time-out rather than finish).
        list.SetKey(QStringLiteral("Files"));
        EXPECT_EQ(int(list.Names().size()), c.expected);
        if (c.expected > 1) {
            EXPECT_EQ(list.GetItem(0), files[0]);
            EXPECT_EQ(list.GetItem(1), files[2]);
        }
        EXPECT_EQ(list.Count(), std::min(c.expected, 9));
    }
}

TEST(KelMRUList, TwelveReadNineWritten) {
    MruFixture f;
    std::vector<std::pair<QString, QString>> values{{QStringLiteral("Size"), QStringLiteral("12")}};
    for (int i = 1; i <= 12; ++i)
        values.emplace_back(QString::number(i), f.File(QStringLiteral("%1.xml").arg(i)));
    f.Store(QStringLiteral("Recent/Files"), values);
    QMenu menu;
    QAction* bound = menu.addAction(QStringLiteral("bound"));
    {
        TKelMRUList list(nullptr, kMruRoot);
        list.SetKey(QStringLiteral("Files"));
        list.BoundMenuItem(bound);
        EXPECT_EQ(list.Names().size(), 12);
        EXPECT_EQ(list.Count(), 9);
        EXPECT_EQ(menu.actions().size(), 10);
    }
    // The write holds the first nine and nothing else: "10" to "12" do not
    // stay behind beside Size=9.
    QStringList expected{QStringLiteral("9")};
    for (int j = 1; j <= 9; ++j)
        expected << QStringLiteral("%1=%2").arg(j).arg(values[size_t(j)].second);
    EXPECT_EQ(f.Stored(QStringLiteral("Recent/Files")), expected);
    QSettings stored = f.Settings();
    stored.beginGroup(QStringLiteral("Recent/Files"));
    EXPECT_EQ(stored.childKeys().size(), 10) << stored.childKeys().join(QLatin1Char(' ')).toStdString();

    f.Store(QStringLiteral("Recent/Files"), values);
    TKelMRUList list(nullptr, kMruRoot);
    list.SetKey(QStringLiteral("Files"));
    list.BoundMenuItem(bound);
    list.Clear(); // the first nine go; the three behind them move up
    EXPECT_EQ(list.Names(), (QStringList{values[10].second, values[11].second, values[12].second}));
    EXPECT_EQ(menu.actions().size(), 4);
}

TEST(KelMRUList, MenuEntriesAfterTheBoundSeparator) {
    MruFixture f;
    QMenu menu;
    QAction* open = menu.addAction(QStringLiteral("Открыть"));
    QAction* bound = menu.addAction(QStringLiteral("bound"));
    QAction* exit = menu.addAction(QStringLiteral("Выход"));
    TKelMRUList list(nullptr, kMruRoot);
    list.SetKey(QStringLiteral("Files"));
    const QString one = f.File("one.xml"), two = f.File("R&D.xml");
    list.Add(one);
    list.BoundMenuItem(bound);
    list.Add(two);
    EXPECT_TRUE(bound->isSeparator());
    EXPECT_EQ(bound->text(), QStringLiteral("-")); // the bound item's caption is a separator's
    const QList<QAction*> actions = menu.actions();
    ASSERT_EQ(actions.size(), 5);
    EXPECT_EQ(actions[0], open);
    EXPECT_EQ(actions[1], bound);
    EXPECT_EQ(actions[2]->text(), QStringLiteral("&1. R&&D.xml"));
    EXPECT_EQ(actions[2]->statusTip(), two);
    EXPECT_EQ(actions[3]->text(), QStringLiteral("&2. one.xml"));
    EXPECT_EQ(actions[3]->statusTip(), one);
    EXPECT_EQ(actions[3]->data().toInt(), 555);
    EXPECT_EQ(actions[4], exit); // items not tagged 555 stay

    QStringList chosen;
    list.OnMRUItemClick = [&](QObject*, const QString& name) { chosen << name; };
    actions[3]->trigger();
    EXPECT_EQ(chosen, QStringList{one});
    EXPECT_EQ(Names(list), (QStringList{one, two}));
}

TEST(KelMRUList, NothingReadOrWrittenWithoutKey) {
    MruFixture f;
    f.Store(QStringLiteral("Recent"),
            {{QStringLiteral("Size"), QStringLiteral("1")}, {QStringLiteral("1"), f.File("a.xml")}});
    const QString before = QString::fromStdString(p9ktest::ReadFile(f.IniPath().toStdString()));
    {
        TKelMRUList list(nullptr, kMruRoot);
        list.Read();
        EXPECT_EQ(list.Count(), 0);
        list.Add(f.File("b.xml"));
    }
    EXPECT_EQ(QString::fromStdString(p9ktest::ReadFile(f.IniPath().toStdString())), before);
}

// A list the settings file cannot take (no file may grow, root's neither)
// is told once, not at every file added; after a write that succeeded a new
// failure is told again.
TEST(KelMRUList, AFailedWriteIsToldOnce) {
    MruFixture f;
    Torvel::PromptScript prompts;
    TKelMRUList list(nullptr, kMruRoot);
    list.SetKey(QStringLiteral("Files"));
    const QString a = f.File("a.xml"), b = f.File("b.xml");
    {
        p9ktest::FileSizeLimit full(0);
        ASSERT_TRUE(full.Set());
        list.Add(a);
        list.Add(b);
        EXPECT_FALSE(list.Write());
    }
    ASSERT_EQ(prompts.Count(), 1);
    EXPECT_EQ(prompts.Last().caption, QStringLiteral("Ошибка"));
    EXPECT_EQ(prompts.Last().text, MruNotSaved(EFBIG, f.IniPath()));
    list.Add(a);
    EXPECT_EQ(prompts.Count(), 1);
    EXPECT_EQ(f.Stored(QStringLiteral("Recent/Files")),
              (QStringList{QStringLiteral("2"), QStringLiteral("1=") + a, QStringLiteral("2=") + b}));
    {
        p9ktest::FileSizeLimit full(0);
        ASSERT_TRUE(full.Set());
        list.Add(b);
    }
    EXPECT_EQ(prompts.Count(), 2);
}

// Removals are stored as they happen, not only with the next file added or
// at the end; a removal the settings file cannot take is told once, as a
// failed addition is, and again only after a write that succeeded.
TEST(KelMRUList, RemovalsAreStoredAtOnceAndAFailureIsToldOnce) {
    MruFixture f;
    Torvel::PromptScript prompts;
    TKelMRUList list(nullptr, kMruRoot);
    list.SetKey(QStringLiteral("Files"));
    const QString a = f.File("a.xml"), b = f.File("b.xml"), c = f.File("c.xml"), d = f.File("d.xml");
    for (const QString& name : {a, b, c, d})
        list.Add(name);
    const QString group = QStringLiteral("Recent/Files");
    list.DeleteByIndex(0);
    EXPECT_EQ(f.Stored(group), (QStringList{QStringLiteral("3"), QStringLiteral("1=") + c,
                                            QStringLiteral("2=") + b, QStringLiteral("3=") + a}));
    list.DeleteByName(b);
    EXPECT_EQ(f.Stored(group),
              (QStringList{QStringLiteral("2"), QStringLiteral("1=") + c, QStringLiteral("2=") + a}));
    list.Clear();
    EXPECT_EQ(f.Stored(group), QStringList{QStringLiteral("0")});
    EXPECT_EQ(prompts.Count(), 0);

    // The file itself is compared: the program's settings cache would show
    // the list as changed.
    const auto onDisk = [&f] { return p9ktest::ReadFile(f.IniPath().toStdString()); };
    for (const QString& name : {a, b, c})
        list.Add(name);
    std::string before = onDisk();
    {
        p9ktest::FileSizeLimit full(0);
        ASSERT_TRUE(full.Set());
        list.DeleteByIndex(0);
        list.DeleteByName(b);
    }
    ASSERT_EQ(prompts.Count(), 1);
    EXPECT_EQ(prompts.Last().caption, QStringLiteral("Ошибка"));
    EXPECT_EQ(prompts.Last().text, MruNotSaved(EFBIG, f.IniPath()));
    EXPECT_EQ(onDisk(), before);
    list.Add(b);
    EXPECT_EQ(prompts.Count(), 1);
    EXPECT_EQ(f.Stored(group),
              (QStringList{QStringLiteral("2"), QStringLiteral("1=") + b, QStringLiteral("2=") + a}));
    before = onDisk();
    {
        p9ktest::FileSizeLimit full(0);
        ASSERT_TRUE(full.Set());
        list.Clear();
    }
    EXPECT_EQ(prompts.Count(), 2);
    EXPECT_EQ(onDisk(), before);
}

// The settings file is written like every other file: one its owner made
// read-only stays byte for byte as it was (the operator told once, the file
// and why); a written one keeps its permissions and group, and a link is
// written through to the file it names.
TEST(KelMRUList, TheSettingsFileKeepsItsModeGroupAndLink) {
    ASSERT_EQ(::geteuid(), 0u) << "giving a file another group needs root";
    for (const p9ktest::SSettingsFileCase& c : p9ktest::kSettingsFileCases) {
        SCOPED_TRACE(c.what);
        MruFixture f;
        Torvel::PromptScript prompts;
        const QString a = f.File("a.xml");
        ASSERT_TRUE(QDir().mkpath(f.settingsDir.filePath(QStringLiteral("Torvel"))));
        const std::string path = f.IniPath().toStdString();
        const std::string real =
            c.link ? f.filesDir.filePath(QStringLiteral("real.ini")).toStdString() : path;
        const std::string old = "[Recent]\nFiles\\Size=0\n";
        struct stat before {};
        ASSERT_TRUE(p9ktest::LaySettingsFile(c, path, real, old, before));
        {
            TKelMRUList list(nullptr, kMruRoot);
            list.SetKey(QStringLiteral("Files"));
            list.Add(a);
            list.DeleteByName(a);
            list.Add(a);
        }
        p9ktest::ExpectSettingsFileKept(c, path, real, old, before);
        if (c.written) {
            EXPECT_EQ(prompts.Count(), 0);
            EXPECT_EQ(f.Stored(QStringLiteral("Recent/Files")),
                      (QStringList{QStringLiteral("1"), QStringLiteral("1=") + a}));
        } else {
            // Every row is checked even when one fails, so a broken write
            // shows all the targets it mishandles.
            EXPECT_EQ(prompts.Count(), 1);
            if (prompts.Count() == 1) {
                EXPECT_EQ(prompts.Last().caption, QStringLiteral("Ошибка"));
                EXPECT_EQ(prompts.Last().text, MruNotSaved(EACCES, f.IniPath()));
            }
        }
    }
}
