// The profile-list files of the main window: the default list at start, the
// per-user list taken at connection and written at its end, a damaged list
// kept aside, failed saves shown, and the new, open, save and default
// commands of the profile group.
#include "FifoRescue.h"
#include "FileSizeLimit.h"
#include "ImmutableFile.h"
#include "MainFixture.h"
#include "ProfilePython.h"
#include "SaveDialogDriver.h"
#include "TestFiles.h"

#include "paths/Paths.h"
#include "controls/KelListView.h"
#include "profiles/ProfileListFile.h"
#include "xml/XMLDocument.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <cerrno>
#include <climits>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string ProfFilesRead(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll().toStdString();
}

void ProfFilesWrite(const QString& path, const std::string& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes.data(), qint64(bytes.size()));
}

// Profiles named by their comments, each with its own fixed frequency.
std::vector<SProfile> ProfFilesList(std::initializer_list<const char*> comments) {
    std::vector<SProfile> list;
    double f = 1e9;
    for (const char* c : comments) {
        SProfile p;
        p.Comment = QString::fromUtf8(c);
        p.FreqFix = f;
        f += 1e8;
        list.push_back(p);
    }
    return list;
}

QStringList ProfFilesRows(TKelListView* lv) {
    QStringList rows;
    for (int i = 0; i < lv->ItemCount(); ++i)
        rows << lv->Item(i)->text(0) + QLatin1Char(':') + lv->Item(i)->text(1);
    return rows;
}

class ProfileFilesTest : public MainWindowTest {
protected:
    QString UserList(bool secure = false) const {
        return GetVQDir(edDefProfiles) +
               (secure ? QStringLiteral("/profile_s.p9p") : QStringLiteral("/profile.p9p"));
    }
    QString DefaultList() const { return GetVQDir(edApplication) + QStringLiteral("/default.p9p"); }
    // Messages shown so far, as "caption|text".
    QStringList Messages() const {
        QStringList out;
        for (const auto& r : prompts.Requests())
            if (r.kind == Torvel::PromptKind::Message)
                out << r.caption + QLatin1Char('|') + r.text;
        return out;
    }
};

TEST_F(ProfileFilesTest, StartTakesTheDefaultListsLastProfileAsTheWorkingState) {
    ASSERT_TRUE(QFileInfo::exists(DefaultList()));
    TestMain& m = Make();
    EXPECT_EQ(m.CurrentSettings.FreqFix, 1e9);
    EXPECT_EQ(m.CurrentSettings.PowFix, -10);
    EXPECT_EQ(m.CurrentSettings.Mode, 0);
    EXPECT_EQ(m.CurrentSettings.FreqStart, 1e9);
    EXPECT_EQ(m.CurrentSettings.FreqStop, 2e9);
    EXPECT_EQ(m.CurrentSettings.PowStart, -20);
    EXPECT_EQ(m.CurrentSettings.PowStop, 0);
    EXPECT_EQ(m.CurrentSettings.FreqPoints, 101);
    EXPECT_EQ(m.CurrentSettings.Dwell, 0.002);
    EXPECT_EQ(m.CurrentSettings.SGRunMode, 3); // a table default
    EXPECT_TRUE(m.CurrentSettings.Comment.isEmpty());
    EXPECT_TRUE(m.FProfiles.empty());
    EXPECT_EQ(m.ProfLV->ItemCount(), 0);
    EXPECT_EQ(prompts.Count(), 0);
}

TEST_F(ProfileFilesTest, ConnectTimeLoadOfThePerUserList) {
    // Settings whose comment, never shown nor stored again, is of bytes
    // that are not UTF-8: within the comment's cap as the file holds it,
    // over it as U+FFFD (three bytes each).
    const std::string packed = CProfileListFile::Serialize(ProfFilesList({"first", "SETTINGS"}), false);
    ASSERT_EQ(packed.compare(0, 4, std::string("VQZ\x01", 4)), 0);
    std::string settingsNotUtf8;
    ASSERT_EQ(VQCore::InflateBytes(packed.data() + 4, packed.size() - 4, settingsNotUtf8, 1 << 20), 0);
    const std::string settingsComment = "comment=\"SETTINGS\"";
    ASSERT_NE(settingsNotUtf8.find(settingsComment), std::string::npos);
    settingsNotUtf8.replace(settingsNotUtf8.find(settingsComment), settingsComment.size(),
                            "comment=\"" + std::string(128 * 1024 / 3 + 1, '\xff') + '"');
    struct Case {
        const char* name;
        std::vector<SProfile> file; // empty: no file at all, or bytes
        bool emptyRoot;
        QStringList rows;
        double workingFreq;
        std::string bytes = {};
    } cases[] = {
        {"missing: copied from the default", {}, false, {}, 1e9},
        {"three profiles", ProfFilesList({"a", "b", "c"}), false, {"1:a", "2:b"}, 1.2e9},
        {"one profile", ProfFilesList({"a"}), false, {}, 1e9},
        {"empty root keeps the working state", {}, true, {}, 7e9},
        {"settings comment not UTF-8, over its cap only as written",
         {},
         false,
         {"1:first"},
         1.1e9,
         settingsNotUtf8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(UserList());
        QDir().mkpath(GetVQDir(edDefProfiles));
        const bool present = !c.file.empty() || c.emptyRoot || !c.bytes.empty();
        if (!c.bytes.empty()) {
            ProfFilesWrite(UserList(), c.bytes);
        } else if (present) {
            ASSERT_EQ(CProfileListFile::Write(UserList(), c.file, false), 0);
        }
        TestMain& m = Make();
        m.CurrentSettings.FreqFix = 7e9;
        m.LoadUserProfileList(nullptr, false);
        // A missing list is read from the default one; its copy is written
        // once the instrument is connected, not before.
        EXPECT_EQ(QFileInfo::exists(UserList()), present);
        m.SeedUserProfileList();
        EXPECT_EQ(ProfFilesRows(m.ProfLV), c.rows);
        EXPECT_EQ(int(m.FProfiles.size()), c.rows.size());
        EXPECT_EQ(m.CurrentSettings.FreqFix, c.workingFreq);
        EXPECT_FALSE(m.FProfilesModified);
        EXPECT_TRUE(QFileInfo::exists(UserList()));
        if (!present) {
            EXPECT_EQ(ProfFilesRead(UserList()), ProfFilesRead(DefaultList()));
        }
        EXPECT_TRUE(Messages().isEmpty()) << Messages().join(QLatin1Char('\n')).toStdString();
        main.reset();
    }
}

TEST_F(ProfileFilesTest, AListTheLoadCannotTakeIsKeptAsideUnchanged) {
    const std::string damaged = std::string("VQZ\x01", 4) + "not a zlib stream";
    const std::string truncated = CProfileListFile::Serialize(ProfFilesList({"a", "b"}), false).substr(0, 40);
    const std::string noRoot = "<?xml version=\"1.0\"?>\n<other/>\n";
    // A million and one pulses in the list (the settings behind it, the
    // last profile, hold none), compressed as the program writes its lists.
    std::string overPulses;
    EXPECT_EQ(
        VQCore::DeflateBytes("<?xml version=\"1.0\"?>\n<profilelist><profile comment=\"A\"><pulsemodparams>"
                             "<element>" +
                                 p9ktest::Repeated("1 ", 1000001) +
                                 "</element><element/><element/><element/></pulsemodparams></profile>"
                                 "<profile comment=\"\"/></profilelist>\n",
                             overPulses),
        0);
    overPulses.insert(0, "VQZ\x01", 4);
    // Settings behind the list whose catalogue holds a file more than the
    // list keeps: no way of adding builds one, so only a file written
    // elsewhere holds it.
    const std::string overFiles = "<?xml version=\"1.0\"?>\n<profilelist><profile comment=\"A\"/>"
                                  "<profile comment=\"\"><signalgenparams>" +
                                  p9ktest::Repeated("<file filetype=\"1\"/>", 100001) +
                                  "</signalgenparams></profile></profilelist>\n";
    // Ten thousand and one profiles, the settings behind them.
    const std::string overProfiles = "<?xml version=\"1.0\"?>\n<profilelist>" +
                                     p9ktest::Repeated("<profile comment=\"A\"/>", 10001) +
                                     "<profile comment=\"\"/></profilelist>\n";
    // A comment a byte longer than any list keeps, packed; settings behind
    // the list whose catalogue file's path is a byte longer than the
    // system's longest.
    std::string overComment;
    EXPECT_EQ(VQCore::DeflateBytes("<?xml version=\"1.0\"?>\n<profilelist><profile comment=\"" +
                                       std::string(128 * 1024 + 1, 'x') +
                                       "\"/><profile comment=\"\"/></profilelist>\n",
                                   overComment),
              0);
    overComment.insert(0, "VQZ\x01", 4);
    // A comment of bytes that are not UTF-8, within the cap as the file
    // holds it but a byte over as it would be written again (each byte
    // three, as U+FFFD).
    const std::string overCommentWritten = "<?xml version=\"1.0\"?>\n<profilelist><profile comment=\"" +
                                           std::string(128 * 1024 / 3 + 1, '\xff') +
                                           "\"/><profile comment=\"\"/></profilelist>\n";
    const std::string overPath = "<?xml version=\"1.0\"?>\n<profilelist><profile comment=\"\">"
                                 "<signalgenparams><file filetype=\"2\" filepath=\"/" +
                                 std::string(PATH_MAX, 'p') +
                                 "\"/></signalgenparams></profile></profilelist>\n";
    // Thirty-one comments of 128 KiB of "=" spelt "&#61;", the settings
    // behind them: over a list's four million attributes once written, the
    // list alone could not be saved, though list and settings together keep
    // within their caps.
    std::string overAttributes;
    EXPECT_EQ(VQCore::DeflateBytes("<?xml version=\"1.0\"?>\n<profilelist>" +
                                       p9ktest::Repeated("<profile comment=\"" +
                                                             p9ktest::Repeated("&#61;", 128 * 1024) + "\"/>",
                                                         31) +
                                       "<profile comment=\"\"/></profilelist>\n",
                                   overAttributes),
              0);
    overAttributes.insert(0, "VQZ\x01", 4);
    // A byte past the text of any per-user list within the count caps (the
    // list and the settings behind it, every number at its widest), in a few
    // hundred kilobytes.
    const size_t textCap = CProfileListFile::kMaxListTextBytes + CProfileListFile::kMaxSettingsTextBytes;
    const std::string inflated = ProfPythonBlankList(static_cast<long long>(textCap) + 1);
    ASSERT_FALSE(inflated.empty());
    const QString unreadable = QStringLiteral("Ошибка|Невозможно открыть файл \"%1\".").arg(UserList());
    const QString damagedWhy = QStringLiteral("\nСжатые данные файла повреждены или обрезаны.\n");
    const QString format = QStringLiteral("Ошибка|Файл профилей имеет неправильный формат.");
    const QString plainUnread = QStringLiteral("Ошибка|Ошибка при открытии файла \"%1\"").arg(UserList());
    const QString noElement = QStringLiteral("\nВ файле нет корневого элемента XML.\n");
    const QString broken = QStringLiteral("\nРазметка XML в файле нарушена.\n");
    std::string packedText;
    EXPECT_EQ(VQCore::DeflateBytes("no list here\n", packedText), 0);
    packedText.insert(0, "VQZ\x01", 4);
    // Where the refused list is kept, said after the reader's or the
    // document's message (the file and why), in the same box.
    const auto kept = [](const char* name) {
        return QStringLiteral("Список профилей не загружен и сохранен в файле \"%1/%2\".")
            .arg(GetVQDir(edDefProfiles), QLatin1String(name));
    };
    struct Case {
        const char* name;
        std::string bytes;
        bool secure;
        QStringList messages;
        const char* kept;
    } cases[] = {
        {"damaged", damaged, false, {unreadable + damagedWhy + kept("profile.bad")}, "profile.bad"},
        {"truncated", truncated, false, {unreadable + damagedWhy + kept("profile.bad.1")}, "profile.bad.1"},
        {"no root",
         noRoot,
         false,
         {format + '\n' + UserList() + QStringLiteral("\nВ файле нет списка профилей.\n") +
          kept("profile.bad.2")},
         "profile.bad.2"},
        {"no secure mark on a secure instrument",
         CProfileListFile::Serialize(ProfFilesList({"a", "b"}), false),
         true,
         {QStringLiteral(
              "Ошибка|Файл профилей имеет неправильный формат. Будет загружен профиль по умолчанию.\n") +
          UserList(true) +
          QStringLiteral("\nВ списке нет отметки защищенного режима, а подключен защищенный прибор.\n") +
          kept("profile_s.bad")},
         "profile_s.bad"},
        // Over the document's own caps: its message says which.
        {"larger than any document once inflated",
         inflated,
         false,
         {unreadable + QStringLiteral("\nФайл после распаковки больше %1 байт.\n").arg(textCap) +
          kept("profile.bad.3")},
         "profile.bad.3"},
        {"over the list's pulses",
         overPulses,
         false,
         {format + '\n' + UserList() + QStringLiteral("\nВ файле больше 1000000 импульсов.\n") +
          kept("profile.bad.4")},
         "profile.bad.4"},
        {"over the list's profiles",
         overProfiles,
         false,
         {format + '\n' + UserList() + QStringLiteral("\nВ файле больше 10000 профилей.\n") +
          kept("profile.bad.5")},
         "profile.bad.5"},
        {"settings over the catalogue's files",
         overFiles,
         false,
         {format + '\n' + UserList() + QStringLiteral("\nВ файле больше 100000 файлов каталога.\n") +
          kept("profile.bad.6")},
         "profile.bad.6"},
        {"a comment over its cap",
         overComment,
         false,
         {format + '\n' + UserList() +
          QStringLiteral("\nВ файле комментарий профиля длиннее 131072 байт.\n") + kept("profile.bad.7")},
         "profile.bad.7"},
        {"settings with a catalogue path over its cap",
         overPath,
         false,
         {format + '\n' + UserList() + QStringLiteral("\nВ файле путь файла каталога длиннее 4096 байт.\n") +
          kept("profile.bad.8")},
         "profile.bad.8"},
        {"a comment over its cap as it would be written again",
         overCommentWritten,
         false,
         {format + '\n' + UserList() +
          QStringLiteral("\nВ файле комментарий профиля не является текстом UTF-8 и при сохранении был бы "
                         "длиннее 131072 байт.\n") +
          kept("profile.bad.9")},
         "profile.bad.9"},
        {"the list's part over a list's attributes as it would be written again",
         overAttributes,
         false,
         {format + '\n' + UserList() +
          QStringLiteral("\nСписок профилей, сохраненный снова, был бы больше, чем программа может "
                         "прочитать.\n") +
          kept("profile.bad.10")},
         "profile.bad.10"},
        // Files that are no XML: why, as well as the file and where it went.
        {"empty", "", false, {plainUnread + noElement + kept("profile.bad.11")}, "profile.bad.11"},
        {"text without markup",
         "no list here\n",
         false,
         {plainUnread + noElement + kept("profile.bad.12")},
         "profile.bad.12"},
        {"markup left open",
         "<profilelist><profile>",
         false,
         {plainUnread + broken + kept("profile.bad.13")},
         "profile.bad.13"},
        {"a profile whose markup does not parse",
         "<profilelist><profile a=></profile></profilelist>",
         false,
         {plainUnread + broken + kept("profile.bad.14")},
         "profile.bad.14"},
        {"packed text without markup",
         packedText,
         false,
         {unreadable + noElement + kept("profile.bad.15")},
         "profile.bad.15"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prompts.Clear();
        ProfFilesWrite(UserList(c.secure), c.bytes);
        TestMain& m = Make();
        m.FProfiles = ProfFilesList({"kept"});
        m.FillProfileListView();
        m.FSecureDevice = m.FConnected = c.secure;
        m.LoadUserProfileList(nullptr, false);
        // The document's or the reader's message and where the list is kept.
        EXPECT_EQ(Messages(), c.messages);
        EXPECT_EQ(prompts.Count(), c.messages.size());
        const QString kept = GetVQDir(edDefProfiles) + QLatin1Char('/') + QLatin1String(c.kept);
        EXPECT_EQ(ProfFilesRead(kept), c.bytes);
        if (c.secure) {
            // The default list is taken instead.
            EXPECT_TRUE(m.FProfiles.empty());
            EXPECT_EQ(m.CurrentSettings.PowFix, -10);
        } else {
            EXPECT_EQ(ProfFilesRows(m.ProfLV), QStringList{QStringLiteral("1:kept")});
        }
        // The next disconnection writes a fresh list and leaves the kept one alone.
        m.FConnected = false;
        m.TMain::SaveUserProfileList();
        EXPECT_EQ(ProfFilesRead(kept), c.bytes);
        EXPECT_NE(ProfFilesRead(UserList(c.secure)), c.bytes);
        main.reset();
    }
}

// A per-user list that is no regular file (a FIFO, a link to a device or to
// itself, a folder) is refused at the connection without waiting on it, the
// box saying why and where it went: it is kept aside as a damaged list is
// (the entry itself, never what a link names), the list the window had
// stays, and the next disconnection writes a fresh regular file.
TEST_F(ProfileFilesTest, APerUserListThatIsNoRegularFileIsRefusedWithTheReasonAndKeptAside) {
    QDir().mkpath(GetVQDir(edDefProfiles));
    const std::string user = UserList().toStdString();
    const QString bad = GetVQDir(edDefProfiles) + QStringLiteral("/profile.bad");
    const QString noRegularFile = QStringLiteral("Это не обычный файл");
    const struct {
        const char* name;
        std::function<bool()> make;
        QString why;
        // What stands aside: its kind, and where a link points ("": to the
        // list's own name).
        mode_t kind;
        const char* target;
    } cases[] = {
        {"a FIFO", {}, noRegularFile, S_IFIFO, nullptr}, // made by its rescue below
        {"a link to a device", [&] { return ::symlink("/dev/zero", user.c_str()) == 0; }, noRegularFile,
         S_IFLNK, "/dev/zero"},
        {"a link to itself", [&] { return ::symlink(user.c_str(), user.c_str()) == 0; },
         QString::fromLocal8Bit(std::strerror(ELOOP)), S_IFLNK, ""},
        {"a folder", [&] { return ::mkdir(user.c_str(), 0700) == 0; },
         QString::fromLocal8Bit(std::strerror(EISDIR)), S_IFDIR, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        prompts.Clear();
        // Should the load open the FIFO and wait on it, a writer opens it
        // after a while and the test fails instead of hanging.
        std::unique_ptr<p9ktest::FifoRescue> rescue;
        if (c.kind == S_IFIFO) {
            rescue = std::make_unique<p9ktest::FifoRescue>(user);
            ASSERT_TRUE(rescue->Made());
        } else {
            ASSERT_TRUE(c.make()) << std::strerror(errno);
        }
        TestMain& m = Make();
        m.FProfiles = ProfFilesList({"kept"});
        m.FillProfileListView();
        m.LoadUserProfileList(nullptr, false);
        EXPECT_EQ(Messages(),
                  QStringList{QStringLiteral("Ошибка|Невозможно открыть файл \"%1\".\n%2\nСписок профилей не "
                                             "загружен и сохранен в файле \"%3\".")
                                  .arg(UserList(), c.why, bad)});
        EXPECT_EQ(ProfFilesRows(m.ProfLV), QStringList{QStringLiteral("1:kept")});
        if (rescue) {
            EXPECT_FALSE(rescue->Done()) << "the load blocked on the FIFO";
        }
        struct stat aside {};
        ASSERT_EQ(::lstat(QFile::encodeName(bad).constData(), &aside), 0);
        EXPECT_EQ(aside.st_mode & S_IFMT, c.kind);
        if (c.target) {
            // The link itself went aside, pointing where it did.
            const std::string target = *c.target ? std::string(c.target) : user;
            std::string read(4096, '\0');
            const ssize_t n = ::readlink(QFile::encodeName(bad).constData(), read.data(), read.size());
            ASSERT_GT(n, 0);
            EXPECT_EQ(read.substr(0, size_t(n)), target);
        }
        // The next disconnection writes the list to a regular file of its
        // own, without a word.
        m.FConnected = false;
        prompts.Clear();
        m.TMain::SaveUserProfileList();
        EXPECT_EQ(prompts.Count(), 0);
        struct stat written {};
        ASSERT_EQ(::lstat(user.c_str(), &written), 0);
        EXPECT_TRUE(S_ISREG(written.st_mode));
        std::vector<SProfile> back;
        EXPECT_EQ(CProfileListFile::Read(UserList(), false, {}, back, false, true).Result, 0);
        ASSERT_EQ(back.size(), 2u);
        EXPECT_EQ(back.front().Comment, QStringLiteral("kept"));
        main.reset();
        rescue.reset();
        EXPECT_EQ(c.kind == S_IFDIR ? ::rmdir(QFile::encodeName(bad).constData())
                                    : ::unlink(QFile::encodeName(bad).constData()),
                  0);
        QFile::remove(UserList());
    }
}

// A per-user list that is a link to nothing is missing: the default list is
// read and copied to the file the link names. When that file's folder is
// gone the copy cannot be made, and the operator hears it with the file and
// why once connected, and again at the disconnect; the link stays.
TEST_F(ProfileFilesTest, APerUserListLinkedToNothingIsCopiedThroughOrToldWhyNot) {
    QDir().mkpath(GetVQDir(edDefProfiles));
    const std::string user = UserList().toStdString();
    const QString notSaved = QStringLiteral("Ошибка|Не удалось сохранить файл профилей.\n%1: %2")
                                 .arg(QString::fromLocal8Bit(std::strerror(ENOENT)), UserList());
    const struct {
        const char* name;
        QString target;
        QStringList told; // at the connection and at the disconnect
    } cases[] = {
        {"into the list's own folder", GetVQDir(edDefProfiles) + QStringLiteral("/elsewhere.p9p"), {}},
        {"into a folder that is gone",
         GetVQDir(edDefProfiles) + QStringLiteral("/gone/profile.p9p"),
         {notSaved}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        prompts.Clear();
        ASSERT_EQ(::symlink(QFile::encodeName(c.target).constData(), user.c_str()), 0)
            << std::strerror(errno);
        TestMain& m = Make();
        m.LoadUserProfileList(nullptr, false);
        EXPECT_TRUE(Messages().isEmpty()) << Messages().join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(m.CurrentSettings.FreqFix, 1e9); // the default list's working state
        m.SeedUserProfileList();
        EXPECT_EQ(Messages(), c.told);
        EXPECT_EQ(QFileInfo(UserList()).symLinkTarget(), c.target);
        if (c.told.isEmpty()) {
            EXPECT_EQ(ProfFilesRead(c.target), ProfFilesRead(DefaultList()));
        }
        prompts.Clear();
        m.FConnected = false;
        m.TMain::SaveUserProfileList();
        EXPECT_EQ(Messages(), c.told);
        EXPECT_EQ(QFileInfo(UserList()).symLinkTarget(), c.target);
        EXPECT_EQ(QFileInfo::exists(c.target), c.told.isEmpty());
        main.reset();
        QFile::remove(c.target);
        ASSERT_EQ(::unlink(user.c_str()), 0);
    }
}

// A list the load cannot take and the file system will not let be moved
// aside: the operator is told that it stays where it is.
TEST_F(ProfileFilesTest, AListThatCannotBeKeptAsideIsSaid) {
    const std::string damaged = std::string("VQZ\x01", 4) + "not a zlib stream";
    ProfFilesWrite(UserList(), damaged);
    const p9ktest::CImmutableFile pinned(UserList().toStdString());
    ASSERT_TRUE(pinned.Set()) << "the temporary folder's file system takes no immutable attribute";
    TestMain& m = Make();
    m.LoadUserProfileList(nullptr, false);
    const QString bad = GetVQDir(edDefProfiles) + QStringLiteral("/profile.bad");
    EXPECT_EQ(Messages(), QStringList{QStringLiteral("Ошибка|Невозможно открыть файл \"%1\".\nСжатые данные "
                                                     "файла повреждены или обрезаны.\nНе удалось "
                                                     "переименовать файл \"%1\" в \"%2\".")
                                          .arg(UserList(), bad)});
    EXPECT_EQ(ProfFilesRead(UserList()), damaged);
    EXPECT_FALSE(QFileInfo::exists(bad));
    main.reset();
}

// A list without the secure mark is refused only while a secure instrument
// is connected, and never when the caller ignores the mark.
TEST_F(ProfileFilesTest, TheSecureMarkIsAskedForOnlyWithASecureInstrumentConnected) {
    const QString file = QDir(settingsDir.path()).filePath(QStringLiteral("plain.p9p"));
    ASSERT_EQ(CProfileListFile::Write(file, ProfFilesList({"a"}), false), 0);
    const struct {
        bool secure, connected, ignoreMark;
        int result;
    } cases[] = {
        {false, false, false, 0}, {true, false, false, 0}, {false, true, false, 0},
        {true, true, false, 1},   {true, true, true, 0},
    };
    TestMain& m = Make();
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.secure << c.connected << c.ignoreMark);
        m.FSecureDevice = c.secure;
        m.FConnected = c.connected;
        EXPECT_EQ(m.ReadProfileListFile(file, c.ignoreMark), c.result);
    }
    m.FConnected = false;
}

TEST_F(ProfileFilesTest, DisconnectSaveAppendsTheWorkingStateToTheInstrumentsOwnFile) {
    for (bool secure : {false, true}) {
        SCOPED_TRACE(secure ? "secure" : "plain");
        QFile::remove(UserList(false));
        QFile::remove(UserList(true));
        TestMain& m = Make();
        m.FSecureDevice = secure;
        m.LoadUserProfileList(nullptr, false);
        m.FProfiles = ProfFilesList({"first", "second"});
        m.CurrentSettings.Comment = QStringLiteral("working");
        m.TMain::SaveUserProfileList();
        EXPECT_EQ(ProfPythonComments(UserList(secure)),
                  (QStringList{QStringLiteral("[first]"), QStringLiteral("[second]"), QStringLiteral("[]")}));
        EXPECT_FALSE(QFileInfo::exists(UserList(!secure)));
        EXPECT_TRUE(Messages().isEmpty());
        main.reset();
    }
}

// A list the open command takes, near the reader's million pulses, is stored
// at the disconnect with the settings behind it (a full packet of 2047) and
// read back whole at the next connection: the settings are counted on their
// own, where the save had been refused as a file too large and the next
// connection had shown an older list.
TEST_F(ProfileFilesTest, AnOpenedListIsStoredWithTheSettingsAtTheDisconnect) {
    TestMain& m = Make();
    m.LoadUserProfileList(nullptr, false);
    // Profiles of this size are built in place and never copied: each copy
    // costs seconds under the sanitizers.
    std::vector<SProfile> halves(2);
    for (SProfile& half : halves) {
        half.Comment = QStringLiteral("half");
        half.Pulses.assign(499000, SPulse{2e-8, 4e-8, 2, true});
    }
    const QString file = QDir(settingsDir.path()).filePath(QStringLiteral("998000.p9p"));
    ASSERT_EQ(CProfileListFile::Write(file, halves, false), 0);
    halves.clear();
    prompts.ReplyFile(file);
    m.OpenProfileListActionExecute(m.OpenProfileListAction);
    ASSERT_EQ(m.FProfiles.size(), 2u);
    m.FPulses.assign(2047, SPulse{1e-6, 2e-6, 2, true});
    prompts.Clear();
    m.TMain::SaveUserProfileList();
    EXPECT_EQ(Messages(), QStringList{});
    m.FProfiles.clear();
    m.CurrentSettings = SProfile();
    m.LoadUserProfileList(nullptr, false);
    EXPECT_EQ(Messages(), QStringList{});
    ASSERT_EQ(m.FProfiles.size(), 2u);
    EXPECT_EQ(m.FProfiles[0].Pulses.size(), 499000u);
    EXPECT_EQ(m.FProfiles[1].Pulses.size(), 499000u);
    EXPECT_EQ(m.CurrentSettings.Pulses.size(), 2047u);
    EXPECT_EQ(ProfFilesRows(m.ProfLV), (QStringList{QStringLiteral("1:half"), QStringLiteral("2:half")}));
    // The list alone stays under the reader's caps for the open command.
    std::vector<SProfile> list = std::move(m.FProfiles);
    list.push_back(m.CurrentSettings);
    EXPECT_FALSE(CProfileListFile::Fits(list));
    list.pop_back();
    m.FProfiles = std::move(list);
}

// A failed save is shown, the file (or folder) it failed on and why
// following the message, and the old file is kept.
TEST_F(ProfileFilesTest, FailedSavesAreShownAndKeepTheOldFile) {
    const auto failure = [](int err, const QString& path) {
        return QStringLiteral("Ошибка|Не удалось сохранить файл профилей.\n") +
               QString::fromLocal8Bit(std::strerror(err)) + QStringLiteral(": ") + path;
    };
    {
        SCOPED_TRACE("the per-user folders cannot be made");
        TestMain& m = Make();
        const QString company = GetVQDir(edCompany);
        QDir(company).removeRecursively();
        ProfFilesWrite(company, "a file where the folder belongs");
        m.TMain::SaveUserProfileList();
        EXPECT_EQ(Messages(), QStringList{failure(EEXIST, company)});
        QFile::remove(company);
        main.reset();
    }
    prompts.Clear();
    TestMain& m = Make();
    m.LoadUserProfileList(nullptr, false);
    m.SeedUserProfileList();
    const std::string before = ProfFilesRead(UserList());
    ASSERT_FALSE(before.empty());
    m.FProfiles = ProfFilesList({"a", "b", "c"});
    m.FProfilesModified = true;
    const QString saved = QDir(settingsDir.path()).filePath(QStringLiteral("saved.p9p"));
    prompts.ReplyFile(saved);
    size_t countAfterCommand = 0;
    {
        const p9ktest::FileSizeLimit limit;
        ASSERT_TRUE(limit.Set());
        m.SaveProfileListActionExecute(m.SaveProfileListAction);
        countAfterCommand = m.FProfiles.size();
        m.TMain::SaveUserProfileList();
    }
    EXPECT_EQ(countAfterCommand, 3u);
    EXPECT_TRUE(m.FProfilesModified);
    EXPECT_FALSE(QFileInfo::exists(saved));
    EXPECT_EQ(Messages(), (QStringList{failure(EFBIG, saved), failure(EFBIG, UserList())}));
    EXPECT_EQ(ProfFilesRead(UserList()), before);
}

// A list the program would not read back is not saved, and the box says
// which cap it passes (a count, not the file's bytes) and that the old file
// stays: the catalogue of the settings stored at the disconnect, its
// sequences' members, or the catalogue files of the profiles saved by the
// save command, or a path of one of them, the profile named by its number.
TEST_F(ProfileFilesTest, AListOverACapIsNotSavedAndTheBoxSaysWhich) {
    using F = CProfileListFile;
    const auto entries = &MainWindowTest::AddCatalogueEntries;
    const auto files = [](size_t count) {
        SProfile p;
        p.Comment = QStringLiteral("p");
        p.CatFiles.assign(count, sCatFile{QStringLiteral("/kept/f.wv"), wftWv, {}});
        return p;
    };
    const QString saved = QDir(settingsDir.path()).filePath(QStringLiteral("saved.p9p"));
    const auto box = [](const char* why, const QString& path) {
        return QStringLiteral("Ошибка|Не удалось сохранить файл профилей.\n") + QString::fromUtf8(why) +
               QStringLiteral(" Такой список программа не смогла бы прочитать; файл оставлен как был:\n") +
               path;
    };
    const struct {
        const char* name;
        std::function<void(TestMain&)> make;
        bool command; // the save command; else the disconnect's save
        QString message;
    } rows[] = {
        {"the catalogue one file over",
         [&](TestMain& m) { entries(m, F::kMaxCatalogueFilesInList + 1, wftWv, 0); }, false,
         box("В каталоге больше 100000 файлов.", UserList())},
        {"the catalogue's sequences one member over",
         [&](TestMain& m) {
             entries(m, 1, wftSeq, F::kMaxSequenceMembersInList % 1024 + 1);
             entries(m, F::kMaxSequenceMembersInList / 1024, wftSeq, 1024);
         },
         false, box("В последовательностях каталога больше 262144 файлов.", UserList())},
        {"two profiles one catalogue file over",
         [&](TestMain& m) {
             m.FProfiles = {files(F::kMaxCatalogueFilesInList / 2),
                            files(F::kMaxCatalogueFilesInList / 2 + 1)};
         },
         true, box("В профилях больше 100000 файлов каталога.", saved)},
        {"the second profile's catalogue path over its cap",
         [&](TestMain& m) {
             m.FProfiles = {files(1), files(1)};
             m.FProfiles[1].CatFiles[0].FilePath = QString(qsizetype(F::kMaxPathBytes + 1), QLatin1Char('p'));
         },
         true, box("В профиле 2 путь файла каталога длиннее 4096 байт.", saved)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TestMain& m = Make();
        m.LoadUserProfileList(nullptr, false);
        m.SeedUserProfileList();
        const std::string before = ProfFilesRead(UserList());
        ASSERT_FALSE(before.empty());
        ProfFilesWrite(saved, "old");
        row.make(m);
        prompts.Clear();
        if (row.command) {
            prompts.ReplyFile(saved);
            m.SaveProfileListActionExecute(m.SaveProfileListAction);
        } else {
            m.TMain::SaveUserProfileList();
        }
        EXPECT_EQ(Messages(), QStringList{row.message});
        EXPECT_EQ(ProfFilesRead(UserList()), before);
        EXPECT_EQ(ProfFilesRead(saved), "old");
        main.reset();
    }
}

// The save command onto what it may not replace: the message names the file
// or the folder and why, and the target stays as it was.
TEST_F(ProfileFilesTest, TheSaveCommandNamesTheFileAndWhyItWasNotSaved) {
    const QString root = settingsDir.path();
    const QString readOnly = root + QStringLiteral("/read-only.p9p");
    const QString closed = root + QStringLiteral("/closed");
    const QString inClosed = closed + QStringLiteral("/list.p9p");
    const QString fifoPath = root + QStringLiteral("/fifo.p9p");
    ProfFilesWrite(readOnly, "keep");
    ASSERT_EQ(::chmod(readOnly.toLocal8Bit().constData(), 0444), 0);
    ASSERT_TRUE(QDir().mkpath(closed));
    ASSERT_EQ(::chmod(closed.toLocal8Bit().constData(), 0555), 0);
    p9ktest::FifoRescue fifo(fifoPath.toStdString());
    ASSERT_TRUE(fifo.Made());
    const auto system = [](int err) { return QString::fromLocal8Bit(std::strerror(err)); };
    const struct {
        const char* what;
        QString chosen;
        QString reason;
        QString named;
    } cases[] = {
        {"read-only file", readOnly, system(EACCES), readOnly},
        {"file in a read-only folder", inClosed, system(EACCES), closed},
        {"FIFO", fifoPath, QStringLiteral("Это не обычный файл"), fifoPath},
    };
    TestMain& m = Make();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m.FProfiles = ProfFilesList({"a"});
        m.FProfilesModified = true;
        prompts.Clear();
        prompts.ReplyFile(c.chosen);
        m.SaveProfileListActionExecute(m.SaveProfileListAction);
        EXPECT_EQ(Messages(), QStringList{QStringLiteral("Ошибка|Не удалось сохранить файл профилей.\n") +
                                          c.reason + QStringLiteral(": ") + c.named});
        EXPECT_TRUE(m.FProfilesModified);
    }
    EXPECT_EQ(ProfFilesRead(readOnly), "keep");
    EXPECT_FALSE(QFileInfo::exists(inClosed));
    EXPECT_FALSE(fifo.Done()) << "the save blocked on the FIFO";
    ::chmod(closed.toLocal8Bit().constData(), 0755);
}

TEST_F(ProfileFilesTest, OpenListsEveryProfileAndSaveClearsTheModifiedMark) {
    const QString file = QDir(settingsDir.path()).filePath(QStringLiteral("list.p9p"));
    ASSERT_EQ(CProfileListFile::Write(file, ProfFilesList({"один", "два", ""}), false), 0);
    TestMain& m = Make();
    m.CurrentSettings.FreqFix = 5e9;
    prompts.ReplyFile(file);
    m.OpenProfileListActionExecute(m.OpenProfileListAction);
    EXPECT_EQ(prompts.Last().caption, QStringLiteral("Открыть список профилей"));
    EXPECT_EQ(prompts.Last().filter, QStringLiteral("Файл профиля П9К (*.p9p)"));
    EXPECT_EQ(ProfFilesRows(m.ProfLV),
              (QStringList{QStringLiteral("1:один"), QStringLiteral("2:два"), QStringLiteral("3:")}));
    EXPECT_EQ(m.CurrentSettings.FreqFix, 5e9);
    EXPECT_FALSE(m.SaveProfileListAction->isEnabled());
    EXPECT_TRUE(m.NewProfileListAction->isEnabled());

    // With changes, the new-list command asks first; Cancel keeps the list.
    m.FProfilesModified = true;
    prompts.Reply(Torvel::pbCancel);
    m.NewProfileListActionExecute(m.NewProfileListAction);
    EXPECT_EQ(prompts.Last().text, QStringLiteral("Все несохраненные данные будут стерты!\nПродолжить?"));
    EXPECT_EQ(prompts.Last().caption, QStringLiteral("Внимание"));
    EXPECT_EQ(m.ProfLV->ItemCount(), 3);

    const QString copy = QDir(settingsDir.path()).filePath(QStringLiteral("copy.p9p"));
    prompts.ReplyFile(copy);
    m.SaveProfileListActionExecute(m.SaveProfileListAction);
    EXPECT_EQ(prompts.Last().caption, QStringLiteral("Сохранить текущий список профилей"));
    EXPECT_FALSE(m.FProfilesModified);
    EXPECT_EQ(ProfPythonComments(copy),
              (QStringList{QStringLiteral("[один]"), QStringLiteral("[два]"), QStringLiteral("[]")}));

    prompts.Reply(Torvel::pbOK);
    m.FProfilesModified = true;
    m.NewProfileListActionExecute(m.NewProfileListAction);
    EXPECT_EQ(m.ProfLV->ItemCount(), 0);
    EXPECT_TRUE(m.FProfiles.empty());
    EXPECT_FALSE(m.NewProfileListAction->isEnabled());
    EXPECT_FALSE(m.SaveProfileListAction->isEnabled());
}

// A comment of many lines, as a file may hold within the comment's cap, is
// shown in its row as its first line cut with "…": the row is as high as
// any other, the rows after it stay in view and take a click. The comment
// itself stays whole.
TEST_F(ProfileFilesTest, AListedCommentOfManyLinesShowsItsFirstLineInARowOfItsOwnHeight) {
    const QString file = QDir(settingsDir.path()).filePath(QStringLiteral("lines.p9p"));
    const QString tall = QStringLiteral("top") + QString(131069, QLatin1Char('\n'));
    const struct {
        QString comment;
        QString row;
    } cases[] = {
        {tall, QStringLiteral("top…")},
        {QStringLiteral("second"), QStringLiteral("second")},
        {QStringLiteral("a\r\nb"), QStringLiteral("a…")},
        {QStringLiteral("x\u2028y"), QStringLiteral("x…")},
        {QStringLiteral("\nhidden"), QStringLiteral("…")},
    };
    std::vector<SProfile> list;
    for (const auto& c : cases) {
        SProfile p;
        p.Comment = c.comment;
        list.push_back(p);
    }
    ASSERT_EQ(CProfileListFile::Write(file, list, false), 0);
    TestMain& m = Shown();
    m.FRestricted = false;
    m.FControlsDisabled = false;
    m.UpdateProfilePanel();
    prompts.ReplyFile(file);
    m.OpenProfileListActionExecute(m.OpenProfileListAction);
    ASSERT_EQ(m.ProfLV->ItemCount(), int(std::size(cases)));
    ASSERT_EQ(m.FProfiles.size(), std::size(cases));
    m.ProfLV->resize(400, 300);
    const int height = m.ProfLV->visualItemRect(m.ProfLV->Item(1)).height();
    for (int row = 0; row < int(std::size(cases)); ++row) {
        EXPECT_EQ(m.ProfLV->Item(row)->text(1), cases[row].row) << row;
        EXPECT_EQ(m.FProfiles[size_t(row)].Comment, cases[row].comment) << row;
        EXPECT_EQ(m.ProfLV->visualItemRect(m.ProfLV->Item(row)).height(), height) << row;
    }
    // The second row lies in the view and a click there selects it.
    const QRect second = m.ProfLV->visualItemRect(m.ProfLV->Item(1));
    ASSERT_TRUE(m.ProfLV->viewport()->rect().contains(second.center()));
    QTest::mouseClick(m.ProfLV->viewport(), Qt::LeftButton, {}, second.center());
    EXPECT_EQ(m.ProfLV->currentItem(), m.ProfLV->Item(1));
}

// The open command refuses a damaged list, and one that describes more
// segments or profiles than any list holds (a small file may describe
// millions), with a message and keeps the list it had.
TEST_F(ProfileFilesTest, OpenRefusesADamagedListOrOneOverTheCapsWhole) {
    const auto repeat = p9ktest::Repeated;
    const auto columns = [&](size_t n) {
        return "<profile comment=\"x\"><listelements>" +
               repeat("<element>" + repeat("1 ", n) + "</element>", 7) + "</listelements></profile>";
    };
    const auto list = [](const std::string& body) {
        return "<?xml version=\"1.0\"?>\n<profilelist>" + body + "</profilelist>\n";
    };
    const QString file = QDir(settingsDir.path()).filePath(QStringLiteral("hostile.p9p"));
    const QString format = QStringLiteral("Ошибка|Файл профилей имеет неправильный формат.");
    // Over a cap: the file and the cap it passes.
    const auto over = [&](const char* why) { return format + '\n' + file + '\n' + QString::fromUtf8(why); };
    const size_t segments = CProfileListFile::kMaxSegments, profiles = CProfileListFile::kMaxProfiles;
    const QString plainUnread = QStringLiteral("Ошибка|Ошибка при открытии файла \"%1\"\n").arg(file);
    const struct {
        const char* name;
        std::string bytes;
        QString message;     // empty: the list is taken
        bool secure = false; // a secure instrument is connected
    } cases[] = {
        {"segments at the cap", list(columns(segments)), {}},
        {"an empty list", list(""), {}},
        {"a list of other elements and no profile", list(repeat("<a b=\"\"/>", 3)),
         over("В списке нет ни одного профиля, только другие элементы.")},
        {"one segment over the cap", list(columns(segments + 1)),
         over("В профиле больше 100001 сегментов списка.")},
        {"older form over the cap",
         list("<profile><lists>" + repeat("<list/>", segments + 1) + "</lists></profile>"),
         over("В профиле больше 100001 сегментов списка.")},
        {"one profile over the cap", list(repeat("<profile/>", profiles + 1)),
         over("В файле больше 10000 профилей.")},
        {"truncated", CProfileListFile::Serialize(ProfFilesList({"a", "b"}), false).substr(0, 40),
         QStringLiteral(
             "Ошибка|Невозможно открыть файл \"%1\".\nСжатые данные файла повреждены или обрезаны.")
             .arg(file)},
        // No XML: the file and why.
        {"empty", "", plainUnread + QStringLiteral("В файле нет корневого элемента XML.")},
        {"markup left open", "<profilelist><profile>",
         plainUnread + QStringLiteral("Разметка XML в файле нарушена.")},
        // A list saved outside the secure modes, opened with a secure
        // instrument connected: the file and why.
        {"no secure mark on a secure instrument", list("<profile/>"),
         QStringLiteral("Ошибка|Файл профилей имеет неправильный формат. Будет загружен профиль по "
                        "умолчанию.\n") +
             file +
             QStringLiteral("\nВ списке нет отметки защищенного режима, а подключен защищенный прибор."),
         true},
    };
    TestMain& m = Make();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m.FSecureDevice = m.FConnected = c.secure;
        ProfFilesWrite(file, c.bytes);
        m.FProfiles = ProfFilesList({"kept"});
        m.FillProfileListView();
        prompts.Clear();
        prompts.ReplyFile(file);
        m.OpenProfileListActionExecute(m.OpenProfileListAction);
        if (c.message.isEmpty()) {
            EXPECT_TRUE(Messages().isEmpty());
            EXPECT_NE(ProfFilesRows(m.ProfLV), QStringList{QStringLiteral("1:kept")});
        } else {
            EXPECT_EQ(Messages(), QStringList{c.message});
            EXPECT_EQ(ProfFilesRows(m.ProfLV), QStringList{QStringLiteral("1:kept")});
            ASSERT_EQ(m.FProfiles.size(), 1u);
            EXPECT_TRUE(m.FProfiles[0].ListPoints.empty());
        }
    }
}

// The whole list is counted against its caps before a record is built, and
// a file larger than any list is refused by its size before a byte is read
// (a sparse terabyte had ended in a box saying only "std::bad_alloc"); a
// FIFO is refused with that message and the reason. The refused lists together cost
// the process less than 96 MiB at its peak.
TEST_F(ProfileFilesTest, OpenRefusesAListOverTheWholeListCapsOrTheFileSize) {
    const auto repeat = p9ktest::Repeated;
    const auto profile = [](const std::string& inner) {
        return "<profile comment=\"x\">" + inner + "</profile>";
    };
    const auto column = [&](size_t n) { return "<element>" + repeat("1 ", n) + "</element>"; };
    // Compressed as the program writes its lists.
    const auto packed = [](const std::string& body) {
        std::string z;
        EXPECT_EQ(
            VQCore::DeflateBytes("<?xml version=\"1.0\"?>\n<profilelist>" + body + "</profilelist>\n", z), 0);
        return std::string("VQZ\x01", 4) + z;
    };
    using F = CProfileListFile;
    const QString file = QDir(settingsDir.path()).filePath(QStringLiteral("hostile.p9p"));
    const auto over = [&](const char* why) {
        return QStringLiteral("Ошибка|Файл профилей имеет неправильный формат.\n") + file + '\n' +
               QString::fromUtf8(why);
    };
    const QString unopened = QStringLiteral("Ошибка|Невозможно открыть файл \"%1\".").arg(file);
    // Refused by the document: its message, then the cap it passes.
    const QString larger = unopened + QStringLiteral("\nФайл \"%1\" больше %2 байт и не будет прочитан.")
                                          .arg(file)
                                          .arg(CProfileListFile::kMaxListTextBytes);
    const struct {
        const char* name;
        std::string bytes;
        long long sparse; // stretched to this many bytes (0: as written)
        QString message;
    } cases[] = {
        {"a sparse terabyte", "VQZ\x01", 1LL << 40, larger},
        {"one byte over the largest list", "VQZ\x01", (long long)CProfileListFile::kMaxListTextBytes + 1,
         larger},
        {"eleven profiles of the largest table",
         packed(repeat(profile("<listelements>" + column(F::kMaxSegments) + repeat("<element/>", 6) +
                               "</listelements>"),
                       11)),
         0, over("В файле больше 1000010 сегментов списка.")},
        {"a pulse over the list's pulses",
         packed(profile("<pulsemodparams>" + column(F::kMaxPulsesInList + 1) + repeat("<element/>", 3) +
                        "</pulsemodparams>")),
         0, over("В файле больше 1000000 импульсов.")},
        {"a catalogue file over the list's files",
         packed(profile("<signalgenparams>" +
                        repeat("<file filetype=\"1\"/>", F::kMaxCatalogueFilesInList + 1) +
                        "</signalgenparams>")),
         0, over("В файле больше 100000 файлов каталога.")},
        {"a sequence member over the list's members",
         packed(profile("<signalgenparams><file filetype=\"4\">" +
                        repeat("<seqfile/>", F::kMaxSequenceMembersInList + 1) +
                        "</file></signalgenparams>")),
         0, over("В файле больше 262144 файлов последовательностей.")},
        {"older form of three million segments",
         packed(profile("<lists>" + repeat("<list/>", 3000000) + "</lists>")), 0,
         unopened + QStringLiteral("\nВ файле больше 3000000 элементов разметки.")},
        // 4.2 million attributes under few elements, and no profile: refused
        // before they are parsed (they had cost 750 MB and emptied the list).
        {"elements of empty attributes",
         packed(repeat("<a b=\"\" c=\"\" d=\"\" e=\"\" f=\"\" g=\"\"/>", 700000)), 0,
         unopened + QStringLiteral("\nВ файле больше 4000000 атрибутов.")},
    };
    TestMain& m = Make();
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProfFilesWrite(file, c.bytes);
        if (c.sparse) {
            ASSERT_EQ(::truncate(QFile::encodeName(file).constData(), c.sparse), 0);
        }
        m.FProfiles = ProfFilesList({"kept"});
        m.FillProfileListView();
        prompts.Clear();
        prompts.ReplyFile(file);
        m.OpenProfileListActionExecute(m.OpenProfileListAction);
        EXPECT_EQ(Messages(), QStringList{c.message});
        EXPECT_EQ(ProfFilesRows(m.ProfLV), QStringList{QStringLiteral("1:kept")});
        ASSERT_EQ(m.FProfiles.size(), 1u);
        EXPECT_TRUE(m.FProfiles[0].Pulses.empty());
        EXPECT_TRUE(m.FProfiles[0].CatFiles.empty());
    }
    // A FIFO is said as any file that cannot be read, without waiting on it.
    QFile::remove(file);
    {
        p9ktest::FifoRescue fifo(file.toStdString());
        ASSERT_TRUE(fifo.Made());
        m.FProfiles = ProfFilesList({"kept"});
        m.FillProfileListView();
        prompts.Clear();
        prompts.ReplyFile(file);
        m.OpenProfileListActionExecute(m.OpenProfileListAction);
        EXPECT_EQ(Messages(), QStringList{unopened + QStringLiteral("\nЭто не обычный файл")});
        EXPECT_EQ(ProfFilesRows(m.ProfLV), QStringList{QStringLiteral("1:kept")});
        EXPECT_FALSE(fifo.Done()) << "the open command blocked on the FIFO";
    }
    QFile::remove(file);
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 96L * 1024) << "KiB";
}

TEST_F(ProfileFilesTest, DefaultSettingsAskFirstAndCancelKeepsTheWorkingState) {
    TestMain& m = Make();
    m.FProfiles = ProfFilesList({"a"});
    m.FillProfileListView();
    m.CurrentSettings.FreqFix = 3e9;
    prompts.Reply(Torvel::pbCancel);
    m.DefaultProfileActionExecute(m.DefaultSettingsMI);
    EXPECT_EQ(Messages(),
              QStringList{QStringLiteral("Внимание|Будут установлены настройки по умолчанию!\nПродолжить?")});
    EXPECT_EQ(m.CurrentSettings.FreqFix, 3e9);
    EXPECT_EQ(m.ProfLV->ItemCount(), 1);
    prompts.Reply(Torvel::pbOK);
    m.DefaultProfileActionExecute(m.DefaultSettingsMI);
    EXPECT_EQ(m.CurrentSettings.FreqFix, 1e9);
    EXPECT_EQ(m.ProfLV->ItemCount(), 0);
}

} // namespace

// The save command's own dialog, a name typed without ".p9p" and Return: the
// list is saved with ".p9p", where the open command's filter finds it.
TEST_F(ProfileFilesTest, AListSavedUnderANameWithoutTheSuffixGetsIt) {
    TestMain& m = Make();
    m.FProfiles = ProfFilesList({"a", "b"});
    m.FProfilesModified = true;
    const QString dir = settingsDir.path() + QStringLiteral("/lists");
    ASSERT_TRUE(QDir().mkpath(dir));
    ProfFilesWrite(dir + QStringLiteral("/other.p9p"), "other");
    prompts.ReplyWith([&](const Torvel::PromptRequest& r) {
        return p9ktest::RunSaveDialog(r, dir, QStringLiteral("profs"), QMessageBox::No).reply;
    });
    m.SaveProfileListActionExecute(m.SaveProfileListAction);
    EXPECT_FALSE(m.FProfilesModified);
    EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("/profs")));
    EXPECT_TRUE(
        QDir(dir).entryList({QStringLiteral("*.p9p")}, QDir::Files).contains(QStringLiteral("profs.p9p")));
    m.FProfiles.clear();
    prompts.ReplyFile(dir + QStringLiteral("/profs.p9p"));
    m.OpenProfileListActionExecute(m.OpenProfileListAction);
    EXPECT_EQ(m.FProfiles.size(), 2u);
}
